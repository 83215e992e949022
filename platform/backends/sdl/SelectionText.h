#pragma once
// Text in the encodings of the X clipboard's text targets. UTF8_STRING (and TEXT, and the
// text/plain types) carry UTF-8; STRING carries ISO 8859-1, one byte per character, which the
// clipboard conventions fix for it and which older programs still ask for.

#include <string>
#include <string_view>

// Characters beyond U+00FF, which Latin-1 cannot carry, become '?', as do bytes that are not
// valid UTF-8.
std::string Utf8ToLatin1(std::string_view Utf8);
std::string Latin1ToUtf8(std::string_view Latin1);
