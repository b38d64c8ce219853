#pragma once
// A stand-in WebView2 runtime: just enough of the SDK's objects to record what the host does with
// them and to drive it (navigations, resource requests, page messages) from a test, on its UI thread.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/win32/web_view_win32.hpp"

namespace korva::host::win32::fake {

struct ServedResponse {
  std::string uri;
  int status = 0;
  std::string headers;
  std::string body;
};

struct SchemeSeen {
  std::string name;
  bool secure = false;
  bool authority = false;
  std::vector<std::string> allowed_origins;
};

// What the host did, and how the runtime should behave. One runtime per test, reset by `start`.
struct Runtime {
  // Behaviour
  HRESULT version_result = S_OK;
  HRESULT controller_result = S_OK;
  std::function<void()> on_loaded;  // once, after the first document of the app has been served

  // Record
  std::string user_data_folder;
  std::string target_version;
  std::vector<SchemeSeen> schemes;
  HWND parent = nullptr;
  RECT bounds{};
  bool visible = false;
  bool closed = false;
  int focus_moves = 0;
  std::map<std::string, bool> settings;
  std::vector<std::string> filters;
  std::string document_script;
  std::string source;
  std::vector<std::string> navigations;  // "allowed URI" or "cancelled URI"
  std::vector<ServedResponse> served;
  std::vector<std::string> posted;    // PostWebMessageAsJson
  std::vector<std::string> executed;  // ExecuteScript
  std::vector<int> memory_levels;
  bool new_window_handled = false;
};

Runtime& runtime();
// A fresh runtime and the entry points that reach it.
WebView2Entries start();

// Driving the page, on the UI thread once loaded.
void navigate(const std::string& uri, bool user_initiated, bool frame);
void request(const std::string& uri);
void post_string(const std::string& text);
void post_json_object();  // a message that is no string: TryGetWebMessageAsString fails
void open_new_window(const std::string& uri);
// Runs `work` from the UI thread's loop after `ms` milliseconds.
void later(unsigned ms, std::function<void()> work);

}  // namespace korva::host::win32::fake
