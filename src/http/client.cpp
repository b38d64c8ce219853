/*
 * Performs one blocking GET on a curl easy handle and streams a 2xx body into the caller's sink.
 * fetch sets the handle up, and curl then calls on_header, on_body and on_progress from inside
 * curl_easy_perform, on the calling thread. The three share one Transfer, where they note why they
 * ended the transfer, since curl's own code says only that a callback did. fetch reads those notes
 * before curl's code and answers with a Failure or a Response; get and get_text build on it.
 */
#include "http/client.hpp"

#include "http/rate_limit.hpp"

#include <curl/curl.h>

#include <cctype>
#include <memory>
#include <mutex>

namespace korva::http {
namespace {

using Clock = std::chrono::steady_clock;

void init_curl_once() {
  // curl_global_init is not thread-safe; the first request of any thread runs it once.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// State of one request, kept on fetch's stack and handed to curl as a raw pointer, so it must
// outlive curl_easy_perform. It needs no lock: the callbacks run one after another on the thread
// that called fetch.
struct Transfer {
  CURL* curl = nullptr;
  const Options* options = nullptr;
  const Sink* sink = nullptr;
  Clock::time_point last_activity = Clock::now();
  curl_off_t last_received = 0;
  // The minimum rate's window: when it began and what had arrived by then.
  Clock::time_point window_start = Clock::now();
  curl_off_t window_received = 0;
  // Counts only the pieces the sink accepted.
  std::uint64_t body_bytes = 0;
  bool body_started = false;
  bool refused_status = false;             // stopped because the answer is not 2xx
  std::optional<std::string> sink_error;   // stopped because the sink failed
  std::optional<std::string> limit_error;  // stopped by the size limit
  std::optional<std::string> stall_error;  // stopped by the stall limit or the minimum rate
  bool too_slow = false;                   // the minimum rate, not silence, stopped it
  std::optional<std::string> stop_error;   // stopped by the caller's stop_check
  // Headers of the latest response head (redirects and interim answers start afresh).
  std::string etag;
  std::string last_modified;
  std::string content_range;
};

long current_status(CURL* curl) {
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

std::string trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return std::string(text);
}

// Only `name` is folded to lower case, so `wanted` must be given in lower case or it never
// matches.
bool name_is(std::string_view name, std::string_view wanted) {
  if (name.size() != wanted.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(name[i])) != wanted[i]) return false;
  }
  return true;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  transfer->last_activity = Clock::now();
  const std::string_view line(data, size * count);
  // A status line opens a new head. Without the clearing, a redirect's ETag would pass for the
  // final answer's whenever that one sends none.
  if (line.starts_with("HTTP/")) {
    transfer->etag.clear();
    transfer->last_modified.clear();
    transfer->content_range.clear();
  } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
    const std::string_view name = line.substr(0, colon);
    const std::string value = trimmed(line.substr(colon + 1));
    if (name_is(name, "etag")) transfer->etag = value;
    if (name_is(name, "last-modified")) transfer->last_modified = value;
    if (name_is(name, "content-range")) transfer->content_range = value;
  }
  return size * count;
}

