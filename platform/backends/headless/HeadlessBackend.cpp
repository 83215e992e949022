// The offscreen window system: the backend and the part of its driving API that needs no
// form (keys, text, the clipboard, what the backend was told). The form-side half of the API
// is HeadlessDriving.cpp.

#include "platform/backends/headless/HeadlessBackend.h"

#include "platform/backends/headless/Headless.h"
#include "platform/detail/Input.h"

namespace {

WindowSystem& System() {
  return WindowSystem::Instance();
}

}  // namespace

// The cast checks the real type of the backend in use, so the functions below can reach its fields
// directly without a check of their own.
HeadlessBackend& CurrentHeadless() {
  auto* Found = dynamic_cast<HeadlessBackend*>(System().CurrentBackend());
  if (Found == nullptr) {
    std::fprintf(stderr,
                 "Headless: the offscreen window system is not in use; call Headless::Use()\n");
    std::abort();
  }
  return *Found;
}

Backend* CreateHeadlessBackend(bool Fallback) {
  return new HeadlessBackend(Fallback);
}

namespace Headless {

void Use() {
  // No backend and a backend of another kind both give null here, and a new one is installed. An
  // offscreen backend already in use is kept, together with its windows and their order numbers,
  // and only the fields below are reset.
  if (dynamic_cast<HeadlessBackend*>(System().HasBackend() ? System().CurrentBackend() : nullptr) ==
      nullptr)
    System().SetBackend(new HeadlessBackend(false));
  HeadlessBackend& B = CurrentHeadless();
  B.FClipboard.clear();
  B.FPrimary.clear();
  B.FClipboardStalled = false;
  B.FCursor = {};
  B.FTextInputRect = {};
  B.FIdleActions.clear();
  B.FInputMethodOpen = true;
  B.FInputMethodResets = 0;
  // Key and composition state is held by Input, not by the backend, so without these two calls a
  // key left down by one test would still be down in the next.
  Input::ResetKeyStates();
  Input::ResetInputMethodState();
}

void KeyDown(Word VirtualKey, bool Repeat) {
  Input::Key(VirtualKey, 0, false, true, Repeat);
}
void KeyUp(Word VirtualKey) {
  Input::Key(VirtualKey, 0, false, false, false);
}

void Tap(Word VirtualKey) {
  KeyDown(VirtualKey);
  KeyUp(VirtualKey);
}

void Chord(std::initializer_list<Word> Modifiers, Word Key) {
  for (Word Modifier : Modifiers)
    KeyDown(Modifier);
  Tap(Key);
  // Modifiers come up in the reverse of the order they went down: for {VK_LCONTROL, VK_LSHIFT} the
  // Shift key is released first, then Control, so each one encloses those after it.
  for (auto It = std::rbegin(Modifiers); It != std::rend(Modifiers); ++It)
    KeyUp(*It);
}

void Type(const String& Text) {
  Input::Text(Text);
}

void Compose(const String& Text, int32_t Cursor) {
  if (CurrentHeadless().FInputMethodOpen) Input::Composition(Text, Cursor);
}
void Compose(const String& Text) {
  Compose(Text, static_cast<int32_t>(Text.size()));
}
// As IBus and Fcitx do through SDL: the committed text, then the empty composition.
void CommitComposition(const String& Text) {
  Input::Text(Text);
  Input::Composition(String(), 0);
}
void CancelComposition() {
  // No text is sent before the empty composition, which is what tells a cancel from a commit.
  Input::Composition(String(), 0);
}

void RunUntilIdle() {
  System().ProcessUntilIdle();
}

void WhenIdle(std::function<void()> Action) {
  // Added at the back while HeadlessBackend::Idle takes from the front, which keeps the order.
  // Use() empties the queue, so actions must be added after it.
  CurrentHeadless().FIdleActions.push_back(std::move(Action));
}

std::string PrimarySelectionBytes() {
  return CurrentHeadless().FPrimary;
}
void SetPrimarySelectionBytes(const std::string& Bytes) {
  CurrentHeadless().FPrimary = Bytes;
}

std::string ClipboardBytes() {
  return CurrentHeadless().FClipboard;
}
void SetClipboardBytes(const std::string& Bytes) {
  CurrentHeadless().FClipboard = Bytes;
  CurrentHeadless().FClipboardStalled = false;
}
void StallClipboard() {
  // Only the flag changes: ClipboardBytes still returns the old bytes, while reads through the
  // backend fail.
  CurrentHeadless().FClipboardStalled = true;
}

TPoint CursorPos() {
  return CurrentHeadless().FCursor;
}
TCursor CursorShape() {
  return CurrentHeadless().FCursorShape;
}
TRect TextInputRect() {
  return CurrentHeadless().FTextInputRect;
}
bool InputMethodOpen() {
  return CurrentHeadless().FInputMethodOpen;
}
int32_t InputMethodResets() {
  return CurrentHeadless().FInputMethodResets;
}

}  // namespace Headless
