// Questions and notices shown to the user in a dialog of their own. The application shows them
// with QMessageBox; tests give a fake that answers as the test says.
//
//   alerts.present({.message = "...", .informativeText = "...", .buttons = {"OK", "No"}},
//                  [](std::optional<std::size_t> button) { if (button == 0) accept(); });
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace KivoApp {

struct Alert {
  std::string message;
  std::string informativeText;       // lines joined by "\n"; shown as plain text
  std::vector<std::string> buttons;  // in order; the first is the default button
  // The button that Escape and the window's close button stand for; without one they do
  // nothing.
  std::optional<std::size_t> cancelButton;
};

// Main thread only.
class AlertPresenter {
 public:
  // The index of the button that ended the alert (the cancel button for Escape and the close
  // button); absent when it was closed otherwise.
  using Answer = std::function<void(std::optional<std::size_t> button)>;

  virtual ~AlertPresenter() = default;

  // Shows `alert` in a dialog titled "Kivo", unparented, raised and activated, and returns at
  // once: the main loop keeps running while it shows. `onAnswer` runs once, on the main loop,
  // when the user ends it.
  virtual void present(const Alert& alert, Answer onAnswer) = 0;
};

}  // namespace KivoApp
