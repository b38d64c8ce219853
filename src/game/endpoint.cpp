/*
 * Splits a server endpoint into text parts and probes whether something accepts TCP connections
 * there.
 */
#include "game/endpoint.hpp"

#include "platform/net.hpp"

namespace korva::game {

// The port isn't validated: "game.test:" gives an empty port, not the default.
Endpoint split_endpoint(std::string_view server) {
  const auto colon = server.rfind(':');
  if (colon == std::string_view::npos) return {std::string(server), std::string(kDefaultGamePort)};
  return {std::string(server.substr(0, colon)), std::string(server.substr(colon + 1))};
}

bool host_already_listening(std::string_view address, std::string_view port) {
  std::string target(address);
  target += ':';
  target += port;
  // Addresses are tried in turn until one connects, so the time-outs can add up.
  for (const auto& resolved : platform::resolve_socket_addresses(target)) {
    if (platform::tcp_connect(resolved, kProbeTimeout)) return true;
  }
  return false;
}

}  // namespace korva::game
