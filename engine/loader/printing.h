#pragma once
// Printing the page: as PDF to a file or a stream, to a printer of the
// system's printing service, or through the system's print dialog. The
// browser lays the page out as PDF (Page.printToPDF) and hands it over as a
// protocol stream read piece by piece (IO.read), so no PDF is ever one
// message of the pipe.
//
// A file is written under a temporary name beside it and renamed once whole:
// a failure leaves no half file. Every completion runs, from the creating
// thread's message loop, even when the view goes first (then with a failure).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/loader/page_session.h"
#include "engine/loader/print_settings.h"
#include "engine/public/webview2.h"

namespace engine::loader {

class Printing {
 public:
  explicit Printing(PageSession& session);
  Printing(const Printing&) = delete;
  Printing& operator=(const Printing&) = delete;
  ~Printing();

  void ToFile(std::string path, const PrintValues& values, ComPtr<ICoreWebView2PrintToPdfCompletedHandler> done);
  void ToStream(const PrintValues& values, ComPtr<ICoreWebView2PrintToPdfStreamCompletedHandler> done);
  // To the settings' printer, else the system's default one; the status
  // says whether the printing service took the job.
  void ToPrinter(const PrintValues& values, std::string title, ComPtr<ICoreWebView2PrintCompletedHandler> done);
  // The system's print dialog for the page, modal to the owner's window;
  // it prints what the user picks. A failure when the host has no display.
  HRESULT ShowDialog(COREWEBVIEW2_PRINT_DIALOG_KIND kind, std::string title);
  void SetDialogOwner(HWND owner) { owner_ = owner; }

 private:
  using Json = nlohmann::json;
  // What becomes of the PDF's pieces, and of the outcome (S_OK or the
  // failure). `finish` must not reach the view: it also runs after it.
  struct Job {
    PrintValues values;
    std::function<HRESULT(std::string_view)> write;
    std::function<void(HRESULT)> finish;
    std::string handle;  // the browser's stream
    std::string settings;  // the parameters as sent
    std::size_t size = 0;  // bytes of the PDF so far
    bool selectionMarked = false;
  };

  void Render(const PrintValues& values, std::function<HRESULT(std::string_view)> write,
              std::function<void(HRESULT)> finish);
  void Lay(std::uint64_t id);
  void Read(std::uint64_t id);
  void Finish(std::uint64_t id, HRESULT result);
  Job* Find(std::uint64_t id);

  PageSession& session_;
  HWND owner_ = 0;
  std::uint64_t lastId_ = 0;
  std::map<std::uint64_t, std::shared_ptr<Job>> jobs_;
  // The size of the last PDF by the parameters sent for it.
  std::map<std::string, std::size_t> lastSizes_;
  PageSession::Registration navigated_;
};

}  // namespace engine::loader
