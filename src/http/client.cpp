#include "http/client.hpp"

#include <curl/curl.h>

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

struct Transfer {
  CURL* curl = nullptr;
  const Options* options = nullptr;
  const Sink* sink = nullptr;
  Clock::time_point last_activity = Clock::now();
  curl_off_t last_received = 0;
  std::uint64_t body_bytes = 0;
  bool body_started = false;
  bool refused_status = false;             // stopped because the answer is not 2xx
  std::optional<std::string> sink_error;   // stopped because the sink failed
  std::optional<std::string> limit_error;  // stopped by the stall or size limit
};

long current_status(CURL* curl) {
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

size_t on_header(char*, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  transfer->last_activity = Clock::now();
  return size * count;
}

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
  if (transfer->options->max_body_bytes && transfer->body_bytes + length > *transfer->options->max_body_bytes) {
    transfer->limit_error = "response body exceeds " + std::to_string(*transfer->options->max_body_bytes) + " bytes";
    return length == 0 ? 1 : 0;
  }
  if (!transfer->body_started) {
    transfer->body_started = true;
    if (transfer->options->on_body_start) {
      curl_off_t announced = -1;
      std::optional<std::uint64_t> content_length;
      if (curl_easy_getinfo(transfer->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK &&
          announced >= 0) {
        content_length = static_cast<std::uint64_t>(announced);
      }
      if (auto go_on = transfer->options->on_body_start(content_length); !go_on) {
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

int on_progress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
  auto* transfer = static_cast<Transfer*>(user);
  const auto now = Clock::now();
  if (received != transfer->last_received) {
    transfer->last_received = received;
    transfer->last_activity = now;
    return 0;
  }
  if (now - transfer->last_activity > transfer->options->stall_limit) {
    const auto limit_ms = transfer->options->stall_limit.count();
    transfer->limit_error =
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

}  // namespace

std::expected<Response, std::string> get(std::string_view url, const Options& options, const Sink& sink) {
  init_curl_once();
  if (!is_absolute_url(url)) return std::unexpected(std::string(curl_easy_strerror(CURLE_URL_MALFORMAT)));
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return std::unexpected(std::string("could not create an HTTP client"));
  CURL* handle = curl.get();

  Transfer transfer;
  transfer.curl = handle;
  transfer.options = &options;
  transfer.sink = &sink;

  std::unique_ptr<curl_slist, SlistDeleter> headers;
  for (const auto& line : options.headers) {
    curl_slist* extended = curl_slist_append(headers.get(), line.c_str());
    if (extended == nullptr) return std::unexpected(std::string("could not add a request header"));
    static_cast<void>(headers.release());
    headers.reset(extended);
  }

  char error_buffer[CURL_ERROR_SIZE] = {};
  const std::string url_text(url);
  const long stall_ms = static_cast<long>(options.stall_limit.count());
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(handle, CURLOPT_URL, url_text.c_str());
  curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  // A manifest URL must never make the launcher read local files or speak other protocols.
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, options.max_redirects);
  // Each wait is limited, the whole transfer is not: no CURLOPT_TIMEOUT.
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, stall_ms);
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

  if (transfer.sink_error) return std::unexpected(*transfer.sink_error);
  if (transfer.limit_error) return std::unexpected(*transfer.limit_error);
  if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && transfer.refused_status)) {
    std::string text = error_buffer[0] != '\0' ? std::string(error_buffer) : std::string(curl_easy_strerror(code));
    return std::unexpected(std::move(text));
  }

  Response response;
  response.status = current_status(handle);
  response.reason = std::string(reason_phrase(response.status));
  response.body_bytes = transfer.body_bytes;
  char* effective = nullptr;
  if (curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective != nullptr) {
    response.effective_url = effective;
  }
  return response;
}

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
