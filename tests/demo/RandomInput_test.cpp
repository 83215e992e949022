// Random input: a seeded generator drives forms holding engines, skin buttons (with glyphs,
// disabled, hidden, overlapping), plain windowless controls and the demo's form through the
// offscreen window system. Between events it changes the structure (enable, hide, z-order,
// reparent, attach and detach, create and delete controls, engines and forms, several engines
// on one host), and the handlers it assigns at random do the same from inside key, mouse,
// click, focus, enter/leave, wheel and paint events, deleting their sender, its engine or its
// form, or opening a message box and typing into it. After every event it checks what must
// always hold; AddressSanitizer checks the rest.
//
// A failing sequence prints its seed and the event; replay it alone with
//   TESSALY_FUZZ_SEED=<seed> build/asan/tests/RandomInput_test
// (TESSALY_FUZZ_VERBOSE=1 also lists every event). A longer campaign is one command:
//   scripts/fuzz.sh <sequences> [first seed]
// which runs TESSALY_FUZZ_SEQUENCES=<n> TESSALY_FUZZ_FIRST=<seed> under the asan build.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "demo/Unit1.h"
#include "library/KySkinButtons.h"
#include "library/KySkinEngine.h"
#include "platform/Dialogs.h"
#include "platform/Forms.h"
#include "platform/StdCtrls.h"
#include "platform/WinApi.h"
#include "platform/backends/headless/Headless.h"
#include "platform/testing/FormInspection.h"
#include "support/DemoForm.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime calls this callback just before it ends the process, outside a signal
// handler of ours, so PrintWhere may use stdio and strings there.
extern "C" void __asan_set_death_callback(void (*Callback)(void));
#endif

namespace {

// ---- Settings from the environment

uint64_t EnvNumber(const char* Name, uint64_t Default) {
  // An unset or empty variable gives the default. Text that does not start with a number gives 0,
  // which the callers that test for 0 treat as not set.
  const char* Value = std::getenv(Name);
  return Value != nullptr && *Value != 0 ? std::strtoull(Value, nullptr, 10) : Default;
}

// CI runs kChunks programs' worth of sequences, each chunk its own ctest test.
constexpr int kChunks = 8;
// Eight chunks of 25 give the seeds 1 to 200: chunk 3, for example, runs 1 + 3 * 25 = 76 up to
// 100.
constexpr uint64_t kSequencesPerChunk = 25;
// The loop is run until idle and the invariants are checked after each of these steps, so a broken
// rule is reported at the event that broke it.
constexpr int kStepsPerSequence = 200;

// ---- Where we are, for the report of a crash

char WhereText[160] = "before the first sequence";
// Note keeps at most 24 lines here, and RunSequence empties it so that a report shows events of
// its own sequence alone.
std::deque<std::string> RecentEvents;  // the last few events, for the report
bool Verbose = false;

// Serves both as the sanitizer's death callback and as the report of a sequence that failed a
// check. It uses stdio and reads a deque, so the plain signal handler below must not call it.
void PrintWhere() {
  std::fprintf(stderr, "\nRandomInput: %s\n", WhereText);
  if (!RecentEvents.empty()) {
    std::fprintf(stderr, "RandomInput: the last events were:\n");
    for (const std::string& Event : RecentEvents)
      std::fprintf(stderr, "  %s\n", Event.c_str());
  }
}

#if !defined(__SANITIZE_ADDRESS__)
void OnFatalSignal(int Signal) {
  // Only what is safe in a signal handler: the fixed text, then the default action.
  const char Prefix[] = "\nRandomInput: crashed at ";
  // The size without the closing zero byte. The result goes into an unused variable because write
  // may be declared so that ignoring it draws a warning.
  [[maybe_unused]] ssize_t A = write(2, Prefix, sizeof Prefix - 1);
  [[maybe_unused]] ssize_t B = write(2, WhereText, std::strlen(WhereText));
  [[maybe_unused]] ssize_t C = write(2, "\n", 1);
  // The default action has to be restored before the signal is raised again; otherwise the raised
  // signal would come back to this handler instead of ending the process.
  std::signal(Signal, SIG_DFL);
  std::raise(Signal);
}
#endif

// Runs from SetUp, so once for each chunk, while the static flag lets the installation happen once
// per process.
void InstallCrashReport() {
  static bool Installed = false;
  if (Installed) return;
  Installed = true;
#if defined(__SANITIZE_ADDRESS__)
  __asan_set_death_callback(PrintWhere);
#else
  for (int Signal : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE})
    std::signal(Signal, OnFatalSignal);
#endif
}

// ---- The world: what exists, kept through component references

class World;
// The running sequence's world, or null between sequences. The constructor sets it and the
// destructor clears it last; handlers and hooks test it because the platform may call them at
// other times.
World* TheWorld = nullptr;

// The places where a handler or an overridden method may act.
enum class Site {
  // The first six places are overridden methods of Fuzzed, switched by HookMask bits; the others
  // are event handlers. The numeric value is both the bit position and the index into SiteName's
  // table, so a new entry needs its name at the same position there.
  KeyDown,
  KeyPress,
  KeyUp,
  SetFocus,
  KillFocus,
  PaintSkin,
  OnClick,
  OnMouseDown,
  OnMouseUp,
  OnMouseMove,
  OnMouseWheel,
  OnMouseEnter,
  OnMouseLeave,
  FormOnKeyDown,
  FormOnKeyPress,
  FormOnKeyUp,
  FormOnMouseDown,
  FormOnMouseUp,
  FormOnMouseMove,
  FormOnMouseWheel,
  FormOnMouseEnter,
  FormOnMouseLeave,
  FormOnClick,
  Count
};

// The table must keep the order of Site: FormOnClick has the value 22 and is the 23rd name. Count
// has no name and must not be passed.
const char* SiteName(Site S) {
  static const char* const Names[] = {
      "KeyDown",          "KeyPress",         "KeyUp",           "SetFocus",
      "KillFocus",        "PaintSkin",        "OnClick",         "OnMouseDown",
      "OnMouseUp",        "OnMouseMove",      "OnMouseWheel",    "OnMouseEnter",
      "OnMouseLeave",     "FormOnKeyDown",    "FormOnKeyPress",  "FormOnKeyUp",
      "FormOnMouseDown",  "FormOnMouseUp",    "FormOnMouseMove", "FormOnMouseWheel",
      "FormOnMouseEnter", "FormOnMouseLeave", "FormOnClick"};
  return Names[static_cast<int>(S)];
}

// Handlers that run a nested loop are allowed where the user's input starts them; painting
// and focus changes only change the structure.
bool MayOpenBox(Site S) {
  return S != Site::PaintSkin && S != Site::SetFocus && S != Site::KillFocus;
}

// How a click came about, kept on a stack while the control handles the message that may click
// it; the check in Click reads the innermost entry.
struct Frame {
  // Compared by address alone, since the control may be deleted while its frame is still on the
  // stack.
  const TControl* Who;
  enum Kind { LeftRelease, ButtonRelease, SpaceRelease, DialogChar } What;
  // Read for the two mouse releases; the other kinds pass false.
  bool WasPressed;  // the model's pressed state when the release began
  bool ViaSpace;    // a button's release that the space bar's release made
};
// Entries nest. A space release on a button pushes SpaceRelease, and the mouse release it causes
// pushes ButtonRelease on top. A message box opened by a handler adds the frames of its own input
// above those.
std::vector<Frame> Frames;

// Pops its entry however the block is left. The entry lives in the global vector and not in the
// control, so the pop still works after a handler deleted the control. A copy would pop twice,
// hence no copying.
struct FrameScope {
  explicit FrameScope(Frame F) { Frames.push_back(F); }
  ~FrameScope() { Frames.pop_back(); }
  FrameScope(const FrameScope&) = delete;
  FrameScope& operator=(const FrameScope&) = delete;
};

// Who took the last press of the space bar: a control of ours, a message box, or unknown (a
// marker posted in front of every injected space press resets it).
const void* const kSpaceUnknown = nullptr;
// The value is irrelevant: the address serves as a mark that differs from the address of every
// control.
const int kBoxTag = 0;
const void* const kSpaceBox = &kBoxTag;
// Set when a control or a message box sees the press and read when a release arrives. It is an
// untyped address that is compared and not followed, so it may outlive the control it came from.
const void* SpaceOwner = kSpaceUnknown;

