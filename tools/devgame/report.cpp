#include "report.hpp"

#include <curl/curl.h>

#include <memory>

#include "http/client.hpp"
#include "util/text.hpp"

namespace korva::devgame {
namespace {

// libcurl calls this for received chunks, so it appends; returning anything other than size *
// count would make libcurl abort the transfer as a write error.
size_t collect(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

std::string error_text(long status, const std::string& body) {
  std::string text = "HTTP " + std::to_string(status);
  // With exceptions off, a body that is not JSON parses to a discarded value, is_object() is
  // false, and the text stays at the bare status, such as HTTP 502.
  const auto parsed = nlohmann::json::parse(body, nullptr, false);
  if (parsed.is_object() && parsed.contains("error") && parsed["error"].is_string())
    text += ": " + parsed["error"].get<std::string>();
  return text;
}

}  // namespace

std::string service_base(const std::string& report_url) {
  std::string base(util::trim(report_url));
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

std::expected<std::vector<Seat>, std::string> fetch_seats(const std::string& base, const std::string& match_id,
                                                          const std::string& auth_token) {
  http::Options options;
  options.stall_limit = std::chrono::seconds(10);
  options.max_body_bytes = 4 * 1024 * 1024;
  options.headers = {"Authorization: Bearer " + auth_token, "Accept: application/json"};
  auto answer = http::get_text(base + "/matches/" + match_id, options);
  if (!answer) return std::unexpected(answer.error());
  if (!answer->response.is_success()) return std::unexpected(answer->response.status_text());
  const auto record = nlohmann::json::parse(answer->body, nullptr, false);
  if (!record.is_object() || !record.contains("participants") || !record["participants"].is_array()) {
    return std::unexpected("the match record has no participants");
  }
  std::vector<Seat> seats;
  for (const auto& p : record["participants"]) {
    // A missing key takes the default, so a participant without team is seated on team 0.
    seats.push_back({p.value("userId", ""), p.value("displayName", ""), p.value("team", 0), p.value("factionId", "")});
  }
  return seats;
}

std::expected<void, std::string> post_report(const std::string& url, const std::string& auth_token,
                                             const nlohmann::json& body) {
  // The launcher's HTTP client only reads; the one POST of the stand-in game is plain libcurl.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) return std::unexpected("cannot start a libcurl transfer");
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, &curl_slist_free_all);
  for (const std::string& line :
       {std::string("Content-Type: application/json"), "Authorization: Bearer " + auth_token}) {
    // release() hands the list over before reset() stores the returned head; with get() instead,
    // reset() would free the list it had just stored.
    headers.reset(curl_slist_append(headers.release(), line.c_str()));
  }
  const std::string payload = body.dump();
  std::string answer;
  CURL* handle = curl.get();
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  // libcurl keeps this pointer without copying, so payload must live until curl_easy_perform
  // returns. Setting it also makes the request a POST.
  curl_easy_setopt(handle, CURLOPT_POSTFIELDS, payload.c_str());
  curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(payload.size()));
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &answer);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, 10L);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT, 30L);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  // CURLE_OK means an answer arrived, whatever its status; a 404 passes here and is turned into an
  // error below.
  if (const CURLcode code = curl_easy_perform(handle); code != CURLE_OK)
    return std::unexpected(curl_easy_strerror(code));
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299) return std::unexpected(error_text(status, answer));
  return {};
}

}  // namespace korva::devgame
