// Folders only this user may use: the autostart folder of launch at login, and the default
// capture folder in the shared /tmp, which nobody else may plant or own.
//
//   if (Status claimed = PrivateFolder::claim("/tmp/kivo_cap"); !claimed) refuse(claimed.error());
#pragma once

#include <filesystem>

#include "KivoApp/model/Result.h"

namespace KivoApp::PrivateFolder {

// Creates `folder` and every missing parent with mode 0700; existing folders, and links to
// folders, are used as they are. The Failure holds the system's error message.
Status create(const std::filesystem::path& folder);

// Creates `folder` with mode 0700 (its parent must exist), or accepts an existing one only when
// it is a directory itself, not a link, and owned by this user.
Status claim(const std::filesystem::path& folder);

}  // namespace KivoApp::PrivateFolder
