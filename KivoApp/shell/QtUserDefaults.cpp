/*
 * Keeps yes-or-no settings in an INI file through one QSettings object, syncing before each read
 * and after each write so that processes sharing the file see each other's values.
 */
#include "KivoApp/shell/QtUserDefaults.h"

#include <QStandardPaths>
#include <QString>

namespace KivoApp {
namespace {

QString keyOf(std::string_view key) {
  return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

}  // namespace

std::filesystem::path QtUserDefaults::defaultFile() {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  return std::filesystem::path(folder.toStdString()) / "kivo" / "kivo.conf";
}

QtUserDefaults::QtUserDefaults(const std::filesystem::path& file)
    : settings_(QString::fromStdString(file.string()), QSettings::IniFormat) {}

bool QtUserDefaults::boolForKey(std::string_view key) const {
  // Another process (a second pet start, the tray's switch) may have written it meanwhile.
  settings_.sync();
  // A key that is missing reads as false, the same as one stored as false.
  return settings_.value(keyOf(key), false).toBool();
}

void QtUserDefaults::setBool(std::string_view key, bool value) {
  settings_.setValue(keyOf(key), value);
  // The sync also merges in other keys that another process wrote meanwhile.
  settings_.sync();
}

}  // namespace KivoApp
