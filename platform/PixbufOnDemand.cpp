// gdk-pixbuf is not linked: it is opened the first time a picture is decoded, so a program
// that shows no picture never maps it (nor libjpeg and the rest it brings), and its start
// resolves two libraries fewer. These definitions stand for the gdk-pixbuf functions that
// Pictures.cpp calls; each finds its real function on first use. They are hidden, so that they
// serve this library alone: a program that links gdk-pixbuf itself, and gdk-pixbuf's own
// format modules, reach the library directly, the same copy that dlopen returns here.
#define _GDK_PIXBUF_EXTERN __attribute__((visibility("hidden"))) extern
#include <gdk-pixbuf/gdk-pixbuf.h>

#include "platform/LibraryOnDemand.h"
#include "platform/detail/PixbufOnDemand.h"

namespace {

constexpr const char* kLibrary = "libgdk_pixbuf-2.0.so.0";

}  // namespace

bool OpenPixbufLibrary(std::string& Why) {
  return OpenLibraryOnDemand(kLibrary, &Why) != nullptr;
}

#define KY_PIXBUF(Name) OnDemandFunction<&Name>(kLibrary, #Name)

GType gdk_pixbuf_get_type() {
  return KY_PIXBUF(gdk_pixbuf_get_type)();
}
GdkPixbufLoader* gdk_pixbuf_loader_new() {
  return KY_PIXBUF(gdk_pixbuf_loader_new)();
}
void gdk_pixbuf_loader_set_size(GdkPixbufLoader* Loader, int Width, int Height) {
  KY_PIXBUF(gdk_pixbuf_loader_set_size)(Loader, Width, Height);
}
gboolean gdk_pixbuf_loader_write(GdkPixbufLoader* Loader, const guchar* Buffer, gsize Count,
                                 GError** Error) {
  return KY_PIXBUF(gdk_pixbuf_loader_write)(Loader, Buffer, Count, Error);
}
gboolean gdk_pixbuf_loader_close(GdkPixbufLoader* Loader, GError** Error) {
  return KY_PIXBUF(gdk_pixbuf_loader_close)(Loader, Error);
}
GdkPixbuf* gdk_pixbuf_loader_get_pixbuf(GdkPixbufLoader* Loader) {
  return KY_PIXBUF(gdk_pixbuf_loader_get_pixbuf)(Loader);
}
GdkPixbufFormat* gdk_pixbuf_loader_get_format(GdkPixbufLoader* Loader) {
  return KY_PIXBUF(gdk_pixbuf_loader_get_format)(Loader);
}
gchar* gdk_pixbuf_format_get_name(GdkPixbufFormat* Format) {
  return KY_PIXBUF(gdk_pixbuf_format_get_name)(Format);
}
void gdk_pixbuf_fill(GdkPixbuf* Pixbuf, guint32 Pixel) {
  KY_PIXBUF(gdk_pixbuf_fill)(Pixbuf, Pixel);
}
int gdk_pixbuf_get_width(const GdkPixbuf* Pixbuf) {
  return KY_PIXBUF(gdk_pixbuf_get_width)(Pixbuf);
}
int gdk_pixbuf_get_height(const GdkPixbuf* Pixbuf) {
  return KY_PIXBUF(gdk_pixbuf_get_height)(Pixbuf);
}
int gdk_pixbuf_get_n_channels(const GdkPixbuf* Pixbuf) {
  return KY_PIXBUF(gdk_pixbuf_get_n_channels)(Pixbuf);
}
gboolean gdk_pixbuf_get_has_alpha(const GdkPixbuf* Pixbuf) {
  return KY_PIXBUF(gdk_pixbuf_get_has_alpha)(Pixbuf);
}
int gdk_pixbuf_get_rowstride(const GdkPixbuf* Pixbuf) {
  return KY_PIXBUF(gdk_pixbuf_get_rowstride)(Pixbuf);
}
const guint8* gdk_pixbuf_read_pixels(const GdkPixbuf* Pixbuf) {
  return KY_PIXBUF(gdk_pixbuf_read_pixels)(Pixbuf);
}
