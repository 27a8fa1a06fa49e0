/*
 * Exercises PNG encoding and decoding to premultiplied RGBA, including refusals and size limits.
 * PngImage::encode() supplies ordinary files, encodeRaw() drives libspng directly for colour types
 * such as palette and grey, and the crafted helpers supply bare headers and repaired checksums.
 * The later tests hold the three ways of reading a file together: verify() and decodeFrame() must
 * accept what decode() accepts, and a decoded frame must equal the cropped full image.
 */
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <spng.h>

#include "KivoApp/model/PngImage.h"
#include "tests/support/model/CraftedPng.h"

namespace KivoApp {
namespace {

// What a PNG file of another colour type holds, for encoding with libspng directly.
struct RawPng {
  spng_ihdr header{};
  std::vector<uint8_t> data;  // in the file's own pixel format
  std::optional<spng_plte> palette{};
  std::optional<spng_trns> transparency{};
};

// Taken by value because libspng's setters want pointers to mutable structs. Failures are reported
// with EXPECT, since ASSERT cannot be used in a function that returns a value.
std::string encodeRaw(RawPng raw) {
  std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> context(spng_ctx_new(SPNG_CTX_ENCODER),
                                                              spng_ctx_free);
  // This has to be set before encoding, or there is no internal buffer to fetch afterwards.
  spng_set_option(context.get(), SPNG_ENCODE_TO_BUFFER, 1);
  EXPECT_EQ(spng_set_ihdr(context.get(), &raw.header), 0);
  if (raw.palette) {
    EXPECT_EQ(spng_set_plte(context.get(), &*raw.palette), 0);
  }
  if (raw.transparency) {
    EXPECT_EQ(spng_set_trns(context.get(), &*raw.transparency), 0);
  }
  // SPNG_FMT_PNG means the data is already in the layout the header describes, so palette indices
  // and grey samples go in without conversion.
  EXPECT_EQ(spng_encode_image(context.get(), raw.data.data(), raw.data.size(), SPNG_FMT_PNG,
                              SPNG_ENCODE_FINALIZE),
            0);
  std::size_t length = 0;
  int error = 0;
  // The buffer now belongs to the caller, so it is copied into the string and then released with
  // free().
  void* buffer = spng_get_png_buffer(context.get(), &length, &error);
  std::string png(static_cast<const char*>(buffer), length);
  std::free(buffer);
  return png;
}

// Fields not set here stay zero, which in PNG means the standard compression and filter methods
// and no interlacing.
spng_ihdr headerOf(uint32_t width, uint32_t height, uint8_t depth, uint8_t colourType) {
  spng_ihdr header{};
  header.width = width;
  header.height = height;
  header.bit_depth = depth;
  header.color_type = colourType;
  return header;
}

spng_ihdr interlaced(spng_ihdr header) {
  header.interlace_method = SPNG_INTERLACE_ADAM7;
  return header;
}

// On a refused file this records a failure and returns no pixels, so the caller's comparison fails
// too instead of reading a value that is not there.
std::vector<uint8_t> decodedPixels(const std::string& png) {
  auto image = PngImage::decode(png);
  EXPECT_TRUE(image) << (image ? "" : image.error());
  return image ? image.value().pixels : std::vector<uint8_t>{};
}

TEST(PngImage, RoundTripKeepsPremultipliedPixels) {
  RgbaImage image = RgbaImage::transparent(5, 2);
  const uint8_t alphas[] = {0, 24, 25, 128, 255};
  // Colours are derived from alpha so that none exceeds it, as premultiplied pixels require. Alpha
  // 128, for instance, gives 128, 64, 42, 128. Row 0 stays fully transparent.
  for (int x = 0; x < 5; ++x) {
    const auto at = image.offset(x, 1);
    image.pixels[at] = alphas[x];
    image.pixels[at + 1] = alphas[x] / 2;
    image.pixels[at + 2] = alphas[x] / 3;
    image.pixels[at + 3] = alphas[x];
  }
  auto png = PngImage::encode(image);
  ASSERT_TRUE(png) << png.error();

  auto decoded = PngImage::decode(png.value());
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded.value(), image);
}

// Each colour is scaled by alpha / 255: 200 * 128 / 255 is 100.4 and gives 100, 100 gives 50 and
// 50 gives 25.
TEST(PngImage, DecodingPremultipliesStraightAlpha) {
  const auto png = encodeRaw(
      {.header = headerOf(1, 1, 8, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA), .data = {200, 100, 50, 128}});
  EXPECT_EQ(decodedPixels(png), (std::vector<uint8_t>{100, 50, 25, 128}));
}

// The PLTE chunk stores only red, green and blue, so the alpha has to come from the separate
// transparency chunk. Index 0 is red with alpha 0 and premultiplies to four zero bytes, while
// index 1 stays opaque blue.
TEST(PngImage, PaletteAndGreyImagesKeepTheirTransparency) {
  spng_plte palette{};
  palette.n_entries = 2;
  palette.entries[0] = {255, 0, 0, 255};
  palette.entries[1] = {0, 0, 255, 255};
  spng_trns paletteAlpha{};
  paletteAlpha.n_type3_entries = 2;
  paletteAlpha.type3_alpha[0] = 0;
  paletteAlpha.type3_alpha[1] = 255;
  const auto indexed = encodeRaw({.header = headerOf(2, 1, 8, SPNG_COLOR_TYPE_INDEXED),
                                  .data = {0, 1},
                                  .palette = palette,
                                  .transparency = paletteAlpha});
  EXPECT_EQ(decodedPixels(indexed), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 255, 255}));

  // A grey image has a single transparent key instead of an alpha table: the pixel equal to 0
  // disappears and the pixel of 200 stays opaque.
  spng_trns greyKey{};
  greyKey.gray = 0;
  const auto grey = encodeRaw({.header = headerOf(2, 1, 8, SPNG_COLOR_TYPE_GRAYSCALE),
                               .data = {0, 200},
                               .transparency = greyKey});
  EXPECT_EQ(decodedPixels(grey), (std::vector<uint8_t>{0, 0, 0, 0, 200, 200, 200, 255}));
}

