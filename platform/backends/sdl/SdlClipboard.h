#pragma once
// The desktop clipboard of the SDL backend: on X11 the backend's own selection work
// (XClipboard.h), which copies and pastes texts of any size; on other window systems
// (Wayland) SDL's clipboard.

#include <memory>
#include <string>

class XClipboard;

class SdlClipboard {
 public:
  explicit SdlClipboard(bool OnX11);
  ~SdlClipboard();
  SdlClipboard(const SdlClipboard&) = delete;
  SdlClipboard& operator=(const SdlClipboard&) = delete;

  // The X server of SDL's windows, for the clipboard's own connection, which opens on the
  // clipboard's first use (DISPLAY's server when no window has told it by then).
  void SetDisplayName(const std::string& Name);

  // Opens the clipboard's own connection, once; true when it is open (false off X11).
  bool Open();
  // Closes it (before SDL closes its own).
  void Close();

  // As Backend::ClipboardText and SetClipboardText.
  bool Text(std::string& Utf8);
  bool HasText();
  bool SetText(const std::string& Utf8);

  // The clipboard's own connection, once open (-1 before and off X11), and its events.
  int Descriptor() const;
  bool HasQueuedEvents();
  void ProcessEvents();
  int WaitTimeoutMs() const;

 private:
  XClipboard* Selection();  // opens the connection on first use; null off X11 or when it fails

  bool FOnX11;
  bool FOpenTried = false;
  std::string FDisplayName;
  std::unique_ptr<XClipboard> FSelection;
};
