// Development aid for screenshots and start-up timing under Xvfb:
//   korva-xprobe shot OUT.png          saves the whole screen as PNG
//   korva-xprobe wait-painted MS       waits until the screen shows rendered text and prints the
//                                      monotonic clock (ns) at that moment; exit 1 on time-out
//   korva-xprobe cover MS              covers the screen with a focused window for MS milliseconds,
//                                      as a game in front of the launcher does; prints "ready"
#include <gdk/gdk.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <unordered_set>

namespace {

GdkPixbuf* grab_screen() {
  GdkWindow* root = gdk_get_default_root_window();
  return gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
}

// Rendered text brings anti-aliased edges, so a painted page shows many distinct colours while an
// empty or single-colour window shows very few.
std::size_t distinct_colours(GdkPixbuf* image, std::size_t enough) {
  const int width = gdk_pixbuf_get_width(image);
  const int height = gdk_pixbuf_get_height(image);
  const int stride = gdk_pixbuf_get_rowstride(image);
  const int channels = gdk_pixbuf_get_n_channels(image);
  const guchar* pixels = gdk_pixbuf_read_pixels(image);
  std::unordered_set<std::uint32_t> seen;
  for (int y = 0; y < height; y += 2) {
    const guchar* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      const guchar* p = row + static_cast<std::ptrdiff_t>(x) * channels;
      seen.insert((std::uint32_t{p[0]} << 16U) | (std::uint32_t{p[1]} << 8U) | std::uint32_t{p[2]});
      if (seen.size() >= enough) return seen.size();
    }
  }
  return seen.size();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || !gdk_init_check(&argc, &argv)) {
    std::fputs("usage: korva-xprobe shot OUT.png | wait-painted TIMEOUT_MS | cover MS (needs a display)\n", stderr);
    return 2;
  }
  const std::string mode = argv[1];
  if (mode == "shot") {
    GdkPixbuf* image = grab_screen();
    GError* error = nullptr;
    const bool saved = image != nullptr && gdk_pixbuf_save(image, argv[2], "png", &error, nullptr);
    if (!saved) std::fprintf(stderr, "korva-xprobe: %s\n", error != nullptr ? error->message : "no screen image");
    return saved ? 0 : 1;
  }
  if (mode == "wait-painted") {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::stol(argv[2]));
    std::puts("ready");
    std::fflush(stdout);
    while (std::chrono::steady_clock::now() < deadline) {
      GdkPixbuf* image = grab_screen();
      const bool painted = image != nullptr && distinct_colours(image, 64) >= 64;
      if (image != nullptr) g_object_unref(image);
      if (painted) {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        std::printf("%lld\n",
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
        return 0;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 1;
  }
  if (mode == "cover") {
    GdkWindow* root = gdk_get_default_root_window();
    GdkWindowAttr attributes{};
    attributes.width = gdk_window_get_width(root);
    attributes.height = gdk_window_get_height(root);
    attributes.wclass = GDK_INPUT_OUTPUT;
    attributes.window_type = GDK_WINDOW_TOPLEVEL;
    attributes.event_mask = GDK_FOCUS_CHANGE_MASK;
    GdkWindow* cover = gdk_window_new(nullptr, &attributes, 0);
    gdk_window_show(cover);
    gdk_window_raise(cover);
    gdk_window_focus(cover, GDK_CURRENT_TIME);
    gdk_display_sync(gdk_display_get_default());
    std::puts("ready");
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(std::stol(argv[2])));
    gdk_window_destroy(cover);
    return 0;
  }
  std::fputs("unknown mode\n", stderr);
  return 2;
}
