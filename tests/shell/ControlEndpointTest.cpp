// Where the control server listens, from KIVO_HOST and KIVO_PORT.
#include <limits>
#include <optional>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "KivoApp/control/KivoServer.h"
#include "KivoApp/shell/core/ControlEndpoint.h"
#include "tests/support/control/FakeRpcHandler.h"
#include "tests/support/model/LogRecorder.h"
#include "tests/support/model/ScopedEnvironment.h"

namespace {

using KivoApp::ControlEndpoint;
using KivoTest::ScopedEnvironment;

// Held in 64 bits like the port column below, whose values reach both ends of that range.
constexpr std::int64_t kDefault = ControlEndpoint::kDefaultPort;

// The text must be an optional single sign followed by ASCII digits and nothing else, blanks
// included. Parsing sets no port range, so -1 and 70000 come through unchanged; the default is
// used when the text is malformed or exceeds 64 bits, as 9223372036854775808 does by one.
TEST(ControlEndpoint, PortIsAWholeSignedNumberOrTheDefault) {
  const struct {
    std::optional<std::string> text;
    std::int64_t port;
  } cases[] = {
      {std::nullopt, kDefault},
      {"", kDefault},
      {"8080", 8080},
      {"+8080", 8080},
      {"-1", -1},
      {"70000", 70000},
      {"0", 0},
      {"-0", 0},
      {"4294967297", 4294967297},  // not narrowed to 1
      {"9223372036854775807", 9223372036854775807},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"9223372036854775808", kDefault},
      {"12345678901234567890", kDefault},
      {"+", kDefault},
      {"-", kDefault},
      {"+-5", kDefault},
      {"--5", kDefault},
      {" 1", kDefault},
      {"1 ", kDefault},
      {"0x10", kDefault},
      {"12a", kDefault},
      {"abc", kDefault},
      {"1e3", kDefault},
      {"٣", kDefault},  // a digit, but not an ASCII one
  };
  for (const auto& c : cases) {
    ScopedEnvironment port("KIVO_PORT", c.text);
    EXPECT_EQ(ControlEndpoint::fromEnvironment().port, c.port) << c.text.value_or("(unset)");
  }
}

// Unset and empty are different here: unset gives the loopback address, while an empty value stays
// empty. Surrounding blanks are kept too, so the text is passed on as it is.
TEST(ControlEndpoint, HostIsTheVariableWheneverItIsSet) {
  const struct {
    std::optional<std::string> text;
    std::string host;
  } cases[] = {
      {std::nullopt, "127.0.0.1"},
      {"", ""},
      {"::1", "::1"},
      {" localhost ", " localhost "},
  };
  for (const auto& c : cases) {
    ScopedEnvironment host("KIVO_HOST", c.text);
    EXPECT_EQ(ControlEndpoint::fromEnvironment().host, c.host) << c.text.value_or("(unset)");
  }
}

TEST(ControlEndpoint, AnEmptyHostFailsToResolveInsteadOfBindingEveryInterface) {
  ScopedEnvironment host("KIVO_HOST", "");
  // Port 0 lets the system pick a free port, so a port already in use cannot be the cause of the
  // failure expected below.
  ScopedEnvironment port("KIVO_PORT", "0");
  const ControlEndpoint endpoint = ControlEndpoint::fromEnvironment();
  KivoTest::LogRecorder recorder;
  KivoApp::KivoServer server(std::make_shared<KivoTest::FakeRpcHandler>(), endpoint.host,
                             endpoint.port, recorder.log());
  server.start();
  // An empty result means the server did not start. The 30 s are an upper bound for the wait.
  EXPECT_FALSE(server.waitUntilStarted(std::chrono::seconds(30)).has_value());
  // ElementsAre also fixes the count: one error line and nothing else may be logged.
  EXPECT_THAT(
      recorder.messages(),
      testing::ElementsAre(testing::StartsWith("ERROR grpc server stopped: cannot resolve")));
  // stop() is called here on a server that never came up, so it has to cope with that state.
  server.stop();
}

}  // namespace
