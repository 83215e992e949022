// Form files of the platform's classes: what the writer stores, what the reader builds, events
// bound through the form's method table, and every kind of bad file failing whole, with a
// message that says where, and nothing left behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>

#include "platform/Forms.h"
#include "platform/StdCtrls.h"
#include "platform/Streaming.h"
#include "support/FormFileMutations.h"
#include "support/FormFixture.h"

namespace {

// The form class most of these files are loaded into. Its handlers only record that they ran and
// with what, so a test can tell from these fields whether a method name in a file was bound to
// this very object.
class TStreamForm : public TForm {
 public:
  using TForm::TForm;
  void FormCreate(TObject*) { ++Created; }
  void FormMouseDown(TObject*, TMouseButton, TShiftState, int32_t X, int32_t) { LastX = X; }
  void LabelClick(TObject* Sender) { Clicked = Sender; }
  // A count, not a flag, so that an OnCreate run twice in one load shows as 2.
  int Created = 0;
  // Starts at -1 so that the 7 passed by the first test can only have come from the handler.
  int32_t LastX = -1;
  TObject* Clicked = nullptr;
};

// Runs while the program's globals are initialized, before any test. The method entries are the
// names a file may give to an event. Each one carries its event type, which is how a name that
// exists but has the wrong signature can be refused. The class adds no properties of its own;
// those set in the files come through the base, TForm.
const bool StreamFormRegistered = RegisterStreamedClass(
    typeid(TStreamForm),
    {"TStreamForm",
     "TForm",
     Published::Constructor<TStreamForm>(),
     {},
     {
         Published::Method<TStreamForm, TNotifyEvent>("FormCreate", &TStreamForm::FormCreate),
         Published::Method<TStreamForm, TMouseEvent>("FormMouseDown", &TStreamForm::FormMouseDown),
         Published::Method<TStreamForm, TNotifyEvent>("LabelClick", &TStreamForm::LabelClick),
     },
     {}});

// The good file that most tests start from. Several depend on its exact text: Retitled replaces
// the first "TStreamForm", the colour test inserts before the form's Caption, and the broken file
// counts on the final line break. Neither label sets a colour or font, so both follow the form.
const char* const kDemoLike = R"({
  "name": "Form1",
  "class": "TStreamForm",
  "properties": {
    "BorderStyle": "bsDialog",
    "Caption": "Tessaly Demo",
    "ClientWidth": 228,
    "ClientHeight": 128,
    "DoubleBuffered": true,
    "Font": { "Style": ["fsBold", "fsUnderline"] },
    "Position": "poDesktopCenter",
    "OnCreate": "FormCreate",
    "OnMouseDown": "FormMouseDown"
  },
  "children": [
    { "name": "Label1", "class": "TLabel",
      "properties": { "Left": 24, "Top": 16, "Width": 48, "Height": 13, "Caption": "用户名：",
                      "OnClick": "LabelClick" } },
    { "name": "Label2", "class": "TLabel",
      "properties": { "Left": 24, "Top": 48, "Width": 39, "Height": 13, "Caption": "密 码：" } }
  ]
}
)";

using FreshStreamForm = FreshForm<TStreamForm>;