TEST(PngImage, SixteenBitImagesDecodeToEightBits) {
  // Both bytes of every sample are equal, so the result does not depend on the byte order in which
  // libspng takes 16-bit samples.
  const auto png = encodeRaw({.header = headerOf(1, 1, 16, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA),
                              .data = {0x80, 0x80, 0x40, 0x40, 0x20, 0x20, 0xFF, 0xFF}});
  EXPECT_EQ(decodedPixels(png), (std::vector<uint8_t>{0x80, 0x40, 0x20, 0xFF}));
}

// The refusal has to come before any pixel buffer is allocated: 100000 x 100000 pixels at four
// bytes each would need 40 GB. The other two cases exceed the limit by one pixel, once in each
// direction.
TEST(PngImage, OversizedImagesAreRefusedFromTheirHeader) {
  const struct {
    uint32_t width, height;
  } cases[] = {
      {100000, 100000}, {PngImage::kMaxDimension + 1, 1}, {1, PngImage::kMaxDimension + 1}};
  for (const auto& c : cases) {
    auto image = PngImage::decode(KivoTest::craftedPngHeader(c.width, c.height));
    ASSERT_FALSE(image) << c.width << " x " << c.height;
    EXPECT_EQ(image.error(), "PNG image larger than 4096 x 4096 pixels");
  }
  // At the limit the header passes; only the missing pixel data fails.
  auto atLimit = PngImage::decode(KivoTest::craftedPngHeader(PngImage::kMaxDimension, 1));
  ASSERT_FALSE(atLimit);
  EXPECT_NE(atLimit.error(), "PNG image larger than 4096 x 4096 pixels");
}

// Encoding and decoding have separate limits. A height of 5050 is over the decoder's 4096 but must
// still be written.
TEST(PngImage, EncodeWritesSheetsTallerThanTheDecoderReads) {
  // The render sheet of 141 clips is 1270 x 5050.
  auto tall = PngImage::encode(RgbaImage::transparent(1270, 5050));
  ASSERT_TRUE(tall) << tall.error();
  EXPECT_FALSE(PngImage::decode(tall.value())) << "the decoder keeps its own, smaller limit";
}

TEST(PngImage, BrokenDataIsRefused) {
  auto good = PngImage::encode(RgbaImage::transparent(4, 4));
  ASSERT_TRUE(good);
  const std::string& bytes = good.value();
  const std::string cases[] = {
      "",
      "not a png at all",
      bytes.substr(0, bytes.size() / 2),
      bytes.substr(0, 8),
  };
  for (const auto& broken : cases) {
    EXPECT_FALSE(PngImage::decode(broken)) << broken.size() << " bytes";
  }
  std::string corrupted = bytes;
  // Offset 20 follows 8 signature bytes, the chunk's length and type (4 each) and the 4 width
  // bytes, so this changes the first byte of the height.
  corrupted[20] ^= 0x5A;  // inside the header chunk: its CRC no longer matches
  EXPECT_FALSE(PngImage::decode(corrupted));
}

