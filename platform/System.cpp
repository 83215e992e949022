/*
 * Computes with rectangles, builds the general exception's two texts and converts strings between
 * UTF-8 and UTF-16. Both directions of conversion work on one code point at a time: a decoder loop
 * assembles it from bytes or surrogates, and an Append helper encodes it at the end of the output.
 * The helpers check nothing, so the loops replace ill-formed input before calling them. Exception
 * relies on this conversion for its UTF-8 text.
 */
#include "platform/System.h"

#include <algorithm>

TRect IntersectRects(const TRect& A, const TRect& B) {
  TRect Result{std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right),
               std::min(A.Bottom, B.Bottom)};
  // Rectangles that do not meet give crossed edges: spans 0..10 and 20..30 yield Left 20 and Right
  // 10.
  if (Result.IsEmpty()) return {};
  return Result;
}

bool OffsetRect(TRect& Rect, int32_t DX, int32_t DY) {
  // Each edge is clamped by itself, so a rectangle pushed against the limit loses width: edges
  // 2147483640 and 2147483647 moved by 5 become 2147483645 and 2147483647.
  Rect.Left = ClampToInt32(int64_t{Rect.Left} + DX);
  Rect.Right = ClampToInt32(int64_t{Rect.Right} + DX);
  Rect.Top = ClampToInt32(int64_t{Rect.Top} + DY);
  Rect.Bottom = ClampToInt32(int64_t{Rect.Bottom} + DY);
  return true;
}

bool PtInRect(const TRect& Rect, TPoint P) {
  return P.X >= Rect.Left && P.X < Rect.Right && P.Y >= Rect.Top && P.Y < Rect.Bottom;
}

// FUtf8 must be converted from FMessage, as Message has been moved from by then; this needs
// FMessage declared before FUtf8.
Exception::Exception(String Message)
    : FMessage(std::move(Message)), FUtf8(StringToUtf8(FMessage)) {}

namespace {

constexpr char16_t kReplacement = u'\uFFFD';

void AppendUtf16(String& Out, char32_t CodePoint) {
  if (CodePoint < 0x10000) {
    Out.push_back(static_cast<char16_t>(CodePoint));
  } else {
    // U+1F600 leaves 0xF600 here: its upper ten bits, 0x3D, give 0xD83D and its lower ten, 0x200,
    // give 0xDE00.
    CodePoint -= 0x10000;
    Out.push_back(static_cast<char16_t>(0xD800 + (CodePoint >> 10)));
    Out.push_back(static_cast<char16_t>(0xDC00 + (CodePoint & 0x3FF)));
  }
}

void AppendUtf8(std::string& Out, char32_t CodePoint) {
  if (CodePoint < 0x80) {
    Out.push_back(static_cast<char>(CodePoint));
  } else if (CodePoint < 0x800) {
    Out.push_back(static_cast<char>(0xC0 | (CodePoint >> 6)));
    Out.push_back(static_cast<char>(0x80 | (CodePoint & 0x3F)));
  } else if (CodePoint < 0x10000) {
    Out.push_back(static_cast<char>(0xE0 | (CodePoint >> 12)));
    Out.push_back(static_cast<char>(0x80 | ((CodePoint >> 6) & 0x3F)));
    Out.push_back(static_cast<char>(0x80 | (CodePoint & 0x3F)));
  } else {
    Out.push_back(static_cast<char>(0xF0 | (CodePoint >> 18)));
    Out.push_back(static_cast<char>(0x80 | ((CodePoint >> 12) & 0x3F)));
    Out.push_back(static_cast<char>(0x80 | ((CodePoint >> 6) & 0x3F)));
    Out.push_back(static_cast<char>(0x80 | (CodePoint & 0x3F)));
  }
}

bool IsHighSurrogate(char16_t C) {
  return C >= 0xD800 && C <= 0xDBFF;
}
bool IsLowSurrogate(char16_t C) {
  return C >= 0xDC00 && C <= 0xDFFF;
}

}  // namespace

