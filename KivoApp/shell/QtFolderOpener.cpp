/*
 * Passes the folder to Qt as a file URL, so "#" or "?" stay path characters.
 */
#include "KivoApp/shell/QtFolderOpener.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

namespace KivoApp {

bool QtFolderOpener::open(const std::filesystem::path& folder) {
  return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder.string())));
}

}  // namespace KivoApp
