#include "engine/loader/environment.h"

#include <unistd.h>

#include <algorithm>
#include <new>
#include <utility>

#include "engine/devtools/browser_locator.h"
#include "engine/devtools/browser_process.h"
#include "engine/loader/com_strings.h"
#include "engine/loader/controller.h"
#include "engine/loader/pending_creations.h"
#include "engine/loader/print_settings.h"
#include "engine/loader/version_check.h"
#include "engine/loader/web_resource_request.h"
#include "engine/loader/web_resource_response.h"
#include "engine/loader/web_view.h"
#include "runtime/com/task_memory.h"
#include "runtime/window/messages.h"

namespace engine::loader {

using engine::devtools::BrowserProcess;
using engine::devtools::CommandResponse;
using engine::devtools::DevToolsConnection;
using CompletedHandler = ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler;

// The launched browser's pipe ends on their way to the creating thread; closed
// here unless the connection took them (a task dropped unrun must not leak them).
struct Environment::Pipe {
  int readFd = -1;
  int writeFd = -1;
  int exitFd = -1;
  std::string error;
  ~Pipe() {
    for (int fd : {readFd, writeFd, exitFd}) {
      if (fd >= 0) close(fd);
    }
  }
};

Environment::Environment(EnvironmentSettings settings) : settings_(std::move(settings)) {}

Environment::~Environment() {
  lifetime_.End();
  ticker_.reset();
  processWatch_.reset();
  // The connection first, so nothing reads a pipe whose browser is going.
  connection_.reset();
  {
    std::lock_guard lock(owner_->mutex);
    owner_->stop = true;
  }
  owner_->changed.notify_all();
  if (ownerThread_.joinable()) {
    // A task dropped on the owner thread can hold the last reference; that
    // thread then ends the browser by itself once it returns.
    if (ownerThread_.get_id() == std::this_thread::get_id()) {
      ownerThread_.detach();
    } else {
      ownerThread_.join();
    }
  }
}

HRESULT Environment::Start(CompletedHandler* handler) {
  creatorThread_ = GetCurrentThreadId();
  // Keeps this environment and the handler alive until the handler has run.
  auto onLaunched = [self = ComPtr<Environment>(this),
                     done = ComPtr<CompletedHandler>(handler)](const std::shared_ptr<Pipe>& pipe) {
    if (!pipe->error.empty()) {
      self->Finish(E_FAIL, done);
    } else {
      self->Connect(pipe, done);
    }
  };
  devtools::LaunchOptions options;
  options.executable = settings_.executable;
  options.userDataFolder = settings_.userDataFolder;
  options.extraArguments = settings_.arguments;
  options.language = settings_.language;
  options.windowed = settings_.windowed;
  // Frames come at the scale the browser draws at, whatever the page is
  // told: on a scaled display the browser draws at the display's scale.
  displayScale_ = std::max(1, static_cast<int>(GetDpiForSystem() / 96));
  options.displayScale = displayScale_;
  ownerThread_ = std::thread([state = owner_, creator = creatorThread_, options = std::move(options),
                              onLaunched = std::move(onLaunched)]() mutable {
   try {
    auto pipe = std::make_shared<Pipe>();
    std::unique_ptr<BrowserProcess> process;
    try {
      process = BrowserProcess::Launch(options, &pipe->error);
      if (process) {
        pipe->readFd = process->TakeReadFd();
        pipe->writeFd = process->TakeWriteFd();
        pipe->exitFd = process->TakeExitFd();
      } else if (pipe->error.empty()) {
        pipe->error = "the browser could not be started";
      }
    } catch (...) {
      pipe->error = "the browser could not be started";
    }
    runtime::PostTask(creator, [onLaunched = std::move(onLaunched), pipe]() { onLaunched(pipe); });
    pipe.reset();
    if (!process) return;
    std::unique_lock lock(state->mutex);
    if (!state->changed.wait_for(lock, kStartTimeout, [&] { return state->stop || state->ready; })) {
      // A browser that never answers would leave the creation pending for
      // ever; ending it fails the pending command and so the creation.
      lock.unlock();
      process->Terminate();
      lock.lock();
    }
    state->changed.wait(lock, [&] { return state->stop || state->ended; });
    lock.unlock();
    process->Terminate();
   } catch (...) {
    // Out of memory on the way: the process, if any, ends with its owner.
   }
  });
  return S_OK;
}

void Environment::Connect(const std::shared_ptr<Pipe>& pipe, const ComPtr<CompletedHandler>& handler) {
  try {
    auto dispatcher = [thread = creatorThread_](std::function<void()> task) {
      runtime::PostTask(thread, std::move(task));
    };
    connection_ = std::make_unique<DevToolsConnection>(std::exchange(pipe->readFd, -1),
                                                       std::exchange(pipe->writeFd, -1), dispatcher,
                                                       std::exchange(pipe->exitFd, -1));
    // The disconnect comes after the commands it fails, whose callbacks may
    // have let the environment go.
    connection_->SetDisconnectHandler(
        KeepWhileRunning(this, lifetime_, [this](const std::string&) { OnDisconnected(); }));
    connection_->ReadWhileWaiting();
    connection_->Start();
    PendingCreations<Environment>::Hold(ComPtr<Environment>(this));
    pendingHandler_ = handler;
    connection_->SendCommand(
        "Browser.getVersion", nlohmann::json::object(), {}, lifetime_.Guard([this](const CommandResponse& response) {
          // Runs on the creating thread; the references are dropped there.
          ComPtr<Environment> keep = PendingCreations<Environment>::Release(this);
          ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> done = std::move(pendingHandler_);
          if (!response.ok()) {
            Finish(E_FAIL, done);
            return;
          }
          userAgent_ = response.result.value("userAgent", std::string());
          // "HeadlessChrome/156.0.8078.149": the number follows the slash.
          std::string product = response.result.value("product", std::string());
          std::replace(product.begin(), product.end(), '/', ' ');
          auto version = devtools::ParseBrowserVersion(product);
          if (!version) version = devtools::BrowserVersion(settings_.executable);
          version_ = runtime::FromUtf8(version.value_or(std::string()));
          // An older browser than the host needs counts as none at all.
          if (!SatisfiesTargetVersion(version.value_or(std::string()), settings_.targetVersion)) {
            Finish(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), done);
            return;
          }
          WatchOpenedPages();
          StartWatching();
          Finish(S_OK, done);
        }));
  } catch (const std::bad_alloc&) {
    const ComPtr<Environment> keep = PendingCreations<Environment>::Release(this);
    pendingHandler_.Reset();
    Finish(E_OUTOFMEMORY, handler);
  } catch (...) {
    const ComPtr<Environment> keep = PendingCreations<Environment>::Release(this);
    pendingHandler_.Reset();
    Finish(E_FAIL, handler);
  }
}

