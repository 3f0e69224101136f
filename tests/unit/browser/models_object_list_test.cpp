#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "browser/models/object_list.h"
#include "browser/models/script.h"

namespace {

// Writes its name to a shared log when it is freed, so a test sees what was
// freed, in which order, and that nothing was freed twice.
class TTracked : public TObject {
 public:
  TTracked(std::vector<String>& log, String name) : log_(log), name_(std::move(name)) {}
  ~TTracked() override { log_.push_back(name_); }

 private:
  std::vector<String>& log_;
  String name_;
};

using TTrackedList = TVuvObjectList<TTracked>;

TEST(ModelsObjectList, FreesWhatLeavesExactlyOnceAndHandsBackWhatIsExtracted) {
  std::vector<String> freed;
  auto* a = new TTracked(freed, u"a");
  auto* b = new TTracked(freed, u"b");
  auto* c = new TTracked(freed, u"c");
  auto* d = new TTracked(freed, u"d");
  auto* e = new TTracked(freed, u"e");
  auto* replacement = new TTracked(freed, u"r");
  std::unique_ptr<TTracked> extracted;
  {
    TTrackedList list;
    list.Add(a);
    list.Add(b);
    list.Add(c);
    list.Add(d);
    list.Add(e);

    list.Delete(0);
    EXPECT_EQ(freed, (std::vector<String>{u"a"}));
    EXPECT_EQ(list.Remove(c), 1);
    EXPECT_EQ(freed, (std::vector<String>{u"a", u"c"}));
    extracted.reset(list.Extract(b));
    EXPECT_EQ(extracted.get(), b);
    EXPECT_EQ(freed.size(), 2u);
    list.SetItem(0, replacement);  // d goes
    EXPECT_EQ(freed, (std::vector<String>{u"a", u"c", u"d"}));
    list.SetItem(0, replacement);  // same object again: nothing is freed
    EXPECT_EQ(freed.size(), 3u);
    // What the list no longer holds is neither removed nor extracted again.
    EXPECT_EQ(list.Remove(b), -1);
    EXPECT_EQ(list.Extract(b), nullptr);
    EXPECT_EQ(list.Count(), 2);
  }
  // The list's end frees the rest once; the extracted item is still ours.
  EXPECT_EQ(freed, (std::vector<String>{u"a", u"c", u"d", u"r", u"e"}));
  extracted.reset();
  EXPECT_EQ(freed.back(), u"b");
  EXPECT_EQ(freed.size(), 6u);
}

TEST(ModelsObjectList, ClearFreesEverythingAndTheListStaysUsable) {
  std::vector<String> freed;
  TTrackedList list;
  list.Add(new TTracked(freed, u"a"));
  list.Add(nullptr);  // an empty slot is allowed and frees nothing
  list.Add(new TTracked(freed, u"b"));
  list.Clear();
  EXPECT_EQ(freed, (std::vector<String>{u"a", u"b"}));
  EXPECT_TRUE(list.IsEmpty());
  list.Add(new TTracked(freed, u"c"));
  EXPECT_EQ(list.Count(), 1);
}

TEST(ModelsObjectList, RefusesToHoldAnObjectTwice) {
  std::vector<String> freed;
  TTrackedList list;
  auto* a = new TTracked(freed, u"a");
  auto* b = new TTracked(freed, u"b");
  list.Add(a);
  list.Add(b);
  EXPECT_THROW(list.Add(a), EListError);
  EXPECT_THROW(list.Insert(0, b), EListError);
  EXPECT_THROW(list.SetItem(0, b), EListError);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Items(0), a);
  EXPECT_TRUE(freed.empty());
}

TEST(ModelsObjectList, BadIndexesAreListErrorsAndChangeNothing) {
  std::vector<String> freed;
  TTrackedList list;
  auto* a = new TTracked(freed, u"a");
  list.Add(a);
  EXPECT_THROW(list.Items(1), EListError);
  EXPECT_THROW(list.Items(-1), EListError);
  EXPECT_THROW(list.Delete(1), EListError);
  EXPECT_THROW(list.Move(0, 1), EListError);
  EXPECT_THROW(list.Exchange(0, 1), EListError);
  auto* stray = new TTracked(freed, u"stray");
  EXPECT_THROW(list.Insert(2, stray), EListError);
  delete stray;
  EXPECT_THROW(TTrackedList().First(), EListError);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Items(0), a);
  EXPECT_EQ(freed, (std::vector<String>{u"stray"}));
}

TEST(ModelsObjectList, InsertMoveAndExchangeReorder) {
  std::vector<String> freed;
  TTrackedList list;
  TTracked* items[4];
  for (int i = 0; i < 4; ++i) items[i] = new TTracked(freed, String(1, static_cast<char16_t>(u'a' + i)));
  list.Add(items[1]);
  list.Add(items[3]);
  list.Insert(0, items[0]);
  list.Insert(2, items[2]);  // a b c d
  list.Move(0, 3);           // b c d a
  list.Exchange(0, 2);       // d c b a
  std::vector<TTracked*> order(list.begin(), list.end());
  EXPECT_EQ(order, (std::vector<TTracked*>{items[3], items[2], items[1], items[0]}));
  EXPECT_EQ(list.First(), items[3]);
  EXPECT_EQ(list.Last(), items[0]);
  EXPECT_EQ(list.IndexOf(items[1]), 2);
  EXPECT_TRUE(freed.empty());
}

// The script queue: dropping a request frees it and with it its hold on the
// completion, which then never runs.
TEST(ModelsScriptList, RemovingTheHeadFreesItsRequestWithoutRunningItsCompletion) {
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> watch = token;
  int calls = 0;
  TVuvScriptList queue;
  queue.Add(new TVuvScript(u"document.readyState", [token, &calls](const String&) { ++calls; }));
  queue.Add(new TVuvScript(u"1 + 1", {}));
  token.reset();
  EXPECT_FALSE(watch.expired());  // the queued request holds the closure

  queue.Delete(0);
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(calls, 0);
  ASSERT_EQ(queue.Count(), 1);
  EXPECT_EQ(queue.First()->GetScript(), u"1 + 1");
  EXPECT_FALSE(queue.First()->GetCompleteEvent());
}

TEST(ModelsScriptList, ARequestKeepsTheScriptTextAndCompletionUnchanged) {
  String received;
  const String script = u"JSON.stringify({\"a\": \"\\u00e9\"})\n// trailing";
  TVuvScript request(script, [&received](const String& AValue) { received = AValue; });
  EXPECT_EQ(request.GetScript(), script);
  ASSERT_TRUE(request.GetCompleteEvent());
  request.GetCompleteEvent()(u"\"abc\"");
  EXPECT_EQ(received, u"\"abc\"");
}

TEST(ModelsScriptList, FreeingTheQueueFreesEveryPendingRequest) {
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> watch = token;
  {
    TVuvScriptList queue;
    for (int i = 0; i < 3; ++i) queue.Add(new TVuvScript(u"x", [token](const String&) {}));
    token.reset();
    EXPECT_FALSE(watch.expired());
  }
  EXPECT_TRUE(watch.expired());
}

}  // namespace
