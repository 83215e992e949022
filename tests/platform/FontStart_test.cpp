// fontconfig started on its own thread, as a desktop program's window system start does it:
// each case runs in a process of its own (ctest), so the start below is the process's first
// use of fontconfig and the thread really runs beside the test's main thread.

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

// The application's font folder (Tahoma, shipped outside fontconfig's folders) is added by the
// thread; a font asked for meanwhile on the main thread waits for it and finds the family.
TEST(FontStart, TheApplicationsFontsAreFoundWhenTheStartRanOnItsThread) {
  StartFontSystem();
  StartFontSystem();  // a second start is no second thread
  EXPECT_EQ(ResolvedFamily(u"Tahoma"), "Tahoma");
  const auto Font = AcquireFont(u"Tahoma", -11, {});
  EXPECT_GT(MeasureTextWidth(*Font, u"Tessaly"), 0);
  EXPECT_GT(Font->Height(), 0);
}

// Waiting without a start prepares fontconfig on the caller's thread, with the same fonts.
TEST(FontStart, AWaitWithoutAStartPreparesTheFontsItself) {
  WaitForFontSystem();
  StartFontSystem();  // too late to start: nothing happens
  EXPECT_EQ(ResolvedFamily(u"Tahoma"), "Tahoma");
}

}  // namespace
