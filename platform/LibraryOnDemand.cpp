/*
 * Opens shared libraries at run time and finds functions in them, ending the program when a
 * required one cannot be had.
 */
#include "platform/LibraryOnDemand.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

void* OpenLibraryOnDemand(const char* Library, std::string* Why) {
  void* Opened = dlopen(Library, RTLD_NOW | RTLD_LOCAL);
  if (Opened == nullptr && Why != nullptr) {
    const char* Error = dlerror();
    *Why = Error != nullptr ? Error : Library;
  }
  return Opened;
}

void* FindInLibraryOnDemand(const char* Library, const char* Name) {
  std::string Why;
  // Never closed again, so the address found stays valid; opening an already open library only
  // raises dlopen's count.
  void* Opened = OpenLibraryOnDemand(Library, &Why);
  void* Found = Opened != nullptr ? dlsym(Opened, Name) : nullptr;
  if (Found == nullptr) {
    std::fprintf(stderr, "Tessaly: %s is needed (%s): %s\n", Library, Name,
                 Opened != nullptr ? "symbol missing" : Why.c_str());
    std::abort();
  }
  return Found;
}
