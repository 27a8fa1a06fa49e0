// The argument table: which render mode runs, and where it writes.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "KivoApp/shell/core/OfflineMode.h"

namespace {

using KivoApp::OfflineMode;
using Kind = OfflineMode::Kind;

// The first argument is skipped as the program name. A --render wins over --capture even when it
// comes later, and of two the first counts. Whatever follows the chosen flag is its path, taken as
// it stands: another flag, an empty string or percent signs.
TEST(OfflineMode, TheArgumentTableChoosesTheModeAndItsPath) {
  // The last field tells a default path from a named one: true when nothing follows the flag,
  // false for any given path, even an empty one.
  const OfflineMode defaultSheet{Kind::render, "/tmp/kivo_preview.png", true};
  const OfflineMode defaultCapture{Kind::capture, "/tmp/kivo_cap", true};
  const struct {
    std::vector<std::string> arguments;
    std::optional<OfflineMode> mode;
  } cases[] = {
      {{"kivo"}, std::nullopt},
      {{}, std::nullopt},
      {{"kivo", "--verbose", "render"}, std::nullopt},
      {{"kivo", "--Render"}, std::nullopt},
      {{"kivo", "--render="}, std::nullopt},
      {{"--render"}, std::nullopt},  // the program's own name is no flag
      {{"kivo", "--render"}, defaultSheet},
      {{"kivo", "--render", "out.png"}, OfflineMode{Kind::render, "out.png", false}},
      {{"kivo", "--render", "out.png", "--capture"}, OfflineMode{Kind::render, "out.png", false}},
      {{"kivo", "--capture", "--render"}, defaultSheet},
      {{"kivo", "--render", "--capture"}, OfflineMode{Kind::render, "--capture", false}},
      {{"kivo", "--render", ""}, OfflineMode{Kind::render, "", false}},
      {{"kivo", "-x", "--render", "a", "--render", "b"}, OfflineMode{Kind::render, "a", false}},
      {{"kivo", "--capture"}, defaultCapture},
      {{"kivo", "--capture", "frames"}, OfflineMode{Kind::capture, "frames", false}},
      {{"kivo", "--capture", "%s%n/x"}, OfflineMode{Kind::capture, "%s%n/x", false}},
  };
  for (const auto& c : cases) {
    // The brackets keep empty arguments visible in a failure message: kivo, --render and an empty
    // path show as [kivo][--render][].
    std::string shown;
    for (const auto& argument : c.arguments) {
      shown += "[" + argument + "]";
    }
    EXPECT_EQ(KivoApp::offlineMode(c.arguments), c.mode) << shown;
  }
}

}  // namespace
