#include "engine/loader/printing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "engine/loader/base64.h"
#include "engine/loader/host_handlers.h"
#include "engine/loader/printer_queue.h"
#include "engine/loader/write_all.h"
#include "runtime/com/memory_stream.h"
#include "runtime/system/last_error.h"
#include "runtime/window/messages.h"
#include "runtime/window/print_dialog.h"

namespace engine::loader {

namespace {

// Bytes asked of the browser's stream at a time: a page's PDF in one piece
// mostly, and far below the pipe's message limit.
constexpr int kReadSize = 8 << 20;
// Reads asked for before the first answer: the browser answers them in
// order, and the one that finds the end comes without a round trip of its
// own.
constexpr int kReadsAhead = 2;
// The PDF comes inline in the answer (one round trip instead of two) when
// the document's last one with the same settings was at most this long;
// after a longer one, and the first time, it comes as a stream read in
// pieces, so a large document is not held whole twice over.
constexpr std::size_t kInlineAtMost = 1 << 20;
// Sizes kept per view, by settings: a page is printed a few ways at most.
constexpr std::size_t kSettingsRemembered = 16;

// Marks the selection as the only thing printed: a copy of it that only
// print shows, and a print style that hides the rest. The screen keeps
// showing the page as it was.
constexpr const char* kMarkSelection = R"JS((() => {
  const id = "__vuvPrintSelection";
  if (!document.body || document.getElementById(id)) return false;
  const copy = document.createElement("div");
  copy.id = id;
  const selection = getSelection();
  for (let i = 0; selection && i < selection.rangeCount; i++) copy.appendChild(selection.getRangeAt(i).cloneContents());
  const style = document.createElement("style");
  style.id = id + "Style";
  style.textContent = "#" + id + "{display:none}@media print{body>:not(#" + id + "){display:none!important}#" + id +
      "{display:block!important}}";
  (document.head || document.body).appendChild(style);
  document.body.appendChild(copy);
  return true;
})())JS";
constexpr const char* kUnmarkSelection = R"JS((() => {
  for (const id of ["__vuvPrintSelection", "__vuvPrintSelectionStyle"]) document.getElementById(id)?.remove();
})())JS";

HRESULT LastError() { return HRESULT_FROM_WIN32(errno == ENOSPC ? ERROR_DISK_FULL : ERROR_GEN_FAILURE); }

// The file's permissions as any new file of the process gets them (read
// once: the process's mask is not read without changing it).
mode_t NewFileMode() {
  static const mode_t mode = [] {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("Umask:", 0) == 0) return 0666 & ~static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    }
    return mode_t{0644};
  }();
  return mode;
}

// The PDF on its way to a file: a temporary file beside it, renamed once
// whole.
class PdfFile {
 public:
  explicit PdfFile(std::string path) : path_(std::move(path)) {}
  ~PdfFile() { Discard(); }

  HRESULT Open() {
    const std::size_t slash = path_.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path_.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path_ : path_.substr(slash + 1);
    if (name.empty()) return E_INVALIDARG;
    temporary_ = folder + "." + name + ".XXXXXX";
    fd_ = ::mkstemp(temporary_.data());
    if (fd_ < 0) {
      temporary_.clear();
      return HRESULT_FROM_WIN32(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED);
    }
    // Now, while the browser lays the page out, not after.
    if (::fchmod(fd_, NewFileMode()) != 0) return LastError();
    return S_OK;
  }
  HRESULT Write(std::string_view bytes) {
    if (const int error = WriteAll(fd_, bytes)) {
      errno = error;
      return LastError();
    }
    return S_OK;
  }
  HRESULT Keep() {
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) return LastError();
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    temporary_.clear();
    return S_OK;
  }
  void Discard() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
  }

 private:
  std::string path_;
  std::string temporary_;
  int fd_ = -1;
};

}  // namespace

Printing::Printing(PageSession& session)
    : session_(session),
      navigated_(session.On("Page.frameNavigated", [this](const Json& params) {
        // A new document: nothing known of its PDF's size.
        const Json frame = params.value("frame", Json::object());
        if (!frame.contains("parentId") && frame.value("id", std::string()) == session_.targetId()) lastSizes_.clear();
      })) {}