// Any return value other than the piece's length makes curl end the transfer with
// CURLE_WRITE_ERROR. Each refusal therefore returns 0, or 1 for an empty piece, where 0 would mean
// success.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t length = size * count;
  transfer->last_activity = Clock::now();
  const long status = current_status(transfer->curl);
  if (status < 200 || status > 299) {
    // The body of a failed answer is never read; returning short ends the transfer.
    transfer->refused_status = true;
    return length == 0 ? 1 : 0;
  }
  // The piece that would cross the limit is refused whole: with a limit of 100 and 90 bytes
  // delivered, a piece of 20 makes 110 and the sink keeps its 90. A body of exactly 100 passes.
  if (transfer->options->max_body_bytes && transfer->body_bytes + length > *transfer->options->max_body_bytes) {
    transfer->limit_error = "response body exceeds " + std::to_string(*transfer->options->max_body_bytes) + " bytes";
    return length == 0 ? 1 : 0;
  }
  if (transfer->options->stop_check) {
    if (auto stop = transfer->options->stop_check()) {
      transfer->stop_error = std::move(*stop);
      return length == 0 ? 1 : 0;
    }
  }
  // The shared bandwidth limit: the body waits here, which also holds the server back.
  take_download_bytes(
      length, [transfer] { return transfer->options->stop_check && transfer->options->stop_check().has_value(); });
  if (!transfer->body_started) {
    transfer->body_started = true;
    // curl reports -1 when the server announced no length, which leaves content_length empty
    // rather than zero.
    curl_off_t announced = -1;
    std::optional<std::uint64_t> content_length;
    if (curl_easy_getinfo(transfer->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK &&
        announced >= 0) {
      content_length = static_cast<std::uint64_t>(announced);
    }
    if (transfer->options->on_body_start) {
      if (auto go_on = transfer->options->on_body_start(content_length); !go_on) {
        transfer->sink_error = go_on.error();
        return length == 0 ? 1 : 0;
      }
    }
    if (transfer->options->on_head) {
      const ResponseHead head{status, content_length, transfer->etag, transfer->last_modified, transfer->content_range};
      if (auto go_on = transfer->options->on_head(head); !go_on) {
        transfer->sink_error = go_on.error();
        return length == 0 ? 1 : 0;
      }
    }
  }
  if (auto written = (*transfer->sink)(std::string_view(data, length)); !written) {
    transfer->sink_error = written.error();
    return length == 0 ? 1 : 0;
  }
  transfer->body_bytes += length;
  return length;
}

// curl calls this regularly even when nothing arrives, which is what lets it notice silence and
// hear a stop between pieces. A non-zero return aborts the transfer.
int on_progress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
  auto* transfer = static_cast<Transfer*>(user);
  if (transfer->options->stop_check) {
    if (auto stop = transfer->options->stop_check()) {
      transfer->stop_error = std::move(*stop);
      return 1;
    }
  }
  const auto now = Clock::now();
  const Options& options = *transfer->options;
  if (options.min_bytes_per_second > 0 && now - transfer->window_start >= options.min_rate_window) {
    const auto window_ms = static_cast<std::uint64_t>(options.min_rate_window.count());
    // The window is in milliseconds, hence the division: 1024 bytes a second over 30000 ms wants
    // 30720 bytes. If `received` went from 100000 to 120000 in that window, 20000 is too little
    // and the transfer stops.
    const auto wanted = static_cast<curl_off_t>(options.min_bytes_per_second * window_ms / 1000U);
    if (received - transfer->window_received < wanted) {
      transfer->stall_error = "Operation too slow: less than " + std::to_string(options.min_bytes_per_second) +
                              " bytes per second from the server over " + std::to_string(window_ms) + " milliseconds";
      transfer->too_slow = true;
      return 1;
    }
    // Windows follow one another and do not slide: a passed check starts the next one from the
    // present count, so an early burst cannot make up for a later crawl.
    transfer->window_start = now;
    transfer->window_received = received;
  }
  // Comes before the silence test, so bytes that arrived since the last call reset the clock
  // however long ago that call was.
  if (received != transfer->last_received) {
    transfer->last_received = received;
    transfer->last_activity = now;
    return 0;
  }
  if (now - transfer->last_activity > transfer->options->stall_limit) {
    const auto limit_ms = transfer->options->stall_limit.count();
    transfer->stall_error =
        "Operation timed out: no data from the server for " + std::to_string(limit_ms) + " milliseconds";
    return 1;
  }
  return 0;
}

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Only an absolute URL is fetched: curl would otherwise guess http for "host:port/path", and a NUL
// would silently cut the text it is given. Schemes other than http and https are refused by curl itself.
bool is_absolute_url(std::string_view url) {
  if (url.find('\0') != std::string_view::npos) return false;
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), &curl_url_cleanup);
  if (!parsed) return false;
  const std::string text(url);
  return curl_url_set(parsed.get(), CURLUPART_URL, text.c_str(), 0) == CURLUE_OK;
}

