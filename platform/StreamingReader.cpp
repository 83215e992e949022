// The reader of form files. nlohmann-json reports a syntax error with a byte offset; the
// reader turns it into a line, which is what a person editing the file looks for. Its parser
// is recursive, so the reader measures the nesting before parsing and refuses a file nested
// deeper than any form needs, instead of letting a hostile file exhaust the stack.

#include <map>
#include <set>

#include "platform/Graphics.h"
#include "platform/Pictures.h"
#include "platform/StreamingFormat.h"

namespace {

using namespace FormFileFormat;

// Entry points into the parsed JSON tree and owns nothing, so that tree must outlive the Reader;
// ReadInto declares Top before R for this.
struct Made {
  TComponent* Component;
  const TStreamedClass* Class;
  const Json* Entry;
};

// Serves two lists: in FReferences Target is a component's name, in FEvents it is the name of a
// method of the root's class.
struct Reference {
  TComponent* Component;
  const TPublishedProperty* Property;
  std::string Target;
};

// One Reader handles one read, in passes over the same tree: make the components, set plain
// properties, resolve references, bind events, set fields. References and events are only queued
// while properties are set. Unless Commit follows Read, the destructor undoes the making.
class Reader {
 public:
  explicit Reader(TComponent* Root) : FRoot(Root) {}
  ~Reader() {
    // Whatever was made (all but the root, which comes first) is deleted when the reading
    // fails; Commit keeps it.
    if (FCommitted) return;
    // Enclosed components come later in FMade than what encloses them, so going backwards deletes
    // them first. If Read failed before the root was listed, the list is empty and nothing is
    // deleted.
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
    // The names must be equal: a file written for a base or a derived class is refused too.
    if (ClassName != RootClass->Name)
      throw Fault{"the root",
                  "class " + Named(ClassName) + " where " + RootClass->Name + " is loaded"};
    FRootClass = RootClass;
    const String Name = Utf8ToString(Top.at("name").get<std::string>());
    FRoot->SetName(Name);
    // The root's name goes in first, so a reference may name the root and no child may take its
    // name.
    FNames[Top.at("name").get<std::string>()] = FRoot;
    FMade.push_back({FRoot, RootClass, &Top});
    MakeChildren(Top, FRoot);
    // Properties wait until the whole tree exists, so each component already has its name and its
    // parent when its setters run.
    for (const Made& M : FMade)
      SetProperties(M);
    std::set<TComponent*> Done;
    // Done is shared by all these calls, so a component already resolved as another's target is
    // skipped when its own turn comes.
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
    // An unknown key is a fault rather than ignored, so a misspelt "childern" cannot silently drop
    // part of the form. "properties" must be an object and "children" a list; besides these only
    // "name" and "class" pass, their types having been checked above.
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
      // Names share one table across the whole file, whatever the nesting, and are compared byte
      // for byte, so "Label1" and "label1" are different names here.
      if (FNames.contains(Name)) throw Fault{Named(Name), "a second component of this name"};
      const TStreamedClass* Class = FindStreamedClass(ClassName);
      if (Class == nullptr) throw Fault{Named(Name), "unknown class " + Named(ClassName)};
      if (!Class->Create) throw Fault{Named(Name), "class " + ClassName + " cannot be created"};
      TComponent* C = Class->Create(FRoot);
      // Listed before anything else is done to it, so that the destructor deletes it if naming,
      // parenting or a later step throws.
      FMade.push_back({C, Class, &Child});
      C->SetName(Utf8ToString(Name));
      FNames[Name] = C;
      C->SetParentComponent(Enclosing);
      // The recursion is bounded by CheckDepth: each component inside another takes two levels of
      // nesting, its object and its list, so 512 levels allow about 256.
      MakeChildren(Child, C);
    }
  }

