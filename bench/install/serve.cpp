// A static file server for the install benchmark: 127.0.0.1 only, files streamed from disk,
// and it ends itself after the given number of seconds.
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: serve ROOT MAX_SECONDS\n");
    return 2;
  }
  const std::filesystem::path root = argv[1];
  const int max_seconds = std::atoi(argv[2]);

  httplib::Server server;
  server.Get(R"(/([A-Za-z0-9._-]+))", [&root](const httplib::Request& request, httplib::Response& response) {
    const std::filesystem::path path = root / request.matches[1].str();
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error) {
      response.status = 404;
      return;
    }
    auto file = std::make_shared<std::ifstream>(path, std::ios::binary);
    response.set_content_provider(static_cast<std::size_t>(size), "application/octet-stream",
                                  [file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                    std::vector<char> block(std::min<std::size_t>(length, 256 * 1024));
                                    file->seekg(static_cast<std::streamoff>(offset));
                                    file->read(block.data(), static_cast<std::streamsize>(block.size()));
                                    const auto got = static_cast<std::size_t>(file->gcount());
                                    return got > 0 && sink.write(block.data(), got);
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
