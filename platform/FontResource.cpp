#include "platform/detail/FontResource.h"

#include <fontconfig/fontconfig.h>
#include <hb-ot.h>
#include <hb.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <tuple>

#if defined(__SANITIZE_ADDRESS__)
// fontconfig keeps its configuration and the patterns it matched for the life of the process,
// behind pointers that LeakSanitizer cannot follow: they are not leaks of this program. Nor are
// the buffers libdbus allocates when SDL_Init connects to the bus: libdbus keeps them until
// dbus_shutdown, which SDL leaves alone because other users of the library may share them.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libdbus-1.so\n";
}
#endif

namespace {

// Fonts that Debian ships outside fontconfig's folders (the wine package's Tahoma among them)
// are added to the application's font set, so that forms designed for them find them. This
// also starts fontconfig (its configuration and caches), on the main thread at the first font:
// started on a thread of its own beside the window system's start, it gained no first-frame
// time on two busy cores and cost a second malloc arena (about 80 KiB more peak memory).
void AddApplicationFontFolders() {
  static const char* const kFolders[] = {"/usr/share/wine/fonts"};
  for (const char* Folder : kFolders) {
    std::error_code Error;
    if (std::filesystem::is_directory(Folder, Error))
      FcConfigAppFontAddDir(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(Folder));
  }
}

// Warns once per family that fontconfig has to substitute.
void WarnIfSubstituted(const std::string& Family) {
  static std::set<std::string> Warned;
  if (Family.empty() || Warned.count(Family) != 0) return;
  FcPattern* Pattern = FcNameParse(reinterpret_cast<const FcChar8*>(""));
  FcPatternAddString(Pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(Family.c_str()));
  FcConfigSubstitute(nullptr, Pattern, FcMatchPattern);
  FcDefaultSubstitute(Pattern);
  FcResult Result = FcResultNoMatch;
  FcPattern* Match = FcFontMatch(nullptr, Pattern, &Result);
  std::string Found;
  if (Match != nullptr) {
    FcChar8* Name = nullptr;
    if (FcPatternGetString(Match, FC_FAMILY, 0, &Name) == FcResultMatch)
      Found = reinterpret_cast<const char*>(Name);
    FcPatternDestroy(Match);
  }
  FcPatternDestroy(Pattern);
  if (strcasecmp(Found.c_str(), Family.c_str()) != 0) {
    Warned.insert(Family);
    std::fprintf(stderr, "warning: font family \"%s\" is not installed; using \"%s\"\n",
                 Family.c_str(), Found.c_str());
  }
}

int32_t PixelsFromPango(int Units) {
  return static_cast<int32_t>(std::lround(Units / double(PANGO_SCALE)));
}

}  // namespace

FontResource::~FontResource() {
  if (Description != nullptr) pango_font_description_free(Description);
  if (HexBoxFont != nullptr) g_object_unref(HexBoxFont);
  if (Fontset != nullptr) g_object_unref(Fontset);
}