// Loads the sample file and checks each kind of value it holds: enumerations, text beyond ASCII,
// numbers, a set, children in file order and events.
TEST(FormFile, ReadsSettingsChildrenAndEventsThenRunsOnCreateOnce) {
  // Checked first so that a failed registration is reported as such and not as a puzzling load
  // error further down.
  ASSERT_TRUE(StreamFormRegistered);
  FreshStreamForm F;
  ReadComponentFile(F.Form, kDemoLike, "demo.json");

  EXPECT_EQ(F->Name(), u"Form1");
  EXPECT_EQ(F->BorderStyle(), bsDialog);
  EXPECT_EQ(F->Caption(), u"Tessaly Demo");
  EXPECT_EQ(F->ClientWidth(), 228);
  EXPECT_EQ(F->ClientHeight(), 128);
  EXPECT_TRUE(F->DoubleBuffered());
  EXPECT_EQ(F->Position(), poDesktopCenter);
  EXPECT_EQ(F->Font()->Style(), (TFontStyles{fsBold, fsUnderline}));
  EXPECT_EQ(F->Created, 1);
  ASSERT_EQ(F->ComponentCount(), 2);
  auto* Label1 = dynamic_cast<TLabel*>(F->Components(0));
  auto* Label2 = dynamic_cast<TLabel*>(F->Components(1));
  ASSERT_NE(Label1, nullptr);
  ASSERT_NE(Label2, nullptr);
  EXPECT_EQ(Label1->Parent(), F.Form);
  EXPECT_EQ(Label1->Caption(), u"用户名：");
  EXPECT_EQ(Label2->Caption(), u"密 码：");
  // Left, Top, Right, Bottom from the file's position and size: 24 + 39 = 63 and 48 + 13 = 61.
  EXPECT_EQ(Label2->BoundsRect(), TRect(24, 48, 63, 61));

  // The events call the methods of this form.
  F->OnMouseDown()(F.Form, mbLeft, {}, 7, 3);
  // The event was called directly with X = 7 and Y = 3, so this also shows that the arguments
  // arrive in their places.
  EXPECT_EQ(F->LastX, 7);
  Label1->OnClick()(Label1);
  EXPECT_EQ(F->Clicked, Label1);
}

// Reads the sample file, writes the form, then reads and writes it once more. Comparing the two
// written texts covers every stored property at once, without naming each.
TEST(FormFile, WritesOnlyWhatDiffersInDeclarationOrderAndReadsBackTheSame) {
  FreshStreamForm F;
  ReadComponentFile(F.Form, kDemoLike, "demo.json");
  const std::string Written = WriteComponentFile(F.Form);

  // The label's defaults (Transparent, WordWrap, ParentFont...) are not written, and the
  // form's properties come in the table's order, not the file's.
  EXPECT_EQ(Written.find("Transparent"), std::string::npos) << Written;
  EXPECT_EQ(Written.find("PixelsPerInch"), std::string::npos) << Written;
  EXPECT_LT(Written.find("\"BorderStyle\""), Written.find("\"Caption\"")) << Written;
  EXPECT_LT(Written.find("\"Position\""), Written.find("\"OnCreate\"")) << Written;
  EXPECT_NE(Written.find("\"OnClick\": \"LabelClick\""), std::string::npos) << Written;
  // A set is written as an array with its elements on lines of their own.
  EXPECT_NE(Written.find("\"Style\": [\n"), std::string::npos) << Written;

  FreshStreamForm Again;
  ReadComponentFile(Again.Form, Written, "written.json");
  EXPECT_EQ(WriteComponentFile(Again.Form), Written);
  EXPECT_EQ(Again->Caption(), F->Caption());
  // The count belongs to the new object, so 1 means that the written text still binds OnCreate and
  // that this load ran it once.
  EXPECT_EQ(Again->Created, 1);
}

// A label names the control it labels by name, also one that the file makes after it, and
// forgets it when it is deleted.
TEST(FormFile, ALabelsFocusControlIsStoredByNameAndForgottenWhenDeleted) {
  // Caption1 must stay ahead of Named1: when its properties are read the control it names does not
  // exist yet, so the name can only be resolved later. With the two swapped, that case would no
  // longer be tested.
  const char* const Labelled = R"({
  "name": "Form1",
  "class": "TStreamForm",
  "children": [
    { "name": "Caption1", "class": "TLabel", "properties": { "FocusControl": "Named1" } },
    { "name": "Named1", "class": "TLabel", "properties": { "Caption": "named" } }
  ]
}
)";
  FreshStreamForm F;
  ReadComponentFile(F.Form, Labelled, "labelled.json");
  ASSERT_EQ(F->ComponentCount(), 2);
  auto* Caption1 = dynamic_cast<TLabel*>(F->Components(0));
  auto* Named1 = dynamic_cast<TLabel*>(F->Components(1));
  ASSERT_NE(Caption1, nullptr);
  EXPECT_EQ(Caption1->FocusControl(), Named1);
  const std::string Written = WriteComponentFile(F.Form);
  EXPECT_NE(Written.find("\"FocusControl\": \"Named1\""), std::string::npos) << Written;
  FreshStreamForm Again;
  ReadComponentFile(Again.Form, Written, "written.json");
  EXPECT_EQ(WriteComponentFile(Again.Form), Written);
  // The form owns Named1 as well, so the deletion has to end both links: the label's pointer to it
  // and its place among the form's components, which the write below goes through.
  delete Named1;
  EXPECT_EQ(Caption1->FocusControl(), nullptr);
  EXPECT_EQ(WriteComponentFile(F.Form).find("FocusControl"), std::string::npos);
}

