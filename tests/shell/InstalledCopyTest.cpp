// An installed copy is <prefix>/bin/kivo with the sprite set in <prefix>/share/kivo/sprites.
#include <filesystem>

#include <gtest/gtest.h>

#include "KivoApp/shell/core/InstalledCopy.h"
#include "tests/support/model/TempFolder.h"

namespace {

using KivoApp::InstalledCopy;

// Each refused path breaks one condition and the accepted ones show what is allowed to vary.
TEST(InstalledCopy, NeedsABinFolderWithTheSpriteSetBesideIt) {
  KivoTest::TempFolder folder;
  const auto prefix = folder.path();
  folder.makeFolder("share/kivo/sprites");
  folder.write("bin/kivo", "");
  folder.write("other/kivo", "");
  folder.write("files/bin/kivo", "");
  // The name exists but is a regular file, so a bare existence check would wrongly accept this
  // prefix.
  folder.write("files/share/kivo/sprites", "a file, not a folder");
  folder.makeFolder("linked/bin");
  folder.makeFolder("linked/share/kivo");
  // A link that leads to a folder counts as the sprite folder, so the set may live elsewhere.
  std::filesystem::create_directory_symlink(prefix / "share/kivo/sprites",
                                            prefix / "linked/share/kivo/sprites");

  EXPECT_EQ(InstalledCopy::of(prefix / "bin/kivo"), (InstalledCopy{prefix / "bin/kivo", prefix}));
  EXPECT_TRUE(InstalledCopy::of(prefix / "linked/bin/kivo"));
  EXPECT_FALSE(InstalledCopy::of(prefix / "other/kivo")) << "the folder is not named bin";
  EXPECT_FALSE(InstalledCopy::of(prefix / "files/bin/kivo")) << "sprites is not a folder";
  EXPECT_FALSE(InstalledCopy::of(prefix / "nothing/bin/kivo")) << "no sprite set";
  EXPECT_FALSE(InstalledCopy::of("bin/kivo")) << "a relative path names no installed copy";
}

// The answer depends on where the test binary itself lies: started from a bin folder with a sprite
// set beside it, this would fail.
TEST(InstalledCopy, TheTestProgramIsADevelopmentRun) {
  EXPECT_FALSE(InstalledCopy::ofRunningExecutable());
}

}  // namespace
