#pragma once
// Theme services: the push-button face of the platform's own theme, in its normal, hot,
// pressed, disabled and defaulted states.

#include "platform/Graphics.h"

enum TThemedElement : uint8_t { teButton };
enum TThemedButton : uint8_t {
  tbButtonDontCare,
  tbButtonRoot,
  tbPushButtonNormal,
  tbPushButtonHot,
  tbPushButtonPressed,
  tbPushButtonDisabled,
  tbPushButtonDefaulted,
};

struct TThemedElementDetails {
  TThemedElement Element = teButton;
  int32_t Part = 0;
  int32_t State = 0;
  friend bool operator==(const TThemedElementDetails&, const TThemedElementDetails&) = default;
};

class TThemeServices : public TObject {
 public:
  bool ThemesEnabled() const { return FThemesEnabled; }
  void SetThemesEnabled(bool Value) { FThemesEnabled = Value; }
  // Push buttons: class button, part 1, states 1 (normal) to 5 (defaulted).
  TThemedElementDetails GetElementDetails(TThemedButton Detail) const;
  // Draws the element's face over R on DC, without a clip of its own.
  void DrawElement(HDC DC, const TThemedElementDetails& Details, const TRect& R) const;

 private:
  bool FThemesEnabled = true;
};

TThemeServices* ThemeServices();