// Declared ahead because Fuzzed calls them and World, which they need in full, is defined after
// Fuzzed.
void Hook(Site S, TObject* Sender);
void HookKey(Site S, TObject* Sender, Word& Key);
void CheckClick(const TControl* Control, bool IsButton);
void SpaceReleaseReached(const TObject* Who);

// A windowless control whose virtual methods report to the world, as a user's descendant
// would override them; after calling out it touches nothing of itself unless it still exists.
template <typename Base>
class Fuzzed : public Base {
 public:
  Fuzzed(TComponent* AOwner, int AId) : Base(AOwner), Id(AId) {}
  // The same number as the control's entry in World::Controls.
  const int Id;
  uint32_t HookMask = 0;  // bit per Site: the virtual method acts
  // The test's own record of a press, kept apart from the library's state so that the two can be
  // compared. A release moves it into its Frame and clears it, so one press accounts for at most
  // one release.
  bool PressedModel = false;

  // Decides at compile time where a click is expected: a button clicks inside MouseUp, a plain
  // control while WndProc handles the left release.
  static constexpr bool kIsButton = std::is_base_of_v<TKySkinButton, Base>;

  // The check comes first because Base::Click may run a handler that deletes this control.
  void Click() override {
    CheckClick(this, kIsButton);
    Base::Click();
  }
  // Focus messages are caught here, before the base sees them, so that the hook acts in the middle
  // of a focus change.
  void Dispatch(TMessage& Message) override {
    if (Message.Msg == WM_SETFOCUS || Message.Msg == WM_KILLFOCUS) {
      // The hook may delete this control. The reference lives on the stack and reports that, where
      // reading a member would touch freed memory. The other overrides that call a hook use the
      // same pattern.
      TComponentRef<TComponent> Me(this);
      if (Acts(Message.Msg == WM_SETFOCUS ? Site::SetFocus : Site::KillFocus))
        Hook(Message.Msg == WM_SETFOCUS ? Site::SetFocus : Site::KillFocus, this);
      // With the control gone the message ends here: the base method would run on a deleted
      // object.
      if (!Me.Alive()) return;
    }
    Base::Dispatch(Message);
  }
  void PaintSkin() override {
    TComponentRef<TComponent> Me(this);
    if (Acts(Site::PaintSkin)) Hook(Site::PaintSkin, this);
    if (Me.Alive()) Base::PaintSkin();
  }
  // Records who took a space press, and puts a frame on the stack around the two messages that may
  // lead to a click. Other keys pass straight through.
  void HandleKeyMessage(TMessage& Message) override {
    const Word Key = TWMKey(Message).CharCode();
    if (Message.Msg == WM_KEYDOWN && Key == VK_SPACE) SpaceOwner = this;
    if (Message.Msg == WM_KEYUP && Key == VK_SPACE) {
      // Checked before the base handles the release, since the base may click and so delete the
      // control.
      SpaceReleaseReached(this);
      // For a button this frame is not the one CheckClick accepts. It lets MouseUp recognise that
      // the space bar made the release.
      const FrameScope Scope({this, Frame::SpaceRelease, false, false});
      Base::HandleKeyMessage(Message);
      return;
    }
    if (Message.Msg == CM_DIALOGCHAR) {
      const FrameScope Scope({this, Frame::DialogChar, false, false});
      Base::HandleKeyMessage(Message);
      return;
    }
    Base::HandleKeyMessage(Message);
  }

 protected:
  void WndProc(TMessage& Message) override {
    if constexpr (!kIsButton) {
      // The platform clicks a plain control on a left release after a left press.
      if (Message.Msg == WM_LBUTTONDOWN) PressedModel = true;
      if (Message.Msg == WM_LBUTTONUP) {
        // The pressed state is copied and cleared before the base runs: the click inside may
        // delete the control, or start a nested loop in which a new press arrives.
        const bool Was = PressedModel;
        PressedModel = false;
        const FrameScope Scope({this, Frame::LeftRelease, Was, false});
        Base::WndProc(Message);
        return;
      }
    }
    Base::WndProc(Message);
  }
  void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override {
    // A press begun while enabled, or one that left the control enabled, may click later.
    if (kIsButton && this->Enabled()) PressedModel = true;
    // The state is taken twice, before and after the base call, because a handler inside may
    // switch Enabled. A control disabled before the press and enabled by its handler counts as
    // pressed; Alive is asked first because the handler may also have deleted it.
    TComponentRef<TComponent> Me(this);
    Base::MouseDown(Button, Shift, X, Y);
    if (kIsButton && Me.Alive() && this->Enabled()) PressedModel = true;
  }
  // For a button, sets up the frame that the click's check looks for. A plain control already got
  // its frame in WndProc.
  void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override {
    if constexpr (kIsButton) {
      const bool Was = PressedModel;
      PressedModel = false;
      // True when the entry on top is this same control's space release. The pointer may then be
      // anywhere, so CheckClick skips its pointer test.
      const bool ViaSpace =
          !Frames.empty() && Frames.back().Who == this && Frames.back().What == Frame::SpaceRelease;
      const FrameScope Scope({this, Frame::ButtonRelease, Was, ViaSpace});
      Base::MouseUp(Button, Shift, X, Y);
    } else {
      Base::MouseUp(Button, Shift, X, Y);
    }
  }
  void KeyDown(Word& Key, TShiftState Shift) override {
    TComponentRef<TComponent> Me(this);
    if (Acts(Site::KeyDown)) HookKey(Site::KeyDown, this, Key);
    if (Me.Alive()) Base::KeyDown(Key, Shift);
  }
  void KeyPress(Char& Key) override {
    TComponentRef<TComponent> Me(this);
    // HookKey takes a Word, so the character travels through a copy. It is written back once the
    // control is known to exist, and a 0 set by the hook swallows the character for the base.
    Word K = Key;
    if (Acts(Site::KeyPress)) HookKey(Site::KeyPress, this, K);
    if (!Me.Alive()) return;
    Key = static_cast<Char>(K);
    Base::KeyPress(Key);
  }
  void KeyUp(Word& Key, TShiftState Shift) override {
    TComponentRef<TComponent> Me(this);
    if (Acts(Site::KeyUp)) HookKey(Site::KeyUp, this, Key);
    if (Me.Alive()) Base::KeyUp(Key, Shift);
  }

 private:
  // KeyUp has the value 2, so it acts when bit 2 of the mask is set, as in a mask of 4.
  bool Acts(Site S) const { return (HookMask >> static_cast<int>(S)) & 1; }
};

using FuzzedButton = Fuzzed<TKySkinButton>;
using FuzzedControl = Fuzzed<TKySkinControl>;

// One registered object. Ref tells whether it still exists, Raw keeps the address for comparison
// after deletion, and Id names it in reports. A new object may get the address of a deleted one,
// so a match needs both an equal Raw and a live Ref.
template <typename T>
struct Entry {
  TComponentRef<T> Ref;
  T* Raw;
  int Id;
};

// Keys the generator presses.
const Word kKeys[] = {VK_TAB,   VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN,  VK_RETURN, VK_ESCAPE,
                      VK_SPACE, VK_BACK, 'A',      'G',   'S',      'X',       'C',
                      'V',      'O',     '1',      '7',   VK_SPACE, VK_TAB};
// One of these may also be held across events through World::HeldKey.
const Word kModifiers[] = {VK_LSHIFT, VK_LCONTROL, VK_LMENU};
// Besides plain text: surrogate pairs, a combining accent, two emoji joined by U+200D, and a high
// surrogate with no partner as the last entry.
const char16_t* const kTexts[] = {u"a",
                                  u"Go",
                                  u"用户名",
                                  u"密 码：",
                                  u"\U0001F600",
                                  u"a\U00020BB7b",
                                  u"\u00e9\u0301",
                                  u"&",
                                  u" ",
                                  u"\U0001F468\u200D\U0001F469",
                                  u"\xD83D"};
