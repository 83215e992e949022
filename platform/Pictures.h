#pragma once
// Pictures loaded from files: bitmaps (BMP) as TBitmap, and alpha-blended images (PNG, ICO,
// JPEG and whatever else gdk-pixbuf reads) as TImageGraphic.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Graphics.h"

// A picture with an alpha channel, drawn blended and scaled into its rectangle.
class TImageGraphic : public TGraphic {
 public:
  ~TImageGraphic() override;
  int32_t Width() const override { return FWidth; }
  int32_t Height() const override { return FHeight; }
  void Draw(TCanvas* ACanvas, const TRect& Rect) override;
  // Takes over a premultiplied ARGB32 Cairo surface (cairo_surface_t*).
  void SetSurface(void* Surface);
  void* Surface() const { return FSurface; }

 private:
  void* FSurface = nullptr;
  int32_t FWidth = 0;
  int32_t FHeight = 0;
};

class TPngImage : public TImageGraphic {};
class TIcon : public TImageGraphic {};

// Holds one graphic, or none.
class TPicture : public TObject {
 public:
  TPicture();
  ~TPicture() override;
  TPicture(const TPicture&) = delete;
  TPicture& operator=(const TPicture&) = delete;

  // The graphic, or null when the picture is empty.
  TGraphic* Graphic() const { return FGraphic.get(); }
  // Takes ownership of Value (null empties the picture).
  void SetGraphic(TGraphic* Value);
  TBitmap*
  Bitmap();  // the graphic as a bitmap, made one (empty) when the picture holds another kind
  int32_t Width() const { return FGraphic ? FGraphic->Width() : 0; }
  int32_t Height() const { return FGraphic ? FGraphic->Height() : 0; }

  // Loads a BMP (as a TBitmap), an ICO (as a TIcon), a PNG (as a TPngImage) or another image
  // format. Throws Exception naming the file and the reason when it cannot; the picture then
  // stays as it was. A picture larger than 32,767 pixels a side or 2^28 pixels in all is
  // refused from its header, before it is decoded.
  void LoadFromFile(const String& FileName);
  // Loads the bytes of a picture file, as LoadFromFile does; Source names them in a refusal.
  void LoadFromData(std::string_view Data, const String& Source);
  // The bytes of the file the graphic was loaded from, which form files store as they are;
  // empty when the picture is empty or its graphic was made or changed in code.
  const std::string& Data() const { return FData; }

 private:
  // Reads up to Size bytes into Buffer, returning how many; 0 at the end. Sets Failed when
  // the source cannot be read.
  using TChunkReader = std::function<size_t(unsigned char* Buffer, size_t Size, bool& Failed)>;
  void Load(const String& Source, const std::string& Path, const TChunkReader& ReadChunk);

  std::unique_ptr<TGraphic> FGraphic;
  std::string FData;
};
