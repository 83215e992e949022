#pragma once
// Form files: the published properties of each component class, and the reader and writer of
// the text files that hold a form and the components it owns.
//
// A class declares its published properties beside itself, in declaration order, each with its
// type, its read and write and its storage (a declared default, always stored, never stored),
// so that the declaration reads like the class's property table. A class inherits the
// properties of the class it names as its base.
//
// The file is JSON: a standard syntax that people read, edit and diff, read and written by a
// well-kept library from the distribution (nlohmann-json) rather than by a parser of our own.
// One object per component, with its name, class, the properties that differ from their
// declared defaults (in declaration order) and its children:
//
//   { "name": "Form1", "class": "TForm1",
//     "properties": { "Caption": "Tessaly Demo", "BorderStyle": "bsDialog",
//                     "Font": { "Name": "Tahoma" }, "OnCreate": "FormCreate" },
//     "children": [ { "name": "Label1", "class": "TLabel",
//                     "properties": { "Left": 24, "Caption": "用户名：" } } ] }
//
// Colours are integers, enumerations their names, references to components the component's
// name, events the name of a method that the form's class lists in its method table, pictures
// the bytes of the file they were loaded from in base64 (so that a picture comes back exactly
// as it was, in its own format).

#include <any>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <variant>
#include <vector>

#include "platform/Classes.h"

class TFont;
class TPicture;

enum class TPropertyKind : uint8_t {
  Integer,
  Boolean,
  Float,
  Text,
  Enumeration,
  Set,        // a set of an enumeration's values, written as the list of their names
  Font,       // a sub-object, written as a nested object of its own non-default attributes
  Picture,    // the bytes of the picture's file, in base64; "" for an empty picture
  Component,  // a reference to another component of the file, by name
  Event,      // the name of a method of the form
};

// Whether the writer stores a property.
enum class TStorage : uint8_t {
  Default,  // when its value differs from the declared default
  Always,
  Never,
};

// Integer (also colours, enumerations by ordinal and sets as their bits), Boolean, Float or
// Text.
using TPropertyValue = std::variant<int64_t, bool, double, String>;

struct TPublishedProperty {
  std::string Name;
  TPropertyKind Kind = TPropertyKind::Integer;
  TStorage Storage = TStorage::Default;
  TPropertyValue Default;
  std::vector<std::string> EnumNames;        // Enumeration and Set: the name of each ordinal
  int64_t Min = INT64_MIN, Max = INT64_MAX;  // Integer and Enumeration: the accepted range
  // Integer, Boolean, Float, Text, Enumeration, Set.
  std::function<TPropertyValue(TObject*)> Read;
  std::function<void(TObject*, const TPropertyValue&)> Write;
  // Font: the object whose attributes are read and written in place.
  std::function<TFont*(TObject*)> ReadFont;
  // Picture: the object whose graphic is read and loaded in place.
  std::function<TPicture*(TObject*)> ReadPicture;
  // Component.
  std::function<TComponent*(TObject*)> ReadComponent;
  std::function<void(TObject*, TComponent*)> WriteComponent;
  // Event: binds Method (what the form's method table made) to the object; false when the
  // method is not of the event's type.
  std::function<bool(TObject*, const std::any& Method)> Bind;
  // When set, the writer stores the property only where it answers true.
  std::function<bool(TObject*)> Stored;

  // Stored only while the object's Flag reads false: a colour or font that follows the
  // parent's (ParentColor, ParentFont) is the parent's to store.
  template <class C>
  TPublishedProperty StoredUnless(bool (C::*Flag)() const) && {
    Stored = [Flag](TObject* O) { return !(static_cast<C*>(O)->*Flag)(); };
    return std::move(*this);
  }
};

// One entry of a form class's method table: makes the event handler for one form.
using TMethodMaker = std::function<std::any(TComponent* Form)>;

// A field of a form class that the reader points at the component of the same name, once the
// whole file has loaded (a form's Label1, say). Set returns false when the component is not of
// the field's class.
struct TPublishedField {
  std::string Name;
  std::function<bool(TComponent* Form, TComponent* Component)> Set;
};

struct TStreamedClass {
  std::string Name;
  std::string Base;  // the registered class whose properties come first; empty for none
  std::function<TComponent*(TComponent* AOwner)> Create;  // null for an abstract class
  std::vector<TPublishedProperty> Properties;
  std::vector<std::pair<std::string, TMethodMaker>> Methods;
  std::vector<TPublishedField> Fields;
};

// Registers Class (T is its C++ type). Returns true, so that a unit can register its classes
// in the initialiser of a constant. Registering a name again replaces the entry.
bool RegisterStreamedClass(std::type_index Type, TStreamedClass Class);
// The class registered under Name, or null.
const TStreamedClass* FindStreamedClass(std::string_view Name);
// The names of every registered class, in alphabetical order: what a program may look up with
// FindStreamedClass (docs/properties.md is printed from them).
std::vector<std::string> StreamedClassNames();
// The registered class of Component's dynamic type; null when that type is not registered.
const TStreamedClass* StreamedClassOf(const TComponent* Component);
// Every published property of Class, those of its bases first.
std::vector<const TPublishedProperty*> PublishedProperties(const TStreamedClass& Class);
// The published attributes of a font, nested in its owner's entry.
const std::vector<TPublishedProperty>& FontProperties();

