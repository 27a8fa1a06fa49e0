// A registration that lasts as long as its handle: destroying or resetting the handle ends it.
// Move-only; a default-constructed one holds nothing.
//
//   Subscription changes = pet->addChangeListener([](const PetSnapshot&) { ... });
//   changes.reset();  // the listener is not called again
#pragma once

#include <functional>
#include <utility>

namespace KivoApp {

// Ends its registration on the thread that destroys or resets it; the registrar states which
// thread that must be.
class Subscription {
 public:
  Subscription() = default;
  // `end` removes the registration; it runs once, at the latest when the handle is destroyed.
  explicit Subscription(std::function<void()> end) : end_(std::move(end)) {}
  Subscription(Subscription&& other) noexcept : end_(std::exchange(other.end_, {})) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      reset();
      end_ = std::exchange(other.end_, {});
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { reset(); }

  // Ends the registration now (a no-op once ended).
  void reset() {
    if (std::function<void()> end = std::exchange(end_, {})) {
      end();
    }
  }

 private:
  std::function<void()> end_;
};

}  // namespace KivoApp
