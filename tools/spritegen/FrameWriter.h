// Turns an art grid into a sprite frame: every cell becomes a 9 x 9 block (nearest neighbour)
// on the 288 x 270 canvas, written as an indexed PNG whose palette entry 0 is transparent.
//
//   Result<std::string> png = FrameWriter::encode(frame);
#pragma once

#include <string>

#include "KivoApp/model/PixelCanvas.h"
#include "KivoApp/model/Result.h"
#include "KivoApp/model/RgbaImage.h"

namespace KivoApp::SpriteArt::FrameWriter {

// The frame as premultiplied RGBA at canvas size (binary alpha).
RgbaImage upscale(const PixelCanvas& grid);
// The frame as an 8-bit indexed PNG with a tRNS chunk; the same grid gives the same bytes.
Result<std::string> encode(const PixelCanvas& grid);

}  // namespace KivoApp::SpriteArt::FrameWriter
