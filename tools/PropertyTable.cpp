// Prints docs/properties.md: every class registered for form files and each property a file
// may hold for it, with its kind and the declared default that decides whether the writer
// stores it. The page is printed from the registry itself, so it cannot describe a property
// that is not there; the test PropertyTableIsCurrent fails when the committed page differs,
// and scripts/update-property-table.sh writes it again.
//
// The program is linked with every unit of both libraries (tools/CMakeLists.txt), so that every
// class registers, whether or not something here names it.

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/Graphics.h"
#include "platform/Streaming.h"

namespace {

// Colours are integers in a file; the name beside the number is for the reader.
const std::pair<TColor, const char*> kColourNames[] = {
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clNavy, "clNavy"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {clNone, "clNone"},
    {clDefault, "clDefault"},
    {clScrollBar, "clScrollBar"},
    {clBackground, "clBackground"},
    {clActiveCaption, "clActiveCaption"},
    {clMenu, "clMenu"},
    {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"},
    {clMenuText, "clMenuText"},
    {clWindowText, "clWindowText"},
    {clCaptionText, "clCaptionText"},
    {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"},
    {clBtnFace, "clBtnFace"},
    {clBtnShadow, "clBtnShadow"},
    {clGrayText, "clGrayText"},
    {clBtnText, "clBtnText"},
    {clBtnHighlight, "clBtnHighlight"},
    {cl3DDkShadow, "cl3DDkShadow"},
    {cl3DLight, "cl3DLight"},
    {clInfoText, "clInfoText"},
    {clInfoBk, "clInfoBk"},
};

// The registry knows a colour only as an integer; the properties that hold one are named so.
bool IsColour(const TPublishedProperty& P) {
  return P.Kind == TPropertyKind::Integer && P.Name.ends_with("Color");
}

const char* KindName(TPropertyKind Kind) {
  switch (Kind) {
    case TPropertyKind::Integer: return "Integer";
    case TPropertyKind::Boolean: return "Boolean";
    case TPropertyKind::Float: return "Float";
    case TPropertyKind::Text: return "Text";
    case TPropertyKind::Enumeration: return "Enumeration";
    case TPropertyKind::Set: return "Set";
    case TPropertyKind::Font: return "Font";
    case TPropertyKind::Picture: return "Picture";
    case TPropertyKind::Component: return "Component";
    case TPropertyKind::Event: return "Event";
  }
  return "?";
}

std::string Code(const std::string& Text) {
  return "`" + Text + "`";
}

std::string NameList(const std::vector<std::string>& Names) {
  std::string Out;
  for (const std::string& Name : Names)
    Out += (Out.empty() ? "" : ", ") + Code(Name);
  return Out;
}

// The kind, and for an enumeration or a set the names a file may use.
std::string KindCell(const TPublishedProperty& P) {
  std::string Out = IsColour(P) ? "Integer (colour)" : KindName(P.Kind);
  if (P.Kind == TPropertyKind::Enumeration || P.Kind == TPropertyKind::Set)
    Out += ": " + NameList(P.EnumNames);
  return Out;
}

// The set's members named by the bits of Value, as a file lists them.
std::string SetValue(const TPublishedProperty& P, int64_t Bits) {
  nlohmann::json Members = nlohmann::json::array();
  for (size_t I = 0; I < P.EnumNames.size() && I < 64; ++I)
    if ((static_cast<uint64_t>(Bits) >> I & 1U) != 0) Members.push_back(P.EnumNames[I]);
  return Members.dump();
}

// The declared default as a file would hold it.
std::string DefaultValue(const TPublishedProperty& P) {
  switch (P.Kind) {
    case TPropertyKind::Integer: {
      const int64_t Value = std::get<int64_t>(P.Default);
      std::string Out = Code(std::to_string(Value));
      if (IsColour(P))
        for (const auto& [Colour, Name] : kColourNames)
          if (Colour == Value) Out += " (" + Code(Name) + ")";
      return Out;
    }
    case TPropertyKind::Boolean: return Code(std::get<bool>(P.Default) ? "true" : "false");
    case TPropertyKind::Float: return Code(nlohmann::json(std::get<double>(P.Default)).dump());
    case TPropertyKind::Text:
      return Code(nlohmann::json(StringToUtf8(std::get<String>(P.Default))).dump());
    case TPropertyKind::Enumeration: {
      const int64_t Ordinal = std::get<int64_t>(P.Default);
      return Ordinal >= 0 && Ordinal < static_cast<int64_t>(P.EnumNames.size())
                 ? Code(nlohmann::json(P.EnumNames[static_cast<size_t>(Ordinal)]).dump())
                 : Code(std::to_string(Ordinal));
    }
    case TPropertyKind::Set: return Code(SetValue(P, std::get<int64_t>(P.Default)));
    case TPropertyKind::Font: return "a new font's (see [TFont](#tfont))";
    case TPropertyKind::Picture: return "empty";
    case TPropertyKind::Component:
    case TPropertyKind::Event: return "none";
  }
  return "?";
}

std::string DefaultCell(const TPublishedProperty& P) {
  if (P.Storage == TStorage::Always) return "*always stored*";
  if (P.Storage == TStorage::Never) return "*never stored*";
  return DefaultValue(P) + (P.Stored ? " †" : "");
}

// The class that declares P: the first of Class and its bases whose own list holds it.
std::string DeclaringClass(const TStreamedClass& Class, const TPublishedProperty* P) {
  for (const TStreamedClass* C = &Class; C != nullptr;
       C = C->Base.empty() ? nullptr : FindStreamedClass(C->Base))
    for (const TPublishedProperty& Own : C->Properties)
      if (&Own == P) return C->Name;
  return "?";
}

std::string Ancestry(const TStreamedClass& Class) {
  std::string Out;
  for (const TStreamedClass* C = Class.Base.empty() ? nullptr : FindStreamedClass(Class.Base);
       C != nullptr; C = C->Base.empty() ? nullptr : FindStreamedClass(C->Base))
    Out += (Out.empty() ? "" : " ← ") + Code(C->Name);
  return Out;
}

void PrintClass(const TStreamedClass& Class) {
  std::printf("\n## %s\n\n", Class.Name.c_str());
  const std::string Bases = Ancestry(Class);
  if (!Bases.empty()) std::printf("Inherits from %s.", Bases.c_str());
  if (!Class.Create)
    std::printf("%sNo file names it as a `class`: it is registered for its properties only.",
                Bases.empty() ? "" : " ");
  if (!Bases.empty() || !Class.Create) std::printf("\n\n");

  const std::vector<const TPublishedProperty*> Properties = PublishedProperties(Class);
  if (Properties.empty()) {
    std::printf("No published properties.\n");
    return;
  }
  bool Conditional = false;
  std::printf("| Property | Kind | Default | Declared by |\n| --- | --- | --- | --- |\n");
  for (const TPublishedProperty* P : Properties) {
    Conditional = Conditional || (P->Stored && P->Storage == TStorage::Default);
    std::printf("| %s | %s | %s | %s |\n", P->Name.c_str(), KindCell(*P).c_str(),
                DefaultCell(*P).c_str(), DeclaringClass(Class, P).c_str());
  }
  if (Conditional)
    std::printf(
        "\n† Stored only where the component allows it as well: a colour or font that follows "
        "its parent's is the parent's to store, and a password box's text is never stored.\n");
}

}  // namespace

int main() {
  std::printf(
      "<!-- Printed by tools/PropertyTable.cpp from the form-file registry: do not edit. After a\n"
      "     change to a class's published properties run bash scripts/update-property-table.sh;\n"
      "     the test PropertyTableIsCurrent fails while this page differs from the registry. "
      "-->\n\n");
  std::printf(
      "# Published properties\n\n"
      "Every class registered for [form files](guide.md#forms-from-files), with each property a\n"
      "file may hold for it: its own and those of its bases, in the order the writer stores\n"
      "them. A property is stored when its value differs from the declared default shown here\n"
      "(in the file's notation), or *always* or *never*, as the class declares. A font is\n"
      "stored as an object of the attributes that differ from a new font's; a picture as its\n"
      "file's bytes in base64; a component and an event by name, when set.\n");
  for (const std::string& Name : StreamedClassNames())
    PrintClass(*FindStreamedClass(Name));
  return 0;
}