void Environment::ForEachView(const std::function<void(WebView*)>& call) {
  // A host handler may release views meanwhile: each is called only while
  // it is still there.
  const std::vector<WebView*> views = views_;
  for (WebView* view : views) {
    if (std::find(views_.begin(), views_.end(), view) != views_.end()) call(view);
  }
}

void Environment::StartWatching() {
  processWatch_ = std::make_unique<ProcessWatch>(*connection_, [this](COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
    ForEachView([&](WebView* view) { view->OnProcessFailed(kind); });
  });
  ticker_ = std::make_unique<Ticker>(kWatchInterval, [this] {
    processWatch_->Check();
    ForEachView([&](WebView* view) { view->CheckHealth(); });
  });
}

void Environment::Finish(HRESULT result, const ComPtr<CompletedHandler>& handler) {
  if (SUCCEEDED(result)) {
    {
      std::lock_guard lock(owner_->mutex);
      owner_->ready = true;
    }
    owner_->changed.notify_all();
  }
  if (handler) handler->Invoke(result, SUCCEEDED(result) ? this : nullptr);
}

HRESULT Environment::CreateCoreWebView2Controller(HWND parentWindow,
                                                  ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
  if (!handler) return E_POINTER;
  return CreateController(parentWindow,
                          [done = ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(handler)](
                              HRESULT hr, const ComPtr<Controller>& controller) {
                            try {
                              done->Invoke(hr, controller.Get());
                            } catch (...) {
                              // The host's failure stays on the host's side.
                            }
                          });
}

HRESULT Environment::CreateController(HWND parentWindow, ControllerMade done) {
  if (!connection_ || !connection_->IsConnected()) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  try {
    ComPtr<WebView> view(new WebView(ComPtr<Environment>(this)));
    PendingCreations<WebView>::Hold(view);
    // The view holds this environment while it is pending.
    view->Start([this, raw = view.Get(), parentWindow, done = std::move(done)](HRESULT hr) {
      const ComPtr<WebView> started = PendingCreations<WebView>::Release(raw);
      if (!started) return;
      ComPtr<Controller> controller;
      if (SUCCEEDED(hr)) {
        try {
          controller = ComPtr<Controller>(new Controller(started, parentWindow));
        } catch (...) {
          hr = E_OUTOFMEMORY;
        }
      }
      if (FAILED(hr)) started->Close();
      // The helpers a page needs are up by now: watched from the start.
      if (SUCCEEDED(hr) && processWatch_) processWatch_->Check();
      done(hr, controller);
    });
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

void Environment::OnDisconnected() {
  {
    std::lock_guard lock(owner_->mutex);
    owner_->ended = true;
  }
  owner_->changed.notify_all();
  // Views being created fail through their pending commands; live ones
  // learn that the browser is gone.
  ForEachView([](WebView* view) { view->OnBrowserGone(); });
}

HRESULT Environment::get_BrowserVersionString(LPWSTR* versionInfo) {
  try {
    return CopyOut(version_, versionInfo);
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT Environment::CreateWebResourceResponse(IStream* content, int statusCode, LPCWSTR reasonPhrase,
                                               LPCWSTR headers, ICoreWebView2WebResourceResponse** response) {
  return MakeWebResourceResponse(content, statusCode, reasonPhrase, headers, response);
}

HRESULT Environment::CreateWebResourceRequest(LPCWSTR uri, LPCWSTR method, IStream* postData, LPCWSTR headers,
                                              ICoreWebView2WebResourceRequest** request) {
  return MakeWebResourceRequest(uri, method, postData, headers, request);
}

HRESULT Environment::CreatePrintSettings(ICoreWebView2PrintSettings** printSettings) {
  if (!printSettings) return E_POINTER;
  *printSettings = nullptr;
  try {
    ComPtr<ICoreWebView2PrintSettings> made(new PrintSettings());
    *printSettings = made.Detach();
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT Environment::get_UserDataFolder(LPWSTR* value) {
  try {
    return CopyOut(runtime::FromUtf8(settings_.userDataFolder), value);
  } catch (...) {
    return E_FAIL;
  }
}

}  // namespace engine::loader