// A label that follows the form's colour and font stores neither (the form stores them); one
// with a colour and font of its own stores both, and reads back no longer following the form.
TEST(FormFile, AColourOrFontThatFollowsTheParentIsTheParentsToStore) {
  // Counts matches of Part, moving on one character after each. The parts searched for include the
  // opening quote, so "Color" in quotes is not found inside "ParentColor", nor "Font" inside
  // "ParentFont".
  const auto Occurrences = [](const std::string& Text, const std::string& Part) {
    int Count = 0;
    for (size_t At = Text.find(Part); At != std::string::npos; At = Text.find(Part, At + 1))
      ++Count;
    return Count;
  };
  FreshStreamForm F;
  ReadComponentFile(F.Form, kDemoLike, "demo.json");  // a bold, underlined form font
  auto* Label1 = dynamic_cast<TLabel*>(F->Components(0));
  ASSERT_NE(Label1, nullptr);
  // The file gives the label no font, so this style can only have come from the form. Without it
  // the counts below would prove nothing about following.
  ASSERT_EQ(Label1->Font()->Style(), (TFontStyles{fsBold, fsUnderline}));
  std::string Written = WriteComponentFile(F.Form);
  EXPECT_EQ(Occurrences(Written, "\"Color\""), 0) << Written;
  // The single font is the form's own, stored because the file made it bold and underlined.
  EXPECT_EQ(Occurrences(Written, "\"Font\""), 1) << Written;

  // Giving the label a value of its own is what ends the following: neither ParentColor nor
  // ParentFont is touched here, yet both are written as false below.
  Label1->SetColor(clRed);
  Label1->Font()->SetHeight(-20);
  Written = WriteComponentFile(F.Form);
  // clRed is 255 because a TColor keeps red in its lowest byte.
  EXPECT_EQ(Occurrences(Written, "\"Color\": 255"), 1) << Written;
  EXPECT_EQ(Occurrences(Written, "\"ParentColor\": false"), 1) << Written;
  // One for the form and one for Label1; Label2 still follows the form and adds none.
  EXPECT_EQ(Occurrences(Written, "\"Font\""), 2) << Written;
  EXPECT_EQ(Occurrences(Written, "\"ParentFont\": false"), 1) << Written;

  FreshStreamForm Again;
  ReadComponentFile(Again.Form, Written, "written.json");
  auto* Own = dynamic_cast<TLabel*>(Again->Components(0));
  auto* Following = dynamic_cast<TLabel*>(Again->Components(1));
  ASSERT_NE(Own, nullptr);
  ASSERT_NE(Following, nullptr);
  EXPECT_EQ(Own->Color(), clRed);
  EXPECT_FALSE(Own->ParentColor());
  EXPECT_EQ(Own->Font()->Height(), -20);
  EXPECT_FALSE(Own->ParentFont());
  EXPECT_TRUE(Following->ParentFont());
  EXPECT_EQ(Following->Font()->Style(), (TFontStyles{fsBold, fsUnderline}));
  EXPECT_EQ(WriteComponentFile(Again.Form), Written);
}

