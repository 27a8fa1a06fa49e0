// The application's dialogs and settings on Qt: the message box is titled "Kivo", plain text,
// unparented, in the given button order, shown without a nested event loop and deleted once
// answered; the settings file keeps what was set for the next reader.
#include <QApplication>
#include <QKeyEvent>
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

// Finds the alert through Qt's list of top-level windows, as the tests get no handle to it from
// present(). Hidden boxes are skipped, so null means that no message box is on screen.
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
  // The outer optional tells whether the callback ran, the inner one is what it was given. An
  // answer without a button thus stays distinct from no answer yet.
  std::optional<std::optional<std::size_t>> answered;
  alerts.present({.message = "<b>not bold</b>",
                  .informativeText = "first line\n<i>second</i> & more",
                  .buttons = {"Yes & go", "No"},
                  .cancelButton = std::nullopt},
                 [&](std::optional<std::size_t> button) { answered = button; });
  EXPECT_FALSE(answered) << "present() returns while the dialog shows";

  // A QPointer turns null when its widget is destroyed, so the deletion can be checked at the end
  // without touching a dangling pointer.
  QPointer<QMessageBox> box = shownBox();
  ASSERT_TRUE(box);
  EXPECT_EQ(box->parentWidget(), nullptr);
  EXPECT_EQ(box->windowTitle(), "Kivo");
  EXPECT_EQ(box->textFormat(), Qt::PlainText);
  EXPECT_EQ(box->text(), "<b>not bold</b>");
  // QMessageBox has no accessor for this label's format, so the label is looked up by the object
  // name Qt gives it.
  const auto* informative = box->findChild<QLabel*>("qt_msgbox_informativelabel");
  ASSERT_NE(informative, nullptr);
  EXPECT_EQ(informative->textFormat(), Qt::PlainText);
  EXPECT_EQ(informative->text(), "first line\n<i>second</i> & more");

  const QList<QAbstractButton*> buttons = box->buttons();
  // Must hold before the list is indexed below.
  ASSERT_EQ(buttons.size(), 2);
  // "&" is shown as itself, not taken as a shortcut marker.
  EXPECT_EQ(buttons[0]->text(), "Yes && go");
  EXPECT_EQ(buttons[1]->text(), "No");
  EXPECT_EQ(box->defaultButton(), buttons[0]);

  buttons[1]->click();
  EXPECT_EQ(answered, std::optional<std::optional<std::size_t>>(1));
  // No event loop runs in this test, so a deletion left to the loop is delivered by hand, by
  // naming its event type.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(box.isNull()) << "the dialog is deleted once closed";
}

// Escape and the window's close button stand for the cancel button; without one the dialog
// stays.
TEST(QtAlertPresenter, EscapeAndTheCloseButtonAnswerWithTheCancelButton) {
  struct Case {
    const char* name;
    // An index into the buttons: 1 stands for "No", nullopt for no cancel button.
    std::optional<std::size_t> cancelButton;
    bool byEscape;
  };
  for (const Case& c : {Case{"Escape", 1, true}, Case{"close", 1, false},
                        Case{"Escape without a cancel button", std::nullopt, true},
                        Case{"close without a cancel button", std::nullopt, false}}) {
    SCOPED_TRACE(c.name);
    KivoApp::QtAlertPresenter alerts;
    std::optional<std::optional<std::size_t>> answered;
    alerts.present({.message = "Ask?",
                    .informativeText = "",
                    .buttons = {"Yes", "No"},
                    .cancelButton = c.cancelButton},
                   [&](std::optional<std::size_t> button) { answered = button; });
    QPointer<QMessageBox> box = shownBox();
    ASSERT_TRUE(box);
    if (c.byEscape) {
      QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      // Sent straight to the box and handled before the call returns, so keyboard focus plays no
      // part.
      QCoreApplication::sendEvent(box, &escape);
    } else {
      box->close();
    }
    if (c.cancelButton) {
      EXPECT_EQ(answered, std::optional<std::optional<std::size_t>>(c.cancelButton));
    } else {
      EXPECT_FALSE(answered);
      ASSERT_FALSE(box.isNull());
      EXPECT_TRUE(box->isVisible()) << "nothing stands for the key or the close";
      // Answers with "Yes", so that the deletion check below holds for this case too and no open
      // box is left for the next round's shownBox() to find.
      box->buttons().front()->click();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(box.isNull());
  }
}

TEST(QtUserDefaults, AMissingKeyReadsFalseAndASetOneReachesTheNextReader) {
  TempFolder folder;
  const auto file = folder.path() / "kivo" / "kivo.conf";
  KivoApp::QtUserDefaults first(file);
  // Opened before the write, so it shows that a reader already in use sees the new value. The
  // unnamed reader at the end covers one opened afterwards.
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