  // Throws the bare problem as a std::string, and the caller adds the place. The alternative
  // returned must be the one the property's Write takes out of the variant: bool, double, String,
  // or int64_t for the other kinds.
  static TPropertyValue JsonToValue(const TPublishedProperty& P, const Json& V) {
    switch (P.Kind) {
      case TPropertyKind::Boolean:
        if (!V.is_boolean()) throw std::string("expects true or false");
        return V.get<bool>();
      case TPropertyKind::Float:
        // Whole numbers pass as well, so 2 reads as 2.0.
        if (!V.is_number()) throw std::string("expects a number");
        return V.get<double>();
      case TPropertyKind::Text:
        if (!V.is_string()) throw std::string("expects a string");
        return Utf8ToString(V.get<std::string>());
      case TPropertyKind::Enumeration: {
        if (!V.is_string()) throw std::string("expects the name of a value");
        // The position in EnumNames is the ordinal: the third name gives 2. Case matters.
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
          // Each name sets the bit of its position: the first and third names give 1 | 4 = 5. A
          // repeated name changes nothing, and an empty list gives 0.
          Bits |= uint64_t{1} << (Name - P.EnumNames.begin());
        }
        return static_cast<int64_t>(Bits);
      }
      default: {
        if (!V.is_number_integer()) throw std::string("expects a whole number");
        // Checked before the conversion to int64_t, which would wrap: 18446744073709551615 would
        // become -1 and could then pass the range check below.
        if (V.is_number_unsigned() && V.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX))
          throw std::string("is out of range");
        const auto N = V.get<int64_t>();
        // Write narrows the number to the property's own type with a cast, so this check must come
        // first: 300 for an 8-bit unsigned property would otherwise be stored as 44.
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
            // Only the name is kept here; Resolve looks it up later, when it can also put the
            // referenced component's own references first.
            FReferences[M.Component].push_back({M.Component, P, Value.get<std::string>()});
            break;
          case TPropertyKind::Event:
            if (!Value.is_string()) throw std::string("expects the name of a method");
            FEvents.push_back({M.Component, P, Value.get<std::string>()});
            break;
          default: P->Write(M.Component, JsonToValue(*P, Value));
        }
      } catch (const std::string& Problem) {
        // A Fault from ReadFont is neither of the caught types, so it passes through with its more
        // exact place, such as Label1.Font.Size.
        throw Fault{Where, Problem};
      } catch (const Exception& E) {
        throw Fault{Where, E.what()};
      }
    }
  }

  void ReadPicture(TPicture* Picture, const Json& Value, const std::string& Where) const {
    if (!Value.is_string()) throw std::string("expects the base64 bytes of a picture file");
    const std::string Bytes = FromBase64(Value.get_ref<const std::string&>());
    // An empty string is a valid value: it clears a picture that the component may have been
    // constructed with.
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

  // Writes into the component's existing font, so attributes the file leaves out keep the values
  // they have.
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
    // Marked before its references are followed, which ends cycles. If A and B refer to each
    // other, resolving A goes to B, whose step back to A returns here at once; B is then given A,
    // and last A is given B.
    if (!Done.insert(C).second) return;
    auto It = FReferences.find(C);
    if (It == FReferences.end()) return;
    for (const Reference& R : It->second) {
      const std::string Where = Dotted(Named(Utf8(C->Name())), R.Property->Name);
      auto Target = FNames.find(R.Target);
      if (Target == FNames.end()) throw Fault{Where, "no component is named " + Named(R.Target)};
      // Past the limit the reference is still set, only without the target's own references going
      // first; Read's loop reaches that target later.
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
      // The maker wraps the method in the event type it was registered with, and Bind accepts
      // exactly that type, so a mismatch is reported here instead of at the first call.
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
        // A field with no component of its name in the file is left as it was, and no field is
        // pointed at the root itself.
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
    // Starts at the root's own class and goes up through its bases, so a method listed by a
    // derived class hides a base's entry of the same name.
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
    // Declared inside the try, so on a fault its destructor has deleted the components before a
    // handler below builds the message.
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
  // Reached only after a committed read, since ReadInto throws on a fault; ReadFormFileOf leaves
  // this call out.
  Root->Loaded();
}

bool ReadFormFileOf(TComponent* Root) {
  // Looks up the dynamic type of the object, so a TComponent pointer finds the form file of the
  // actual form class.
  const auto* File = RegisteredFormFile(typeid(*Root));
  if (File == nullptr) return false;
  ReadInto(Root, File->first, File->second);
  return true;
}
