#pragma once
// Colours, fonts, brushes, pens, canvases and bitmaps. A canvas draws through a device
// context (HDC); the drawing rules are exact to the pixel: rectangles cover [Left, Right) x
// [Top, Bottom), a frame is one pixel inside its rectangle, a line leaves out its end point,
// lines and rectangles are not anti-aliased, text is.

#include <memory>
#include <mutex>

#include "platform/Messages.h"

// 0x00BBGGRR; negative values name system colours.
using TColor = int32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clAqua = 0xFFFF00;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;

inline constexpr TColor clSystemColor = static_cast<TColor>(0xFF000000u);
inline constexpr TColor clScrollBar = clSystemColor | 0;
inline constexpr TColor clBackground = clSystemColor | 1;
inline constexpr TColor clActiveCaption = clSystemColor | 2;
inline constexpr TColor clMenu = clSystemColor | 4;
inline constexpr TColor clWindow = clSystemColor | 5;
inline constexpr TColor clWindowFrame = clSystemColor | 6;
inline constexpr TColor clMenuText = clSystemColor | 7;
inline constexpr TColor clWindowText = clSystemColor | 8;
inline constexpr TColor clCaptionText = clSystemColor | 9;
inline constexpr TColor clHighlight = clSystemColor | 13;
inline constexpr TColor clHighlightText = clSystemColor | 14;
inline constexpr TColor clBtnFace = clSystemColor | 15;
inline constexpr TColor clBtnShadow = clSystemColor | 16;
inline constexpr TColor clGrayText = clSystemColor | 17;
inline constexpr TColor clBtnText = clSystemColor | 18;
inline constexpr TColor clBtnHighlight = clSystemColor | 20;
inline constexpr TColor cl3DDkShadow = clSystemColor | 21;
inline constexpr TColor cl3DLight = clSystemColor | 22;
inline constexpr TColor clInfoText = clSystemColor | 23;
inline constexpr TColor clInfoBk = clSystemColor | 24;

// The RGB value (0x00BBGGRR) of a colour; system colours come from a fixed palette.
TColor ColorToRGB(TColor Color);
inline constexpr TColor RGB(int R, int G, int B) {
  return R | (G << 8) | (B << 16);
}

// The pointer's shapes: a control's own, or the desktop's default (crDefault).
using TCursor = int16_t;
inline constexpr TCursor crDefault = 0;
inline constexpr TCursor crNone = -1;
inline constexpr TCursor crArrow = -2;
inline constexpr TCursor crCross = -3;
inline constexpr TCursor crIBeam = -4;
inline constexpr TCursor crSizeAll = -22;
inline constexpr TCursor crHourGlass = -11;
inline constexpr TCursor crNo = -12;
inline constexpr TCursor crHandPoint = -21;

enum TFontStyle : uint8_t { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TSet<TFontStyle>;
using TFontCharset = uint8_t;
inline constexpr TFontCharset DEFAULT_CHARSET = 1;

struct FontResource;

// A font: family name, height in pixels (negative: character height; positive: cell height),
// colour and style. Families resolve through fontconfig; a family that is not installed is
// replaced by fontconfig's choice with one warning on standard error naming it.
class TFont : public TObject {
 public:
  TFont();
  ~TFont() override;
  TFont(const TFont&) = delete;
  TFont& operator=(const TFont&) = delete;

  // Copies every attribute of Source and fires OnChange once.
  void Assign(const TFont* Source);

  const String& Name() const { return FName; }
  void SetName(const String& Value);
  int32_t Height() const { return FHeight; }
  void SetHeight(int32_t Value);
  // Points at 96 pixels per inch, derived from Height.
  int32_t Size() const;
  void SetSize(int32_t Points);
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  TFontStyles Style() const { return FStyle; }
  void SetStyle(TFontStyles Value);
  TFontCharset Charset() const { return FCharset; }
  void SetCharset(TFontCharset Value);

  TNotifyEvent OnChange() const { return FOnChange; }
  void SetOnChange(TNotifyEvent Handler) { FOnChange = std::move(Handler); }

  // The shared resolved font for these attributes (created on first use, then cached).
  std::shared_ptr<FontResource> Resource() const;

 private:
  void Changed();
  String FName = u"Tahoma";
  int32_t FHeight = -11;  // negative: the character height in pixels, without the leading
  TColor FColor = clWindowText;
  TFontStyles FStyle;
  TFontCharset FCharset = DEFAULT_CHARSET;
  TNotifyEvent FOnChange;
  mutable std::shared_ptr<FontResource> FResource;
};

enum TBrushStyle : uint8_t { bsSolid, bsClear };

class TBrush : public TObject {
 public:
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  TBrushStyle Style() const { return FStyle; }
  void SetStyle(TBrushStyle Value);
  void Assign(const TBrush* Source);
  TNotifyEvent OnChange;

 private:
  TColor FColor = clWhite;
  TBrushStyle FStyle = bsSolid;
};

enum TPenStyle : uint8_t { psSolid, psClear };

class TPen : public TObject {
 public:
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  int32_t Width() const { return FWidth; }
  void SetWidth(int32_t Value);
  TPenStyle Style() const { return FStyle; }
  void SetStyle(TPenStyle Value);
  TNotifyEvent OnChange;

