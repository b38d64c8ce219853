/*
 * Runs the HTTP client against a local test server and checks what reaches the caller: status,
 * body, final address or error text. Requests mostly go through fetch(), which gathers the body in
 * a sink and counts the calls, so that a test can tell an empty body from one never handed over. A
 * response with an error status is still a response; only transport failures, limits and refusals
 * by the sink come back as errors.
 */
#include <gtest/gtest.h>

#include "http/client.hpp"
#include "support/test_server.hpp"

namespace korva::http {
namespace {

using test::Route;
using test::TestServer;
using namespace std::chrono_literals;

// The short limit lets the stall tests finish quickly, and their expected error text quotes these
// 300 milliseconds.
Options quick() {
  Options options;
  options.stall_limit = 300ms;
  return options;
}

struct Collected {
  std::expected<Response, std::string> response;
  std::string body;
  int sink_calls = 0;
};

Collected fetch(const std::string& url, const Options& options = quick()) {
  // Starts out holding an empty error, which the result of get() replaces.
  Collected out{std::unexpected(std::string()), {}, 0};
  // Returning an empty expected tells get() to carry on; an error from the sink ends the transfer.
  out.response = get(url, options, [&out](std::string_view piece) -> std::expected<void, std::string> {
    ++out.sink_calls;
    out.body.append(piece);
    return {};
  });
  return out;
}

TEST(HttpTest, StatusesAndWhetherTheBodyIsRead) {
  TestServer server;
  // 4 << 20 is 4 MiB, sent along with the 404. None of it may reach the sink.
  const std::string big(4 << 20, 'x');
  server.route("/ok", {.body = "hello"});
  server.route("/empty", {.status = 204});
  server.route("/missing", {.status = 404, .body = big});
  server.route("/not-modified", {.status = 304});
  server.route("/odd", {.status = 599, .body = "?"});

  struct Case {
    std::string path;
    long status;
    std::string status_text;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"/ok", 200, "200 OK", "hello"},
      {"/empty", 204, "204 No Content", ""},
      {"/missing", 404, "404 Not Found", ""},
      {"/not-modified", 304, "304 Not Modified", ""},
      {"/odd", 599, "599 <unknown status code>", ""},
  };
  for (const auto& item : cases) {
    const auto got = fetch(server.url(item.path));
    ASSERT_TRUE(got.response) << item.path << ": " << got.response.error();
    EXPECT_EQ(got.response->status, item.status) << item.path;
    EXPECT_EQ(got.response->status_text(), item.status_text) << item.path;
    EXPECT_EQ(got.body, item.body) << item.path;
    // Statuses outside the success range must not call the sink at all, even when the server sends
    // a body, as it does for 404 and 599.
    if (!got.response->is_success()) {
      EXPECT_EQ(got.sink_calls, 0) << item.path;
    }
  }
}

TEST(HttpTest, FollowsRedirectsWithinTheLimit) {
  TestServer server;
  server.route("/final", {.body = "landed"});
  // This hop has a relative location and a body of its own, while hop1 gives an absolute address.
  // The collected body must be that of the last response alone.
  server.route("/hop2", {.status = 302, .body = "a redirect's own body", .location = "/final"});
  server.route("/hop1", {.status = 301, .location = server.url("/hop2")});
  server.route("/loop", {.status = 302, .location = "/loop"});

  const auto followed = fetch(server.url("/hop1"));
  ASSERT_TRUE(followed.response) << followed.response.error();
  EXPECT_EQ(followed.body, "landed");
  EXPECT_EQ(followed.response->effective_url, server.url("/final"));

  Options few = quick();
  // /loop points to itself, so only the limit can end the request.
  few.max_redirects = 3;
  const auto looping = fetch(server.url("/loop"), few);
  ASSERT_FALSE(looping.response);
  EXPECT_NE(looping.response.error().find("Maximum (3) redirects followed"), std::string::npos)
      << looping.response.error();
}

TEST(HttpTest, OnlyHttpAndHttpsAreSpokenEvenAfterARedirect) {
  TestServer server;
  server.route("/to-file", {.status = 302, .location = "file:///etc/hostname"});
  // One address has a foreign scheme from the start and one gets there by a redirect; the check
  // has to cover both.
  for (const std::string& url :
       {std::string("file:///etc/hostname"), server.url("/to-file"), std::string("ftp://127.0.0.1/x")}) {
    const auto got = fetch(url);
    ASSERT_FALSE(got.response) << url;
    const auto& error = got.response.error();
#ifdef _WIN32
    // The Windows build's libcurl knows no other scheme at all: a redirect to one reads as malformed.
    EXPECT_TRUE(error.find("not supported") != std::string::npos ||
                error.find("URL using bad/illegal format") != std::string::npos)
        << url << ": " << error;
#else
    EXPECT_NE(error.find("not supported"), std::string::npos) << url << ": " << error;
#endif
    EXPECT_EQ(got.sink_calls, 0);
  }
}

TEST(HttpTest, AStalledServerFailsAfterTheWaitLimit) {
  TestServer server;
  // The two routes stall at different points: one sends nothing for 3 s, the other stops after
  // 1000 of 100000 bytes. Both must give the same error.
  server.route("/silent-head", {.body = "late", .head_delay = 3s});
  server.route("/silent-body", {.body = std::string(100000, 'b'), .stall_after = 1000});
  for (const std::string path : {"/silent-head", "/silent-body"}) {
    const auto got = fetch(server.url(path));
    ASSERT_FALSE(got.response) << path;
    EXPECT_EQ(got.response.error(), "Operation timed out: no data from the server for 300 milliseconds") << path;
  }
}

TEST(HttpTest, TransportFailuresAndLimitsAreErrors) {
  TestServer server;
  server.route("/big", {.body = std::string(10000, 'b')});
  Options small = quick();
  // The body has 10000 bytes, so the limit of 100 is passed early on.
  small.max_body_bytes = 100;
  const auto too_big = fetch(server.url("/big"), small);
  ASSERT_FALSE(too_big.response);
  EXPECT_NE(too_big.response.error().find("exceeds 100 bytes"), std::string::npos) << too_big.response.error();

  // Nothing is fetched for an address that is not absolute or that a NUL would cut short.
  const std::string address = server.url("/big");
  for (const std::string& url :
       {std::string("not a url"), std::string("localhost:8931/game.zip"), address.substr(address.find("://") + 3),
        address + std::string("\0junk", 5), std::string("")}) {
    const auto malformed = fetch(url);
    ASSERT_FALSE(malformed.response) << url;
    EXPECT_EQ(malformed.response.error(), "URL using bad/illegal format or missing URL") << url;
    EXPECT_EQ(malformed.sink_calls, 0) << url;
  }
  // Has to come before the next request, which fetches /big again and would raise the count.
  EXPECT_EQ(server.hits("/big"), 1) << "only the size-limited request reached the server";

  // The sink refuses the first piece, and its own words must come back unchanged as the error of
  // get().
  const auto refused = get(server.url("/big"), quick(), [](std::string_view) -> std::expected<void, std::string> {
    return std::unexpected(std::string("disk full"));
  });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "disk full");
}

TEST(HttpTest, ReasonPhrases) {
  EXPECT_EQ(reason_phrase(404), "Not Found");
  EXPECT_EQ(reason_phrase(418), "I'm a teapot");
  // 299 lies in the success range but has no phrase of its own.
  EXPECT_EQ(reason_phrase(299), "<unknown status code>");
}

}  // namespace
}  // namespace korva::http