// The reader sets the form's colour after its labels have joined it: they follow it, on the
// screen too, and the file reads back as it was written.
TEST(FormFile, LabelsFollowAFormColourTheFileSetsAfterThemAndReadBack) {
  std::string Text = kDemoLike;
  // A replacement of length 0 only inserts. The properties then read "Color": 255, "Caption":
  // "Tessaly Demo", and the search text includes the start of the value so that it finds the
  // form's caption and not a label's.
  Text.replace(Text.find("\"Caption\": \"Tessaly"), 0, "\"Color\": 255, ");
  FreshStreamForm F;
  ReadComponentFile(F.Form, Text, "red.json");
  auto* Label2 = dynamic_cast<TLabel*>(F->Components(1));
  ASSERT_NE(Label2, nullptr);
  EXPECT_EQ(F->Color(), clRed);
  EXPECT_TRUE(Label2->ParentColor());
  EXPECT_EQ(Label2->Color(), clRed);
  F->Show();
  // The pending paint has to run before a pixel is read. The right and bottom edges lie outside a
  // control, hence the - 1 below: with the file's bounds the corner is (62, 60).
  Headless::RunUntilIdle();
  // The label's corner, below its text's reach: the label's own background.
  EXPECT_EQ(Headless::Pixel(F.Form, Label2->Left() + Label2->Width() - 1,
                            Label2->Top() + Label2->Height() - 1),
            clRed);

  const std::string Written = WriteComponentFile(F.Form);
  FreshStreamForm Again;
  ReadComponentFile(Again.Form, Written, "written.json");
  EXPECT_EQ(dynamic_cast<TLabel*>(Again->Components(1))->Color(), clRed);
  EXPECT_EQ(WriteComponentFile(Again.Form), Written);
}

// Sets the bounds and caption to the values the writer leaves out, then compares the whole text.
// This fixes the layout too: an indent of two spaces, no empty "properties" or "children", and a
// line break at the end.
TEST(FormFile, FormAtItsDefaultsHoldsOnlyItsNameAndClass) {
  FreshStreamForm F;
  F->SetName(u"Plain");
  F->SetBounds(0, 0, 0, 0);
  F->SetCaption(u"");
  EXPECT_EQ(WriteComponentFile(F.Form),
            "{\n  \"name\": \"Plain\",\n  \"class\": \"TStreamForm\"\n}\n");
}

// The registry lists every class it holds once, by name, in order; the program that prints
// docs/properties.md walks this list.
TEST(FormFile, RegistryNamesEveryRegisteredClassOnceInOrder) {
  ASSERT_TRUE(StreamFormRegistered);
  const std::vector<std::string> Names = StreamedClassNames();
  EXPECT_TRUE(std::is_sorted(Names.begin(), Names.end()));
  // adjacent_find sees only equal neighbours, so it finds every duplicate only because the list
  // was just shown to be sorted.
  EXPECT_EQ(std::adjacent_find(Names.begin(), Names.end()), Names.end());
  for (const std::string& Name : Names) {
    const TStreamedClass* Class = FindStreamedClass(Name);
    ASSERT_NE(Class, nullptr) << Name;
    EXPECT_EQ(Class->Name, Name);
  }
  // An empty list would pass all the checks above; these names make sure that it holds the
  // platform's classes and the one registered here.
  for (const char* Expected : {"TControl", "TFont", "TForm", "TLabel", "TStreamForm"})
    EXPECT_NE(std::find(Names.begin(), Names.end(), Expected), Names.end()) << Expected;
}

// One row of the bad file table: a label for the trace, the whole file, and what its message must
// say.
struct BadFile {
  const char* Why;
  std::string Text;
  std::vector<std::string> Said;  // each must appear in the message
};

// Builds a file with one label that is good except for what the caller puts in. The arguments are
// pasted in as they are, so Properties brings its own JSON quotes and may break the syntax; left
// empty, it gives an empty object.
std::string WithLabel(const std::string& Properties, const std::string& Class = "TLabel",
                      const std::string& Name = "Label1") {
  return R"({ "name": "Form1", "class": "TStreamForm", "children": [
  { "name": ")" +
         Name + R"(", "class": ")" + Class + R"(", "properties": { )" + Properties + R"( } } ] })";
}

// Nested(2) is [[]]. The brackets balance, so depth is the only thing wrong with the text.
std::string Nested(int Depth) {
  return std::string(Depth, '[') + std::string(Depth, ']');
}

