// Launch at login on a temporary autostart folder.
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "KivoApp/shell/core/LoginItem.h"
#include "tests/support/model/LogRecorder.h"
#include "tests/support/model/ScopedEnvironment.h"
#include "tests/support/model/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using KivoApp::InstalledCopy;
using KivoApp::LoginItem;
using KivoTest::ScopedEnvironment;
using testing::ElementsAre;

// Used as plain data: the tests look for this path in the written entry and do not need a program
// there.
const InstalledCopy kInstalled{"/usr/local/bin/kivo", "/usr/local"};

// A file that cannot be opened reads as an empty string, so a caller that must tell missing from
// empty has to check for existence separately.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// Takes the wording from the running system, since the text for an error code differs between C
// libraries.
std::string systemMessage(int code) {
  return std::system_category().message(code);
}

// The tests share one temporary configuration folder and one log. Each call to item() makes a
// fresh LoginItem on that folder, so a state seen by a later one has to come from the disk.
class LoginItemTest : public testing::Test {
 protected:
  // The autostart folder does not exist yet; its parent does.
  fs::path folder() const { return config.path() / "autostart"; }
  fs::path entry() const { return folder() / "kivo.desktop"; }

  // Passing std::nullopt stands for a program that is not an installed copy.
  LoginItem item(std::optional<InstalledCopy> installed = kInstalled) {
    return LoginItem(std::move(installed), folder(), recorder.log());
  }

  void plantEntry(const std::string& text) const { config.write("autostart/kivo.desktop", text); }

  KivoTest::TempFolder config;
  KivoTest::LogRecorder recorder;
};

TEST_F(LoginItemTest, EnablingWritesAnEntryThatStartsTheInstalledCopy) {
  // One object serves the whole test, so the second isEnabled() shows that it notices the entry it
  // has just written and does not hold on to its first answer.
  LoginItem login = item();
  EXPECT_FALSE(login.isEnabled());
  EXPECT_TRUE(login.setEnabled(true));
  EXPECT_TRUE(login.isEnabled());
  EXPECT_THAT(recorder.messages(), ElementsAre("INFO login item enabled"));
  const std::string text = readFile(entry());
  EXPECT_NE(text.find("\nExec=\"/usr/local/bin/kivo\"\n"), std::string::npos) << text;
  struct stat status {};
  ASSERT_EQ(::stat(folder().c_str(), &status), 0);
  // The mask drops the file type bits that st_mode also carries and leaves the permissions alone.
  EXPECT_EQ(status.st_mode & 0777, 0700u) << "a new autostart folder is private";
  for (const auto& file : fs::directory_iterator(folder())) {
    EXPECT_EQ(file.path().filename(), "kivo.desktop") << "no temporary file is left";
  }
}

