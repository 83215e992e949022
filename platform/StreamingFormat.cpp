// The text side of form files that the reader and the writer share (see StreamingFormat.h).

#include "platform/StreamingFormat.h"

#include <algorithm>

namespace FormFileFormat {

// "Component.Property", the place a fault names.
std::string Dotted(const std::string& Owner, const std::string& Member) {
  std::string Out = Owner;
  Out += '.';
  Out += Member;
  return Out;
}

std::string Utf8(const String& Text) {
  return StringToUtf8(Text);
}

// A name from the file (or a piece of it) as a message quotes it: one longer than Limit bytes
// is cut at a character's start and says how long it was, so that refusing a 50 MB class name
// does not make a 50 MB message.
std::string Named(const std::string& Name, size_t Limit) {
  if (Name.size() <= Limit) return Name;
  size_t Cut = Limit;
  while (Cut > 0 && (static_cast<unsigned char>(Name[Cut]) & 0xC0) == 0x80)
    --Cut;
  return Name.substr(0, Cut) + "\u2026 (" + std::to_string(Name.size()) + " bytes)";
}

int LineOf(std::string_view Text, size_t Offset) {
  Offset = std::min(Offset, Text.size());
  return 1 + static_cast<int>(
                 std::count(Text.begin(), Text.begin() + static_cast<ptrdiff_t>(Offset), '\n'));
}

// The nesting of Text's objects and lists, counted outside strings; throws at the first
// bracket beyond kMaxDepth.
void CheckDepth(std::string_view Text) {
  int Depth = 0;
  bool InString = false, Escaped = false;
  for (size_t I = 0; I < Text.size(); ++I) {
    const char C = Text[I];
    if (InString) {
      if (Escaped)
        Escaped = false;
      else if (C == '\\')
        Escaped = true;
      else if (C == '"')
        InString = false;
    } else if (C == '"') {
      InString = true;
    } else if (C == '{' || C == '[') {
      if (++Depth > kMaxDepth)
        throw Fault{"line " + std::to_string(LineOf(Text, I)),
                    "nested deeper than " + std::to_string(kMaxDepth) + " levels"};
    } else if (C == '}' || C == ']') {
      --Depth;
    }
  }
}

namespace {
constexpr std::string_view kBase64 =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}  // namespace

std::string ToBase64(std::string_view Bytes) {
  std::string Out;
  Out.reserve((Bytes.size() + 2) / 3 * 4);
  for (size_t I = 0; I < Bytes.size(); I += 3) {
    const size_t Count = std::min<size_t>(3, Bytes.size() - I);
    uint32_t Group = 0;
    for (size_t K = 0; K < 3; ++K)
      Group = (Group << 8) | (K < Count ? static_cast<unsigned char>(Bytes[I + K]) : 0u);
    for (size_t K = 0; K < 4; ++K)
      Out += K <= Count ? kBase64[(Group >> (18 - 6 * K)) & 63u] : '=';
  }
  return Out;
}

// Strict: only the alphabet, padded to whole groups of four; throws the problem otherwise.
std::string FromBase64(std::string_view Text) {
  if (Text.size() % 4 != 0) throw std::string("is not base64: its length is not a multiple of 4");
  std::string Out;
  Out.reserve(Text.size() / 4 * 3);
  for (size_t I = 0; I < Text.size(); I += 4) {
    uint32_t Group = 0;
    size_t Padding = 0;
    for (size_t K = 0; K < 4; ++K) {
      const char C = Text[I + K];
      const bool Last = I + 4 == Text.size();
      if (C == '=' && Last && K >= 2 && (K == 3 || Text[I + 3] == '=')) {
        ++Padding;
        Group <<= 6;
        continue;
      }
      const size_t Digit = kBase64.find(C);
      if (Digit == std::string_view::npos || Padding > 0)
        throw "is not base64: unexpected character at " + std::to_string(I + K);
      Group = (Group << 6) | static_cast<uint32_t>(Digit);
    }
    for (size_t K = 0; K < 3 - Padding; ++K)
      Out += static_cast<char>((Group >> (16 - 8 * K)) & 0xFFu);
  }
  return Out;
}

}  // namespace FormFileFormat
