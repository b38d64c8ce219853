/*
 * Resolves "host:port" text into socket addresses, probes whether a TCP connection can be made,
 * and runs a listening socket. Resolved addresses are stored as raw bytes and copied back into a
 * sockaddr_storage before use, which gives them the right type and alignment. The listener owns
 * its descriptor, with -1 meaning none, and is non-blocking so that pending connections can be
 * drained without waiting.
 */
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>

#include "platform/net.hpp"
#include "platform/os_error.hpp"

namespace korva::platform {

std::vector<SocketAddress> resolve_socket_addresses(std::string_view host_and_port) {
  // The last colon separates the port, since an IPv6 host has colons of its own: "[::1]:8080"
  // gives "[::1]" and "8080".
  const auto colon = host_and_port.rfind(':');
  if (colon == std::string_view::npos) return {};
  std::string_view host = host_and_port.substr(0, colon);
  const std::string_view port_text = host_and_port.substr(colon + 1);
  std::uint16_t port = 0;
  const auto [end, error] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  // The whole port text must be a number that fits 16 bits. "80x" stops before the end, "70000" is
  // out of range, and both give an empty list.
  if (error != std::errc() || end != port_text.data() + port_text.size() || port_text.empty()) {
    return {};
  }
  // getaddrinfo expects a bare IPv6 address, so "[::1]" becomes "::1".
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* list = nullptr;
  const std::string host_text(host);
  const std::string service = std::to_string(port);
  if (::getaddrinfo(host_text.c_str(), service.c_str(), &hints, &list) != 0) return {};
  std::vector<SocketAddress> result;
  for (const addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
    SocketAddress address;
    // An address too big for the fixed storage is left out rather than cut.
    if (entry->ai_addrlen > address.storage.size()) continue;
    std::memcpy(address.storage.data(), entry->ai_addr, entry->ai_addrlen);
    address.length = static_cast<std::uint32_t>(entry->ai_addrlen);
    result.push_back(address);
  }
  ::freeaddrinfo(list);
  return result;
}

// Only tests reachability: the socket is closed again whatever the outcome. The timeout limits the
// wait for one address.
bool tcp_connect(const SocketAddress& address, std::chrono::milliseconds timeout) {
  sockaddr_storage storage{};
  std::memcpy(&storage, address.storage.data(), address.length);
  const int fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool connected = false;
  const auto* target = reinterpret_cast<const sockaddr*>(&storage);
  if (::connect(fd, target, address.length) == 0) {
    // A non-blocking connect normally reports EINPROGRESS; poll then waits until the attempt is
    // decided or the time runs out.
    connected = true;
  } else if (errno == EINPROGRESS) {
    pollfd waiter{fd, POLLOUT, 0};
    const int ready = ::poll(&waiter, 1, static_cast<int>(timeout.count()));
    if (ready == 1) {
      int error = 0;
      socklen_t length = sizeof error;
      // A socket also becomes ready when connecting failed, so the real outcome has to be read
      // from SO_ERROR, where 0 means connected.
      connected = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }
  }
  ::close(fd);
  return connected;
}

// The source is set to -1 so that its destructor does not close the descriptor now owned here.
TcpListener::TcpListener(TcpListener&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

TcpListener& TcpListener::operator=(TcpListener&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

TcpListener::~TcpListener() {
  if (fd_ >= 0) ::close(fd_);
}

// Uses the first resolved address only. With port 0 the kernel picks a free port, which port()
// then reports.
std::expected<TcpListener, std::string> TcpListener::bind(std::string_view host_and_port) {
  const auto addresses = resolve_socket_addresses(host_and_port);
  if (addresses.empty()) {
    return std::unexpected("cannot resolve listen address " + std::string(host_and_port));
  }
  sockaddr_storage storage{};
  std::memcpy(&storage, addresses.front().storage.data(), addresses.front().length);
  TcpListener listener;
  // Stored in the listener straight away, so its destructor closes the socket on the later error
  // returns. The error text is built before that close can change errno.
  listener.fd_ = ::socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listener.fd_ < 0) return std::unexpected(last_os_error_text());
  const int on = 1;
  ::setsockopt(listener.fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (::bind(listener.fd_, reinterpret_cast<const sockaddr*>(&storage), addresses.front().length) != 0 ||
      ::listen(listener.fd_, 128) != 0) {
    return std::unexpected(last_os_error_text());
  }
  return listener;
}

std::uint16_t TcpListener::port() const {
  sockaddr_storage storage{};
  socklen_t length = sizeof storage;
  // Asks the kernel for the bound address; 0 means the query failed. The port is in network byte
  // order, hence ntohs.
  if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&storage), &length) != 0) return 0;
  if (storage.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_port);
  return ntohs(reinterpret_cast<const sockaddr_in*>(&storage)->sin_port);
}

void TcpListener::drain_pending() const {
  while (true) {
    // Accepts and closes every waiting client. Because the listening socket is non-blocking, an
    // empty queue makes accept4 fail instead of wait, which ends the loop.
    const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    ::close(client);
  }
}

}  // namespace korva::platform
