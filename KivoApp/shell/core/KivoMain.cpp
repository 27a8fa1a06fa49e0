/*
 * Chooses an offline mode from the arguments and runs it to an exit status. Both modes encode
 * their pictures in memory and hand the bytes to one shared writer, which sets file access by
 * whether the output place is the default. Success is reported on `out` only after the writing is
 * done, and problems go to `err`. Capture readies its folder first, then steps a single animator
 * through the script on a synthetic clock, so its frames must be made in order.
 */
#include "KivoApp/shell/core/KivoMain.h"

#include <iostream>
#include <system_error>
#include <vector>

#include "KivoApp/model/PngImage.h"
#include "KivoApp/shell/core/AtomicFile.h"
#include "KivoApp/shell/core/FrameCapture.h"
#include "KivoApp/shell/core/PrivateFolder.h"
#include "KivoApp/shell/core/SpriteContactSheet.h"
#include "KivoApp/view/CatAnimator.h"

namespace KivoApp::KivoMain {
namespace {

// Encodes and writes one picture. A picture at the default place in the shared /tmp is the
// user's alone; one at a path the user named gets the mode any new file of theirs gets.
Status writePicture(const OfflineMode& mode, const std::filesystem::path& path,
                    const RgbaImage& picture) {
  // Encoding comes before any file work, so a picture that cannot be encoded leaves an existing
  // file at the path untouched.
  auto png = PngImage::encode(picture);
  if (!png) {
    return png.failure();
  }
  const AtomicFile::Access access =
      mode.isDefaultOutput ? AtomicFile::Access::owner : AtomicFile::Access::shared;
  return AtomicFile::write(path, png.value(), AtomicFile::Durability::buffered, access);
}

// The capture folder: the default one in the shared /tmp must be this user's own; a given one
// is created with its parents, and a failure shows in the files that cannot be written.
Status prepareCaptureFolder(const OfflineMode& mode) {
  if (mode.isDefaultOutput) {
    return PrivateFolder::claim(mode.output);
  }
  std::error_code ignored;
  std::filesystem::create_directories(mode.output, ignored);
  return Status::success();
}

}  // namespace

std::optional<int> runOfflineMode(int argc, char** argv) {
  // The span passed below only refers to these strings, so the vector has to live until the mode
  // has finished.
  const std::vector<std::string> arguments(argv, argv + argc);
  return runOfflineMode(arguments, SpriteLibrary::shared(), std::cout, std::cerr);
}

std::optional<int> runOfflineMode(std::span<const std::string> arguments, SpriteLibrary& sprites,
                                  std::ostream& out, std::ostream& err) {
  const auto mode = offlineMode(arguments);
  if (!mode) {
    return std::nullopt;
  }
  return mode->kind == OfflineMode::Kind::render ? renderSheet(*mode, sprites, out, err)
                                                 : captureFrames(*mode, sprites, out, err);
}

int renderSheet(const OfflineMode& mode, SpriteLibrary& sprites, std::ostream& out,
                std::ostream& err) {
  auto sheet = SpriteContactSheet::render(sprites);
  if (!sheet) {
    err << "cannot render the contact sheet: " << sheet.error() << "\n" << std::flush;
    return kFailure;
  }
  // Missing frames are reported but do not fail the run; the sheet is still written and the status
  // can be kSuccess.
  for (const auto& name : sheet.value().missing) {
    err << "missing frame " << name << "\n";
  }
  err << std::flush;
  const RgbaImage& image = sheet.value().image;
  if (Status written = writePicture(mode, mode.output, image); !written) {
    err << "cannot write " << mode.output.string() << ": " << written.error() << "\n" << std::flush;
    return kFailure;
  }
  out << "wrote " << mode.output.string() << " (" << image.width << "x" << image.height << ")\n"
      << std::flush;
  return kSuccess;
}

int captureFrames(const OfflineMode& mode, SpriteLibrary& sprites, std::ostream& out,
                  std::ostream& err) {
  if (Status prepared = prepareCaptureFolder(mode); !prepared) {
    err << "cannot use " << mode.output.string() << ": " << prepared.error() << "\n" << std::flush;
    return kFailure;
  }
  // The animator starts at the same clock value as frame 0, and it carries its state from one
  // frame to the next.
  CatAnimator animator(sprites, FrameCapture::kStartTime);
  std::size_t keyframe = 0;
  int failed = 0;
  for (int frame = 0; frame < FrameCapture::kFrames; ++frame) {
    const double time = FrameCapture::frameTime(frame);
    // Passing the last index back in continues the search where it stopped. Frame 75 is at 75 / 30
    // = 2.5 seconds, which moves it from keyframe 2 to keyframe 3, "groom".
    keyframe = FrameCapture::keyframeAt(time, keyframe);
    const FrameCapture::Keyframe& step = FrameCapture::kScript[keyframe];
    const double now = FrameCapture::kStartTime + time;
    // The update must precede output() with the same `now`, so that the picture reflects this
    // frame's step.
    animator.update(step.state, Facing::center, std::string(step.clip), false, now);
    const CatAnimator::Output shown = animator.output(now);
    const auto path = mode.output / FrameCapture::fileName(frame);
    if (Status written =
            writePicture(mode, path, FrameCapture::draw(sprites, shown.action, shown.index));
        !written) {
      err << "cannot write " << path.string() << ": " << written.error() << "\n" << std::flush;
      // The loop goes on after a failed write, so the remaining frames are still produced and each
      // failure gets its own line.
      ++failed;
    }
  }
  if (failed > 0) {
    return kFailure;
  }
  out << "captured " << FrameCapture::kFrames << " frames to " << mode.output.string() << "\n"
      << std::flush;
  return kSuccess;
}

}  // namespace KivoApp::KivoMain
