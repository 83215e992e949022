#pragma once
// The skin push button: the theme's push-button face in the state its hover and pressed flags
// select, an optional glyph beside, above or below the caption, and a separate font while the
// mouse is over it. It clicks itself on release (any mouse button, with the cursor still over
// it) and on the space bar.
//
// Glphy and GlyLayout are spelled as the library has always spelled them.

#include <memory>

#include "library/KySkinEngine.h"
#include "platform/Pictures.h"
#include "platform/Themes.h"

enum TKyLayout : uint8_t { Ky_LayLeft, Ky_LayRight, Ky_LayTop, Ky_LayBottom };

// Where the glyph and the caption go on a button.
struct TKyGlyphPlacement {
  TRect Glyph;
  TRect Caption;
  friend bool operator==(const TKyGlyphPlacement&, const TKyGlyphPlacement&) = default;
};

// The glyph and caption rectangles for client rectangle C, a glyph of GW x GH (already clamped
// to the button) and a caption measuring TW x TH. Rectangles are not clamped to C: on a small
// button they may reach beyond it, or be empty or inverted.
TKyGlyphPlacement KyLayoutGlyph(TRect C, int32_t GW, int32_t GH, int32_t TW, int32_t TH,
                                TKyLayout Layout);

// The face the theme draws: disabled wins; then hovered or focused shows pressed or hot;
// otherwise normal, whatever the pressed flag says.
TThemedButton KyButtonFace(bool Enabled, bool Hovered, bool Pressed, bool Focused);

class TKySkinButton : public TKySkinControl {
 public:
  explicit TKySkinButton(TComponent* AOwner);
  ~TKySkinButton() override;

  // True: a release clicks only with the cursor still inside; the space bar's release turns
  // it off for its own call.
  bool CheckMousePos = true;

  // The picture is referenced, not copied: the caller keeps it alive while the button uses it.
  // Storing does not repaint.
  TPicture* Glphy() const { return FGlphy; }
  void SetGlphy(TPicture* Value) { FGlphy = Value; }
  TKyLayout GlyLayout() const { return FGlyLayout; }
  void SetGlyLayout(TKyLayout Value) { FGlyLayout = Value; }
  // The hover font; setting copies Value's attributes into the button's own font.
  TFont* ActiveFont() const { return FActiveFont.get(); }
  void SetActiveFont(const TFont* Value) { FActiveFont->Assign(Value); }

  bool Hovered() const { return FInButtonArea; }
  bool Pressed() const { return FIsDown; }
  TThemedButton FaceState() const {
    return KyButtonFace(Enabled(), FInButtonArea, FIsDown, Focused());
  }

  void PaintSkin() override;
  void HandleKeyMessage(TMessage& Message) override;
  void Dispatch(TMessage& Message) override;

 protected:
  void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;

 private:
  void DrawGlyph(TGraphic* Graphic, const TRect& R);

  bool FInButtonArea = false;  // the mouse is over the button
  bool FIsDown = false;        // a press has begun and not yet been released
  TPicture* FGlphy = nullptr;
  std::unique_ptr<TPicture> FOwnGlphy;  // the picture made by the constructor
  std::unique_ptr<TFont> FActiveFont = std::make_unique<TFont>();  // the hover font
  TKyLayout FGlyLayout = Ky_LayTop;
  bool FSpaceRelease = false;  // MouseUp runs for the space bar: restore CheckMousePos first
};

// Registers TKySkinButton with form streaming (platform/Streaming.h); returns true. Every program
// that includes this header calls it as it starts, which also links the registration in from
// the static library when a form file is the only place that names the class.
bool KyRegisterSkinButtonStreaming();
inline const bool KySkinButtonStreamed = KyRegisterSkinButtonStreaming();
