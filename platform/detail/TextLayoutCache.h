#pragma once
// Laid-out texts of one font, kept between paints. Controls draw the same captions and the same
// characters at every repaint (an edit box draws its visible text one character at a time), and
// laying a text out (itemising, shaping, breaking) costs several times what drawing it does.

#include <pango/pango.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

struct FontResource;

// What drawing a laid-out text needs besides the layout, found once when it is laid out.
struct TextLayoutFacts {
  int32_t Width = 0;              // pixels
  int32_t Height = 0;             // pixels
  int Baseline = 0;               // Pango units
  PangoRectangle Ink{};           // the ink extents, Pango units
  int FirstLineX = 0;             // the first line's logical left edge, Pango units
  bool HasUnknownGlyphs = false;  // a hex box is drawn, whose frame lies outside Ink
};

class TextLayoutCache {
 public:
  TextLayoutCache() = default;
  TextLayoutCache(const TextLayoutCache&) = delete;
  TextLayoutCache& operator=(const TextLayoutCache&) = delete;
  ~TextLayoutCache();

  // The layout of Text in Font with the UTF-16 unit at UnderlineIndex underlined (-1: none),
  // as CreateTextLayout makes it, with what is known of it (its size, baseline and ink). The
  // caller receives a reference of its own (g_object_unref) to a layout that others may share:
  // it must not change it, and copies it to change it. A caller that acquires many layouts in
  // one drawing calls DropIfStale once before them and passes SerialChecked: asking Pango
  // whether its fonts changed costs about as much as finding a layout.
  PangoLayout* Acquire(const FontResource& Font, std::u16string_view Text, int32_t UnderlineIndex,
                       TextLayoutFacts& Facts, bool SerialChecked = false);
  // Forgets every layout when the Pango context's fonts or options changed since they were made.
  void DropIfStale();

  // Texts longer than this are laid out afresh at every call: they are rarely drawn twice, and
  // their layouts are large.
  static constexpr size_t kMaxLength = 128;
  // The cache is emptied when it would hold more layouts than this.
  static constexpr size_t kMaxEntries = 512;

 private:
  struct Entry {
    PangoLayout* Layout = nullptr;
    TextLayoutFacts Facts;
  };
  void Clear();

  // Keyed by the text followed by one unit holding the underlined index plus one.
  std::unordered_map<std::u16string, Entry> FEntries;
  // The Pango context's serial when the entries were laid out: a change of fonts or options
  // changes it and makes every entry stale.
  guint FContextSerial = 0;
};