TEST(FormFile, EachBadFileFailsWholeNamingFileAndPlace) {
  const std::vector<BadFile> Cases = {
      {"syntax error",
       "{ \"name\": \"Form1\",\n  \"class\": \"TStreamForm\",\n  oops }",
       {"bad.json: line 3", "syntax error"}},
      {"not an object", "[1, 2]", {"bad.json: the root", "must be an object"}},
      {"other root class",
       R"({ "name": "Form1", "class": "TForm" })",
       {"class TForm where TStreamForm is loaded"}},
      {"unknown class", WithLabel("", "TNoSuchThing"), {"Label1", "unknown class TNoSuchThing"}},
      {"unknown property",
       WithLabel(R"("Colour": 5)"),
       {"Label1.Colour", "unknown property of TLabel"}},
      {"wrong type", WithLabel(R"("Left": "24")"), {"Label1.Left", "expects a whole number"}},
      {"out of range", WithLabel(R"("Left": 9999999999)"), {"Label1.Left", "out of range"}},
      {"fraction for an integer", WithLabel(R"("Left": 1.5)"), {"Label1.Left", "whole number"}},
      {"unknown font attribute",
       WithLabel(R"("Font": { "Weight": 700 })"),
       {"Label1.Font.Weight", "unknown property of TFont"}},
      {"unknown style",
       WithLabel(R"("Font": { "Style": ["fsBlink"] })"),
       {"Label1.Font.Style", "fsBlink"}},
      {"event naming no method",
       WithLabel(R"("OnClick": "NoSuchMethod")"),
       {"Label1.OnClick", "no method named NoSuchMethod"}},
      {"method of another type",
       WithLabel(R"("OnClick": "FormMouseDown")"),
       {"Label1.OnClick", "not of the event's type"}},
      {"duplicate name",
       R"({ "name": "Form1", "class": "TStreamForm", "children": [
            { "name": "A", "class": "TLabel" }, { "name": "A", "class": "TLabel" } ] })",
       {"A: a second component of this name"}},
      {"child named as the form", WithLabel("", "TLabel", "Form1"), {"Form1: a second"}},
      {"unknown field",
       R"({ "name": "Form1", "class": "TStreamForm", "colour": 1 })",
       {"\"colour\""}},
      {"Left one past the range",
       WithLabel(R"("Left": 2147483648)"),
       {"Label1.Left", "out of range"}},
      {"font height one past the range",
       WithLabel(R"("Font": { "Height": -2147483649 })"),
       {"Label1.Font.Height", "out of range"}},
      {"class name of a megabyte",
       WithLabel("", std::string(1 << 20, 'C')),
       {"Label1: unknown class CCCC", "(1048576 bytes)"}},
      {"property name of a megabyte",
       WithLabel("\"" + std::string(1 << 20, 'P') + "\": 1"),
       {"Label1.PPPP", "(1048576 bytes)", "unknown property of TLabel"}},
      {"component name of a megabyte, in two places",
       WithLabel(R"("Colour": 5)", "TLabel", std::string(1 << 20, 'N')),
       {"NNNN", "(1048576 bytes).Colour"}},
      {"style name of a megabyte",
       WithLabel("\"Font\": { \"Style\": [\"" + std::string(1 << 20, 'S') + "\"] }"),
       {"Label1.Font.Style", "(1048578 bytes)"}},
      {"method name of a megabyte",
       WithLabel("\"OnClick\": \"" + std::string(1 << 20, 'M') + "\""),
       {"Label1.OnClick", "no method named MMMM", "(1048576 bytes)"}},
      {"unknown field of a megabyte",
       R"({ "name": "Form1", "class": "TStreamForm", ")" + std::string(1 << 20, 'F') + R"(": 1 })",
       {"\"FFFF", "(1048576 bytes)"}},
      {"number of a megabyte",
       R"({ "name": "Form1", "class": "TStreamForm", "properties": { "Left": )" +
           std::string(1 << 20, '7') + " } }",
       {"bad.json: ", "number overflow", "(1048"}},
      {"syntax error in a string of a megabyte",
       R"({ "name": "Form1", "class": "TStreamForm", "properties": { "Caption": ")" +
           std::string(1 << 20, 'a') + "\x01\" } }",
       {"bad.json: line 1", "syntax error", "bytes)"}},
      {"nested 10,000 deep",
       "{ \"name\": \"Form1\", \"class\": \"TStreamForm\",\n \"children\": " + Nested(10000) + "}",
       {"bad.json: line 2", "nested deeper than"}},
  };
  const size_t FormsBefore = Headless::OpenForms().size();
  for (const BadFile& Case : Cases) {
    SCOPED_TRACE(Case.Why);
    // A new form for each case, so nothing a failed read left behind can affect the next one.
    FreshStreamForm F;
    try {
      ReadComponentFile(F.Form, Case.Text, "bad.json");
      // Reached only when the bad file loaded. It records the failure and goes on, so the
      // remaining cases still run.
      ADD_FAILURE() << "no exception";
    } catch (const Exception& E) {
      for (const std::string& Part : Case.Said)
        EXPECT_NE(std::string(E.what()).find(Part), std::string::npos) << E.what();
      // A name from the file is quoted cut, whatever its length.
      EXPECT_LT(std::string(E.what()).size(), 600u) << E.what();
    }
    // Holds also where good children came before the fault: in the duplicate name case the first
    // "A" is valid and must still be gone.
    EXPECT_EQ(F->ComponentCount(), 0);
    EXPECT_EQ(F->Created, 0);
    EXPECT_EQ(Headless::OpenForms().size(), FormsBefore);
  }
}

