/*
 * Sends each text call to the X11 selection connection when Selection() yields one, and to SDL's
 * clipboard otherwise. Text, HasText and SetText open that connection on demand. The descriptor
 * and event calls look only at FSelection, so polling them opens nothing.
 */
#include "platform/backends/sdl/SdlClipboard.h"

#include <SDL.h>

#include "platform/backends/sdl/XClipboard.h"

SdlClipboard::SdlClipboard(bool OnX11) : FOnX11(OnX11) {}

SdlClipboard::~SdlClipboard() = default;

void SdlClipboard::SetDisplayName(const std::string& Name) {
  // The first non-empty name wins; one set after the opening attempt has no effect.
  if (FDisplayName.empty()) FDisplayName = Name;
}

XClipboard* SdlClipboard::Selection() {
  if (FOnX11 && !FOpenTried) {
    // Marked before the attempt, so a failed open is not retried. After Close() it stays set too,
    // and text calls go to SDL.
    FOpenTried = true;
    FSelection = XClipboard::Open(FDisplayName);
  }
  return FSelection.get();
}

bool SdlClipboard::Open() {
  return Selection() != nullptr;
}

void SdlClipboard::Close() {
  FSelection = nullptr;
}

bool SdlClipboard::Text(std::string& Utf8) {
  XClipboard* Selection = this->Selection();
  if (Selection == nullptr) {
    char* Text = SDL_GetClipboardText();
    Utf8 = Text != nullptr ? Text : "";
    SDL_free(Text);
    return true;
  }
  // Read into a local, so a stalled read leaves Utf8 as the caller had it.
  std::string Read;
  switch (Selection->ReadText(Read)) {
    case XClipboard::ReadResult::Text: Utf8 = std::move(Read); return true;
    case XClipboard::ReadResult::NoText: Utf8.clear(); return true;
    case XClipboard::ReadResult::Stalled: break;
  }
  return false;
}

bool SdlClipboard::HasText() {
  XClipboard* Selection = this->Selection();
  if (Selection == nullptr) return SDL_HasClipboardText() == SDL_TRUE;
  return Selection->HasText();
}

bool SdlClipboard::SetText(const std::string& Utf8) {
  XClipboard* Selection = this->Selection();
  if (Selection == nullptr) return SDL_SetClipboardText(Utf8.c_str()) == 0;
  return Selection->SetText(Utf8);
}

int SdlClipboard::Descriptor() const {
  return FSelection != nullptr ? FSelection->Descriptor() : -1;
}

bool SdlClipboard::HasQueuedEvents() {
  return FSelection != nullptr && FSelection->HasQueuedEvents();
}

void SdlClipboard::ProcessEvents() {
  if (FSelection != nullptr) FSelection->ProcessEvents();
}

int SdlClipboard::WaitTimeoutMs() const {
  return FSelection != nullptr ? FSelection->WaitTimeoutMs() : -1;
}
