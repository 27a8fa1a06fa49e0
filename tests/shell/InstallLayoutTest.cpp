// What `cmake --install` lays out: the program, the sprite set, the menu entry and the icon, so
// that the program in <prefix>/bin is an installed copy that finds its sprites.
#include <filesystem>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "KivoApp/model/SpriteFolder.h"
#include "KivoApp/shell/core/DesktopEntry.h"
#include "KivoApp/shell/core/InstalledCopy.h"
#include "tests/shell/ProgramRun.h"
#include "tests/shell/RenderedImage.h"
#include "tests/support/model/TempFolder.h"

namespace {

namespace fs = std::filesystem;

TEST(InstallLayout, AnInstalledCopyFindsItsSpritesEntryAndIcon) {
  KivoTest::TempFolder prefix;
  const auto install =
      KivoTest::runProgram({KIVO_CMAKE, "--install", KIVO_BUILD_DIR, "--prefix", prefix.path()});
  ASSERT_EQ(install.status, 0) << install.err;

  EXPECT_TRUE(fs::is_directory(prefix.path() / "share/kivo/sprites"));
  const std::string entry = KivoTest::fileBytes(prefix.path() / "share/applications/kivo.desktop");
  EXPECT_THAT(entry, testing::HasSubstr("\nExec=kivo\n"));
  EXPECT_THAT(entry, testing::HasSubstr("\nIcon=kivo\n"));
  EXPECT_TRUE(KivoApp::DesktopEntry::startsAtLogin(entry));
  const auto icon =
      KivoTest::readRendered(prefix.path() / "share/icons/hicolor/256x256/apps/kivo.png");
  EXPECT_EQ(icon.width, 256);
  EXPECT_EQ(icon.height, 256);
  EXPECT_EQ(KivoTest::pixelAt(icon, 0, 0)[3], 0) << "the icon's corners are transparent";

  // <prefix>/bin/kivo is an installed copy, and the sprite lookup from its folder finds the
  // installed set.
  const fs::path program = prefix.path() / "bin" / "kivo";
  EXPECT_EQ(fs::status(program).permissions() & fs::perms::owner_exec, fs::perms::owner_exec)
      << "the program is installed";
  EXPECT_TRUE(KivoApp::InstalledCopy::of(program));
  const KivoApp::BundleLocation location{
      .bundleFolder = program.parent_path(),
      .resourcesFolder = (program.parent_path() / ".." / "share" / "kivo").lexically_normal()};
  EXPECT_EQ(KivoApp::findSpritesRoot(location), prefix.path() / "share/kivo/sprites");
}

}  // namespace
