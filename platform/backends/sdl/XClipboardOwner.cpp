#include "platform/backends/sdl/XClipboardOwner.h"

#include <algorithm>
#include <climits>

#include "platform/backends/sdl/SelectionText.h"

void XClipboardOwner::Offer(std::string Utf8, Time OwnedSince) {
  FText = std::make_shared<const std::string>(std::move(Utf8));
  FLatin1 = nullptr;
  FOwnedSince = OwnedSince;
}

void XClipboardOwner::Handle(const XEvent& Event) {
  switch (Event.type) {
    case SelectionRequest: Serve(Event.xselectionrequest); break;
    case SelectionClear:
      if (Event.xselectionclear.selection == FAtoms.Clipboard &&
          Event.xselectionclear.window == FOwn) {
        FText = nullptr;
        FLatin1 = nullptr;
      }
      break;
    case PropertyNotify: {
      const XPropertyEvent& Change = Event.xproperty;
      if (Change.state != PropertyDelete) break;
      auto Found = std::find_if(FTransfers.begin(), FTransfers.end(), [&](const Transfer& T) {
        return T.Requestor == Change.window && T.Property == Change.atom;
      });
      if (Found != FTransfers.end()) SendNextPiece(*Found);
      break;
    }
    default: break;
  }
}

// The clipboard conventions: answer with SelectionNotify naming the property written, or None
// for a refusal; a request from before the program took the clipboard is refused, and an
// obsolete requestor that names no property gets the target's name as one.
void XClipboardOwner::Serve(const XSelectionRequestEvent& Request) {
  XSelectionEvent Reply{};
  Reply.type = SelectionNotify;
  Reply.display = Request.display;
  Reply.requestor = Request.requestor;
  Reply.selection = Request.selection;
  Reply.target = Request.target;
  Reply.time = Request.time;
  Reply.property = None;
  const Atom Property = Request.property != None ? Request.property : Request.target;
  const bool Current =
      Request.time == CurrentTime || FOwnedSince == CurrentTime || Request.time >= FOwnedSince;
  if (Request.selection == FAtoms.Clipboard && Holds() && Current) {
    if (Request.target == FAtoms.Targets) {
      const Atom Offered[] = {FAtoms.Targets, FAtoms.Timestamp,     FAtoms.Utf8String,
                              FAtoms.Text,    FAtoms.TextPlainUtf8, FAtoms.TextPlain,
                              FAtoms.Latin1};
      XChangeProperty(FConnection, Request.requestor, Property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(Offered),
                      sizeof Offered / sizeof Offered[0]);
      Reply.property = Property;
    } else if (Request.target == FAtoms.Timestamp) {
      const long Since = static_cast<long>(FOwnedSince);
      XChangeProperty(FConnection, Request.requestor, Property, XA_INTEGER, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&Since), 1);
      Reply.property = Property;
    } else if (WriteText(Request, Property)) {
      Reply.property = Property;
    }
  }
  XSendEvent(FConnection, Request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&Reply));
}

bool XClipboardOwner::WriteText(const XSelectionRequestEvent& Request, Atom Property) {
  std::shared_ptr<const std::string> Data;
  Atom Type = Request.target;
  if (Request.target == FAtoms.Utf8String || Request.target == FAtoms.Text) {
    Data = FText;
    Type = FAtoms.Utf8String;  // TEXT lets the owner choose the encoding
  } else if (Request.target == FAtoms.TextPlainUtf8 || Request.target == FAtoms.TextPlain) {
    Data = FText;  // the type names the target; plain text has been UTF-8 here as in SDL
  } else if (Request.target == FAtoms.Latin1) {
    Data = Latin1Text();
  } else {
    return false;
  }
  if (Data->size() <= FChunkBytes) {
    XChangeProperty(FConnection, Request.requestor, Property, Type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(Data->data()),
                    static_cast<int>(Data->size()));
  } else {
    StartTransfer(Request.requestor, Property, Type, std::move(Data));
  }
  return true;
}

// The requestor's window is watched before the INCR property is written: its deletion, the
// requestor's go-ahead for the first piece, must not come before the owner listens for it.
void XClipboardOwner::StartTransfer(Window Requestor, Atom Property, Atom Type,
                                    std::shared_ptr<const std::string> Data) {
  // A new request into the same property replaces the transfer the requestor gave up on.
  auto Old = std::find_if(FTransfers.begin(), FTransfers.end(), [&](const Transfer& T) {
    return T.Requestor == Requestor && T.Property == Property;
  });
  if (Old != FTransfers.end()) {
    FTransfers.erase(Old);
    Unwatch(Requestor);
  }
  Watch(Requestor);
  // The size is a lower bound that lets the requestor reserve room; it is 32 bits wide.
  const long Size = static_cast<long>(std::min<size_t>(Data->size(), UINT_MAX));
  XChangeProperty(FConnection, Requestor, Property, FAtoms.Incr, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&Size), 1);
  FTransfers.push_back(
      {Requestor, Property, Type, std::move(Data), 0, Clock::now() + kSendSilenceLimit});
}

// Each deletion asks for the next piece; an empty piece after the last one ends the transfer.
void XClipboardOwner::SendNextPiece(Transfer& Piece) {
  const size_t Length = std::min(FChunkBytes, Piece.Data->size() - Piece.Sent);
  XChangeProperty(FConnection, Piece.Requestor, Piece.Property, Piece.Type, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(Piece.Data->data() + Piece.Sent),
                  static_cast<int>(Length));
  Piece.Sent += Length;
  Piece.Deadline = Clock::now() + kSendSilenceLimit;
  if (Length != 0) return;
  const Window Requestor = Piece.Requestor;
  FTransfers.erase(FTransfers.begin() + (&Piece - FTransfers.data()));
  Unwatch(Requestor);
}

void XClipboardOwner::WindowFailed(Window Failed) {
  const auto Gone =
      std::erase_if(FTransfers, [&](const Transfer& T) { return T.Requestor == Failed; });
  if (Gone != 0) FWatched.erase(Failed);  // nothing to unselect on a window that is gone
}

void XClipboardOwner::DropStalled(Clock::time_point Now) {
  for (auto It = FTransfers.begin(); It != FTransfers.end();) {
    if (It->Deadline > Now) {
      ++It;
      continue;
    }
    const Window Requestor = It->Requestor;
    It = FTransfers.erase(It);
    Unwatch(Requestor);
  }
}

bool XClipboardOwner::NextDeadline(Clock::time_point& Deadline) const {
  if (FTransfers.empty()) return false;
  Deadline =
      std::min_element(FTransfers.begin(), FTransfers.end(),
                       [](const Transfer& A, const Transfer& B) { return A.Deadline < B.Deadline; })
          ->Deadline;
  return true;
}

void XClipboardOwner::Watch(Window Requestor) {
  if (Requestor == FOwn) return;
  if (FWatched[Requestor]++ == 0) XSelectInput(FConnection, Requestor, PropertyChangeMask);
}

void XClipboardOwner::Unwatch(Window Requestor) {
  auto Found = FWatched.find(Requestor);
  if (Found == FWatched.end() || --Found->second > 0) return;
  FWatched.erase(Found);
  XSelectInput(FConnection, Requestor, NoEventMask);
}

std::shared_ptr<const std::string> XClipboardOwner::Latin1Text() {
  if (FLatin1 == nullptr) FLatin1 = std::make_shared<const std::string>(Utf8ToLatin1(*FText));
  return FLatin1;
}
