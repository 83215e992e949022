// The library's published properties in form files: only the values that differ from the
// declared defaults are written (and ActiveFont always, FPS never), everything reads back
// equal, references resolve whatever their order in the file, and events bind by name.

#include <cairo.h>
#include <gtest/gtest.h>

#include "library/KySkinButtons.h"
#include "library/KySkinEngine.h"
#include "library/KyTimer.h"
#include "platform/Forms.h"
#include "platform/Streaming.h"
#include "support/FormFixture.h"

namespace {

// A form with two event handlers that a form file can name. It adds no components of its own; the
// tests read them from a file or create them in code.
class TKyForm : public TForm {
 public:
  using TForm::TForm;
  // Keeps the sender, so a test can tell that the handler ran on this very form and which
  // component it was called for.
  void ButtonClick(TObject* Sender) { Clicked = Sender; }
  void TimerTick(TObject*) {}
  TObject* Clicked = nullptr;
};

// The registration runs during static initialisation, before any test, so the reader can create a
// TKyForm by name. The strings given to Method are what OnClick and OnTimer hold in the file;
// renaming one here without the files breaks the binding.
const bool KyFormRegistered = RegisterStreamedClass(
    typeid(TKyForm),
    {"TKyForm",
     "TForm",
     Published::Constructor<TKyForm>(),
     {},
     {
         Published::Method<TKyForm, TNotifyEvent>("ButtonClick", &TKyForm::ButtonClick),
         Published::Method<TKyForm, TNotifyEvent>("TimerTick", &TKyForm::TimerTick),
     },
     {}});

using FreshKyForm = FreshForm<TKyForm>;

// Every published property of the four classes away from its default; the button comes
// before the engine it refers to, and the engine refers to the form.
const char* const kEveryProperty = R"({
  "name": "Form1", "class": "TKyForm",
  "children": [
    { "name": "Button1", "class": "TKySkinButton", "properties": {
        "Left": 10, "Top": 20, "Width": 75, "Height": 25,
        "ControlEngine": "Engine1",
        "GlyLayout": "Ky_LayBottom",
        "Caption": "&OK",
        "Font": { "Name": "DejaVu Sans", "Height": -14, "Color": 255, "Style": ["fsItalic"],
                  "Charset": 134 },
        "OnClick": "ButtonClick",
        "ActiveFont": { "Color": 16711680, "Style": ["fsBold"] },
        "Enabled": false,
        "Hint": "Sends it" } },
    { "name": "Plain1", "class": "TKySkinControl", "properties": {
        "Left": 1, "Top": 2, "Width": 3, "Height": 4, "ControlEngine": "Engine1" } },
    { "name": "Engine1", "class": "TKyControlEngine", "properties": { "TagretControl": "Form1" } },
    { "name": "Timer1", "class": "TKyTimer", "properties": {
        "Enabled": false, "Interval": 40, "OnTimer": "TimerTick", "RepeatCount": 3,
        "SyncEvent": false } }
  ]
}
)";

