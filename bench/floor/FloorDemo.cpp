// The floor of the start-up and repaint benchmarks: the demo's picture painted with SDL2, Cairo
// and Pango alone, without the platform layer. Whatever the demo costs beyond this program is
// the platform's own overhead.
//
//   FloorDemo                      opens the window and waits until it is closed
//   FloorDemo --repaint-bench N    paints and presents the whole window N times, then prints
//                                  "repaint_median_us <value>" and exits
//
// A repaint here is what the platform does for a fully invalid window: erase and draw into a
// Cairo back buffer, copy it into SDL's window surface and present that surface.

#include <SDL.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kClientWidth = 228;
constexpr int kClientHeight = 128;
constexpr int kWarmUpRepaints = 20;

struct Label {
  const char* text;
  int left;
  int top;
};

constexpr Label kLabels[] = {
    {"用户名：", 24, 16},
    {"密 码：", 24, 48},
};

// The back buffer and everything a repaint needs, created once before the first frame.
struct Painter {
  cairo_surface_t* back_buffer = nullptr;
  cairo_t* cr = nullptr;
  SDL_Surface* back_buffer_view = nullptr;  // the back buffer's pixels, seen as an SDL surface
  PangoContext* pango = nullptr;
  PangoFontDescription* font = nullptr;
};

bool CreatePainter(Painter& painter) {
  painter.back_buffer = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kClientWidth, kClientHeight);
  if (cairo_surface_status(painter.back_buffer) != CAIRO_STATUS_SUCCESS) return false;
  painter.cr = cairo_create(painter.back_buffer);
  // Cairo's RGB24 is a native-endian 32-bit word with the top byte unused, which SDL calls
  // RGB888, so SDL copies it to the window surface without converting when the formats agree.
  painter.back_buffer_view = SDL_CreateRGBSurfaceWithFormatFrom(
      cairo_image_surface_get_data(painter.back_buffer), kClientWidth, kClientHeight, 32,
      cairo_image_surface_get_stride(painter.back_buffer), SDL_PIXELFORMAT_RGB888);
  if (painter.back_buffer_view == nullptr) return false;

  painter.pango = pango_cairo_create_context(painter.cr);
  painter.font = pango_font_description_new();
  pango_font_description_set_family(painter.font, "Tahoma");
  pango_font_description_set_absolute_size(painter.font, 11 * PANGO_SCALE);
  return true;
}

void DestroyPainter(Painter& painter) {
  if (painter.font != nullptr) pango_font_description_free(painter.font);
  if (painter.pango != nullptr) g_object_unref(painter.pango);
  if (painter.back_buffer_view != nullptr) SDL_FreeSurface(painter.back_buffer_view);
  if (painter.cr != nullptr) cairo_destroy(painter.cr);
  if (painter.back_buffer != nullptr) cairo_surface_destroy(painter.back_buffer);
}

void Paint(const Painter& painter) {
  cairo_t* cr = painter.cr;
  cairo_set_source_rgb(cr, 240 / 255.0, 240 / 255.0, 240 / 255.0);
  cairo_paint(cr);

  cairo_set_source_rgb(cr, 0, 0, 0);
  for (const Label& label : kLabels) {
    // A fresh layout per label and paint, as a label that lays out its caption when painted
    // does; the font and context are shared, so Pango's font cache is warm after the first.
    PangoLayout* layout = pango_layout_new(painter.pango);
    pango_layout_set_font_description(layout, painter.font);
    pango_layout_set_text(layout, label.text, -1);
    cairo_move_to(cr, label.left, label.top);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
  }
  cairo_surface_flush(painter.back_buffer);
}

bool Present(const Painter& painter, SDL_Window* window) {
  SDL_Surface* screen = SDL_GetWindowSurface(window);
  if (screen == nullptr) return false;
  if (SDL_BlitSurface(painter.back_buffer_view, nullptr, screen, nullptr) != 0) return false;
  return SDL_UpdateWindowSurface(window) == 0;
}

double MedianOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  if (values.size() % 2 == 1) return values[middle];
  return (values[middle - 1] + values[middle]) / 2;
}

int RunRepaintBench(const Painter& painter, SDL_Window* window, int repaints) {
  for (int i = 0; i < kWarmUpRepaints; ++i) {
    Paint(painter);
    if (!Present(painter, window)) {
      std::fprintf(stderr, "FloorDemo: cannot present: %s\n", SDL_GetError());
      return 1;
    }
  }

  std::vector<double> micros;
  micros.reserve(static_cast<std::size_t>(repaints));
  for (int i = 0; i < repaints; ++i) {
    const auto start = std::chrono::steady_clock::now();
    Paint(painter);
    const bool presented = Present(painter, window);
    const auto stop = std::chrono::steady_clock::now();
    if (!presented) {
      std::fprintf(stderr, "FloorDemo: cannot present: %s\n", SDL_GetError());
      return 1;
    }
    micros.push_back(std::chrono::duration<double, std::micro>(stop - start).count());
    // Answer the window system between frames, as a running program would.
    SDL_PumpEvents();
  }
  std::printf("repaint_median_us %.1f\n", MedianOf(std::move(micros)));
  return 0;
}

int RunEventLoop(const Painter& painter, SDL_Window* window) {
  SDL_Event event;
  while (SDL_WaitEvent(&event) != 0) {
    if (event.type == SDL_QUIT) return 0;
    // The window system may have thrown away what was shown; the back buffer still holds it.
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED) {
      Present(painter, window);
    }
  }
  std::fprintf(stderr, "FloorDemo: waiting for events failed: %s\n", SDL_GetError());
  return 1;
}

// Returns the repaint count of --repaint-bench, 0 without it, or -1 for a bad command line.
int ParseRepaintCount(int argc, char** argv) {
  if (argc == 1) return 0;
  if (argc == 3 && std::strcmp(argv[1], "--repaint-bench") == 0) {
    char* end = nullptr;
    const long count = std::strtol(argv[2], &end, 10);
    if (*end == '\0' && count > 0 && count <= 10'000'000) return static_cast<int>(count);
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  const int repaints = ParseRepaintCount(argc, argv);
  if (repaints < 0) {
    std::fprintf(stderr, "usage: %s [--repaint-bench N]\n", argv[0]);
    return 2;
  }

  // fonts-wine's Tahoma sits outside fontconfig's default folders. The font map reads the
  // configuration when it is created, so the folder must be added before the first Pango call.
  FcConfigAppFontAddDir(FcConfigGetCurrent(),
                        reinterpret_cast<const FcChar8*>("/usr/share/wine/fonts"));

  // Without this SDL probes OpenGL for the window surface, loading Mesa: slower and larger.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "FloorDemo: cannot start SDL: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window =
      SDL_CreateWindow("Tessaly Demo", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kClientWidth,
                       kClientHeight, SDL_WINDOW_SHOWN);
  if (window == nullptr) {
    std::fprintf(stderr, "FloorDemo: cannot open the window: %s\n", SDL_GetError());
    SDL_Quit();
    return 1;
  }

  Painter painter;
  int status = 1;
  if (!CreatePainter(painter)) {
    std::fprintf(stderr, "FloorDemo: cannot create the back buffer\n");
  } else if (repaints > 0) {
    status = RunRepaintBench(painter, window, repaints);
  } else {
    Paint(painter);
    if (!Present(painter, window)) {
      std::fprintf(stderr, "FloorDemo: cannot present: %s\n", SDL_GetError());
    }
    status = RunEventLoop(painter, window);
  }

  DestroyPainter(painter);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return status;
}
