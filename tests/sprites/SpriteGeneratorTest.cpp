/*
 * Runs the sprite generator twice into fresh folders and compares both trees, file by file and
 * byte by byte, with each other and with the build's set.
 */
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "tests/sprites/ShippedSet.h"
#include "tests/support/model/TempFolder.h"

namespace KivoTest {
namespace {

namespace fs = std::filesystem;

// Every file below `root`, by relative path, with its bytes.
std::map<std::string, std::string> filesBelow(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) {
      // Relative keys let trees under different roots compare equal.
      files[entry.path().lexically_relative(root).string()] = ShippedSet::readFile(entry.path());
    }
  }
  return files;
}

int runGenerator(const fs::path& output) {
  const std::string command =
      "'" + ShippedSet::generator().string() + "' '" + output.string() + "'";
  return std::system(command.c_str());
}

TEST(SpriteGenerator, TwoRunsWriteTheSameBytesAsTheBuild) {
  TempFolder folder;
  ASSERT_EQ(runGenerator(folder.path() / "first"), 0);
  ASSERT_EQ(runGenerator(folder.path() / "second"), 0);
  const auto first = filesBelow(folder.path() / "first");
  EXPECT_GT(first.size(), 1000u);
  EXPECT_TRUE(first == filesBelow(folder.path() / "second"));
  auto built = filesBelow(ShippedSet::root());
  // These two files lie in the built folder but are not generator output.
  built.erase("behavior.json");
  built.erase("manifest.json");
  EXPECT_TRUE(first == built) << "the build's set is not what the generator writes";
}

}  // namespace
}  // namespace KivoTest
