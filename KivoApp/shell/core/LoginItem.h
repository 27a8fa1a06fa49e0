// Launch at login through the desktop's autostart folder: the entry
// `$XDG_CONFIG_HOME/autostart/kivo.desktop` starts the installed copy when the user logs in.
// The tray's switch and the first-run question use it; a development run cannot register.
//
//   LoginItem item(InstalledCopy::ofRunningExecutable(), LoginItem::autostartFolderOfUser(), log);
//   Status applied = item.setEnabled(true);  // logs "login item enabled" on success
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "KivoApp/model/Log.h"
#include "KivoApp/model/Result.h"
#include "KivoApp/shell/core/InstalledCopy.h"

namespace KivoApp {

// Main thread only; reads the file system on every call and caches nothing.
class LoginItem {
 public:
  static constexpr std::string_view kEntryName = "kivo.desktop";
  static constexpr std::string_view kEnabledLine = "login item enabled";
  static constexpr std::string_view kDisabledLine = "login item disabled";
  static constexpr std::string_view kFailedPrefix = "login item toggle failed: ";
  static constexpr std::string_view kNotSupportedLine =
      "login item not supported (not running from an installed copy), skip";
  // Bytes of an existing entry that are read to tell whether it starts the pet.
  static constexpr std::size_t kMaxEntryBytes = 64 << 10;

  // `installed` absent is a development run. `log` must outlive the item.
  LoginItem(std::optional<InstalledCopy> installed, std::filesystem::path autostartFolder,
            Log& log);

  // $XDG_CONFIG_HOME/autostart; an unset, empty or relative XDG_CONFIG_HOME counts as
  // $HOME/.config (HOME, else the user's home folder from the password database).
  static std::filesystem::path autostartFolderOfUser();

  bool isInstalledCopy() const { return installed_.has_value(); }
  std::filesystem::path entryPath() const { return autostartFolder_ / kEntryName; }

  // The entry is present (a readable regular file, or a link to one) and the desktop would
  // start it: it runs a command and is neither hidden nor switched off.
  bool isEnabled() const;

  // Makes the item match `wanted`. Success when it already did or the change was made:
  // enabling writes the entry through a temporary file in the folder (created 0700 when
  // missing), synced and renamed over any file or link there; disabling removes it. Logs
  // kEnabledLine or kDisabledLine; on failure logs kFailedPrefix and the system's error
  // message, which the Failure holds. A development run logs kNotSupportedLine and fails with
  // that line.
  Status setEnabled(bool wanted);

  // The autostart folder, created 0700 (parents too) when missing, for the desktop's file
  // manager to open; a Failure with the system's message when it cannot be created.
  Result<std::filesystem::path> folderToOpen() const;

 private:
  Status writeEntry() const;
  Status removeEntry() const;

  std::optional<InstalledCopy> installed_;
  std::filesystem::path autostartFolder_;
  Log& log_;
};

}  // namespace KivoApp
