#pragma once
// Small helpers for behaviour tests on the offscreen window system: a shown form that is
// deleted with the helper, and a recorder hooked into a control's WindowProc.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Forms.h"
#include "platform/backends/headless/Headless.h"
#include "platform/testing/FormInspection.h"

// A form of class T owned by nobody and not shown, as a form file is read into. Deleting the
// helper deletes the form.
template <class T = TForm>
class FreshForm {
 public:
  FreshForm() : Form(new T(nullptr)) {}
  ~FreshForm() {
    delete Form;
    if (FShown) Headless::RunUntilIdle();  // what the window's going left in the queue
  }
  FreshForm(const FreshForm&) = delete;
  FreshForm& operator=(const FreshForm&) = delete;

  T* get() const { return Form; }
  T* operator->() const { return Form; }
  operator T*() const { return Form; }
  // The component that the form owns under Name, if it is a U.
  template <class U>
  U* Find(const char16_t* Name) const {
    for (int32_t I = 0; I < Form->ComponentCount(); ++I)
      if (Form->Components(I)->Name() == Name) return dynamic_cast<U*>(Form->Components(I));
    return nullptr;
  }

  T* const Form;

 protected:
  bool FShown = false;
};

// A form with the given client size, shown (which creates its offscreen window and gives it the
// keyboard focus) and painted once. Deleting the helper deletes the form.
class ShownForm : public FreshForm<TForm> {
 public:
  explicit ShownForm(int32_t ClientWidth = 200, int32_t ClientHeight = 100) {
    Form->SetBounds(0, 0, ClientWidth, ClientHeight);
    Form->Show();
    FShown = true;
    Headless::RunUntilIdle();
  }
};

// The name of a message number, so that a failed comparison of sequences reads as messages.
inline std::string MessageName(UINT Msg) {
  struct Entry {
    UINT Msg;
    const char* Name;
  };
  static constexpr Entry kNames[] = {
      {WM_SETFOCUS, "WM_SETFOCUS"},
      {WM_KILLFOCUS, "WM_KILLFOCUS"},
      {WM_PAINT, "WM_PAINT"},
      {WM_CLOSE, "WM_CLOSE"},
      {WM_GETDLGCODE, "WM_GETDLGCODE"},
      {WM_KEYDOWN, "WM_KEYDOWN"},
      {WM_KEYUP, "WM_KEYUP"},
      {WM_CHAR, "WM_CHAR"},
      {WM_IME_STARTCOMPOSITION, "WM_IME_STARTCOMPOSITION"},
      {WM_IME_COMPOSITION, "WM_IME_COMPOSITION"},
      {WM_IME_ENDCOMPOSITION, "WM_IME_ENDCOMPOSITION"},
      {WM_UPDATEUISTATE, "WM_UPDATEUISTATE"},
      {WM_MOUSEMOVE, "WM_MOUSEMOVE"},
      {WM_LBUTTONDOWN, "WM_LBUTTONDOWN"},
      {WM_LBUTTONUP, "WM_LBUTTONUP"},
      {WM_RBUTTONDOWN, "WM_RBUTTONDOWN"},
      {WM_RBUTTONUP, "WM_RBUTTONUP"},
      {WM_MBUTTONDOWN, "WM_MBUTTONDOWN"},
      {WM_MBUTTONUP, "WM_MBUTTONUP"},
      {WM_MOUSEWHEEL, "WM_MOUSEWHEEL"},
      {CM_DIALOGKEY, "CM_DIALOGKEY"},
      {CM_DIALOGCHAR, "CM_DIALOGCHAR"},
      {CM_TEXTCHANGED, "CM_TEXTCHANGED"},
      {CM_MOUSEENTER, "CM_MOUSEENTER"},
      {CM_MOUSELEAVE, "CM_MOUSELEAVE"},
      {CM_WANTSPECIALKEY, "CM_WANTSPECIALKEY"},
      {CM_MOUSEWHEEL, "CM_MOUSEWHEEL"},
      {CN_KEYDOWN, "CN_KEYDOWN"},
      {CN_KEYUP, "CN_KEYUP"},
      {CN_CHAR, "CN_CHAR"},
  };
  for (const Entry& E : kNames)
    if (E.Msg == Msg) return E.Name;
  return "message " + std::to_string(Msg);
}

// Records every message that passes a control's WindowProc (those that Keep accepts), then
// passes it on to the procedure that was there before, unless Answer returns a result for it,
// in which case that result stands and the message goes no further. Create it after the control
// and let it go before the control is deleted: it puts the previous procedure back.
class MessageRecorder {
 public:
  using TFilter = std::function<bool(UINT Msg)>;
  using TAnswer = std::function<std::optional<LRESULT>(const TMessage& Message)>;

  explicit MessageRecorder(TControl* Control, TFilter Keep = {})
      : FControl(Control), FPrevious(Control->WindowProc), FKeep(std::move(Keep)) {
    Control->WindowProc = [this](TMessage& Message) {
      if (!FKeep || FKeep(Message.Msg)) FRecords.push_back(Message);
      if (Answer) {
        if (const std::optional<LRESULT> Result = Answer(Message)) {
          Message.Result = *Result;
          return;
        }
      }
      FPrevious(Message);
    };
  }
  ~MessageRecorder() { FControl->WindowProc = FPrevious; }
  MessageRecorder(const MessageRecorder&) = delete;
  MessageRecorder& operator=(const MessageRecorder&) = delete;

  const std::vector<TMessage>& Records() const { return FRecords; }
  // The recorded messages by name, with the character code of key and character messages,
  // e.g. "WM_CHAR 97".
  std::vector<std::string> Names() const {
    std::vector<std::string> Result;
    for (const TMessage& M : FRecords) {
      std::string Name = MessageName(M.Msg);
      switch (M.Msg) {
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_CHAR:
        case CN_KEYDOWN:
        case CN_CHAR:
        case CM_DIALOGKEY:
        case CM_DIALOGCHAR:
        case CM_WANTSPECIALKEY:
          Name += ' ';
          Name += std::to_string(LoWord(M.WParam));
          break;
        default: break;
      }
      Result.push_back(std::move(Name));
    }
    return Result;
  }
  void Clear() { FRecords.clear(); }

  TAnswer Answer;

 private:
  TControl* FControl;
  TWndMethod FPrevious;
  TFilter FKeep;
  std::vector<TMessage> FRecords;
};
