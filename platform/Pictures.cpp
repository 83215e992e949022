#include "platform/Pictures.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include "platform/detail/DeviceContext.h"

namespace {

// A Cairo surface with the pixbuf's pixels: RGB24 for bitmaps, premultiplied ARGB32 otherwise.
cairo_surface_t* SurfaceFromPixbuf(GdkPixbuf* Pixbuf, bool Opaque) {
  const int Width = gdk_pixbuf_get_width(Pixbuf);
  const int Height = gdk_pixbuf_get_height(Pixbuf);
  const int Channels = gdk_pixbuf_get_n_channels(Pixbuf);
  const bool HasAlpha = gdk_pixbuf_get_has_alpha(Pixbuf);
  const int SourceStride = gdk_pixbuf_get_rowstride(Pixbuf);
  const guchar* Source = gdk_pixbuf_read_pixels(Pixbuf);
  cairo_surface_t* Surface =
      cairo_image_surface_create(Opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, Width, Height);
  cairo_surface_flush(Surface);
  unsigned char* Target = cairo_image_surface_get_data(Surface);
  const int TargetStride = cairo_image_surface_get_stride(Surface);
  for (int Y = 0; Y < Height; ++Y) {
    const guchar* In = Source + Y * SourceStride;
    auto* Out = reinterpret_cast<uint32_t*>(Target + Y * TargetStride);
    for (int X = 0; X < Width; ++X, In += Channels) {
      uint32_t A = HasAlpha && !Opaque ? In[3] : 255;
      const uint32_t R = In[0] * A / 255, G = In[1] * A / 255, B = In[2] * A / 255;
      Out[X] = (A << 24) | (R << 16) | (G << 8) | B;
    }
  }
  cairo_surface_mark_dirty(Surface);
  return Surface;
}

bool HasExtension(const std::string& Path, const char* Extension) {
  const size_t Length = std::char_traits<char>::length(Extension);
  if (Path.size() < Length) return false;
  for (size_t I = 0; I < Length; ++I)
    if (std::tolower(static_cast<unsigned char>(Path[Path.size() - Length + I])) != Extension[I])
      return false;
  return true;
}

}  // namespace

TImageGraphic::~TImageGraphic() {
  if (FSurface != nullptr) cairo_surface_destroy(static_cast<cairo_surface_t*>(FSurface));
}

void TImageGraphic::SetSurface(void* Surface) {
  if (FSurface != nullptr) cairo_surface_destroy(static_cast<cairo_surface_t*>(FSurface));
  FSurface = Surface;
  auto* S = static_cast<cairo_surface_t*>(Surface);
  FWidth = S != nullptr ? cairo_image_surface_get_width(S) : 0;
  FHeight = S != nullptr ? cairo_image_surface_get_height(S) : 0;
}

void TImageGraphic::Draw(TCanvas* ACanvas, const TRect& Rect) {
  HDC DC = ACanvas->Handle();
  if (DC == nullptr || FSurface == nullptr || FWidth == 0 || FHeight == 0 || Rect.IsEmpty()) return;
  cairo_t* Cr = DC->Cr;
  cairo_save(Cr);
  cairo_rectangle(Cr, Rect.Left, Rect.Top, Rect.Width(), Rect.Height());
  cairo_clip(Cr);
  cairo_translate(Cr, Rect.Left, Rect.Top);
  cairo_scale(Cr, Rect.Width() / double(FWidth), Rect.Height() / double(FHeight));
  cairo_set_source_surface(Cr, static_cast<cairo_surface_t*>(FSurface), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(Cr), CAIRO_FILTER_GOOD);
  cairo_pattern_set_extend(cairo_get_source(Cr), CAIRO_EXTEND_PAD);
  cairo_paint(Cr);
  cairo_restore(Cr);
}

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::SetGraphic(TGraphic* Value) {
  FGraphic.reset(Value);
}

TBitmap* TPicture::Bitmap() {
  auto* Existing = dynamic_cast<TBitmap*>(FGraphic.get());
  if (Existing != nullptr) return Existing;
  auto* Created = new TBitmap;
  FGraphic.reset(Created);
  return Created;
}

void TPicture::LoadFromFile(const String& FileName) {
  const std::string Path = StringToUtf8(FileName);
  GError* Error = nullptr;
  GdkPixbuf* Pixbuf = gdk_pixbuf_new_from_file(Path.c_str(), &Error);
  if (Pixbuf == nullptr) {
    const String Reason = Utf8ToString(Error != nullptr ? Error->message : "unknown error");
    if (Error != nullptr) g_error_free(Error);
    throw Exception(u"Cannot load the picture \"" + FileName + u"\": " + Reason);
  }
  GdkPixbufFormat* Format = gdk_pixbuf_get_file_info(Path.c_str(), nullptr, nullptr);
  std::string FormatName;
  if (Format != nullptr) {
    gchar* Name = gdk_pixbuf_format_get_name(Format);
    FormatName = Name != nullptr ? Name : "";
    g_free(Name);
  }
  std::unique_ptr<TGraphic> Loaded;
  if (FormatName == "bmp" || (FormatName.empty() && HasExtension(Path, ".bmp"))) {
    auto Bitmap = std::make_unique<TBitmap>();
    Bitmap->AdoptSurface(SurfaceFromPixbuf(Pixbuf, true));
    Loaded = std::move(Bitmap);
  } else {
    std::unique_ptr<TImageGraphic> Image;
    if (FormatName == "ico")
      Image = std::make_unique<TIcon>();
    else if (FormatName == "png")
      Image = std::make_unique<TPngImage>();
    else
      Image = std::make_unique<TImageGraphic>();
    Image->SetSurface(SurfaceFromPixbuf(Pixbuf, false));
    Loaded = std::move(Image);
  }
  g_object_unref(Pixbuf);
  FGraphic = std::move(Loaded);
}
