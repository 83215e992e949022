#pragma once
// The desktop's clipboard on X11, done by the SDL backend itself: SDL 2.26 puts a copied text
// into one property of the root window, which a text larger than the server's largest request
// makes fail with an X error that ends the program, and it does not read a text that another
// program sends in pieces. This class owns the CLIPBOARD selection and reads it as the X
// clipboard conventions (ICCCM) describe, with INCR transfers both ways, for texts of any size.
//
// It works on a connection to the X server of its own, with a hidden window of its own, and on
// the main thread only. SDL's connection is left alone: SDL's event loop reads every event of
// its connection, so selection events there would have to be fished out of SDL's queue (and
// SDL answers some of them itself); a second connection gets exactly the clipboard's events,
// and a paste can wait on it for the owner's answer without taking anything from SDL. Its
// descriptor joins SDL's in the loop's sleep, so requests from other programs are answered
// whenever the loop runs (a modal loop included).
//
// A peer that goes silent never holds the program: a read gives up after kReadSilenceLimit
// without progress, and a transfer to a requestor that stops taking pieces is dropped.

#include <chrono>
#include <memory>
#include <string>

class XClipboard {
 public:
  static constexpr std::chrono::seconds kReadSilenceLimit{5};

  // A connection to DisplayName (the X server SDL uses), or null when none can be made.
  static std::unique_ptr<XClipboard> Open(const std::string& DisplayName);
  ~XClipboard();
  XClipboard(const XClipboard&) = delete;
  XClipboard& operator=(const XClipboard&) = delete;

  // The program takes the clipboard with this text. False when the server gave it to nobody.
  bool SetText(std::string Utf8);

  enum class ReadResult {
    Text,    // Utf8 holds the clipboard's text, whole
    NoText,  // nobody owns the clipboard, or its owner offers no text
    Stalled  // the owner stopped answering before the text was whole, or it could not be read
  };
  // Blocks until the owner has sent its text (or went silent for kReadSilenceLimit), answering
  // requests to this program meanwhile.
  ReadResult ReadText(std::string& Utf8);
  // Whether the owner offers a text target; asks it (for up to kReadSilenceLimit).
  bool HasText();

  // The connection's descriptor, readable when the server has sent something.
  int Descriptor() const;
  // Events that the client library has already read and queued, which the descriptor will not
  // signal again.
  bool HasQueuedEvents();
  // Handles whatever the server has sent, without blocking.
  void ProcessEvents();
  // How long the loop may sleep before a transfer must be dropped (-1: no limit).
  int WaitTimeoutMs() const;

 private:
  struct Parts;
  explicit XClipboard(std::unique_ptr<Parts> P);
  ReadResult Read(std::string& Utf8);
  bool Offers();
  std::unique_ptr<Parts> FParts;
};
