#pragma once
// Drawing on device contexts in the manner of the desktop's graphics interface.

#include <vector>

#include "platform/Graphics.h"

inline constexpr UINT DT_TOP = 0x0000;
inline constexpr UINT DT_LEFT = 0x0000;
inline constexpr UINT DT_CENTER = 0x0001;
inline constexpr UINT DT_RIGHT = 0x0002;
inline constexpr UINT DT_VCENTER = 0x0004;
inline constexpr UINT DT_BOTTOM = 0x0008;
inline constexpr UINT DT_WORDBREAK = 0x0010;
inline constexpr UINT DT_SINGLELINE = 0x0020;
inline constexpr UINT DT_EXPANDTABS = 0x0040;
inline constexpr UINT DT_NOCLIP = 0x0100;
inline constexpr UINT DT_CALCRECT = 0x0400;
inline constexpr UINT DT_NOPREFIX = 0x0800;
inline constexpr UINT DT_HIDEPREFIX = 0x00100000;
inline constexpr UINT DT_END_ELLIPSIS = 0x8000;

inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;

// Draws Length code units of Text (up to the first null when Length is -1) in Rect with the
// context's font, text colour and background mode; clips to Rect unless DT_NOCLIP. A single
// '&' underlines the next character and "&&" draws one '&', unless DT_NOPREFIX. With
// DT_CALCRECT nothing is drawn: Rect's right and bottom edges are set to the text's extent.
// DT_WORDBREAK (without DT_SINGLELINE, with a Rect of positive width) breaks a line that is
// wider than Rect between words, and inside a word that is wider than Rect by itself; with
// DT_END_ELLIPSIS too, the lines that would run past Rect's bottom are left out and the last
// line drawn ends with an ellipsis (DT_CALCRECT still measures every line). Returns the height
// of the text drawn.
int32_t DrawTextW(HDC DC, const Char* Text, int32_t Length, TRect& Rect, UINT Format);

// One cell of a row of one-character texts: its left and right edges and its character (or
// surrogate pair), null-terminated.
struct TTextCell {
  int32_t Left = 0;
  int32_t Right = 0;
  Char Text[3] = {};
};
// Draws each cell's text exactly as DrawTextW(DC, Text, -1, {Left, Top, Right, Bottom},
// DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX) would, pixel for pixel, with far fewer calls into
// the text library: cells given left to right, sharing Top and Bottom.
void DrawTextCells(HDC DC, const std::vector<TTextCell>& Cells, int32_t Top, int32_t Bottom);

TColor SetTextColor(HDC DC, TColor Color);
TColor SetBkColor(HDC DC, TColor Color);
int SetBkMode(HDC DC, int Mode);
// Fills Rect with Color (a solid brush).
void FillRectColor(HDC DC, const TRect& Rect, TColor Color);
// A one-pixel border of Color along the inside of Rect.
void FrameRectColor(HDC DC, const TRect& Rect, TColor Color);
// The clip box in the context's logical coordinates.
TRect GetClipBox(HDC DC);
// A context that draws on DC's surface from DC's origin, its clip narrowed to Rect (DC's logical
// coordinates), for drawing that must stay inside an area without a picture of its own to draw
// on; null when nothing of Rect lies inside DC's clip. Free it with DeleteDC.
HDC CreateClippedDC(HDC DC, const TRect& Rect);
void DeleteDC(HDC DC);
// The width and height of one line of text in the context's font.
TSize GetTextExtent(HDC DC, std::u16string_view Text);
// Copies the source rectangle onto the destination rectangle, scaled to its size, leaving the
// destination unchanged where the source pixel has the colour Transparent. Fails (false,
// nothing drawn) for a missing context or a width or height that is not positive.
bool TransparentBlt(HDC Dest, int32_t X, int32_t Y, int32_t Width, int32_t Height, HDC Source,
                    int32_t SourceX, int32_t SourceY, int32_t SourceWidth, int32_t SourceHeight,
                    TColor Transparent);
// The raster operation of BitBlt that copies the source as it is.
inline constexpr DWORD SRCCOPY = 0x00CC0020;
// Copies the Width x Height pixels at (SourceX, SourceY) of Source onto (X, Y) of Dest as they
// are, inside Dest's clip (both in their context's logical coordinates). The two may draw on one
// surface, with rectangles that overlap: what is copied is the pixels as they were before the
// copy. Pixels of the rectangle that lie outside Source's surface leave Dest as it was. Fails
// (false, nothing copied) for a missing context, a width or height that is not positive, a Rop
// other than SRCCOPY, or surfaces that are not 32-bit images of one pixel format.
bool BitBlt(HDC Dest, int32_t X, int32_t Y, int32_t Width, int32_t Height, HDC Source,
            int32_t SourceX, int32_t SourceY, DWORD Rop);
// How many characters of Text the font (with fontconfig's fallbacks) has no glyph for.
int32_t CountUnknownGlyphs(const TFont* Font, const String& Text);
