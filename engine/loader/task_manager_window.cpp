/*
 * Shows a page in a window of its own and feeds it process and page figures about once a second.
 * When the frame reports its web view, OnCreated hooks up messages, loads the page and starts the
 * ticker. Each tick sends an asynchronous query; Present joins the reply with memory figures from
 * /proc and the environment's views, and passes the list to the page's script. A button's message
 * comes back through OnMessage, which looks the target up among the views. The ticker, query and
 * message callbacks are wrapped by lifetime_, which the destructor ends first.
 */
#include "engine/loader/task_manager_window.h"

#include <fstream>
#include <string>
#include <utility>

#include "engine/loader/environment.h"
#include "engine/loader/web_view.h"
#include "engine/support/make_handler.h"
#include "runtime/com/task_memory.h"
#include "runtime/text/ustring.h"
#include "runtime/window/messages.h"

namespace engine::loader {

namespace {

using Json = nlohmann::json;

// The list's page. Rows are kept by their key and only their cells change,
// so a button keeps the focus across refreshes.
constexpr char kPage[] = R"page(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Task manager</title><style>
body { font: 13px sans-serif; margin: 8px; }
table { border-collapse: collapse; width: 100%; margin-bottom: 12px; }
th, td { text-align: left; padding: 3px 6px; border-bottom: 1px solid #ddd; }
td.n { text-align: right; font-variant-numeric: tabular-nums; }
</style></head><body>
<table id="pages"><thead><tr><th>Page</th><th>Address</th><th></th></tr></thead><tbody></tbody></table>
<table id="processes"><thead><tr><th>Process</th><th>Id</th><th>Memory</th><th>CPU</th></tr></thead><tbody></tbody></table>
<script>
function rows(table, items, key, cells) {
  const body = document.querySelector("#" + table + " tbody");
  const seen = new Set();
  for (const item of items) {
    const id = String(item[key]);
    seen.add(id);
    let row = body.querySelector("tr[data-key='" + CSS.escape(id) + "']");
    if (!row) {
      row = document.createElement("tr");
      row.dataset.key = id;
      body.appendChild(row);
    }
    cells(row, item);
  }
  for (const row of [...body.children]) if (!seen.has(row.dataset.key)) row.remove();
}
function cell(row, index, text, number) {
  while (row.children.length <= index) row.appendChild(document.createElement("td"));
  const td = row.children[index];
  if (number) td.className = "n";
  if (td.textContent !== text) td.textContent = text;
}
window.show = list => {
  rows("pages", list.pages, "id", (row, page) => {
    cell(row, 0, page.title || "(untitled)");
    cell(row, 1, page.url);
    if (row.children.length < 3) {
      const td = document.createElement("td");
      const end = document.createElement("button");
      end.textContent = "End process";
      end.onclick = () => chrome.webview.postMessage(JSON.stringify({end: page.id}));
      td.appendChild(end);
      row.appendChild(td);
    }
  });
  rows("processes", list.processes, "id", (row, p) => {
    cell(row, 0, p.type);
    cell(row, 1, String(p.id), true);
    cell(row, 2, p.memoryKb >= 0 ? (p.memoryKb / 1024).toFixed(1) + " MB" : "-", true);
    cell(row, 3, p.cpu.toFixed(1) + " %", true);
  });
  const first = document.querySelector("#pages button");
  if (first && document.activeElement === document.body) first.focus();
};
</script></body></html>)page";

// The process's resident memory in KiB, from the system; -1 when it is gone.
long ResidentKb(int pid) {
  // For a process that has ended the file does not open, so the loop never runs and -1 is
  // returned; the page shows that as a dash.
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // stol skips the blanks after the colon and stops at the unit: "VmRSS:    20480 kB" gives
    // 20480, which the page shows as 20.0 MB.
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// A string the engine handed over, as UTF-8; its buffer is freed.
std::string Take(LPWSTR text) { return runtime::ToUtf8(runtime::TakeCoTaskMemString(text)); }

}  // namespace

TaskManagerWindow::TaskManagerWindow(Environment& environment, Closing closing)
    : environment_(environment),
      closing_(std::move(closing)),
      frame_(environment, {u"VuvEngineTaskManager", kTitle, kBounds},
             [this](HRESULT hr, ICoreWebView2* webView) { OnCreated(hr, webView); }, [this] { closing_(); }) {}

// The order matters: guarded callbacks are ended first, then the ticker's thread is stopped and
// waited for, and only then is the message handler taken off the web view.
TaskManagerWindow::~TaskManagerWindow() {
  lifetime_.End();
  ticker_.reset();
  if (webView_) webView_->remove_WebMessageReceived(messageToken_);
}

void TaskManagerWindow::Show() {
  if (frame_.handle() != 0) ShowWindow(frame_.handle(), SW_SHOW);
  frame_.Focus();
}

void TaskManagerWindow::OnCreated(HRESULT hr, ICoreWebView2* webView) {
  // Without a web view there is nothing to list, so the owner is asked to drop the window and no
  // ticker starts. The owner must not destroy this object inside the call.
  if (FAILED(hr) || !webView) {
    closing_();
    return;
  }
  webView_ = webView;
  // Registered before the page is loaded, so a button's message cannot arrive unheard.
  webView_->add_WebMessageReceived(MakeHandler<ICoreWebView2WebMessageReceivedEventHandler>(lifetime_.Guard(
                                       [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
                                         LPWSTR text = nullptr;
                                         if (SUCCEEDED(args->TryGetWebMessageAsString(&text))) OnMessage(Take(text));
                                       }))
                                       .Get(),
                                   &messageToken_);
  webView_->NavigateToString(runtime::FromUtf8(kPage).c_str());
  frame_.Focus();
  // Starting point for the first CPU interval, set before any refresh can measure against it.
  lastRefresh_ = std::chrono::steady_clock::now();
  ticker_ = std::make_unique<Ticker>(std::chrono::seconds(1), lifetime_.Guard([this] { Refresh(); }));
  Refresh();
}

void TaskManagerWindow::Refresh() {
  // One query at a time: a tick that comes while a reply is pending is skipped, so slow replies do
  // not pile up.
  if (asking_ || !environment_.connection()) return;
  asking_ = true;
  environment_.connection()->SendCommand(
      "SystemInfo.getProcessInfo", Json::object(), {},
      lifetime_.Guard([this](const engine::devtools::CommandResponse& response) {
        // Cleared before the result is looked at, since a failed reply would otherwise block every
        // later refresh.
        asking_ = false;
        if (response.ok()) Present(response.result.value("processInfo", Json::array()));
      }));
}

void TaskManagerWindow::Present(const Json& processes) {
  if (!webView_) return;
  const auto now = std::chrono::steady_clock::now();
  // The lower bound keeps two refreshes at nearly the same instant from dividing by zero.
  const double seconds = std::max(0.001, std::chrono::duration<double>(now - lastRefresh_).count());
  lastRefresh_ = now;
  Json list{{"processes", Json::array()}, {"pages", Json::array()}};
  // Built afresh and swapped in below, so processes that have ended drop out of the record.
  std::map<int, double> cpu;
  for (const Json& process : processes) {
    const int pid = process.value("id", 0);
    const double time = process.value("cpuTime", 0.0);
    cpu[pid] = time;
    const auto before = lastCpu_.find(pid);
    // CPU time is cumulative, so use is its growth over the elapsed time: from 1.20 to 1.45 in one
    // second is 25 %. Several busy cores can exceed 100 %. A process seen for the first time has
    // no earlier value and shows 0, and a time that went down, as with a reused id, is held at 0.
    const double use = before == lastCpu_.end() ? 0.0 : std::max(0.0, (time - before->second) / seconds * 100.0);
    list["processes"].push_back(
        {{"type", process.value("type", std::string())}, {"id", pid}, {"memoryKb", ResidentKb(pid)}, {"cpu", use}});
  }
  lastCpu_ = std::move(cpu);
  for (WebView* view : environment_.views()) {
    // The list's own page is left out, so it offers no button to end itself.
    if (static_cast<ICoreWebView2*>(view) == webView_.Get() || view->IsClosed()) continue;
    std::string title;
    std::string source;
    ReadText(view, &WebView::get_DocumentTitle, &title);
    ReadText(view, &WebView::get_Source, &source);
    list["pages"].push_back({{"id", view->targetId()}, {"title", title}, {"url", source}});
  }
  // The JSON text serves directly as the script's argument. Invalid UTF-8 in a title is replaced,
  // where dump would throw by default. The test for window.show covers a refresh that runs before
  // the page's script has defined it; that list is dropped and the next tick brings another.
  const std::string script = "window.show && show(" + list.dump(-1, ' ', false, Json::error_handler_t::replace) + ")";
  webView_->ExecuteScript(runtime::FromUtf8(script).c_str(), nullptr);
}

void TaskManagerWindow::OnMessage(const std::string& json) {
  // With exceptions off, malformed text yields a discarded value, which is no object and so ends
  // here.
  const Json message = Json::parse(json, nullptr, false);
  if (!message.is_object() || !message["end"].is_string()) return;
  // The id is matched against the views as they are now, so a button for a page that has gone
  // since the last refresh does nothing.
  const std::string target = message["end"].get<std::string>();
  // Only pages of this environment, never the list's own.
  for (WebView* view : environment_.views()) {
    if (view->targetId() == target && static_cast<ICoreWebView2*>(view) != webView_.Get()) {
      view->EndRenderer();
      return;
    }
  }
}

}  // namespace engine::loader
