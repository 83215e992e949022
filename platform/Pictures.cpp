#include "platform/Pictures.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/detail/DeviceContext.h"
#include "platform/detail/PixbufOnDemand.h"

namespace {

// Cairo's image surfaces are at most 32,767 pixels a side. Pictures are further capped at 2^28
// pixels (16,384 x 16,384, 1 GiB as ARGB): the load holds the decoded pixels and the surface at
// once, and a few bytes of header could otherwise claim several GiB, which no glyph or
// background needs. Both are checked on the header, before any pixel is decoded.
constexpr int32_t kMaxPictureSide = 32767;
constexpr int64_t kMaxPicturePixels = int64_t{1} << 28;

bool TooLarge(int32_t Width, int32_t Height) {
  return Width > kMaxPictureSide || Height > kMaxPictureSide ||
         int64_t{Width} * Height > kMaxPicturePixels;
}

struct UnrefObject {
  void operator()(gpointer Object) const { g_object_unref(Object); }
};
using LoaderPtr = std::unique_ptr<GdkPixbufLoader, UnrefObject>;
using PixbufPtr = std::unique_ptr<GdkPixbuf, UnrefObject>;

struct UnrefSurface {
  void operator()(cairo_surface_t* Surface) const { cairo_surface_destroy(Surface); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, UnrefSurface>;

struct CloseFile {
  void operator()(FILE* File) const { std::fclose(File); }
};

// What the header said, as the loader reports it before it allocates the pixels.
struct HeaderSize {
  int32_t Width = 0;
  int32_t Height = 0;
  bool Refused = false;
};

void OnSizePrepared(GdkPixbufLoader* Loader, int Width, int Height, gpointer Data) {
  auto* Header = static_cast<HeaderSize*>(Data);
  Header->Width = Width;
  Header->Height = Height;
  if (!TooLarge(Width, Height)) return;
  Header->Refused = true;
  // A requested size of zero makes the format's module stop before it allocates anything.
  gdk_pixbuf_loader_set_size(Loader, 0, 0);
}

// The PNG module allocates the pixels once it has read the header, then writes the rows as
// they decode, combining each pass of an interlaced file into what is already there; a file
// cut short leaves the rest as the allocator found it. So they start transparent black. (Some
// other modules decode the whole file before they announce the pixels: those are left alone.)
void OnAreaPrepared(GdkPixbufLoader* Loader, gpointer) {
  GdkPixbufFormat* Format = gdk_pixbuf_loader_get_format(Loader);
  gchar* Name = Format != nullptr ? gdk_pixbuf_format_get_name(Format) : nullptr;
  const bool Png = Name != nullptr && std::strcmp(Name, "png") == 0;
  g_free(Name);
  if (GdkPixbuf* Pixbuf = gdk_pixbuf_loader_get_pixbuf(Loader); Pixbuf != nullptr && Png)
    gdk_pixbuf_fill(Pixbuf, 0);
}

// A Cairo surface with the pixbuf's pixels: RGB24 for bitmaps, premultiplied ARGB32 otherwise.
// Null when Cairo cannot make a surface that large.
SurfacePtr SurfaceFromPixbuf(GdkPixbuf* Pixbuf, bool Opaque) {
  const int Width = gdk_pixbuf_get_width(Pixbuf);
  const int Height = gdk_pixbuf_get_height(Pixbuf);
  const int Channels = gdk_pixbuf_get_n_channels(Pixbuf);
  const bool HasAlpha = gdk_pixbuf_get_has_alpha(Pixbuf);
  const int SourceStride = gdk_pixbuf_get_rowstride(Pixbuf);
  const guchar* Source = gdk_pixbuf_read_pixels(Pixbuf);
  SurfacePtr Surface(
      cairo_image_surface_create(Opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, Width, Height));
  if (cairo_surface_status(Surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  cairo_surface_flush(Surface.get());
  unsigned char* Target = cairo_image_surface_get_data(Surface.get());
  const int TargetStride = cairo_image_surface_get_stride(Surface.get());
  for (int Y = 0; Y < Height; ++Y) {
    const guchar* In = Source + static_cast<ptrdiff_t>(Y) * SourceStride;
    auto* Out = reinterpret_cast<uint32_t*>(Target + static_cast<ptrdiff_t>(Y) * TargetStride);
    for (int X = 0; X < Width; ++X, In += Channels) {
      uint32_t A = HasAlpha && !Opaque ? In[3] : 255;
      const uint32_t R = In[0] * A / 255, G = In[1] * A / 255, B = In[2] * A / 255;
      Out[X] = (A << 24) | (R << 16) | (G << 8) | B;
    }
  }
  cairo_surface_mark_dirty(Surface.get());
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
  cairo_t* Cr = DC->Cairo();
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
  FData.clear();
}

TBitmap* TPicture::Bitmap() {
  auto* Existing = dynamic_cast<TBitmap*>(FGraphic.get());
  if (Existing != nullptr) return Existing;
  auto* Created = new TBitmap;
  FGraphic.reset(Created);
  FData.clear();
  return Created;
}

void TPicture::LoadFromFile(const String& FileName) {
  const std::string Path = StringToUtf8(FileName);
  std::unique_ptr<FILE, CloseFile> File(std::fopen(Path.c_str(), "rb"));
  if (!File)
    throw Exception(u"Cannot load the picture \"" + FileName + u"\": " +
                    Utf8ToString(g_strerror(errno)));
  Load(FileName, Path, [&](unsigned char* Buffer, size_t Size, bool& Failed) {
    const size_t Read = std::fread(Buffer, 1, Size, File.get());
    Failed = std::ferror(File.get()) != 0;
    return Read;
  });
}

void TPicture::LoadFromData(std::string_view Data, const String& Source) {
  size_t Offset = 0;
  Load(Source, "", [&](unsigned char* Buffer, size_t Size, bool& Failed) {
    Failed = false;
    const size_t Count = std::min(Size, Data.size() - Offset);
    std::memcpy(Buffer, Data.data() + Offset, Count);
    Offset += Count;
    return Count;
  });
}

void TPicture::Load(const String& Source, const std::string& Path, const TChunkReader& ReadChunk) {
  auto Refuse = [&](const String& Reason) {
    throw Exception(u"Cannot load the picture \"" + Source + u"\": " + Reason);
  };
  auto RefuseWith = [&](GError* Error) {
    const String Reason = Utf8ToString(Error != nullptr ? Error->message : "unknown error");
    if (Error != nullptr) g_error_free(Error);
    Refuse(Reason);
  };
  auto RefuseSize = [&](int32_t Width, int32_t Height) {
    Refuse(Utf8ToString(std::to_string(Width) + " x " + std::to_string(Height)) +
           u" pixels is too large a picture");
  };

  if (std::string Why; !OpenPixbufLibrary(Why)) Refuse(Utf8ToString(Why));
  // Fed in pieces, so that a header claiming too large a picture is refused before any pixel
  // is decoded, however long the file.
  LoaderPtr Loader(gdk_pixbuf_loader_new());
  HeaderSize Header;
  g_signal_connect(Loader.get(), "size-prepared", G_CALLBACK(OnSizePrepared), &Header);
  g_signal_connect(Loader.get(), "area-prepared", G_CALLBACK(OnAreaPrepared), nullptr);
  GError* Error = nullptr;
  bool Written = true;
  guchar Chunk[64 * 1024];
  bool ReadFailed = false;
  std::string Data;  // the original bytes, kept with the picture
  while (Written && !Header.Refused) {
    const size_t Read = ReadChunk(Chunk, sizeof Chunk, ReadFailed);
    if (Read == 0 || ReadFailed) break;
    Data.append(reinterpret_cast<const char*>(Chunk), Read);
    Written = gdk_pixbuf_loader_write(Loader.get(), Chunk, Read, &Error);
  }
  // Closed in every case: a loader left open complains when it is released.
  const bool Closed = gdk_pixbuf_loader_close(Loader.get(), Written ? &Error : nullptr);
  if (Header.Refused) {
    if (Error != nullptr) g_error_free(Error);
    RefuseSize(Header.Width, Header.Height);
  }
  if (ReadFailed) {
    if (Error != nullptr) g_error_free(Error);
    Refuse(u"the file cannot be read");
  }
  if (!Written || !Closed) RefuseWith(Error);
  GdkPixbuf* Decoded = gdk_pixbuf_loader_get_pixbuf(Loader.get());
  if (Decoded == nullptr) RefuseWith(nullptr);
  PixbufPtr Pixbuf(GDK_PIXBUF(g_object_ref(Decoded)));
  // A format that decodes without announcing its size first is held to the same limits.
  if (TooLarge(gdk_pixbuf_get_width(Decoded), gdk_pixbuf_get_height(Decoded)))
    RefuseSize(gdk_pixbuf_get_width(Decoded), gdk_pixbuf_get_height(Decoded));

  std::string FormatName;
  if (GdkPixbufFormat* Format = gdk_pixbuf_loader_get_format(Loader.get())) {
    gchar* Name = gdk_pixbuf_format_get_name(Format);
    FormatName = Name != nullptr ? Name : "";
    g_free(Name);
  }
  const bool IsBitmap = FormatName == "bmp" || (FormatName.empty() && HasExtension(Path, ".bmp"));
  SurfacePtr Surface = SurfaceFromPixbuf(Pixbuf.get(), IsBitmap);
  if (!Surface) Refuse(u"there is not enough memory for its pixels");
  Pixbuf.reset();
  std::unique_ptr<TGraphic> Loaded;
  if (IsBitmap) {
    auto Bitmap = std::make_unique<TBitmap>();
    Bitmap->AdoptSurface(Surface.release());
    Loaded = std::move(Bitmap);
  } else {
    std::unique_ptr<TImageGraphic> Image;
    if (FormatName == "ico")
      Image = std::make_unique<TIcon>();
    else if (FormatName == "png")
      Image = std::make_unique<TPngImage>();
    else
      Image = std::make_unique<TImageGraphic>();
    Image->SetSurface(Surface.release());
    Loaded = std::move(Image);
  }
  FGraphic = std::move(Loaded);
  FData = std::move(Data);
}
