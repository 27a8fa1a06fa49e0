// PNG reading and writing for the core (libspng): sprite frames are decoded into premultiplied
// RGBA, and test fixtures and the offline render mode encode images back to PNG files.
//
//   Result<RgbaImage> frame = PngImage::decode(fileBytes);
//   Result<std::string> png = PngImage::encode(frame.value());
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "KivoApp/model/Result.h"
#include "KivoApp/model/RgbaImage.h"
#include "KivoApp/model/SpriteFrame.h"

namespace KivoApp {

class PngImage {
 public:
  // Largest width and height accepted; a larger image is refused from its header, before any
  // pixel memory is allocated.
  static constexpr uint32_t kMaxDimension = 4096;
  // Largest width and height written: render sheets are taller than any sprite frame.
  static constexpr uint32_t kMaxEncodeDimension = 32768;
  // Largest ancillary chunk, and all of them together, that the decoder keeps in memory.
  static constexpr std::size_t kMaxChunkBytes = 1 << 20;
  static constexpr std::size_t kMaxChunkCacheBytes = 8 << 20;

  // Whether a decode computes the zlib and chunk checksums again. Only bytes that decode() or
  // verify() accepted before, and that stayed in memory since, may skip them.
  enum class Checksums { check, skip };

  struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
  };

  // The image size from the header alone (nothing is decoded); fails as decode() does for
  // data that is not PNG or an image larger than kMaxDimension.
  static Result<Size> readSize(std::string_view bytes);

  // The size decode() would give, or the Failure it would give, without producing the image:
  // the data is read, inflated and checked row by row in one row of memory, with no colour
  // conversion or premultiplying; for telling which files load. Inflating is most of a decode,
  // so this saves memory more than time.
  static Result<Size> verify(std::string_view bytes);

  // Decodes any PNG colour type and bit depth to 8-bit premultiplied RGBA; palette, grey and
  // RGB images with a tRNS chunk keep their transparency. A truncated or corrupt file, a file
  // that is not PNG or one larger than kMaxDimension gives a Failure.
  static Result<RgbaImage> decode(std::string_view bytes);

  // SpriteFrame::cropped of decode(bytes), or its Failure, without the whole premultiplied
  // image: an 8-bit palette image has only the pixels of its box looked up.
  static Result<SpriteFrame> decodeFrame(std::string_view bytes,
                                         Checksums checksums = Checksums::check);

  // The PNG file (8-bit RGBA, straight alpha as PNG requires) of a premultiplied image.
  // Fails for an empty image, one larger than kMaxEncodeDimension or one whose pixel buffer
  // does not match its size.
  static Result<std::string> encode(const RgbaImage& image);
};

}  // namespace KivoApp
