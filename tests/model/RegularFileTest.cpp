// Reading whole files only when they are regular and within a size limit.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "KivoApp/model/RegularFile.h"
#include "tests/support/model/TempFolder.h"

namespace KivoTest {
namespace {

TEST(RegularFile, ReadsOnlyRegularFilesWithinTheLimit) {
  TempFolder folder;
  folder.write("small", "12345");
  folder.makeFolder("folder");
  // No process has the other end of this pipe open, so opening it for reading in blocking mode
  // would hang the test.
  ASSERT_EQ(::mkfifo((folder.path() / "pipe").c_str(), 0600), 0);
  std::filesystem::create_symlink(folder.path() / "small", folder.path() / "link");
  folder.write("sparse", "");
  // Extends the file to 1048576 bytes without writing them; the case below sets a limit one byte
  // under that.
  std::filesystem::resize_file(folder.path() / "sparse", 1 << 20);

  struct Case {
    std::string name;
    std::uintmax_t limit;
    std::optional<std::string> content;
  };
  // The limit is inclusive: 5 bytes pass a limit of 5 and fail 4. A symbolic link is judged by its
  // target.
  const std::vector<Case> cases{
      {"small", 5, "12345"},       {"small", 4, std::nullopt},
      {"link", 5, "12345"},        {"sparse", (1 << 20) - 1, std::nullopt},
      {"pipe", 5, std::nullopt},  // would block a plain open
      {"folder", 5, std::nullopt}, {"missing", 5, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KivoApp::readRegularFile(folder.path() / c.name, c.limit), c.content)
        << c.name << " within " << c.limit;
  }
  // Without an explicit limit the default must admit at least 1 MiB.
  EXPECT_EQ(KivoApp::readRegularFile(folder.path() / "sparse")->size(), 1u << 20);
}

}  // namespace
}  // namespace KivoTest
