// The edit's text rules that need no control: stepping over surrogate pairs, the cut to the
// maximum length, the scroll offset, the caret's x and the hit test.

#include <cassert>

#include "library/KySkinEdit.h"

namespace {

constexpr int32_t kOrigin = 4;       // the text origin without scrolling
constexpr int32_t kRightMargin = 6;  // Width - 6 is the right limit

bool IsHigh(Char C) {
  return C >= 0xD800 && C <= 0xDBFF;
}
bool IsLow(Char C) {
  return C >= 0xDC00 && C <= 0xDFFF;
}

int32_t Length(const String& S) {
  return static_cast<int32_t>(S.size());
}

int32_t WidthBefore(const TTextChars& Chars, int32_t EndPos) {
  assert(EndPos >= 0 && EndPos < static_cast<int32_t>(Chars.size()) &&
         "the caret end lies within the text");
  int32_t Total = 0;
  for (int32_t I = 0; I < EndPos; ++I)
    Total += Chars[static_cast<size_t>(I)].Width;
  return Total;
}

}  // namespace

bool KyEditPairAt(const String& S, int32_t I) {
  return I >= 0 && I + 1 < Length(S) && IsHigh(S[static_cast<size_t>(I)]) &&
         IsLow(S[static_cast<size_t>(I) + 1]);
}

int32_t KyEditPrevPos(const String& S, int32_t P) {
  if (P <= 0) return 0;
  return KyEditPairAt(S, P - 2) ? P - 2 : P - 1;
}

int32_t KyEditNextPos(const String& S, int32_t P) {
  if (P >= Length(S)) return Length(S);
  return KyEditPairAt(S, P) ? P + 2 : P + 1;
}

int32_t KyEditKeptLength(const String& S, int32_t MaxLength) {
  if (MaxLength <= 0 || MaxLength >= Length(S)) return Length(S);
  return KyEditPairAt(S, MaxLength - 1) ? MaxLength - 1 : MaxLength;
}

// The comparison leaves out the 4-pixel origin, so a scrolled caret lies at Width - 2 and is
// drawn at Width - 5.
int32_t KyEditVirtualPosition(const TTextChars& Chars, int32_t EndPos, int32_t Width) {
  const int32_t Total = WidthBefore(Chars, EndPos);
  return Total > Width - kRightMargin ? (Width - kRightMargin) - Total : 0;
}

int32_t KyEditCaretX(const TTextChars& Chars, int32_t EndPos, int32_t VirtualPosition,
                     int32_t Width) {
  const int32_t X = kOrigin + VirtualPosition + WidthBefore(Chars, EndPos);
  return X > Width - kRightMargin ? Width - kRightMargin + 1 : X;
}

// A cell's left edge belongs to the character before it, its right edge to the character
// itself; a hit on either half gives the position after the character.
int32_t KyEditHitTest(const TTextChars& Chars, int32_t VirtualPosition, int32_t X) {
  const auto Last = static_cast<int32_t>(Chars.size()) - 1;
  int32_t Cur = kOrigin + VirtualPosition;
  for (int32_t I = 0; I <= Last; ++I) {
    const TTextChar& Entry = Chars[static_cast<size_t>(I)];
    if (Cur < X && X <= Cur + Entry.Width && I < Last) {
      // The first unit of a pair carries the pair's width: the position after it is after
      // the pair.
      const bool Pair =
          I + 1 < Last && IsHigh(Entry.Char) && IsLow(Chars[static_cast<size_t>(I) + 1].Char);
      return Pair ? I + 2 : I + 1;
    }
    Cur += Entry.Width;
    if (I == Last && X >= Cur) return Last;
  }
  return -1;
}

// ---- TKyCharWidths

TKyCharWidths::TKyCharWidths() : FCanvas(std::make_unique<TCanvas>()) {}

TKyCharWidths::~TKyCharWidths() = default;

void TKyCharWidths::UseFont(const TFont* Font) {
  std::shared_ptr<FontResource> Identity = Font->Resource();
  if (Identity == FFont) return;
  // Another font: the widths measured so far belong to the old one.
  Clear();
  FCanvas->Font()->Assign(Font);
  FFont = std::move(Identity);
}

int32_t TKyCharWidths::Measure(const TFont* Font, Char C, Char Low) {
  UseFont(Font);
  String One(1, C);
  if (Low != 0) One += Low;
  return FCanvas->TextWidth(One);
}

int32_t TKyCharWidths::Width(const TFont* Font, Char C, Char Low) {
  UseFont(Font);
  constexpr Char kBasicEnd = 0x3000;
  if (Low == 0 && C < kBasicEnd) {
    if (FBasic.empty()) FBasic.assign(kBasicEnd, -1);
    int32_t& Slot = FBasic[C];
    if (Slot < 0) Slot = Measure(Font, C);
    return Slot;
  }
  const char32_t Key =
      Low != 0 ? 0x10000 + ((char32_t(C) - 0xD800) << 10) + (char32_t(Low) - 0xDC00) : C;
  auto It = std::lower_bound(FOther.begin(), FOther.end(), Key,
                             [](const auto& Entry, char32_t K) { return Entry.first < K; });
  if (It != FOther.end() && It->first == Key) return It->second;
  const int32_t Measured = Measure(Font, C, Low);
  FOther.insert(It, {Key, Measured});
  return Measured;
}

void TKyCharWidths::Clear() {
  FFont.reset();
  FBasic.clear();
  FOther.clear();
}
