/*
 * Laid-out texts are kept in a map with their measurements, so that a text asked for again need
 * not be shaped again. Acquire has DropIfStale empty the map when the shared Pango context has
 * changed, then returns the stored layout or makes and stores a new one. The map holds one
 * reference to each stored layout and the caller receives another, which it must release.
 */
#include "platform/detail/TextLayoutCache.h"

#include "platform/detail/FontResource.h"

TextLayoutCache::~TextLayoutCache() {
  Clear();
}

void TextLayoutCache::Clear() {
  for (auto& [Key, Cached] : FEntries)
    g_object_unref(Cached.Layout);
  FEntries.clear();
}

// A caller with many texts can run this once and then pass SerialChecked to each Acquire.
void TextLayoutCache::DropIfStale() {
  const guint Serial = pango_context_get_serial(SharedPangoContext());
  if (Serial == FContextSerial) return;
  Clear();
  FContextSerial = Serial;
}

PangoLayout* TextLayoutCache::Acquire(const FontResource& Font, std::u16string_view Text,
                                      int32_t UnderlineIndex, TextLayoutFacts& Facts,
                                      bool SerialChecked) {
  if (UnderlineIndex < 0 || static_cast<size_t>(UnderlineIndex) >= Text.size())
    UnderlineIndex = -1;  // CreateTextLayout ignores it as well
  const auto LayOut = [&] {
    PangoLayout* Layout = CreateTextLayout(Font, Text, UnderlineIndex);
    pango_layout_get_pixel_size(Layout, &Facts.Width, &Facts.Height);
    Facts.Baseline = pango_layout_get_baseline(Layout);
    pango_layout_get_extents(Layout, &Facts.Ink, nullptr);
    PangoRectangle Line{};
    if (PangoLayoutLine* First = pango_layout_get_line_readonly(Layout, 0))
      pango_layout_line_get_extents(First, nullptr, &Line);
    Facts.FirstLineX = Line.x;
    Facts.HasUnknownGlyphs = pango_layout_get_unknown_glyphs_count(Layout) != 0;
    return Layout;
  };
  // An overlong text is never stored, so the caller holds the sole reference.
  if (Text.size() > kMaxLength) return LayOut();

  if (!SerialChecked) DropIfStale();
  std::u16string Key;
  Key.reserve(Text.size() + 1);
  Key.append(Text);
  // No underline (-1) becomes 0 and index 4 becomes 5. The number is always the last unit, so it
  // cannot be mistaken for text.
  Key.push_back(static_cast<char16_t>(UnderlineIndex + 1));
  if (auto Found = FEntries.find(Key); Found != FEntries.end()) {
    Facts = Found->second.Facts;
    return static_cast<PangoLayout*>(g_object_ref(Found->second.Layout));
  }
  // A full map is emptied whole; layouts still held by callers survive through their own
  // references.
  if (FEntries.size() >= kMaxEntries) Clear();
  PangoLayout* Layout = LayOut();
  FEntries.emplace(std::move(Key), Entry{Layout, Facts});
  return static_cast<PangoLayout*>(g_object_ref(Layout));
}
