// The edit's layout rules that need no control: the scroll offset, the caret's x and the hit
// test, and the widths of characters measured once per font.

#include <algorithm>

#include "library/KySkinEdit.h"

// The comparison counts the 4-pixel origin: a scrolled caret stands at the right limit and the
// character before it ends there, whole. (Leaving the origin out put the caret 4 pixels past
// the limit and cut the last 4 pixels of the character just typed.)
int32_t KyEditVirtualPosition(int64_t WidthBeforeCaret, int32_t Width) {
  const int64_t Room = int64_t{Width} - KyEditRightMargin - KyEditTextOrigin;
  return WidthBeforeCaret > Room ? static_cast<int32_t>(Room - WidthBeforeCaret) : 0;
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
  // A hash: a paste of many different characters adds each in constant time.
  const auto [It, New] = FOther.try_emplace(Key, 0);
  if (New) It->second = Measure(C, Low);
  return It->second;
}

void TKyCharWidths::Clear() {
  FFont.reset();
  FBasic.clear();
  FOther.clear();
  FHeight = -1;
}