// The marked letters G, S and A are also among kKeys, so a random Alt combination can reach an
// accelerator. A doubled ampersand stands for a literal one in the Windows convention, so that
// caption marks no letter.
const char16_t* const kCaptions[] = {
    u"&Go", u"&Stop",    u"OK",           u"",
    u"&&x", u"登录(&L)", u"\U0001F600&A", u"a long caption that does not fit"};

// Holds one sequence: the generator, the register of every object made, and the failures found.
// Objects enter the lists when they are created and their entries stay; a deletion shows as a dead
// reference. Events and handlers draw from the same generator, so a seed fixes the whole course,
// and adding or dropping a single draw changes everything after it.
class World {
 public:
  World(uint64_t ASeed, uint64_t ASerial) : Seed(ASeed), Serial(ASerial), R(ASeed) {
    // A window that exists to receive the marker message. The message is posted, so SpaceOwner is
    // reset when the loop reaches it and not when the press is injected.
    Marker = AllocateHWnd([](TMessage& Message) {
      if (Message.Msg == WM_USER + 7) SpaceOwner = kSpaceUnknown;
    });
    for (int I = 0; I < 3; ++I) {
      auto Picture = std::make_unique<TPicture>();
      TBitmap* Bitmap = Picture->Bitmap();
      // Three shapes of picture: 8 by 16, 16 by 12 and 24 by 8.
      Bitmap->SetSize(8 + 8 * I, 16 - 4 * I);
      Bitmap->Canvas()->Brush()->SetColor(I == 0 ? clBlue : clLime);
      // Leaves a border of two pixels in the background colour; in the smallest picture the filled
      // part is 4 by 12.
      Bitmap->Canvas()->FillRect({2, 2, Bitmap->Width() - 2, Bitmap->Height() - 2});
      Glyphs.push_back(std::move(Picture));
    }
    SpaceOwner = kSpaceUnknown;
    // Set last, so that nothing calls into a world that is still being built.
    TheWorld = this;
  }
  // Forms go first and may take the engines and controls they own with them. Get then returns null
  // for those, and deleting null does nothing; what is left had no owner, or one that did not
  // delete it.
  ~World() {
    for (auto& F : Forms)
      delete F.Ref.Get();
    for (auto& E : Engines)
      delete E.Ref.Get();
    for (auto& C : Controls)
      delete C.Ref.Get();
    // Lets messages and idle actions still waiting run out while the marker window and TheWorld
    // exist.
    Headless::RunUntilIdle();
    DeallocateHWnd(Marker);
    TheWorld = nullptr;
  }
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  const uint64_t Seed;
  // Differs between the sequences of one test. An idle action left over from an earlier world is
  // recognised by it, even if the new world sits at the same address.
  const uint64_t Serial;
  std::mt19937_64 R;
  int Step = -1;  // -1 while the sequence sets up
  // How many boxes run now, one inside another. React opens none beyond two.
  int BoxDepth = 0;
  std::vector<int> OpenBoxes;  // generations of the boxes open now, innermost last
  int NextBox = 0;
  // One entry is enough to end the sequence after the current event.
  std::vector<std::string> Reports;

  // Gives 0 to N - 1: Below(20) covers the twenty cases of RandomChange. An N of 0 gives 0 without
  // drawing a number, which avoids a division by zero.
  uint64_t Below(uint64_t N) { return N == 0 ? 0 : R() % N; }
  // Chance(30) is true for the values 0 to 29 of a hundred; 0 is false throughout and 100 true
  // throughout.
  bool Chance(int Percent) { return Below(100) < static_cast<uint64_t>(Percent); }
  template <typename T, size_t N>
  const T& Pick(const T (&Items)[N]) {
    return Items[Below(N)];
  }

  // Callers that delete something note it beforehand, since Name gives "?" for an object that is
  // gone.
  void Note(const std::string& Event) {
    std::string Line =
        (Step < 0 ? std::string("setup") : "event " + std::to_string(Step)) + ": " + Event;
    if (Verbose) std::fprintf(stderr, "%s\n", Line.c_str());
    RecentEvents.push_back(std::move(Line));
    if (RecentEvents.size() > 24) RecentEvents.pop_front();
  }

  // ---- The live objects

  template <typename T>
  static std::vector<T*> Live(const std::vector<Entry<T>>& List) {
    // The result is a snapshot, so creating objects while walking it does not disturb the walk.
    // Its pointers are not guarded: one goes stale as soon as its object is deleted.
    std::vector<T*> Result;
    for (const Entry<T>& E : List)
      if (T* P = E.Ref.Get()) Result.push_back(P);
    return Result;
  }
  std::vector<TCustomForm*> LiveForms() const { return Live(Forms); }
  std::vector<TKyControlEngine*> LiveEngines() const { return Live(Engines); }
  std::vector<TKySkinControl*> LiveControls() const { return Live(Controls); }
  // Input goes to these forms; hidden ones are reached by structural changes.
  std::vector<TCustomForm*> ShownForms() const {
    std::vector<TCustomForm*> Result;
    for (TCustomForm* F : LiveForms())
      if (F->Visible()) Result.push_back(F);
    return Result;
  }
  template <typename T>
  T* PickOf(const std::vector<T*>& List) {
    // Null when the list is empty. Callers either test the result or pass it on as "no owner" or
    // "no host".
    return List.empty() ? nullptr : List[Below(List.size())];
  }
  // The argument may point to a deleted control, so it is compared and not followed.
  bool IsLiveControl(const TKySkinControl* C) const {
    for (const auto& E : Controls)
      if (E.Raw == C && E.Ref.Alive()) return true;
    return false;
  }
  bool IsLiveEngine(const TKyControlEngine* P) const {
    for (const auto& E : Engines)
      if (E.Raw == P && E.Ref.Alive()) return true;
    return false;
  }
  bool IsLiveForm(const TControl* P) const {
    for (const auto& E : Forms)
      if (E.Raw == P && E.Ref.Alive()) return true;
    return false;
  }
  // Compares addresses only: a deleted object is never read.
  bool IsLive(const TControl* P) const {
    for (const auto& E : Controls)
      if (static_cast<const TControl*>(E.Raw) == P && E.Ref.Alive()) return true;
    if (IsLiveForm(P)) return true;
    // The demo form's labels, say.
    for (TCustomForm* F : LiveForms())
      for (int32_t I = 0; I < F->ControlCount(); ++I)
        if (F->Controls(I) == P) return true;
    return false;
  }
  // Gives -1 for what is not registered, such as a demo form's label or a deleted object. Numbers
  // are shared by the three kinds, so one number names one object.
  int IdOf(const TObject* P) const {
    for (const auto& E : Controls)
      if (E.Raw == P && E.Ref.Alive()) return E.Id;
    for (const auto& E : Forms)
      if (E.Raw == P && E.Ref.Alive()) return E.Id;
    for (const auto& E : Engines)
      if (E.Raw == P && E.Ref.Alive()) return E.Id;
    return -1;
  }
  std::string Name(const TObject* P) const {
    const int Id = IdOf(P);
    return Id < 0 ? "?" : "#" + std::to_string(Id);
  }

  // ---- Invariants

  void Fail(const std::string& What) {
    // The test failure does not stop the code here. The report makes RunSequence stop once the
    // event is over.
    Reports.push_back(What);
    ADD_FAILURE() << "seed " << Seed << ", event " << Step << ": " << What;
  }

