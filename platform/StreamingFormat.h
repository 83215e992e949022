#pragma once
// What the form file's reader and writer share: the JSON they read and write (through
// nlohmann-json, which only these units include), the faults they report, how a message quotes
// a name from the file, base64 for pictures, and the registry's tables that only they read.
// Internal to the platform: not installed.

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>

#include "platform/Streaming.h"

namespace FormFileFormat {

using Json = nlohmann::ordered_json;

// Deeper than any form: a component nests two levels (its object and its children list) and
// its properties two more (a font), so this allows some hundred components inside each other.
constexpr int kMaxDepth = 512;

// The reader's and writer's own faults; the reader adds the file name.
struct Fault {
  std::string Where;  // "line 3" or "Form1.Caption"
  std::string Problem;
};

// "Component.Property", the place a fault names.
std::string Dotted(const std::string& Owner, const std::string& Member);
std::string Utf8(const String& Text);
// A name from the file (or a piece of it) as a message quotes it: one longer than Limit bytes
// is cut at a character's start and says how long it was, so that refusing a 50 MB class name
// does not make a 50 MB message.
std::string Named(const std::string& Name, size_t Limit = 64);
int LineOf(std::string_view Text, size_t Offset);
// The nesting of Text's objects and lists, counted outside strings; throws a Fault at the
// first bracket beyond kMaxDepth. The parser is recursive: a hostile file must not exhaust
// the stack.
void CheckDepth(std::string_view Text);
std::string ToBase64(std::string_view Bytes);
// Strict: only the alphabet, padded to whole groups of four; throws the problem (a
// std::string) otherwise.
std::string FromBase64(std::string_view Text);

// The registry's: the events of a component that were bound by method name (property name to
// method name), or null; and a class's registered form file (its text and file name), or null.
const std::map<std::string, std::string>* BoundEventsOf(const TComponent* Component);
const std::pair<std::string_view, std::string>* RegisteredFormFile(std::type_index Type);

}  // namespace FormFileFormat
