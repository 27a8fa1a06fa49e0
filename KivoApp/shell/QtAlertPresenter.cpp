#include "KivoApp/shell/QtAlertPresenter.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

namespace KivoApp {
namespace {

QString textOf(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A button title shows "&" itself, never as a shortcut marker.
QString buttonTitle(const std::string& title) {
  return textOf(title).replace(QStringLiteral("&"), QStringLiteral("&&"));
}

}  // namespace

void QtAlertPresenter::present(const Alert& alert, Answer onAnswer) {
  // Unparented: owned by Qt until it closes, then deleted.
  auto* box = new QMessageBox();
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowTitle(textOf(kTitle));
  box->setIcon(QMessageBox::Information);
  box->setTextFormat(Qt::PlainText);
  box->setText(textOf(alert.message));
  box->setInformativeText(textOf(alert.informativeText));
  // The informative label takes its format from its text otherwise.
  if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
    informative->setTextFormat(Qt::PlainText);
  }
  std::vector<QAbstractButton*> buttons;
  for (const std::string& title : alert.buttons) {
    // One role for all, so the layout keeps the given order.
    buttons.push_back(box->addButton(buttonTitle(title), QMessageBox::AcceptRole));
  }
  if (!buttons.empty()) {
    box->setDefaultButton(static_cast<QPushButton*>(buttons.front()));
  }
  std::optional<std::size_t> cancel;
  if (alert.cancelButton && *alert.cancelButton < buttons.size()) {
    cancel = alert.cancelButton;
    box->setEscapeButton(buttons[*cancel]);
  }
  QObject::connect(box, &QMessageBox::finished, box,
                   [box, buttons, cancel, answer = std::move(onAnswer)](int /*result*/) {
                     // The window's close names no button until after this signal.
                     std::optional<std::size_t> chosen = cancel;
                     for (std::size_t i = 0; i < buttons.size(); ++i) {
                       if (box->clickedButton() == buttons[i]) {
                         chosen = i;
                       }
                     }
                     answer(chosen);
                   });
  box->open();
  box->raise();
  box->activateWindow();
}

}  // namespace KivoApp
