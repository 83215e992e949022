#pragma once
// Random mutations of a good form file, for the readers' fuzz tests: characters replaced,
// removed and inserted, and pieces of the file copied elsewhere (repeated names, deeper
// nesting). TESSALY_FORM_FUZZ_CASES sets how many cases a run tries, for a long run by hand.

#include <cstdlib>
#include <random>
#include <string>

inline int FormFuzzCases(int Default) {
  const char* Setting = std::getenv("TESSALY_FORM_FUZZ_CASES");
  const int Cases = Setting != nullptr ? std::atoi(Setting) : 0;
  return Cases > 0 ? Cases : Default;
}

inline std::string MutatedFormFile(std::string Text, std::mt19937& Random) {
  static const std::string Alphabet = "{}[]\":,0123456789-.eEtrufalsn \\\nabcXYZ";
  const int Edits = 1 + static_cast<int>(Random() % 4);
  for (int E = 0; E < Edits && !Text.empty(); ++E) {
    const size_t At = Random() % Text.size();
    switch (Random() % 4) {
      case 0: Text[At] = Alphabet[Random() % Alphabet.size()]; break;
      case 1: Text.erase(At, 1 + Random() % 8); break;
      case 2: Text.insert(At, 1, Alphabet[Random() % Alphabet.size()]); break;
      default: {
        const size_t From = Random() % Text.size();
        Text.insert(At, Text.substr(From, 1 + Random() % 40));
      }
    }
  }
  return Text;
}
