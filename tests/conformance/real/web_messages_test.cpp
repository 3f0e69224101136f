// Web messages on the real engine: the top document's
// window.chrome.webview.postMessage raising WebMessageReceived, and the
// host's posts reaching the page's message listeners.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "runtime/text/ustring.h"
#include "tests/conformance/cases/engine_fixture.h"
#include "tests/conformance/real/page_script.h"

namespace conformance {
namespace {

using namespace std::chrono_literals;

// Drives web messages both ways on a running engine. The handler registered in SetUp copies each
// raised event into messages_; the tests run page script through Evaluate, then pump the message
// loop in WaitFor until the expected JSON has been recorded. That something is not raised is shown
// by order: a marker is posted last, and once it has arrived the recorded messages are counted.
// The host's own posts are read back from an array that the page's listeners fill.
struct Message {
  std::string source;
  std::string json;
  HRESULT asStringResult = E_FAIL;
  std::string asString;
};

class WebMessages : public EngineConformance {
 protected:
  void SetUp() override {
    EngineConformance::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so without this check the
    // code below would run on a half-built fixture.
    if (HasFatalFailure()) return;
    EventRegistrationToken token;
    ASSERT_EQ(webView_->add_WebMessageReceived(
                  MakeHandler<ICoreWebView2WebMessageReceivedEventHandler>(
                      [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
                        Message message;
                        LPWSTR text = nullptr;
                        args->get_Source(&text);
                        message.source = Text(text);
                        args->get_WebMessageAsJson(&text);
                        message.json = Text(text);
                        // The next call is expected to fail for messages that are not strings.
                        // Clearing the pointer keeps Text from reading the one left by
                        // get_WebMessageAsJson if the call does not set it.
                        text = nullptr;
                        message.asStringResult = args->TryGetWebMessageAsString(&text);
                        message.asString = Text(text);
                        messages_.push_back(message);
                      })
                      .Get(),
                  &token),
              S_OK);
  }

  // Waits for the message whose JSON is `json`; the messages before it stay.
  const Message* WaitFor(const std::string& json) {
    // Points into messages_, so it holds only until the next message is recorded, and stays null
    // if the pumping ends without a match.
    const Message* found = nullptr;
    PumpUntil([&] {
      // Searches from the start each time, so a message that came before the call counts too, such
      // as 'parsed', which is posted during navigation. With duplicates the latest one wins.
      for (const Message& message : messages_) {
        if (message.json == json) found = &message;
      }
      return found != nullptr;
    });
    return found;
  }

