// Pictures loaded from files: the kind of graphic each format becomes, its pixels, and a
// clear error for a file that does not load or claims too large a picture.

#include <cairo.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/Gdi.h"
#include "platform/Pictures.h"

namespace {

bool PixbufMapped() {
  return dlopen("libgdk_pixbuf-2.0.so.0", RTLD_NOW | RTLD_NOLOAD) != nullptr;
}

// Read as the program starts, before any test has loaded a picture.
const bool PixbufMappedAtStart = PixbufMapped();

std::filesystem::path TempFile(const std::string& Name) {
  return std::filesystem::temp_directory_path() /
         ("pictures-test-" + std::to_string(getpid()) + "-" + Name);
}

void Put16(std::vector<uint8_t>& Out, uint32_t V) {
  Out.push_back(V & 0xFF);
  Out.push_back((V >> 8) & 0xFF);
}
void Put32(std::vector<uint8_t>& Out, uint32_t V) {
  Put16(Out, V & 0xFFFF);
  Put16(Out, V >> 16);
}

// The file and info headers of a 24-bit BMP of W x H pixels, the pixels to follow.
std::vector<uint8_t> BmpHeader(uint32_t FileSize, uint32_t W, uint32_t H) {
  std::vector<uint8_t> Out{'B', 'M'};
  Put32(Out, FileSize);
  Put32(Out, 0);
  Put32(Out, 54);
  Put32(Out, 40);
  Put32(Out, W);
  Put32(Out, H);
  Put16(Out, 1);
  Put16(Out, 24);
  for (int I = 0; I < 6; ++I)
    Put32(Out, 0);
  return Out;
}

// A 24-bit BMP, bottom-up rows padded to four bytes. Pixels as 0x00BBGGRR, top row first.
void WriteBmp(const std::filesystem::path& Path, int W, int H, const std::vector<TColor>& Pixels) {
  const int Stride = (W * 3 + 3) & ~3;
  std::vector<uint8_t> Out = BmpHeader(static_cast<uint32_t>(54 + Stride * H),
                                       static_cast<uint32_t>(W), static_cast<uint32_t>(H));
  for (int Y = H - 1; Y >= 0; --Y) {
    for (int X = 0; X < W; ++X) {
      const TColor C = Pixels[Y * W + X];
      Out.push_back((C >> 16) & 0xFF);
      Out.push_back((C >> 8) & 0xFF);
      Out.push_back(C & 0xFF);
    }
    for (int P = W * 3; P < Stride; ++P)
      Out.push_back(0);
  }
  std::ofstream(Path, std::ios::binary)
      .write(reinterpret_cast<const char*>(Out.data()), Out.size());
}

// A half-transparent red 8 x 8 PNG.
void WritePng(const std::filesystem::path& Path) {
  cairo_surface_t* S = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
  cairo_t* Cr = cairo_create(S);
  cairo_set_source_rgba(Cr, 1, 0, 0, 0.5);
  cairo_paint(Cr);
  cairo_destroy(Cr);
  cairo_surface_write_to_png(S, Path.c_str());
  cairo_surface_destroy(S);
}

// An 8 x 8 icon of 32-bit pixels with alpha: half-transparent red.
void WriteIco(const std::filesystem::path& Path) {
  std::vector<uint8_t> Image;
  Put32(Image, 40);
  Put32(Image, 8);
  Put32(Image, 16);  // the colour rows and the mask rows
  Put16(Image, 1);
  Put16(Image, 32);
  for (int I = 0; I < 6; ++I)
    Put32(Image, 0);
  for (int P = 0; P < 64; ++P)
    Image.insert(Image.end(), {0, 0, 255, 128});
  Image.insert(Image.end(), 32, 0);  // the mask: every pixel shown
  std::vector<uint8_t> Out;
  Put16(Out, 0);
  Put16(Out, 1);
  Put16(Out, 1);
  Out.insert(Out.end(), {8, 8, 0, 0});
  Put16(Out, 1);
  Put16(Out, 32);
  Put32(Out, static_cast<uint32_t>(Image.size()));
  Put32(Out, 22);
  Out.insert(Out.end(), Image.begin(), Image.end());
  std::ofstream(Path, std::ios::binary)
      .write(reinterpret_cast<const char*>(Out.data()), Out.size());
}

void WriteBytes(const std::filesystem::path& Path, const std::vector<uint8_t>& Bytes) {
  std::ofstream(Path, std::ios::binary)
      .write(reinterpret_cast<const char*>(Bytes.data()), Bytes.size());
}

void PutBig32(std::vector<uint8_t>& Out, uint32_t V) {
  for (int Shift = 24; Shift >= 0; Shift -= 8)
    Out.push_back((V >> Shift) & 0xFF);
}

uint32_t Crc32(const uint8_t* Data, size_t Size) {
  uint32_t Crc = 0xFFFFFFFFu;
  for (size_t I = 0; I < Size; ++I) {
    Crc ^= Data[I];
    for (int Bit = 0; Bit < 8; ++Bit)
      Crc = (Crc >> 1) ^ (0xEDB88320u & (0u - (Crc & 1)));
  }
  return ~Crc;
}

void PutChunk(std::vector<uint8_t>& Out, const char* Type, const std::vector<uint8_t>& Data) {
  PutBig32(Out, static_cast<uint32_t>(Data.size()));
  const size_t Start = Out.size();
  Out.insert(Out.end(), Type, Type + 4);
  Out.insert(Out.end(), Data.begin(), Data.end());
  PutBig32(Out, Crc32(Out.data() + Start, Out.size() - Start));
}

// A well-formed PNG header of any size, with a token of pixel data: a few dozen bytes that
// claim as many pixels as the test likes.
std::vector<uint8_t> PngClaiming(uint32_t W, uint32_t H) {
  std::vector<uint8_t> Out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> Header;
  PutBig32(Header, W);
  PutBig32(Header, H);
  Header.insert(Header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
  PutChunk(Out, "IHDR", Header);
  PutChunk(Out, "IDAT", {0x78, 0x9C, 0x63, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01});
  PutChunk(Out, "IEND", {});
  return Out;
}

// A 24-bit BMP header of any size and no pixels.
std::vector<uint8_t> BmpClaiming(uint32_t W, uint32_t H) {
  return BmpHeader(54, W, H);
}

TEST(Pictures, BitmapFileBecomesATBitmapWithItsPixels) {
  const auto Path = TempFile("glyph.bmp");
  WriteBmp(Path, 3, 2, {clRed, clLime, clBlue, clFuchsia, clWhite, clBlack});
  TPicture Picture;
  Picture.LoadFromFile(Utf8ToString(Path.string()));
  auto* Bitmap = dynamic_cast<TBitmap*>(Picture.Graphic());
  ASSERT_NE(Bitmap, nullptr);
  EXPECT_EQ(Picture.Width(), 3);
  EXPECT_EQ(Picture.Height(), 2);
  EXPECT_EQ(Bitmap->Canvas()->Pixel(0, 0), clRed);
  EXPECT_EQ(Bitmap->Canvas()->Pixel(2, 0), clBlue);
  EXPECT_EQ(Bitmap->TransparentColor(), clFuchsia) << "the bottom-left pixel's colour";
  std::filesystem::remove(Path);
}

TEST(Pictures, PngAndIconBecomeBlendedGraphics) {
  const auto Png = TempFile("glyph.png");
  const auto Ico = TempFile("glyph.ico");
  WritePng(Png);
  WriteIco(Ico);
  TPicture PngPicture, IconPicture;
  PngPicture.LoadFromFile(Utf8ToString(Png.string()));
  IconPicture.LoadFromFile(Utf8ToString(Ico.string()));
  EXPECT_NE(dynamic_cast<TPngImage*>(PngPicture.Graphic()), nullptr);
  EXPECT_NE(dynamic_cast<TIcon*>(IconPicture.Graphic()), nullptr);
  EXPECT_EQ(IconPicture.Width(), 8);

  TBitmap Target;
  Target.SetSize(16, 16);
  Target.Canvas()->Brush()->SetColor(clWhite);
  Target.Canvas()->FillRect({0, 0, 16, 16});
  Target.Canvas()->StretchDraw({0, 0, 16, 16}, PngPicture.Graphic());
  const TColor Blended = Target.Canvas()->Pixel(8, 8);
  EXPECT_EQ(Blended & 0xFF, 255);
  EXPECT_NEAR((Blended >> 8) & 0xFF, 127, 2) << "half red over white is pink";
  std::filesystem::remove(Png);
  std::filesystem::remove(Ico);
}

TEST(Pictures, AFileThatDoesNotLoadThrowsAndLeavesThePicture) {
  const auto Bad = TempFile("broken.png");
  std::ofstream(Bad) << "not a picture";
  TPicture Picture;
  Picture.Bitmap()->SetSize(4, 4);
  TGraphic* Before = Picture.Graphic();
  for (const auto& Path : {Bad, TempFile("missing.bmp")}) {
    try {
      Picture.LoadFromFile(Utf8ToString(Path.string()));
      ADD_FAILURE() << "loading " << Path << " must throw";
    } catch (const Exception& E) {
      EXPECT_NE(E.Message().find(Utf8ToString(Path.filename().string())), String::npos) << E.what();
    }
    EXPECT_EQ(Picture.Graphic(), Before);
  }
  std::filesystem::remove(Bad);
}

// Cairo holds at most 32,767 pixels a side and the loader caps a picture at 2^28 pixels; a
// header that claims more is refused before a pixel is decoded, with the loader's Exception,
// and the picture keeps what it had.
TEST(Pictures, AHeaderClaimingTooLargeAPictureIsRefusedAndLeavesThePicture) {
  struct Row {
    const char* Name;
    const char* File;
    std::vector<uint8_t> Bytes;
  };
  const Row Rows[] = {
      {"PNG of 60,000 x 60,000", "huge.png", PngClaiming(60000, 60000)},
      {"PNG one pixel too wide", "wide.png", PngClaiming(32768, 1)},
      {"PNG one pixel too tall", "tall.png", PngClaiming(1, 32768)},
      {"PNG over the pixel cap", "cap.png", PngClaiming(16385, 16384)},
      {"BMP of 40,000 x 40,000", "huge.bmp", BmpClaiming(40000, 40000)},
      {"BMP one pixel too wide", "wide.bmp", BmpClaiming(32768, 1)},
  };
  TPicture Picture;
  Picture.Bitmap()->SetSize(4, 3);
  TGraphic* Before = Picture.Graphic();
  for (const Row& R : Rows) {
    SCOPED_TRACE(R.Name);
    const auto Path = TempFile(R.File);
    WriteBytes(Path, R.Bytes);
    try {
      Picture.LoadFromFile(Utf8ToString(Path.string()));
      ADD_FAILURE() << "loading must throw";
    } catch (const Exception& E) {
      EXPECT_NE(E.Message().find(Utf8ToString(Path.filename().string())), String::npos) << E.what();
      EXPECT_NE(E.Message().find(u"too large"), String::npos) << E.what();
    }
    EXPECT_EQ(Picture.Graphic(), Before);
    EXPECT_EQ(Picture.Width(), 4);
    EXPECT_EQ(Picture.Height(), 3);
    std::filesystem::remove(Path);
  }
}

TEST(Pictures, PicturesAtTheLargestSideLoad) {
  struct Row {
    const char* Name;
    int W, H;
    bool Bitmap;
  };
  const Row Rows[] = {
      {"PNG 32,767 wide", 32767, 2, false},
      {"PNG 32,767 tall", 2, 32767, false},
      {"BMP 32,767 wide", 32767, 1, true},
  };
  for (const Row& R : Rows) {
    SCOPED_TRACE(R.Name);
    const auto Path = TempFile(R.Bitmap ? "edge.bmp" : "edge.png");
    if (R.Bitmap) {
      WriteBmp(Path, R.W, R.H, std::vector<TColor>(static_cast<size_t>(R.W) * R.H, clBlue));
    } else {
      cairo_surface_t* S = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, R.W, R.H);
      ASSERT_EQ(cairo_surface_status(S), CAIRO_STATUS_SUCCESS);
      cairo_surface_write_to_png(S, Path.c_str());
      cairo_surface_destroy(S);
    }
    TPicture Picture;
    Picture.LoadFromFile(Utf8ToString(Path.string()));
    EXPECT_EQ(Picture.Width(), R.W);
    EXPECT_EQ(Picture.Height(), R.H);
    if (R.Bitmap) {
      auto* Bitmap = dynamic_cast<TBitmap*>(Picture.Graphic());
      ASSERT_NE(Bitmap, nullptr);
      EXPECT_EQ(Bitmap->Canvas()->Pixel(R.W - 1, 0), clBlue);
    }
    std::filesystem::remove(Path);
  }
}

// Sizes from outside reach Cairo here too; one it cannot hold leaves the bitmap as it was, and
// a stretching blit from such a source rectangle draws nothing instead of writing through null.
TEST(Pictures, BitmapsRefuseSizesCairoCannotHold) {
  TBitmap Bitmap;
  Bitmap.SetSize(5, 4);
  Bitmap.Canvas()->Brush()->SetColor(clRed);
  Bitmap.Canvas()->FillRect({0, 0, 5, 4});
  EXPECT_THROW(Bitmap.SetSize(40000, 4), Exception);
  EXPECT_EQ(Bitmap.Width(), 5);
  EXPECT_EQ(Bitmap.Height(), 4);
  EXPECT_EQ(Bitmap.Canvas()->Pixel(4, 3), clRed);

  TBitmap Target;
  Target.SetSize(8, 8);
  EXPECT_FALSE(TransparentBlt(Target.Canvas()->Handle(), 0, 0, 8, 8, Bitmap.Canvas()->Handle(), 0,
                              0, 40000, 4, clWhite));
  EXPECT_EQ(Target.Canvas()->Pixel(0, 0), clWhite);
}

// A 48 x 48 PNG of random opaque pixels (noise does not compress, so its image data is long),
// cut in the middle of that data.
std::string PngCutInItsImageData() {
  cairo_surface_t* S = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 48, 48);
  std::mt19937 Random(7);
  auto* Pixels = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(S));
  for (int I = 0; I < cairo_image_surface_get_stride(S) / 4 * 48; ++I)
    Pixels[I] = Random() & 0xFFFFFF;
  cairo_surface_mark_dirty(S);
  std::string Bytes;
  cairo_surface_write_to_png_stream(
      S,
      [](void* Closure, const unsigned char* Data, unsigned int Length) {
        static_cast<std::string*>(Closure)->append(reinterpret_cast<const char*>(Data), Length);
        return CAIRO_STATUS_SUCCESS;
      },
      &Bytes);
  cairo_surface_destroy(S);
  const size_t Data = Bytes.find("IDAT");
  const size_t End = Bytes.find("IEND");
  return Bytes.substr(0, Data + (End - Data) / 2);
}

