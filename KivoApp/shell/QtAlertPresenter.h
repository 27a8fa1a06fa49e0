// Alerts as QMessageBox dialogs for the application: titled "Kivo", plain text, unparented,
// raised and activated (the pet's panel never takes focus), shown with open() so that no
// nested event loop runs, and deleted when closed.
//
//   QtAlertPresenter alerts;
//   alerts.present(alert, [](std::optional<std::size_t> button) { ... });
#pragma once

#include <string_view>

#include "KivoApp/shell/core/AlertPresenter.h"

namespace KivoApp {

// GUI thread only.
class QtAlertPresenter final : public AlertPresenter {
 public:
  static constexpr std::string_view kTitle = "Kivo";

  void present(const Alert& alert, Answer onAnswer) override;
};

}  // namespace KivoApp
