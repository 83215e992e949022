#pragma once
// A resolved font shared by every TFont with the same attributes: the Pango description, the
// line metrics, a cache of one-character widths (the edit measures every character at every
// paint) and the layouts of the texts drawn in it.

#include <pango/pangocairo.h>

#include <memory>
#include <string>
#include <unordered_map>

#include "platform/Graphics.h"
#include "platform/detail/TextLayoutCache.h"

struct FontResource {
  PangoFontDescription* Description = nullptr;
  int32_t Ascent = 0;   // pixels above the baseline of one line
  int32_t Descent = 0;  // pixels below it
  int32_t Height() const { return Ascent + Descent; }
  bool Underline = false;
  bool StrikeOut = false;
  std::unordered_map<char16_t, int32_t> CharWidths;
  PangoFontset* Fontset = nullptr;  // the fonts that the description resolves to, once asked
  PangoFont* HexBoxFont = nullptr;  // of them, the one that draws what no font has, once asked
  TextLayoutCache Layouts;
  ~FontResource();
};

// The largest em or cell height a font is made at, in pixels; a TFont may hold any Height.
inline constexpr int32_t kMaxFontPixels = 4096;

// The cached resource for the attributes; main thread only.
std::shared_ptr<FontResource> AcquireFont(const String& Name, int32_t Height, TFontStyles Style);

// The process's Pango context (fonts resolved through fontconfig, hinted metrics).
PangoContext* SharedPangoContext();

// A layout of Text in Font, with optional underline of one character (UTF-16 index, -1 none).
// The returned layout is owned by the caller (g_object_unref).
PangoLayout* CreateTextLayout(const FontResource& Font, std::u16string_view Text,
                              int32_t UnderlineIndex = -1);
// The advance width of Text in whole pixels.
int32_t MeasureTextWidth(FontResource& Font, std::u16string_view Text);
// The same for Text laid out in full, never from a glyph's advance: the reference that the
// quick measure of one character is checked against.
int32_t MeasureTextWidthByLayout(FontResource& Font, std::u16string_view Text);
