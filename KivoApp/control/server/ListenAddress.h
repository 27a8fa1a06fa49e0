// How the control server names and checks the address it listens on: the port range check that
// never narrows a 64-bit port, and the host:port text with IPv6 literals in brackets.
//
//   auto port = ListenAddress::checkedPort(70000);  // a Failure, never 4464
//   ListenAddress::format("::1", 50519) == "[::1]:50519"
#pragma once

#include <cstdint>
#include <string>

#include "KivoApp/model/Result.h"

namespace KivoApp::ListenAddress {

// `port` when it lies in 0...65535, else a Failure describing the bad number.
Result<std::uint16_t> checkedPort(std::int64_t port);

// "host:port", with the host in brackets when it is an IPv6 literal (contains ':').
std::string format(const std::string& host, std::int64_t port);

}  // namespace KivoApp::ListenAddress
