/*
 * Gives the render tests their pixels, either decoded from a PNG file or made up in memory. A file
 * is read whole into a string and decoded from there with libspng, so a missing file looks like
 * empty input and is reported by the same check as a damaged one. Failures are recorded on the
 * running test and yield an empty image, so a caller should check the size before it reads a
 * pixel.
 */
#include "tests/shell/RenderedImage.h"

#include <fstream>
#include <memory>
#include <sstream>

#include <gtest/gtest.h>
#include <spng.h>

#include "KivoApp/model/PngImage.h"

namespace KivoTest {

std::string fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

KivoApp::RgbaImage readRendered(const std::filesystem::path& path) {
  const std::string bytes = fileBytes(path);
  // Frees the context on each return path. The bytes are declared earlier and so outlive it.
  std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> context(spng_ctx_new(0), spng_ctx_free);
  constexpr auto limit = KivoApp::PngImage::kMaxEncodeDimension;
  // Has to come before the header is read, as the limits are applied to the header's width and
  // height.
  spng_set_image_limits(context.get(), limit, limit);
  spng_ihdr header{};
  std::size_t size = 0;
  // The order matters: the header comes from the buffer, and the decoded size from the header. The
  // first failure skips the remaining calls.
  if (spng_set_png_buffer(context.get(), bytes.data(), bytes.size()) != 0 ||
      spng_get_ihdr(context.get(), &header) != 0 ||
      spng_decoded_image_size(context.get(), SPNG_FMT_RGBA8, &size) != 0) {
    ADD_FAILURE() << "not a readable PNG file: " << path;
    return {};
  }
  KivoApp::RgbaImage image{static_cast<int>(header.width), static_cast<int>(header.height),
                           std::vector<uint8_t>(size)};
  if (spng_decode_image(context.get(), image.pixels.data(), size, SPNG_FMT_RGBA8, 0) != 0) {
    ADD_FAILURE() << "cannot decode " << path;
    return {};
  }
  return image;
}

Pixel pixelAt(const KivoApp::RgbaImage& image, int x, int y) {
  const std::size_t at = image.offset(x, y);
  return {image.pixels[at], image.pixels[at + 1], image.pixels[at + 2], image.pixels[at + 3]};
}

KivoApp::RgbaImage solidImage(int width, int height, Pixel pixel) {
  auto image = KivoApp::RgbaImage::transparent(width, height);
  for (std::size_t i = 0; i < image.pixels.size(); i += KivoApp::RgbaImage::kChannels) {
    std::copy(pixel.begin(), pixel.end(), image.pixels.begin() + static_cast<std::ptrdiff_t>(i));
  }
  return image;
}

}  // namespace KivoTest
