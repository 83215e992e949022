#include "platform/backends/sdl/XClipboard.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <vector>

#include "platform/backends/sdl/SelectionText.h"
#include "platform/backends/sdl/XClipboardOwner.h"
#include "platform/backends/sdl/XErrors.h"
#include "platform/backends/sdl/XSelectionAtoms.h"

namespace {

using Clock = std::chrono::steady_clock;

// A piece of a transfer is at most a quarter of the server's largest request (16 MiB with
// BIG-REQUESTS, 256 KiB without) and at most 256 KiB: tens of megabytes still take only a few
// hundred round trips (well under a second), and the server never holds much for one
// requestor.
size_t ChunkBytesFor(Display* Connection) {
  long Units = XExtendedMaxRequestSize(Connection);  // of 4 bytes
  if (Units == 0) Units = XMaxRequestSize(Connection);
  const size_t LargestRequestBytes = static_cast<size_t>(Units) * 4;
  return std::clamp<size_t>(LargestRequestBytes / 4, 4096, size_t{256} << 10);
}

// A property's bytes as Xlib hands them over: for 32-bit items one C long each.
struct PropertyValue {
  Atom Type = None;
  int Format = 0;
  std::string Bytes;
  bool Read = true;  // false when the server refused to hand it over (out of memory, say)
};

}  // namespace

struct XClipboard::Parts {
  Display* Connection = nullptr;
  Window Own = None;
  XSelectionAtoms Atoms;
  XClipboardOwner Owner;
  std::vector<unsigned long> FailedResources;  // from the error handler, handled after each event

  Parts(Display* C, Window W, const XSelectionAtoms& A)
      : Connection(C), Own(W), Atoms(A), Owner(C, W, A, ChunkBytesFor(C)) {}

  static void CollectError(void* Context, unsigned long Resource, int) {
    static_cast<Parts*>(Context)->FailedResources.push_back(Resource);
  }
  void HandleErrors() {
    std::vector<unsigned long> Failed;
    Failed.swap(FailedResources);
    for (const unsigned long Resource : Failed)
      Owner.WindowFailed(Resource);
  }

  void Dispatch(const XEvent& Event) {
    Owner.Handle(Event);
    HandleErrors();
  }

  // Handles events until one is Wanted (true, in Found) or nothing has come for
  // kReadSilenceLimit (false). Every other event goes to the owner.
  bool WaitFor(const std::function<bool(const XEvent&)>& Wanted, XEvent& Found) {
    const Clock::time_point Deadline = Clock::now() + kReadSilenceLimit;
    for (;;) {
      while (XPending(Connection) > 0) {  // flushes what the program has written
        XNextEvent(Connection, &Found);
        if (Wanted(Found)) {
          HandleErrors();
          return true;
        }
        Dispatch(Found);
      }
      HandleErrors();
      const auto Left =
          std::chrono::ceil<std::chrono::milliseconds>(Deadline - Clock::now()).count();
      if (Left <= 0) return false;
      pollfd Readable{ConnectionNumber(Connection), POLLIN, 0};
      if (poll(&Readable, 1, static_cast<int>(Left)) < 0 && errno != EINTR) return false;
    }
  }

  // The server's current time, from the PropertyNotify of an empty append to the own window:
  // the clipboard conventions ask owners for a real time, not CurrentTime.
  Time ServerTime() {
    XChangeProperty(Connection, Own, Atoms.Clock, XA_INTEGER, 8, PropModeAppend, nullptr, 0);
    XEvent Event;
    const bool Came = WaitFor(
        [&](const XEvent& E) {
          return E.type == PropertyNotify && E.xproperty.window == Own &&
                 E.xproperty.atom == Atoms.Clock;
        },
        Event);
    return Came ? Event.xproperty.time : CurrentTime;
  }

