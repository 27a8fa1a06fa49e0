// The application's FolderOpener: the desktop's file manager through QDesktopServices (on Linux
// the XDG desktop portal or xdg-open).
//
//   QtFolderOpener opener;
//   opener.open("/home/me/.config/autostart");
#pragma once

#include "KivoApp/shell/core/FolderOpener.h"

namespace KivoApp {

// Main thread only, with a QGuiApplication alive.
class QtFolderOpener final : public FolderOpener {
 public:
  bool open(const std::filesystem::path& folder) override;
};

}  // namespace KivoApp
