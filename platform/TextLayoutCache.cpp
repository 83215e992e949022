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

PangoLayout* TextLayoutCache::Acquire(const FontResource& Font, std::u16string_view Text,
                                      int32_t UnderlineIndex, int32_t& Width, int32_t& Height,
                                      int& Baseline) {
  if (UnderlineIndex < 0 || static_cast<size_t>(UnderlineIndex) >= Text.size())
    UnderlineIndex = -1;  // CreateTextLayout ignores it as well
  const auto LayOut = [&] {
    PangoLayout* Layout = CreateTextLayout(Font, Text, UnderlineIndex);
    pango_layout_get_pixel_size(Layout, &Width, &Height);
    Baseline = pango_layout_get_baseline(Layout);
    return Layout;
  };
  if (Text.size() > kMaxLength) return LayOut();

  const guint Serial = pango_context_get_serial(SharedPangoContext());
  if (Serial != FContextSerial) {
    Clear();
    FContextSerial = Serial;
  }
  std::u16string Key;
  Key.reserve(Text.size() + 1);
  Key.append(Text);
  Key.push_back(static_cast<char16_t>(UnderlineIndex + 1));
  if (auto Found = FEntries.find(Key); Found != FEntries.end()) {
    Width = Found->second.Width;
    Height = Found->second.Height;
    Baseline = Found->second.Baseline;
    return static_cast<PangoLayout*>(g_object_ref(Found->second.Layout));
  }
  if (FEntries.size() >= kMaxEntries) Clear();
  PangoLayout* Layout = LayOut();
  FEntries.emplace(std::move(Key), Entry{Layout, Width, Height, Baseline});
  return static_cast<PangoLayout*>(g_object_ref(Layout));
}