  // Reads and deletes the own window's transfer property, in requests of 16 MiB at most.
  PropertyValue TakeProperty() {
    PropertyValue Value;
    long Offset = 0;  // in 32-bit units of the server's copy
    for (;;) {
      Atom Type = None;
      int Format = 0;
      unsigned long Items = 0, After = 0;
      unsigned char* Data = nullptr;
      if (XGetWindowProperty(Connection, Own, Atoms.Transfer, Offset, 1L << 22, True,
                             AnyPropertyType, &Type, &Format, &Items, &After, &Data) != Success) {
        if (Data != nullptr) XFree(Data);
        Value.Read = false;
        return Value;
      }
      Value.Type = Type;
      Value.Format = Format;
      const size_t ItemBytes = Format == 32 ? sizeof(long) : static_cast<size_t>(Format / 8);
      if (Data != nullptr) {
        Value.Bytes.append(reinterpret_cast<const char*>(Data), Items * ItemBytes);
        XFree(Data);
      }
      if (After == 0 || Type == None) return Value;
      Offset += static_cast<long>(Items * static_cast<unsigned long>(Format / 8) / 4);
    }
  }

  // Stalled: the owner went silent, or what it sent could not be read; either way the text
  // cannot come whole.
  enum class Conversion { Done, Refused, Stalled };

  // Asks the owner for Target and reads its answer, in pieces when it sends INCR.
  Conversion Convert(Atom Target, PropertyValue& Result) {
    XDeleteProperty(Connection, Own, Atoms.Transfer);
    XConvertSelection(Connection, Atoms.Clipboard, Target, Atoms.Transfer, Own, CurrentTime);
    XEvent Event;
    if (!WaitFor(
            [&](const XEvent& E) {
              return E.type == SelectionNotify && E.xselection.requestor == Own &&
                     E.xselection.selection == Atoms.Clipboard && E.xselection.target == Target;
            },
            Event))
      return Conversion::Stalled;
    if (Event.xselection.property == None) return Conversion::Refused;
    Result = TakeProperty();
    if (!Result.Read) return Conversion::Stalled;
    if (Result.Type != Atoms.Incr) return Conversion::Done;
    // Taking the INCR property was the go-ahead; each piece is a new value of the property, and
    // taking it asks for the next, until an empty one.
    std::string Whole;
    if (Result.Bytes.size() >= sizeof(long)) {
      long Announced = 0;
      std::copy_n(Result.Bytes.data(), sizeof Announced, reinterpret_cast<char*>(&Announced));
      Whole.reserve(static_cast<size_t>(std::clamp(Announced, 0L, 1L << 28)));
    }
    Atom Type = None;
    for (;;) {
      if (!WaitFor(
              [&](const XEvent& E) {
                return E.type == PropertyNotify && E.xproperty.window == Own &&
                       E.xproperty.atom == Atoms.Transfer && E.xproperty.state == PropertyNewValue;
              },
              Event))
        return Conversion::Stalled;
      PropertyValue Piece = TakeProperty();
      if (!Piece.Read) return Conversion::Stalled;
      if (Type == None) Type = Piece.Type;
      if (Piece.Bytes.empty()) break;
      Whole += Piece.Bytes;
    }
    Result.Type = Type;
    Result.Format = 8;
    Result.Bytes = std::move(Whole);
    return Conversion::Done;
  }

  // True while this program owns the clipboard, by the server's word.
  bool OwnsClipboard() {
    return XGetSelectionOwner(Connection, Atoms.Clipboard) == Own && Owner.Holds();
  }
};

std::unique_ptr<XClipboard> XClipboard::Open(const std::string& DisplayName) {
  Display* Connection = XOpenDisplay(DisplayName.empty() ? nullptr : DisplayName.c_str());
  if (Connection == nullptr) return nullptr;
  const Window Root = DefaultRootWindow(Connection);
  // Never mapped: it exists to own the selection and receive what other programs send.
  const Window Own = XCreateSimpleWindow(Connection, Root, -10, -10, 1, 1, 0, 0, 0);
  XSelectInput(Connection, Own, PropertyChangeMask);
  const XSelectionAtoms Atoms = XSelectionAtoms::Intern(Connection);
  auto P = std::make_unique<Parts>(Connection, Own, Atoms);
  RouteXErrors(Connection, &Parts::CollectError, P.get());
  return std::unique_ptr<XClipboard>(new XClipboard(std::move(P)));
}

