// The class registry and the JSON reader and writer of form files (see Streaming.h).
//
// nlohmann-json reports a syntax error with a byte offset; the reader turns it into a line,
// which is what a person editing the file looks for. Its parser is recursive, so the reader
// measures the nesting before parsing and refuses a file nested deeper than any form needs,
// instead of letting a hostile file exhaust the stack.

#include "platform/Streaming.h"

#include <cxxabi.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <unordered_map>

#include "platform/Controls.h"
#include "platform/Forms.h"
#include "platform/Graphics.h"
#include "platform/Pictures.h"

namespace {

using Json = nlohmann::ordered_json;

// Deeper than any form: a component nests two levels (its object and its children list) and
// its properties two more (a font), so this allows some hundred components inside each other.
constexpr int kMaxDepth = 512;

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

const std::map<std::string, std::string>* BoundEventsOf(const TComponent* Component) {
  auto& Table = EventTable();
  auto It = Table.find(Component);
  if (It == Table.end() || It->second.Life.expired()) return nullptr;
  return &It->second.Methods;
}

// The reader's and writer's own faults; the reader adds the file name.
struct Fault {
  std::string Where;  // "line 3" or "Form1.Caption"
  std::string Problem;
};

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
std::string Named(const std::string& Name, size_t Limit = 64) {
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

constexpr std::string_view kBase64 =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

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

// --- Writing ---

Json ValueToJson(const TPublishedProperty& P, const TPropertyValue& V) {
  switch (P.Kind) {
    case TPropertyKind::Boolean: return std::get<bool>(V);
    case TPropertyKind::Float: return std::get<double>(V);
    case TPropertyKind::Text: return Utf8(std::get<String>(V));
    case TPropertyKind::Enumeration: {
      const int64_t Ordinal = std::get<int64_t>(V);
      if (Ordinal < 0 || Ordinal >= static_cast<int64_t>(P.EnumNames.size()))
        throw Fault{P.Name, "value " + std::to_string(Ordinal) + " has no name"};
      return P.EnumNames[static_cast<size_t>(Ordinal)];
    }
    case TPropertyKind::Set: {
      Json Names = Json::array();
      const auto Bits = static_cast<uint64_t>(std::get<int64_t>(V));
      for (size_t I = 0; I < P.EnumNames.size() && I < 64; ++I)
        if ((Bits >> I) & 1u) Names.push_back(P.EnumNames[I]);
      return Names;
    }
    default: return std::get<int64_t>(V);
  }
}

// The stored attributes of Font, or an empty object.
Json FontToJson(TFont* Font) {
  Json Out = Json::object();
  for (const TPublishedProperty& P : FontProperties()) {
    const TPropertyValue V = P.Read(Font);
    if (V != P.Default) Out[P.Name] = ValueToJson(P, V);
  }
  return Out;
}

Json PropertiesToJson(TComponent* C, const TStreamedClass& Class) {
  Json Out = Json::object();
  const auto* Events = BoundEventsOf(C);
  for (const TPublishedProperty* P : PublishedProperties(Class)) {
    if (P->Storage == TStorage::Never || (P->Stored && !P->Stored(C))) continue;
    const bool Always = P->Storage == TStorage::Always;
    switch (P->Kind) {
      case TPropertyKind::Font: {
        Json Font = FontToJson(P->ReadFont(C));
        if (Always || !Font.empty()) Out[P->Name] = std::move(Font);
        break;
      }
      case TPropertyKind::Picture: {
        const TPicture* Picture = P->ReadPicture(C);
        if (Picture->Graphic() != nullptr && Picture->Data().empty())
          throw Fault{Utf8(C->Name()) + "." + P->Name,
                      "holds a graphic made in code, not the bytes of a picture file"};
        if (Always || !Picture->Data().empty()) Out[P->Name] = ToBase64(Picture->Data());
        break;
      }
      case TPropertyKind::Component: {
        TComponent* Target = P->ReadComponent(C);
        if (Target == nullptr) break;
        if (Target->Name().empty())
          throw Fault{Utf8(C->Name()) + "." + P->Name, "refers to a component without a name"};
        Out[P->Name] = Utf8(Target->Name());
        break;
      }
      case TPropertyKind::Event:
        if (Events != nullptr) {
          auto It = Events->find(P->Name);
          if (It != Events->end()) Out[P->Name] = It->second;
        }
        break;
      default: {
        const TPropertyValue V = P->Read(C);
        if (Always || V != P->Default) Out[P->Name] = ValueToJson(*P, V);
      }
    }
  }
  return Out;
}

// The components of the file nested in Enclosing: those owned by Root whose parent it is; at
// the root, also every owned component without a parent among them.
Json ComponentToJson(TComponent* Root, TComponent* C) {
  const TStreamedClass* Class = StreamedClassOf(C);
  if (Class == nullptr)
    throw Fault{Utf8(C->Name()),
                std::string("its class ") + typeid(*C).name() + " is not registered for streaming"};
  Json Out = Json::object();
  Out["name"] = Utf8(C->Name());
  Out["class"] = Class->Name;
  Json Properties = PropertiesToJson(C, *Class);
  if (!Properties.empty()) Out["properties"] = std::move(Properties);
  Json Children = Json::array();
  for (int32_t I = 0; I < Root->ComponentCount(); ++I) {
    TComponent* Owned = Root->Components(I);
    auto* Control = dynamic_cast<TControl*>(Owned);
    TComponent* Enclosing = Control != nullptr ? Control->Parent() : nullptr;
    if (Enclosing == nullptr || Enclosing->Owner() != Root) Enclosing = Root;
    if (Enclosing == C) Children.push_back(ComponentToJson(Root, Owned));
  }
  if (!Children.empty()) Out["children"] = std::move(Children);
  return Out;
}

// --- Reading ---

struct Made {
  TComponent* Component;
  const TStreamedClass* Class;
  const Json* Entry;
};

struct Reference {
  TComponent* Component;
  const TPublishedProperty* Property;
  std::string Target;
};

class Reader {
 public:
  explicit Reader(TComponent* Root) : FRoot(Root) {}
  ~Reader() {
    // Whatever was made (all but the root, which comes first) is deleted when the reading
    // fails; Commit keeps it.
    if (FCommitted) return;
    for (auto It = FMade.rbegin(); It != FMade.rend() && It->Component != FRoot; ++It)
      delete It->Component;
  }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  void Read(const Json& Top) {
    const TStreamedClass* RootClass = StreamedClassOf(FRoot);
    if (RootClass == nullptr) throw Fault{"the root", "its class is not registered for streaming"};
    CheckEntry(Top, "the root");
    const std::string ClassName = Top.at("class").get<std::string>();
    if (ClassName != RootClass->Name)
      throw Fault{"the root",
                  "class " + Named(ClassName) + " where " + RootClass->Name + " is loaded"};
    FRootClass = RootClass;
    const String Name = Utf8ToString(Top.at("name").get<std::string>());
    FRoot->SetName(Name);
    FNames[Top.at("name").get<std::string>()] = FRoot;
    FMade.push_back({FRoot, RootClass, &Top});
    MakeChildren(Top, FRoot);
    for (const Made& M : FMade)
      SetProperties(M);
    std::set<TComponent*> Done;
    for (const Made& M : FMade)
      Resolve(M.Component, Done, 0);
    BindEvents();
    SetFields();
  }

  void Commit() { FCommitted = true; }

 private:
  static void CheckEntry(const Json& Entry, const std::string& Where) {
    if (!Entry.is_object()) throw Fault{Where, "a component must be an object"};
    for (const char* Key : {"name", "class"})
      if (!Entry.contains(Key) || !Entry.at(Key).is_string())
        throw Fault{Where, std::string("\"") + Key + "\" must be a string"};
    for (const auto& [Key, Value] : Entry.items()) {
      if (Key == "properties" ? !Value.is_object()
          : Key == "children" ? !Value.is_array()
                              : Key != "name" && Key != "class")
        throw Fault{Where,
                    "\"" + Named(Key) + "\" is not a component's field or of the wrong type"};
    }
  }

  void MakeChildren(const Json& Entry, TComponent* Enclosing) {
    if (!Entry.contains("children")) return;
    for (const Json& Child : Entry.at("children")) {
      CheckEntry(Child, "a child of " + Named(Utf8(Enclosing->Name())));
      const std::string Name = Child.at("name").get<std::string>();
      const std::string ClassName = Child.at("class").get<std::string>();
      if (Name.empty())
        throw Fault{"a child of " + Named(Utf8(Enclosing->Name())), "an empty name"};
      if (FNames.contains(Name)) throw Fault{Named(Name), "a second component of this name"};
      const TStreamedClass* Class = FindStreamedClass(ClassName);
      if (Class == nullptr) throw Fault{Named(Name), "unknown class " + Named(ClassName)};
      if (!Class->Create) throw Fault{Named(Name), "class " + ClassName + " cannot be created"};
      TComponent* C = Class->Create(FRoot);
      FMade.push_back({C, Class, &Child});
      C->SetName(Utf8ToString(Name));
      FNames[Name] = C;
      auto* Control = dynamic_cast<TControl*>(C);
      auto* Parent = dynamic_cast<TWinControl*>(Enclosing);
      if (Control != nullptr && Parent != nullptr) Control->SetParent(Parent);
      MakeChildren(Child, C);
    }
  }

  static TPropertyValue JsonToValue(const TPublishedProperty& P, const Json& V) {
    switch (P.Kind) {
      case TPropertyKind::Boolean:
        if (!V.is_boolean()) throw std::string("expects true or false");
        return V.get<bool>();
      case TPropertyKind::Float:
        if (!V.is_number()) throw std::string("expects a number");
        return V.get<double>();
      case TPropertyKind::Text:
        if (!V.is_string()) throw std::string("expects a string");
        return Utf8ToString(V.get<std::string>());
      case TPropertyKind::Enumeration: {
        if (!V.is_string()) throw std::string("expects the name of a value");
        for (size_t I = 0; I < P.EnumNames.size(); ++I)
          if (P.EnumNames[I] == V.get_ref<const std::string&>()) return static_cast<int64_t>(I);
        throw "has no value named " + Named(V.get<std::string>());
      }
      case TPropertyKind::Set: {
        if (!V.is_array()) throw std::string("expects a list of names");
        uint64_t Bits = 0;
        for (const Json& Item : V) {
          const auto Name = Item.is_string() ? std::find(P.EnumNames.begin(), P.EnumNames.end(),
                                                         Item.get_ref<const std::string&>())
                                             : P.EnumNames.end();
          if (Name == P.EnumNames.end()) throw "has no value named " + Named(Item.dump());
          Bits |= uint64_t{1} << (Name - P.EnumNames.begin());
        }
        return static_cast<int64_t>(Bits);
      }
      default: {
        if (!V.is_number_integer()) throw std::string("expects a whole number");
        if (V.is_number_unsigned() && V.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX))
          throw std::string("is out of range");
        const auto N = V.get<int64_t>();
        if (N < P.Min || N > P.Max) throw std::string("is out of range");
        return N;
      }
    }
  }

  static const TPublishedProperty* Find(const std::vector<const TPublishedProperty*>& List,
                                        const std::string& Name) {
    for (const TPublishedProperty* P : List)
      if (P->Name == Name) return P;
    return nullptr;
  }

  void SetProperties(const Made& M) {
    if (!M.Entry->contains("properties")) return;
    const std::string Owner = Named(Utf8(M.Component->Name()));
    const auto List = PublishedProperties(*M.Class);
    for (const auto& [Key, Value] : M.Entry->at("properties").items()) {
      const std::string Where = Dotted(Owner, Named(Key));
      const TPublishedProperty* P = Find(List, Key);
      if (P == nullptr) throw Fault{Where, "unknown property of " + M.Class->Name};
      try {
        switch (P->Kind) {
          case TPropertyKind::Font: ReadFont(P->ReadFont(M.Component), Value, Where); break;
          case TPropertyKind::Picture:
            ReadPicture(P->ReadPicture(M.Component), Value, Where);
            break;
          case TPropertyKind::Component:
            if (!Value.is_string()) throw std::string("expects the name of a component");
            FReferences[M.Component].push_back({M.Component, P, Value.get<std::string>()});
            break;
          case TPropertyKind::Event:
            if (!Value.is_string()) throw std::string("expects the name of a method");
            FEvents.push_back({M.Component, P, Value.get<std::string>()});
            break;
          default: P->Write(M.Component, JsonToValue(*P, Value));
        }
      } catch (const std::string& Problem) {
        throw Fault{Where, Problem};
      } catch (const Exception& E) {
        throw Fault{Where, E.what()};
      }
    }
  }

  void ReadPicture(TPicture* Picture, const Json& Value, const std::string& Where) const {
    if (!Value.is_string()) throw std::string("expects the base64 bytes of a picture file");
    const std::string Bytes = FromBase64(Value.get_ref<const std::string&>());
    if (Bytes.empty()) {
      Picture->SetGraphic(nullptr);
      return;
    }
    try {
      Picture->LoadFromData(Bytes, Utf8ToString(Where));
    } catch (const Exception& E) {
      throw "does not decode: " + std::string(E.what());
    }
  }

  static void ReadFont(TFont* Font, const Json& Value, const std::string& Where) {
    if (!Value.is_object()) throw std::string("expects an object of font attributes");
    for (const auto& [Key, Attribute] : Value.items()) {
      const TPublishedProperty* P = nullptr;
      for (const TPublishedProperty& Candidate : FontProperties())
        if (Candidate.Name == Key) P = &Candidate;
      if (P == nullptr) throw Fault{Dotted(Where, Named(Key)), "unknown property of TFont"};
      try {
        P->Write(Font, JsonToValue(*P, Attribute));
      } catch (const std::string& Problem) {
        throw Fault{Dotted(Where, Named(Key)), Problem};
      }
    }
  }

  // Sets C's references, each after the referenced component's own: an engine is hosted
  // before a control attaches to it. A cycle is broken where it closes.
  void Resolve(TComponent* C, std::set<TComponent*>& Done, int Depth) {
    if (!Done.insert(C).second) return;
    auto It = FReferences.find(C);
    if (It == FReferences.end()) return;
    for (const Reference& R : It->second) {
      const std::string Where = Dotted(Named(Utf8(C->Name())), R.Property->Name);
      auto Target = FNames.find(R.Target);
      if (Target == FNames.end()) throw Fault{Where, "no component is named " + Named(R.Target)};
      if (Depth < kMaxDepth) Resolve(Target->second, Done, Depth + 1);
      try {
        R.Property->WriteComponent(C, Target->second);
      } catch (const Exception& E) {
        throw Fault{Where, E.what()};
      }
    }
  }

  void BindEvents() {
    for (const Reference& E : FEvents) {
      const std::string Where = Dotted(Named(Utf8(E.Component->Name())), E.Property->Name);
      const TMethodMaker* Maker = FindMethod(E.Target);
      if (Maker == nullptr)
        throw Fault{Where, FRootClass->Name + " has no method named " + Named(E.Target)};
      if (!E.Property->Bind(E.Component, (*Maker)(FRoot)))
        throw Fault{Where, "method " + Named(E.Target) + " is not of the event's type"};
      SetStreamedEvent(E.Component, E.Property->Name, E.Target);
    }
  }

  // The last step of a good read: nothing can fail after it, so a form's fields never point
  // at components that a failed read deletes.
  void SetFields() {
    for (const TStreamedClass* Class = FRootClass; Class != nullptr; Class = BaseOf(*Class))
      for (const TPublishedField& Field : Class->Fields) {
        auto Named = FNames.find(Field.Name);
        if (Named == FNames.end() || Named->second == FRoot) continue;
        if (!Field.Set(FRoot, Named->second))
          throw Fault{Field.Name, "its class " + StreamedClassOf(Named->second)->Name +
                                      " does not fit the field " + Field.Name + " of " +
                                      Class->Name};
      }
  }

  static const TStreamedClass* BaseOf(const TStreamedClass& Class) {
    return Class.Base.empty() ? nullptr : FindStreamedClass(Class.Base);
  }

  const TMethodMaker* FindMethod(const std::string& Name) const {
    for (const TStreamedClass* Class = FRootClass; Class != nullptr; Class = BaseOf(*Class))
      for (const auto& [MethodName, Maker] : Class->Methods)
        if (MethodName == Name) return &Maker;
    return nullptr;
  }

  TComponent* FRoot;
  const TStreamedClass* FRootClass = nullptr;
  std::vector<Made> FMade;  // the root, then every component in the file's order
  bool FCommitted = false;
  std::map<std::string, TComponent*> FNames;
  std::map<TComponent*, std::vector<Reference>> FReferences;
  std::vector<Reference> FEvents;
};

}  // namespace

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