Printing::~Printing() {
  // The view went with PDFs still on their way: each completion still comes.
  for (auto& [id, job] : jobs_) {
    runtime::PostTask(GetCurrentThreadId(), [finish = std::move(job->finish)] { finish(kNotUsable); });
  }
}

void Printing::ToFile(std::string path, const PrintValues& values,
                      ComPtr<ICoreWebView2PrintToPdfCompletedHandler> done) {
  auto file = std::make_shared<PdfFile>(std::move(path));
  auto finish = [file, done](HRESULT hr) {
    if (SUCCEEDED(hr)) hr = file->Keep();
    if (FAILED(hr)) file->Discard();
    InvokeHandler(done, hr, SUCCEEDED(hr) ? TRUE : FALSE);
  };
  if (const HRESULT opened = file->Open(); FAILED(opened)) {
    runtime::PostTask(GetCurrentThreadId(), [finish, opened] { finish(opened); });
    return;
  }
  Render(
      values, [file](std::string_view bytes) { return file->Write(bytes); }, std::move(finish));
}

void Printing::ToStream(const PrintValues& values, ComPtr<ICoreWebView2PrintToPdfStreamCompletedHandler> done) {
  ComPtr<IStream> stream = runtime::CreateMemoryStream();
  Render(
      values,
      [stream](std::string_view bytes) {
        ULONG written = 0;
        const HRESULT hr = stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
        return FAILED(hr) ? hr : written == bytes.size() ? S_OK : E_OUTOFMEMORY;
      },
      [stream, done](HRESULT hr) {
        if (SUCCEEDED(hr)) hr = stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
        InvokeHandler(done, hr, SUCCEEDED(hr) ? stream.Get() : nullptr);
      });
}

void Printing::ToPrinter(const PrintValues& values, std::string title,
                         ComPtr<ICoreWebView2PrintCompletedHandler> done) {
  auto pdf = std::make_shared<std::string>();
  Render(
      values,
      [pdf](std::string_view bytes) {
        pdf->append(bytes);
        return S_OK;
      },
      [pdf, done, values, title = std::move(title)](HRESULT hr) {
        if (FAILED(hr)) return InvokeHandler(done, hr, COREWEBVIEW2_PRINT_STATUS_OTHER_ERROR);
        // The printing service may take its time to answer: not on the
        // thread of the host's windows.
        const DWORD creator = GetCurrentThreadId();
        try {
          std::thread([pdf, done, values, title, creator] {
            const COREWEBVIEW2_PRINT_STATUS status =
                SendToPrinter(values.printerName, title, *pdf, PrinterOptions(values));
            runtime::PostTask(creator, [done, status] { InvokeHandler(done, S_OK, status); });
          }).detach();
        } catch (const std::system_error&) {
          InvokeHandler(done, E_OUTOFMEMORY, COREWEBVIEW2_PRINT_STATUS_OTHER_ERROR);
        }
      });
}

HRESULT Printing::ShowDialog(COREWEBVIEW2_PRINT_DIALOG_KIND kind, std::string title) {
  if (kind != COREWEBVIEW2_PRINT_DIALOG_KIND_BROWSER && kind != COREWEBVIEW2_PRINT_DIALOG_KIND_SYSTEM) {
    return E_INVALIDARG;
  }
  // No display to show a dialog on.
  if (!runtime::PrintDialogAvailable()) return kNotSupported;
  // The dialog is the system's either way: the browser's own preview needs
  // a browser window with its tabs, which the view's page has not.
  auto pdf = std::make_shared<std::string>();
  Render(
      PrintValues(),
      [pdf](std::string_view bytes) {
        pdf->append(bytes);
        return S_OK;
      },
      [pdf, title = runtime::FromUtf8(title), owner = owner_](HRESULT hr) {
        if (SUCCEEDED(hr)) runtime::ShowPrintDialog(owner, title, *pdf);
      });
  return S_OK;
}

