/*
 * Hands the scaled, colour-keyed copy to one GDI call on the two canvases' device contexts.
 */
#include "library/KySkinCommon.h"

#include "platform/Gdi.h"

void TransparentCopy(TCanvas* Dest, TCanvas* Source, TRect DestRect, TRect SourceRect,
                     TColor Transparent) {
  const HDC SourceDC = Source->Handle();
  const HDC DestDC = Dest->Handle();
  // GDI takes sizes, not edges: Left 2 and Right 10 give width 8.
  TransparentBlt(DestDC, DestRect.Left, DestRect.Top, RectWidthOf(DestRect), RectHeightOf(DestRect),
                 SourceDC, SourceRect.Left, SourceRect.Top, RectWidthOf(SourceRect),
                 RectHeightOf(SourceRect), Transparent);
}