  // What must hold whenever no handler is running.
  void Check(bool BoxOpen) {
    // Collects across all engines, so a control is caught both when it stands twice in one list
    // and when two engines list it.
    std::vector<const TKySkinControl*> Listed;
    for (TKyControlEngine* E : LiveEngines()) {
      if (E->TagretControl() != nullptr && !IsLiveForm(E->TagretControl()))
        Fail("engine " + Name(E) + " is hooked on a deleted host");
      for (TKySkinControl* C : E->Controls()) {
        if (!IsLiveControl(C)) {
          Fail("engine " + Name(E) + " lists a deleted control");
          return;  // nothing else in this list can be read safely
        }
        if (std::find(Listed.begin(), Listed.end(), C) != Listed.end())
          Fail("control " + Name(C) + " is listed twice");
        Listed.push_back(C);
        if (C->ControlEngine() != E)
          Fail("control " + Name(C) + " is in the list of engine " + Name(E) + " but refers to " +
               (C->ControlEngine() ? Name(C->ControlEngine()) : "none"));
        // A listed control may lack a parent, but a parent it has must be the engine's host.
        if (C->Parent() != nullptr && C->Parent() != E->TagretControl())
          Fail("control " + Name(C) + " of engine " + Name(E) +
               " has another parent than the host");
      }
      if (TKySkinControl* A = E->ActiveControl()) {
        // Only the address is used until the control is found to be live, because the engine could
        // still point to a deleted one.
        if (!IsLiveControl(A))
          Fail("the active control of engine " + Name(E) + " was deleted");
        else if (E->Controls().IndexOf(A) < 0)
          Fail("the active control " + Name(A) + " of engine " + Name(E) + " is not in its list");
      }
    }
    // The second pass starts from the controls. It finds references to an engine or form that no
    // longer exists, which a walk over the live engines cannot show.
    for (TKySkinControl* C : LiveControls()) {
      if (C->ControlEngine() != nullptr && !IsLiveEngine(C->ControlEngine()))
        Fail("control " + Name(C) + " refers to a deleted engine");
      if (C->Parent() != nullptr && !IsLiveForm(C->Parent()))
        Fail("control " + Name(C) + " has a deleted parent");
    }
    // The capture is looked at between events; while a box is open this part is left out.
    if (!BoxOpen) {
      if (TControl* Capture = GetCaptureControl(); Capture != nullptr && !IsLive(Capture))
        Fail("the mouse capture is held by something deleted");
    }
  }

  // ---- Structural changes

  TCustomForm* NewForm() {
    // The form takes its number before the demo's engine and controls take theirs, so it is the
    // lowest of the group.
    const int Id = NextId++;
    TCustomForm* Form;
    if (Chance(30)) {
      auto* Demo = NewDemoForm();  // its OnCreate makes its engine
      Form = Demo;
      if (Demo->ControlEngine != nullptr) {
        // The demo form made these objects itself. They are registered here so that random changes
        // can pick them and the checks count them as live.
        Engines.push_back({Demo->ControlEngine, Demo->ControlEngine, NextId++});
        // Its buttons, boxes and own click handler, which shows a message box.
        for (TKySkinControl* C : Demo->ControlEngine->Controls()) {
          Controls.push_back({C, C, NextId++});
          if (dynamic_cast<TKySkinButton*>(C) == nullptr) continue;
          // Replaces the demo's own click handler with one that goes through RunBox. That queues
          // input and a closer first; otherwise the demo's message box would wait in its loop with
          // nothing to close it.
          C->SetOnClick([Owner = TComponentRef<TForm1>(Demo)](TObject* Sender) {
            if (TheWorld == nullptr) return;
            TheWorld->RunBox("the demo's click", [&](int) {
              if (Owner.Alive()) Owner->ControlClick(Sender);
            });
          });
        }
      }
    } else {
      Form = new TForm(nullptr);
      // Left 0 to 399, top 0 to 299, width 160 to 279 and height 100 to 159, so forms can overlap.
      Form->SetBounds(static_cast<int32_t>(Below(400)), static_cast<int32_t>(Below(300)),
                      160 + static_cast<int32_t>(Below(120)),
                      100 + static_cast<int32_t>(Below(60)));
    }
    // Must come before the handlers are assigned and the form is shown: the handlers look up the
    // form's number, and showing it may already run them.
    Forms.push_back({Form, Form, Id});
    AssignFormHandlers(Form);
    if (Chance(85)) Form->Show();
    Note("form " + Name(Form) + (dynamic_cast<TForm1*>(Form) ? " (demo)" : "") + " created");
    return Form;
  }

  TKyControlEngine* NewEngine() {
    std::vector<TCustomForm*> All = LiveForms();
    // Three in ten get no owner, and so does an engine made while no form exists. Such an engine
    // is not bound to the life of a form.
    TComponent* Owner = Chance(70) ? PickOf(All) : nullptr;
    auto* Engine = new TKyControlEngine(Owner);
    Engines.push_back({Engine, Engine, NextId++});
    if (Chance(90)) Engine->SetTagretControl(PickOf(All));
    Note("engine " + Name(Engine) + " created on " +
         (Engine->TagretControl() ? Name(Engine->TagretControl()) : "no host"));
    return Engine;
  }

  TKySkinControl* NewControl() {
    std::vector<TCustomForm*> All = LiveForms();
    // A control without an owner does not depend on a form for its life, so parent, engine and
    // owner can disappear independently of each other.
    TComponent* Owner = Chance(75) ? PickOf(All) : nullptr;
    const int Id = NextId++;
    TKySkinControl* Control;
    uint32_t Mask = static_cast<uint32_t>(R());
    if (Chance(75)) {
      auto* Button = new FuzzedButton(Owner, Id);
      // The shift binds tighter than the and, so bit n stays when bits n and n + 7 are both set in
      // the drawn mask: one chance in two, twice.
      Button->HookMask = Mask & Mask >> 7;  // about a quarter of the places act
      if (Chance(50)) Button->SetGlphy(Glyphs[Below(Glyphs.size())].get());
      Button->SetGlyLayout(static_cast<TKyLayout>(Below(4)));
      Control = Button;
    } else {
      auto* Plain = new FuzzedControl(Owner, Id);
      Plain->HookMask = Mask & Mask >> 7;
      Control = Plain;
    }
    // Registered before handlers, attach and parent, because each of these may look the control up
    // or run code that does.
    Controls.push_back({Control, Control, Id});
    // Left -10 to 189, top -5 to 104, width 0 to 89 and height 0 to 39: controls may stick out of
    // the form and may have no area at all.
    Control->SetBounds(static_cast<int32_t>(Below(200)) - 10, static_cast<int32_t>(Below(110)) - 5,
                       static_cast<int32_t>(Below(90)), static_cast<int32_t>(Below(40)));
    Control->SetCaption(Pick(kCaptions));
    if (Chance(15)) Control->SetEnabled(false);
    if (Chance(15)) Control->SetVisible(false);
    AssignControlHandlers(Control);
    const std::vector<TKyControlEngine*> AllEngines = LiveEngines();
    // With engines and forms at hand, 80 in 100 controls are attached, 16 get just a parent and 4
    // get neither.
    if (!AllEngines.empty() && Chance(80)) {
      Attach(Control, PickOf(AllEngines));
    } else if (!All.empty() && Chance(80)) {
      Control->SetParent(PickOf(All));
    }
    Note("control " + Name(Control) + " created, parent " +
         (Control->Parent() ? Name(Control->Parent()) : "none") + ", engine " +
         (Control->ControlEngine() ? Name(Control->ControlEngine()) : "none"));
    return Control;
  }

  // The attach, and the state the parent rule leaves when it throws.
  void Attach(TKySkinControl* C, TKyControlEngine* E) {
    // Kept to prove that a refused attach leaves the parent as it was.
    TWinControl* OldParent = C->Parent();
    try {
      C->SetControlEngine(E);
    } catch (const Exception&) {
      // After the exception the control refers to the requested engine, yet it is not in that
      // engine's list and its parent is unchanged. All three are part of the expected state.
      if (C->ControlEngine() != E) Fail("a failed attach left another engine");
      if (E != nullptr && E->Controls().IndexOf(C) >= 0) Fail("a failed attach joined the list");
      if (C->Parent() != OldParent) Fail("a failed attach changed the parent");
    }
  }

  void Reparent(TKySkinControl* C, TWinControl* Value) {
    TWinControl* OldParent = C->Parent();
    try {
      // Either the parent is taken over or an exception leaves the old one. An exception is an
      // accepted outcome here and not a failure.
      C->SetParent(Value);
    } catch (const Exception&) {
      if (C->Parent() != OldParent) Fail("a refused parent changed the parent");
    }
  }

