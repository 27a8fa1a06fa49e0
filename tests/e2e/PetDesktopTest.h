// The fixture of the whole-pet suites: a test desktop with a compositor, and the pet started on
// it and listening on its control port before a case begins. Both end, newest first, after it.
//
//   class MyTest : public PetDesktopTest {};
//   TEST_F(MyTest, Answers) { KivoAPI::KivoClient client(pet_->channel(), callsWithin(kLimit)); }
#pragma once

#include <chrono>
#include <memory>

#include <gtest/gtest.h>

#include "KivoAPI/CallOptions.h"
#include "tests/desktop/TestDesktop.h"
#include "tests/e2e/PetProcess.h"

namespace KivoTest {

// Options of control calls that fail once `limit` has passed.
inline KivoAPI::CallOptions callsWithin(std::chrono::milliseconds limit) {
  KivoAPI::CallOptions options;
  options.timeout = limit;
  return options;
}

class PetDesktopTest : public testing::Test {
 protected:
  void SetUp() override {
    desktop_ = std::make_unique<TestDesktop>(TestDesktop::Options{.compositor = true});
    ASSERT_TRUE(desktop_->ready()) << desktop_->failure();
    pet_ = std::make_unique<PetProcess>(desktop_->logFolder() / "pet");
    ASSERT_TRUE(pet_->waitUntilListening()) << pet_->log();
  }

  void TearDown() override {
    pet_.reset();
    desktop_.reset();
  }

  std::unique_ptr<TestDesktop> desktop_;
  std::unique_ptr<PetProcess> pet_;
};

}  // namespace KivoTest