// The form file of Root and the components it owns (a control's children are nested inside
// it). Throws Exception when a component is not of a registered class.
std::string WriteComponentFile(TComponent* Root);

// Fills Root, already constructed, from Text: its properties, then every component the file
// lists, owned by Root and parented to the control that encloses it; references are resolved
// once every component exists, a referenced component's own references first; events are
// bound through Root's method table; Root's published fields are pointed at the components of
// their names; then OnCreate runs (when Root is a form). On any fault throws one Exception
// naming FileName, the line or the component and property, and the problem, with every
// component made so far deleted, no field set, and Root's properties as they were read up to
// the fault. Root's class must match the file's.
void ReadComponentFile(TComponent* Root, std::string_view Text, std::string_view FileName);

// Gives the form class Type (registered with RegisterStreamedClass) its own form file, built
// into the program (Text must live as long as the program); FileName is the name its errors
// give. Application->CreateForm then builds such forms from it. Returns true.
bool RegisterFormFile(std::type_index Type, std::string_view Text, std::string FileName);
// The text of the form file registered for the form class Type; empty when it has none.
std::string_view FormFileTextOf(std::type_index Type);
// Throws Exception, naming the class and FileName, unless a form file is registered for the
// form class Type. CreateForm calls it for a class that names its form file (a static member
// FormFile), so that a registration the linker left out of the program stops the program
// instead of showing a bare form with null fields.
void RequireFormFile(std::type_index Type, std::string_view FileName);
// Reads the form file registered with Root's class into Root, as ReadComponentFile does but
// without running OnCreate (CreateForm does that next); false when the class has none.
bool ReadFormFileOf(TComponent* Root);

// Records that Component's event Property is bound to the form's method Method, for the
// writer; the reader records every event it binds.
void SetStreamedEvent(TComponent* Component, const std::string& Property,
                      const std::string& Method);