  // One structural change, chosen at random. Safe to call from a handler.
  void RandomChange() {
    // One control, one form and one engine are drawn before the case is chosen; each may be null
    // when none is alive. The pointers hold up to the change itself, and after a call that can run
    // handlers they may be stale, so each case does its work and stops.
    const std::vector<TCustomForm*> AllForms = LiveForms();
    const std::vector<TKyControlEngine*> AllEngines = LiveEngines();
    const std::vector<TKySkinControl*> AllControls = LiveControls();
    TKySkinControl* C = PickOf(AllControls);
    TCustomForm* F = PickOf(AllForms);
    TKyControlEngine* E = PickOf(AllEngines);
    switch (Below(20)) {
      case 0:
        // The limits of four forms, six engines and twelve controls bound this method's own
        // creations. A demo form adds its engine and controls in one go and can exceed them.
        if (AllForms.size() < 4) NewForm();
        break;
      case 1:
        // The last form is kept here; a handler may still delete it, in which case RandomInput
        // makes a new one.
        if (F != nullptr && AllForms.size() > 1) {
          Note("form " + Name(F) + " deleted");
          delete F;
        }
        break;
      case 2:
        if (AllEngines.size() < 6) NewEngine();
        break;
      case 3:
        if (E != nullptr) {
          Note("engine " + Name(E) + " deleted");
          delete E;
        }
        break;
      case 4:
        // A new host keeps the list as it is; only an empty list keeps the parent rule.
        if (E != nullptr && E->Controls().Count() == 0) {
          TCustomForm* Host = Chance(80) ? F : nullptr;
          Note("engine " + Name(E) + " hooked on " + (Host ? Name(Host) : "nothing"));
          E->SetTagretControl(Host);
        }
        break;
      case 5:
      case 6:
        if (AllControls.size() < 12) NewControl();
        break;
      case 7:
        if (C != nullptr) {
          Note("control " + Name(C) + " deleted");
          delete C;
        }
        break;
      case 8:
        if (C != nullptr) {
          Note("control " + Name(C) + (C->Enabled() ? " disabled" : " enabled"));
          C->SetEnabled(!C->Enabled());
        }
        break;
      case 9:
        if (C != nullptr) {
          Note("control " + Name(C) + (C->Visible() ? " hidden" : " shown"));
          C->SetVisible(!C->Visible());
        }
        break;
      case 10:
        if (C != nullptr) {
          const bool Front = Chance(50);
          Note("control " + Name(C) + (Front ? " to the front" : " to the back"));
          if (Front)
            C->BringToFront();
          else
            C->SendToBack();
        }
        break;
      case 11:
        if (C != nullptr) {
          TWinControl* Value = Chance(80) ? F : nullptr;
          Note("control " + Name(C) + " reparented to " + (Value ? Name(Value) : "none"));
          Reparent(C, Value);
        }
        break;
      case 12:
      case 13:
        if (C != nullptr) {
          TKyControlEngine* Value = Chance(85) ? E : nullptr;
          Note("control " + Name(C) + " attached to " + (Value ? Name(Value) : "none"));
          Attach(C, Value);
        }
        break;
      case 14:
        if (C != nullptr) {
          Note("control " + Name(C) + " moved");
          C->SetBounds(static_cast<int32_t>(Below(200)) - 10, static_cast<int32_t>(Below(110)) - 5,
                       static_cast<int32_t>(Below(90)), static_cast<int32_t>(Below(40)));
        }
        break;
      case 15:
        if (F != nullptr) {
          // One form stays visible, so that there is something to receive input.
          if (F->Visible() && ShownForms().size() > 1) {
            Note("form " + Name(F) + " hidden");
            F->Hide();
          } else if (!F->Visible()) {
            Note("form " + Name(F) + " shown");
            F->Show();
          }
        }
        break;
      case 16:
        if (F != nullptr) {
          // With key preview on, the form's key handlers see a key before the active control does.
          F->SetKeyPreview(!F->KeyPreview());
          Note("form " + Name(F) + " key preview " + (F->KeyPreview() ? "on" : "off"));
        }
        break;
      case 17:
        if (C != nullptr) {
          Note("control " + Name(C) + " handlers reassigned");
          // On one of the demo form's buttons this also replaces the click handler that NewForm
          // set.
          AssignControlHandlers(C);
          // The demo's own controls are neither of the two Fuzzed types. They have no mask and
          // keep their glyph.
          if (auto* B = dynamic_cast<FuzzedButton*>(C)) {
            // The and of two draws leaves each bit set with one chance in four, as in NewControl.
            B->HookMask = static_cast<uint32_t>(R()) & static_cast<uint32_t>(R());
            B->SetGlphy(Chance(70) ? Glyphs[Below(Glyphs.size())].get() : nullptr);
          } else if (auto* P = dynamic_cast<FuzzedControl*>(C)) {
            P->HookMask = static_cast<uint32_t>(R()) & static_cast<uint32_t>(R());
          }
        } else if (F != nullptr) {
          AssignFormHandlers(F);
        }
        break;
      case 18:
        if (C != nullptr) {
          Note("control " + Name(C) + " caption changed");
          C->SetCaption(Pick(kCaptions));
        }
        break;
      case 19:
        if (C != nullptr) {
          Note("control " + Name(C) + " repainted");
          // Painting may run the PaintSkin hook, which can delete the control, so nothing touches
          // it afterwards.
          C->Repaint();
        }
        break;
    }
  }

  // ---- Handlers

  void AssignControlHandlers(TKySkinControl* C) {
    // The handlers capture the number and not the control, so a closure holds no pointer that
    // could go stale; the control arrives as the sender.
    const int Id = IdOf(C);
    // Drawn for each event separately. A miss assigns an empty event, which removes a handler set
    // earlier.
    auto Maybe = [&] { return Chance(50); };
    C->SetOnClick(Maybe() ? [Id](TObject* S) { Act(Site::OnClick, S, Id); } : TNotifyEvent());
    C->SetOnMouseDown(Maybe() ? TMouseEvent([Id](TObject* S, TMouseButton, TShiftState, int32_t,
                                                 int32_t) { Act(Site::OnMouseDown, S, Id); })
                              : TMouseEvent());
    C->SetOnMouseUp(Maybe() ? TMouseEvent([Id](TObject* S, TMouseButton, TShiftState, int32_t,
                                               int32_t) { Act(Site::OnMouseUp, S, Id); })
                            : TMouseEvent());
    C->SetOnMouseMove(Maybe() ? TMouseMoveEvent([Id](TObject* S, TShiftState, int32_t, int32_t) {
      Act(Site::OnMouseMove, S, Id);
    })
                              : TMouseMoveEvent());
    C->SetOnMouseWheel(
        Maybe() ? TMouseWheelEvent([Id](TObject* S, TShiftState, int32_t, TPoint, bool& Handled) {
          // The random answer is true in about 30 of 100 calls, so both the handled and the
          // unhandled path of the wheel are taken.
          Handled = Act(Site::OnMouseWheel, S, Id);
        })
                : TMouseWheelEvent());
    C->SetOnMouseEnter(Maybe() ? [Id](TObject* S) { Act(Site::OnMouseEnter, S, Id); }
                               : TNotifyEvent());
    C->SetOnMouseLeave(Maybe() ? [Id](TObject* S) { Act(Site::OnMouseLeave, S, Id); }
                               : TNotifyEvent());
  }

