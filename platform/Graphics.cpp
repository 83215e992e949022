/*
 * Draws shapes, text and pictures on Cairo surfaces through device contexts, using settings held
 * in font, brush and pen objects. Drawing methods of a canvas start from Handle, which obtains a
 * context if none is bound and copies the current settings into it, then pass that context to the
 * Gdi functions or to Cairo. A bitmap owns a surface and lends it out through a canvas whose
 * context is made on demand and thrown away whenever the surface is replaced. Fonts cache a
 * resolved resource until an attribute that calls for a new one changes. The font's attributes are
 * also registered for streaming, with their defaults.
 */
#include "platform/Graphics.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/Gdi.h"
#include "platform/Streaming.h"
#include "platform/detail/DeviceContext.h"
#include "platform/detail/FontResource.h"

// The palette of system colours, as 0x00BBGGRR, indexed by the low byte of the colour.
TColor ColorToRGB(TColor Color) {
  // Only the low 24 bits survive, so the special values become ordinary colours here: clNone
  // (0x1FFFFFFF) gives white and clDefault (0x20000000) gives black. Callers that treat them
  // specially must test for them first.
  if (Color >= 0) return Color & 0xFFFFFF;
  static constexpr TColor kSystemPalette[] = {
      RGB(200, 200, 200),  // scroll bar
      RGB(0, 99, 177),     // desktop
      RGB(153, 180, 209),  // active caption
      RGB(191, 205, 219),  // inactive caption
      RGB(240, 240, 240),  // menu
      RGB(255, 255, 255),  // window
      RGB(100, 100, 100),  // window frame
      RGB(0, 0, 0),        // menu text
      RGB(0, 0, 0),        // window text
      RGB(0, 0, 0),        // caption text
      RGB(180, 180, 180),  // active border
      RGB(244, 247, 252),  // inactive border
      RGB(171, 171, 171),  // application workspace
      RGB(0, 120, 215),    // highlight
      RGB(255, 255, 255),  // highlight text
      RGB(240, 240, 240),  // button face
      RGB(160, 160, 160),  // button shadow
      RGB(109, 109, 109),  // grey text
      RGB(0, 0, 0),        // button text
      RGB(67, 78, 84),     // inactive caption text
      RGB(255, 255, 255),  // button highlight
      RGB(105, 105, 105),  // 3D dark shadow
      RGB(227, 227, 227),  // 3D light
      RGB(0, 0, 0),        // info text
      RGB(255, 255, 225),  // info background
  };
  // clBtnFace is 0xFF00000F, so its index is 15 and the result is RGB(240, 240, 240). The table
  // ends at index 24; a higher low byte gives black.
  const auto Index = static_cast<size_t>(Color & 0xFF);
  if (Index < std::size(kSystemPalette)) return kSystemPalette[Index];
  return 0;
}

// ---- TFont

TFont::TFont() = default;
TFont::~TFont() = default;

// The cached resource is dropped before the event fires, so a handler that measures or draws with
// this font already gets one for the new attributes.
void TFont::Changed() {
  FResource.reset();
  FireEvent(FOnChange, this);
}

// A null source or the font itself changes nothing and fires nothing. The handler in FOnChange
// stays that of this font, and the event fires even when the attributes were already equal.
void TFont::Assign(const TFont* Source) {
  if (Source == nullptr || Source == this) return;
  FName = Source->FName;
  FHeight = Source->FHeight;
  FColor = Source->FColor;
  FStyle = Source->FStyle;
  FCharset = Source->FCharset;
  Changed();
}

void TFont::SetName(const String& Value) {
  if (Value == FName) return;
  FName = Value;
  Changed();
}

void TFont::SetHeight(int32_t Value) {
  if (Value == FHeight) return;
  FHeight = Value;
  Changed();
}

// In floating point: the height may be INT32_MIN, whose negation an int32_t cannot hold.
int32_t TFont::Size() const {
  // The default height of -11 gives 8.25, which rounds to 8 points. A positive height gives a
  // negative size.
  return static_cast<int32_t>(std::lround(-(FHeight * 72.0 / 96.0)));
}

// A size whose height in pixels lies beyond the range of int32_t gets the range's end.
void TFont::SetSize(int32_t Points) {
  // 8 points give 10.67, rounded to 11 and stored as -11, which Size reads back as 8. The rounding
  // is done in a wider type so that the clamp sees the true value before it is narrowed.
  SetHeight(ClampToInt32(-std::llround(Points * 96.0 / 72.0)));
}