// The check that tells which frame files load must agree with decoding, on good files of every
// kind and on every single-byte corruption of one (checksums repaired, so the data is read).
TEST(PngImage, VerifyAgreesWithDecode) {
  RgbaImage noisy = RgbaImage::transparent(7, 5);
  // The pattern also yields colours above their alpha: pixel 1 is 148, 185, 222 with alpha 3.
  for (std::size_t i = 0; i < noisy.pixels.size(); ++i) {
    noisy.pixels[i] = static_cast<uint8_t>(i * 37 % 256);
  }
  const std::string good = PngImage::encode(noisy).value();
  std::vector<std::string> cases = {
      good,
      encodeRaw(
          {.header = headerOf(3, 2, 8, SPNG_COLOR_TYPE_GRAYSCALE), .data = {0, 9, 99, 1, 2, 3}}),
      encodeRaw({.header = headerOf(1, 1, 16, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA),
                 .data = {1, 2, 3, 4, 5, 6, 7, 8}}),
      KivoTest::craftedPngHeader(4, 4),
      good.substr(0, good.size() - 1),
      "",
  };
  // Starts after the 8-byte signature. XOR with a nonzero value changes every byte it touches, so
  // no case repeats the good file.
  for (std::size_t at = 8; at < good.size(); ++at) {
    std::string corrupted = good;
    corrupted[at] = static_cast<char>(corrupted[at] ^ 0x41);
    cases.push_back(KivoTest::withChunkCrcsRepaired(std::move(corrupted)));
  }
  int refused = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto decoded = PngImage::decode(cases[i]);
    const auto verified = PngImage::verify(cases[i]);
    ASSERT_EQ(verified.ok(), decoded.ok()) << "case " << i;
    // Called with its default checksum mode, which must therefore refuse the same files as
    // decode().
    ASSERT_EQ(PngImage::decodeFrame(cases[i]).ok(), decoded.ok()) << "case " << i;
    if (decoded) {
      EXPECT_EQ(verified.value(), (PngImage::Size{decoded.value().width, decoded.value().height}))
          << "case " << i;
    } else {
      ++refused;
    }
  }
  // Of the hand-made cases only the last three could be refused, so a count above 3 shows that at
  // least one corrupted file was refused as well.
  EXPECT_GT(refused, 3) << "the corruptions reach the decoder's refusals";
}