// Decodes by the rules of the Unicode standard's "maximal subpart" practice: each maximal
// ill-formed subsequence becomes one U+FFFD.
String Utf8ToString(std::string_view Utf8) {
  String Out;
  // Enough for any input, since no sequence yields more UTF-16 units than it has bytes.
  Out.reserve(Utf8.size());
  size_t I = 0;
  const size_t N = Utf8.size();
  while (I < N) {
    const auto Lead = static_cast<unsigned char>(Utf8[I]);
    if (Lead < 0x80) {
      Out.push_back(Lead);
      ++I;
      continue;
    }
    int Length = 0;
    char32_t CodePoint = 0;
    // The range of the second byte, narrowed below for four leads: E0 and F0 would otherwise admit
    // overlong forms, ED surrogates, and F4 values above U+10FFFF.
    unsigned char Low = 0x80, High = 0xBF;
    if (Lead >= 0xC2 && Lead <= 0xDF) {
      Length = 2;
      CodePoint = Lead & 0x1F;
    } else if (Lead >= 0xE0 && Lead <= 0xEF) {
      Length = 3;
      CodePoint = Lead & 0x0F;
      if (Lead == 0xE0) Low = 0xA0;
      if (Lead == 0xED) High = 0x9F;
    } else if (Lead >= 0xF0 && Lead <= 0xF4) {
      Length = 4;
      CodePoint = Lead & 0x07;
      if (Lead == 0xF0) Low = 0x90;
      if (Lead == 0xF4) High = 0x8F;
    } else {
      Out.push_back(kReplacement);
      ++I;
      continue;
    }
    size_t J = I + 1;
    bool Valid = true;
    for (int K = 1; K < Length; ++K, ++J) {
      if (J >= N) {
        Valid = false;
        break;
      }
      const auto Next = static_cast<unsigned char>(Utf8[J]);
      const unsigned char Min = K == 1 ? Low : 0x80;
      const unsigned char Max = K == 1 ? High : 0xBF;
      // J stays on the offending byte, which is then read as a new lead: E2 82 41 gives one
      // U+FFFD, then "A".
      if (Next < Min || Next > Max) {
        Valid = false;
        break;
      }
      CodePoint = (CodePoint << 6) | (Next & 0x3F);
    }
    if (!Valid) {
      Out.push_back(kReplacement);
      I = J;  // the maximal valid prefix is consumed as one replacement
      continue;
    }
    AppendUtf16(Out, CodePoint);
    I = J;
  }
  return Out;
}

std::string StringToUtf8(std::u16string_view Text) {
  std::string Out;
  // Only a starting size: a unit can take three bytes.
  Out.reserve(Text.size());
  for (size_t I = 0; I < Text.size(); ++I) {
    const char16_t C = Text[I];
    if (IsHighSurrogate(C) && I + 1 < Text.size() && IsLowSurrogate(Text[I + 1])) {
      AppendUtf8(Out, 0x10000 + ((char32_t(C) - 0xD800) << 10) + (Text[I + 1] - 0xDC00));
      ++I;
    } else if (IsHighSurrogate(C) || IsLowSurrogate(C)) {
      AppendUtf8(Out, kReplacement);
    } else {
      AppendUtf8(Out, C);
    }
  }
  return Out;
}

String SanitizeUtf16(std::u16string_view Text) {
  String Out(Text);
  for (size_t I = 0; I < Out.size(); ++I) {
    if (IsHighSurrogate(Out[I]) && I + 1 < Out.size() && IsLowSurrogate(Out[I + 1])) {
      ++I;
    } else if (IsHighSurrogate(Out[I]) || IsLowSurrogate(Out[I])) {
      // One unit replaces one unit, so length and indices hold.
      Out[I] = kReplacement;
    }
  }
  return Out;
}

String CodePointToString(char32_t CodePoint) {
  String Out;
  AppendUtf16(Out, CodePoint);
  return Out;
}
