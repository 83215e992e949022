// The edit's text rules that need no control: stepping over surrogate pairs, the cut to the
// maximum length, the scroll offset, the caret's x and the hit test.

#include <algorithm>

#include "library/KySkinEdit.h"

namespace {

int32_t Length(const String& S) {
  return static_cast<int32_t>(S.size());
}

}  // namespace

bool KyEditPairAt(const String& S, int32_t I) {
  return I >= 0 && I + 1 < Length(S) && KyIsHighSurrogate(S[static_cast<size_t>(I)]) &&
         KyIsLowSurrogate(S[static_cast<size_t>(I) + 1]);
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
int32_t KyEditVirtualPosition(int64_t WidthBeforeCaret, int32_t Width) {
  return WidthBeforeCaret > Width - KyEditRightMargin
             ? static_cast<int32_t>((Width - KyEditRightMargin) - WidthBeforeCaret)
             : 0;
}

int32_t KyEditCaretX(int64_t WidthBeforeCaret, int32_t VirtualPosition, int32_t Width) {
  const int64_t X = KyEditTextOrigin + VirtualPosition + WidthBeforeCaret;
  return X > Width - KyEditRightMargin ? Width - KyEditRightMargin + 1 : static_cast<int32_t>(X);
}

// A cell's left edge belongs to the character before it, its right edge to the character
// itself; a hit on either half gives the position after the character.
int32_t KyEditHitTest(const TTextChars& Chars, int32_t VirtualPosition, int32_t X) {
  const auto Last = static_cast<int32_t>(Chars.size()) - 1;
  int32_t Cur = KyEditTextOrigin + VirtualPosition;
  for (int32_t I = 0; I <= Last; ++I) {
    const TTextChar& Entry = Chars[static_cast<size_t>(I)];
    if (Cur < X && X <= Cur + Entry.Width && I < Last) {
      // The first unit of a pair carries the pair's width: the position after it is after
      // the pair.
      const bool Pair = I + 1 < Last && KyIsHighSurrogate(Entry.Char) &&
                        KyIsLowSurrogate(Chars[static_cast<size_t>(I) + 1].Char);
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

bool TKyCharWidths::UseFont(const TFont* Font) {
  std::shared_ptr<FontResource> Identity = Font->Resource();
  if (Identity == FFont) return false;
  // Another font: the widths measured so far belong to the old one.
  Clear();
  FCanvas->Font()->Assign(Font);
  FFont = std::move(Identity);
  return true;
}

int32_t TKyCharWidths::MeasureHeight() {
  return FCanvas->TextHeight(u"yY");
}

int32_t TKyCharWidths::Height() {
  if (FHeight < 0) FHeight = MeasureHeight();
  return FHeight;
}

int32_t TKyCharWidths::Measure(Char C, Char Low) {
  String One(1, C);
  if (Low != 0) One += Low;
  return FCanvas->TextWidth(One);
}

int32_t TKyCharWidths::Width(Char C, Char Low) {
  constexpr Char kBasicEnd = 0x3000;
  if (Low == 0 && C < kBasicEnd) {
    if (FBasic.empty()) FBasic.assign(kBasicEnd, -1);
    int32_t& Slot = FBasic[C];
    if (Slot < 0) Slot = Measure(C);
    return Slot;
  }
  const char32_t Key =
      Low != 0 ? 0x10000 + ((char32_t(C) - 0xD800) << 10) + (char32_t(Low) - 0xDC00) : C;
  auto It = std::lower_bound(FOther.begin(), FOther.end(), Key,
                             [](const auto& Entry, char32_t K) { return Entry.first < K; });
  if (It != FOther.end() && It->first == Key) return It->second;
  const int32_t Measured = Measure(C, Low);
  FOther.insert(It, {Key, Measured});
  return Measured;
}

void TKyCharWidths::Clear() {
  FFont.reset();
  FBasic.clear();
  FOther.clear();
  FHeight = -1;
}
