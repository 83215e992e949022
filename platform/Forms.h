#pragma once
// Forms, the application object with its message loop, and the screen. The message box is in
// Dialogs.h.

#include <exception>
#include <functional>
#include <string_view>
#include <typeinfo>

#include "platform/Controls.h"
#include "platform/Streaming.h"

enum TFormBorderStyle : uint8_t {
  bsNone,
  bsSingle,
  bsSizeable,
  bsDialog,
  bsToolWindow,
  bsSizeToolWin
};
enum TPosition : uint8_t {
  poDesigned,
  poDefault,
  poDefaultPosOnly,
  poDefaultSizeOnly,
  poScreenCenter,
  poDesktopCenter,
  poMainFormCenter,
  poOwnerFormCenter
};
enum TCloseAction : uint8_t { caNone, caHide, caFree, caMinimize };

using TModalResult = int32_t;
inline constexpr TModalResult mrNone = 0;
inline constexpr TModalResult mrOk = 1;
inline constexpr TModalResult mrCancel = 2;

using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;

// A top-level window. Its Width and Height are those of its client area: the frame belongs to
// the desktop's window manager.
class TCustomForm : public TWinControl {
 public:
  explicit TCustomForm(TComponent* AOwner);
  ~TCustomForm() override;

  // Fires OnCreate; the application's CreateForm calls it once the form is constructed.
  virtual void AfterConstruction();

  TFormBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle Value);
  TPosition Position() const { return FPosition; }
  void SetPosition(TPosition Value) { FPosition = Value; }
  void SetClientWidth(int32_t Value) { SetWidth(Value); }
  void SetClientHeight(int32_t Value) { SetHeight(Value); }
  bool DoubleBuffered() const { return FDoubleBuffered; }
  void SetDoubleBuffered(bool Value) { FDoubleBuffered = Value; }
  bool IsDialogScope() const override { return true; }
  // A form read from its file fires OnCreate once the file is read.
  void Loaded() override;
  // With KeyPreview the form's own key step runs before the control's.
  bool PreviewKey(TKeyStep Step, TWMKey& Message) override;
  bool KeyPreview() const { return FKeyPreview; }
  void SetKeyPreview(bool Value) { FKeyPreview = Value; }
  int32_t PixelsPerInch() const { return FPixelsPerInch; }
  void SetPixelsPerInch(int32_t Value) { FPixelsPerInch = Value; }
  int32_t TextHeight() const { return FTextHeight; }
  void SetTextHeight(int32_t Value) { FTextHeight = Value; }
  TCanvas* Canvas() const { return FCanvas.get(); }

  // The windowed control inside the form that takes the focus with the form; null: the form.
  TWinControl* ActiveControl() const { return FActiveControl; }
  void SetActiveControl(TWinControl* Value) { FActiveControl = Value; }
  // True while the form's window is the active window of the desktop.
  bool Active() const;

  void Show();
  void Hide() { SetVisible(false); }
  // Asks OnClose; hides the form (ends the application when it is the main form, ends the
  // modal loop when it is modal).
  void Close();
  // Shows the form and runs a nested message loop until ModalResult is set; other forms take
  // no input meanwhile, and a mouse capture held by one of their controls ends.
  TModalResult ShowModal();
  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult Value) { FModalResult = Value; }

  TNotifyEvent OnCreate() const { return FOnCreate; }
  void SetOnCreate(TNotifyEvent Handler) { FOnCreate = std::move(Handler); }
  TNotifyEvent OnPaint() const { return FOnPaint; }
  void SetOnPaint(TNotifyEvent Handler) { FOnPaint = std::move(Handler); }
  TCloseEvent OnClose() const { return FOnClose; }
  void SetOnClose(TCloseEvent Handler) { FOnClose = std::move(Handler); }

  void SetFocus() override;
  bool IsShowing() const override;
  TPoint ClientOrigin() const override;
  void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) override;
  void Dispatch(TMessage& Message) override;

 protected:
  void CreateHandle() override;
  void PaintWindow(HDC DC) override;

 private:
  // The form gives the focus to its active control when the desktop activates it.
  HWND FocusOnActivation() override;
  void CMDialogKey(TMessage& Message);
  void CMTextChanged(TMessage& Message);
  void CMVisibleChanged(TMessage& Message);
  TFormBorderStyle FBorderStyle = bsSizeable;
  TPosition FPosition = poDesigned;
  bool FDoubleBuffered = false;
  bool FKeyPreview = false;
  int32_t FPixelsPerInch = 96;
  int32_t FTextHeight = 13;
  TModalResult FModalResult = mrNone;
  bool FModal = false;
  TWinControl* FActiveControl = nullptr;
  std::unique_ptr<TControlCanvas> FCanvas;
  TNotifyEvent FOnCreate, FOnPaint;
  TCloseEvent FOnClose;
};

