// The page's script dialogs on the real engine: answered by the engine itself
// where nobody could answer (these tests run without a display), and by the
// host's ScriptDialogOpening handler once the engine's own dialogs are off.
// Either way the page goes on: no script or navigation waits for ever.

#include <string>
#include <vector>

#include "runtime/text/ustring.h"
#include "tests/conformance/cases/engine_fixture.h"
#include "tests/conformance/real/page_script.h"

namespace conformance {
namespace {

struct Dialog {
  std::string uri;
  COREWEBVIEW2_SCRIPT_DIALOG_KIND kind = COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT;
  std::string message;
  std::string defaultText;
};

class ScriptDialogs : public OnAPage {
 protected:
  // The host answers from now on: confirms are accepted, prompts answered
  // with `promptAnswer` unless it is empty (then dismissed), alerts left.
  void AnswerAsHost(const std::string& promptAnswer) {
    ComPtr<ICoreWebView2Settings> settings;
    ASSERT_EQ(webView_->get_Settings(settings.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(settings->put_AreDefaultScriptDialogsEnabled(FALSE), S_OK);
    EventRegistrationToken token;
    ASSERT_EQ(webView_->add_ScriptDialogOpening(
                  MakeHandler<ICoreWebView2ScriptDialogOpeningEventHandler>(
                      [this, promptAnswer](ICoreWebView2*, ICoreWebView2ScriptDialogOpeningEventArgs* args) {
                        Dialog dialog;
                        LPWSTR text = nullptr;
                        args->get_Uri(&text);
                        dialog.uri = Text(text);
                        args->get_Message(&text);
                        dialog.message = Text(text);
                        args->get_DefaultText(&text);
                        dialog.defaultText = Text(text);
                        args->get_Kind(&dialog.kind);
                        dialogs_.push_back(dialog);
                        if (dialog.kind == COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM) args->Accept();
                        if (dialog.kind == COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT && !promptAnswer.empty()) {
                          args->put_ResultText(runtime::FromUtf8(promptAnswer).c_str());
                          args->Accept();
                        }
                      })
                      .Get(),
                  &token),
              S_OK);
  }

  std::vector<Dialog> dialogs_;
};

TEST_F(ScriptDialogs, WithNobodyToAskTheEngineDismissesThemAtOnce) {
  struct Case {
    const char* script;
    const char* value;
  };
  const Case cases[] = {
      {"alert('hello'); 'after the alert'", "\"after the alert\""},
      {"confirm('sure?')", "false"},
      {"prompt('name?', 'someone')", "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(Evaluate(webView_.Get(), c.script), c.value);
  }
  EXPECT_TRUE(dialogs_.empty());
}

TEST_F(ScriptDialogs, TheHostAnswersThemWhenTheEnginesOwnAreOff) {
  AnswerAsHost("typed by the host");
  EXPECT_EQ(Evaluate(webView_.Get(), "alert('hello'); 'after the alert'"), "\"after the alert\"");
  EXPECT_EQ(Evaluate(webView_.Get(), "confirm('sure?')"), "true");
  EXPECT_EQ(Evaluate(webView_.Get(), "prompt('name?', 'someone')"), "\"typed by the host\"");
  ASSERT_EQ(dialogs_.size(), 3u);
  const Dialog expected[] = {{engine_->Url("/page.html"), COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT, "hello", ""},
                             {engine_->Url("/page.html"), COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM, "sure?", ""},
                             {engine_->Url("/page.html"), COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT, "name?", "someone"}};
  for (std::size_t i = 0; i < dialogs_.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(dialogs_[i].uri, expected[i].uri);
    EXPECT_EQ(dialogs_[i].kind, expected[i].kind);
    EXPECT_EQ(dialogs_[i].message, expected[i].message);
    EXPECT_EQ(dialogs_[i].defaultText, expected[i].defaultText);
  }
}

TEST_F(ScriptDialogs, ADialogUnansweredByTheHostIsDismissed) {
  AnswerAsHost("");
  EXPECT_EQ(Evaluate(webView_.Get(), "prompt('name?', 'someone')"), "null");
  ASSERT_EQ(dialogs_.size(), 1u);
}

TEST_F(ScriptDialogs, APageThatAlertsWhileItLoadsFinishesLoading) {
  // The engine still works on the load (it asks the page for its title,
  // among others) as the dialog comes.
  AnswerAsHost("");
  engine_->Serve({"/alerting.html", "Alerting", "<script>alert('loading'); document.title = 'Loaded'</script>", {}});
  ASSERT_TRUE(NavigateAndWait(engine_->Url("/alerting.html")));
  EXPECT_EQ(Evaluate(webView_.Get(), "document.title"), "\"Loaded\"");
  ASSERT_EQ(dialogs_.size(), 1u);
  EXPECT_EQ(dialogs_[0].message, "loading");
}

}  // namespace
}  // namespace conformance