// Goes round twice: the hand-written file is read and inspected object by object, then written,
// and that output is read and written again. The first half shows that values arrive, the second
// that none is lost on the way out.
TEST(KyFormFile, EveryPublishedPropertyAwayFromItsDefaultReadsAndWritesBack) {
  ASSERT_TRUE(KyFormRegistered);
  FreshKyForm F;
  ReadComponentFile(F.Form, kEveryProperty, "every.json");

  auto* Button = F.Find<TKySkinButton>(u"Button1");
  auto* Plain = F.Find<TKySkinControl>(u"Plain1");
  auto* Engine = F.Find<TKyControlEngine>(u"Engine1");
  auto* Timer = F.Find<TKyTimer>(u"Timer1");
  ASSERT_TRUE(Button && Plain && Engine && Timer);
  // The engine names the form that contains it, so the name of the root has to resolve as well as
  // those of its children.
  EXPECT_EQ(Engine->TagretControl(), F.Form);
  // Attached after the engine got its host: the parent rule made the form their parent.
  EXPECT_EQ(Button->ControlEngine(), Engine);
  EXPECT_EQ(Button->Parent(), F.Form);
  EXPECT_TRUE(Engine->HasControl(Button));
  EXPECT_TRUE(Engine->HasControl(Plain));
  EXPECT_EQ(Button->GlyLayout(), Ky_LayBottom);
  EXPECT_EQ(Button->Caption(), u"&OK");
  EXPECT_EQ(Button->Font()->Name(), u"DejaVu Sans");
  EXPECT_EQ(Button->Font()->Height(), -14);
  EXPECT_EQ(Button->Font()->Charset(), 134);
  // Colours keep blue in the highest of their three bytes: 16711680 is 0xFF0000, pure blue, while
  // the 255 of the ordinary font is red.
  EXPECT_EQ(Button->ActiveFont()->Color(), 16711680);
  EXPECT_EQ(Button->ActiveFont()->Style(), TFontStyles{fsBold});
  EXPECT_FALSE(Button->Enabled());
  EXPECT_EQ(Button->Hint(), u"Sends it");
  // The file gives a position and a size, the rectangle its edges: 1 + 3 = 4 on the right and 2 +
  // 4 = 6 at the bottom.
  EXPECT_EQ(Plain->BoundsRect(), TRect(1, 2, 4, 6));
  EXPECT_FALSE(Timer->Enabled());
  EXPECT_EQ(Timer->Interval(), 40u);
  EXPECT_EQ(Timer->RepeatCount(), 3u);
  EXPECT_FALSE(Timer->SyncEvent());
  // Both handlers are checked for being bound before the button's is called, because calling an
  // empty one would end the test with an exception instead of a clear failure.
  ASSERT_TRUE(Timer->OnTimer());
  ASSERT_TRUE(Button->OnClick());
  // Calling the handler shows more than that something was bound: Clicked changes on F, so the
  // name was resolved to the method of this form instance.
  Button->OnClick()(Button);
  EXPECT_EQ(F->Clicked, Button);

  const std::string Written = WriteComponentFile(F.Form);
  EXPECT_EQ(Written.find("FPS"), std::string::npos) << Written;
  for (const char* Stored :
       {"\"GlyLayout\": \"Ky_LayBottom\"", "\"ControlEngine\": \"Engine1\"",
        "\"TagretControl\": \"Form1\"", "\"OnClick\": \"ButtonClick\"", "\"Interval\": 40",
        "\"RepeatCount\": 3", "\"SyncEvent\": false", "\"OnTimer\": \"TimerTick\"",
        "\"Hint\": \"Sends it\"", "\"Charset\": 134"})
    EXPECT_NE(Written.find(Stored), std::string::npos) << Stored << "\n" << Written;
  // Declaration order: the base's ControlEngine, then the button's own table.
  EXPECT_LT(Written.find("\"ControlEngine\""), Written.find("\"GlyLayout\""));
  // Properties are written in the order of their tables. Moving an entry in a table changes the
  // files and shows up here.
  EXPECT_LT(Written.find("\"GlyLayout\""), Written.find("\"ActiveFont\""));

  FreshKyForm Again;
  ReadComponentFile(Again.Form, Written, "written.json");
  // Compared with the first output and not with kEveryProperty, whose layout and order are those
  // of a hand-written file.
  EXPECT_EQ(WriteComponentFile(Again.Form), Written);
}

TEST(KyFormFile, AtTheirDefaultsOnlyActiveFontIsWrittenAndFPSNever) {
  FreshKyForm F;
  F->SetName(u"Form1");
  // A form of zero size at the origin has no bounds to write, so the expected text can give it no
  // properties at all.
  F->SetBounds(0, 0, 0, 0);
  auto* Engine = new TKyControlEngine(F.Form);
  // The components get names because the file identifies them by name. They belong to the form,
  // which frees them, and they appear in the file in the order they are created here.
  Engine->SetName(u"Engine1");
  auto* Button = new TKySkinButton(F.Form);
  Button->SetName(u"Button1");
  auto* Timer = new TKyTimer(F.Form);
  Timer->SetName(u"Timer1");
  // 1000 ms / 25 frames = 40 ms, so the rate is stored through Interval and nothing is lost by
  // leaving FPS out.
  Timer->SetFPS(25);  // Interval 40: FPS itself is still not written
  const std::string Written = WriteComponentFile(F.Form);
  // The whole text is compared, indentation and final newline included. ActiveFont appears as an
  // empty object: the property is written even when none of its own values differs.
  EXPECT_EQ(Written, R"({
  "name": "Form1",
  "class": "TKyForm",
  "children": [
    {
      "name": "Engine1",
      "class": "TKyControlEngine"
    },
    {
      "name": "Button1",
      "class": "TKySkinButton",
      "properties": {
        "Glphy": "",
        "ActiveFont": {}
      }
    },
    {
      "name": "Timer1",
      "class": "TKyTimer",
      "properties": {
        "Interval": 40
      }
    }
  ]
}
)");
}

TEST(KyFormFile, AReferenceOfTheWrongClassDeletesEverythingTheFileMade) {
  // The second engine's host is a windowless control, not a window: the reader fails after
  // the first engine has hooked the form and the button has attached, and deletes them again.
  FreshKyForm F;
  try {
    ReadComponentFile(F.Form, R"({ "name": "Form1", "class": "TKyForm", "children": [
      { "name": "Engine1", "class": "TKyControlEngine", "properties": { "TagretControl": "Form1" } },
      { "name": "Button1", "class": "TKySkinButton", "properties": { "ControlEngine": "Engine1" } },
      { "name": "Engine2", "class": "TKyControlEngine", "properties": { "TagretControl": "Button1" } }
    ] })",
                      "bad.json");
    ADD_FAILURE() << "no exception";
  } catch (const Exception& E) {
    // The message has to lead to the spot: the file's name, then the component and the property
    // whose reference was refused.
    EXPECT_NE(std::string(E.what()).find("bad.json: Engine2.TagretControl"), std::string::npos)
        << E.what();
  }
  // The two components that had been read without error are gone too, while the form itself, which
  // the test made, is still there to be asked.
  EXPECT_EQ(F->ComponentCount(), 0);
}