// Random mutations of a good file: each either loads or fails with Exception, never crashes,
// overflows or leaks (run it under the asan preset).
TEST(FormFile, SeededMutationsLoadOrFailCleanly) {
  // The seed is fixed, so each run makes the same sequence of files. One generator serves all
  // cases, so a failing one is reached again by running the loop from its start.
  std::mt19937 Random(20261216);
  int Loaded = 0;
  for (int Case = 0, Cases = FormFuzzCases(2000); Case < Cases; ++Case) {
    const std::string Text = MutatedFormFile(kDemoLike, Random);
    FreshStreamForm F;
    try {
      ReadComponentFile(F.Form, Text, "fuzz.json");
      ++Loaded;
    } catch (const Exception& E) {
      // rfind from position 0 can match only at the very start, so this checks that the message
      // begins with the file's name.
      EXPECT_EQ(std::string(E.what()).rfind("fuzz.json: ", 0), 0u) << E.what();
      EXPECT_EQ(F->ComponentCount(), 0) << Text;
    }
  }
  // Some mutations (inside a caption, say) leave a good file: the loop reaches past the parser.
  EXPECT_GT(Loaded, 0);
}

// Form classes that carry their own form file, as a program builds it in.
class TFiledForm : public TStreamForm {
 public:
  using TStreamForm::TStreamForm;
};
// Registrations go by type, so the broken file needs a class apart from the good one's.
class TBrokenFileForm : public TStreamForm {
 public:
  using TStreamForm::TStreamForm;
};

// The root's class must be the one being loaded, or the reader refuses the file. The first
// "TStreamForm" in the text is the root's, and 11 is its length; the labels' classes stay as they
// are.
std::string Retitled(const char* ClassName) {
  std::string Text = kDemoLike;
  Text.replace(Text.find("TStreamForm"), 11, ClassName);
  return Text;
}
// These texts are globals and live until the program ends, so a registration may refer to them
// without outliving them.
const std::string kFiledText = Retitled("TFiledForm");
// The comma comes after a complete, valid object, so the fault appears only at the very end of the
// text.
const std::string kBrokenText = Retitled("TBrokenFileForm") + ",";

// Derives a class record from TStreamForm's, which must already be registered because the lookup
// is dereferenced at once. The copied property and method lists are cleared since they are reached
// through Base: "FormCreate" is still found, as the tests' Created count of 1 shows.
TStreamedClass FiledClass(const char* Name) {
  TStreamedClass Class = *FindStreamedClass("TStreamForm");
  Class.Name = Name;
  Class.Base = "TStreamForm";
  Class.Properties.clear();
  Class.Methods.clear();
  return Class;
}

