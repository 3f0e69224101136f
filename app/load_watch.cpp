/*
 * Reduces several competing endings to one printed line and one exit code. Browser events, the
 * deadline and FinishUnended lead to Finish, where the first to arrive wins. The deadline thread
 * doesn't call Finish itself but posts a task to the thread that built the watch, which is why the
 * result fields need no lock; the mutex guards only the cancel flag.
 */
#include "app/load_watch.h"

#include "app/engine_failures.h"
#include "app/unit1.h"
#include "runtime/text/ustring.h"
#include "runtime/window/messages.h"

namespace {

// The title as the back end reports it; empty without one.
String DocumentTitle(TVuvWebBrowser* browser) {
  ComPtr<IVuvCustomWebBrowserInfo> info;
  if (!Supports(ComPtr<IVuvCustomWebBrowser>(browser->WebBrowser()), &info)) return String();
  return info->GetDocumentTitle();
}

}  // namespace

TLoadWatch::TLoadWatch(TForm1* AForm, std::FILE* AOut, std::chrono::seconds ALimit) : FForm(AForm), FOut(AOut) {
  // Read here because inside the lambda it would name the deadline thread, not the one that must
  // run Finish.
  const DWORD thread = GetCurrentThreadId();
  FDeadlineThread = std::thread([deadline = FDeadline, thread, ALimit, this] {
    std::unique_lock lock(deadline->mutex);
    // True means cancelled, even if that happened before the wait began; false means the limit
    // passed. The predicate sends spurious wake-ups back to waiting.
    if (deadline->changed.wait_for(lock, ALimit, [&] { return deadline->cancelled; })) return;
    // Dropped if the watch is gone before the task runs.
    runtime::PostTask(thread, [alive = std::weak_ptr<Deadline>(deadline), this] {
      // The task holds a weak pointer because a shared one would keep the Deadline alive and hide
      // that `this` is gone.
      if (alive.expired()) return;
      Finish(false, 0, TForm1::StartURL(), " (nothing loaded in time)");
    });
  });
  TVuvWebBrowser* browser = FForm->WebBrowser();
  // The deadline is already running, so a form without a browser still gets its line.
  if (!browser) return;
  // The flag is set before the earlier handler runs, since the form's handler starts the
  // navigation and its end must count.
  browser->OnInitialized = [this, previous = browser->OnInitialized](TObject* Sender) {
    FInitialized = true;
    if (previous) previous(Sender);
  };
  browser->OnNavigateComplete = [this, browser, previous = browser->OnNavigateComplete](
                                    TObject* Sender, TVuvCustomWebBrowserNavigateCompleteParams& Params) {
    if (previous) previous(Sender, Params);
    if (!FInitialized || Params.URL == u"about:blank") return;
    Finish(Params.Success, static_cast<int>(Params.ErrorCode), Params.URL, runtime::ToUtf8(DocumentTitle(browser)));
  };
  browser->OnInitializationFailed = [this, previous = browser->OnInitializationFailed](TObject* Sender,
                                                                                       HRESULT errorCode) {
    if (previous) previous(Sender, errorCode);
    Finish(false, 0, TForm1::StartURL(), " (" + DescribeStartFailure(errorCode) + ")");
  };
  browser->OnProcessFailed = [this, previous = browser->OnProcessFailed](TObject* Sender,
                                                                         TVuvWebBrowserProcessFailedParams& Params) {
    if (previous) previous(Sender, Params);
    // After other failures, such as a page that stopped responding, the watch goes on until a
    // navigation ends or the deadline passes.
    if (!LosesThePage(Params.ProcessFailedKind)) return;
    Finish(false, 0, TForm1::StartURL(), " (" + DescribeProcessFailure(Params.ProcessFailedKind) + ")");
  };
}

void TLoadWatch::Finish(bool success, int status, const String& url, const std::string& title) {
  if (FDone) return;
  // Set before Close, so an event raised while the form closes cannot print a second line.
  FDone = true;
  FSuccess = success;
  // A failure puts its reason in the title's place, for example "success=false status=0 title=
  // (nothing loaded in time)".
  std::fprintf(FOut, "%s success=%s status=%d title=%s\n", runtime::ToUtf8(url).c_str(), success ? "true" : "false",
               status, title.c_str());
  std::fflush(FOut);
  if (FForm) FForm->Close();
}

void TLoadWatch::FinishUnended() {
  // The form is closing or gone already: nothing more to close.
  FForm = nullptr;
  Finish(false, 0, TForm1::StartURL(), " (ended before the page loaded)");
}

TLoadWatch::~TLoadWatch() {
  {
    // Setting the flag under the mutex keeps the thread from missing the notification between its
    // test and its sleep. Without the cancellation, the join below could last the whole limit.
    std::lock_guard lock(FDeadline->mutex);
    FDeadline->cancelled = true;
  }
  FDeadline->changed.notify_all();
  if (FDeadlineThread.joinable()) FDeadlineThread.join();
}
