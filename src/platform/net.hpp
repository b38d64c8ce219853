#pragma once
// Name resolution and a bounded TCP connect, for probing whether something already listens.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace korva::platform {

// A resolved socket address, kept as raw bytes so this header needs no OS headers.
struct SocketAddress {
  std::array<std::byte, 128> storage{};
  std::uint32_t length = 0;
};

// Resolves "host:port" (a bracketed IPv6 literal allowed as host) with the system resolver.
// Empty when the text has no valid port or the name does not resolve.
std::vector<SocketAddress> resolve_socket_addresses(std::string_view host_and_port);

// Tries one TCP connection within the time-out and closes it at once; true when it was accepted.
bool tcp_connect(const SocketAddress& address, std::chrono::milliseconds timeout);

// A listening TCP socket; the kernel completes connections into its backlog without accept().
class TcpListener {
 public:
  TcpListener() = default;
  TcpListener(TcpListener&& other) noexcept;
  TcpListener& operator=(TcpListener&& other) noexcept;
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;
  ~TcpListener();

  // Binds and listens on "host:port" (port 0 picks a free one); the error is the OS text.
  static std::expected<TcpListener, std::string> bind(std::string_view host_and_port);

  [[nodiscard]] std::uint16_t port() const;
  // Accepts and closes pending connections so the backlog never fills.
  void drain_pending() const;

 private:
#ifdef _WIN32
  using Native = std::uintptr_t;  // a SOCKET, 64 bits wide
  static constexpr Native invalid = ~Native{0};
#else
  using Native = int;
  static constexpr Native invalid = -1;
#endif
  Native fd_ = invalid;
};

}  // namespace korva::platform
