/*
 * Push-button states are turned into part and state numbers, and those numbers into a painted
 * face. GetElementDetails gives part 1 to the push-button states and part 0 to anything else, and
 * DrawElement paints nothing unless the part is 1. The colours come from a table indexed by state,
 * and one shared TThemeServices serves the whole process.
 */
#include "platform/Themes.h"

#include <algorithm>

#include "platform/Gdi.h"

TThemeServices* ThemeServices() {
  static TThemeServices* Instance = new TThemeServices;  // lives as long as the process
  return Instance;
}

TThemedElementDetails TThemeServices::GetElementDetails(TThemedButton Detail) const {
  switch (Detail) {
    case tbPushButtonNormal: return {teButton, 1, 1};
    case tbPushButtonHot: return {teButton, 1, 2};
    case tbPushButtonPressed: return {teButton, 1, 3};
    case tbPushButtonDisabled: return {teButton, 1, 4};
    case tbPushButtonDefaulted: return {teButton, 1, 5};
    default: return {teButton, 0, 0};
  }
}

// The platform's own flat push-button face: a one-pixel border around a fill, with a lighter
// upper half; each state has its own colours.
void TThemeServices::DrawElement(HDC DC, const TThemedElementDetails& Details,
                                 const TRect& R) const {
  if (DC == nullptr || R.IsEmpty() || Details.Element != teButton || Details.Part != 1) return;
  struct Face {
    TColor Border, Upper, Lower;
  };
  static constexpr Face kFaces[] = {
      {RGB(173, 173, 173), RGB(236, 236, 236), RGB(225, 225, 225)},  // normal
      {RGB(0, 120, 215), RGB(236, 244, 252), RGB(220, 236, 252)},    // hot
      {RGB(0, 84, 153), RGB(204, 228, 247), RGB(196, 222, 244)},     // pressed
      {RGB(191, 191, 191), RGB(204, 204, 204), RGB(204, 204, 204)},  // disabled
      {RGB(0, 120, 215), RGB(236, 236, 236), RGB(225, 225, 225)},    // defaulted
  };
  // The table starts at 0 and the states at 1, so state 3 (pressed) takes entry 2. The clamp keeps
  // an out-of-range state from reading past the table.
  const int Index = std::clamp(Details.State, 1, 5) - 1;
  const Face& F = kFaces[Index];
  // An odd row goes to the lower half: with Top 10 and Bottom 31 the height is 21 and Middle is
  // 20, giving 10 rows above and 11 below.
  const int32_t Middle = ClampToInt32(int64_t{R.Top} + R.Height() / 2);
  FillRectColor(DC, {R.Left, R.Top, R.Right, Middle}, F.Upper);
  FillRectColor(DC, {R.Left, Middle, R.Right, R.Bottom}, F.Lower);
  // Drawn after the fills, since they cover R up to its edges.
  FrameRectColor(DC, R, F.Border);
  if (Details.State == 5)
    FrameRectColor(DC, {R.Left + 1, R.Top + 1, R.Right - 1, R.Bottom - 1}, F.Border);
}