// Every kind of file gives the frame that cutting its decoded image gives: palette images take
// their own path (only the box's pixels looked up), with or without the checksums computed.
TEST(PngImage, DecodeFrameIsTheDecodedImageCropped) {
  spng_plte palette{};
  palette.n_entries = 4;
  palette.entries[0] = {9, 9, 9, 0};
  palette.entries[1] = {200, 100, 50, 0};
  palette.entries[2] = {10, 250, 30, 0};
  palette.entries[3] = {255, 255, 255, 0};
  spng_trns partial{};
  partial.n_type3_entries = 3;  // entry 3 is opaque
  partial.type3_alpha[0] = 0;
  partial.type3_alpha[1] = 128;
  partial.type3_alpha[2] = 25;
  // Index 7 is past the palette; the rows and columns around the ink are transparent.
  const std::vector<uint8_t> indices = {0, 0, 0, 0, 0,  //
                                        0, 0, 1, 0, 0,  //
                                        0, 0, 0, 0, 0,  //
                                        0, 2, 0, 3, 7,  //
                                        0, 0, 0, 0, 0};
  RgbaImage noisy = RgbaImage::transparent(6, 4);
  // Even pixels are four zero bytes and odd ones carry noise. With 6 pixels to a row, columns 0, 2
  // and 4 are clear, so cropping has a left edge to cut.
  for (std::size_t i = 0; i < noisy.pixels.size(); ++i) {
    noisy.pixels[i] = static_cast<uint8_t>(i % 8 < 4 ? 0 : i * 53 % 256);
  }
  spng_trns greyKey{};
  greyKey.gray = 0;
  const std::string partialPalette =
      encodeRaw({.header = headerOf(5, 5, 8, SPNG_COLOR_TYPE_INDEXED),
                 .data = indices,
                 .palette = palette,
                 .transparency = partial});
  // An end chunk has no data: 4 bytes of length, 4 of type and 4 of CRC.
  constexpr std::size_t kEndChunkBytes = 12;
  // In the 4-bit case the high half of a byte is the left pixel, so 0x01, 0x20 reads as indices 0,
  // 1, 2, 0. Without a transparency chunk index 0 is opaque, so that case has nothing to crop.
  const struct {
    const char* label;
    std::string png;
  } cases[] = {
      {"palette with partial transparency", partialPalette},
      // decode() accepts a file cut after its image data; the palette is read before that data.
      {"palette image without its end chunk",
       partialPalette.substr(0, partialPalette.size() - kEndChunkBytes)},
      {"palette without transparency",
       encodeRaw({.header = headerOf(5, 5, 8, SPNG_COLOR_TYPE_INDEXED),
                  .data = indices,
                  .palette = palette})},
      {"interlaced palette",
       encodeRaw({.header = interlaced(headerOf(5, 5, 8, SPNG_COLOR_TYPE_INDEXED)),
                  .data = indices,
                  .palette = palette,
                  .transparency = partial})},
      {"fully transparent palette image",
       encodeRaw({.header = headerOf(3, 2, 8, SPNG_COLOR_TYPE_INDEXED),
                  .data = std::vector<uint8_t>(6, 0),
                  .palette = palette,
                  .transparency = partial})},
      {"4-bit palette", encodeRaw({.header = headerOf(4, 1, 4, SPNG_COLOR_TYPE_INDEXED),
                                   .data = {0x01, 0x20},
                                   .palette = palette,
                                   .transparency = partial})},
      {"straight RGBA", PngImage::encode(noisy).value()},
      {"grey with a transparent key",
       encodeRaw({.header = headerOf(3, 1, 8, SPNG_COLOR_TYPE_GRAYSCALE),
                  .data = {0, 200, 0},
                  .transparency = greyKey})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto decoded = PngImage::decode(c.png);
    ASSERT_TRUE(decoded) << decoded.error();
    // The expected frame comes from the full decoder, so the test compares two paths rather than
    // hand-written pixels.
    const SpriteFrame expected = SpriteFrame::cropped(decoded.value());
    for (const auto checksums : {PngImage::Checksums::check, PngImage::Checksums::skip}) {
      const auto frame = PngImage::decodeFrame(c.png, checksums);
      ASSERT_TRUE(frame) << frame.error();
      EXPECT_EQ(frame.value(), expected);
    }
  }
}

// Checked bytes are refused on a wrong checksum; bytes accepted before may skip the checks.
TEST(PngImage, OnlyADecodeThatSkipsChecksumsAcceptsWrongOnes) {
  const RgbaImage image = RgbaImage::transparent(3, 3);
  const std::string good = PngImage::encode(image).value();
  // Bytes 29 to 32 are the header chunk's CRC; the zlib stream ends with its adler32 before the
  // image data chunk's CRC and the end chunk (16 bytes).
  std::string wrongCrc = good;
  wrongCrc[32] ^= 0x01;
  // Counting from the end, 12 bytes of end chunk and 4 of CRC leave the adler32's last byte at
  // size - 17. Repairing the CRCs afterwards leaves the adler32 as the only wrong checksum.
  std::string wrongAdler = KivoTest::withChunkCrcsRepaired([&] {
    std::string bytes = good;
    bytes[good.size() - 17] ^= 0x01;
    return bytes;
  }());
  for (const std::string& broken : {wrongCrc, wrongAdler}) {
    EXPECT_FALSE(PngImage::decode(broken));
    EXPECT_FALSE(PngImage::decodeFrame(broken, PngImage::Checksums::check));
    const auto skipped = PngImage::decodeFrame(broken, PngImage::Checksums::skip);
    ASSERT_TRUE(skipped) << skipped.error();
    EXPECT_EQ(skipped.value(), SpriteFrame::cropped(image));
  }
}

TEST(PngImage, EncodeRefusesImagesItCannotWrite) {
  RgbaImage mismatched = RgbaImage::transparent(2, 2);
  // One byte short of the 16 that a 2 x 2 image needs, so the size and the pixel buffer disagree.
  mismatched.pixels.pop_back();
  const RgbaImage cases[] = {
      RgbaImage{},
      RgbaImage::transparent(0, 3),
      RgbaImage::transparent(static_cast<int>(PngImage::kMaxEncodeDimension) + 1, 1),
      RgbaImage::transparent(1, static_cast<int>(PngImage::kMaxEncodeDimension) + 1),
      mismatched,
  };
  for (const auto& image : cases) {
    EXPECT_FALSE(PngImage::encode(image)) << image.width << " x " << image.height;
  }
}

}  // namespace
}  // namespace KivoApp
