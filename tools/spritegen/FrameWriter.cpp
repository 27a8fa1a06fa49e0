/*
 * Turns a grid of art characters into canvas pixels by way of palette indices. indexedPixels does
 * the scaling for both outputs: upscale maps each index back to a colour, while encode stores the
 * indices beside a palette in the same symbol order. A character's position in artSymbols() is
 * therefore its palette index in both.
 */
#include "FrameWriter.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <spng.h>

#include "CatArt.h"

namespace KivoApp::SpriteArt::FrameWriter {
namespace {

struct ContextFree {
  void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

// Palette index of every art character (0 for transparent and unknown ones).
std::array<uint8_t, 256> indexTable() {
  std::array<uint8_t, 256> table{};
  const std::string& symbols = artSymbols();
  for (std::size_t i = 1; i < symbols.size(); ++i) {
    // The cast keeps a char with a negative value from indexing before the table. The 8-bit index
    // limits the symbol set to 256 entries, also the most a PNG palette can hold.
    table[static_cast<unsigned char>(symbols[i])] = static_cast<uint8_t>(i);
  }
  return table;
}

// The canvas-pixel row's grid row, or -1 outside the grid.
int gridRow(int pixelRow) {
  const int shifted = pixelRow - kGridTopPixel;
  // The sign is tested first because integer division rounds towards zero: -1 / 9 is 0, which
  // would repeat the grid's top row above it.
  return shifted < 0 ? -1 : shifted / kCellPixels;
}

std::vector<uint8_t> indexedPixels(const PixelCanvas& grid) {
  static const std::array<uint8_t, 256> table = indexTable();
  std::vector<uint8_t> pixels(static_cast<std::size_t>(kCanvasWidth) * kCanvasHeight);
  for (int y = 0; y < kCanvasHeight; ++y) {
    const int row = gridRow(y);
    for (int x = 0; x < kCanvasWidth; ++x) {
      const char symbol = row < 0 ? PixelCanvas::kClear : grid.charAt(x / kCellPixels, row);
      pixels[static_cast<std::size_t>(y) * kCanvasWidth + x] =
          table[static_cast<unsigned char>(symbol)];
    }
  }
  return pixels;
}

}  // namespace

RgbaImage upscale(const PixelCanvas& grid) {
  RgbaImage image = RgbaImage::transparent(kCanvasWidth, kCanvasHeight);
  const std::vector<uint8_t> indices = indexedPixels(grid);
  const std::string& symbols = artSymbols();
  for (std::size_t i = 0; i < indices.size(); ++i) {
    const Rgba colour = artColour(symbols[indices[i]]);
    image.pixels[i * 4] = colour.red;
    image.pixels[i * 4 + 1] = colour.green;
    image.pixels[i * 4 + 2] = colour.blue;
    image.pixels[i * 4 + 3] = colour.alpha;
  }
  return image;
}

Result<std::string> encode(const PixelCanvas& grid) {
  std::unique_ptr<spng_ctx, ContextFree> context(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!context) {
    return Failure{"cannot create a PNG encoder"};
  }
  // Must be set before encoding, or there is no internal buffer for spng_get_png_buffer to hand
  // out.
  spng_set_option(context.get(), SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr header{};
  header.width = kCanvasWidth;
  header.height = kCanvasHeight;
  header.bit_depth = 8;
  header.color_type = SPNG_COLOR_TYPE_INDEXED;
  spng_set_ihdr(context.get(), &header);

  const std::string& symbols = artSymbols();
  spng_plte palette{};
  spng_trns transparency{};
  palette.n_entries = static_cast<uint32_t>(symbols.size());
  transparency.n_type3_entries = palette.n_entries;
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    const Rgba colour = artColour(symbols[i]);
    // PLTE holds no alpha, so each symbol's alpha goes to the same index in tRNS.
    palette.entries[i] = {colour.red, colour.green, colour.blue, 0};
    transparency.type3_alpha[i] = colour.alpha;
  }
  spng_set_plte(context.get(), &palette);
  spng_set_trns(context.get(), &transparency);

  std::vector<uint8_t> pixels = indexedPixels(grid);
  // SPNG_FMT_PNG takes pixels in the header's own layout, here one index byte each, 288 * 270 =
  // 77760 in all; finalizing writes the closing chunk.
  const int status = spng_encode_image(context.get(), pixels.data(), pixels.size(), SPNG_FMT_PNG,
                                       SPNG_ENCODE_FINALIZE);
  if (status != 0) {
    return Failure{std::string("PNG encode failed: ") + spng_strerror(status)};
  }
  std::size_t size = 0;
  int error = 0;
  void* buffer = spng_get_png_buffer(context.get(), &size, &error);
  if (buffer == nullptr || error != 0) {
    return Failure{std::string("PNG encode failed: ") + spng_strerror(error)};
  }
  // Once fetched, the buffer belongs to the caller and the context's deleter leaves it alone, so
  // it is copied and then freed here.
  std::string png(static_cast<const char*>(buffer), size);
  free(buffer);
  return png;
}

}  // namespace KivoApp::SpriteArt::FrameWriter
