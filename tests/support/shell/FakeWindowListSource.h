// A window list for tests: windows per process id and screen sizes set by the test; counts the
// window queries, which context detection makes only when it needs them.
//
//   FakeWindowListSource windows;
//   windows.windows[42] = {{1920, 1080}};
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "KivoApp/shell/core/WindowListSource.h"

namespace KivoTest {

class FakeWindowListSource final : public KivoApp::WindowListSource {
 public:
  std::map<int32_t, std::vector<KivoApp::WindowSize>> windows{};
  std::vector<KivoApp::WindowSize> screens{{.width = 1920, .height = 1080}};
  int64_t windowQueries = 0;

  std::vector<KivoApp::WindowSize> windowsOf(int32_t pid) override {
    ++windowQueries;
    const auto found = windows.find(pid);
    return found != windows.end() ? found->second : std::vector<KivoApp::WindowSize>{};
  }
  std::vector<KivoApp::WindowSize> screenSizes() override { return screens; }
};

}  // namespace KivoTest