// Failures of the connection itself, which a later attempt may not meet.
bool is_transient(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Drops the transient and too_slow flags; a caller that decides about retries needs fetch.
std::expected<Response, std::string> get(std::string_view url, const Options& options, const Sink& sink) {
  auto response = fetch(url, options, sink);
  if (!response) return std::unexpected(std::move(response.error().text));
  return std::move(*response);
}

// Blocks until the transfer ends. `options` and `sink` are used by pointer throughout, and their
// callbacks run on this thread before it returns.
std::expected<Response, Failure> fetch(std::string_view url, const Options& options, const Sink& sink) {
  init_curl_once();
  if (!is_absolute_url(url)) return std::unexpected(Failure{std::string(curl_easy_strerror(CURLE_URL_MALFORMAT))});
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return std::unexpected(Failure{std::string("could not create an HTTP client")});
  CURL* handle = curl.get();

  Transfer transfer;
  transfer.curl = handle;
  transfer.options = &options;
  transfer.sink = &sink;

  std::unique_ptr<curl_slist, SlistDeleter> headers;
  for (const auto& line : options.headers) {
    // On failure curl_slist_append returns null and leaves the old list alone, still owned by
    // `headers`. On success the result includes the old nodes, so the old pointer is released
    // first; a plain reset would free nodes still in use.
    curl_slist* extended = curl_slist_append(headers.get(), line.c_str());
    if (extended == nullptr) return std::unexpected(Failure{std::string("could not add a request header")});
    static_cast<void>(headers.release());
    headers.reset(extended);
  }

  // Starts out empty, so that after a failure an empty buffer shows curl wrote no details and the
  // code's general text is used instead.
  char error_buffer[CURL_ERROR_SIZE] = {};
  const std::string url_text(url);
  const long stall_ms = static_cast<long>(options.stall_limit.count());
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(handle, CURLOPT_URL, url_text.c_str());
  curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
  // Keeps curl from using signals for its timeouts, which would be unsound in a process with
  // several threads.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  // A manifest URL must never make the launcher read local files or speak other protocols.
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, options.max_redirects);
  // Each wait is limited, the whole transfer is not: no CURLOPT_TIMEOUT.
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, stall_ms);
  // curl leaves the progress callback off by default; without this line on_progress would never
  // run, and neither the stall limit nor the minimum rate would work.
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &on_progress);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
  // Larger receive pieces mean fewer sink calls on big downloads; memory stays small and fixed.
  curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, 256L * 1024L);
  if (headers) curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());

  const CURLcode code = curl_easy_perform(handle);

  // The callbacks' own reasons come first, because curl would describe these stops only as a write
  // error or an abort. Of the four, only a stall or a low rate is marked transient.
  if (transfer.stop_error) return std::unexpected(Failure{*transfer.stop_error});
  if (transfer.sink_error) return std::unexpected(Failure{*transfer.sink_error});
  if (transfer.limit_error) return std::unexpected(Failure{*transfer.limit_error});
  if (transfer.stall_error) return std::unexpected(Failure{*transfer.stall_error, true, transfer.too_slow});
  // A write error after a refused status is the expected end of a non-2xx answer. A 404 with a
  // body thus falls through to a Response with status 404 and body_bytes 0.
  if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && transfer.refused_status)) {
    std::string text = error_buffer[0] != '\0' ? std::string(error_buffer) : std::string(curl_easy_strerror(code));
    return std::unexpected(Failure{std::move(text), is_transient(code)});
  }

  Response response;
  response.status = current_status(handle);
  response.reason = std::string(reason_phrase(response.status));
  response.body_bytes = transfer.body_bytes;
  response.etag = std::move(transfer.etag);
  response.last_modified = std::move(transfer.last_modified);
  response.content_range = std::move(transfer.content_range);
  char* effective = nullptr;
  // The text belongs to the curl handle, so it is copied before the handle is cleaned up on
  // return.
  if (curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective != nullptr) {
    response.effective_url = effective;
  }
  return response;
}

// The body is gathered in the sink, so it stays empty for a non-2xx status, and a transfer that
// fails midway returns the error without the part already received.
std::expected<TextResponse, std::string> get_text(std::string_view url, const Options& options) {
  TextResponse result;
  auto response = get(url, options, [&result](std::string_view piece) -> std::expected<void, std::string> {
    result.body.append(piece);
    return {};
  });
  if (!response) return std::unexpected(response.error());
  result.response = std::move(*response);
  return result;
}

}  // namespace korva::http
