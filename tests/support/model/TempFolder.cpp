/*
 * Makes a uniquely named folder on construction and deletes the whole tree on destruction; paths
 * given to the methods are resolved below it.
 */
#include "tests/support/model/TempFolder.h"

#include <fstream>
#include <stdexcept>
#include <string>

#include <stdlib.h>

namespace KivoTest {

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kivo-test-XXXXXX").string();
  // mkdtemp() replaces the X's in place, so it needs a writable buffer, and path_ can be taken
  // only afterwards.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot create a temporary folder");
  }
  path_ = pattern;
}

TempFolder::~TempFolder() {
  // With an error code remove_all() reports a failure there instead of throwing out of the
  // destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempFolder::write(const std::filesystem::path& relative,
                                        std::string_view content) const {
  // `relative` must not be absolute, or the join would drop path_.
  const auto target = path_ / relative;
  std::filesystem::create_directories(target.parent_path());
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  return target;
}

std::filesystem::path TempFolder::makeFolder(const std::filesystem::path& relative) const {
  const auto target = path_ / relative;
  std::filesystem::create_directories(target);
  return target;
}

}  // namespace KivoTest