 private:
  TColor FColor = clBlack;
  int32_t FWidth = 1;
  TPenStyle FStyle = psSolid;
};

class TCanvas;

// A picture that can draw itself scaled into a rectangle of a canvas.
class TGraphic : public TObject {
 public:
  virtual int32_t Width() const = 0;
  virtual int32_t Height() const = 0;
  virtual bool Empty() const { return Width() == 0 || Height() == 0; }
  virtual void Draw(TCanvas* ACanvas, const TRect& Rect) = 0;
};

// Drawing on a device context with the canvas's font, brush and pen. Lock and Unlock guard
// the canvas against use from two threads; a thread may lock it again.
class TCanvas : public TObject {
 public:
  TCanvas();
  ~TCanvas() override;
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  // Reading makes the canvas create its device context if it has none, and brings the
  // canvas's font, brush and pen into it. Assigning binds the canvas to a device context it
  // does not own; assigning 0 unbinds it.
  HDC Handle();
  void SetHandle(HDC Value);
  bool HandleAllocated() const { return FHandle != nullptr; }

  TFont* Font() const { return FFont.get(); }
  TBrush* Brush() const { return FBrush.get(); }
  TPen* Pen() const { return FPen.get(); }
  void SetFont(const TFont* Value) { FFont->Assign(Value); }

  void Lock();
  void Unlock();
  int32_t LockCount() const { return FLockCount; }

  void FillRect(const TRect& Rect);
  void FrameRect(const TRect& Rect);
  // Outline with the pen, filled with the brush.
  void Rectangle(const TRect& Rect);
  void MoveTo(int32_t X, int32_t Y);
  void LineTo(int32_t X, int32_t Y);
  TPoint PenPos() const;
  void TextOut(int32_t X, int32_t Y, const String& Text);
  void TextRect(const TRect& Rect, int32_t X, int32_t Y, const String& Text);
  TSize TextExtent(const String& Text);
  int32_t TextWidth(const String& Text) { return TextExtent(Text).cx; }
  int32_t TextHeight(const String& Text) { return TextExtent(Text).cy; }
  // Copies the pixels of Source's SourceRect into DestRect of this canvas, scaled.
  void CopyRect(const TRect& DestRect, TCanvas* Source, const TRect& SourceRect);
  void Draw(int32_t X, int32_t Y, TGraphic* Graphic);
  void StretchDraw(const TRect& Rect, TGraphic* Graphic);
  // The clip box in the canvas's own coordinates.
  TRect ClipRect();
  // The pixel's colour as 0x00BBGGRR.
  TColor Pixel(int32_t X, int32_t Y);
  void SetPixel(int32_t X, int32_t Y, TColor Color);

 protected:
  // Called when Handle is read with no device context bound; sets one with SetHandle or
  // leaves it unbound.
  virtual void CreateHandle() {}
  virtual void FreeHandle() {}
  void RequireHandle();

 private:
  HDC FHandle = nullptr;
  std::unique_ptr<TFont> FFont;
  std::unique_ptr<TBrush> FBrush;
  std::unique_ptr<TPen> FPen;
  std::recursive_mutex FLock;
  int32_t FLockCount = 0;
};

// Locks a canvas and binds it to a paint's device context for the life of the object; unbinds
// and unlocks it on the way out, whatever the painting throws.
class TCanvasPaintBinding {
 public:
  // OwnerLife is the life token of the component whose canvas this is (TComponent::LifeToken):
  // a paint handler that deletes the component deletes the canvas with it, and the unbinding
  // is then left undone rather than done on freed memory.
  TCanvasPaintBinding(TCanvas& Canvas, HDC DC, std::weak_ptr<const void> OwnerLife = {})
      : FCanvas(Canvas), FOwnerLife(std::move(OwnerLife)), FOwned(!FOwnerLife.expired()) {
    FCanvas.Lock();
    FCanvas.SetHandle(DC);
  }
  ~TCanvasPaintBinding() {
    if (FOwned && FOwnerLife.expired()) return;
    FCanvas.SetHandle(nullptr);
    FCanvas.Unlock();
  }
  TCanvasPaintBinding(const TCanvasPaintBinding&) = delete;
  TCanvasPaintBinding& operator=(const TCanvasPaintBinding&) = delete;

 private:
  TCanvas& FCanvas;
  std::weak_ptr<const void> FOwnerLife;
  bool FOwned;
};

// An offscreen picture with a canvas of its own.
class TBitmap : public TGraphic {
 public:
  TBitmap();
  ~TBitmap() override;
  int32_t Width() const override { return FWidth; }
  int32_t Height() const override { return FHeight; }
  void SetWidth(int32_t Value) { SetSize(Value, FHeight); }
  void SetHeight(int32_t Value) { SetSize(FWidth, Value); }
  // Resizes the bitmap; its content becomes white. Throws Exception, leaving the bitmap as it
  // was, for a size Cairo cannot hold (over 32,767 pixels a side) or memory cannot.
  void SetSize(int32_t AWidth, int32_t AHeight);
  TCanvas* Canvas();
  void Draw(TCanvas* ACanvas, const TRect& Rect) override;

  // The colour keyed out when the bitmap is drawn transparently: by default that of the
  // bottom-left pixel, or the colour set with SetTransparentColor.
  TColor TransparentColor();
  void SetTransparentColor(TColor Value) { FTransparentColor = Value; }
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool Value) { FTransparent = Value; }

  // The backing Cairo surface (cairo_surface_t*); null while the bitmap is 0 x 0.
  void* Surface() const { return FSurface; }
  // Takes over an RGB24 Cairo surface (cairo_surface_t*) as the bitmap's pixels.
  void AdoptSurface(void* Surface);

 private:
  class TBitmapCanvas;
  void* FSurface = nullptr;
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  TColor FTransparentColor = clDefault;
  bool FTransparent = false;
  std::unique_ptr<TBitmapCanvas> FCanvas;
};