// Fires the event without Changed: colour is not among the arguments of AcquireFont, so the cached
// resource still fits.
void TFont::SetColor(TColor Value) {
  if (Value == FColor) return;
  FColor = Value;
  FireEvent(FOnChange, this);
}

void TFont::SetStyle(TFontStyles Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  Changed();
}

void TFont::SetCharset(TFontCharset Value) {
  if (Value == FCharset) return;
  FCharset = Value;
  Changed();
}

// The resource is looked up on the first call after a change; FResource is mutable so that this
// const method can fill it. Holders of an earlier resource keep it alive through their own shared
// pointer.
std::shared_ptr<FontResource> TFont::Resource() const {
  if (!FResource) FResource = AcquireFont(FName, FHeight, FStyle);
  return FResource;
}

// ---- TBrush, TPen

void TBrush::SetColor(TColor Value) {
  FColor = Value;
  // Choosing a colour also ends a clear style, so a brush that should have a colour and yet be
  // clear needs SetStyle after SetColor. Unlike the font's setters, those of brush and pen fire
  // even when the value is unchanged.
  FStyle = bsSolid;
  FireEvent(OnChange, this);
}

void TBrush::SetStyle(TBrushStyle Value) {
  FStyle = Value;
  FireEvent(OnChange, this);
}

// Source must not be null, in contrast to TFont::Assign.
void TBrush::Assign(const TBrush* Source) {
  FColor = Source->FColor;
  FStyle = Source->FStyle;
  FireEvent(OnChange, this);
}

void TPen::SetColor(TColor Value) {
  FColor = Value;
  FireEvent(OnChange, this);
}

void TPen::SetWidth(int32_t Value) {
  FWidth = Value;
  FireEvent(OnChange, this);
}

void TPen::SetStyle(TPenStyle Value) {
  FStyle = Value;
  FireEvent(OnChange, this);
}

// ---- TCanvas

TCanvas::TCanvas()
    : FFont(std::make_unique<TFont>()),
      FBrush(std::make_unique<TBrush>()),
      FPen(std::make_unique<TPen>()) {}

TCanvas::~TCanvas() = default;

// CreateHandle may leave the canvas unbound, which is why callers still test the handle for null
// afterwards.
void TCanvas::RequireHandle() {
  if (FHandle == nullptr) CreateHandle();
}

// The settings are copied on each read, so a change to font, brush or pen reaches the context only
// at the next call. By the same token, a text colour or background mode set directly on the
// context is overwritten then.
HDC TCanvas::Handle() {
  RequireHandle();
  if (FHandle != nullptr) {
    FHandle->Font = FFont->Resource();
    FHandle->TextColor = FFont->Color();
    FHandle->BrushColor = FBrush->Color();
    FHandle->BrushClear = FBrush->Style() == bsClear;
    if (FHandle->BrushClear) {
      FHandle->BkMode = TRANSPARENT;
    } else {
      FHandle->BkMode = OPAQUE;
      // With a clear brush BkColor keeps its former value.
      FHandle->BkColor = FBrush->Color();
    }
    FHandle->PenColor = FPen->Color();
    FHandle->PenWidth = FPen->Width();
    FHandle->PenClear = FPen->Style() == psClear;
  }
  return FHandle;
}

// The context bound before is not freed; whoever created it has to do that. The pen position lives
// in the context, so it changes with the binding.
void TCanvas::SetHandle(HDC Value) {
  if (FHandle == Value) return;
  FHandle = Value;
}

void TCanvas::Lock() {
  FLock.lock();
  ++FLockCount;
}

// The count is lowered while the mutex is still held, so both changes to it happen under the lock.
void TCanvas::Unlock() {
  --FLockCount;
  FLock.unlock();
}

void TCanvas::FillRect(const TRect& Rect) {
  HDC DC = Handle();
  if (DC == nullptr || DC->BrushClear) return;
  FillRectColor(DC, Rect, DC->BrushColor);
}

void TCanvas::FrameRect(const TRect& Rect) {
  HDC DC = Handle();
  if (DC == nullptr || DC->BrushClear) return;
  FrameRectColor(DC, Rect, DC->BrushColor);
}

void TCanvas::Rectangle(const TRect& Rect) {
  HDC DC = Handle();
  if (DC == nullptr || Rect.IsEmpty()) return;
  // The fill goes first because it covers the outermost pixels too, where the frame is then drawn
  // over it.
  if (!DC->BrushClear) FillRectColor(DC, Rect, DC->BrushColor);
  if (!DC->PenClear) FrameRectColor(DC, Rect, DC->PenColor);
}

void TCanvas::MoveTo(int32_t X, int32_t Y) {
  HDC DC = Handle();
  if (DC != nullptr) DC->PenPos = {X, Y};
}