PangoContext* SharedPangoContext() {
  static PangoContext* Context = [] {
    AddApplicationFontFolders();
    PangoFontMap* Map = pango_cairo_font_map_get_default();
    PangoContext* Created = pango_font_map_create_context(Map);
    cairo_font_options_t* Options = cairo_font_options_create();
    cairo_font_options_set_antialias(Options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(Options, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(Options, CAIRO_HINT_METRICS_ON);
    pango_cairo_context_set_font_options(Created, Options);
    cairo_font_options_destroy(Options);
    pango_cairo_context_set_resolution(Created, 96.0);
    return Created;
  }();
  return Context;
}

std::shared_ptr<FontResource> AcquireFont(const String& Name, int32_t Height, TFontStyles Style) {
  using Key = std::tuple<String, int32_t, uint64_t>;
  static std::map<Key, std::weak_ptr<FontResource>> Cache;
  const Key CacheKey{Name, Height, Style.Bits()};
  if (auto Found = Cache[CacheKey].lock()) return Found;

  PangoContext* Context = SharedPangoContext();
  auto Font = std::make_shared<FontResource>();
  const std::string Family = StringToUtf8(Name);
  WarnIfSubstituted(Family);
  Font->Description = pango_font_description_new();
  pango_font_description_set_family(Font->Description, Family.empty() ? "Sans" : Family.c_str());
  pango_font_description_set_weight(
      Font->Description, Style.Contains(fsBold) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(
      Font->Description, Style.Contains(fsItalic) ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  Font->Underline = Style.Contains(fsUnderline);
  Font->StrikeOut = Style.Contains(fsStrikeOut);

  // A negative height is the em size; a positive one is the cell height (ascent + descent),
  // reached by scaling the em size by the font's own ratio. Heights beyond kMaxFontPixels
  // either way are drawn at it: Pango holds sizes in 1/1024 pixel in an int, and each glyph is
  // rasterised whole.
  const int32_t Pixels =
      Height == 0
          ? 11
          : static_cast<int32_t>(std::min<int64_t>(std::abs(int64_t{Height}), kMaxFontPixels));
  pango_font_description_set_absolute_size(Font->Description, Pixels * PANGO_SCALE);
  PangoFontMetrics* Metrics = pango_context_get_metrics(Context, Font->Description, nullptr);
  if (Height > 0) {
    const double Cell =
        (pango_font_metrics_get_ascent(Metrics) + pango_font_metrics_get_descent(Metrics)) /
        double(PANGO_SCALE);
    if (Cell > 0) {
      pango_font_metrics_unref(Metrics);
      pango_font_description_set_absolute_size(Font->Description,
                                               double(Pixels) * Pixels / Cell * PANGO_SCALE);
      Metrics = pango_context_get_metrics(Context, Font->Description, nullptr);
    }
  }
  Font->Ascent = PixelsFromPango(pango_font_metrics_get_ascent(Metrics));
  Font->Descent = PixelsFromPango(pango_font_metrics_get_descent(Metrics));
  pango_font_metrics_unref(Metrics);
  Cache[CacheKey] = Font;
  return Font;
}

PangoLayout* CreateTextLayout(const FontResource& Font, std::u16string_view Text,
                              int32_t UnderlineIndex) {
  PangoLayout* Layout = pango_layout_new(SharedPangoContext());
  pango_layout_set_font_description(Layout, Font.Description);
  pango_layout_set_single_paragraph_mode(Layout, TRUE);
  const std::string Utf8 = StringToUtf8(Text);
  pango_layout_set_text(Layout, Utf8.data(), static_cast<int>(Utf8.size()));
  PangoAttrList* Attributes = pango_attr_list_new();
  if (Font.Underline)
    pango_attr_list_insert(Attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
  if (Font.StrikeOut) pango_attr_list_insert(Attributes, pango_attr_strikethrough_new(TRUE));
  if (UnderlineIndex >= 0 && static_cast<size_t>(UnderlineIndex) < Text.size()) {
    const size_t Start = StringToUtf8(Text.substr(0, static_cast<size_t>(UnderlineIndex))).size();
    size_t Units = 1;
    if (Text[static_cast<size_t>(UnderlineIndex)] >= 0xD800 &&
        Text[static_cast<size_t>(UnderlineIndex)] <= 0xDBFF)
      Units = 2;
    const size_t End =
        Start + StringToUtf8(Text.substr(static_cast<size_t>(UnderlineIndex), Units)).size();
    PangoAttribute* Underline = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
    Underline->start_index = static_cast<guint>(Start);
    Underline->end_index = static_cast<guint>(End);
    pango_attr_list_insert(Attributes, Underline);
  }
  pango_layout_set_attributes(Layout, Attributes);
  pango_attr_list_unref(Attributes);
  return Layout;
}

namespace {

// Characters whose one-character layout is its font's glyph advance, as checked against full
// layouts for every code point of the first four planes in the fonts the project ships:
// no control, format or mark (nor a glyph its font classes as a mark), no emoji, no space but
// U+0020 (Pango gives the other spaces widths of its own), no noncharacter or special, nothing of
// the general punctuation block, and not the two vowels that Thai and Lao shaping splits in two
// (SARA AM).
bool HasPlainAdvance(char32_t C) {
  if (C >= 0x40000 || (C >= 0xD800 && C < 0xE000)) return false;
  // Pango itemises emoji apart and may draw them in another font than the fallback picks: the
  // blocks where they lie go to the shaper.
  if ((C >= 0x2300 && C < 0x2400) || (C >= 0x25A0 && C < 0x27C0) || (C >= 0x2B00 && C < 0x2C00) ||
      (C >= 0x1F000 && C < 0x1FC00))
    return false;
  if ((C >= 0x2000 && C < 0x2070) || (C >= 0xFFF0 && C < 0x10000) || (C >= 0xFDD0 && C < 0xFDF0) ||
      (C & 0xFFFE) == 0xFFFE || C == 0x0E33 || C == 0x0EB3)
    return false;
  switch (g_unichar_type(C)) {
    case G_UNICODE_CONTROL:
    case G_UNICODE_FORMAT:
    case G_UNICODE_SURROGATE:
    case G_UNICODE_NON_SPACING_MARK:
    case G_UNICODE_SPACING_MARK:
    case G_UNICODE_ENCLOSING_MARK:
    case G_UNICODE_LINE_SEPARATOR:
    case G_UNICODE_PARAGRAPH_SEPARATOR: return false;
    case G_UNICODE_SPACE_SEPARATOR: return C == u' ';
    default: return !g_unichar_iszerowidth(C);
  }
}

// Whether any font that fontconfig knows has C: the union of every font's coverage, made once
// (the first character beyond Latin-1 asks for it; typing in the Latin scripts never does).
bool AnyFontCovers(char32_t C) {
  static FcCharSet* const Union = [] {
    SharedPangoContext();  // the application's font folders join the set first
    FcCharSet* All = FcCharSetCreate();
    FcPattern* Any = FcPatternCreate();
    FcObjectSet* Coverage = FcObjectSetBuild(FC_CHARSET, nullptr);
    if (FcFontSet* Fonts = FcFontList(FcConfigGetCurrent(), Any, Coverage)) {
      for (int I = 0; I < Fonts->nfont; ++I) {
        FcCharSet* Set = nullptr;
        if (FcPatternGetCharSet(Fonts->fonts[I], FC_CHARSET, 0, &Set) == FcResultMatch)
          FcCharSetMerge(All, Set, nullptr);
      }
      FcFontSetDestroy(Fonts);
    }
    FcObjectSetDestroy(Coverage);
    FcPatternDestroy(Any);
    return All;
  }();
  return FcCharSetHasChar(Union, C) != FcFalse;
}

// The width of the one character C from the font that Pango's fallback picks for it: its
// glyph's advance, or the hex box Pango draws when no font has it, rounded as the layout
// rounds glyph positions. Skips the layout's itemising, shaping and line breaking, which cost
// tens of microseconds per character (a paste of many different characters measures each).
bool QuickCharacterWidth(FontResource& Font, char32_t C, int32_t& Width) {
  if (!HasPlainAdvance(C)) return false;
  PangoContext* Context = SharedPangoContext();
  if (Font.Fontset == nullptr)
    Font.Fontset =
        pango_font_map_load_fontset(pango_context_get_font_map(Context), Context, Font.Description,
                                    pango_context_get_language(Context));
  if (Font.Fontset == nullptr) return false;
  PangoFont* Chosen = nullptr;
  if (C >= 0x100 && !AnyFontCovers(C)) {
    // Pango walks every fallback font before it settles on the one it draws hex boxes in,
    // which is the same one for every character that no font has.
    if (Font.HexBoxFont == nullptr) Font.HexBoxFont = pango_fontset_get_font(Font.Fontset, C);
    if (Font.HexBoxFont != nullptr) Chosen = PANGO_FONT(g_object_ref(Font.HexBoxFont));
  } else {
    Chosen = pango_fontset_get_font(Font.Fontset, C);
  }
  if (Chosen == nullptr) return false;
  hb_font_t* Shaper = pango_font_get_hb_font(Chosen);
  hb_codepoint_t Glyph = 0;
  int Advance = 0;
  if (Shaper != nullptr && hb_font_get_nominal_glyph(Shaper, C, &Glyph)) {
    // The shaper gives a glyph that its font classes as a mark no advance of its own.
    if (hb_ot_layout_get_glyph_class(hb_font_get_face(Shaper), Glyph) ==
        HB_OT_LAYOUT_GLYPH_CLASS_MARK) {
      g_object_unref(Chosen);
      return false;
    }
    Advance = hb_font_get_glyph_h_advance(Shaper, Glyph);
  } else {
    // A character that no font has whole may be shaped from its canonical parts, which other
    // fonts may have: the layout knows.
    gunichar First = 0, Second = 0;
    if (g_unichar_decompose(C, &First, &Second)) {
      g_object_unref(Chosen);
      return false;
    }
    PangoRectangle Logical;
    pango_font_get_glyph_extents(Chosen, PANGO_GET_UNKNOWN_GLYPH(C), nullptr, &Logical);
    Advance = Logical.width;
  }
  g_object_unref(Chosen);
  Width = PANGO_PIXELS_CEIL(PANGO_UNITS_ROUND(Advance));
  return true;
}

// Characters whose one-character layout differs from their shaped glyphs: the layout expands
// a tab to a tab stop, breaks the line at a line or paragraph separator and may show the
// hyphenation point as a hyphen.
bool OnlyTheLayoutMeasures(char32_t C) {
  return C == u'\t' || (C >= 0x2027 && C <= 0x2029);
}

// The width of the one character C as the layout shapes it (itemised into its font and shaped
// with HarfBuzz, positions rounded as the layout rounds them) without the layout's own work:
// marks, formats, spaces and the rest that the glyph advance alone does not give. A few times
// cheaper than a layout; checked equal to it for every code point of the first four planes.
int32_t ShapedCharacterWidth(const FontResource& Font, std::u16string_view Text) {
  const std::string Utf8 = StringToUtf8(Text);
  PangoAttrList* Attributes = pango_attr_list_new();
  pango_attr_list_insert(Attributes, pango_attr_font_desc_new(Font.Description));
  GList* Items = pango_itemize(SharedPangoContext(), Utf8.data(), 0, static_cast<int>(Utf8.size()),
                               Attributes, nullptr);
  PangoGlyphString* Glyphs = pango_glyph_string_new();
  int Units = 0;
  for (GList* Link = Items; Link != nullptr; Link = Link->next) {
    auto* Item = static_cast<PangoItem*>(Link->data);
    pango_shape_with_flags(Utf8.data() + Item->offset, Item->length, Utf8.data(),
                           static_cast<int>(Utf8.size()), &Item->analysis, Glyphs,
                           PANGO_SHAPE_ROUND_POSITIONS);
    Units += pango_glyph_string_get_width(Glyphs);
    pango_item_free(Item);
  }
  g_list_free(Items);
  pango_glyph_string_free(Glyphs);
  pango_attr_list_unref(Attributes);
  return PANGO_PIXELS_CEIL(Units);
}

// The code point of a text of one character, or 0.
char32_t OnlyCharacter(std::u16string_view Text) {
  if (Text.size() == 1) return Text[0];
  if (Text.size() == 2 && Text[0] >= 0xD800 && Text[0] <= 0xDBFF && Text[1] >= 0xDC00 &&
      Text[1] <= 0xDFFF)
    return 0x10000 + ((char32_t(Text[0]) - 0xD800) << 10) + (char32_t(Text[1]) - 0xDC00);
  return 0;
}

}  // namespace

int32_t MeasureTextWidthByLayout(FontResource& Font, std::u16string_view Text) {
  if (Text.empty()) return 0;
  PangoLayout* Layout = CreateTextLayout(Font, Text);
  int Width = 0, Height = 0;
  pango_layout_get_pixel_size(Layout, &Width, &Height);
  g_object_unref(Layout);
  return Width;
}

int32_t MeasureTextWidth(FontResource& Font, std::u16string_view Text) {
  if (Text.empty()) return 0;
  if (Text.size() == 1) {
    auto Cached = Font.CharWidths.find(Text[0]);
    if (Cached != Font.CharWidths.end()) return Cached->second;
  }
  int32_t Width = 0;
  const char32_t Only = OnlyCharacter(Text);
  if (Only == 0 || OnlyTheLayoutMeasures(Only))
    Width = MeasureTextWidthByLayout(Font, Text);
  else if (!QuickCharacterWidth(Font, Only, Width))
    Width = ShapedCharacterWidth(Font, Text);
  if (Text.size() == 1) Font.CharWidths.emplace(Text[0], Width);
  return Width;
}