// Being present and being enabled are separate results. Switching off removes an entry that is on,
// but one that is already off through Hidden or X-GNOME-Autostart-enabled stays on disk. Switching
// to the state already reached still succeeds and logs its line.
TEST_F(LoginItemTest, EachSwitchLogsItsLineAndReportsTheState) {
  const struct {
    const char* name;
    std::optional<std::string> existing;
    bool wanted;
    bool entryAfterwards;  // the file is present afterwards
    bool enabledAfterwards;
    const char* line;
  } cases[] = {
      {"EnableWhenAlreadyOn", "[Desktop Entry]\nExec=mine\n", true, true, true,
       "INFO login item enabled"},
      {"EnableOverAHiddenEntry", "[Desktop Entry]\nHidden=true\n", true, true, true,
       "INFO login item enabled"},
      {"DisableRemovesTheEntry", "[Desktop Entry]\nExec=kivo\n", false, false, false,
       "INFO login item disabled"},
      {"DisableWithoutAnEntry", std::nullopt, false, false, false, "INFO login item disabled"},
      {"DisableLeavesAHiddenEntry", "[Desktop Entry]\nHidden=true\n", false, true, false,
       "INFO login item disabled"},
      {"DisableASwitchedOffEntry", "[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", false,
       true, false, "INFO login item disabled"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting without a folder and with an empty log keeps one case from deciding the next, and
    // lets the log check below expect exactly one line.
    fs::remove_all(folder());
    recorder.clear();
    if (c.existing) {
      plantEntry(*c.existing);
    }
    LoginItem login = item();
    EXPECT_TRUE(login.setEnabled(c.wanted));
    EXPECT_EQ(fs::exists(entry()), c.entryAfterwards);
    EXPECT_EQ(login.isEnabled(), c.enabledAfterwards);
    EXPECT_THAT(recorder.messages(), ElementsAre(c.line));
  }
}

// The entry has its own arguments and reads as on, so enabling must succeed without rewriting it.
// A rewrite would replace the command with the quoted program path.
TEST_F(LoginItemTest, AnEntryAlreadyOnIsLeftAsTheUserWroteIt) {
  plantEntry("[Desktop Entry]\nExec=kivo --mine\n");
  EXPECT_TRUE(item().setEnabled(true));
  EXPECT_EQ(readFile(entry()), "[Desktop Entry]\nExec=kivo --mine\n");
}

// Both directions are refused before anything is created. The two calls log the same line, at INFO
// level because this is an expected situation and not a failed toggle.
TEST_F(LoginItemTest, ADevelopmentRunCannotRegister) {
  LoginItem login = item(std::nullopt);
  EXPECT_FALSE(login.isInstalledCopy());
  EXPECT_FALSE(login.setEnabled(true));
  EXPECT_FALSE(login.setEnabled(false));
  EXPECT_FALSE(fs::exists(folder()));
  const std::string line =
      "INFO login item not supported (not running from an installed copy), skip";
  EXPECT_THAT(recorder.messages(), ElementsAre(line, line));
}

TEST_F(LoginItemTest, FailuresLogTheSystemsMessage) {
  // With a regular file in place of the folder, nothing can be created below it, which the system
  // reports as ENOTDIR.
  config.write("autostart", "a file where the folder belongs");
  const KivoApp::Status blocked = item().setEnabled(true);
  ASSERT_FALSE(blocked.ok());
  EXPECT_EQ(blocked.error(), systemMessage(ENOTDIR));
  EXPECT_THAT(recorder.messages(),
              ElementsAre("ERROR login item toggle failed: " + systemMessage(ENOTDIR)));

  // The path still names the plain file here, so a simple remove is enough to make room for a real
  // folder.
  fs::remove(folder());
  // Makes kivo.desktop itself a folder, and one that is not empty, so it can be neither
  // overwritten as a file nor removed as an empty folder.
  fs::create_directories(entry() / "a folder in the way");
  recorder.clear();
  // A folder at the entry's place is not an entry: enabling tries to replace it and fails.
  EXPECT_FALSE(item().setEnabled(true));
  EXPECT_THAT(recorder.messages(),
              ElementsAre("ERROR login item toggle failed: " + systemMessage(EISDIR)));
}

// A line break would end the Exec line in the middle of the path, and the bytes ff fe are not
// valid UTF-8, which desktop entries are written in. Refusing must leave no entry behind, not even
// a partial one.
TEST_F(LoginItemTest, AProgramPathNoEntryCanNameIsRefused) {
  for (const char* program : {"/opt/line\nbreak/bin/kivo", "/opt/\xff\xfe/bin/kivo"}) {
    recorder.clear();
    EXPECT_FALSE(item(InstalledCopy{program, "/opt"}).setEnabled(true)) << program;
    EXPECT_FALSE(fs::exists(entry()));
    // Stops the test when the count is wrong, because the next line reads element 0.
    ASSERT_EQ(recorder.messages().size(), 1u);
    EXPECT_THAT(recorder.messages()[0], testing::StartsWith("ERROR login item toggle failed: "));
  }
}

// The link's target is hidden, so the entry reads as off and enabling has to write. With a target
// that is on, the link would be left alone and this test would prove nothing.
TEST_F(LoginItemTest, APlantedLinkIsReplacedNeverWrittenThrough) {
  KivoTest::TempFolder elsewhere;
  const fs::path victim = elsewhere.write("victim.desktop", "[Desktop Entry]\nHidden=true\n");
  fs::create_directories(folder());
  fs::create_symlink(victim, entry());
  EXPECT_TRUE(item().setEnabled(true));
  EXPECT_FALSE(fs::is_symlink(entry()));
  EXPECT_EQ(readFile(victim), "[Desktop Entry]\nHidden=true\n");
}

// What the desktop would not start reads as off, and switching on puts a real entry in its place
// (never writing through a link).
TEST_F(LoginItemTest, AnythingButAnEntryThatStartsACommandReadsOffAndIsReplacedBySwitchingOn) {
  KivoTest::TempFolder elsewhere;
  const fs::path unrelated = elsewhere.write("notes.txt", "shopping: milk, fish\n");
  const fs::path realEntry = elsewhere.write("kivo.desktop", "[Desktop Entry]\nExec=kivo\n");
  // An absent text and an empty one mean different things here: std::nullopt plants a link to the
  // target, while "" plants a file with no content.
  const struct {
    const char* name;
    std::optional<std::string> text;  // planted as a file; else a link to `target`
    fs::path target;
    bool enabled;
  } cases[] = {
      {"a link to an unrelated file", std::nullopt, unrelated, false},
      {"an empty file", "", {}, false},
      {"an entry without Exec", "[Desktop Entry]\nType=Application\nName=Kivo\n", {}, false},
      {"a hidden entry", "[Desktop Entry]\nExec=kivo\nHidden=true\n", {}, false},
      {"a link to a real entry", std::nullopt, realEntry, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder());
    recorder.clear();
    if (c.text) {
      plantEntry(*c.text);
    } else {
      fs::create_directories(folder());
      fs::create_symlink(c.target, entry());
    }
    LoginItem login = item();
    EXPECT_EQ(login.isEnabled(), c.enabled);
    EXPECT_TRUE(login.setEnabled(true));
    EXPECT_THAT(recorder.messages(), ElementsAre("INFO login item enabled"));
    EXPECT_TRUE(login.isEnabled());
    // A link to a real entry already reads as on, so it may stay a link. The other cases must end
    // as a regular file that starts the installed copy.
    if (!c.enabled) {
      EXPECT_FALSE(fs::is_symlink(entry()));
      EXPECT_NE(readFile(entry()).find("\nExec=\"/usr/local/bin/kivo\"\n"), std::string::npos);
    }
  }
  // Checked after the loop: replacing the link must not have changed the file it led to.
  EXPECT_EQ(readFile(unrelated), "shopping: milk, fish\n");
}

// Opening a named pipe for reading normally waits for a writer, and none comes here. A lookup that
// opened the entry in the ordinary way would hang the test instead of failing it.
TEST_F(LoginItemTest, AFifoAtTheEntryDoesNotBlock) {
  fs::create_directories(folder());
  ASSERT_EQ(::mkfifo(entry().c_str(), 0600), 0);
  EXPECT_FALSE(item().isEnabled());
}

// Asking for the folder creates it when it is missing, with the same private mode as enabling
// does. When the parent is a regular file, the caller gets the system's message instead of a path.
TEST_F(LoginItemTest, TheFolderToOpenIsCreatedPrivate) {
  const auto opened = item().folderToOpen();
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(opened.value(), folder());
  struct stat status {};
  ASSERT_EQ(::stat(folder().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);

  config.write("blocked", "");
  const auto blocked =
      LoginItem(kInstalled, config.path() / "blocked" / "autostart", recorder.log()).folderToOpen();
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error(), systemMessage(ENOTDIR));
}

// A value counts only when it is an absolute path; unset, empty and relative ones all lead to
// .config below HOME. HOME points at a temporary folder so the result does not depend on who runs
// the test.
TEST(LoginItemFolder, AnUnusableConfigHomeFallsBackToTheHomeFolder) {
  KivoTest::TempFolder home;
  ScopedEnvironment homeVariable("HOME", home.path().string());
  const struct {
    std::optional<std::string> config;
    fs::path folder;
  } cases[] = {
      {std::nullopt, home.path() / ".config/autostart"},
      {"", home.path() / ".config/autostart"},
      {"relative/config", home.path() / ".config/autostart"},
      {"/etc/xdg-of-mine", "/etc/xdg-of-mine/autostart"},
  };
  for (const auto& c : cases) {
    // Scoped to the loop body, so each value is undone before the next case sets its own.
    ScopedEnvironment config("XDG_CONFIG_HOME", c.config);
    EXPECT_EQ(LoginItem::autostartFolderOfUser(), c.folder) << c.config.value_or("(unset)");
  }
}

}  // namespace
