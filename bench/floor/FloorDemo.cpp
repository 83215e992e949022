// The floor of the start-up, memory, latency, idle and repaint benchmarks: the demo's login
// dialog painted and run with SDL2, Cairo and Pango alone, without the platform layer or the
// library. Whatever the demo costs beyond this program is their own overhead.
//
//   FloorDemo                      opens the dialog and runs until it is closed
//   FloorDemo --tick-thread        the same, plus a bare 1 ms periodic thread that only wakes
//   FloorDemo --repaint-bench N    paints and presents the whole window N times, then prints
//                                  "repaint_median_us <value>" and exits
//   FloorDemo --text N             the user-name box starts with N characters, the text
//                                  bench/keystroke_cpu.sh types at the end of in every program
//                                  (bench/support/KeystrokeBench.h)
//
// The dialog is the demo's picture at the demo's geometry and in its fonts: the form's face
// colour, the two labels, the user-name box and the password box (white, a blue frame, text
// drawn between the margins, '*' for each character of the password), and the two buttons in
// the platform's flat push-button face with their captions. The user-name box has the focus
// from the start, and its caret blinks as the edit's does (400 ms per phase). A typed
// character goes to the end of the focused box, Backspace takes the last one away, and a click
// in a box gives it the focus; each change repaints that box and presents only its rectangle,
// a caret phase only the caret's strip. That is all this program does: the least work a
// program can do to show the same dialog and answer the same keys, so that bench/login_peers.sh
// can time key-to-pixels and idle cost against it.
//
// The 1 ms thread stands beside the demo's timer service, which ticks at 1 kHz while any
// timer exists: "the floor plus a bare 1 ms tick" is the least such a tick can cost.
//
// A repaint for --repaint-bench is what the platform does for a fully invalid window: erase and
// draw into a Cairo back buffer, copy it into SDL's window surface and present that surface.

#include <SDL.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/KeystrokeBench.h"

namespace {

constexpr int kClientWidth = 228;
constexpr int kClientHeight = 128;
constexpr int kWarmUpRepaints = 20;
constexpr int kFontPixels = 11;           // the form's font: Tahoma, 11-pixel em
constexpr Uint32 kBlinkIntervalMs = 400;  // one caret phase, as the edit's timer has it

struct Rgb {
  double r, g, b;
};
constexpr Rgb Color(int r, int g, int b) {
  return {r / 255.0, g / 255.0, b / 255.0};
}
constexpr Rgb kFace = Color(240, 240, 240);
constexpr Rgb kInk = Color(0, 0, 0);
constexpr Rgb kBoxFill = Color(255, 255, 255);
constexpr Rgb kBoxFrame = Color(0, 0, 255);
constexpr Rgb kButtonBorder = Color(173, 173, 173);
constexpr Rgb kButtonUpper = Color(236, 236, 236);
constexpr Rgb kButtonLower = Color(225, 225, 225);

struct Rect {
  int left, top, width, height;
  int right() const { return left + width; }
  int bottom() const { return top + height; }
  bool Contains(int x, int y) const { return x >= left && x < right() && y >= top && y < bottom(); }
};

struct Label {
  const char* text;
  Rect bounds;
};
constexpr Label kLabels[] = {
    {"用户名：", {24, 16, 48, 13}},
    {"密 码：", {24, 48, 39, 13}},
};

struct Button {
  const char* caption;
  Rect bounds;
};
constexpr Button kButtons[] = {
    {"确定", {24, 80, 75, 25}},
    {"取消", {128, 80, 75, 25}},
};

// The edit's text area: 4 pixels in from the left, 6 from the right, 1 from top and bottom.
constexpr int kTextOrigin = 4;
constexpr int kTextRightMargin = 6;
constexpr int kCaretStripWidth = 3;

struct Box {
  Rect bounds;
  bool masked;                    // a password box shows '*' for every character
  std::string text;               // UTF-8
  PangoLayout* layout = nullptr;  // the shown text, laid out when it changes
  int text_width = 0;
};

// The back buffer, the fonts and the laid-out captions, created once before the first frame.
struct Painter {
  cairo_surface_t* back_buffer = nullptr;
  cairo_t* cr = nullptr;
  SDL_Surface* back_buffer_view = nullptr;  // the back buffer's pixels, seen as an SDL surface
  PangoContext* pango = nullptr;
  PangoFontDescription* font = nullptr;
  int ascent = 0;  // whole pixels, as the platform rounds the font's metrics
  int descent = 0;
  std::vector<PangoLayout*> labels;
  std::vector<PangoLayout*> captions;
  int line_height() const { return ascent + descent; }
};

struct Dialog {
  Box boxes[2] = {{{74, 11, 131, 21}, false, {}}, {{74, 42, 131, 21}, true, {}}};
  int focus = 0;
  bool caret_shown = true;
};

PangoLayout* NewLayout(const Painter& painter, const std::string& text) {
  PangoLayout* layout = pango_layout_new(painter.pango);
  pango_layout_set_font_description(layout, painter.font);
  pango_layout_set_single_paragraph_mode(layout, TRUE);
  pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
  return layout;
}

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

