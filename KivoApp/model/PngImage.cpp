#include "KivoApp/model/PngImage.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <spng.h>

namespace KivoApp {
namespace {

constexpr unsigned kFullAlpha = 255;

struct ContextFree {
  void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};
using Context = std::unique_ptr<spng_ctx, ContextFree>;

struct BufferFree {
  void operator()(void* buffer) const { std::free(buffer); }
};

Failure pngFailure(std::string_view what, int code) {
  return Failure{std::string(what) + ": " + spng_strerror(code)};
}

std::string limitText(uint32_t limit) {
  const auto side = std::to_string(limit);
  return side + " x " + side + " pixels";
}

// Premultiplies one straight RGBA pixel in place.
void premultiplyPixel(uint8_t* pixel) {
  const unsigned alpha = pixel[3];
  // Most pixels of a sprite are fully transparent or fully opaque.
  if (alpha == kFullAlpha) {
    return;
  }
  for (std::size_t c = 0; c < 3; ++c) {
    pixel[c] = alpha == 0 ? uint8_t{0}
                          : static_cast<uint8_t>((pixel[c] * alpha + kFullAlpha / 2) / kFullAlpha);
  }
}

void premultiply(std::vector<uint8_t>& pixels) {
  for (std::size_t i = 0; i < pixels.size(); i += RgbaImage::kChannels) {
    premultiplyPixel(pixels.data() + i);
  }
}

std::vector<uint8_t> unpremultiplied(const std::vector<uint8_t>& pixels) {
  std::vector<uint8_t> straight(pixels);
  for (std::size_t i = 0; i < straight.size(); i += RgbaImage::kChannels) {
    const unsigned alpha = straight[i + 3];
    for (std::size_t c = 0; c < 3; ++c) {
      const unsigned value = alpha == 0 ? 0 : (straight[i + c] * kFullAlpha + alpha / 2) / alpha;
      straight[i + c] = static_cast<uint8_t>(value < kFullAlpha ? value : kFullAlpha);
    }
  }
  return straight;
}

bool withinEncodeLimit(int side) {
  return side > 0 && static_cast<uint32_t>(side) <= PngImage::kMaxEncodeDimension;
}

// Reads the header of `bytes` into `header`, with the size limits set first so that the header
// of an absurd image is refused before anything is allocated.
Status readHeader(spng_ctx* context, std::string_view bytes, spng_ihdr& header) {
  spng_set_image_limits(context, PngImage::kMaxDimension, PngImage::kMaxDimension);
  spng_set_chunk_limits(context, PngImage::kMaxChunkBytes, PngImage::kMaxChunkCacheBytes);
  if (int code = spng_set_png_buffer(context, bytes.data(), bytes.size())) {
    return pngFailure("cannot read the PNG data", code);
  }
  if (int code = spng_get_ihdr(context, &header)) {
    if (code == SPNG_EUSER_WIDTH || code == SPNG_EUSER_HEIGHT) {
      return Failure{"PNG image larger than " + limitText(PngImage::kMaxDimension)};
    }
    return pngFailure("not a readable PNG header", code);
  }
  return Status::success();
}

// A decoder over `bytes` whose header has been read into `header`.
Result<Context> openDecoder(std::string_view bytes, spng_ihdr& header,
                            PngImage::Checksums checksums = PngImage::Checksums::check) {
  const bool skip = checksums == PngImage::Checksums::skip;
  Context context(spng_ctx_new(skip ? SPNG_CTX_IGNORE_ADLER32 : 0));
  if (!context) {
    return Failure{"cannot create a PNG decoder"};
  }
  if (skip) {
    spng_set_crc_action(context.get(), SPNG_CRC_USE, SPNG_CRC_USE);
  }
  if (Status read = readHeader(context.get(), bytes, header); !read) {
    return read.failure();
  }
  return context;
}

// The pixels of a decoded palette image: each colour premultiplied once, and whether it is
// inked. Indices past the palette are opaque black, as the RGBA decoder expands them.
struct PaletteColours {
  uint8_t rgba[256][RgbaImage::kChannels] = {};
  bool inked[256] = {};
};

std::optional<PaletteColours> paletteColours(spng_ctx* context) {
  spng_plte palette{};
  if (spng_get_plte(context, &palette) != 0) {
    return std::nullopt;
  }
  spng_trns transparency{};
  const bool hasTransparency = spng_get_trns(context, &transparency) == 0;
  PaletteColours colours;
  for (uint32_t i = 0; i < 256; ++i) {
    uint8_t* pixel = colours.rgba[i];
    if (i < palette.n_entries) {
      pixel[0] = palette.entries[i].red;
      pixel[1] = palette.entries[i].green;
      pixel[2] = palette.entries[i].blue;
    }
    pixel[3] = hasTransparency && i < transparency.n_type3_entries
                   ? transparency.type3_alpha[i]
                   : static_cast<uint8_t>(kFullAlpha);
    premultiplyPixel(pixel);
    colours.inked[i] = pixel[3] != 0;
  }
  return colours;
}

// The frame of an 8-bit palette image from its indices, one byte a pixel.
SpriteFrame paletteFrame(const PaletteColours& colours, const uint8_t* indices, int width,
                         int height) {
  const auto at = [&](int row, int column) {
    return indices[static_cast<std::size_t>(row) * static_cast<std::size_t>(width) +
                   static_cast<std::size_t>(column)];
  };
  const SpriteFrame::Box ink = SpriteFrame::inkBox(
      width, height, [&](int row, int column) { return colours.inked[at(row, column)]; });
  SpriteFrame frame = SpriteFrame::framing(width, height, ink);
  frame.box.pixels.resize(RgbaImage::byteCount(ink.width, ink.height));
  uint8_t* to = frame.box.pixels.data();
  for (int row = ink.top; row < ink.top + ink.height; ++row) {
    for (int column = ink.left; column < ink.left + ink.width; ++column) {
      std::memcpy(to, colours.rgba[at(row, column)], RgbaImage::kChannels);
      to += RgbaImage::kChannels;
    }
  }
  return frame;
}

// Largest decoded image whose space a thread keeps for its next decode.
constexpr std::size_t kKeptDecodeBytes = 1 << 20;

// Space of `size` bytes for a decoded image, which the decoder overwrites whole: not cleared.
// Up to kKeptDecodeBytes it is the thread's own, kept between decodes: memory freed after each
// frame goes back to the system, and taking its pages again costs more than the decode's
// arithmetic. A larger image gets `larger`, freed with it.
uint8_t* decodeBuffer(std::size_t size, std::unique_ptr<uint8_t[]>& larger) {
  thread_local std::unique_ptr<uint8_t[]> kept;
  thread_local std::size_t keptSize = 0;
  if (size > kKeptDecodeBytes) {
    larger = std::make_unique_for_overwrite<uint8_t[]>(size);
    return larger.get();
  }
  if (size > keptSize) {
    kept = std::make_unique_for_overwrite<uint8_t[]>(size);
    keptSize = size;
  }
  return kept.get();
}

// Sizes the image of `context` in `format` and decodes it, transparency applied, into the
// buffer of that size that `bufferFor(size)` hands out.
template <class BufferFor>
Status decodeImage(spng_ctx* context, int format, BufferFor bufferFor) {
  std::size_t size = 0;
  if (int code = spng_decoded_image_size(context, format, &size)) {
    return pngFailure("cannot size the PNG image", code);
  }
  if (int code = spng_decode_image(context, bufferFor(size), size, format, SPNG_DECODE_TRNS)) {
    return pngFailure("cannot decode the PNG image", code);
  }
  return Status::success();
}

}  // namespace

Result<PngImage::Size> PngImage::readSize(std::string_view bytes) {
  spng_ihdr header{};
  auto opened = openDecoder(bytes, header);
  if (!opened) {
    return opened.failure();
  }
  return Size{static_cast<int>(header.width), static_cast<int>(header.height)};
}

Result<PngImage::Size> PngImage::verify(std::string_view bytes) {
  spng_ihdr header{};
  auto opened = openDecoder(bytes, header);
  if (!opened) {
    return opened.failure();
  }
  const Context context = std::move(opened).value();
  std::size_t imageBytes = 0;
  if (int code = spng_decoded_image_size(context.get(), SPNG_FMT_PNG, &imageBytes)) {
    return pngFailure("cannot size the PNG image", code);
  }
  if (int code = spng_decode_image(context.get(), nullptr, 0, SPNG_FMT_PNG,
                                   SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE)) {
    return pngFailure("cannot decode the PNG image", code);
  }
  std::vector<uint8_t> row(imageBytes / header.height);
  int code = 0;
  do {
    code = spng_decode_row(context.get(), row.data(), row.size());
  } while (code == 0);
  if (code != SPNG_EOI) {
    return pngFailure("cannot decode the PNG image", code);
  }
  return Size{static_cast<int>(header.width), static_cast<int>(header.height)};
}

Result<RgbaImage> PngImage::decode(std::string_view bytes) {
  spng_ihdr header{};
  auto opened = openDecoder(bytes, header);
  if (!opened) {
    return opened.failure();
  }
  const Context context = std::move(opened).value();
  std::vector<uint8_t> pixels;
  if (Status decoded = decodeImage(context.get(), SPNG_FMT_RGBA8,
                                   [&](std::size_t size) {
                                     pixels.resize(size);
                                     return pixels.data();
                                   });
      !decoded) {
    return decoded.failure();
  }
  premultiply(pixels);
  return RgbaImage{static_cast<int>(header.width), static_cast<int>(header.height),
                   std::move(pixels)};
}

Result<SpriteFrame> PngImage::decodeFrame(std::string_view bytes, Checksums checksums) {
  spng_ihdr header{};
  auto opened = openDecoder(bytes, header, checksums);
  if (!opened) {
    return opened.failure();
  }
  const Context context = std::move(opened).value();
  const bool palette = header.color_type == SPNG_COLOR_TYPE_INDEXED && header.bit_depth == 8;
  // Read before the image data: afterwards libspng looks for the chunks after it, which a file
  // that ends with its image data (decode() accepts one) does not have.
  std::optional<PaletteColours> colours;
  if (palette) {
    colours = paletteColours(context.get());
    if (!colours) {
      return Failure{"cannot decode the PNG image: no palette"};
    }
  }
  std::unique_ptr<uint8_t[]> larger;
  uint8_t* pixels = nullptr;
  if (Status decoded =
          decodeImage(context.get(), palette ? SPNG_FMT_PNG : SPNG_FMT_RGBA8,
                      [&](std::size_t size) { return pixels = decodeBuffer(size, larger); });
      !decoded) {
    return decoded.failure();
  }
  const int width = static_cast<int>(header.width);
  const int height = static_cast<int>(header.height);
  if (colours) {
    return paletteFrame(*colours, pixels, width, height);
  }
  SpriteFrame frame = SpriteFrame::cropped(pixels, width, height);
  premultiply(frame.box.pixels);
  return frame;
}

Result<std::string> PngImage::encode(const RgbaImage& image) {
  if (!withinEncodeLimit(image.width) || !withinEncodeLimit(image.height)) {
    return Failure{"cannot encode an image of " + std::to_string(image.width) + " x " +
                   std::to_string(image.height) + " pixels: sizes run from 1 to " +
                   limitText(kMaxEncodeDimension)};
  }
  if (image.pixels.size() != RgbaImage::byteCount(image.width, image.height)) {
    return Failure{"the image's pixel buffer does not match its size"};
  }
  Context context(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!context) {
    return Failure{"cannot create a PNG encoder"};
  }
  spng_set_option(context.get(), SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr header{};
  header.width = static_cast<uint32_t>(image.width);
  header.height = static_cast<uint32_t>(image.height);
  header.bit_depth = 8;
  header.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  if (int code = spng_set_ihdr(context.get(), &header)) {
    return pngFailure("cannot set the PNG header", code);
  }
  auto straight = unpremultiplied(image.pixels);
  if (int code = spng_encode_image(context.get(), straight.data(), straight.size(), SPNG_FMT_PNG,
                                   SPNG_ENCODE_FINALIZE)) {
    return pngFailure("cannot encode the PNG image", code);
  }
  std::size_t length = 0;
  int code = 0;
  std::unique_ptr<void, BufferFree> buffer(spng_get_png_buffer(context.get(), &length, &code));
  if (!buffer) {
    return pngFailure("cannot take the encoded PNG", code);
  }
  return std::string(static_cast<const char*>(buffer.get()), length);
}

}  // namespace KivoApp
