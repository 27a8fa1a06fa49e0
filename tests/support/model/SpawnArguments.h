// The argument (or environment) list of posix_spawn from texts: one pointer per text, then a
// null pointer. The texts must outlive the list.
//
//   ::posix_spawnp(&pid, argv[0].c_str(), nullptr, nullptr, spawnArguments(argv).data(), environ);
#pragma once

#include <string>
#include <vector>

namespace KivoTest {

// posix_spawn takes `char* const[]` but never writes through it.
inline std::vector<char*> spawnArguments(const std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (const std::string& text : texts) {
    pointers.push_back(const_cast<char*>(text.c_str()));
  }
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace KivoTest