  // The text as the platform renders it: grey antialiasing, slight hinting, whole-pixel
  // metrics, 96 dots per inch.
  painter.pango = pango_font_map_create_context(pango_cairo_font_map_get_default());
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
  pango_cairo_context_set_font_options(painter.pango, options);
  cairo_font_options_destroy(options);
  pango_cairo_context_set_resolution(painter.pango, 96.0);

  painter.font = pango_font_description_new();
  pango_font_description_set_family(painter.font, "Tahoma");
  pango_font_description_set_absolute_size(painter.font, kFontPixels * PANGO_SCALE);
  PangoFontMetrics* metrics = pango_context_get_metrics(painter.pango, painter.font, nullptr);
  painter.ascent =
      static_cast<int>(std::lround(pango_font_metrics_get_ascent(metrics) / double(PANGO_SCALE)));
  painter.descent =
      static_cast<int>(std::lround(pango_font_metrics_get_descent(metrics) / double(PANGO_SCALE)));
  pango_font_metrics_unref(metrics);

  for (const Label& label : kLabels)
    painter.labels.push_back(NewLayout(painter, label.text));
  for (const Button& button : kButtons)
    painter.captions.push_back(NewLayout(painter, button.caption));
  return true;
}

void DestroyPainter(Painter& painter) {
  for (PangoLayout* layout : painter.labels)
    g_object_unref(layout);
  for (PangoLayout* layout : painter.captions)
    g_object_unref(layout);
  if (painter.font != nullptr) pango_font_description_free(painter.font);
  if (painter.pango != nullptr) g_object_unref(painter.pango);
  if (painter.back_buffer_view != nullptr) SDL_FreeSurface(painter.back_buffer_view);
  if (painter.cr != nullptr) cairo_destroy(painter.cr);
  if (painter.back_buffer != nullptr) cairo_surface_destroy(painter.back_buffer);
}

void Fill(cairo_t* cr, const Rect& r, Rgb color) {
  cairo_set_source_rgb(cr, color.r, color.g, color.b);
  cairo_rectangle(cr, r.left, r.top, r.width, r.height);
  cairo_fill(cr);
}

void Frame(cairo_t* cr, const Rect& r, Rgb color) {
  Fill(cr, {r.left, r.top, r.width, 1}, color);
  Fill(cr, {r.left, r.bottom() - 1, r.width, 1}, color);
  Fill(cr, {r.left, r.top, 1, r.height}, color);
  Fill(cr, {r.right() - 1, r.top, 1, r.height}, color);
}

// Draws a laid-out line with its top at y (the font's ascent above the baseline), clipped to
// the rectangle, as the platform draws a line of text.
void ShowText(const Painter& painter, PangoLayout* layout, int x, int y, const Rect& clip) {
  cairo_t* cr = painter.cr;
  cairo_save(cr);
  cairo_rectangle(cr, clip.left, clip.top, clip.width, clip.height);
  cairo_clip(cr);
  cairo_set_source_rgb(cr, kInk.r, kInk.g, kInk.b);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
  cairo_move_to(cr, x,
                y + painter.ascent - pango_layout_get_baseline(layout) / double(PANGO_SCALE));
  pango_cairo_show_layout(cr, layout);
  cairo_restore(cr);
}

// The text's scroll offset: the end of a text wider than the box stays at its right limit.
int ScrollOffset(const Box& box) {
  const int limit = box.bounds.width - kTextRightMargin;
  return box.text_width > limit ? limit - box.text_width : 0;
}

int CaretX(const Box& box) {
  const int x = kTextOrigin + ScrollOffset(box) + box.text_width;
  const int limit = box.bounds.width - kTextRightMargin;
  return x > limit ? limit + 1 : x;
}

Rect CaretStrip(const Box& box) {
  return {box.bounds.left + CaretX(box), box.bounds.top, kCaretStripWidth, box.bounds.height};
}

void LayOutBox(const Painter& painter, Box& box) {
  std::string shown = box.text;
  if (box.masked) {
    const glong characters = g_utf8_strlen(box.text.data(), static_cast<gssize>(box.text.size()));
    shown.assign(static_cast<size_t>(characters), '*');
  }
  if (box.layout == nullptr)
    box.layout = NewLayout(painter, shown);
  else
    pango_layout_set_text(box.layout, shown.data(), static_cast<int>(shown.size()));
  int height = 0;
  pango_layout_get_pixel_size(box.layout, &box.text_width, &height);
}

