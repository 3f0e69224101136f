#include "vcl/forms/application.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "runtime/window/window_backend.h"
#include "vcl/classes/thread.h"
#include "vcl/graphics/pango_text_renderer.h"

VUV_REGISTER_CLASS(TApplication) {
  c.Property(u"MainFormOnTaskBar", &TApplication::GetMainFormOnTaskBar, &TApplication::SetMainFormOnTaskBar);
}

namespace {
TApplication* application = nullptr;
}

TApplication* Application() {
  if (!application) application = new TApplication(nullptr);
  return application;
}

TApplication* CurrentApplication() { return application; }

void DoneApplication() {
  TApplication* doomed = application;
  if (!doomed) return;
  doomed->Free();
  application = nullptr;
}

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner) { SetName(u"Application"); }

TApplication::~TApplication() {
  DestroyComponents();
  FMainForm = nullptr;
  DiscardQuitMessage();
}

void TApplication::Initialize() {
  // The thread that initializes the application is the one that runs the
  // loop: synchronized calls from worker threads are delivered to it.
  vcl::SetMainThread();
  FTerminated = false;
  // On a display people read the text, so it is set in real fonts. Headless
  // runs keep the fixed metrics: layouts measured with them are the same on
  // every machine, whatever fonts it has.
  if (std::strcmp(runtime::CurrentWindowBackend().Name(), "gtk") == 0) {
    SetDefaultTextRenderer(std::make_shared<TPangoTextRenderer>());
  }
}

void TApplication::Terminate() {
  FTerminated = true;
  // Wakes a loop that is waiting for a message.
  PostQuitMessage(0);
}

bool TApplication::ProcessMessage() {
  MSG msg;
  if (!PeekMessageW(&msg, 0, 0, 0, PM_REMOVE)) return false;
  if (msg.message == WM_QUIT) {
    FTerminated = true;
    return true;
  }
  try {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  } catch (const std::exception& e) {
    HandleException(e);
  }
  return true;
}

void TApplication::ProcessMessages() {
  runtime::CurrentWindowBackend().ProcessPending();
  CheckSynchronize();
  while (ProcessMessage()) {
  }
}

void TApplication::HandleMessage() {
  if (ProcessMessage()) return;
  CheckSynchronize();
  if (OnIdle) OnIdle(this);
  if (!FTerminated) WaitMessageTimeout(-1);
}

void TApplication::Run() {
  if (!FMainForm) return;
  FMainForm->Show();
  while (!FTerminated) HandleMessage();
  DiscardQuitMessage();
}

void TApplication::DiscardQuitMessage() {
  if (!FTerminated) return;
  MSG msg;
  PeekMessageW(&msg, 0, WM_QUIT, WM_QUIT, PM_REMOVE);
}

void TApplication::ReleaseForm(TCustomForm* form) {
  if (form) form->Release();
}

void TApplication::HandleException(const std::exception& e) { std::fprintf(stderr, "%s\n", e.what()); }
