// A fresh folder under the system's temporary folder, removed with everything in it when the
// object goes away. Tests build fixture files in it.
//
//   TempFolder folder;
//   folder.write("sprites/behavior.json", "{}");
#pragma once

#include <filesystem>
#include <string_view>

namespace KivoTest {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Writes `content` to `relative` below the folder, creating parent folders; returns its path.
  std::filesystem::path write(const std::filesystem::path& relative,
                              std::string_view content) const;

  // Creates the folder `relative` (and its parents); returns its path.
  std::filesystem::path makeFolder(const std::filesystem::path& relative) const;

 private:
  std::filesystem::path path_;
};

}  // namespace KivoTest