XClipboard::XClipboard(std::unique_ptr<Parts> P) : FParts(std::move(P)) {}

XClipboard::~XClipboard() {
  XDestroyWindow(FParts->Connection, FParts->Own);
  XSync(FParts->Connection, False);  // errors of transfers cut short still go to the owner
  RouteXErrors(nullptr, nullptr, nullptr);
  XCloseDisplay(FParts->Connection);
}

bool XClipboard::SetText(std::string Utf8) {
  Parts& P = *FParts;
  const Time Now = P.ServerTime();
  XSetSelectionOwner(P.Connection, P.Atoms.Clipboard, P.Own, Now);
  if (XGetSelectionOwner(P.Connection, P.Atoms.Clipboard) != P.Own) return false;
  P.Owner.Offer(std::move(Utf8), Now);
  XFlush(P.Connection);
  return true;
}

XClipboard::ReadResult XClipboard::ReadText(std::string& Utf8) {
  const ReadResult Result = Read(Utf8);
  XFlush(FParts->Connection);  // answers given while waiting
  return Result;
}

XClipboard::ReadResult XClipboard::Read(std::string& Utf8) {
  Parts& P = *FParts;
  const Window Owner = XGetSelectionOwner(P.Connection, P.Atoms.Clipboard);
  if (Owner == None) return ReadResult::NoText;
  if (Owner == P.Own && P.Owner.Holds()) {
    Utf8 = P.Owner.Text();
    return ReadResult::Text;
  }
  for (const Atom Target : {P.Atoms.Utf8String, P.Atoms.Latin1}) {
    PropertyValue Value;
    switch (P.Convert(Target, Value)) {
      case Parts::Conversion::Stalled: return ReadResult::Stalled;
      case Parts::Conversion::Refused: continue;
      case Parts::Conversion::Done:
        if (Value.Format != 8 && Value.Type != None) continue;  // not text, whatever it says
        Utf8 = Value.Type == P.Atoms.Latin1 ? Latin1ToUtf8(Value.Bytes) : std::move(Value.Bytes);
        return ReadResult::Text;
    }
  }
  return ReadResult::NoText;
}

bool XClipboard::HasText() {
  const bool Offered = Offers();
  XFlush(FParts->Connection);  // answers given while waiting
  return Offered;
}

bool XClipboard::Offers() {
  Parts& P = *FParts;
  const Window Owner = XGetSelectionOwner(P.Connection, P.Atoms.Clipboard);
  if (Owner == None) return false;
  if (Owner == P.Own && P.Owner.Holds()) return !P.Owner.Text().empty();
  PropertyValue Targets;
  if (P.Convert(P.Atoms.Targets, Targets) != Parts::Conversion::Done || Targets.Format != 32)
    return false;
  const size_t Count = Targets.Bytes.size() / sizeof(Atom);
  const auto* Offered = reinterpret_cast<const Atom*>(Targets.Bytes.data());
  const Atom TextTargets[] = {P.Atoms.Utf8String, P.Atoms.Latin1, P.Atoms.Text,
                              P.Atoms.TextPlainUtf8, P.Atoms.TextPlain};
  return std::any_of(Offered, Offered + Count, [&](Atom Target) {
    return std::find(std::begin(TextTargets), std::end(TextTargets), Target) !=
           std::end(TextTargets);
  });
}

int XClipboard::Descriptor() const {
  return ConnectionNumber(FParts->Connection);
}

bool XClipboard::HasQueuedEvents() {
  return XEventsQueued(FParts->Connection, QueuedAlready) > 0;
}

void XClipboard::ProcessEvents() {
  Parts& P = *FParts;
  while (XPending(P.Connection) > 0) {
    XEvent Event;
    XNextEvent(P.Connection, &Event);
    P.Dispatch(Event);
  }
  P.HandleErrors();
  P.Owner.DropStalled(Clock::now());
  XFlush(P.Connection);
}

int XClipboard::WaitTimeoutMs() const {
  Clock::time_point Deadline;
  if (!FParts->Owner.NextDeadline(Deadline)) return -1;
  const auto Left = std::chrono::ceil<std::chrono::milliseconds>(Deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(Left, 0, 60'000));
}
