// The autostart entry's Exec quoting and how an existing entry is read.
#include <string>

#include <gtest/gtest.h>

#include "KivoApp/shell/core/DesktopEntry.h"

namespace {

using KivoApp::DesktopEntry::execValue;
using KivoApp::DesktopEntry::startsAtLogin;

// Two escapings are applied in turn. Quoting puts a backslash before a double quote, backtick,
// dollar or backslash, and the entry's string format then doubles each backslash: a"b becomes a\"b
// and then a\\"b, and a\b ends up with four backslashes. A percent sign is doubled instead, as a
// single one starts a field code. Other shell characters stay as they are inside the quotes.
TEST(DesktopEntry, ExecQuotesThePathForBothEscapingLayers) {
  const struct {
    std::string path;
    std::string exec;
  } cases[] = {
      {"/usr/bin/kivo", R"("/usr/bin/kivo")"},
      {"/opt/my apps/bin/kivo", R"("/opt/my apps/bin/kivo")"},
      {"/opt/100%/bin/kivo", R"("/opt/100%%/bin/kivo")"},
      {"/opt/a\"b/bin/kivo", R"("/opt/a\\"b/bin/kivo")"},
      {"/opt/a\\b/bin/kivo", R"("/opt/a\\\\b/bin/kivo")"},
      {"/opt/$HOME/`id`/kivo", R"("/opt/\\$HOME/\\`id\\`/kivo")"},
      {"/opt/it's;&|<>*?#()~/kivo", R"("/opt/it's;&|<>*?#()~/kivo")"},
      {"/home/猫/bin/kivo", "\"/home/猫/bin/kivo\""},
  };
  for (const auto& c : cases) {
    const auto exec = execValue(c.path);
    ASSERT_TRUE(exec) << c.path;
    EXPECT_EQ(exec.value(), c.exec) << c.path;
  }
}

TEST(DesktopEntry, PathsNoEntryCanCarryAreRefused) {
  using namespace std::string_literals;
  // The list holds control characters and malformed UTF-8: a stray byte, an overlong form, a
  // cut-off sequence and a surrogate. The s suffix on the last path keeps the text after the zero
  // byte, which a plain literal would lose.
  const std::string paths[] = {
      "/opt/a\nb/kivo",     "/opt/a\rb/kivo",     "/opt/a\tb/kivo",         "/opt/\xff/kivo",
      "/opt/\xc0\xaf/kivo", "/opt/\xe4\xb8/kivo", "/opt/\xed\xa0\x80/kivo", "/opt/\0/kivo"s,
  };
  for (const std::string& path : paths) {
    EXPECT_FALSE(execValue(path)) << path;
  }
}

// Only the [Desktop Entry] group counts, wherever it stands in the text. Hidden takes effect for
// "true" and "1" in exactly that spelling, so "True" leaves the entry active; blanks around the
// equals sign and CRLF line ends are accepted. An empty Exec counts as no command.
TEST(DesktopEntry, AnEntryStartsWhenItRunsACommandAndIsNeitherHiddenNorSwitchedOff) {
  const struct {
    const char* text;
    bool starts;
  } cases[] = {
      {"[Desktop Entry]\nExec=kivo\n", true},
      {"[Desktop Entry]\nExec=kivo\nHidden=true\n", false},
      {"[Desktop Entry]\nExec=kivo\nHidden = true \n", false},
      {"[Desktop Entry]\r\nExec=kivo\r\nHidden=true\r\n", false},
      {"[Desktop Entry]\nHidden=1\nExec=kivo\n", false},
      {"[Desktop Entry]\nExec=kivo\nHidden=false\n", true},
      {"[Desktop Entry]\nExec=kivo\nHidden=True\n", true},
      {"[Desktop Entry]\nExec=kivo\n# Hidden=true\n", true},
      {"[Desktop Entry]\nExec=kivo\nX-GNOME-Autostart-enabled=false\n", false},
      {"[Desktop Entry]\nExec=kivo\nX-GNOME-Autostart-enabled=0\n", false},
      {"[Desktop Entry]\nExec=kivo\nX-GNOME-Autostart-enabled=true\n", true},
      {"[Desktop Entry]\nExec=kivo\n[Desktop Action quit]\nHidden=true\n", true},
      {"[Desktop Action quit]\nHidden=true\n[Desktop Entry]\nExec=kivo\n", true},
      {"[Desktop Entry]\nExec=kivo\nHiddenX=true\n", true},
      // Nothing that would start a program.
      {"", false},
      {"just some text\nExec=kivo\n", false},
      {"[Desktop Entry]\nType=Application\nName=Kivo\n", false},
      {"[Desktop Entry]\nExec=\n", false},
      {"[Desktop Entry]\nExec = \n", false},
      {"[Desktop Entry]\n# Exec=kivo\n", false},
      {"[Desktop Entry]\nExecX=kivo\n", false},
      {"[Desktop Action quit]\nExec=kivo\n", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(startsAtLogin(c.text), c.starts) << c.text;
  }
}

// Ties writer and reader together: what autostartEntry() produces must be recognised by
// startsAtLogin().
TEST(DesktopEntry, TheWrittenEntryStartsAtLogin) {
  const auto entry = KivoApp::DesktopEntry::autostartEntry("/usr/bin/kivo");
  ASSERT_TRUE(entry);
  EXPECT_TRUE(startsAtLogin(entry.value()));
  EXPECT_TRUE(entry.value().starts_with("[Desktop Entry]\n"));
  // The line breaks in the search text make sure that Exec is a whole line and not part of another
  // value.
  EXPECT_NE(entry.value().find("\nExec=\"/usr/bin/kivo\"\n"), std::string::npos);
}

}  // namespace
