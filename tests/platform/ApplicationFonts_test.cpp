// The application's font folders: each case runs in a process of its own (ctest), so the font
// below is the process's first use of fontconfig, which adds the folders as it starts.

#include <gtest/gtest.h>

#include <string>

#include "platform/detail/FontResource.h"

namespace {

// The family Pango resolves Name to, through the process's shared context.
std::string ResolvedFamily(const char16_t* Name) {
  const auto Font = AcquireFont(Name, -11, {});
  PangoFont* Loaded = pango_context_load_font(SharedPangoContext(), Font->Description);
  if (Loaded == nullptr) return {};
  PangoFontDescription* Described = pango_font_describe(Loaded);
  const char* Family = pango_font_description_get_family(Described);
  std::string Result = Family != nullptr ? Family : "";
  pango_font_description_free(Described);
  g_object_unref(Loaded);
  return Result;
}

// Tahoma, shipped outside fontconfig's folders, is found by the first font the process asks for.
TEST(ApplicationFonts, AFontShippedOutsideFontconfigsFoldersIsFoundByTheFirstFont) {
  EXPECT_EQ(ResolvedFamily(u"Tahoma"), "Tahoma");
  const auto Font = AcquireFont(u"Tahoma", -11, {});
  EXPECT_GT(MeasureTextWidth(*Font, u"Tessaly"), 0);
  EXPECT_GT(Font->Height(), 0);
}

}  // namespace
