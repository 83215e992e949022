// The class registry of form files: each class's published properties and methods, the
// events bound by method name (for the writer), and the form files built into the program.

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <unordered_map>

#include "platform/StreamingFormat.h"

namespace {

// Built on first use, which comes from the units' static initialisation as they register their
// classes: so nothing here may rest on this unit's own statics.
struct Registry {
  std::map<std::string, TStreamedClass, std::less<>> ByName;
  std::unordered_map<std::type_index, std::string> ByType;
  std::unordered_map<std::type_index, std::pair<std::string_view, std::string>> FormFiles;
};

Registry& Classes() {
  static Registry Instance;
  return Instance;
}

void Add(Registry& R, std::type_index Type, TStreamedClass Class) {
  R.ByType[Type] = Class.Name;
  std::string Name = Class.Name;
  R.ByName[Name] = std::move(Class);
}

// The events of a component that were bound by method name, for the writer. Entries of
// components that are gone are dropped as new ones come.
struct BoundEvents {
  std::weak_ptr<const void> Life;
  std::map<std::string, std::string> Methods;  // property name to method name
};
std::unordered_map<const TComponent*, BoundEvents>& EventTable() {
  static std::unordered_map<const TComponent*, BoundEvents> Table;
  return Table;
}

}  // namespace

namespace FormFileFormat {

const std::map<std::string, std::string>* BoundEventsOf(const TComponent* Component) {
  auto& Table = EventTable();
  auto It = Table.find(Component);
  if (It == Table.end() || It->second.Life.expired()) return nullptr;
  return &It->second.Methods;
}

const std::pair<std::string_view, std::string>* RegisteredFormFile(std::type_index Type) {
  const auto& Files = Classes().FormFiles;
  auto It = Files.find(Type);
  return It == Files.end() ? nullptr : &It->second;
}

}  // namespace FormFileFormat

bool RegisterStreamedClass(std::type_index Type, TStreamedClass Class) {
  Add(Classes(), Type, std::move(Class));
  return true;
}

const TStreamedClass* FindStreamedClass(std::string_view Name) {
  auto& R = Classes();
  auto It = R.ByName.find(Name);
  return It == R.ByName.end() ? nullptr : &It->second;
}

std::vector<std::string> StreamedClassNames() {
  std::vector<std::string> Names;
  for (const auto& Entry : Classes().ByName)
    Names.push_back(Entry.first);
  return Names;
}

const TStreamedClass* StreamedClassOf(const TComponent* Component) {
  auto& R = Classes();
  auto It = R.ByType.find(typeid(*Component));
  return It == R.ByType.end() ? nullptr : FindStreamedClass(It->second);
}

std::vector<const TPublishedProperty*> PublishedProperties(const TStreamedClass& Class) {
  std::vector<const TStreamedClass*> Chain;
  for (const TStreamedClass* C = &Class; C != nullptr && Chain.size() < 64;
       C = C->Base.empty() ? nullptr : FindStreamedClass(C->Base))
    Chain.push_back(C);
  std::vector<const TPublishedProperty*> Out;
  for (auto It = Chain.rbegin(); It != Chain.rend(); ++It)
    for (const TPublishedProperty& P : (*It)->Properties)
      Out.push_back(&P);
  return Out;
}

const std::vector<TPublishedProperty>& FontProperties() {
  static const std::vector<TPublishedProperty> None;
  const TStreamedClass* Font = FindStreamedClass("TFont");
  return Font != nullptr ? Font->Properties : None;
}

void SetStreamedEvent(TComponent* Component, const std::string& Property,
                      const std::string& Method) {
  auto& Table = EventTable();
  // The entries of deleted components are swept once the table has doubled since the last
  // sweep: a sweep at every binding made a file with many bound events quadratic to read.
  static size_t SweptSize = 0;
  if (Table.size() >= 2 * SweptSize) {
    std::erase_if(Table, [](const auto& Entry) { return Entry.second.Life.expired(); });
    SweptSize = std::max<size_t>(Table.size(), 16);
  }
  BoundEvents& Entry = Table[Component];
  if (Entry.Life.expired()) Entry = {Component->LifeToken(), {}};
  Entry.Methods[Property] = Method;
}

bool RegisterFormFile(std::type_index Type, std::string_view Text, std::string FileName) {
  Classes().FormFiles[Type] = {Text, std::move(FileName)};
  return true;
}

std::string_view FormFileTextOf(std::type_index Type) {
  const auto& Files = Classes().FormFiles;
  auto It = Files.find(Type);
  return It == Files.end() ? std::string_view() : It->second.first;
}

void RequireFormFile(std::type_index Type, std::string_view FileName) {
  if (Classes().FormFiles.contains(Type)) return;
  int Status = 0;
  const std::unique_ptr<char, decltype(&std::free)> Demangled(
      abi::__cxa_demangle(Type.name(), nullptr, nullptr, &Status), &std::free);
  const std::string Class = Status == 0 ? Demangled.get() : Type.name();
  // The usual cause: the registering unit sits in a static library and nothing the program
  // uses refers to it, so the linker left it, and its registration, out.
  throw Exception(Utf8ToString(Class + " names the form file " + std::string(FileName) +
                               " but none is registered for it (RegisterFormFile): a unit in a "
                               "static library registers only if the program links it, which "
                               "calling its registration from the class's header ensures"));
}
