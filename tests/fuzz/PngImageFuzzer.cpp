// Feeds arbitrary bytes to the PNG decoder: it must never crash, never allocate beyond its
// size limit, and everything it accepts must be a well-formed premultiplied image that the
// encoder writes back. The frame decoder, checking checksums, must accept exactly the same
// bytes and give that image cropped; skipping them, it must not crash either.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "KivoApp/model/PngImage.h"
#include "KivoApp/model/SpriteFrame.h"

namespace {

bool wellFormed(const KivoApp::RgbaImage& image) {
  if (image.width < 1 || image.height < 1 ||
      static_cast<uint32_t>(image.width) > KivoApp::PngImage::kMaxDimension ||
      static_cast<uint32_t>(image.height) > KivoApp::PngImage::kMaxDimension ||
      image.pixels.size() != KivoApp::RgbaImage::byteCount(image.width, image.height)) {
    return false;
  }
  for (std::size_t i = 0; i < image.pixels.size(); i += KivoApp::RgbaImage::kChannels) {
    const uint8_t alpha = image.pixels[i + 3];
    if (image.pixels[i] > alpha || image.pixels[i + 1] > alpha || image.pixels[i + 2] > alpha) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto image = KivoApp::PngImage::decode(bytes);
  if (image && (!wellFormed(image.value()) || !KivoApp::PngImage::encode(image.value()))) {
    __builtin_trap();
  }
  const auto frame = KivoApp::PngImage::decodeFrame(bytes);
  if (static_cast<bool>(frame) != static_cast<bool>(image) ||
      (frame && frame.value() != KivoApp::SpriteFrame::cropped(image.value()))) {
    __builtin_trap();
  }
  (void)KivoApp::PngImage::decodeFrame(bytes, KivoApp::PngImage::Checksums::skip);
  return 0;
}
