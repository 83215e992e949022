// The writer of form files: a component and what it owns, as JSON, each property only where
// it differs from its default.

#include "platform/Graphics.h"
#include "platform/Pictures.h"
#include "platform/StreamingFormat.h"

namespace {

using namespace FormFileFormat;

// Kind picks the alternative read from V, so a property's Read must return the type its Kind
// stands for: std::get throws on a mismatch.
Json ValueToJson(const TPublishedProperty& P, const TPropertyValue& V) {
  switch (P.Kind) {
    case TPropertyKind::Boolean: return std::get<bool>(V);
    case TPropertyKind::Float: return std::get<double>(V);
    case TPropertyKind::Text: return Utf8(std::get<String>(V));
    case TPropertyKind::Enumeration: {
      const int64_t Ordinal = std::get<int64_t>(V);
      // The check comes before the cast to size_t, where a negative ordinal would turn into a huge
      // index.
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
  // Starts as an object, not null, so that a font with only default attributes is still written as
  // {} when its property is stored always.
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
    // These tests come first, so a Stored that answers false leaves out even a property marked
    // Always.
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
        // A graphic without file bytes stops the writing here, since leaving it out would lose the
        // picture without notice.
        if (Picture->Graphic() != nullptr && Picture->Data().empty())
          throw Fault{Utf8(C->Name()) + "." + P->Name,
                      "holds a graphic made in code, not the bytes of a picture file"};
        if (Always || !Picture->Data().empty()) Out[P->Name] = ToBase64(Picture->Data());
        break;
      }
      case TPropertyKind::Component: {
        TComponent* Target = P->ReadComponent(C);
        // A null reference is left out even under Always; a set one is written by name, which is
        // why the target needs one.
        if (Target == nullptr) break;
        if (Target->Name().empty())
          throw Fault{Utf8(C->Name()) + "." + P->Name, "refers to a component without a name"};
        Out[P->Name] = Utf8(Target->Name());
        break;
      }
      // Only bindings recorded through SetStreamedEvent have a method name to write; a handler
      // assigned otherwise is not in Events and leaves no trace in the file.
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
  // The lookup goes by the exact dynamic type, so an unregistered subclass of a registered class
  // is refused, not written as its base.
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
  // Root's whole list is scanned again at each level, which keeps siblings in the order Root holds
  // them.
  for (int32_t I = 0; I < Root->ComponentCount(); ++I) {
    TComponent* Owned = Root->Components(I);
    TComponent* Enclosing = Owned->GetParentComponent();
    // Root does not own itself, so a parent that is Root also passes through here and stays Root.
    // A parent owned by something else is replaced too, which keeps its child in the file.
    if (Enclosing == nullptr || Enclosing->Owner() != Root) Enclosing = Root;
    if (Enclosing == C) Children.push_back(ComponentToJson(Root, Owned));
  }
  if (!Children.empty()) Out["children"] = std::move(Children);
  return Out;
}

}  // namespace

// The text is built whole before it is returned, so a failure at any depth yields an Exception and
// no partial file.
std::string WriteComponentFile(TComponent* Root) {
  try {
    return ComponentToJson(Root, Root).dump(2) + "\n";
  } catch (const Fault& F) {
    throw Exception(Utf8ToString("Cannot write the form: " + F.Where + ": " + F.Problem));
  } catch (const Json::exception& E) {
    throw Exception(Utf8ToString(std::string("Cannot write the form: ") + E.what()));
  }
}
