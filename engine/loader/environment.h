#pragma once
// The environment: one browser process for one user-data folder, driven over
// its DevTools pipe.
//
// The browser is launched from an owner thread that lives as long as the
// environment, because the child's parent-death signal follows the thread
// that forked it. Protocol callbacks are posted to the thread that created
// the environment. The last Release closes the connection, then ends and
// reaps the browser.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/devtools/devtools_connection.h"
#include "engine/loader/lifetime.h"
#include "engine/loader/process_watch.h"
#include "engine/loader/ticker.h"
#include "engine/public/webview2.h"
#include "runtime/com/unknown.h"
#include "runtime/text/ustring.h"

namespace engine::loader {

class Controller;
class WebView;

struct EnvironmentSettings {
  std::string executable;
  std::string userDataFolder;  // absolute, already created
  std::vector<std::string> arguments;
  std::string language;
  std::string targetVersion;  // the lowest browser version the host accepts; empty: any
  // Pages get windows of their own, which the views embed (a display that
  // takes in other programs' windows, and a browser that can draw into them).
  bool windowed = false;
};

class Environment final : public runtime::ComObject<ICoreWebView2Environment9> {
 public:
  explicit Environment(EnvironmentSettings settings);
  ~Environment() override;

  // Launches the browser; the handler gets this environment (or the failure)
  // later, from the calling thread's message loop. The calling thread must
  // have its queue.
  HRESULT Start(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

  // ICoreWebView2Environment
  HRESULT CreateCoreWebView2Controller(HWND parentWindow,
                                       ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override;
  HRESULT get_BrowserVersionString(LPWSTR* versionInfo) override;
  HRESULT CreateWebResourceResponse(IStream* content, int statusCode, LPCWSTR reasonPhrase, LPCWSTR headers,
                                    ICoreWebView2WebResourceResponse** response) override;
  // ICoreWebView2Environment2
  HRESULT CreateWebResourceRequest(LPCWSTR uri, LPCWSTR method, IStream* postData, LPCWSTR headers,
                                   ICoreWebView2WebResourceRequest** request) override;
  // ICoreWebView2Environment6: settings of print_settings.h.
  HRESULT CreatePrintSettings(ICoreWebView2PrintSettings** printSettings) override;
  // ICoreWebView2Environment7
  HRESULT get_UserDataFolder(LPWSTR* value) override;
  // ICoreWebView2Environment9 (context_menu_items.cpp)
  HRESULT CreateContextMenuItem(LPCWSTR label, IStream* iconStream, COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind,
                                ICoreWebView2ContextMenuItem** item) override;

  // A controller whose view is a child of `parentWindow`; `done` runs once,
  // from the creating thread's message loop, with the controller or the
  // failure.
  using ControllerMade = std::function<void(HRESULT, ComPtr<Controller>)>;
  HRESULT CreateController(HWND parentWindow, ControllerMade done);

  // For the web views of this environment.
  engine::devtools::DevToolsConnection* connection() const { return connection_.get(); }
  const std::string& userAgent() const { return userAgent_; }
  const std::string& userDataFolder() const { return settings_.userDataFolder; }
  // The host's additional arguments to the browser.
  const std::vector<std::string>& browserArguments() const { return settings_.arguments; }
  // Display pixels per CSS pixel the browser draws at: the display's scale
  // when it started.
  int displayScale() const { return displayScale_; }
  bool windowed() const { return settings_.windowed; }
  void AddView(WebView* view) { views_.push_back(view); }
  void RemoveView(WebView* view) { std::erase(views_, view); }
  const std::vector<WebView*>& views() const { return views_; }

  // How long a browser may take from launch to its first answer before the
  // owner thread ends it and the creation fails.
  static constexpr std::chrono::seconds kStartTimeout{20};
  // How often the watchers look.
  static constexpr std::chrono::seconds kWatchInterval{1};

 private:
  // Shared with the owner thread, which never touches the environment itself.
  struct OwnerState {
    std::mutex mutex;
    std::condition_variable changed;
    bool ready = false;  // the browser answered
    bool stop = false;   // the environment is gone
    bool ended = false;  // the browser's pipe closed: reap it now
  };
  struct Pipe;

  void Connect(const std::shared_ptr<Pipe>& pipe,
               const ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>& handler);
  void OnDisconnected();
  // Pages the views' pages open are closed, others stay out of sight where
  // pages have windows of their own (opened_pages.cpp).
  void WatchOpenedPages();
  void KeepOutOfSight(const std::string& targetId, bool openedByPage);
  // The windows of shown views (of `targetId`'s alone, when given) back to
  // full screen.
  void BackToFullScreen(const std::string& targetId);
  // `call` for each live view, in order.
  void ForEachView(const std::function<void(WebView*)>& call);
  // Watches the browser's helper processes and the views' pages once the
  // browser answered.
  void StartWatching();
  void Finish(HRESULT result, const ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>& handler);

  EnvironmentSettings settings_;
  DWORD creatorThread_ = 0;
  String version_;
  std::string userAgent_;
  int displayScale_ = 1;
  // Every live view, for the browser's end.
  std::vector<WebView*> views_;
  std::shared_ptr<OwnerState> owner_ = std::make_shared<OwnerState>();
  std::thread ownerThread_;
  std::unique_ptr<engine::devtools::DevToolsConnection> connection_;
  // While the first command is pending the environment is held among the
  // pending creations, and holds the handler. The command's callback holds neither:
  // the connection may free its copy of the callback on its own I/O thread,
  // and the last reference must never go there (the destructor joins that
  // thread).
  ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> pendingHandler_;
  std::unique_ptr<ProcessWatch> processWatch_;
  std::unique_ptr<Ticker> ticker_;
  // Protocol events and answers (the disconnect among them) that come after
  // the environment is gone are dropped.
  Lifetime lifetime_;
};

}  // namespace engine::loader
