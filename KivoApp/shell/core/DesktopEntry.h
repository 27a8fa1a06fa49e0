// The desktop-entry text of launch at login: the autostart entry that starts an installed copy,
// and the reading of whether an entry would start anything (a command, not hidden or off).
//
//   Result<std::string> entry = DesktopEntry::autostartEntry("/usr/bin/kivo");
//   bool on = DesktopEntry::startsAtLogin(fileText);
#pragma once

#include <string>
#include <string_view>

#include "KivoApp/model/Result.h"

namespace KivoApp::DesktopEntry {

// The Exec value that runs `program` without arguments: the path in double quotes with '"',
// '`', '$' and '\' escaped, '%' doubled, then the value's own backslash escaping applied.
// Fails for a path that is not UTF-8 or holds a line break or another control character,
// which no entry can carry.
Result<std::string> execValue(std::string_view program);

// The whole autostart entry for `program`; fails as execValue() does.
Result<std::string> autostartEntry(std::string_view program);

// True when the text is an entry the desktop would start: its [Desktop Entry] group has an
// Exec key with a command, does not set Hidden to true and does not set
// X-GNOME-Autostart-enabled to false ("1" and "0" count too, as the desktop reads them). Any
// other text (empty, another file's content, an entry without a command) starts nothing.
bool startsAtLogin(std::string_view entryText);

}  // namespace KivoApp::DesktopEntry
