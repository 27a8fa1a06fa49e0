// The application's dialogs and settings on Qt: the message box is titled "Kivo", plain text,
// unparented, in the given button order, shown without a nested event loop and deleted once
// answered; the settings file keeps what was set for the next reader.
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <optional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "KivoApp/shell/QtAlertPresenter.h"
#include "KivoApp/shell/QtUserDefaults.h"
#include "tests/support/model/TempFolder.h"

namespace KivoTest {
namespace {

QMessageBox* shownBox() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
      return box;
    }
  }
  return nullptr;
}

TEST(QtAlertPresenter, ShowsThePlainTextAlertAndAnswersWithTheButtonsIndex) {
  KivoApp::QtAlertPresenter alerts;
  std::optional<std::optional<std::size_t>> answered;
  alerts.present({.message = "<b>not bold</b>",
                  .informativeText = "first line\n<i>second</i> & more",
                  .buttons = {"Yes & go", "No"}},
                 [&](std::optional<std::size_t> button) { answered = button; });
  EXPECT_FALSE(answered) << "present() returns while the dialog shows";

  QPointer<QMessageBox> box = shownBox();
  ASSERT_TRUE(box);
  EXPECT_EQ(box->parentWidget(), nullptr);
  EXPECT_EQ(box->windowTitle(), "Kivo");
  EXPECT_EQ(box->textFormat(), Qt::PlainText);
  EXPECT_EQ(box->text(), "<b>not bold</b>");
  const auto* informative = box->findChild<QLabel*>("qt_msgbox_informativelabel");
  ASSERT_NE(informative, nullptr);
  EXPECT_EQ(informative->textFormat(), Qt::PlainText);
  EXPECT_EQ(informative->text(), "first line\n<i>second</i> & more");

  const QList<QAbstractButton*> buttons = box->buttons();
  ASSERT_EQ(buttons.size(), 2);
  // "&" is shown as itself, not taken as a shortcut marker.
  EXPECT_EQ(buttons[0]->text(), "Yes && go");
  EXPECT_EQ(buttons[1]->text(), "No");
  EXPECT_EQ(box->defaultButton(), buttons[0]);

  buttons[1]->click();
  EXPECT_EQ(answered, std::optional<std::optional<std::size_t>>(1));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(box.isNull()) << "the dialog is deleted once closed";
}

TEST(QtUserDefaults, AMissingKeyReadsFalseAndASetOneReachesTheNextReader) {
  TempFolder folder;
  const auto file = folder.path() / "kivo" / "kivo.conf";
  KivoApp::QtUserDefaults first(file);
  KivoApp::QtUserDefaults second(file);
  EXPECT_FALSE(first.boolForKey(KivoApp::UserDefaults::kLaunchAtLoginAskedKey));
  first.setBool(KivoApp::UserDefaults::kLaunchAtLoginAskedKey, true);
  EXPECT_TRUE(second.boolForKey(KivoApp::UserDefaults::kLaunchAtLoginAskedKey))
      << "written before setBool returns";
  EXPECT_TRUE(
      KivoApp::QtUserDefaults(file).boolForKey(KivoApp::UserDefaults::kLaunchAtLoginAskedKey));
}

}  // namespace
}  // namespace KivoTest
