#pragma once
// Match server endpoints and the probe for a server that already listens.
#include <chrono>
#include <string>
#include <string_view>

namespace korva::game {

struct Endpoint {
  std::string host;
  std::string port;
};

inline constexpr std::string_view kDefaultGamePort = "7777";
inline constexpr std::chrono::milliseconds kProbeTimeout{150};

// Splits at the last ":"; without one the whole text is the host and the port is 7777.
Endpoint split_endpoint(std::string_view server);

// True when a TCP connection to address:port succeeds within the probe time-out per resolved address.
bool host_already_listening(std::string_view address, std::string_view port);

}  // namespace korva::game
