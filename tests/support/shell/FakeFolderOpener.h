// A file manager for tests: records the folders it was asked to show and accepts or refuses as
// the test sets it.
//
//   FakeFolderOpener folders;
//   EXPECT_THAT(folders.opened, ElementsAre(autostart));
#pragma once

#include <filesystem>
#include <vector>

#include "KivoApp/shell/core/FolderOpener.h"

namespace KivoTest {

class FakeFolderOpener final : public KivoApp::FolderOpener {
 public:
  std::vector<std::filesystem::path> opened;
  bool accepts = true;

  bool open(const std::filesystem::path& folder) override {
    opened.push_back(folder);
    return accepts;
  }
};

}  // namespace KivoTest