std::string WriteComponentFile(TComponent* Root) {
  try {
    return ComponentToJson(Root, Root).dump(2) + "\n";
  } catch (const Fault& F) {
    throw Exception(Utf8ToString("Cannot write the form: " + F.Where + ": " + F.Problem));
  } catch (const Json::exception& E) {
    throw Exception(Utf8ToString(std::string("Cannot write the form: ") + E.what()));
  }
}

namespace {

void ReadInto(TComponent* Root, std::string_view Text, std::string_view FileName) {
  const std::string File(FileName);
  try {
    CheckDepth(Text);
    Json Top;
    try {
      Top = Json::parse(Text.begin(), Text.end());
    } catch (const Json::parse_error& E) {
      // The message's own "[json.exception...] parse error at line L, column C" is long; the
      // line is what a person needs.
      std::string Problem = E.what();
      if (auto Colon = Problem.rfind(": "); Colon != std::string::npos)
        Problem = Problem.substr(Colon + 2);
      throw Fault{"line " + std::to_string(LineOf(Text, E.byte == 0 ? 0 : E.byte - 1)),
                  "syntax error: " + Named(Problem, 200)};  // it quotes the token it read
    }
    Reader R(Root);
    R.Read(Top);
    R.Commit();
  } catch (const Fault& F) {
    throw Exception(Utf8ToString(File + ": " + F.Where + ": " + F.Problem));
  } catch (const Json::exception& E) {
    // A number too large for any type quotes itself whole.
    throw Exception(Utf8ToString(File + ": " + Named(E.what(), 200)));
  }
}

}  // namespace

void ReadComponentFile(TComponent* Root, std::string_view Text, std::string_view FileName) {
  ReadInto(Root, Text, FileName);
  if (auto* Form = dynamic_cast<TCustomForm*>(Root)) Form->AfterConstruction();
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

bool ReadFormFileOf(TComponent* Root) {
  const auto& Files = Classes().FormFiles;
  auto It = Files.find(typeid(*Root));
  if (It == Files.end()) return false;
  ReadInto(Root, It->second.first, It->second.second);
  return true;
}