// Leaves freed blocks of about a decoded picture's size filled with Dirt, for the next
// allocations to find.
void DirtyTheHeap(unsigned char Dirt) {
  std::vector<void*> Blocks;
  for (size_t Size = 4096; Size <= 16384; Size += 64) {
    void* Block = std::malloc(Size);
    std::memset(Block, Dirt, Size);
    Blocks.push_back(Block);
  }
  for (void* Block : Blocks)
    std::free(Block);
}

std::vector<TColor> PixelsOf(TGraphic* Graphic) {
  TBitmap Target;
  Target.SetSize(48, 48);
  Target.Canvas()->StretchDraw({0, 0, 48, 48}, Graphic);
  std::vector<TColor> Out;
  for (int32_t Y = 0; Y < 48; ++Y)
    for (int32_t X = 0; X < 48; ++X)
      Out.push_back(Target.Canvas()->Pixel(X, Y));
  return Out;
}

// A PNG cut short loads with the rows it has; those it lacks are black, whatever the memory
// they were decoded into held before.
// gdk-pixbuf is opened by the first picture: a program that shows none never maps it. Whatever
// picture comes first, a format it does not know or a PNG, it gets the loader's own answer.
TEST(Pictures, TheDecoderIsOpenedByTheFirstPicture) {
  EXPECT_FALSE(PixbufMappedAtStart) << "gdk-pixbuf is mapped before any picture is loaded";
  TPicture Picture;
  try {
    Picture.LoadFromData("not a picture", u"notes.txt");
    ADD_FAILURE() << "text must not load as a picture";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(),
              u"Cannot load the picture \"notes.txt\": Unrecognized image file format");
  }
  EXPECT_EQ(Picture.Graphic(), nullptr);
  EXPECT_TRUE(PixbufMapped());
  const auto Png = TempFile("first.png");
  WritePng(Png);
  Picture.LoadFromFile(Utf8ToString(Png.string()));
  EXPECT_NE(dynamic_cast<TPngImage*>(Picture.Graphic()), nullptr);
  std::filesystem::remove(Png);
}

TEST(Pictures, APngCutInItsImageDataLoadsItsMissingRowsBlack) {
  const std::string Cut = PngCutInItsImageData();
  std::vector<std::vector<TColor>> Loads;
  for (unsigned char Dirt : {0x5A, 0xC3}) {
    SCOPED_TRACE(static_cast<int>(Dirt));
    DirtyTheHeap(Dirt);
    TPicture Picture;
    Picture.LoadFromData(Cut, u"cut.png");
    ASSERT_EQ(Picture.Width(), 48);
    Loads.push_back(PixelsOf(Picture.Graphic()));
    for (int32_t X = 0; X < 48; ++X)
      EXPECT_EQ(Loads.back()[47 * 48 + X], clBlack) << "the last row, at " << X;
  }
  EXPECT_EQ(Loads[0], Loads[1]);
}

}  // namespace
