// Showing a folder to the user in the desktop's file manager. The tray opens the autostart
// folder with it; the application uses QtFolderOpener, tests a fake that records the folder.
//
//   if (!opener.open(folder)) log.error("...");
#pragma once

#include <filesystem>

namespace KivoApp {

// Main thread only.
class FolderOpener {
 public:
  virtual ~FolderOpener() = default;

  // Asks the desktop to show `folder`; false when no file manager took the request.
  virtual bool open(const std::filesystem::path& folder) = 0;
};

}  // namespace KivoApp