void PaintBox(const Painter& painter, const Box& box, bool focused, bool caret_shown) {
  cairo_t* cr = painter.cr;
  const Rect& b = box.bounds;
  Fill(cr, b, kBoxFill);
  Frame(cr, b, kBoxFrame);
  const Rect text_area{b.left + kTextOrigin, b.top + 1, b.width - kTextOrigin - kTextRightMargin,
                       b.height - 2};
  const int band_top = (b.height - painter.line_height()) / 2;
  if (!box.text.empty()) {
    const int line_top = b.top + 1 + (b.height - 2 - painter.line_height()) / 2;
    ShowText(painter, box.layout, b.left + kTextOrigin + ScrollOffset(box), line_top, text_area);
  }
  if (focused && caret_shown)
    Fill(cr, {b.left + CaretX(box), b.top + band_top, 1, painter.line_height()}, kInk);
}

// The face of the platform's flat push button: a lighter upper half, a border, and the caption
// centred in the button less its margins.
void PaintButton(const Painter& painter, const Button& button, PangoLayout* caption) {
  cairo_t* cr = painter.cr;
  const Rect& b = button.bounds;
  const int middle = b.height / 2;
  Fill(cr, {b.left, b.top, b.width, middle}, kButtonUpper);
  Fill(cr, {b.left, b.top + middle, b.width, b.height - middle}, kButtonLower);
  Frame(cr, b, kButtonBorder);
  const Rect area{b.left + 2, b.top + 3, b.width - 5, b.height - 6};
  int width = 0, height = 0;
  pango_layout_get_pixel_size(caption, &width, &height);
  ShowText(painter, caption, area.left + (area.width - width) / 2,
           area.top + (area.height - painter.line_height()) / 2, area);
}

void PaintAll(const Painter& painter, const Dialog& dialog) {
  cairo_t* cr = painter.cr;
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  Fill(cr, {0, 0, kClientWidth, kClientHeight}, kFace);
  for (size_t i = 0; i < std::size(kLabels); ++i)
    ShowText(painter, painter.labels[i], kLabels[i].bounds.left, kLabels[i].bounds.top,
             kLabels[i].bounds);
  for (size_t i = 0; i < std::size(kButtons); ++i)
    PaintButton(painter, kButtons[i], painter.captions[i]);
  for (int i = 0; i < 2; ++i)
    PaintBox(painter, dialog.boxes[i], dialog.focus == i, dialog.caret_shown);
  cairo_surface_flush(painter.back_buffer);
}

void PaintFocusedBox(const Painter& painter, const Dialog& dialog) {
  PaintBox(painter, dialog.boxes[dialog.focus], true, dialog.caret_shown);
  cairo_surface_flush(painter.back_buffer);
}

bool Present(const Painter& painter, SDL_Window* window, const Rect* part = nullptr) {
  SDL_Surface* screen = SDL_GetWindowSurface(window);
  if (screen == nullptr) return false;
  SDL_Rect area{0, 0, kClientWidth, kClientHeight};
  if (part != nullptr) area = {part->left, part->top, part->width, part->height};
  SDL_Rect to = area;
  if (SDL_BlitSurface(painter.back_buffer_view, &area, screen, &to) != 0) return false;
  return SDL_UpdateWindowSurfaceRects(window, &area, 1) == 0;
}

double MedianOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  if (values.size() % 2 == 1) return values[middle];
  return (values[middle - 1] + values[middle]) / 2;
}

