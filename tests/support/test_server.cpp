/*
 * Serves scripted answers over real HTTP on a loopback port, so a client can be tested against
 * slow, stalled, cut-off or wrongly ranged downloads. The handler picks a Route under mutex_,
 * copies it, and builds the reply from that copy after letting go of the lock. Before the way of
 * sending is chosen, answer_range may trim the copy's body. The mutex also guards the hit counts,
 * the recorded ranges and the two flags that wake_ announces: the gate opening and the shutdown.
 */
#include "support/test_server.hpp"

#include <httplib.h>

#include <algorithm>
#include <stdexcept>

namespace korva::test {
namespace {

// Ranges are answered here, not by the server library, so a route can ignore them or check If-Range.
void answer_range(const httplib::Request& request, Route& route, httplib::Response& response) {
  // The request is the server's own object; clearing its parsed ranges keeps the library from slicing again.
  const_cast<httplib::Request&>(request).ranges.clear();
  const std::string range = request.get_header_value("Range");
  // Returning early leaves the route as it is, so the client gets the whole body with status 200.
  if (route.status != 200 || route.ignores_range || !range.starts_with("bytes=")) return;
  // A different ETag means the client's partial copy belongs to another version, so it gets the
  // full body.
  if (request.has_header("If-Range") && request.get_header_value("If-Range") != route.etag) return;
  const std::string spec = range.substr(6);
  const auto dash = spec.find('-');
  // Suffix ranges such as "bytes=-5" are answered with the whole body too.
  if (dash == std::string::npos || dash == 0) return;
  // Only the start is read: "bytes=4-7" is answered from byte 4 to the end of the body.
  const std::size_t start = std::stoul(spec.substr(0, dash));
  const std::size_t size = route.body.size();
  // This also catches an empty body, for which size - 1 below would wrap around.
  if (start >= size) {
    route.status = 416;
    route.body.clear();
    response.status = 416;
    response.set_header("Content-Range", "bytes */" + std::to_string(size));
    return;
  }
  // A faulty server may answer from another byte or claim another total than the file's.
  const std::size_t from = std::min(size - 1, start + static_cast<std::size_t>(std::max(0L, route.range_shift)));
  const std::size_t total = route.range_total >= 0 ? static_cast<std::size_t>(route.range_total) : size;
  route.status = 206;
  response.status = 206;
  // With a 10-byte body, "bytes=4-" and a shift of 2, the header says "bytes 6-9/10" and 4 bytes
  // follow.
  response.set_header("Content-Range",
                      "bytes " + std::to_string(from) + "-" + std::to_string(size - 1) + "/" + std::to_string(total));
  route.body = route.body.substr(from);
  // A stall sits at a byte of the file, wherever the answer starts.
  if (route.stall_after >= 0) route.stall_after = std::max(0L, route.stall_after - static_cast<long>(start));
}

}  // namespace

TestServer::TestServer() : server_(std::make_unique<httplib::Server>()) {
  server_->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
    Route route;
    {
      std::unique_lock lock(mutex_);
      // Counted before the lookup, so requests that end in 404 show up in hits as well.
      const int earlier = hits_[request.path]++;
      ranges_[request.path].push_back(request.get_header_value("Range"));
      const auto found = routes_.find(request.path);
      if (found == routes_.end() || found->second.empty()) {
        response.status = 404;
        return;
      }
      const auto& answers = found->second;
      // The last answer repeats: with two answers, the first three requests get numbers 0, 1 and
      // 1. Copying lets answer_range change the route without touching the script.
      route = answers[std::min(static_cast<std::size_t>(earlier), answers.size() - 1)];
      // Waiting releases the mutex, so other requests and open_gate can go on. Shutdown ends the
      // wait too, or the destructor would hang on this handler.
      if (route.gated) wake_.wait(lock, [this] { return gate_open_ || stopping_; });
    }
    if (route.head_delay.count() > 0 && wait_or_stop(route.head_delay)) return;
    // Set before answer_range, which may replace it with 206 or 416.
    response.status = route.status;
    if (!route.location.empty()) response.set_header("Location", route.location);
    if (!route.etag.empty()) response.set_header("ETag", route.etag);
    answer_range(request, route, response);
    if (route.drop_after >= 0) {
      // The provider runs after this handler has returned, so it shares ownership of the bytes
      // instead of pointing into the local route.
      const auto shared = std::make_shared<std::string>(route.body);
      const auto drop_after = std::min(static_cast<std::size_t>(route.drop_after), shared->size());
      // The full size is announced although less is sent: with 10 bytes and drop_after 4, the
      // client is promised 10 and gets 4.
      response.set_content_provider(shared->size(), "application/octet-stream",
                                    [shared, drop_after](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                      if (offset < drop_after) {
                                        sink.write(shared->data() + offset, drop_after - offset);
                                        return true;
                                      }
                                      // Returning false makes the server close the connection mid-body.
                                      return false;
                                    });
      return;
    }
    const auto shared = std::make_shared<std::string>(route.body);
    if (route.piece_bytes > 0 || route.unknown_length) {
      // A slow body: one piece, then a pause, so a client sees the bytes arrive over time.
      const std::size_t piece = route.piece_bytes > 0 ? route.piece_bytes : shared->size();
      const auto delay = route.piece_delay;
      auto send = [this, shared, piece, delay](std::size_t offset, httplib::DataSink& sink) {
        if (offset >= shared->size()) return false;
        const std::size_t length = std::min(piece, shared->size() - offset);
        if (!sink.write(shared->data() + offset, length)) return false;
        // Goes on after a full pause, but gives up when the pause was cut short by shutdown.
        return !(delay.count() > 0 && wait_or_stop(delay));
      };
      if (route.unknown_length) {
        response.set_chunked_content_provider("application/octet-stream",
                                              [shared, send](std::size_t offset, httplib::DataSink& sink) {
                                                // The end has to be caught before send, which
                                                // answers false there and would break off the
                                                // transfer instead of completing it. A 10-byte body
                                                // in pieces of 4 goes out as 4, 4 and 2 bytes, then
                                                // done.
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
    // A negative value means no stall, so the body is sent in the ordinary way.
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
  // The system picks a free port, so servers in parallel tests do not collide. Binding before the
  // thread starts makes port_ known to url by the time the constructor returns.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("test server could not bind 127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The order matters: the flag is set and the sleepers woken first, so that handlers waiting on
// wake_ return and the listening thread can be joined.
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
  routes_[path] = {std::move(route)};
}

void TestServer::route_sequence(const std::string& path, std::vector<Route> answers) {
  std::lock_guard lock(mutex_);
  // The hit count is not reset, so after one earlier request to this path a new sequence starts at
  // its second answer.
  routes_[path] = std::move(answers);
}

std::vector<std::string> TestServer::ranges(const std::string& path) {
  std::lock_guard lock(mutex_);
  return ranges_[path];
}

std::string TestServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

int TestServer::hits(const std::string& path) {
  std::lock_guard lock(mutex_);
  // A request counts as soon as it arrives, even while it is held at the gate, so a test can wait
  // for the hit and then call open_gate.
  return hits_[path];
}

void TestServer::open_gate() {
  {
    std::lock_guard lock(mutex_);
    // The gate stays open from here on; gated requests that come later do not wait.
    gate_open_ = true;
  }
  wake_.notify_all();
}

// True means the server is stopping, false that the time ran out. It takes mutex_ itself, so
// callers must not hold it. Opening the gate also wakes this wait, but the predicate sends it back
// to sleep for the remaining time.
bool TestServer::wait_or_stop(std::chrono::milliseconds how_long) {
  std::unique_lock lock(mutex_);
  return wake_.wait_for(lock, how_long, [this] { return stopping_; });
}

}  // namespace korva::test
