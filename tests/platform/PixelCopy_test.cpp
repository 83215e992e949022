// BitBlt's copies, pixel for pixel, against the rule read naively: each pixel of the landing
// rectangle inside the destination's clip takes the source's pixel before the copy, where the
// source has one. Between surfaces and within one (moves in every direction, clips of several
// rectangles), with origins, and the refusals that leave the destination alone.

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/Gdi.h"
#include "platform/detail/DeviceContext.h"

namespace {

// Both sizes stay below 256, so PatternedSurface can give X and Y a byte each. Pixels and Expected
// lay a surface out as kHeight rows of kWidth values, so the pixel at X, Y has index Y * kWidth +
// X.
constexpr int32_t kWidth = 40;
constexpr int32_t kHeight = 30;

// A surface whose every pixel differs from its neighbours', Seed making two surfaces differ.
cairo_surface_t* PatternedSurface(uint32_t Seed, cairo_format_t Format = CAIRO_FORMAT_RGB24) {
  cairo_surface_t* S = cairo_image_surface_create(Format, kWidth, kHeight);
  // Cairo wants a flush before its pixel memory is touched directly, and cairo_surface_mark_dirty
  // after it has been written.
  cairo_surface_flush(S);
  unsigned char* Data = cairo_image_surface_get_data(S);
  const int Stride = cairo_image_surface_get_stride(S);
  // Seed, Y and X each fill one byte under an opaque top byte: with Seed 1 the pixel at X 5, Y 2
  // is 0xFF010205. A wrong value in a failed comparison therefore tells which surface and position
  // it came from.
  for (int32_t Y = 0; Y < kHeight; ++Y)
    for (int32_t X = 0; X < kWidth; ++X)
      reinterpret_cast<uint32_t*>(Data + Y * Stride)[X] =
          0xFF000000u | (Seed << 16) | (static_cast<uint32_t>(Y) << 8) | static_cast<uint32_t>(X);
  cairo_surface_mark_dirty(S);
  return S;
}

// Copies the rows one by one without their stride padding. The result is a snapshot that later
// drawing on the surface does not change, which is what lets a test compare before and after.
std::vector<uint32_t> Pixels(cairo_surface_t* S) {
  cairo_surface_flush(S);
  const unsigned char* Data = cairo_image_surface_get_data(S);
  const int Stride = cairo_image_surface_get_stride(S);
  std::vector<uint32_t> Result;
  for (int32_t Y = 0; Y < kHeight; ++Y)
    for (int32_t X = 0; X < kWidth; ++X)
      Result.push_back(reinterpret_cast<const uint32_t*>(Data + Y * Stride)[X]);
  return Result;
}

// X, Y, SourceX and SourceY are relative to their context's origin, while Clip is not: it is held
// against surface pixels directly.
struct Copy {
  const char* Name;
  bool OneSurface;    // the source draws on the destination's surface
  TPoint DestOrigin;  // the contexts' origins, device coordinates
  TPoint SourceOrigin;
  std::vector<TRect> Clip;  // the destination's clip (device coordinates); none: the surface
  int32_t X, Y, Width, Height, SourceX, SourceY;
};

// Right and Bottom are excluded: {5, 5, 15, 15} holds the columns and rows 5 to 14.
bool Inside(const TRect& R, int32_t X, int32_t Y) {
  return X >= R.Left && X < R.Right && Y >= R.Top && Y < R.Bottom;
}

// What the destination's pixels must be: Before and Source are the pixels before the copy.
std::vector<uint32_t> Expected(const Copy& C, const std::vector<uint32_t>& Before,
                               const std::vector<uint32_t>& Source) {
  // Starting from Before means that each pixel skipped below is expected to keep its old value.
  std::vector<uint32_t> Result = Before;
  for (int32_t DY = 0; DY < kHeight; ++DY)
    for (int32_t DX = 0; DX < kWidth; ++DX) {
      // With a clip the pixel counts as clipped until one of the parts holds it; with no parts it
      // is never clipped.
      bool Clipped = !C.Clip.empty();
      for (const TRect& Part : C.Clip)
        Clipped = Clipped && !Inside(Part, DX, DY);
      // RX and RY are the position within the landing rectangle. In the "with origins" case the
      // device pixel 8, 3 gives RX = 8 - 7 - 1 = 0 and RY = 3 + 2 - 5 = 0, and so takes the source
      // pixel 3, 4: 6 + 0 - 3 across and 0 + 0 + 4 down.
      const int32_t RX = DX - C.DestOrigin.X - C.X, RY = DY - C.DestOrigin.Y - C.Y;
      if (Clipped || RX < 0 || RY < 0 || RX >= C.Width || RY >= C.Height) continue;
      const int32_t SX = C.SourceX + RX + C.SourceOrigin.X;
      const int32_t SY = C.SourceY + RY + C.SourceOrigin.Y;
      // Where the source has no pixel the destination keeps its own. With SourceX -3 the first
      // three columns are left alone, and with SourceY 25 and height 9 so are the last four rows.
      if (SX < 0 || SY < 0 || SX >= kWidth || SY >= kHeight) continue;
      // Source is a snapshot, so overlapping rectangles on one surface need no particular order
      // here.
      Result[static_cast<size_t>(DY * kWidth + DX)] = Source[static_cast<size_t>(SY * kWidth + SX)];
    }
  return Result;
}

// An empty Clip passes a null region instead of an empty one, which would hold no pixels at all.
// The caller deletes the context; the region is released here.
HDC Context(cairo_surface_t* S, TPoint Origin, const std::vector<TRect>& Clip) {
  if (Clip.empty()) return CreateDeviceContext(S, Origin, nullptr);
  cairo_region_t* Region = cairo_region_create();
  for (const TRect& Part : Clip) {
    const cairo_rectangle_int_t R = RegionRect(Part);
    cairo_region_union_rectangle(Region, &R);
  }
  HDC DC = CreateDeviceContext(S, Origin, Region);
  cairo_region_destroy(Region);
  return DC;
}

TEST(PixelCopy, CopiesExactlyTheSourcesPixelsBeforeTheCopy) {
  // The moves within one surface overlap their own source, and each direction needs its own order
  // of reading: going right from column 2 to 5, a plain left-to-right copy would read columns it
  // had already overwritten.
  const std::vector<Copy> Copies = {
      {"between surfaces", false, {0, 0}, {0, 0}, {}, 20, 1, 10, 5, 2, 3},
      {"into a clipped context", false, {0, 0}, {0, 0}, {{5, 5, 15, 15}}, 0, 0, 40, 30, 3, 2},
      {"from a source partly outside its surface",
       false,
       {0, 0},
       {0, 0},
       {},
       10,
       10,
       12,
       9,
       -3,
       25},
      {"landing partly outside the surface", false, {0, 0}, {0, 0}, {}, -4, 26, 12, 9, 0, 0},
      {"with origins", false, {7, -2}, {-3, 4}, {{0, 0, 30, 20}}, 1, 5, 20, 10, 6, 0},
      {"within one surface, to the left", true, {0, 0}, {0, 0}, {}, 2, 1, 30, 20, 5, 1},
      {"within one surface, to the right", true, {0, 0}, {0, 0}, {}, 5, 1, 30, 20, 2, 1},
      {"within one surface, upwards", true, {0, 0}, {0, 0}, {}, 1, 2, 30, 20, 1, 6},
      {"within one surface, downwards", true, {0, 0}, {0, 0}, {}, 1, 6, 30, 20, 1, 2},
      {"within one surface, diagonally", true, {0, 0}, {0, 0}, {}, 4, 5, 30, 20, 1, 2},
      {"within one surface, clipped to one rectangle",
       true,
       {0, 0},
       {0, 0},
       {{3, 0, 20, 30}},
       4,
       0,
       30,
       30,
       0,
       0},
      // Parts of the clip taken one after another must not read what another part wrote.
      {"within one surface, clipped to several rectangles",
       true,
       {0, 0},
       {0, 0},
       {{0, 0, 12, 10}, {12, 10, 24, 20}, {24, 0, 40, 30}},
       3,
       2,
       36,
       26,
       0,
       0},
      {"within one surface, several rectangles, moving up and left",
       true,
       {0, 0},
       {0, 0},
       {{0, 0, 40, 8}, {0, 8, 10, 30}, {20, 8, 40, 30}},
       0,
       0,
       36,
       26,
       4,
       3},
  };
  for (const Copy& C : Copies) {
    SCOPED_TRACE(C.Name);
    cairo_surface_t* To = PatternedSurface(1);
    // The extra reference lets both branches end with the same two destroy calls, whether or not
    // From is the same surface as To.
    cairo_surface_t* From = C.OneSurface ? cairo_surface_reference(To) : PatternedSurface(2);
    // This has to come before BitBlt: once the copy has run on a shared surface, the source's old
    // pixels are gone.
    const std::vector<uint32_t> Want = Expected(C, Pixels(To), Pixels(From));
    HDC Dest = Context(To, C.DestOrigin, C.Clip);
    // The source context has no clip even when it shares the surface, so the case's clip limits
    // only where pixels land, not where they are read.
    HDC Source = C.OneSurface ? Context(To, C.SourceOrigin, {}) : Context(From, C.SourceOrigin, {});
    // Success is expected even when the source or the landing rectangle lies partly outside its
    // surface.
    EXPECT_TRUE(BitBlt(Dest, C.X, C.Y, C.Width, C.Height, Source, C.SourceX, C.SourceY, SRCCOPY));
    DeleteDeviceContext(Source);
    DeleteDeviceContext(Dest);
    const std::vector<uint32_t> Got = Pixels(To);
    // The first wrong pixel ends the test, instead of up to 1200 failures for one bad copy. The
    // index is turned back into column and row: 85 is reported as 5,2.
    for (size_t I = 0; I < Got.size(); ++I)
      ASSERT_EQ(Got[I], Want[I]) << "at " << I % kWidth << "," << I / kWidth;
    cairo_surface_destroy(From);
    cairo_surface_destroy(To);
  }
}

// Each row departs from an acceptable call in one respect, so a refusal can be put down to that
// argument alone.
TEST(PixelCopy, RefusesWhatItCannotCopyAsItIsAndLeavesTheDestinationAlone) {
  cairo_surface_t* To = PatternedSurface(1);
  cairo_surface_t* From = PatternedSurface(2);
  // It has the same size as the other two and differs in format, which leaves the format as the
  // only ground for refusing it.
  cairo_surface_t* Translucent = PatternedSurface(3, CAIRO_FORMAT_ARGB32);
  HDC Dest = CreateDeviceContext(To, {0, 0}, nullptr);
  HDC Source = CreateDeviceContext(From, {0, 0}, nullptr);
  HDC OtherFormat = CreateDeviceContext(Translucent, {0, 0}, nullptr);
  // One snapshot serves all the rows, since none of them may change the surface.
  const std::vector<uint32_t> Before = Pixels(To);
  struct Refusal {
    const char* Name;
    HDC To, From;
    int32_t Width, Height;
    DWORD Rop;
  };
  const Refusal Refusals[] = {
      {"no destination", nullptr, Source, 5, 5, SRCCOPY},
      {"no source", Dest, nullptr, 5, 5, SRCCOPY},
      {"no width", Dest, Source, 0, 5, SRCCOPY},
      {"a negative height", Dest, Source, 5, -1, SRCCOPY},
      {"another operation", Dest, Source, 5, 5, 0x00EE0086},
      {"another pixel format", Dest, OtherFormat, 5, 5, SRCCOPY},
  };
  for (const Refusal& R : Refusals) {
    SCOPED_TRACE(R.Name);
    EXPECT_FALSE(BitBlt(R.To, 0, 0, R.Width, R.Height, R.From, 1, 1, R.Rop));
    // Checked even for the row without a destination, where To is not passed to the call at all.
    EXPECT_EQ(Pixels(To), Before);
  }
  DeleteDeviceContext(OtherFormat);
  DeleteDeviceContext(Source);
  DeleteDeviceContext(Dest);
  cairo_surface_destroy(Translucent);
  cairo_surface_destroy(From);
  cairo_surface_destroy(To);
}

}  // namespace