  void AssignFormHandlers(TCustomForm* F) {
    const int Id = IdOf(F);
    auto Maybe = [&] { return Chance(40); };
    // On is drawn once, when the handler is assigned, and stays the same for all its calls.
    F->SetOnKeyDown(TKeyEvent([Id, On = Maybe()](TObject* S, Word& Key, TShiftState) {
      if (On) ActKey(Site::FormOnKeyDown, S, Id, Key);
    }));
    // Installed in any case, with On deciding whether it acts: the check of the space bar's
    // release has to run on each form.
    F->SetOnKeyUp(TKeyEvent([Id, On = Maybe()](TObject* S, Word& Key, TShiftState) {
      if (Key == VK_SPACE) SpaceReleaseReached(S);
      if (On) ActKey(Site::FormOnKeyUp, S, Id, Key);
    }));
    F->SetOnKeyPress(Maybe() ? TKeyPressEvent([Id](TObject* S, Char& Key) {
      // The same detour through a Word as in Fuzzed::KeyPress.
      Word K = Key;
      ActKey(Site::FormOnKeyPress, S, Id, K);
      Key = static_cast<Char>(K);
    })
                             : TKeyPressEvent());
    // The demo form's own press handler (it takes the focus) stays.
    if (dynamic_cast<TForm1*>(F) == nullptr)
      F->SetOnMouseDown(Maybe() ? TMouseEvent([Id](TObject* S, TMouseButton, TShiftState, int32_t,
                                                   int32_t) { Act(Site::FormOnMouseDown, S, Id); })
                                : TMouseEvent());
    F->SetOnMouseUp(Maybe() ? TMouseEvent([Id](TObject* S, TMouseButton, TShiftState, int32_t,
                                               int32_t) { Act(Site::FormOnMouseUp, S, Id); })
                            : TMouseEvent());
    F->SetOnMouseMove(Maybe() ? TMouseMoveEvent([Id](TObject* S, TShiftState, int32_t, int32_t) {
      Act(Site::FormOnMouseMove, S, Id);
    })
                              : TMouseMoveEvent());
    F->SetOnMouseWheel(
        Maybe() ? TMouseWheelEvent([Id](TObject* S, TShiftState, int32_t, TPoint, bool& Handled) {
          Handled = Act(Site::FormOnMouseWheel, S, Id);
        })
                : TMouseWheelEvent());
    F->SetOnMouseEnter(Maybe() ? [Id](TObject* S) { Act(Site::FormOnMouseEnter, S, Id); }
                               : TNotifyEvent());
    F->SetOnMouseLeave(Maybe() ? [Id](TObject* S) { Act(Site::FormOnMouseLeave, S, Id); }
                               : TNotifyEvent());
    F->SetOnClick(Maybe() ? [Id](TObject* S) { Act(Site::FormOnClick, S, Id); } : TNotifyEvent());
  }

  // A handler's work: nothing, or delete the sender, its engine or its form, or open a message
  // box, or change something else. Returns a random "handled".
  static bool Act(Site S, TObject* Sender, int) {
    // With no sequence running a handler does nothing and reports the event as unhandled.
    if (TheWorld == nullptr) return false;
    return TheWorld->React(S, Sender);
  }
  static void ActKey(Site S, TObject* Sender, int, Word& Key) {
    if (TheWorld == nullptr) return;
    // React runs first and may have deleted the sender, so only the key is written afterwards. It
    // is cleared in about 15 of 100 calls: 30 percent handled, half of those.
    if (TheWorld->React(S, Sender) && TheWorld->Chance(50)) Key = 0;
  }

  // Does the work of all handlers and hooks. The sender may be gone when it returns, so callers
  // use nothing of it without asking a reference first.
  bool React(Site S, TObject* Sender) {
    const bool Handled = Chance(30);
    // Six in ten calls end here. Paint and move events are frequent, and acting on each would
    // leave few objects alive.
    if (!Chance(40)) return Handled;
    auto* Control = dynamic_cast<TKySkinControl*>(Sender);
    auto* Form = dynamic_cast<TCustomForm*>(Sender);
    // Built while the sender exists; the notes below and OpenBox use the text and no longer need
    // the object.
    const std::string Where = std::string(SiteName(S)) + " of " + Name(Sender);
    switch (Below(10)) {
      case 0:
      case 1:
        Note(Where + " deletes its sender");
        // The sender is deleted from inside its own event, so the library and platform code above
        // this call has to cope when it returns. This happens in 8 of 100 calls: 40 percent act,
        // two cases in ten.
        delete Sender;
        break;
      case 2:
        if (Control != nullptr && Control->ControlEngine() != nullptr &&
            IsLiveEngine(Control->ControlEngine())) {
          Note(Where + " deletes its engine " + Name(Control->ControlEngine()));
          delete Control->ControlEngine();
        } else if (Form != nullptr) {
          for (TKyControlEngine* E : LiveEngines())
            if (E->TagretControl() == Form) {
              Note(Where + " deletes the engine " + Name(E) + " of its host");
              delete E;
              // One engine per call is enough, even when several are hooked on this host.
              break;
            }
        }
        break;
      case 3: {
        TCustomForm* Parent = Control != nullptr ? GetParentForm(Control, true) : Form;
        if (Parent != nullptr && IsLiveForm(Parent)) {
          Note(Where + " deletes its form " + Name(Parent));
          delete Parent;
        }
        break;
      }
      case 4:
      case 5:
        // Two boxes at most, one inside the other, so that nested loops stay bounded.
        if (MayOpenBox(S) && BoxDepth < 2) {
          OpenBox(Where);
          break;
        }
        // Where no box may open, the turn is used for a structural change instead.
        [[fallthrough]];
      default: RandomChange(); break;
    }
    return Handled;
  }

  // ---- The message box: its input comes from idle actions of its own loop

  void OpenBox(const std::string& Where) {
    RunBox(Where, [](int Gen) {
      ShowMessage(u"Box " + Utf8ToString(std::to_string(Gen)) + u"\r\n用户名 \U0001F600");
    });
  }

  // Schedules the box's input and its closer in its own loop, then runs Show, which opens it.
  void RunBox(const std::string& Where, const std::function<void(int Gen)>& Show) {
    // This number ties the queued actions to their box. Numbers are not used again within a world,
    // so an action that comes late cannot act on another box.
    const int Gen = NextBox++;
    Note(Where + " opens message box " + std::to_string(Gen));
    // Zero to three inputs, then one closer, all queued before Show, because Show returns only
    // when the box is closed.
    const int Inputs = static_cast<int>(Below(4));
    for (int I = 0; I < Inputs; ++I)
      Headless::WhenIdle(BoxAction(Gen, false, 0));
    Headless::WhenIdle(BoxAction(Gen, true, 0));
    ++BoxDepth;
    OpenBoxes.push_back(Gen);
    // Show may open no box, as when the demo form is already gone. The queued actions then find
    // the number missing from OpenBoxes and do nothing.
    Show(Gen);
    OpenBoxes.pop_back();
    --BoxDepth;
  }

  // The innermost open message box, the front-most shown last.
  static TCustomForm* FindBox() {
    TCustomForm* Box = nullptr;
    for (TCustomForm* F : Headless::OpenForms())
      if (dynamic_cast<TMessageForm*>(F) != nullptr) Box = F;
    return Box;
  }

  std::function<void()> BoxAction(int Gen, bool Closer, int Attempt) {
    // The closure carries numbers and no pointer to the world, which may be gone by the time the
    // loop is idle.
    const uint64_t WorldSerial = Serial;
    return [WorldSerial, Gen, Closer, Attempt] {
      World* W = TheWorld;
      if (W == nullptr || W->Serial != WorldSerial) return;
      W->RunBoxAction(Gen, Closer, Attempt);
    };
  }