// Does not create a context, unlike MoveTo; an unbound canvas reports (0, 0).
TPoint TCanvas::PenPos() const {
  return FHandle != nullptr ? FHandle->PenPos : TPoint{};
}

// Lines one pixel wide, end point excluded, by Bresenham's rule for slanted lines.
void TCanvas::LineTo(int32_t X, int32_t Y) {
  HDC DC = Handle();
  if (DC == nullptr) return;
  const TPoint From = DC->PenPos;
  // The position moves before the pen style is tested, so a clear pen still advances it.
  DC->PenPos = {X, Y};
  if (DC->PenClear) return;
  const TColor C = DC->PenColor;
  // Going left from X = 5 to X = 2 fills [3, 6), the pixels 3, 4 and 5: the start is drawn and the
  // end is not. Equal points match neither direction and draw nothing.
  if (From.Y == Y) {
    if (From.X < X)
      FillRectColor(DC, {From.X, Y, X, Y + 1}, C);
    else if (From.X > X)
      FillRectColor(DC, {X + 1, Y, From.X + 1, Y + 1}, C);
    return;
  }
  if (From.X == X) {
    if (From.Y < Y)
      FillRectColor(DC, {X, From.Y, X + 1, Y}, C);
    else
      FillRectColor(DC, {X, Y + 1, X + 1, From.Y + 1}, C);
    return;
  }
  // DY is kept negative, so Error starts as the difference of the two distances. From (0, 0) to
  // (3, 1), DX = 3, DY = -1 and Error = 2; the loop draws (0, 0), (1, 0) and (2, 1), then stops on
  // reaching (3, 1) without drawing it.
  const int32_t DX = std::abs(X - From.X), DY = -std::abs(Y - From.Y);
  const int32_t SX = From.X < X ? 1 : -1, SY = From.Y < Y ? 1 : -1;
  int32_t Error = DX + DY;
  int32_t PX = From.X, PY = From.Y;
  while (PX != X || PY != Y) {
    FillRectColor(DC, {PX, PY, PX + 1, PY + 1}, C);
    // Taken once per pixel so that both tests judge the error from before the step; when both
    // hold, the step is diagonal.
    const int32_t E2 = 2 * Error;
    if (E2 >= DY) {
      Error += DY;
      PX += SX;
    }
    if (E2 <= DX) {
      Error += DX;
      PY += SY;
    }
  }
}

void TCanvas::TextOut(int32_t X, int32_t Y, const String& Text) {
  HDC DC = Handle();
  if (DC == nullptr) return;
  // Only the left and top edges matter: DT_NOCLIP lets the text run past this one-pixel rectangle.
  TRect R{X, Y, X + 1, Y + 1};
  DrawTextW(DC, Text.c_str(), static_cast<int32_t>(Text.size()), R,
            DT_NOPREFIX | DT_NOCLIP | DT_SINGLELINE);
}

void TCanvas::TextRect(const TRect& Rect, int32_t X, int32_t Y, const String& Text) {
  HDC DC = Handle();
  if (DC == nullptr) return;
  cairo_t* Cr = DC->Cairo();
  // TextOut draws with DT_NOCLIP, so this clip is what keeps the text inside Rect. The save and
  // restore bring back the caller's clip afterwards.
  cairo_save(Cr);
  cairo_rectangle(Cr, Rect.Left, Rect.Top, Rect.Width(), Rect.Height());
  cairo_clip(Cr);
  if (DC->BkMode == OPAQUE) FillRectColor(DC, Rect, DC->BkColor);
  TextOut(X, Y, Text);
  cairo_restore(Cr);
}

// An empty text measures 0 x 0: there is no line to measure.
TSize TCanvas::TextExtent(const String& Text) {
  if (Text.empty()) return {0, 0};
  // Measures with the font's resource alone, so no device context is needed or created.
  auto Font = FFont->Resource();
  return {MeasureTextWidth(*Font, Text), Font->Height()};
}

