// A KivoServer on 127.0.0.1 with a FakeRpcHandler and a recorded log, for the control transport
// tests; the port is picked by the system.
//
//   TEST_F(ServerFixture, EchoWorks) { startServer(); TcpClient client(port); ... }
#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "KivoApp/control/KivoServer.h"
#include "tests/support/control/FakeRpcHandler.h"
#include "tests/support/model/LogRecorder.h"

namespace KivoTest {

class ServerFixture : public ::testing::Test {
 protected:
  static constexpr std::chrono::seconds kStartLimit{20};

  // Starts the server and waits until it listens; fails the test when it does not.
  void startServer(KivoApp::KivoServer::Settings settings = {}) {
    server =
        std::make_unique<KivoApp::KivoServer>(handler, "127.0.0.1", 0, recorder.log(), settings);
    server->start();
    const auto bound = server->waitUntilStarted(kStartLimit);
    ASSERT_TRUE(bound.has_value()) << "the server did not start listening";
    port = *bound;
  }

  std::shared_ptr<FakeRpcHandler> handler = std::make_shared<FakeRpcHandler>();
  LogRecorder recorder;
  std::unique_ptr<KivoApp::KivoServer> server;
  int port = 0;
};

}  // namespace KivoTest
