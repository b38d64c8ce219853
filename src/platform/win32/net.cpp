/*
 * Resolves "host:port" text to socket addresses, tests whether an address accepts a TCP connection
 * within a time limit, and owns a listening socket. Addresses travel as raw sockaddr bytes with a
 * length, and tcp_connect and TcpListener::bind copy them into an aligned sockaddr_storage before
 * use. Both get non-blocking sockets from open_socket, so connecting waits in select and draining
 * stops once the queue is empty. Winsock must be started before a socket is opened: tcp_connect
 * checks this itself, while bind relies on resolve_socket_addresses having done it.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <charconv>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/net.hpp"
#include "platform/os_error.hpp"
#include "platform/win32/wide.hpp"

namespace korva::platform {
namespace {

// Winsock is started once for the process and left running until it ends.
bool winsock_ready() {
  // The static runs its initialiser once even when threads race here. A failed start is remembered
  // too, so later calls return false without trying again.
  static const bool ready = [] {
    WSADATA data{};
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return ready;
}

std::string last_socket_error_text() { return os_error_text(::WSAGetLastError()); }

// A stream socket no child process inherits, switched to non-blocking.
SOCKET open_socket(int family) {
  const SOCKET socket = ::WSASocketW(family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (socket == INVALID_SOCKET) return INVALID_SOCKET;
  u_long non_blocking = 1;
  if (::ioctlsocket(socket, static_cast<long>(FIONBIO), &non_blocking) != 0) {
    ::closesocket(socket);
    return INVALID_SOCKET;
  }
  return socket;
}

}  // namespace

std::vector<SocketAddress> resolve_socket_addresses(std::string_view host_and_port) {
  // The last colon is the separator, so "[::1]:8080" splits into "[::1]" and "8080" despite the
  // colons in the address.
  const auto colon = host_and_port.rfind(':');
  if (colon == std::string_view::npos) return {};
  std::string_view host = host_and_port.substr(0, colon);
  const std::string_view port_text = host_and_port.substr(colon + 1);
  std::uint16_t port = 0;
  const auto [end, error] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  // The 16-bit target makes from_chars refuse 65536 and above, and the end check refuses trailing
  // text such as "80x". Port 0 passes.
  if (error != std::errc() || end != port_text.data() + port_text.size() || port_text.empty()) return {};
  // GetAddrInfoW takes an IPv6 address without brackets, so "[::1]" becomes "::1".
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (!winsock_ready()) return {};

  ADDRINFOW hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  ADDRINFOW* list = nullptr;
  // The wide call, so a non-ASCII name is resolved as the text it is.
  const std::wstring host_text = win32::to_wide(host);
  const std::wstring service = std::to_wstring(port);
  if (::GetAddrInfoW(host_text.c_str(), service.c_str(), &hints, &list) != 0) return {};
  std::vector<SocketAddress> result;
  for (const ADDRINFOW* entry = list; entry != nullptr; entry = entry->ai_next) {
    SocketAddress address;
    // An address too large for the fixed storage is skipped, since a truncated one would be
    // useless.
    if (entry->ai_addrlen > address.storage.size()) continue;
    std::memcpy(address.storage.data(), entry->ai_addr, entry->ai_addrlen);
    address.length = static_cast<std::uint32_t>(entry->ai_addrlen);
    result.push_back(address);
  }
  ::FreeAddrInfoW(list);
  return result;
}

bool tcp_connect(const SocketAddress& address, std::chrono::milliseconds timeout) {
  // The length check bounds the memcpy below, as the address comes from the caller.
  if (!winsock_ready() || address.length > sizeof(sockaddr_storage)) return false;
  sockaddr_storage storage{};
  std::memcpy(&storage, address.storage.data(), address.length);
  const SOCKET socket = open_socket(storage.ss_family);
  if (socket == INVALID_SOCKET) return false;
  bool connected = false;
  const auto* target = reinterpret_cast<const sockaddr*>(&storage);
  // A non-blocking connect normally fails at once with WSAEWOULDBLOCK while the attempt goes on;
  // another error means it is already over.
  if (::connect(socket, target, static_cast<int>(address.length)) == 0) {
    connected = true;
  } else if (::WSAGetLastError() == WSAEWOULDBLOCK) {
    // select, not WSAPoll: older Windows never reports a refused connection through WSAPoll.
    // A refusal shows in the exception set, success in the write set.
    fd_set writable;
    fd_set failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(socket, &writable);
    FD_SET(socket, &failed);
    // A negative timeout becomes zero, which makes select look once without waiting. 2500 ms is
    // split into 2 s and 500000 µs.
    const auto millis = timeout.count() < 0 ? 0 : timeout.count();
    timeval wait{static_cast<long>(millis / 1000), static_cast<long>((millis % 1000) * 1000)};
    // Winsock ignores the first argument. A result of 0 is a timeout; a refusal ends the wait
    // early but leaves the socket out of the write set, so connected stays false.
    if (::select(0, nullptr, &writable, &failed, &wait) > 0 && FD_ISSET(socket, &writable)) {
      int error = 0;
      int length = sizeof error;
      connected =
          ::getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) == 0 && error == 0;
    }
  }
  ::closesocket(socket);
  return connected;
}

// The source is left invalid so that only one listener closes the socket.
TcpListener::TcpListener(TcpListener&& other) noexcept : fd_(other.fd_) { other.fd_ = invalid; }

TcpListener& TcpListener::operator=(TcpListener&& other) noexcept {
  // Without this test a self-move would close the socket it is meant to keep.
  if (this != &other) {
    if (fd_ != invalid) ::closesocket(static_cast<SOCKET>(fd_));
    fd_ = other.fd_;
    other.fd_ = invalid;
  }
  return *this;
}

TcpListener::~TcpListener() {
  if (fd_ != invalid) ::closesocket(static_cast<SOCKET>(fd_));
}

std::expected<TcpListener, std::string> TcpListener::bind(std::string_view host_and_port) {
  const auto addresses = resolve_socket_addresses(host_and_port);
  if (addresses.empty()) return std::unexpected("cannot resolve listen address " + std::string(host_and_port));
  // Only the first resolved address is tried; the others are ignored.
  sockaddr_storage storage{};
  std::memcpy(&storage, addresses.front().storage.data(), addresses.front().length);
  TcpListener listener;
  const SOCKET socket = open_socket(storage.ss_family);
  if (socket == INVALID_SOCKET) return std::unexpected(last_socket_error_text());
  // From here the listener owns the socket, so the error return below closes it, after the error
  // text has been read.
  listener.fd_ = static_cast<Native>(socket);
  // Exclusive use: on Windows SO_REUSEADDR would let another program take over the port.
  const BOOL on = TRUE;
  ::setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on);
  if (::bind(socket, reinterpret_cast<const sockaddr*>(&storage), static_cast<int>(addresses.front().length)) != 0 ||
      ::listen(socket, 128) != 0) {
    return std::unexpected(last_socket_error_text());
  }
  return listener;
}

std::uint16_t TcpListener::port() const {
  sockaddr_storage storage{};
  int length = sizeof storage;
  // Asking the system gives the real port even when the listener was bound to port 0. A result of
  // 0 means the query failed.
  if (::getsockname(static_cast<SOCKET>(fd_), reinterpret_cast<sockaddr*>(&storage), &length) != 0) return 0;
  if (storage.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_port);
  return ntohs(reinterpret_cast<const sockaddr_in*>(&storage)->sin_port);
}

void TcpListener::drain_pending() const {
  while (true) {
    // The listening socket is non-blocking, so accept fails once no connection is waiting and the
    // loop ends. On a blocking socket it would hang here.
    const SOCKET client = ::accept(static_cast<SOCKET>(fd_), nullptr, nullptr);
    if (client == INVALID_SOCKET) return;
    ::closesocket(client);
  }
}

}  // namespace korva::platform
