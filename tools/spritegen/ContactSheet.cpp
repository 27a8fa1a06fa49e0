/*
 * Lays clip frames out on one picture and encodes it as a PNG. Both entry points build a list of
 * labelled tiles and hand it to sheetOf, which works out the sheet size, paints the background and
 * places each tile through tile and label. All drawing ends in put, so clipping to the sheet
 * happens in one place. Later drawing covers earlier drawing: background, tile shade, then art.
 */
#include "ContactSheet.h"

#include <algorithm>
#include <array>
#include <map>

#include "FrameWriter.h"
#include "KivoApp/model/PngImage.h"

namespace KivoApp::SpriteArt::ContactSheet {
namespace {

constexpr int kShrink = 2;
constexpr int kTileWidth = kCanvasWidth / kShrink;
constexpr int kTileHeight = kCanvasHeight / kShrink;
constexpr int kColumns = 12;
constexpr int kGlyphScale = 2;
// Glyphs are 5 * 2 = 10 pixels high and start 2 pixels down, so text ends at 12 of these 14
// pixels.
constexpr int kLabelHeight = 7 * kGlyphScale;
constexpr Rgba kBackground{206, 210, 218, 255};
constexpr Rgba kTileShade{232, 234, 240, 255};
constexpr Rgba kInk{30, 30, 40, 255};

// 3 x 5 glyphs for clip names.
const std::map<char, std::array<const char*, 5>>& glyphs() {
  static const std::map<char, std::array<const char*, 5>> table{
      {'a', {".#.", "#.#", "###", "#.#", "#.#"}}, {'b', {"##.", "#.#", "##.", "#.#", "##."}},
      {'c', {".##", "#..", "#..", "#..", ".##"}}, {'d', {"##.", "#.#", "#.#", "#.#", "##."}},
      {'e', {"###", "#..", "##.", "#..", "###"}}, {'f', {"###", "#..", "##.", "#..", "#.."}},
      {'g', {".##", "#..", "#.#", "#.#", ".##"}}, {'h', {"#.#", "#.#", "###", "#.#", "#.#"}},
      {'i', {"###", ".#.", ".#.", ".#.", "###"}}, {'j', {"..#", "..#", "..#", "#.#", ".#."}},
      {'k', {"#.#", "#.#", "##.", "#.#", "#.#"}}, {'l', {"#..", "#..", "#..", "#..", "###"}},
      {'m', {"#.#", "###", "###", "#.#", "#.#"}}, {'n', {"##.", "#.#", "#.#", "#.#", "#.#"}},
      {'o', {".#.", "#.#", "#.#", "#.#", ".#."}}, {'p', {"##.", "#.#", "##.", "#..", "#.."}},
      {'q', {".#.", "#.#", "#.#", "##.", ".##"}}, {'r', {"##.", "#.#", "##.", "#.#", "#.#"}},
      {'s', {".##", "#..", ".#.", "..#", "##."}}, {'t', {"###", ".#.", ".#.", ".#.", ".#."}},
      {'u', {"#.#", "#.#", "#.#", "#.#", "###"}}, {'v', {"#.#", "#.#", "#.#", "#.#", ".#."}},
      {'w', {"#.#", "#.#", "###", "###", "#.#"}}, {'x', {"#.#", "#.#", ".#.", "#.#", "#.#"}},
      {'y', {"#.#", "#.#", ".#.", ".#.", ".#."}}, {'z', {"###", "..#", ".#.", "#..", "###"}},
      {'0', {"###", "#.#", "#.#", "#.#", "###"}}, {'1', {".#.", "##.", ".#.", ".#.", "###"}},
      {'2', {"##.", "..#", ".#.", "#..", "###"}}, {'3', {"##.", "..#", ".#.", "..#", "##."}},
      {'4', {"#.#", "#.#", "###", "..#", "..#"}}, {'5', {"###", "#..", "##.", "..#", "##."}},
      {'6', {".##", "#..", "###", "#.#", "###"}}, {'7', {"###", "..#", ".#.", ".#.", ".#."}},
      {'8', {"###", "#.#", "###", "#.#", "###"}}, {'9', {"###", "#.#", "###", "..#", "##."}},
      {'_', {"...", "...", "...", "...", "###"}},
  };
  return table;
}

// Pixels off the sheet are dropped silently, which lets an overlong label run past the right edge
// without writing to a wrong offset.
void put(RgbaImage& sheet, int x, int y, Rgba colour) {
  if (x < 0 || y < 0 || x >= sheet.width || y >= sheet.height) {
    return;
  }
  const std::size_t at = sheet.offset(x, y);
  sheet.pixels[at] = colour.red;
  sheet.pixels[at + 1] = colour.green;
  sheet.pixels[at + 2] = colour.blue;
  sheet.pixels[at + 3] = colour.alpha;
}

void fill(RgbaImage& sheet, int x, int y, int w, int h, Rgba colour) {
  for (int row = y; row < y + h; ++row) {
    for (int column = x; column < x + w; ++column) {
      put(sheet, column, row, colour);
    }
  }
}

void label(RgbaImage& sheet, int x, int y, const std::string& text) {
  for (const char symbol : text) {
    const auto glyph = glyphs().find(symbol);
    if (glyph != glyphs().end()) {
      for (int row = 0; row < 5; ++row) {
        for (int column = 0; column < 3; ++column) {
          if (glyph->second[row][column] == '#') {
            fill(sheet, x + column * kGlyphScale, y + row * kGlyphScale, kGlyphScale, kGlyphScale,
                 kInk);
          }
        }
      }
    }
    // Characters without a glyph, such as capitals, advance too and leave a blank. Each character
    // takes 8 pixels, 6 of glyph and 2 of gap: 18 characters starting 2 pixels in end exactly at
    // the 144 pixel tile edge, and longer names run on towards the next tile.
    x += 4 * kGlyphScale;
  }
}

// Draws the frame at half size with its top-left corner at (x, y); opaque pixels only.
void tile(RgbaImage& sheet, int x, int y, const PixelCanvas& frame) {
  const RgbaImage image = FrameWriter::upscale(frame);
  fill(sheet, x, y, kTileWidth, kTileHeight, kTileShade);
  for (int row = 0; row < kTileHeight; ++row) {
    for (int column = 0; column < kTileWidth; ++column) {
      // Takes one pixel from each 2 x 2 block without blending, so colours stay exact. Cells come
      // out 5 and 4 pixels wide in turn: columns 0 to 8 are sampled at 0, 2, 4, 6, 8 and columns 9
      // to 17 at 10, 12, 14, 16.
      const std::size_t at = image.offset(column * kShrink, row * kShrink);
      if (image.pixels[at + 3] != 0) {
        put(sheet, x + column, y + row,
            {image.pixels[at], image.pixels[at + 1], image.pixels[at + 2], 255});
      }
    }
  }
}

// One labelled tile of the sheet.
struct Tile {
  std::string label;
  PixelCanvas frame;
};

// Tiles in rows of kColumns, then `strip` as one row of its own below them.
Result<std::string> sheetOf(const std::vector<Tile>& tiles, const std::vector<Tile>& strip) {
  // Rounds up to whole rows: 13 tiles give (13 + 11) / 12 = 2, and no tiles give 0.
  const int rows = (static_cast<int>(tiles.size()) + kColumns - 1) / kColumns;
  const int cellHeight = kTileHeight + kLabelHeight;
  const int stripY = rows * (cellHeight + 2) + 4;
  // The sheet is at least 12 columns wide even with fewer tiles, 12 * 146 = 1752 pixels; a strip
  // of 16 widens it to 2336.
  const int width = std::max(kColumns, static_cast<int>(strip.size())) * (kTileWidth + 2);
  const int height = stripY + (strip.empty() ? 0 : cellHeight + 2);
  RgbaImage sheet = RgbaImage::transparent(width, height);
  fill(sheet, 0, 0, width, height, kBackground);
  const auto place = [&](const Tile& t, int x, int y) {
    tile(sheet, x, y, t.frame);
    label(sheet, x + 2, y + kTileHeight + 2, t.label);
  };
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    place(tiles[i], static_cast<int>(i % kColumns) * (kTileWidth + 2),
          static_cast<int>(i / kColumns) * (cellHeight + 2));
  }
  for (std::size_t i = 0; i < strip.size(); ++i) {
    place(strip[i], static_cast<int>(i) * (kTileWidth + 2), stripY);
  }
  return PngImage::encode(sheet);
}

std::vector<Tile> framesOf(const ClipSpec& clip) {
  std::vector<Tile> tiles;
  for (int f = 0; f < clip.frames; ++f) {
    // drawFrame counts from 0 while the label follows the file numbers: with firstNumber 1, frame
    // 0 ends in _1.
    tiles.push_back({clip.name + "_" + std::to_string(clip.firstNumber + f), drawFrame(clip, f)});
  }
  return tiles;
}

}  // namespace

Result<std::string> render(const std::vector<ClipSpec>& clips, bool keyFrames) {
  std::vector<Tile> tiles;
  std::vector<Tile> walk;
  for (const ClipSpec& clip : clips) {
    // With an even count this is the later of the two middle frames: 8 frames give index 4, and a
    // single frame gives 0.
    tiles.push_back({clip.name, drawFrame(clip, keyFrames ? clip.frames / 2 : 0)});
    // Without a clip of exactly this name the strip stays empty and sheetOf adds no height for it.
    if (clip.name == "walk") {
      walk = framesOf(clip);
    }
  }
  return sheetOf(tiles, walk);
}

Result<std::string> renderStrip(const ClipSpec& clip) {
  // The frames go in as grid tiles, not as the strip, so a long clip wraps after 12 frames instead
  // of widening the sheet.
  return sheetOf(framesOf(clip), {});
}

}  // namespace KivoApp::SpriteArt::ContactSheet
