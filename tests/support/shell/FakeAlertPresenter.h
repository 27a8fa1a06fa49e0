// Alerts for tests: records what was shown and answers when the test says.
//
//   FakeAlertPresenter alerts;
//   ...
//   ASSERT_EQ(alerts.shown.size(), 1u);
//   alerts.answer(0);  // the first button
#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "KivoApp/shell/core/AlertPresenter.h"

namespace KivoTest {

class FakeAlertPresenter final : public KivoApp::AlertPresenter {
 public:
  std::vector<KivoApp::Alert> shown;

  void present(const KivoApp::Alert& alert, Answer onAnswer) override {
    shown.push_back(alert);
    pending_.push_back(std::move(onAnswer));
  }

  // Ends the oldest alert still showing with `button` (absent: closed without a button).
  void answer(std::optional<std::size_t> button) {
    Answer next = std::move(pending_.front());
    pending_.erase(pending_.begin());
    next(button);
  }

  bool showing() const { return !pending_.empty(); }

 private:
  std::vector<Answer> pending_;
};

}  // namespace KivoTest
