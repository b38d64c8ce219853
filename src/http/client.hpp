#pragma once
// One HTTP GET per call over libcurl, streaming the body into a sink; http and https only.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korva::http {

// What a 2xx answer says of itself before its body: status, announced length, validators and range.
struct ResponseHead {
  long status = 0;
  std::optional<std::uint64_t> content_length;
  std::string etag;
  std::string last_modified;
  std::string content_range;
};

struct Options {
  // The longest wait for the server: connecting, the response head and each further piece of body.
  std::chrono::milliseconds stall_limit{std::chrono::seconds(30)};
  // A body slower than this many bytes a second, averaged over the window, counts as stalled too
  // (a server dripping a byte now and then never trips the stall limit); 0: no floor.
  std::uint64_t min_bytes_per_second = 0;
  std::chrono::milliseconds min_rate_window{std::chrono::seconds(30)};
  // Redirects followed before the request fails.
  long max_redirects = 10;
  // Bodies longer than this fail the request; none means no limit.
  std::optional<std::uint64_t> max_body_bytes;
  // Extra request header lines ("Name: value").
  std::vector<std::string> headers;
  // Called once before the first body piece of a 2xx answer reaches the sink, with the announced
  // length when the server gave one; an error stops the transfer and becomes its result.
  std::function<std::expected<void, std::string>(std::optional<std::uint64_t> content_length)> on_body_start;
  // Called once before the first body piece of a 2xx answer, after on_body_start; an error stops the
  // transfer and becomes its result.
  std::function<std::expected<void, std::string>(const ResponseHead& head)> on_head;
  // Asked at every receive and while waiting for the server; a text stops the transfer and becomes
  // its error (a pause or cancel of the caller's).
  std::function<std::optional<std::string>()> stop_check;
};

// Receives the body of a 2xx answer piece by piece; an error stops the transfer and becomes its result.
using Sink = std::function<std::expected<void, std::string>(std::string_view piece)>;

struct Response {
  long status = 0;
  std::string reason;         // the standard phrase of the status, or "<unknown status code>"
  std::string effective_url;  // where the last redirect led
  std::uint64_t body_bytes = 0;
  // Validators and the range of the final answer, as sent; empty when absent.
  std::string etag;
  std::string last_modified;
  std::string content_range;

  [[nodiscard]] bool is_success() const { return status >= 200 && status <= 299; }
  // "404 Not Found"
  [[nodiscard]] std::string status_text() const;
};

// Sends GET to the URL and follows redirects. A 2xx body goes to the sink; any other status is
// answered without reading its body. The error is the transport's description or the sink's error.
std::expected<Response, std::string> get(std::string_view url, const Options& options, const Sink& sink);

// A failed transfer, and whether trying again may help: a refused, reset or dropped connection or a
// stalled server is transient; a malformed URL, a refused protocol or the sink's own error is not.
struct Failure {
  std::string text;
  bool transient = false;
  bool too_slow = false;  // the body fell below the minimum rate
};
std::expected<Response, Failure> fetch(std::string_view url, const Options& options, const Sink& sink);

// The same, collecting the body of a 2xx answer in memory (small bodies only: set max_body_bytes).
struct TextResponse {
  Response response;
  std::string body;
};
std::expected<TextResponse, std::string> get_text(std::string_view url, const Options& options);

// The standard reason phrase of a status code, or "<unknown status code>".
std::string_view reason_phrase(long status);

}  // namespace korva::http
