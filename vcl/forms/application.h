#pragma once
// TApplication: owns the forms, knows the main form and runs the one message
// loop, pumping the runtime's queue and the window back end together.

#include <type_traits>

#include "vcl/forms/form.h"

class TApplication : public TComponent {
  VUV_CLASS(TApplication, TComponent)

 public:
  explicit TApplication(TComponent* AOwner);
  ~TApplication() override;

  void Initialize();
  bool GetMainFormOnTaskBar() const { return FMainFormOnTaskBar; }
  void SetMainFormOnTaskBar(bool value) { FMainFormOnTaskBar = value; }

  // Constructs a form owned by the application (reading its stored design and
  // running OnCreate) and stores it in `reference` before OnCreate runs, as
  // the platform does; the first form created becomes the main form.
  template <class T>
  void CreateForm(T*& reference) {
    static_assert(std::is_base_of_v<TCustomForm, T>);
    T* form = new T(this);
    reference = form;
    if (!FMainForm) FMainForm = form;
    try {
      form->AfterConstruction();
    } catch (...) {
      if (FMainForm == form) FMainForm = nullptr;
      reference = nullptr;
      form->Free();
      throw;
    }
  }

  TCustomForm* MainForm() const { return FMainForm; }
  void ClearMainForm() { FMainForm = nullptr; }

  // Shows the main form and processes messages until Terminate; returns at
  // once without a main form.
  void Run();
  void Terminate();
  bool Terminated() const { return FTerminated; }
  // Handles every message that is waiting, then returns.
  void ProcessMessages();
  // Handles one message, or waits for one when none is waiting.
  void HandleMessage();
  // Frees a form from the message loop, after the current message (see
  // TCustomForm::Release).
  void ReleaseForm(TCustomForm* form);

  // Reports an exception that reached the loop (standard error).
  void HandleException(const std::exception& e);

  TNotifyEvent OnIdle;

 private:
  bool ProcessMessage();
  // Drops the WM_QUIT that Terminate posted and no loop took, so it cannot end
  // a later loop of this thread.
  void DiscardQuitMessage();
  bool FMainFormOnTaskBar = false;
  bool FTerminated = false;
  TCustomForm* FMainForm = nullptr;
};

// The process's application object, created on first use.
TApplication* Application();
// The application object if it exists; never creates one.
TApplication* CurrentApplication();
// Frees the application object and with it every form it owns.
void DoneApplication();