  // Runs inside the box's own loop. It returns early when the box is closed and queues itself
  // again when another box lies on top; otherwise it gives one input or makes one attempt to
  // close.
  void RunBoxAction(int Gen, bool Closer, int Attempt) {
    if (std::find(OpenBoxes.begin(), OpenBoxes.end(), Gen) == OpenBoxes.end()) return;  // closed
    if (OpenBoxes.back() != Gen) {
      // A box opened inside this one: wait until it is closed.
      Headless::WhenIdle(BoxAction(Gen, Closer, Attempt));
      return;
    }
    TCustomForm* Box = FindBox();
    if (Box == nullptr) {
      Fail("message box " + std::to_string(Gen) + " is open but not shown");
      std::abort();  // its loop could never end
    }
    // The full check in the middle of an event, while the handler that opened the box is still on
    // the stack.
    Check(true);
    // The box takes the space bar's press; its release must not reach the form behind.
    Box->SetOnKeyDown([](TObject*, Word& Key, TShiftState) {
      if (Key == VK_SPACE) SpaceOwner = kSpaceBox;
    });
    if (Closer) {
      Note("message box " + std::to_string(Gen) + " closed, attempt " + std::to_string(Attempt));
      // The attempts grow more direct: a random key, Escape, a click on the button, and from the
      // fourth on setting the result itself. The first can miss, as when the key drawn is 'A'.
      switch (Attempt) {
        case 0:
          // Earlier input may have deactivated the box or activated a form behind it, and keys go
          // to the active window.
          Headless::Activate(Box);
          TapSpaceOr(Pick(kBoxKeys));
          break;
        case 1:
          Headless::Activate(Box);
          Headless::Tap(VK_ESCAPE);
          break;
        case 2: ClickBoxButton(Box); break;
        default: Box->SetModalResult(mrOk); break;
      }
      // Queued even if this attempt succeeds. The next one then finds the box closed and ends the
      // chain.
      Headless::WhenIdle(BoxAction(Gen, true, Attempt + 1));
      return;
    }
    // Eight cases are input; the remaining four, a third of the draws, change the structure behind
    // the open box.
    switch (Below(12)) {
      case 0:
        TapSpaceOr(Pick(kBoxKeys));
        Note("key in message box");
        break;
      case 1:
        // With Ctrl already held a chord would press it again and then release it, and HeldKey
        // would no longer match the keyboard.
        if (HeldKey == VK_LCONTROL)
          Headless::Tap('C');
        else
          Headless::Chord({VK_LCONTROL}, 'C');
        Note("Ctrl+C in message box");
        break;
      case 2:
        Headless::Type(Pick(kTexts));
        Note("text in message box");
        break;
      case 3:
        ClickBoxButton(Box);
        Note("click on the message box's button");
        break;
      case 4: {
        // The point lies within the box, and any of the three buttons may be used.
        const TPoint P{static_cast<int32_t>(Below(Box->Width())),
                       static_cast<int32_t>(Below(Box->Height()))};
        Headless::Click(Box, P, static_cast<TMouseButton>(Below(3)));
        Note("click in message box");
        break;
      }
      case 5:
        Headless::Wheel(Box, {5, 5}, 1);
        Note("wheel in message box");
        break;
      case 6:
        Headless::Deactivate(Box);
        Note("message box deactivated");
        break;
      case 7:
        if (TCustomForm* F = PickOf(ShownForms())) {
          Headless::Activate(F);
          Note("form " + Name(F) + " activated under the message box");
        }
        break;
      default: RandomChange(); break;
    }
  }

  // Two of the six entries are the space bar, whose press and release can end up in different
  // windows.
  static constexpr Word kBoxKeys[] = {VK_SPACE, VK_RETURN, VK_ESCAPE, 'A', VK_TAB, VK_SPACE};

  // Clicks the middle of the first button found; a box without one is left alone.
  void ClickBoxButton(TCustomForm* Box) {
    for (int32_t I = 0; I < Box->ControlCount(); ++I)
      if (auto* Button = dynamic_cast<TButton*>(Box->Controls(I))) {
        Headless::Click(
            Box, {Button->Left() + Button->Width() / 2, Button->Top() + Button->Height() / 2});
        return;
      }
  }

  // Every press of the space bar is preceded by a marker that forgets who took the last one.
  void SpaceDown() {
    PostMessageW(Marker, WM_USER + 7, 0, 0);
    Headless::KeyDown(VK_SPACE);
  }
  // A key held down is released before it is pressed again, as on a real keyboard.
  void TapSpaceOr(Word Key) {
    if (Key == HeldKey) {
      Headless::KeyUp(HeldKey);
      // Cleared so that the later release event does not let the same key go a second time.
      HeldKey = 0;
    }
    if (Key == VK_SPACE) {
      SpaceDown();
      Headless::KeyUp(VK_SPACE);
    } else {
      Headless::Tap(Key);
    }
  }

  // ---- One event

  TPoint PointIn(TCustomForm* Form) {
    std::vector<TControl*> Children;
    for (int32_t I = 0; I < Form->ControlCount(); ++I)
      Children.push_back(Form->Controls(I));
    // Mostly aims at a child, with a margin of one pixel: for a width of 75 the offset runs from
    // -1 to 75, so both edges and the first pixel outside are hit.
    if (!Children.empty() && Chance(65)) {
      TControl* C = PickOf(Children);
      return {C->Left() + static_cast<int32_t>(Below(static_cast<uint64_t>(C->Width()) + 2)) - 1,
              C->Top() + static_cast<int32_t>(Below(static_cast<uint64_t>(C->Height()) + 2)) - 1};
    }
    // Otherwise anywhere on the form, from 5 pixels before its edge to 4 pixels past its size.
    return {static_cast<int32_t>(Below(static_cast<uint64_t>(Form->Width()) + 10)) - 5,
            static_cast<int32_t>(Below(static_cast<uint64_t>(Form->Height()) + 10)) - 5};
  }

  static std::string At(TPoint P) {
    return "(" + std::to_string(P.X) + "," + std::to_string(P.Y) + ")";
  }

  void RandomInput() {
    const std::vector<TCustomForm*> Shown = ShownForms();
    TCustomForm* F = PickOf(Shown);
    // With no form visible the event makes a new one. It may stay hidden, and the next input event
    // then tries again.
    if (F == nullptr) {
      NewForm();
      return;
    }
    const std::string On = " on " + Name(F);
    // Button 0 comes up in 80 of 100 draws: 70 directly and a third of the other 30.
    const auto Button = static_cast<TMouseButton>(Chance(70) ? 0 : Below(3));
    switch (Below(16)) {
      case 0:
      case 1: {
        const TPoint P = PointIn(F);
        Note("move" + On + At(P));
        Headless::Move(F, P);
        break;
      }
      case 2:
      case 3: {
        const TPoint P = PointIn(F);
        Note("click " + std::to_string(Button) + On + At(P));
        Headless::Click(F, P, Button);
        break;
      }
      case 4: {
        const TPoint P = PointIn(F);
        Note("press " + std::to_string(Button) + On + At(P));
        // The button stays down until a later event releases it, so other input and structural
        // changes can come between the two.
        Headless::Press(F, P, Button);
        break;
      }
      case 5: {
        const TPoint P = PointIn(F);
        Note("release " + std::to_string(Button) + On + At(P));
        Headless::Release(F, P, Button);
        break;
      }
      case 6: {
        // The release may fall on another control than the press, which tests the capture and the
        // rule that a click needs the pointer inside.
        const TPoint A = PointIn(F), B = PointIn(F);
        Note("drag" + On + At(A) + At(B));
        Headless::Press(F, A, Button);
        Headless::Move(F, B);
        Headless::Release(F, B, Button);
        break;
      }
      case 7: {
        const TPoint P = PointIn(F);
        // From -2 to 2 notches, 0 included.
        const int32_t Notches = static_cast<int32_t>(Below(5)) - 2;
        Note("wheel " + std::to_string(Notches) + On + At(P));
        Headless::Wheel(F, P, Notches);
        break;
      }
      case 8:
        Note("leave" + On);
        Headless::Leave(F);
        break;
      case 9:
      case 10: {
        const Word Key = Pick(kKeys);
        Note("key " + std::to_string(Key));
        TapSpaceOr(Key);
        break;
      }
      case 11: {
        const Word Modifier = Pick(kModifiers);
        const Word Key = Pick(kKeys);
        Note("key " + std::to_string(Key) + " with modifier " + std::to_string(Modifier));
        const bool Held = Modifier == HeldKey;  // already down: held around the key as it is
        if (!Held) Headless::KeyDown(Modifier);
        TapSpaceOr(Key);
        if (!Held) Headless::KeyUp(Modifier);
        break;
      }
      case 12:
        // A key held across events, released later by another event of this kind.
        if (HeldKey != 0) {
          Note("key " + std::to_string(HeldKey) + " released");
          Headless::KeyUp(HeldKey);
          HeldKey = 0;
        } else {
          // Half of the draws hold the space bar, the rest one of the three modifiers.
          HeldKey = Chance(50) ? VK_SPACE : Pick(kModifiers);
          Note("key " + std::to_string(HeldKey) + " held");
          if (HeldKey == VK_SPACE)
            SpaceDown();
          else
            Headless::KeyDown(HeldKey);
        }
        break;
      case 13: {
        const char16_t* Text = Pick(kTexts);
        Note("text typed");
        Headless::Type(Text);
        break;
      }
      case 14:
        Note("activate" + On);
        Headless::Activate(F);
        break;
      case 15:
        Note("deactivate" + On);
        Headless::Deactivate(F);
        break;
    }
  }

  void OneEvent() {
    if (Chance(30))
      RandomChange();
    else
      RandomInput();
    // All queued input is handled before the check, which requires that no handler is still
    // running.
    Headless::RunUntilIdle();
    Check(false);
  }

