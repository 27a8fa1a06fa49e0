#include <atomic>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <string>

#include <dirent.h>
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "KivoApp/model/SpriteFolder.h"
#include "KivoApp/model/SpriteLibrary.h"
#include "tests/support/model/LogRecorder.h"
#include "tests/support/model/SpriteSetFixture.h"

namespace {

namespace fs = std::filesystem;

// The folder whose reads fail, and after how many entries; empty when none does.
std::mutex failingMutex;
fs::path failingFolder;
int entriesBeforeFailure = 0;
std::atomic<bool> failing{false};

fs::path folderOf(DIR* dir) {
  std::error_code error;
  return fs::read_symlink("/proc/self/fd/" + std::to_string(::dirfd(dir)), error);
}

// While it lives, reading entries of `folder` fails with an input/output error once `entries`
// of them have been read, as a failing disk does part-way through a listing.
class FailingFolderReads {
 public:
  FailingFolderReads(const fs::path& folder, int entries) {
    std::lock_guard lock(failingMutex);
    failingFolder = fs::canonical(folder);
    entriesBeforeFailure = entries;
    failing = true;
  }
  ~FailingFolderReads() {
    std::lock_guard lock(failingMutex);
    failing = false;
    failingFolder.clear();
  }
  FailingFolderReads(const FailingFolderReads&) = delete;
  FailingFolderReads& operator=(const FailingFolderReads&) = delete;
};

}  // namespace

// Stands in for the C library's readdir (the standard library's folder iteration calls it), so
// that a test can make a listing fail part-way; every other folder reads as usual.
extern "C" struct dirent* readdir(DIR* dir) {
  using Readdir = struct dirent* (*)(DIR*);
  static const auto real = reinterpret_cast<Readdir>(::dlsym(RTLD_NEXT, "readdir"));
  if (failing && folderOf(dir) == failingFolder) {
    std::lock_guard lock(failingMutex);
    if (entriesBeforeFailure-- <= 0) {
      errno = EIO;
      return nullptr;
    }
  }
  return real(dir);
}

namespace KivoApp {
namespace {

using KivoTest::SpriteSetFixture;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr int kEntriesBeforeFailure = 3;  // ".", ".." and one more, in any order

TEST(FolderListing, ReadErrorPartWayFailsTheWholeListing) {
  SpriteSetFixture sprites({{.name = "groom"}, {.name = "nap"}, {.name = "walk"}});
  ASSERT_TRUE(listFolder(sprites.root()).has_value()) << "the folder lists without the failure";

  FailingFolderReads failure(sprites.root(), kEntriesBeforeFailure);
  EXPECT_FALSE(listFolder(sprites.root()).has_value());
}

TEST(FolderListing, SpriteFolderThatFailsPartWayRegistersNothingSilently) {
  KivoTest::LogRecorder recorder;
  SpriteSetFixture sprites({{.name = "groom"}, {.name = "nap"}, {.name = "walk"}});
  SpriteLibrary library(sprites.location(), recorder.log());

  FailingFolderReads failure(sprites.root(), kEntriesBeforeFailure);
  EXPECT_THAT(library.allActions(), IsEmpty());
  EXPECT_FALSE(library.hasAction("groom"));
  EXPECT_THAT(recorder.messages(), IsEmpty());
}

TEST(FolderListing, ClipFolderThatFailsPartWayHasNoFrames) {
  KivoTest::LogRecorder recorder;
  SpriteSetFixture sprites({{.name = "groom", .frames = 4}, {.name = "nap", .frames = 2}});
  SpriteLibrary library(sprites.location(), recorder.log());

  FailingFolderReads failure(sprites.root() / "groom", kEntriesBeforeFailure);
  EXPECT_THAT(library.allActions(), ElementsAre("groom", "nap"));
  EXPECT_FALSE(library.hasAction("groom"));
  EXPECT_EQ(library.frameCount("groom"), 0u);
  EXPECT_EQ(library.frameCount("nap"), 2u);
}

}  // namespace
}  // namespace KivoApp
