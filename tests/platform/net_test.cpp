/*
 * Checks address resolution and TCP connects, using a listener on the loopback address so that no
 * outside host is needed.
 */
#include <gtest/gtest.h>

#include "platform/net.hpp"

namespace korva::platform {
namespace {

using namespace std::chrono_literals;

TEST(Net, ConnectSucceedsOnlyWhileSomethingListens) {
  // Port 0 lets the system choose a free port, which avoids clashes with other programs; the real
  // number is then read from the listener.
  auto listener = TcpListener::bind("127.0.0.1:0");
  ASSERT_TRUE(listener) << listener.error();
  const std::string target = "127.0.0.1:" + std::to_string(listener->port());
  const auto addresses = resolve_socket_addresses(target);
  ASSERT_EQ(addresses.size(), 1U);
  EXPECT_TRUE(tcp_connect(addresses.front(), 150ms));

  *listener = TcpListener();
  // Assigning an empty listener over the old one has closed its socket, so the same address must
  // now refuse the connection.
  EXPECT_FALSE(tcp_connect(addresses.front(), 150ms));
}

TEST(Net, ResolutionTable) {
  struct Case {
    const char* text;
    std::size_t at_least;
    std::size_t at_most;
  };
  // Each row gives a range and not a count because localhost may resolve to IPv4, IPv6 or both.
  // Bad input is expected to give an empty list, not an error.
  const Case cases[] = {
      {"127.0.0.1:7777", 1, 1}, {"[::1]:7777", 1, 1},
      {"::1:7777", 1, 1},                                   // everything before the last colon is the host
      {"localhost:7777", 1, 4}, {"127.0.0.1", 0, 0},        // no port
      {"127.0.0.1:", 0, 0},     {"127.0.0.1:70000", 0, 0},  // port out of range
      {"127.0.0.1:77a", 0, 0},  {"no-such-host.invalid:7777", 0, 0},
  };
  for (const auto& [text, at_least, at_most] : cases) {
    const auto count = resolve_socket_addresses(text).size();
    EXPECT_GE(count, at_least) << text;
    EXPECT_LE(count, at_most) << text;
  }
}

}  // namespace
}  // namespace korva::platform