  // Leaves no key or button down for the next sequence.
  void ReleaseEverything() {
    // Key and button state belongs to the window system and not to the world, so it would carry
    // over into the next sequence.
    if (HeldKey != 0) Headless::KeyUp(HeldKey);
    HeldKey = 0;
    // The world's forms may all be hidden or deleted, so a fresh form receives the releases, at a
    // point outside its area where they hit no control.
    auto* Scratch = new TForm(nullptr);
    Scratch->Show();
    for (TMouseButton B : {mbLeft, mbRight, mbMiddle})
      Headless::Release(Scratch, {-1, -1}, B);
    Headless::RunUntilIdle();
    // This form is not in the register, so the destructor would not delete it.
    delete Scratch;
  }

  std::vector<Entry<TCustomForm>> Forms;
  std::vector<Entry<TKyControlEngine>> Engines;
  std::vector<Entry<TKySkinControl>> Controls;
  std::vector<std::unique_ptr<TPicture>> Glyphs;  // outlive every button
  HWND Marker = 0;
  // The one key held across events, or 0 for none. Whatever releases it must also clear it.
  Word HeldKey = 0;
  int NextId = 0;
};

// ---- Hooks from the controls

void Hook(Site S, TObject* Sender) {
  // The "handled" answer has no meaning for focus and paint, so it is dropped.
  if (TheWorld != nullptr) TheWorld->React(S, Sender);
}

void HookKey(Site S, TObject* Sender, Word& Key) {
  // The number is not used by ActKey, so 0 does.
  World::ActKey(S, Sender, 0, Key);
}

void SpaceReleaseReached(const TObject* Who) {
  if (TheWorld == nullptr || Who == nullptr) return;
  // Only a press that a box is known to have taken counts as a failure. A press taken by a
  // control, or by nobody known, lets its release go anywhere.
  if (SpaceOwner == kSpaceBox)
    TheWorld->Fail("the release of a space bar press that a message box took reached " +
                   TheWorld->Name(Who));
}

// A click only by the control's rules: on the release of a press that the control took (with
// the pointer inside, unless the space bar released it), or on a dialog character; never on a
// hidden control, nor on a disabled one but by the release of a press it took.
void CheckClick(const TControl* Control, bool IsButton) {
  // Called before the click's own handler, while the control still exists and the innermost frame
  // describes the message being handled.
  World* W = TheWorld;
  if (W == nullptr) return;
  const std::string Who = W->Name(Control);
  if (!Control->Visible()) W->Fail("hidden control " + Who + " clicked");
  // The frame on top must belong to this very control; an entry further down, from a message
  // outside a nested loop, does not justify the click.
  if (Frames.empty() || Frames.back().Who != Control) {
    W->Fail("control " + Who + " clicked outside its own release or dialog character");
    return;
  }
  const Frame& F = Frames.back();
  const bool Release = F.What == Frame::ButtonRelease || F.What == Frame::LeftRelease;
  // The release of a press reaches a control disabled after the press (it holds the capture)
  // and clicks it; a dialog character never clicks a disabled control.
  if (!Control->Enabled() && !Release) W->Fail("disabled control " + Who + " clicked");
  // This holds for the space bar as well, since it clicks a button through a mouse release, whose
  // frame then lies on top.
  if (IsButton && F.What != Frame::ButtonRelease)
    W->Fail("button " + Who + " clicked by something other than its release");
  if (Release && !F.WasPressed) W->Fail("control " + Who + " clicked without a press");
  if (Release && !F.ViaSpace) {
    TPoint Cursor;
    // The cursor is in screen coordinates, so it is converted before it is compared with the
    // control's own rectangle.
    GetCursorPos(Cursor);
    if (!PtInRect(Control->ClientRect(), Control->ScreenToClient(Cursor)))
      W->Fail("control " + Who + " clicked with the pointer outside");
  }
}

// ---- The test

class RandomInput : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    InstallCrashReport();
    Verbose = EnvNumber("TESSALY_FUZZ_VERBOSE", 0) != 0;
    Headless::Use();
    // No handler in this test throws on purpose, so an exception that gets as far as the
    // application counts as a failure of the sequence.
    Application->SetOnException([](TObject*, const Exception& E) {
      if (TheWorld != nullptr)
        TheWorld->Fail("exception reported: " + StringToUtf8(E.Message()));
      else
        ADD_FAILURE() << "exception reported: " << StringToUtf8(E.Message());
    });
  }
  void TearDown() override {
    Application->SetOnException(nullptr);
    Headless::Use();
  }

  // Runs one sequence; false when it failed.
  static bool RunSequence(uint64_t Seed, uint64_t Serial) {
    RecentEvents.clear();
    // Written before the world exists, so that a crash during the setup names its seed too.
    std::snprintf(WhereText, sizeof WhereText, "seed %llu, setting up",
                  static_cast<unsigned long long>(Seed));
    bool Failed = false;
    {
      // Lives in a block of its own: its destructor needs the window system, which is set up anew
      // right after the block.
      World W(Seed, Serial);
      // One to three forms and five controls to begin with; engines come from demo forms and later
      // changes.
      const int Forms = 1 + static_cast<int>(W.Below(3));
      for (int I = 0; I < Forms; ++I)
        W.NewForm();
      for (int I = 0; I < 5; ++I)
        W.NewControl();
      Headless::RunUntilIdle();
      // Stops after the first event that failed, so the events printed lead up to the failure.
      for (W.Step = 0; W.Step < kStepsPerSequence && !Failed; ++W.Step) {
        std::snprintf(
            WhereText, sizeof WhereText, "seed %llu, event %d (replay: TESSALY_FUZZ_SEED=%llu)",
            static_cast<unsigned long long>(Seed), W.Step, static_cast<unsigned long long>(Seed));
        W.OneEvent();
        Failed = !W.Reports.empty();
      }
      W.ReleaseEverything();
      // Releasing the held key and buttons runs handlers as well, and these can report a failure
      // after the last event.
      Failed = Failed || !W.Reports.empty();
      if (Failed) {
        // The loop has already counted on: after a failure in event 17 Step is 18, so one is taken
        // off.
        std::fprintf(stderr, "RandomInput: seed %llu failed at event %d\n",
                     static_cast<unsigned long long>(Seed), W.Step - 1);
        PrintWhere();
      }
    }
    Headless::Use();
    return !Failed;
  }
};

TEST_P(RandomInput, SequencesKeepTheInvariants) {
  const int Chunk = GetParam();
  std::vector<uint64_t> Seeds;
  // A seed of 0 means that none was given. One given seed takes precedence over a campaign, and a
  // campaign over the fixed chunks.
  if (const uint64_t Seed = EnvNumber("TESSALY_FUZZ_SEED", 0); Seed != 0) {
    // Every chunk reads the same environment, so without this the same seed would run eight times.
    if (Chunk != 0) GTEST_SKIP() << "replaying one seed in the first chunk";
    Seeds.push_back(Seed);
  } else if (const uint64_t Count = EnvNumber("TESSALY_FUZZ_SEQUENCES", 0); Count != 0) {
    if (Chunk != 0) GTEST_SKIP() << "a campaign runs in the first chunk";
    const uint64_t First = EnvNumber("TESSALY_FUZZ_FIRST", 1000);
    // A count of 3 with the default start runs the seeds 1000, 1001 and 1002.
    for (uint64_t I = 0; I < Count; ++I)
      Seeds.push_back(First + I);
  } else {
    for (uint64_t I = 0; I < kSequencesPerChunk; ++I)
      Seeds.push_back(1 + static_cast<uint64_t>(Chunk) * kSequencesPerChunk + I);
  }
  uint64_t Serial = 0;
  for (uint64_t Seed : Seeds) {
    // The first failing sequence ends the test, so its report is the last thing printed.
    if (!RunSequence(Seed, ++Serial)) {
      ADD_FAILURE() << "sequence with seed " << Seed
                    << " failed; replay it with TESSALY_FUZZ_SEED=" << Seed;
      return;
    }
  }
}

// The end of the range is left out, so the chunks are 0 to 7.
INSTANTIATE_TEST_SUITE_P(Chunk, RandomInput, testing::Range(0, kChunks));

}  // namespace