void Printing::Render(const PrintValues& values, std::function<HRESULT(std::string_view)> write,
                      std::function<void(HRESULT)> finish) {
  const std::uint64_t id = ++lastId_;
  auto job = std::make_shared<Job>();
  job->values = values;
  job->write = std::move(write);
  job->finish = std::move(finish);
  jobs_.emplace(id, std::move(job));
  if (!values.printSelectionOnly) return Lay(id);
  session_.Send("Runtime.evaluate", {{"expression", kMarkSelection}, {"returnByValue", true}},
                [this, id](const PageSession::Response& response) {
                  Job* marked = Find(id);
                  if (!marked) return;
                  if (!response.ok()) return Finish(id, FailureOf(response));
                  marked->selectionMarked = response.result.value("result", Json::object()).value("value", false);
                  Lay(id);
                });
}

void Printing::Lay(std::uint64_t id) {
  Json parameters = PdfParameters(Find(id)->values);
  std::string settings = parameters.dump();
  const auto last = lastSizes_.find(settings);
  const bool inlineAsked = last != lastSizes_.end() && last->second <= kInlineAtMost;
  if (inlineAsked) parameters.erase("transferMode");
  session_.Send("Page.printToPDF", std::move(parameters), [this, id, inlineAsked, settings = std::move(settings)](
                                                              const PageSession::Response& response) {
    Job* job = Find(id);
    if (!job) return;
    job->settings = settings;
    // A document grown past what one answer may carry since its last PDF:
    // asked again, as a stream.
    if (inlineAsked && !response.ok() && response.error->tooLong) {
      lastSizes_.erase(settings);
      return Lay(id);
    }
    if (job->selectionMarked) session_.Send("Runtime.evaluate", {{"expression", kUnmarkSelection}});
    // Bad settings for the page (margins larger than the paper, pages it
    // has not) are the host's mistake.
    if (!response.ok()) return Finish(id, response.error->code == -32000 ? E_INVALIDARG : FailureOf(response));
    job->handle = response.result.value("stream", std::string());
    if (job->handle.empty()) {
      // Asked inline (or an older browser, which answers so always).
      const auto bytes = DecodeBase64(response.result.value("data", std::string()));
      if (!bytes) return Finish(id, E_FAIL);
      job->size = bytes->size();
      return Finish(id, job->write(*bytes));
    }
    for (int i = 0; i < kReadsAhead; ++i) Read(id);
  });
}

void Printing::Read(std::uint64_t id) {
  session_.Send("IO.read", {{"handle", Find(id)->handle}, {"size", kReadSize}},
                [this, id](const PageSession::Response& response) {
                  Job* job = Find(id);
                  if (!job) return;
                  if (!response.ok()) return Finish(id, FailureOf(response));
                  const std::string& data = response.result.value("data", std::string());
                  HRESULT hr = S_OK;
                  if (response.result.value("base64Encoded", false)) {
                    const auto bytes = DecodeBase64(data);
                    hr = bytes ? job->write(*bytes) : E_FAIL;
                    if (bytes) job->size += bytes->size();
                  } else {
                    hr = job->write(data);
                    job->size += data.size();
                  }
                  if (FAILED(hr)) return Finish(id, hr);
                  if (response.result.value("eof", false)) return Finish(id, S_OK);
                  // One more behind those still asked for.
                  Read(id);
                });
}

void Printing::Finish(std::uint64_t id, HRESULT result) {
  auto found = jobs_.find(id);
  if (found == jobs_.end()) return;
  const std::shared_ptr<Job> job = std::move(found->second);
  jobs_.erase(found);
  if (!job->handle.empty()) session_.Send("IO.close", {{"handle", job->handle}});
  if (SUCCEEDED(result) && !job->settings.empty()) {
    if (lastSizes_.size() >= kSettingsRemembered) lastSizes_.clear();
    lastSizes_[job->settings] = job->size;
  }
  job->finish(result);
}

Printing::Job* Printing::Find(std::uint64_t id) {
  auto found = jobs_.find(id);
  return found == jobs_.end() ? nullptr : found->second.get();
}

}  // namespace engine::loader
