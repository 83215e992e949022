#include "platform/TextBoundaries.h"

#include <pango/pango.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int32_t kFirstReach = 2048;

int32_t LengthOf(const String& S) {
  return static_cast<int32_t>(S.size());
}

bool IsHigh(Char C) {
  return C >= 0xD800 && C <= 0xDBFF;
}
bool IsLow(Char C) {
  return C >= 0xDC00 && C <= 0xDFFF;
}

// A position moved back out of a surrogate pair.
int32_t OutOfPair(const String& S, int32_t P) {
  if (P > 0 && P < LengthOf(S) && IsLow(S[static_cast<size_t>(P)]) &&
      IsHigh(S[static_cast<size_t>(P) - 1]))
    return P - 1;
  return P;
}

// The boundaries of S[From, To): for each position (in UTF-16 units, From .. To) whether a
// word starts or ends there. A pair is one character for Pango; a lone surrogate is encoded
// as U+FFFD, one character too.
struct Boundaries {
  int32_t From = 0;
  std::vector<uint8_t> Kind;  // per position: bit 0 a word start, bit 1 a word end
  bool StartAt(int32_t P) const { return (Kind[static_cast<size_t>(P - From)] & 1) != 0; }
  bool EndAt(int32_t P) const { return (Kind[static_cast<size_t>(P - From)] & 2) != 0; }
};

Boundaries Analyse(const String& S, int32_t From, int32_t To) {
  std::string Utf8;
  std::vector<int32_t> Positions;  // the UTF-16 position of each character
  Utf8.reserve(static_cast<size_t>(To - From) * 3);
  for (int32_t I = From; I < To;) {
    Positions.push_back(I);
    char32_t C = S[static_cast<size_t>(I)];
    int32_t Units = 1;
    if (IsHigh(S[static_cast<size_t>(I)]) && I + 1 < To && IsLow(S[static_cast<size_t>(I) + 1])) {
      C = 0x10000 + ((C - 0xD800) << 10) + (S[static_cast<size_t>(I) + 1] - 0xDC00);
      Units = 2;
    } else if (IsHigh(S[static_cast<size_t>(I)]) || IsLow(S[static_cast<size_t>(I)])) {
      C = 0xFFFD;
    }
    char Bytes[6];
    const int N = g_unichar_to_utf8(C == 0 ? 0x20 : C, Bytes);  // a NUL would end the text
    Utf8.append(Bytes, static_cast<size_t>(N));
    I += Units;
  }
  Positions.push_back(To);
  std::vector<PangoLogAttr> Attrs(Positions.size());
  pango_get_log_attrs(Utf8.data(), static_cast<int>(Utf8.size()), -1, pango_language_get_default(),
                      Attrs.data(), static_cast<int>(Attrs.size()));
  Boundaries Result;
  Result.From = From;
  Result.Kind.assign(static_cast<size_t>(To - From) + 1, 0);
  for (size_t C = 0; C < Positions.size(); ++C) {
    uint8_t& K = Result.Kind[static_cast<size_t>(Positions[C] - From)];
    K = static_cast<uint8_t>((Attrs[C].is_word_start ? 1 : 0) | (Attrs[C].is_word_end ? 2 : 0));
  }
  return Result;
}

// Analyses ever wider windows around P until Find answers with a position that is not an edge
// the window made (a window's edge inside the text is no real boundary).
template <class Finder>
int32_t Search(const String& S, int32_t P, Finder Find) {
  const int32_t Len = LengthOf(S);
  for (int64_t Reach = kFirstReach;; Reach *= 2) {
    const auto From = OutOfPair(S, static_cast<int32_t>(std::max<int64_t>(0, P - Reach)));
    const auto To = OutOfPair(S, static_cast<int32_t>(std::min<int64_t>(Len, P + Reach)));
    const Boundaries B = Analyse(S, From, To);
    const int32_t Found = Find(B, From, To);
    const bool Whole = From == 0 && To == Len;
    if (Whole || (Found > From && Found < To) || (Found == 0 && From == 0) ||
        (Found == Len && To == Len))
      return Found;
  }
}

}  // namespace

int32_t TextPrevWordStart(const String& S, int32_t P) {
  P = OutOfPair(S, std::clamp(P, 0, LengthOf(S)));
  if (P == 0) return 0;
  return Search(S, P, [P](const Boundaries& B, int32_t From, int32_t) {
    for (int32_t Q = P - 1; Q > From; --Q)
      if (B.StartAt(Q)) return Q;
    return From;
  });
}

int32_t TextNextWordEnd(const String& S, int32_t P) {
  const int32_t Len = LengthOf(S);
  P = OutOfPair(S, std::clamp(P, 0, Len));
  if (P == Len) return Len;
  return Search(S, P, [P](const Boundaries& B, int32_t, int32_t To) {
    for (int32_t Q = P + 1; Q < To; ++Q)
      if (B.EndAt(Q)) return Q;
    return To;
  });
}

std::pair<int32_t, int32_t> TextWordAt(const String& S, int32_t I) {
  const int32_t Len = LengthOf(S);
  if (I < 0) I = 0;
  if (I >= Len) return {Len, Len};
  I = OutOfPair(S, I);
  const auto IsBoundary = [](const Boundaries& B, int32_t Q) { return B.StartAt(Q) || B.EndAt(Q); };
  const int32_t Start = Search(S, I, [&](const Boundaries& B, int32_t From, int32_t) {
    for (int32_t Q = I; Q > From; --Q)
      if (IsBoundary(B, Q)) return Q;
    return From;
  });
  const int32_t End = Search(S, I, [&](const Boundaries& B, int32_t, int32_t To) {
    for (int32_t Q = I + 1; Q < To; ++Q)
      if (IsBoundary(B, Q)) return Q;
    return To;
  });
  return {Start, End};
}
