#include "app/load_watch.h"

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
  const DWORD thread = GetCurrentThreadId();
  FDeadlineThread = std::thread([deadline = FDeadline, thread, ALimit, this] {
    std::unique_lock lock(deadline->mutex);
    if (deadline->changed.wait_for(lock, ALimit, [&] { return deadline->cancelled; })) return;
    // Dropped if the watch is gone before the task runs.
    runtime::PostTask(thread, [alive = std::weak_ptr<Deadline>(deadline), this] {
      if (alive.expired() || FDone) return;
      FDone = true;
      FSuccess = false;
      std::fprintf(FOut, "%s success=false status=0 title= (nothing loaded in time)\n",
                   runtime::ToUtf8(TForm1::StartURL()).c_str());
      std::fflush(FOut);
      FForm->Close();
    });
  });
  TVuvWebBrowser* browser = FForm->WebBrowser();
  if (!browser) return;
  browser->OnInitialized = [this, previous = browser->OnInitialized](TObject* Sender) {
    FInitialized = true;
    if (previous) previous(Sender);
  };
  browser->OnNavigateComplete = [this, browser, previous = browser->OnNavigateComplete](
                                    TObject* Sender, TVuvCustomWebBrowserNavigateCompleteParams& Params) {
    if (previous) previous(Sender, Params);
    if (FDone || !FInitialized || Params.URL == u"about:blank") return;
    FDone = true;
    FSuccess = Params.Success;
    std::fprintf(FOut, "%s success=%s status=%d title=%s\n", runtime::ToUtf8(Params.URL).c_str(),
                 Params.Success ? "true" : "false", static_cast<int>(Params.ErrorCode),
                 runtime::ToUtf8(DocumentTitle(browser)).c_str());
    std::fflush(FOut);
    FForm->Close();
  };
}

TLoadWatch::~TLoadWatch() {
  {
    std::lock_guard lock(FDeadline->mutex);
    FDeadline->cancelled = true;
  }
  FDeadline->changed.notify_all();
  if (FDeadlineThread.joinable()) FDeadlineThread.join();
}
