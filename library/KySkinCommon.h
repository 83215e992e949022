#pragma once
// Small helpers the controls share: integer minimum and maximum, rectangle width and height,
// and a colour-keyed copy between canvases.

#include "platform/Graphics.h"

// Signed comparisons; A when A <= B.
inline int32_t IntMin(int32_t A, int32_t B) {
  return A <= B ? A : B;
}
// B when A <= B.
inline int32_t IntMax(int32_t A, int32_t B) {
  return A <= B ? B : A;
}
// Never normalised: an inverted rectangle has a negative width or height.
inline int32_t RectWidthOf(TRect R) {
  return R.Right - R.Left;
}
inline int32_t RectHeightOf(TRect R) {
  return R.Bottom - R.Top;
}

// Copies SourceRect of Source onto DestRect of Dest, scaled to DestRect's size, leaving Dest
// unchanged where the source pixel has the colour Transparent. Nothing is clipped or checked:
// an empty or inverted rectangle draws nothing and is not reported.
void TransparentCopy(TCanvas* Dest, TCanvas* Source, TRect DestRect, TRect SourceRect,
                     TColor Transparent);
