// Xlib's input method reads the locale's Compose table when it opens, inside SDL_Init: for a
// UTF-8 locale about 5,700 lines, a fifth of the work before a program's first frame. Xlib can
// keep the parsed table in a cache and map it on the next start instead, but writes one only
// where the user made room for it (~/.compose-cache, or the folder XCOMPOSECACHE names), so
// hardly anyone has it. The backend points Xlib at a folder in the user's cache directory
// unless the user chose one; the table, its sequences and the input method stay Xlib's own.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/detail/Backend.h"

namespace {

bool IsDirectory(const std::string& Path) {
  struct stat Info {};
  return stat(Path.c_str(), &Info) == 0 && S_ISDIR(Info.st_mode);
}

// Makes each missing folder of Path (which ends in '/') for this user alone, as Xlib requires
// of a cache folder it writes to.
bool MakeFolders(const std::string& Path) {
  for (size_t Slash = Path.find('/', 1); Slash != std::string::npos;
       Slash = Path.find('/', Slash + 1)) {
    const std::string Folder = Path.substr(0, Slash);
    if (!IsDirectory(Folder) && mkdir(Folder.c_str(), 0700) != 0) return false;
  }
  return true;
}

}  // namespace

void UseComposeCache() {
  if (std::getenv("XCOMPOSECACHE") != nullptr) return;
  // Xlib keeps no user cache for root or for a program running with another user's rights.
  if (geteuid() == 0 || getuid() != geteuid() || getgid() != getegid()) return;
  const char* Home = std::getenv("HOME");
  if (Home == nullptr || *Home != '/') return;
  if (IsDirectory(std::string(Home) + "/.compose-cache")) return;  // Xlib's own place
  const char* CacheHome = std::getenv("XDG_CACHE_HOME");
  std::string Folder = CacheHome != nullptr && *CacheHome == '/' ? std::string(CacheHome)
                                                                 : std::string(Home) + "/.cache";
  Folder += "/tessaly/compose/";  // Xlib appends the file's name to it as it is
  if (MakeFolders(Folder)) setenv("XCOMPOSECACHE", Folder.c_str(), 0);
}
