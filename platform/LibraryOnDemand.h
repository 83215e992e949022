#pragma once
// Shared libraries opened on first use instead of linked, so that a program which never needs
// one never maps it. A unit stands in for the library's functions it calls with definitions of
// the same names (hidden, so that they serve that unit's library alone), each of which calls
// the real function through OnDemandFunction.

#include <string>

// The library, opened (dlopen, local) if it is not open yet; null, with the loader's reason in
// Why when given, when it cannot be.
void* OpenLibraryOnDemand(const char* Library, std::string* Why = nullptr);

// The address of Name in Library. A caller that reaches here has decided it needs the library,
// so nothing sensible can go on without it: the program ends, naming both.
void* FindInLibraryOnDemand(const char* Library, const char* Name);

// Function's real counterpart in Library, found once; Function is the stand-in of that name.
template <auto Function>
auto OnDemandFunction(const char* Library, const char* Name) {
  static const auto Found =
      reinterpret_cast<decltype(Function)>(FindInLibraryOnDemand(Library, Name));
  return Found;
}
