#pragma once
// A loopback HTTP server for one test: fixed routes, request counts, stalls and gates; stops with its owner.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace korva::test {

struct Route {
  int status = 200;
  std::string body;
  std::string location;                      // sent as Location when set (redirects)
  std::chrono::milliseconds head_delay{0};   // silence before the response head
  long stall_after = -1;                     // byte of the body at which it stalls for good (-1: never)
  bool gated = false;                        // the head waits until open_gate()
  std::size_t piece_bytes = 0;               // send the body in pieces of this size (0: at once)
  std::chrono::milliseconds piece_delay{0};  // silence after each piece
  bool unknown_length = false;               // chunked transfer coding: no Content-Length
  std::string etag;                          // sent as ETag when set; If-Range must match it
  bool ignores_range = false;                // answers a Range request with the whole body
  long drop_after = -1;                      // bytes sent before the connection is closed (-1: never)
  long range_shift = 0;                      // answers a range from this many bytes past the one asked for
  long range_total = -1;                     // the total a range answer claims (-1: the body's size)
};

class TestServer {
 public:
  TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;
  ~TestServer();

  void route(const std::string& path, Route route);
  // The n-th request of the path gets the n-th answer; the last one answers all later requests.
  void route_sequence(const std::string& path, std::vector<Route> answers);
  // The Range header of every request of the path so far, in order ("" for none).
  [[nodiscard]] std::vector<std::string> ranges(const std::string& path);
  [[nodiscard]] std::string url(const std::string& path) const;
  [[nodiscard]] int hits(const std::string& path);
  [[nodiscard]] int port() const { return port_; }
  void open_gate();

 private:
  bool wait_or_stop(std::chrono::milliseconds how_long);

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  bool gate_open_ = false;
  std::map<std::string, std::vector<Route>> routes_;
  std::map<std::string, std::vector<std::string>> ranges_;
  std::map<std::string, int> hits_;
};

}  // namespace korva::test
