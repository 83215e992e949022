#pragma once
// Basic types of the platform layer: integers, UTF-16 strings, points and rectangles, the root
// object, the general exception and small set types.

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

using Integer = int32_t;
using Cardinal = uint32_t;
using Word = uint16_t;
using Byte = uint8_t;
using Char = char16_t;
using Double = double;
using String = std::u16string;
using TCaption = String;

using UINT = uint32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using DWORD = uint32_t;
using BOOL = bool;

// A window handle: an id in the platform's window table, never reused while the process runs;
// 0 is no window.
using HWND = uintptr_t;

struct TPoint {
  int32_t X = 0;
  int32_t Y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct TSize {
  int32_t cx = 0;
  int32_t cy = 0;
  friend bool operator==(const TSize&, const TSize&) = default;
};

// Value held within the range of int32_t. Coordinates are summed in 64 bits and brought back
// through this: a control placed or sized at the extremes of its coordinates (a form file may
// say Left 2147483647) then ends at the edge of the range instead of overflowing.
constexpr int32_t ClampToInt32(int64_t Value) {
  return Value < INT32_MIN   ? INT32_MIN
         : Value > INT32_MAX ? INT32_MAX
                             : static_cast<int32_t>(Value);
}

// Right and bottom edges are exclusive. Width and Height are at most INT32_MAX.
struct TRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
  int32_t Width() const { return ClampToInt32(int64_t{Right} - Left); }
  int32_t Height() const { return ClampToInt32(int64_t{Bottom} - Top); }
  bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  friend bool operator==(const TRect&, const TRect&) = default;
};

inline TPoint Point(int32_t X, int32_t Y) {
  return {X, Y};
}
inline TRect Rect(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) {
  return {Left, Top, Right, Bottom};
}
// A right or bottom edge beyond the range of int32_t is held at its end.
inline TRect Bounds(int32_t Left, int32_t Top, int32_t Width, int32_t Height) {
  return {Left, Top, ClampToInt32(int64_t{Left} + Width), ClampToInt32(int64_t{Top} + Height)};
}
// The overlap of two rectangles; empty (all zero) when they do not meet.
TRect IntersectRects(const TRect& A, const TRect& B);
// Moves the rectangle by (DX, DY), each edge held within the range of int32_t; always true.
bool OffsetRect(TRect& Rect, int32_t DX, int32_t DY);
// Left <= X < Right and Top <= Y < Bottom.
bool PtInRect(const TRect& Rect, TPoint P);

// The root of every class, so that a Sender can be any object and a type test is a dynamic_cast.
class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = default;
  TObject& operator=(const TObject&) = default;
  virtual ~TObject() = default;
};

// The general exception: a UTF-16 message, also readable as UTF-8 through what().
class Exception : public TObject, public std::exception {
 public:
  explicit Exception(String Message);
  const String& Message() const { return FMessage; }
  const char* what() const noexcept override { return FUtf8.c_str(); }

 private:
  String FMessage;
  std::string FUtf8;
};

// Conversions between UTF-8 and UTF-16. Ill-formed input (invalid bytes, overlong forms,
// lone surrogates) becomes U+FFFD where it is invalid; nothing else is lost.
String Utf8ToString(std::string_view Utf8);
std::string StringToUtf8(std::u16string_view Text);
// A string with every lone surrogate replaced by U+FFFD.
String SanitizeUtf16(std::u16string_view Text);
// One code point (at most U+10FFFF, not a surrogate) in UTF-16.
String CodePointToString(char32_t CodePoint);

// A set of the values of a small enumeration, like the sets of flags that properties take.
template <typename E>
class TSet {
 public:
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> Items) {
    for (E Item : Items)
      Include(Item);
  }
  constexpr bool Contains(E Item) const { return (FBits >> static_cast<unsigned>(Item)) & 1u; }
  constexpr TSet& Include(E Item) {
    FBits |= Bit(Item);
    return *this;
  }
  constexpr TSet& Exclude(E Item) {
    FBits &= ~Bit(Item);
    return *this;
  }
  constexpr bool Empty() const { return FBits == 0; }
  constexpr uint64_t Bits() const { return FBits; }
  constexpr friend TSet operator+(TSet A, TSet B) { return FromBits(A.FBits | B.FBits); }
  constexpr friend TSet operator-(TSet A, TSet B) { return FromBits(A.FBits & ~B.FBits); }
  constexpr friend TSet operator*(TSet A, TSet B) { return FromBits(A.FBits & B.FBits); }
  constexpr friend TSet operator+(TSet A, E B) { return A + TSet{B}; }
  constexpr friend TSet operator-(TSet A, E B) { return A - TSet{B}; }
  constexpr friend bool operator==(TSet A, TSet B) = default;
  static constexpr TSet FromBits(uint64_t Bits) {
    TSet Result;
    Result.FBits = Bits;
    return Result;
  }

 private:
  static constexpr uint64_t Bit(E Item) { return uint64_t{1} << static_cast<unsigned>(Item); }
  uint64_t FBits = 0;
};

enum TShiftStateItem : uint8_t { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = TSet<TShiftStateItem>;

enum TMouseButton : uint8_t { mbLeft, mbRight, mbMiddle };

using TNotifyEvent = std::function<void(TObject* Sender)>;

// Calls an event handler when one is assigned. The handler runs from a copy, so that it may
// delete the object that holds it (a click handler deleting its button) without freeing the
// closure it is running in.
template <typename Event, typename... Args>
void FireEvent(const Event& Handler, Args&&... Arguments) {
  if (!Handler) return;
  const Event Running = Handler;
  Running(std::forward<Args>(Arguments)...);
}
