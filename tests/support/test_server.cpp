#include "support/test_server.hpp"

#include <httplib.h>

#include <algorithm>
#include <stdexcept>

namespace korva::test {

TestServer::TestServer() : server_(std::make_unique<httplib::Server>()) {
  server_->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
    Route route;
    {
      std::unique_lock lock(mutex_);
      ++hits_[request.path];
      const auto found = routes_.find(request.path);
      if (found == routes_.end()) {
        response.status = 404;
        return;
      }
      route = found->second;
      if (route.gated) wake_.wait(lock, [this] { return gate_open_ || stopping_; });
    }
    if (route.head_delay.count() > 0 && wait_or_stop(route.head_delay)) return;
    response.status = route.status;
    if (!route.location.empty()) response.set_header("Location", route.location);
    const auto shared = std::make_shared<std::string>(route.body);
    if (route.piece_bytes > 0 || route.unknown_length) {
      // A slow body: one piece, then a pause, so a client sees the bytes arrive over time.
      const std::size_t piece = route.piece_bytes > 0 ? route.piece_bytes : shared->size();
      const auto delay = route.piece_delay;
      auto send = [this, shared, piece, delay](std::size_t offset, httplib::DataSink& sink) {
        if (offset >= shared->size()) return false;
        const std::size_t length = std::min(piece, shared->size() - offset);
        if (!sink.write(shared->data() + offset, length)) return false;
        return !(delay.count() > 0 && wait_or_stop(delay));
      };
      if (route.unknown_length) {
        response.set_chunked_content_provider("application/octet-stream",
                                              [shared, send](std::size_t offset, httplib::DataSink& sink) {
                                                if (offset >= shared->size()) {
                                                  sink.done();
                                                  return true;
                                                }
                                                return send(offset, sink);
                                              });
      } else {
        response.set_content_provider(
            shared->size(), "application/octet-stream",
            [send](std::size_t offset, std::size_t, httplib::DataSink& sink) { return send(offset, sink); });
      }
      return;
    }
    if (route.stall_after < 0) {
      if (!route.body.empty()) response.set_content(route.body, "application/octet-stream");
      return;
    }
    const auto stall_after = static_cast<std::size_t>(route.stall_after);
    response.set_content_provider(
        shared->size(), "application/octet-stream",
        [this, shared, stall_after](std::size_t offset, std::size_t, httplib::DataSink& sink) {
          if (offset < stall_after) {
            sink.write(shared->data() + offset, stall_after - offset);
            return true;
          }
          // Silence until the client gives up or the test ends.
          wait_or_stop(std::chrono::seconds(10));
          return false;
        });
  });
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("test server could not bind 127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TestServer::~TestServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

void TestServer::route(const std::string& path, Route route) {
  std::lock_guard lock(mutex_);
  routes_[path] = std::move(route);
}

std::string TestServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

int TestServer::hits(const std::string& path) {
  std::lock_guard lock(mutex_);
  return hits_[path];
}

void TestServer::open_gate() {
  {
    std::lock_guard lock(mutex_);
    gate_open_ = true;
  }
  wake_.notify_all();
}

bool TestServer::wait_or_stop(std::chrono::milliseconds how_long) {
  std::unique_lock lock(mutex_);
  return wake_.wait_for(lock, how_long, [this] { return stopping_; });
}

}  // namespace korva::test