  std::vector<Message> messages_;
};

TEST_F(WebMessages, ThePagesPostsArriveAsJsonWithTheirDocumentsAddress) {
  engine_->Serve({"/first.html", "First", "<script>chrome.webview.postMessage('parsed')</script>", {}});
  engine_->Serve({"/second.html", "Second", "<p>second</p>", {}});
  struct Case {
    const char* name;
    const char* page;
    // Empty when the page posts by itself; the case then only waits.
    std::string post;  // the page's script
    std::string json;  // what arrives
    bool isString;
  };
  // Cases for one page stand together because they share one loaded document. In the string with
  // quotes, the page receives the JavaScript escape \n, so the message holds a real line break,
  // which JSON writes as \n again.
  const Case cases[] = {
      {"a string from a script the page runs while it is parsed", "/first.html", "", "\"parsed\"", true},
      {"an object", "/first.html", "chrome.webview.postMessage({a: 1, b: [true, null], c: 'x'})",
       R"({"a":1,"b":[true,null],"c":"x"})", false},
      {"a number", "/first.html", "chrome.webview.postMessage(42.5)", "42.5", false},
      {"a string with quotes and a line break", "/first.html", "chrome.webview.postMessage('say \"hi\"\\n')",
       R"("say \"hi\"\n")", true},
      {"a string in the next document", "/second.html", "chrome.webview.postMessage('again')", "\"again\"", true},
  };
  std::string shown;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (shown != c.page) {
      ASSERT_TRUE(NavigateAndWait(engine_->Url(c.page)));
      shown = c.page;
    }
    if (!c.post.empty()) {
      // The trailing 0 gives the script a known result; a throwing postMessage would not produce
      // it.
      ASSERT_EQ(Evaluate(webView_.Get(), c.post + "; 0"), "0");
    }
    const Message* message = WaitFor(c.json);
    ASSERT_NE(message, nullptr) << "no message " << c.json;
    EXPECT_EQ(message->source, engine_->Url(c.page));
    EXPECT_EQ(message->asStringResult, c.isString ? S_OK : E_INVALIDARG);
    if (c.isString) {
      // Encodes the plain string again and compares it with the JSON form, so the two getters are
      // checked against each other.
      EXPECT_EQ(nlohmann::json(message->asString).dump(), c.json);
    }
  }
  // What JSON cannot carry throws in the page and sends nothing.
  const std::size_t before = messages_.size();
  EXPECT_EQ(Evaluate(webView_.Get(), "try { chrome.webview.postMessage(undefined); 'sent' } catch (e) { e.name }"),
            "\"TypeError\"");
  ASSERT_EQ(Evaluate(webView_.Get(), "chrome.webview.postMessage('after'); 0"), "0");
  ASSERT_NE(WaitFor("\"after\""), nullptr);
  // The marker was posted after the failed call, so anything that call had sent would be recorded
  // by now. The one extra message is the marker.
  EXPECT_EQ(messages_.size(), before + 1);
}

TEST_F(WebMessages, ASubframesPostsAreNotRaised) {
  // The child reaches for the page's side and for the binding beneath it.
  engine_->Serve({"/child.html", "Child",
                  "<script>window.chrome?.webview?.postMessage?.('child api');"
                  "typeof __vuvEngineWebMessage === 'function' && __vuvEngineWebMessage('\"child binding\"');"
                  "</script>",
                  {}});
  engine_->Serve({"/parent.html", "Parent", "<p>parent</p>", {"/child.html"}});
  ASSERT_TRUE(NavigateAndWait(engine_->Url("/parent.html")));
  // Once more, from the top document's script, in the child's realm.
  ASSERT_EQ(Evaluate(webView_.Get(), "frames[0].eval(\"__vuvEngineWebMessage('\\\"child eval\\\"')\"); 0"), "0");
  // Reached only if the eval above gave "0", so the binding can be called in the child's realm.
  // The count below therefore tests that the child's message is dropped, not that the call failed.
  ASSERT_EQ(Evaluate(webView_.Get(), "chrome.webview.postMessage('top'); 0"), "0");
  ASSERT_NE(WaitFor("\"top\""), nullptr);
  // The marker has arrived, so index 0 exists even when the count is wrong.
  ASSERT_EQ(messages_.size(), 1u) << messages_[0].json;
  EXPECT_EQ(messages_[0].source, engine_->Url("/parent.html"));
}

TEST_F(WebMessages, TheHostsPostsReachThePagesListenersInOrder) {
  // Listeners added while the page is parsed: the page's side is there first.
  engine_->Serve({"/listening.html", "Listening",
                  "<script>window.got = []; window.removedGot = [];"
                  "const removed = (event) => removedGot.push(event.data);"
                  "chrome.webview.addEventListener('message', (event) => got.push(event.data));"
                  "chrome.webview.addEventListener('message', removed);"
                  "chrome.webview.removeEventListener('message', removed);</script>",
                  {}});
  ASSERT_TRUE(NavigateAndWait(engine_->Url("/listening.html")));
  ICoreWebView2* webView = webView_.Get();
  EXPECT_EQ(webView->PostWebMessageAsJson(u"{\"n\":1,\"list\":[1,2]}"), S_OK);
  // U+2028 may stand unescaped in JSON but ended a line in older JavaScript string literals, so it
  // shows whether the text survives the way into the page.
  EXPECT_EQ(webView->PostWebMessageAsString(u"two \"quoted\"\u2028"), S_OK);
  EXPECT_EQ(webView->PostWebMessageAsJson(u"3"), S_OK);
  EXPECT_EQ(webView->PostWebMessageAsJson(u"\"four\""), S_OK);
  for (const char16_t* bad : {u"{oops", u"", u"1 2", u"{'single': 1}"}) {
    EXPECT_EQ(webView->PostWebMessageAsJson(bad), E_INVALIDARG) << runtime::ToUtf8(bad);
  }
  // Null has its own error, unlike the empty text above.
  EXPECT_EQ(webView->PostWebMessageAsJson(nullptr), E_POINTER);
  std::string got;
  PumpUntil([&] {
    got = Evaluate(webView_.Get(), "JSON.stringify(got)");
    // The result is JSON within JSON: the outer parse gives a string, the inner one the array. The
    // first parse does not throw, so a result that is not yet usable only makes the pump try
    // again.
    return nlohmann::json::parse(got, nullptr, false).is_string() &&
           nlohmann::json::parse(nlohmann::json::parse(got).get<std::string>()).size() >= 4;
  });
  EXPECT_EQ(nlohmann::json::parse(nlohmann::json::parse(got).get<std::string>()),
            nlohmann::json::parse(R"([{"n":1,"list":[1,2]},"two \"quoted\"\u2028",3,"four"])"));
  // Read after the four messages have arrived, so a listener still attached would have recorded
  // them.
  EXPECT_EQ(Evaluate(webView_.Get(), "removedGot.length"), "0");
}

}  // namespace
}  // namespace conformance
