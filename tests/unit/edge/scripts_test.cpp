// Scripts through the back end and the fake engine: the engine's JSON passed
// on unchanged, the queue advancing only after each completion returned, and
// results that come after their control or back end is gone reaching nothing.

#include <string>
#include <vector>

#include "tests/unit/edge/edge_fixture.h"

namespace edge_test {
namespace {

// How often this name was recorded tells how many scripts have been handed to the engine so far,
// which the queue tests below rely on.
constexpr const char* kExecuteScript = "ICoreWebView2::ExecuteScript";

using Scripts = EdgeTest;

// Nothing is unwrapped: a string result keeps its JSON quotes, so 'abc' comes back as "abc" with
// them, and a script the fake was not taught yields the text null.
TEST_F(Scripts, SyncResultIsTheEnginesJsonAsItStands) {
  engine.TeachScript("6*7", "42");
  engine.TeachScript("'abc'", "\"abc\"");
  TVuvWebBrowser* browser = StartedBrowser(NewForm());
  EXPECT_EQ(browser->ExecuteJavaScriptSync(u"6*7"), u"42");
  EXPECT_EQ(browser->ExecuteJavaScriptSync(u"'abc'"), u"\"abc\"");
  EXPECT_EQ(browser->ExecuteJavaScriptSync(u"untaught"), u"null");
}

// Each completion notes how many scripts had been started when it ran. The counts 1, 2, 3 show
// that script two was not yet started while completion one was running, and so on; starting the
// next one early would give 2 in the first place.
TEST_F(Scripts, QueuedScriptsRunInOrderEachAfterThePreviousCompletionReturned) {
  engine.TeachScript("'a'", "\"a\"");
  engine.TeachScript("'b'", "\"b\"");
  // A script that throws: the completion still runs and the queue moves on.
  engine.TeachScript("throw 1", std::nullopt);
  TVuvWebBrowser* browser = StartedBrowser(NewForm());
  engine.ClearCalls();
  std::vector<String> results;
  std::vector<std::size_t> startedWhenDone;
  auto collect = [&](const String& r) {
    results.push_back(r);
    startedWhenDone.push_back(engine.CallCount(kExecuteScript));
  };
  browser->ExecuteJavaScript(u"'a'", collect);
  browser->ExecuteJavaScript(u"throw 1", collect);
  browser->ExecuteJavaScript(u"'b'", collect);
  EXPECT_EQ(engine.CallCount(kExecuteScript), 1u) << "one queued script in flight";
  ASSERT_TRUE(PumpUntil([&] { return results.size() == 3; }));
  EXPECT_EQ(results, (std::vector<String>{u"\"a\"", u"null", u"\"b\""}));
  EXPECT_EQ(startedWhenDone, (std::vector<std::size_t>{1, 2, 3}));
}

TEST_F(Scripts, WithoutAViewNeitherTheCompletionNorTheCallbackRuns) {
  TVuvWebBrowser* browser = NewBrowser(NewForm());  // never parented: no engine
  bool completed = false;
  bool called = false;
  // Neither callback is told of the failure, so a caller cannot wait for either of them when there
  // is no view.
  BackEndOf(browser)->ExecuteJavaScript(
      u"1", [&](const String&) { completed = true; }, [&](TObject*) { called = true; });
  PumpPending();
  EXPECT_FALSE(completed);
  EXPECT_FALSE(called);
  EXPECT_EQ(engine.CallCount(kExecuteScript), 0u);
}

// Four things are asked for here, but only two scripts reach the engine before the form goes. The
// others are still held back at that moment, and a late result must neither run a completion nor
// start one of them.
TEST_F(Scripts, ResultsArrivingAfterTheControlIsGoneReachNothing) {
  TForm* form = NewForm();
  TVuvWebBrowser* browser = StartedBrowser(form);
  bool completed = false;
  browser->ExecuteJavaScript(u"'queued'", [&](const String&) { completed = true; });
  browser->ExecuteJavaScript(u"'waiting'", [&](const String&) { completed = true; });
  browser->ExecuteJavaScript(u"'now'", [&](const String&) { completed = true; }, true);
  browser->CheckApplicationInitialized();
  FreeNow(form);  // the control and its back end go with scripts in flight
  PumpPending();
  EXPECT_FALSE(completed);
  EXPECT_EQ(engine.CallCount(kExecuteScript), 2u) << "nothing more started after the control went";
}

TEST_F(Scripts, ACompletionThatFreesTheControlEndsTheQueueThere) {
  TForm* form = NewForm();
  TVuvWebBrowser* browser = StartedBrowser(form);
  engine.ClearCalls();
  bool secondRan = false;
  // The form, and the browser with it, is destroyed from inside the completion, so once it returns
  // the queue must not touch its back end to start the second script.
  browser->ExecuteJavaScript(u"'first'", [&](const String&) { FreeNow(form); });
  browser->ExecuteJavaScript(u"'second'", [&](const String&) { secondRan = true; });
  // An empty list of owned forms shows that the first completion has run; the extra pump then
  // gives a wrongly started second script the chance to appear.
  ASSERT_TRUE(PumpUntil([&] { return owned.empty(); }));
  PumpPending();
  EXPECT_FALSE(secondRan);
  EXPECT_EQ(engine.CallCount(kExecuteScript), 1u);
}

// Checks made while a poll is unanswered are dropped, not queued: after three checks and a pump
// the count is still 1, since the next check brings it to exactly 2.
TEST_F(Scripts, ReadinessPollsWaitForTheOneInFlightAndEndInOneCompletion) {
  engine.TeachScript("document.readyState", "\"loading\"");
  TVuvWebBrowser* browser = StartedBrowser(NewForm());
  engine.ClearCalls();
  browser->CheckApplicationInitialized();
  browser->CheckApplicationInitialized();
  browser->CheckApplicationInitialized();
  EXPECT_EQ(engine.CallCount(kExecuteScript), 1u) << "the slow engine gets one poll at a time";
  PumpPending();
  EXPECT_FALSE(browser->Ready());
  // Only the answer "complete" makes the control ready; "loading" above left it unready and merely
  // freed the way for another poll.
  engine.TeachScript("document.readyState", "\"complete\"");
  browser->CheckApplicationInitialized();
  EXPECT_EQ(engine.CallCount(kExecuteScript), 2u) << "the answered poll let the next one go";
  ASSERT_TRUE(PumpUntil([&] { return browser->Ready(); }));
}

}  // namespace
}  // namespace edge_test