// A PNG of W x H pixels in a colour with some transparency, as a file holds it.
std::string PngBytes(int W, int H) {
  cairo_surface_t* S = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H);
  cairo_t* Cr = cairo_create(S);
  cairo_set_source_rgba(Cr, 0.2, 0.4, 0.8, 0.5);
  cairo_paint(Cr);
  cairo_destroy(Cr);
  std::string Bytes;
  // Cairo hands over the PNG in pieces, so the callback appends. It has to be a plain C function
  // and can capture nothing, which is why the string travels through the closure pointer.
  cairo_surface_write_to_png_stream(
      S,
      [](void* Closure, const unsigned char* Data, unsigned int Length) {
        static_cast<std::string*>(Closure)->append(reinterpret_cast<const char*>(Data), Length);
        return CAIRO_STATUS_SUCCESS;
      },
      &Bytes);
  // The surface is released after the PNG has been written from it; the returned bytes do not
  // depend on it.
  cairo_surface_destroy(S);
  return Bytes;
}

TEST(KyFormFile, AGlyphSurvivesTheRoundTripByteForByte) {
  // Width and height differ, so a reader that swapped them would fail the checks below.
  const std::string Png = PngBytes(13, 7);
  FreshKyForm F;
  F->SetName(u"Form1");
  auto* Button = new TKySkinButton(F.Form);
  Button->SetName(u"Button1");
  Button->Glphy()->LoadFromData(Png, u"glyph.png");
  const std::string Written = WriteComponentFile(F.Form);

  FreshKyForm Again;
  ReadComponentFile(Again.Form, Written, "glyph.json");
  auto* Read = Again.Find<TKySkinButton>(u"Button1");
  ASSERT_NE(Read, nullptr);
  // Data has to be the original bytes, not the picture encoded anew; another encoder could give
  // the same pixels in different bytes, and the file would change with each save.
  EXPECT_EQ(Read->Glphy()->Data(), Png);
  EXPECT_EQ(Read->Glphy()->Width(), 13);
  EXPECT_EQ(Read->Glphy()->Height(), 7);
  EXPECT_EQ(WriteComponentFile(Again.Form), Written);
}

// A glyph is stored as the bytes of the picture file it was loaded from. A bitmap sized in code
// has none, so writing has to fail and name the property instead of dropping the picture silently.
TEST(KyFormFile, AGraphicMadeInCodeCannotBeWrittenAsAFile) {
  FreshKyForm F;
  F->SetName(u"Form1");
  auto* Button = new TKySkinButton(F.Form);
  Button->SetName(u"Button1");
  Button->Glphy()->Bitmap()->SetSize(4, 4);
  try {
    WriteComponentFile(F.Form);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& E) {
    EXPECT_NE(std::string(E.what()).find("Button1.Glphy"), std::string::npos) << E.what();
  }
}

TEST(KyFormFile, APictureThatDoesNotDecodeFailsTheWholeFile) {
  // Glphy is raw JSON text and brings its own quotes, which lets one case put a number where a
  // string belongs. Said is the part of the message that tells the reasons apart.
  struct Case {
    const char* Why;
    const char* Glphy;
    const char* Said;
  };
  // The cases fail at successive stages: the first two are refused as base64, the third passes
  // that stage and fails as a picture, and the fourth is not a string to begin with.
  for (const Case& C : {Case{"not base64", "\"@@@@\"", "is not base64"},
                        Case{"bad padding", "\"QQ=A\"", "is not base64"},
                        Case{"not a picture", "\"bm90IGEgcGljdHVyZQ==\"", "does not decode"},
                        Case{"not a string", "42", "expects the base64 bytes"}}) {
    SCOPED_TRACE(C.Why);
    FreshKyForm F;
    // Engine1 comes first and is valid, so a component already exists when the glyph of Button1
    // fails.
    const std::string Text = std::string(R"({ "name": "Form1", "class": "TKyForm", "children": [
      { "name": "Engine1", "class": "TKyControlEngine", "properties": { "TagretControl": "Form1" } },
      { "name": "Button1", "class": "TKySkinButton", "properties": { "Glphy": )") +
                             C.Glphy + R"(, "ControlEngine": "Engine1" } } ] })";
    try {
      ReadComponentFile(F.Form, Text, "glyph.json");
      ADD_FAILURE() << "no exception";
    } catch (const Exception& E) {
      EXPECT_NE(std::string(E.what()).find("glyph.json: Button1.Glphy"), std::string::npos)
          << E.what();
      EXPECT_NE(std::string(E.what()).find(C.Said), std::string::npos) << E.what();
    }
    // A bad picture undoes the whole read: the valid engine is removed along with the button, and
    // no half-filled form remains.
    EXPECT_EQ(F->ComponentCount(), 0);
  }
}

}  // namespace
