// A static file server for the install benchmark: 127.0.0.1 only, files streamed from disk (ranges
// too, with an ETag), and it ends itself after the given number of seconds. With a third argument it
// appends "PATH RANGE BYTES" to that file for every answer, BYTES being the body bytes it sent.
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <memory>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: serve ROOT MAX_SECONDS [SERVED_LOG]\n");
    return 2;
  }
  const std::filesystem::path root = argv[1];
  const int max_seconds = std::atoi(argv[2]);
  static std::FILE* served_log = argc == 4 ? std::fopen(argv[3], "a") : nullptr;
  static std::mutex log_mutex;
  // Counts what one answer sent; the line is written when the server drops the answer.
  struct Tally {
    std::string line;
    std::size_t bytes = 0;
    ~Tally() {
      if (served_log == nullptr) return;
      const std::lock_guard held(log_mutex);
      std::fprintf(served_log, "%s %zu\n", line.c_str(), bytes);
      std::fflush(served_log);
    }
  };

  httplib::Server server;
  server.Get(R"(/([A-Za-z0-9._-]+))", [&root](const httplib::Request& request, httplib::Response& response) {
    const std::filesystem::path path = root / request.matches[1].str();
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error) {
      response.status = 404;
      return;
    }
    const auto modified = std::filesystem::last_write_time(path, error).time_since_epoch().count();
    response.set_header("ETag", "\"" + std::to_string(size) + "-" + std::to_string(modified) + "\"");
    auto file = std::make_shared<std::ifstream>(path, std::ios::binary);
    const std::string range = request.get_header_value("Range");
    auto tally = std::make_shared<Tally>();
    tally->line = request.path + " " + (range.empty() ? "-" : range);
    response.set_content_provider(static_cast<std::size_t>(size), "application/octet-stream",
                                  [file, tally](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                    std::vector<char> block(std::min<std::size_t>(length, 256 * 1024));
                                    file->seekg(static_cast<std::streamoff>(offset));
                                    file->read(block.data(), static_cast<std::streamsize>(block.size()));
                                    const auto got = static_cast<std::size_t>(file->gcount());
                                    if (got == 0 || !sink.write(block.data(), got)) return false;
                                    tally->bytes += got;
                                    return true;
                                  });
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0) return 1;
  std::printf("%d\n", port);
  std::fflush(stdout);
  std::thread([&server, max_seconds] {
    std::this_thread::sleep_for(std::chrono::seconds(max_seconds));
    server.stop();
  }).detach();
  server.listen_after_bind();
  std::_Exit(0);
}