class TForm : public TCustomForm {
 public:
  using TCustomForm::TCustomForm;
};

using TExceptionEvent = std::function<void(TObject* Sender, const Exception& E)>;

// The application: picks the backend, owns the forms, runs the message loop and reports the
// exceptions that escape event and message handlers.
class TApplication : public TComponent {
 public:
  explicit TApplication(TComponent* AOwner);
  ~TApplication() override;

  // Picks the window system: real windows where a display is reachable, otherwise (with one
  // line on standard error saying why) offscreen windows.
  void Initialize();
  bool MainFormOnTaskBar() const { return FMainFormOnTaskBar; }
  void SetMainFormOnTaskBar(bool Value) { FMainFormOnTaskBar = Value; }
  const String& Title() const { return FTitle; }
  void SetTitle(const String& Value) { FTitle = Value; }
  TCustomForm* MainForm() const { return FMainForm; }

  // Creates a form owned by the application, builds it from its class's form file when the
  // class registered one (see Streaming.h), stores it in Reference, then fires its OnCreate.
  // The first form created becomes the main form. A form file that fails to load throws, and
  // leaves no form and Reference unchanged; so does a class that names its form file
  // (`static constexpr std::string_view FormFile = "MyForm.json";`) when none was registered.
  template <typename T>
  void CreateForm(T*& Reference) {
    if constexpr (requires { std::string_view(T::FormFile); })
      RequireFormFile(typeid(T), T::FormFile);
    T* const Form = new T(this);
    try {
      ReadFormFileOf(Form);
    } catch (...) {
      delete Form;
      throw;
    }
    Reference = Form;
    if (FMainForm == nullptr) {
      FMainForm = Reference;
      FreeNotification(FMainForm);  // a main form deleted is forgotten (Notification)
    }
    Reference->AfterConstruction();
  }

  // Shows the main form and runs the loop until Terminate; then runs the unit finalisations
  // and deletes the forms. Without a display it paints the main form once, saves it as a PNG,
  // prints the file's path and returns.
  void Run();
  void Terminate();
  bool Terminated() const { return FTerminated; }
  // Delivers everything queued, then paints.
  void ProcessMessages();
  // Delivers one message or waits for one.
  void HandleMessage();

  // Reports the exception being handled (call it inside a catch block): OnException when
  // assigned, else a message box. On any thread: from another thread the report is handed to
  // the main thread.
  void HandleException(TObject* Sender);
  void ShowException(const Exception& E);
  TExceptionEvent OnException() const { return FOnException; }
  void SetOnException(TExceptionEvent Handler) { FOnException = std::move(Handler); }

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  // OnException when assigned, else the message box.
  void Report(TObject* Sender, const Exception& E);
  void ReportOnMainThread(TObject* Sender, String Message);
  void DeliverReport();
  void ScheduleRemainingReports();
  bool FMainFormOnTaskBar = false;
  bool FTerminated = false;
  String FTitle;
  TCustomForm* FMainForm = nullptr;
  TExceptionEvent FOnException;
  HWND FReportWindow = 0;
};

extern TApplication* Application;

// The nearest parent form of a control (TopForm false) or its top-level form (true); the
// control itself when it is such a form.
TCustomForm* GetParentForm(TControl* Control, bool TopForm = true);

// Registers a unit's finalisation; they run in reverse order of registration when the
// application's loop has ended, before the forms are deleted.
void AddUnitFinalization(std::function<void()> Finalization);
void RunUnitFinalizations();

// The screen: its size and the forms that are open.
class TScreen : public TObject {
 public:
  int32_t Width() const;
  int32_t Height() const;
  int32_t FormCount() const { return static_cast<int32_t>(FForms.size()); }
  TCustomForm* Forms(int32_t Index) const { return FForms.at(static_cast<size_t>(Index)); }
  TCustomForm* ActiveForm() const;

 private:
  friend class TCustomForm;
  std::vector<TCustomForm*> FForms;
};

extern TScreen* Screen;
