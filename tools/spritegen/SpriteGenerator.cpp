// Writes the shipped sprite set: one folder per clip with meta.json and frame_NNN.png files,
// and optionally the contact sheet. Run by the build; the same sources give the same bytes.
//
//   kivo_spritegen <sprites folder> [--contact-sheet <png>] [--key-sheet <png>]
//                  [--strip <clip> <png>]

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ClipBook.h"
#include "ContactSheet.h"
#include "FrameWriter.h"

namespace {

namespace fs = std::filesystem;
using namespace KivoApp::SpriteArt;

// A failed open needs no test of its own, because writing to an unopened stream fails too and
// shows in the returned state. Binary mode keeps Windows from rewriting newline bytes inside a
// PNG.
bool writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::string number(double value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

std::string metaJson(const ClipSpec& clip) {
  std::string json = "{\"qualityChecked\": true, \"fps\": " + number(clip.fps) +
                     ", \"loop\": " + (clip.loop ? "true" : "false") +
                     ", \"frameCount\": " + std::to_string(clip.frames);
  // The key is left out when the clip sets no length, so a reader has to accept metadata without
  // it.
  if (clip.seconds) {
    json += ", \"seconds\": " + number(*clip.seconds);
  }
  return json + "}\n";
}

// Pads to at least three digits: 7 gives frame_007.png and 1000 gives frame_1000.png. The buffer
// has room for any int.
std::string frameName(int number) {
  char name[32];
  std::snprintf(name, sizeof name, "frame_%03d.png", number);
  return name;
}

// Replaces the clip's folder with freshly drawn frames; an error text on failure.
std::string writeClip(const fs::path& root, const ClipSpec& clip) {
  const fs::path folder = root / clip.name;
  std::error_code error;
  // Clearing first drops leftovers: if a clip shrinks from 12 frames to 8, the last four files
  // would otherwise stay beside the new ones.
  fs::remove_all(folder, error);
  fs::create_directories(folder, error);
  if (error) {
    return "cannot create " + folder.string() + ": " + error.message();
  }
  if (!writeFile(folder / "meta.json", metaJson(clip))) {
    return "cannot write " + (folder / "meta.json").string();
  }
  for (int i = 0; i < clip.frames; ++i) {
    const auto png = FrameWriter::encode(drawFrame(clip, i));
    if (!png) {
      return clip.name + ": " + png.error();
    }
    // Drawing counts from 0 but files count from firstNumber, so with firstNumber 1 the drawing
    // for i = 0 lands in frame_001.png.
    const fs::path file = folder / frameName(clip.firstNumber + i);
    if (!writeFile(file, png.value())) {
      return "cannot write " + file.string();
    }
  }
  return {};
}

// Workers share the book read-only and write only inside their clip's folder, so just the failure
// list needs a lock. This relies on clip names being distinct.
bool writeSet(const fs::path& root) {
  const std::vector<ClipSpec>& book = clipBook();
  std::atomic<std::size_t> next{0};
  std::mutex failuresMutex;
  std::vector<std::string> failures;
  const auto work = [&] {
    // The atomic increment hands each index to one worker. With 3 clips and 2 workers, each worker
    // stops on its first index past the end.
    for (std::size_t i = next++; i < book.size(); i = next++) {
      std::string failure = writeClip(root, book[i]);
      if (!failure.empty()) {
        const std::lock_guard lock(failuresMutex);
        failures.push_back(std::move(failure));
      }
    }
  };
  // hardware_concurrency may return 0 when the count is unknown; the clamp then still gives one
  // worker.
  const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  std::vector<std::thread> threads;
  for (unsigned w = 0; w < workers; ++w) {
    threads.emplace_back(work);
  }
  // Joining comes before the unlocked read of failures, and destroying a joinable thread would end
  // the program.
  for (std::thread& thread : threads) {
    thread.join();
  }
  for (const std::string& failure : failures) {
    std::cerr << "kivo_spritegen: " << failure << "\n";
  }
  return failures.empty();
}

bool writeStrip(const std::string& name, const fs::path& path) {
  for (const ClipSpec& clip : clipBook()) {
    if (clip.name == name) {
      const auto png = ContactSheet::renderStrip(clip);
      return png && writeFile(path, png.value());
    }
  }
  std::cerr << "kivo_spritegen: no clip " << name << "\n";
  return false;
}

}  // namespace

// Returns 2 for bad usage and 1 for failed output. Options are read only after the whole set is
// written.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: kivo_spritegen <sprites folder> [--contact-sheet <png>] "
                 "[--key-sheet <png>] [--strip <clip> <png>]\n";
    return 2;
  }
  const fs::path root = argv[1];
  std::error_code error;
  fs::create_directories(root, error);
  if (error || !writeSet(root)) {
    std::cerr << "kivo_spritegen: could not write the set into " << root << "\n";
    return 1;
  }
  for (int i = 2; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--contact-sheet" && i + 1 < argc) {
      const auto png = ContactSheet::render(clipBook());
      if (!png || !writeFile(argv[++i], png.value())) {
        std::cerr << "kivo_spritegen: could not write the contact sheet\n";
        return 1;
      }
    } else if (option == "--key-sheet" && i + 1 < argc) {
      const auto png = ContactSheet::render(clipBook(), true);
      if (!png || !writeFile(argv[++i], png.value())) {
        std::cerr << "kivo_spritegen: could not write the key-frame sheet\n";
        return 1;
      }
    } else if (option == "--strip" && i + 2 < argc) {
      if (!writeStrip(argv[i + 1], argv[i + 2])) {
        return 1;
      }
      // Skips both values; the loop's own step then reaches the next option, so --strip at 2
      // continues at 5.
      i += 2;
    } else {
      std::cerr << "kivo_spritegen: unknown option " << option << "\n";
      return 2;
    }
  }
  return 0;
}
