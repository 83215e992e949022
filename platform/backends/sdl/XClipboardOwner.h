#pragma once
// The program's side as the clipboard's owner: it answers other programs' requests for the
// text it copied, in the text targets they ask for, and sends a large text in pieces (the X
// clipboard conventions' INCR transfer) as fast as each requestor takes them.
//
// A piece goes out when the requestor deletes the previous one (the PropertyNotify of its
// window, which the owner selects on the requestor's window through its own connection). A
// requestor that stops taking pieces for kSendSilenceLimit, or whose window goes away (an X
// error names it), is dropped; any number of transfers run side by side, each on a snapshot of
// the text it asked for, so a new copy never changes a transfer under way.

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/backends/sdl/XSelectionAtoms.h"

class XClipboardOwner {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kSendSilenceLimit{30};

  // Pieces are at most ChunkBytes long; a text up to that size goes in one property.
  XClipboardOwner(Display* Connection, Window Own, const XSelectionAtoms& Atoms, size_t ChunkBytes)
      : FConnection(Connection), FOwn(Own), FAtoms(Atoms), FChunkBytes(ChunkBytes) {}

  // The program owns the clipboard since OwnedSince (the server's time) with this text.
  void Offer(std::string Utf8, Time OwnedSince);
  bool Holds() const { return FText != nullptr; }
  const std::string& Text() const { return *FText; }

  // Requests, the loss of the clipboard and requestors' deletions; other events are ignored.
  void Handle(const XEvent& Event);
  // A request that named Window failed (an X error): the window is gone.
  void WindowFailed(Window Failed);
  // Drops the transfers whose requestor has been silent too long.
  void DropStalled(Clock::time_point Now);
  // When the next transfer would be dropped, if any transfer is under way.
  bool NextDeadline(Clock::time_point& Deadline) const;
  size_t TransfersUnderWay() const { return FTransfers.size(); }

 private:
  struct Transfer {
    Window Requestor = None;
    Atom Property = None;
    Atom Type = None;
    std::shared_ptr<const std::string> Data;
    size_t Sent = 0;
    Clock::time_point Deadline;
  };

  void Serve(const XSelectionRequestEvent& Request);
  // Writes the converted text into the requestor's property, or starts a transfer; false when
  // the target is not one of the text targets.
  bool WriteText(const XSelectionRequestEvent& Request, Atom Property);
  void StartTransfer(Window Requestor, Atom Property, Atom Type,
                     std::shared_ptr<const std::string> Data);
  void SendNextPiece(Transfer& Piece);
  void Watch(Window Requestor);
  void Unwatch(Window Requestor);
  std::shared_ptr<const std::string> Latin1Text();

  Display* FConnection;
  Window FOwn;  // the clipboard's own window, which always watches its own properties
  XSelectionAtoms FAtoms;
  size_t FChunkBytes;
  std::shared_ptr<const std::string> FText;    // null while another program owns the clipboard
  std::shared_ptr<const std::string> FLatin1;  // FText for STRING, made on the first request
  Time FOwnedSince = CurrentTime;
  std::vector<Transfer> FTransfers;
  std::map<Window, int> FWatched;  // requestors' windows selected for PropertyNotify, with count
};