TEST(FormFile, CreateFormBuildsAFormFromItsClassFileThenRunsOnCreate) {
  ASSERT_TRUE(RegisterStreamedClass(typeid(TFiledForm), FiledClass("TFiledForm")));
  ASSERT_TRUE(RegisterFormFile(typeid(TFiledForm), kFiledText, "TFiledForm.json"));
  TFiledForm* Form = nullptr;
  Application->CreateForm(Form);
  ASSERT_NE(Form, nullptr);
  EXPECT_EQ(Form->Caption(), u"Tessaly Demo");
  EXPECT_EQ(Form->ComponentCount(), 2);
  EXPECT_EQ(Form->Created, 1);
  // Forms made by CreateForm are among the application's components; deleting this one keeps it
  // out of later tests.
  delete Form;
}

TEST(FormFile, CreateFormWithABadFileLeavesNoFormAndTheOthersAlone) {
  ASSERT_TRUE(RegisterStreamedClass(typeid(TBrokenFileForm), FiledClass("TBrokenFileForm")));
  ASSERT_TRUE(RegisterFormFile(typeid(TBrokenFileForm), kBrokenText, "TBrokenFileForm.json"));
  FreshStreamForm Other;
  ReadComponentFile(Other.Form, kDemoLike, "demo.json");
  // Taken after Other was made, so only what CreateForm leaves behind can change it.
  const int32_t Owned = Application->ComponentCount();
  TBrokenFileForm* Form = nullptr;
  try {
    Application->CreateForm(Form);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& E) {
    // The stray comma follows the file's last line break.
    const auto LastLine = 1 + std::count(kBrokenText.begin(), kBrokenText.end(), '\n');
    EXPECT_EQ(std::string(E.what()).rfind(
                  "TBrokenFileForm.json: line " + std::to_string(LastLine) + ": syntax error", 0),
              0u)
        << E.what();
  }
  // The caller's pointer must not be left at a form that was destroyed when its file failed.
  EXPECT_EQ(Form, nullptr);
  EXPECT_EQ(Application->ComponentCount(), Owned);
  EXPECT_EQ(Other->Caption(), u"Tessaly Demo");
  EXPECT_EQ(Other->ComponentCount(), 2);
}

// Classes that name their form file. The first one's registration runs; the second one's never
// does, as when the linker leaves the registering unit of a static library out of a program.
class TNamedFileForm : public TStreamForm {
 public:
  // The same name is given to RegisterFormFile in the test below.
  static constexpr std::string_view FormFile = "TNamedFileForm.json";
  using TStreamForm::TStreamForm;
};
class TUnregisteredFileForm : public TStreamForm {
 public:
  // No test may register a file for this class: the last test needs it to be missing.
  static constexpr std::string_view FormFile = "TUnregisteredFileForm.json";
  using TStreamForm::TStreamForm;
};

const std::string kNamedText = Retitled("TNamedFileForm");

TEST(FormFile, CreateFormOfAClassNamingItsFileBuildsItFromTheRegisteredFile) {
  ASSERT_TRUE(RegisterStreamedClass(typeid(TNamedFileForm), FiledClass("TNamedFileForm")));
  ASSERT_TRUE(RegisterFormFile(typeid(TNamedFileForm), kNamedText, "TNamedFileForm.json"));
  TNamedFileForm* Form = nullptr;
  Application->CreateForm(Form);
  ASSERT_NE(Form, nullptr);
  EXPECT_EQ(Form->Caption(), u"Tessaly Demo");
  EXPECT_EQ(Form->Created, 1);
  delete Form;
}

// A class that names a file must not quietly come up without its controls, so CreateForm has to
// throw, and the message must give both the class and the file to look for.
TEST(FormFile, CreateFormOfAClassNamingAFileNobodyRegisteredThrowsAndMakesNoForm) {
  const int32_t Owned = Application->ComponentCount();
  TUnregisteredFileForm* Form = nullptr;
  try {
    Application->CreateForm(Form);
    ADD_FAILURE() << "a bare form was made";
  } catch (const Exception& E) {
    const std::string What = E.what();
    EXPECT_NE(What.find("TUnregisteredFileForm names the form file TUnregisteredFileForm.json but "
                        "none is registered for it (RegisterFormFile)"),
              std::string::npos)
        << What;
  }
  EXPECT_EQ(Form, nullptr);
  EXPECT_EQ(Application->ComponentCount(), Owned);
}

}  // namespace
