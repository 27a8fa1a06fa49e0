// A private Xvfb for one test, $DISPLAY naming it while the object lives, and a client of the
// test's own on it: the other client a service meets (a compositing manager, a window's owner, a
// program that changes properties or warps the pointer).
//
//   class X11PointerTest : public KivoTest::OnPrivateXServer<X11Pointer> {};
//   TEST_F(X11PointerTest, ...) { XWarpPointer(other, ...); service->position(...); }
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "tests/support/model/ChildProcess.h"
#include "tests/support/model/ScopedEnvironment.h"

struct _XDisplay;

namespace KivoTest {

class PrivateXServer {
 public:
  // How long a test waits for what one client's requests make the server send another.
  static constexpr std::chrono::seconds kDeadline{10};

  PrivateXServer();
  ~PrivateXServer();
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;

  // False when Xvfb could not start (or no client connects to it).
  bool running() const { return other_ != nullptr; }
  _XDisplay* other() const { return other_; }

 private:
  ChildProcess xvfb_;
  std::optional<ScopedEnvironment> display_;
  _XDisplay* other_ = nullptr;
};

// A fixture with `Service::open()` on its own private X server; skipped without Xvfb.
template <class Service>
class OnPrivateXServer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!x.running()) {
      GTEST_SKIP() << "Xvfb is not available";
    }
    service = Service::open();
    ASSERT_TRUE(service);
    SetUpOnServer();
  }
  // What a fixture sets up once the service is open.
  virtual void SetUpOnServer() {}

  const PrivateXServer x;
  _XDisplay* const other = x.other();
  std::unique_ptr<Service> service;
};

}  // namespace KivoTest