int RunRepaintBench(const Painter& painter, const Dialog& dialog, SDL_Window* window,
                    int repaints) {
  for (int i = 0; i < kWarmUpRepaints; ++i) {
    PaintAll(painter, dialog);
    if (!Present(painter, window)) {
      std::fprintf(stderr, "FloorDemo: cannot present: %s\n", SDL_GetError());
      return 1;
    }
  }

  std::vector<double> micros;
  micros.reserve(static_cast<std::size_t>(repaints));
  for (int i = 0; i < repaints; ++i) {
    const auto start = std::chrono::steady_clock::now();
    PaintAll(painter, dialog);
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

// Removes the last UTF-8 character.
void DropLastCharacter(std::string& text) {
  if (text.empty()) return;
  size_t end = text.size() - 1;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
    --end;
  text.erase(end);
}

int RunEventLoop(Painter& painter, Dialog& dialog, SDL_Window* window) {
  Uint32 next_blink = SDL_GetTicks() + kBlinkIntervalMs;
  for (;;) {
    const Uint32 now = SDL_GetTicks();
    if (static_cast<Sint32>(next_blink - now) <= 0) {
      // One caret phase: only the caret's strip changes on screen.
      const Rect strip = CaretStrip(dialog.boxes[dialog.focus]);
      dialog.caret_shown = !dialog.caret_shown;
      PaintFocusedBox(painter, dialog);
      Present(painter, window, &strip);
      next_blink = now + kBlinkIntervalMs;
      continue;
    }
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, static_cast<int>(next_blink - now)) == 0) continue;
    switch (event.type) {
      case SDL_QUIT: return 0;
      case SDL_WINDOWEVENT:
        // The window system may have thrown away what was shown; the back buffer still holds it.
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED) Present(painter, window);
        break;
      case SDL_TEXTINPUT: {
        Box& box = dialog.boxes[dialog.focus];
        box.text += event.text.text;
        LayOutBox(painter, box);
        PaintFocusedBox(painter, dialog);
        Present(painter, window, &box.bounds);
        break;
      }
      case SDL_KEYDOWN:
        if (event.key.keysym.sym == SDLK_BACKSPACE) {
          Box& box = dialog.boxes[dialog.focus];
          if (box.text.empty()) break;
          DropLastCharacter(box.text);
          LayOutBox(painter, box);
          PaintFocusedBox(painter, dialog);
          Present(painter, window, &box.bounds);
        }
        break;
      case SDL_MOUSEBUTTONDOWN:
        for (int i = 0; i < 2; ++i) {
          if (i == dialog.focus || !dialog.boxes[i].bounds.Contains(event.button.x, event.button.y))
            continue;
          const int old_focus = dialog.focus;
          dialog.focus = i;
          dialog.caret_shown = true;
          next_blink = SDL_GetTicks() + kBlinkIntervalMs;
          PaintBox(painter, dialog.boxes[old_focus], false, false);
          PaintFocusedBox(painter, dialog);
          Present(painter, window, &dialog.boxes[old_focus].bounds);
          Present(painter, window, &dialog.boxes[i].bounds);
        }
        break;
      default: break;
    }
  }
}

// A thread that wakes every millisecond on an absolute schedule and does nothing else, with the
// same 1 ns timer slack that the platform's multimedia timer thread asks for.
class TickThread {
 public:
  TickThread()
      : thread_([this] {
          prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
          pthread_setname_np(pthread_self(), "tick");
          timespec next{};
          clock_gettime(CLOCK_MONOTONIC, &next);
          while (!stop_.load(std::memory_order_relaxed)) {
            next.tv_nsec += 1'000'000;
            if (next.tv_nsec >= 1'000'000'000) {
              next.tv_nsec -= 1'000'000'000;
              ++next.tv_sec;
            }
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) != 0) {
            }
          }
        }) {}
  ~TickThread() {
    stop_.store(true);
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

struct Options {
  int repaints = 0;    // --repaint-bench N
  int characters = 0;  // --text N
  bool tick_thread = false;
};

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--tick-thread") == 0) {
      options.tick_thread = true;
    } else if (std::strcmp(argv[i], "--repaint-bench") == 0 && i + 1 < argc) {
      char* end = nullptr;
      const long count = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || count <= 0 || count > 10'000'000) return false;
      options.repaints = static_cast<int>(count);
    } else if (std::strcmp(argv[i], "--text") == 0 && i + 1 < argc) {
      char* end = nullptr;
      const long count = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || count < 0 || count > 10'000'000) return false;
      options.characters = static_cast<int>(count);
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr, "usage: %s [--tick-thread] [--repaint-bench N] [--text N]\n", argv[0]);
    return 2;
  }

  // fonts-wine's Tahoma sits outside fontconfig's default folders. The font map reads the
  // configuration when it is created, so the folder must be added before the first Pango call.
  FcConfigAppFontAddDir(FcConfigGetCurrent(),
                        reinterpret_cast<const FcChar8*>("/usr/share/wine/fonts"));

  // Without this SDL probes OpenGL for the window surface, loading Mesa: slower and larger.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_X11_WINDOW_TYPE, "_NET_WM_WINDOW_TYPE_DIALOG");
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
  SDL_StartTextInput();

  Painter painter;
  Dialog dialog;
  dialog.boxes[0].text = keystroke_bench::MakeText(options.characters);
  int status = 1;
  if (!CreatePainter(painter)) {
    std::fprintf(stderr, "FloorDemo: cannot create the back buffer\n");
  } else {
    for (Box& box : dialog.boxes)
      LayOutBox(painter, box);
    if (options.repaints > 0) {
      status = RunRepaintBench(painter, dialog, window, options.repaints);
    } else {
      PaintAll(painter, dialog);
      if (!Present(painter, window)) {
        std::fprintf(stderr, "FloorDemo: cannot present: %s\n", SDL_GetError());
      }
      if (options.tick_thread) {
        const TickThread tick;
        status = RunEventLoop(painter, dialog, window);
      } else {
        status = RunEventLoop(painter, dialog, window);
      }
    }
  }

  for (Box& box : dialog.boxes)
    if (box.layout != nullptr) g_object_unref(box.layout);
  DestroyPainter(painter);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return status;
}
