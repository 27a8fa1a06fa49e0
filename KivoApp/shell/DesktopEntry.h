// The desktop-entry text of launch at login: the autostart entry that starts an installed copy,
// and the reading of an entry the desktop would skip (hidden or switched off).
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

// False when the [Desktop Entry] group sets Hidden to true or X-GNOME-Autostart-enabled to
// false ("1" and "0" count too, as the desktop reads them); true otherwise.
bool startsAtLogin(std::string_view entryText);

}  // namespace KivoApp::DesktopEntry