void TCanvas::CopyRect(const TRect& DestRect, TCanvas* Source, const TRect& SourceRect) {
  HDC DC = Handle();
  HDC SourceDC = Source != nullptr ? Source->Handle() : nullptr;
  if (DC == nullptr || SourceDC == nullptr || DestRect.IsEmpty() || SourceRect.IsEmpty()) return;
  cairo_surface_flush(SourceDC->Surface);
  cairo_t* Cr = DC->Cairo();
  cairo_save(Cr);
  // The clip is set before the translation and scaling, while coordinates are still those of the
  // destination. It also bounds cairo_paint, which otherwise covers everything the current clip
  // allows.
  cairo_rectangle(Cr, DestRect.Left, DestRect.Top, DestRect.Width(), DestRect.Height());
  cairo_clip(Cr);
  // After these two steps one unit equals one source pixel. Copying X from [10, 20) to [100, 120)
  // scales by 2, so with a source origin of 0 the pixel at 15 lands at 100 + (15 - 10) * 2 = 110.
  cairo_translate(Cr, DestRect.Left, DestRect.Top);
  cairo_scale(Cr, DestRect.Width() / double(SourceRect.Width()),
              DestRect.Height() / double(SourceRect.Height()));
  cairo_set_source_surface(Cr, SourceDC->Surface, -(SourceRect.Left + SourceDC->Origin.X),
                           -(SourceRect.Top + SourceDC->Origin.Y));
  // The filter belongs to the pattern made by cairo_set_source_surface, so it has to follow that
  // call. Nearest sampling keeps exact source colours instead of blending neighbours.
  cairo_pattern_set_filter(cairo_get_source(Cr), CAIRO_FILTER_NEAREST);
  cairo_paint(Cr);
  cairo_restore(Cr);
}

void TCanvas::Draw(int32_t X, int32_t Y, TGraphic* Graphic) {
  if (Graphic == nullptr) return;
  StretchDraw(Bounds(X, Y, Graphic->Width(), Graphic->Height()), Graphic);
}

void TCanvas::StretchDraw(const TRect& Rect, TGraphic* Graphic) {
  // The graphic and rectangle are tested first, so nothing to draw means no context is created.
  if (Graphic == nullptr || Graphic->Empty() || Rect.IsEmpty() || Handle() == nullptr) return;
  Graphic->Draw(this, Rect);
}

TRect TCanvas::ClipRect() {
  return GetClipBox(Handle());
}

TColor TCanvas::Pixel(int32_t X, int32_t Y) {
  HDC DC = Handle();
  if (DC == nullptr) return clNone;
  cairo_surface_t* Surface = DC->Surface;
  cairo_surface_flush(Surface);
  // Origin turns the context's logical coordinates into positions on the surface; positions
  // outside it yield clNone.
  const int32_t DX = X + DC->Origin.X, DY = Y + DC->Origin.Y;
  if (DX < 0 || DY < 0 || DX >= cairo_image_surface_get_width(Surface) ||
      DY >= cairo_image_surface_get_height(Surface))
    return clNone;
  // The stride is in bytes and may exceed the width's worth of pixels, hence the byte pointer; the
  // product is widened so it cannot overflow 32 bits.
  const unsigned char* Row = cairo_image_surface_get_data(Surface) +
                             static_cast<ptrdiff_t>(DY) * cairo_image_surface_get_stride(Surface);
  const uint32_t Value = reinterpret_cast<const uint32_t*>(Row)[DX];
  // Cairo holds red in the high byte and TColor holds it in the low one: 0x00FF8000 becomes
  // 0x000080FF.
  return RGB((Value >> 16) & 0xFF, (Value >> 8) & 0xFF, Value & 0xFF);
}

void TCanvas::SetPixel(int32_t X, int32_t Y, TColor Color) {
  HDC DC = Handle();
  if (DC != nullptr) FillRectColor(DC, {X, Y, X + 1, Y + 1}, Color);
}

// ---- TBitmap

class TBitmap::TBitmapCanvas : public TCanvas {
 public:
  explicit TBitmapCanvas(TBitmap* Owner) : FOwner(Owner) {}
  // The base destructor does not free a context, so it has to happen here, while this class's
  // FreeHandle can still be reached.
  ~TBitmapCanvas() override { FreeHandle(); }
  void FreeHandle() override {
    // The test keeps Handle from creating a context merely to delete it. The canvas is unbound
    // before the deletion so it does not keep a dangling pointer.
    HDC DC = HandleAllocated() ? Handle() : nullptr;
    SetHandle(nullptr);
    DeleteDeviceContext(DC);
  }

 protected:
  void CreateHandle() override {
    auto* Surface = static_cast<cairo_surface_t*>(FOwner->FSurface);
    // Without a surface the canvas stays unbound, and drawing calls that test for a null context
    // do nothing.
    if (Surface != nullptr) SetHandle(CreateDeviceContext(Surface, {0, 0}, nullptr));
  }

 private:
  TBitmap* FOwner;
};

// Defined after TBitmapCanvas because the unique_ptr to it needs the complete type for its
// deletion code.
TBitmap::TBitmap() = default;

