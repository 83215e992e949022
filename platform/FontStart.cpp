// fontconfig's start: reading its configuration files and mapping its font caches costs several
// milliseconds, which a desktop program can spend on a thread of its own while the main thread
// makes its forms and their windows. The first use of a font waits for it.

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <thread>

#include "platform/detail/FontResource.h"

namespace {

// Fonts that Debian ships outside fontconfig's folders (the wine package's Tahoma among them)
// are added to the application's font set, so that forms designed for them find them.
void AddApplicationFontFolders() {
  static const char* const kFolders[] = {"/usr/share/wine/fonts"};
  for (const char* Folder : kFolders) {
    std::error_code Error;
    if (std::filesystem::is_directory(Folder, Error))
      FcConfigAppFontAddDir(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(Folder));
  }
}

// The configuration loaded (FcConfigGetCurrent starts it), the application's folders added, and
// one match made, which touches the pages of the mapped caches that every later match reads.
void PrepareFontconfig() {
  AddApplicationFontFolders();
  FcPattern* Pattern = FcNameParse(reinterpret_cast<const FcChar8*>("Sans"));
  FcConfigSubstitute(nullptr, Pattern, FcMatchPattern);
  FcDefaultSubstitute(Pattern);
  FcResult Result = FcResultNoMatch;
  if (FcPattern* Match = FcFontMatch(nullptr, Pattern, &Result)) FcPatternDestroy(Match);
  FcPatternDestroy(Pattern);
}

// Never destroyed: a program that ends before its first font still joins it (at exit), and a
// std::thread destroyed unjoined would end the program.
std::thread* Starter = nullptr;
bool Prepared = false;

}  // namespace

void StartFontSystem() {
  if (Prepared || Starter != nullptr) return;
  try {
    Starter = new std::thread(PrepareFontconfig);
  } catch (const std::system_error&) {
    return;  // no thread to be had: the first font prepares fontconfig itself
  }
  // fontconfig must not be torn down under the thread's feet by the program's end.
  std::atexit(WaitForFontSystem);
}

void WaitForFontSystem() {
  if (Prepared) return;
  Prepared = true;
  if (Starter != nullptr)
    Starter->join();
  else
    PrepareFontconfig();
}
