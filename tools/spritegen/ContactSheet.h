// A development aid: one picture of the whole set, frame 0 of every clip at half size with
// its name under it, and the walk cycle as a strip, so a person can review the art at once.
//
//   Result<std::string> png = ContactSheet::render(clipBook());
#pragma once

#include <string>
#include <vector>

#include "ClipBook.h"
#include "KivoApp/model/Result.h"

namespace KivoApp::SpriteArt::ContactSheet {

// The sheet as a PNG file; with `keyFrames` each tile shows the clip's middle frame instead of
// frame 0 (a one-shot's frame 0 is the sitting cat).
Result<std::string> render(const std::vector<ClipSpec>& clips, bool keyFrames = false);
// Every frame of one clip, numbered, as a PNG file.
Result<std::string> renderStrip(const ClipSpec& clip);

}  // namespace KivoApp::SpriteArt::ContactSheet
