#include "platform/backends/sdl/SdlClipboard.h"

#include <SDL.h>

#include "platform/System.h"
#include "platform/backends/sdl/XClipboard.h"

SdlClipboard::SdlClipboard(bool OnX11) : FOnX11(OnX11) {}

SdlClipboard::~SdlClipboard() = default;

void SdlClipboard::SetDisplayName(const std::string& Name) {
  if (FDisplayName.empty()) FDisplayName = Name;
}

XClipboard* SdlClipboard::Selection() {
  if (FOnX11 && !FOpenTried) {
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

std::string SdlClipboard::Text() {
  XClipboard* Selection = this->Selection();
  if (Selection == nullptr) {
    char* Text = SDL_GetClipboardText();
    std::string Result = Text != nullptr ? Text : "";
    SDL_free(Text);
    return Result;
  }
  std::string Utf8;
  switch (Selection->ReadText(Utf8)) {
    case XClipboard::ReadResult::Text: return Utf8;
    case XClipboard::ReadResult::NoText: return {};
    case XClipboard::ReadResult::Stalled: break;
  }
  throw Exception(Utf8ToString(
      "The clipboard's text could not be pasted: the program that holds it stopped sending it "
      "(nothing came for " +
      std::to_string(XClipboard::kReadSilenceLimit.count()) + " seconds)."));
}

bool SdlClipboard::HasText() {
  XClipboard* Selection = this->Selection();
  if (Selection == nullptr) return SDL_HasClipboardText() == SDL_TRUE;
  return Selection->HasText();
}

void SdlClipboard::SetText(const std::string& Utf8) {
  XClipboard* Selection = this->Selection();
  if (Selection == nullptr) {
    SDL_SetClipboardText(Utf8.c_str());
    return;
  }
  if (!Selection->SetText(Utf8))
    throw Exception(
        u"The text could not be copied: the window system kept the clipboard from "
        u"this program. The clipboard is as it was.");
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