// The declarations of a property table: Published::Number<TKyTimer>("Interval",
// &TKyTimer::Interval, &TKyTimer::SetInterval, 1000) and the like. The last argument is the
// declared default, or TStorage::Always or TStorage::Never.
namespace Published {

namespace detail {
template <class C, class Getter>
using ValueOf =
    std::remove_cvref_t<decltype((std::declval<const C*>()->*std::declval<Getter>())())>;

template <class C, class Getter, class Setter>
TPublishedProperty Value(std::string Name, TPropertyKind Kind, Getter Get, Setter Set,
                         TPropertyValue Default, TStorage Storage) {
  using V = ValueOf<C, Getter>;
  TPublishedProperty P;
  P.Name = std::move(Name);
  P.Kind = Kind;
  P.Storage = Storage;
  P.Default = std::move(Default);
  if constexpr (std::is_same_v<V, bool> || std::is_same_v<V, String>) {
    P.Read = [Get](TObject* O) { return TPropertyValue((static_cast<C*>(O)->*Get)()); };
    P.Write = [Set](TObject* O, const TPropertyValue& X) {
      (static_cast<C*>(O)->*Set)(std::get<V>(X));
    };
  } else if constexpr (std::is_floating_point_v<V>) {
    P.Read = [Get](TObject* O) {
      return TPropertyValue(static_cast<double>((static_cast<C*>(O)->*Get)()));
    };
    P.Write = [Set](TObject* O, const TPropertyValue& X) {
      (static_cast<C*>(O)->*Set)(static_cast<V>(std::get<double>(X)));
    };
  } else {
    if constexpr (std::is_integral_v<V>) {
      P.Min = static_cast<int64_t>(std::numeric_limits<V>::min());
      P.Max = static_cast<int64_t>(std::numeric_limits<V>::max());
    }
    P.Read = [Get](TObject* O) {
      return TPropertyValue(static_cast<int64_t>((static_cast<C*>(O)->*Get)()));
    };
    P.Write = [Set](TObject* O, const TPropertyValue& X) {
      (static_cast<C*>(O)->*Set)(static_cast<V>(std::get<int64_t>(X)));
    };
  }
  return P;
}
}  // namespace detail

template <class C, class Getter, class Setter>
TPublishedProperty Number(std::string Name, Getter Get, Setter Set, int64_t Default) {
  return detail::Value<C>(std::move(Name), TPropertyKind::Integer, Get, Set, Default,
                          TStorage::Default);
}
template <class C, class Getter, class Setter>
TPublishedProperty Boolean(std::string Name, Getter Get, Setter Set, bool Default) {
  return detail::Value<C>(std::move(Name), TPropertyKind::Boolean, Get, Set, Default,
                          TStorage::Default);
}
template <class C, class Getter, class Setter>
TPublishedProperty Float(std::string Name, Getter Get, Setter Set, TStorage Storage) {
  return detail::Value<C>(std::move(Name), TPropertyKind::Float, Get, Set, 0.0, Storage);
}
// Stored when it differs from Default, by default when not empty.
template <class C, class Getter, class Setter>
TPublishedProperty Text(std::string Name, Getter Get, Setter Set, String Default = String()) {
  return detail::Value<C>(std::move(Name), TPropertyKind::Text, Get, Set, std::move(Default),
                          TStorage::Default);
}
template <class C, class Getter, class Setter, class E>
TPublishedProperty Enumeration(std::string Name, Getter Get, Setter Set,
                               std::vector<std::string> Names, E Default) {
  TPublishedProperty P = detail::Value<C>(std::move(Name), TPropertyKind::Enumeration, Get, Set,
                                          static_cast<int64_t>(Default), TStorage::Default);
  P.Min = 0;
  P.Max = static_cast<int64_t>(Names.size()) - 1;
  P.EnumNames = std::move(Names);
  return P;
}
template <class C, class Getter, class Setter, class S>
TPublishedProperty SetOf(std::string Name, Getter Get, Setter Set, std::vector<std::string> Names,
                         S Default) {
  TPublishedProperty P;
  P.Name = std::move(Name);
  P.Kind = TPropertyKind::Set;
  P.Default = static_cast<int64_t>(Default.Bits());
  P.EnumNames = std::move(Names);
  P.Read = [Get](TObject* O) {
    return TPropertyValue(static_cast<int64_t>((static_cast<C*>(O)->*Get)().Bits()));
  };
  P.Write = [Set](TObject* O, const TPropertyValue& X) {
    (static_cast<C*>(O)->*Set)(S::FromBits(static_cast<uint64_t>(std::get<int64_t>(X))));
  };
  return P;
}
// A font owned by the object; its own attributes are stored where they differ from a new
// font's (Always: the object is written even when none does).
template <class C, class Getter>
TPublishedProperty Font(std::string Name, Getter Get, TStorage Storage) {
  TPublishedProperty P;
  P.Name = std::move(Name);
  P.Kind = TPropertyKind::Font;
  P.Storage = Storage;
  P.ReadFont = [Get](TObject* O) { return (static_cast<C*>(O)->*Get)(); };
  return P;
}
// A picture owned by the object; stored when it is not empty (Always: also when it is).
template <class C, class Getter>
TPublishedProperty Picture(std::string Name, Getter Get, TStorage Storage) {
  TPublishedProperty P;
  P.Name = std::move(Name);
  P.Kind = TPropertyKind::Picture;
  P.Storage = Storage;
  P.ReadPicture = [Get](TObject* O) { return (static_cast<C*>(O)->*Get)(); };
  return P;
}
// Stored when not null.
template <class C, class Target, class Getter, class Setter>
TPublishedProperty Component(std::string Name, Getter Get, Setter Set) {
  TPublishedProperty P;
  P.Name = std::move(Name);
  P.Kind = TPropertyKind::Component;
  P.ReadComponent = [Get](TObject* O) -> TComponent* { return (static_cast<C*>(O)->*Get)(); };
  P.WriteComponent = [Set](TObject* O, TComponent* Value) {
    auto* Typed = dynamic_cast<Target*>(Value);
    if (Value != nullptr && Typed == nullptr) throw Exception(u"component of the wrong class");
    (static_cast<C*>(O)->*Set)(Typed);
  };
  return P;
}
// Stored when bound by name (SetStreamedEvent).
template <class C, class Event, class Setter>
TPublishedProperty EventOf(std::string Name, Setter Set) {
  TPublishedProperty P;
  P.Name = std::move(Name);
  P.Kind = TPropertyKind::Event;
  P.Bind = [Set](TObject* O, const std::any& Method) {
    const auto* Handler = std::any_cast<Event>(&Method);
    if (Handler == nullptr) return false;
    (static_cast<C*>(O)->*Set)(*Handler);
    return true;
  };
  return P;
}

// The Create of a class's entry: Constructor<TKyTimer>() makes new TKyTimer(AOwner).
template <class C>
std::function<TComponent*(TComponent* AOwner)> Constructor() {
  return [](TComponent* AOwner) -> TComponent* { return new C(AOwner); };
}

// One entry of a form class's method table: Method<TForm1, TNotifyEvent>("FormCreate",
// &TForm1::FormCreate).
template <class Form, class Event, class M>
std::pair<std::string, TMethodMaker> Method(std::string Name, M Member) {
  return {std::move(Name), [Member](TComponent* Root) -> std::any {
            auto* Self = static_cast<Form*>(Root);
            return Event([Self, Member](auto&&... Args) {
              (Self->*Member)(std::forward<decltype(Args)>(Args)...);
            });
          }};
}

// One published field of a form class: Field<TForm1, TLabel>("Label1", &TForm1::Label1). The
// form is told of the component's deletion (Notification), where it forgets the field.
template <class Form, class Target>
TPublishedField Field(std::string Name, Target* Form::*Member) {
  return {std::move(Name), [Member](TComponent* Root, TComponent* Component) {
            auto* Typed = dynamic_cast<Target*>(Component);
            if (Typed == nullptr) return false;
            static_cast<Form*>(Root)->*Member = Typed;
            Root->FreeNotification(Typed);
            return true;
          }};
}

}  // namespace Published
