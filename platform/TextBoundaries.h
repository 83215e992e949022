#pragma once
// Where words begin and end in a text, as Pango's text segmentation finds them (the Unicode
// word rules, with the dictionaries Pango has for scripts written without spaces), so that
// word moves and double-click selection break Chinese, Thai or Latin text where a reader
// expects. Positions count UTF-16 code units and never fall inside a surrogate pair.
//
// Only the neighbourhood of the position asked about is analysed (a few thousand code units,
// widened until the answer lies inside it), so a step costs the same in a long text as in a
// short one.

#include <cstdint>
#include <utility>

#include "platform/System.h"

// The start of the word before P: the last word start below P, or 0.
int32_t TextPrevWordStart(const String& S, int32_t P);
// The end of the word after P: the first word end above P, or Length(S).
int32_t TextNextWordEnd(const String& S, int32_t P);
// The word that holds the character at index I, or the run of spaces and punctuation between
// two words: the nearest boundary (a word start or end) at or before I and the first after it.
// An empty text or an I beyond it gives the text's end twice.
std::pair<int32_t, int32_t> TextWordAt(const String& S, int32_t I);