TBitmap::~TBitmap() {
  // The canvas goes first, since its context draws on the surface released next.
  FCanvas.reset();
  if (FSurface != nullptr) cairo_surface_destroy(static_cast<cairo_surface_t*>(FSurface));
}

void TBitmap::SetSize(int32_t AWidth, int32_t AHeight) {
  AWidth = std::max(0, AWidth);
  AHeight = std::max(0, AHeight);
  // An unchanged size keeps the pixels as they are. Negative sides have already become 0.
  if (AWidth == FWidth && AHeight == FHeight) return;
  cairo_surface_t* Surface = nullptr;
  // With one side 0 there is no surface, yet the other side is remembered: SetWidth(10) on a new
  // bitmap stores 10 x 0, and a later SetHeight(5) makes the 10 x 5 surface.
  if (AWidth > 0 && AHeight > 0) {
    // Made before the old pixels go, so that a size Cairo refuses leaves the bitmap as it was.
    Surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, AWidth, AHeight);
    if (cairo_surface_status(Surface) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(Surface);
      throw Exception(u"Cannot make a bitmap of " +
                      Utf8ToString(std::to_string(AWidth) + " x " + std::to_string(AHeight)) +
                      u" pixels");
    }
    // A new image surface starts zeroed, which is black in this format, so it is painted white.
    cairo_t* Cr = cairo_create(Surface);
    cairo_set_source_rgb(Cr, 1, 1, 1);
    cairo_paint(Cr);
    cairo_destroy(Cr);
  }
  // Only the context is freed. The canvas object survives, so pointers from Canvas stay valid and
  // the next Handle builds a context on the new surface, with its pen position starting afresh.
  if (FCanvas) FCanvas->FreeHandle();
  if (FSurface != nullptr) cairo_surface_destroy(static_cast<cairo_surface_t*>(FSurface));
  FSurface = Surface;
  FWidth = AWidth;
  FHeight = AHeight;
}

// The bitmap takes over the caller's reference and destroys it later, so the caller must not
// release it as well. Null leaves the bitmap 0 x 0.
void TBitmap::AdoptSurface(void* Surface) {
  if (FCanvas) FCanvas->FreeHandle();
  if (FSurface != nullptr) cairo_surface_destroy(static_cast<cairo_surface_t*>(FSurface));
  FSurface = Surface;
  auto* S = static_cast<cairo_surface_t*>(Surface);
  FWidth = S != nullptr ? cairo_image_surface_get_width(S) : 0;
  FHeight = S != nullptr ? cairo_image_surface_get_height(S) : 0;
}

// Made on first use and owned by the bitmap; callers must not delete it or keep it beyond the
// bitmap's life.
TCanvas* TBitmap::Canvas() {
  if (!FCanvas) FCanvas = std::make_unique<TBitmapCanvas>(this);
  return FCanvas.get();
}

TColor TBitmap::TransparentColor() {
  // clDefault means no colour was chosen. The corner pixel is then read afresh on each call, so
  // painting over it changes the key colour.
  if (FTransparentColor != clDefault) return FTransparentColor;
  if (FWidth == 0 || FHeight == 0) return clDefault;
  return Canvas()->Pixel(0, FHeight - 1);
}

void TBitmap::Draw(TCanvas* ACanvas, const TRect& Rect) {
  // Past this test the surface exists, so the bitmap's own canvas can make a context to serve as
  // the source.
  if (FSurface == nullptr) return;
  if (FTransparent) {
    TransparentBlt(ACanvas->Handle(), Rect.Left, Rect.Top, Rect.Width(), Rect.Height(),
                   Canvas()->Handle(), 0, 0, FWidth, FHeight, TransparentColor());
    return;
  }
  ACanvas->CopyRect(Rect, Canvas(), {0, 0, FWidth, FHeight});
}

namespace {

// The published attributes of a font, as form files store them nested in the entry of the
// font's owner (TFont is not a component: it is never created by a file on its own).
const bool FontStreamed = RegisterStreamedClass(
    typeid(TFont),
    {"TFont",
     "",
     nullptr,
     {
         Published::Text<TFont>("Name", &TFont::Name, &TFont::SetName, u"Tahoma"),
         Published::Number<TFont>("Height", &TFont::Height, &TFont::SetHeight, -11),
         Published::Number<TFont>("Color", &TFont::Color, &TFont::SetColor, clWindowText),
         Published::SetOf<TFont>("Style", &TFont::Style, &TFont::SetStyle,
                                 {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"},
                                 TFontStyles{}),
         Published::Number<TFont>("Charset", &TFont::Charset, &TFont::SetCharset, DEFAULT_CHARSET),
     },
     {},
     {}});

}  // namespace
