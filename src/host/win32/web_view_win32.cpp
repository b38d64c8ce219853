// The WebView2 backend: one Win32 window, one WebView2 controller serving the app from its own scheme.
#include "host/win32/web_view_win32.hpp"

#include <shellapi.h>
#include <shobjidl.h>
#include <shlwapi.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app.hpp"
#include "host/page_bridge.hpp"
#include "host/page_events.hpp"
#include "host/win32/environment_options.hpp"
#include "host/win32/win32_executor.hpp"
#include "platform/os_error.hpp"
#include "platform/win32/wide.hpp"

namespace korva::host::win32 {
namespace {

using platform::win32::from_wide;
using platform::win32::to_wide;

constexpr const wchar_t* kWindowClass = L"KorvaLauncherWindow";
constexpr UINT kNotifyMessage = WM_APP + 2;
constexpr UINT kGameEndedMessage = WM_APP + 3;
constexpr UINT kNotifyIconId = 1;
constexpr int kIconResource = 1;
constexpr std::string_view kSdkTargetVersion = KORVA_WEBVIEW2_TARGET_VERSION;
constexpr std::string_view kRuntimeDownload = "https://developer.microsoft.com/microsoft-edge/webview2/";

std::string narrow(std::wstring_view text) { return from_wide(text).value_or(std::string()); }

std::string hresult_text(HRESULT code) {
  wchar_t* text = nullptr;
  const DWORD length =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string description = length > 0 ? narrow(std::wstring_view(text, length)) : std::string();
  ::LocalFree(text);
  while (!description.empty() &&
         (description.back() == '\n' || description.back() == '\r' || description.back() == '.')) {
    description.pop_back();
  }
  char code_text[16];
  std::snprintf(code_text, sizeof code_text, "0x%08lX", static_cast<unsigned long>(code));
  return (description.empty() ? std::string("error") : description) + " (HRESULT " + code_text + ")";
}

// Copies as much of the text as fits a fixed buffer of the shell's structures, always terminated.
template <std::size_t N>
void copy_truncated(wchar_t (&target)[N], std::wstring_view text) {
  const std::size_t count = std::min(text.size(), N - 1);
  text.copy(target, count);
  target[count] = L'\0';
}

class WebView2Backend final : public WebViewBackend {
 public:
  explicit WebView2Backend(Win32BackendOptions options) : options_(std::move(options)) {}
  WebView2Backend(const WebView2Backend&) = delete;
  WebView2Backend& operator=(const WebView2Backend&) = delete;
  ~WebView2Backend() override {
    remove_notify_icon();
    if (game_wait_ != nullptr) ::UnregisterWaitEx(game_wait_, INVALID_HANDLE_VALUE);
    for (HANDLE process : games_) ::CloseHandle(process);
  }

  std::expected<void, std::string> init() override;
  app::Executor& executor() override { return *executor_; }
  std::expected<void, std::string> run(const WindowSpec& spec, HostHooks hooks) override;
  void push_event(std::string_view name, const nlohmann::ordered_json& value) override;
  void game_started(std::uint32_t pid) override;
  bool request_attention(const AttentionAlert& alert) override;
  void explain_start_failure(std::string_view error) override {
    if (!options_.failure_dialog) return;
    const std::wstring text = start_failure_message(error, missing_runtime_);
    ::MessageBoxW(nullptr, text.c_str(), L"Korva", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
  }

 private:
  static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);

  void fail(std::string text) {
    if (!failure_) failure_ = std::move(text);
    ::PostQuitMessage(1);
  }
  void trace(std::string_view line) const {
    if (options_.trace) options_.trace(line);
  }
  [[nodiscard]] std::string app_origin() const { return spec_.scheme + "://" + spec_.host; }
  [[nodiscard]] std::string current_source() const;
  [[nodiscard]] UINT dpi() const { return window_ != nullptr ? ::GetDpiForWindow(window_) : ::GetDpiForSystem(); }
  [[nodiscard]] SIZE outer_size(int client_width, int client_height, UINT dpi) const;

  HRESULT on_environment(HRESULT result, ICoreWebView2Environment* environment);
  HRESULT on_controller(HRESULT result, ICoreWebView2Controller* controller);
  void configure_view();
  HRESULT on_resource(ICoreWebView2WebResourceRequestedEventArgs* args);
  HRESULT on_message(ICoreWebView2WebMessageReceivedEventArgs* args);
  HRESULT on_navigation(ICoreWebView2NavigationStartingEventArgs* args);
  HRESULT on_new_window(ICoreWebView2NewWindowRequestedEventArgs* args);
  void open_outside(std::wstring_view uri) const;
  void resize_view();

  void game_ended();
  void step_back_if_needed();
  void set_memory_target(COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL level);
  void remove_notify_icon();

  Win32BackendOptions options_;
  WebView2Entries entries_;
  bool missing_runtime_ = false;
  std::unique_ptr<Win32Executor> executor_;
  WindowSpec spec_;
  HostHooks hooks_;
  HWND window_ = nullptr;
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> view_;
  std::optional<std::string> failure_;
  std::vector<HANDLE> games_;
  HANDLE game_wait_ = nullptr;
  bool stepped_back_ = false;
  bool notify_icon_ = false;
};

std::expected<void, std::string> WebView2Backend::init() {
  // WebView2 objects live in a single-threaded apartment on the thread that makes them.
  const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(com)) return std::unexpected("could not initialise COM: " + hresult_text(com));
  auto entries = options_.load();
  if (!entries) {
    missing_runtime_ = true;
    return std::unexpected(entries.error());
  }
  entries_ = *entries;
  CoTaskString version;
  const HRESULT found = entries_.available_version(nullptr, version.put());
  if (FAILED(found) || version.view().empty()) {
    missing_runtime_ = true;
    return std::unexpected("the WebView2 runtime is not installed" +
                           (FAILED(found) ? " (" + hresult_text(found) + ")" : std::string()));
  }
  // Notifications and the taskbar group the launcher under the identity its shortcut carries.
  ::SetCurrentProcessExplicitAppUserModelID(L"com.korva.launcher");
  executor_ = std::make_unique<Win32Executor>();
  return {};
}

SIZE WebView2Backend::outer_size(int client_width, int client_height, UINT for_dpi) const {
  RECT rect{0, 0, ::MulDiv(client_width, static_cast<int>(for_dpi), USER_DEFAULT_SCREEN_DPI),
            ::MulDiv(client_height, static_cast<int>(for_dpi), USER_DEFAULT_SCREEN_DPI)};
  ::AdjustWindowRectExForDpi(&rect, WS_OVERLAPPEDWINDOW, FALSE, 0, for_dpi);
  return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

std::expected<void, std::string> WebView2Backend::run(const WindowSpec& spec, HostHooks hooks) {
  spec_ = spec;
  hooks_ = std::move(hooks);

  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = window_proc;
  window_class.hInstance = instance;
  window_class.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  window_class.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(kIconResource));
  window_class.hIconSm = window_class.hIcon;
  window_class.lpszClassName = kWindowClass;
  if (::RegisterClassExW(&window_class) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return std::unexpected("could not register the window class: " + platform::last_os_error_text());
  }
  const SIZE size = outer_size(spec_.window.width, spec_.window.height, ::GetDpiForSystem());
  const std::wstring title = to_wide(spec_.window.title);
  window_ = ::CreateWindowExW(0, kWindowClass, title.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                              size.cx, size.cy, nullptr, nullptr, instance, this);
  if (window_ == nullptr) return std::unexpected("could not create the window: " + platform::last_os_error_text());
  // Placed by the system, then sized so the client area is exactly the configured size for the
  // monitor it landed on (the frame a system draws can differ from what AdjustWindowRect predicts).
  const UINT window_dpi = dpi();
  RECT frame{};
  RECT client{};
  ::GetWindowRect(window_, &frame);
  ::GetClientRect(window_, &client);
  const int want_width = ::MulDiv(spec_.window.width, static_cast<int>(window_dpi), USER_DEFAULT_SCREEN_DPI);
  const int want_height = ::MulDiv(spec_.window.height, static_cast<int>(window_dpi), USER_DEFAULT_SCREEN_DPI);
  if (client.right != want_width || client.bottom != want_height) {
    ::SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left + want_width - client.right,
                   frame.bottom - frame.top + want_height - client.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ::ShowWindow(window_, SW_SHOWNORMAL);
  ::UpdateWindow(window_);

  EnvironmentSettings settings;
  settings.scheme = to_wide(spec_.scheme);
  settings.allowed_origin = to_wide(app_origin());
  settings.target_browser_version = to_wide(kSdkTargetVersion);
  const auto options = make_environment_options(settings);
  const std::wstring data_dir = spec_.data_dir.empty() ? std::wstring() : spec_.data_dir.wstring();
  // Environment and controller come back through the message loop below.
  const HRESULT started = entries_.create_environment(
      nullptr, data_dir.empty() ? nullptr : data_dir.c_str(), options.Get(),
      make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
          IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
          [this](HRESULT result, ICoreWebView2Environment* environment) { return on_environment(result, environment); })
          .Get());
  if (FAILED(started)) fail("could not create the WebView2 environment: " + hresult_text(started));

  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  if (controller_) controller_->Close();
  view_.Reset();
  controller_.Reset();
  environment_.Reset();
  if (failure_) return std::unexpected(*failure_);
  return {};
}

HRESULT WebView2Backend::on_environment(HRESULT result, ICoreWebView2Environment* environment) {
  if (FAILED(result) || environment == nullptr) {
    fail("could not create the WebView2 environment: " + hresult_text(FAILED(result) ? result : E_POINTER));
    return S_OK;
  }
  environment_ = environment;
  const HRESULT started = environment_->CreateCoreWebView2Controller(
      window_,
      make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
          IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
          [this](HRESULT done, ICoreWebView2Controller* controller) { return on_controller(done, controller); })
          .Get());
  if (FAILED(started)) fail("could not create the web view: " + hresult_text(started));
  return S_OK;
}

HRESULT WebView2Backend::on_controller(HRESULT result, ICoreWebView2Controller* controller) {
  if (FAILED(result) || controller == nullptr) {
    fail("could not create the web view: " + hresult_text(FAILED(result) ? result : E_POINTER));
    return S_OK;
  }
  controller_ = controller;
  if (const HRESULT got = controller_->get_CoreWebView2(&view_); FAILED(got) || !view_) {
    fail("could not create the web view: " + hresult_text(FAILED(got) ? got : E_POINTER));
    return S_OK;
  }
  configure_view();
  return S_OK;
}

void WebView2Backend::configure_view() {
  ComPtr<ICoreWebView2Settings> settings;
  if (SUCCEEDED(view_->get_Settings(&settings)) && settings) {
    // As on Linux: no developer tools, no browser keys (reload, print, find), the default context menu.
    settings->put_AreDevToolsEnabled(FALSE);
    settings->put_IsStatusBarEnabled(FALSE);
    settings->put_AreHostObjectsAllowed(FALSE);
    settings->put_IsWebMessageEnabled(TRUE);
    if (auto keys = query<ICoreWebView2Settings3>(settings.Get(), IID_ICoreWebView2Settings3)) {
      keys->put_AreBrowserAcceleratorKeysEnabled(FALSE);
    }
  }
  EventRegistrationToken token{};
  const std::wstring filter = to_wide(app_origin() + "/*");
  view_->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  view_->add_WebResourceRequested(
      make_handler<ICoreWebView2WebResourceRequestedEventHandler>(
          IID_ICoreWebView2WebResourceRequestedEventHandler,
          [this](ICoreWebView2* /*sender*/, ICoreWebView2WebResourceRequestedEventArgs* args) {
            return on_resource(args);
          })
          .Get(),
      &token);
  // The top document's messages only; frames have events of their own that nobody listens to.
  view_->add_WebMessageReceived(make_handler<ICoreWebView2WebMessageReceivedEventHandler>(
                                    IID_ICoreWebView2WebMessageReceivedEventHandler,
                                    [this](ICoreWebView2* /*sender*/, ICoreWebView2WebMessageReceivedEventArgs* args) {
                                      return on_message(args);
                                    })
                                    .Get(),
                                &token);
  const auto navigation = make_handler<ICoreWebView2NavigationStartingEventHandler>(
      IID_ICoreWebView2NavigationStartingEventHandler,
      [this](ICoreWebView2* /*sender*/, ICoreWebView2NavigationStartingEventArgs* args) {
        return on_navigation(args);
      });
  view_->add_NavigationStarting(navigation.Get(), &token);
  view_->add_FrameNavigationStarting(navigation.Get(), &token);
  view_->add_NewWindowRequested(make_handler<ICoreWebView2NewWindowRequestedEventHandler>(
                                    IID_ICoreWebView2NewWindowRequestedEventHandler,
                                    [this](ICoreWebView2* /*sender*/, ICoreWebView2NewWindowRequestedEventArgs* args) {
                                      return on_new_window(args);
                                    })
                                    .Get(),
                                &token);
  // Nothing the app serves is a download; the engine's download bar never shows.
  if (auto downloads = query<ICoreWebView2_4>(view_.Get(), IID_ICoreWebView2_4)) {
    downloads->add_DownloadStarting(make_handler<ICoreWebView2DownloadStartingEventHandler>(
                                        IID_ICoreWebView2DownloadStartingEventHandler,
                                        [](ICoreWebView2* /*sender*/, ICoreWebView2DownloadStartingEventArgs* args) {
                                          args->put_Cancel(TRUE);
                                          return S_OK;
                                        })
                                        .Get(),
                                    &token);
  }
  resize_view();
  controller_->put_IsVisible(TRUE);

  // The bridge script is in place before the first document exists; then the app loads.
  const std::wstring script = to_wide(spec_.bridge_script);
  const HRESULT added = view_->AddScriptToExecuteOnDocumentCreated(
      script.c_str(), make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
                          IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                          [this](HRESULT result, LPCWSTR /*id*/) {
                            if (FAILED(result)) {
                              fail("failed to register the page bridge: " + hresult_text(result));
                              return S_OK;
                            }
                            const std::wstring start = to_wide(app_origin() + spec_.start_path);
                            if (const HRESULT went = view_->Navigate(start.c_str()); FAILED(went)) {
                              fail("could not load the interface: " + hresult_text(went));
                            }
                            controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
                            return S_OK;
                          })
                          .Get());
  if (FAILED(added)) fail("failed to register the page bridge: " + hresult_text(added));
}

std::string WebView2Backend::current_source() const {
  if (!view_) return {};
  CoTaskString source;
  if (FAILED(view_->get_Source(source.put()))) return {};
  return narrow(source.view());
}

HRESULT WebView2Backend::on_resource(ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComPtr<ICoreWebView2WebResourceRequest> request;
  CoTaskString uri_text;
  if (FAILED(args->get_Request(&request)) || !request || FAILED(request->get_Uri(uri_text.put()))) return S_OK;
  const std::string uri = narrow(uri_text.view());
  const std::string origin = app_origin();

  int status = 200;
  std::string reason = "OK";
  std::string headers;
  std::string body;
  if (origin_of(uri) != origin) {
    status = 404;
    reason = "Not Found";
    body = "unknown address " + uri;
    headers = "Content-Type: text/plain; charset=utf-8";
  } else if (auto asset = hooks_.serve(request_path_of(std::string_view(uri).substr(origin.size())))) {
    body = std::move(asset->bytes);
    headers = "Content-Type: " + asset->content_type;
  } else {
    status = 404;
    reason = "Not Found";
    body = asset.error();
    headers = "Content-Type: text/plain; charset=utf-8";
  }
  ComPtr<IStream> stream;
  stream.Attach(::SHCreateMemStream(reinterpret_cast<const BYTE*>(body.data()), static_cast<UINT>(body.size())));
  if (!stream) return E_OUTOFMEMORY;
  ComPtr<ICoreWebView2WebResourceResponse> response;
  const std::wstring wide_reason = to_wide(reason);
  const std::wstring wide_headers = to_wide(headers);
  const HRESULT made = environment_->CreateWebResourceResponse(stream.Get(), status, wide_reason.c_str(),
                                                               wide_headers.c_str(), &response);
  if (FAILED(made)) return made;
  return args->put_Response(response.Get());
}

HRESULT WebView2Backend::on_message(ICoreWebView2WebMessageReceivedEventArgs* args) {
  // The script sends {"id", "message"} as text: the id comes back beside the reply, the message goes
  // to the bridge unchanged. Anything else has no one to answer to.
  CoTaskString posted;
  if (FAILED(args->TryGetWebMessageAsString(posted.put()))) return S_OK;
  const auto envelope = nlohmann::json::parse(narrow(posted.view()), nullptr, false);
  if (!envelope.is_object() || !envelope.contains("id") || !envelope["id"].is_number_unsigned()) return S_OK;
  const std::uint64_t id = envelope["id"].get<std::uint64_t>();
  const auto message_field = envelope.find("message");
  const std::string message =
      message_field != envelope.end() && message_field->is_string() ? message_field->get<std::string>() : std::string();
  hooks_.on_message(message, current_source(), [this, id](std::string reply) {
    // A posted reply reaches whatever document is current: only the app's own hears it.
    if (!view_ || origin_of(current_source()) != app_origin()) return;
    const nlohmann::json answer{{"id", id}, {"reply", std::move(reply)}};
    const std::wstring json = to_wide(answer.dump());
    view_->PostWebMessageAsJson(json.c_str());
  });
  return S_OK;
}

HRESULT WebView2Backend::on_navigation(ICoreWebView2NavigationStartingEventArgs* args) {
  CoTaskString uri_text;
  if (FAILED(args->get_Uri(uri_text.put()))) return args->put_Cancel(TRUE);
  const std::string uri = narrow(uri_text.view());
  if (origin_of(uri) == app_origin() || uri == "about:srcdoc") return S_OK;
  // No frame ever leaves the app's origin; a web link the player followed opens in the browser.
  args->put_Cancel(TRUE);
  BOOL by_user = FALSE;
  if (SUCCEEDED(args->get_IsUserInitiated(&by_user)) && by_user != FALSE) open_outside(uri_text.view());
  return S_OK;
}

HRESULT WebView2Backend::on_new_window(ICoreWebView2NewWindowRequestedEventArgs* args) {
  // The launcher never opens a second web view; web addresses go to the system browser.
  args->put_Handled(TRUE);
  CoTaskString uri_text;
  if (SUCCEEDED(args->get_Uri(uri_text.put()))) open_outside(uri_text.view());
  return S_OK;
}

void WebView2Backend::open_outside(std::wstring_view uri) const {
  const std::string text = narrow(uri);
  if (is_web_address(text)) hooks_.open_external(text);
}

void WebView2Backend::resize_view() {
  if (!controller_) return;
  RECT bounds{};
  ::GetClientRect(window_, &bounds);
  controller_->put_Bounds(bounds);
}

void WebView2Backend::push_event(std::string_view name, const nlohmann::ordered_json& value) {
  if (!view_ || !may_hear_events(current_source(), app_origin())) return;
  const std::wstring script = to_wide(page_event_script(name, value));
  view_->ExecuteScript(script.c_str(), make_handler<ICoreWebView2ExecuteScriptCompletedHandler>(
                                           IID_ICoreWebView2ExecuteScriptCompletedHandler,
                                           [](HRESULT /*result*/, LPCWSTR /*json*/) { return S_OK; })
                                           .Get());
}

void WebView2Backend::game_started(std::uint32_t pid) {
  HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (process == nullptr) return;  // already over, or not ours to watch
  games_.push_back(process);
  // One wait for the newest game; an earlier one still running is looked at when it ends.
  if (game_wait_ != nullptr) ::UnregisterWaitEx(game_wait_, INVALID_HANDLE_VALUE);
  game_wait_ = nullptr;
  ::RegisterWaitForSingleObject(
      &game_wait_, process,
      [](void* window, BOOLEAN /*timed_out*/) { ::PostMessageW(static_cast<HWND>(window), kGameEndedMessage, 0, 0); },
      window_, INFINITE, WT_EXECUTEONLYONCE);
  trace("game watched");
  step_back_if_needed();
}

void WebView2Backend::game_ended() {
  if (game_wait_ != nullptr) ::UnregisterWaitEx(game_wait_, INVALID_HANDLE_VALUE);
  game_wait_ = nullptr;
  std::erase_if(games_, [](HANDLE process) {
    if (::WaitForSingleObject(process, 0) != WAIT_OBJECT_0) return false;
    ::CloseHandle(process);
    return true;
  });
  if (!games_.empty()) {
    ::RegisterWaitForSingleObject(
        &game_wait_, games_.back(),
        [](void* window, BOOLEAN /*timed_out*/) { ::PostMessageW(static_cast<HWND>(window), kGameEndedMessage, 0, 0); },
        window_, INFINITE, WT_EXECUTEONLYONCE);
  }
  step_back_if_needed();
}

// Steps back while a game runs and the player is elsewhere; comes back on the window or the game's end.
void WebView2Backend::step_back_if_needed() {
  if (!controller_) return;
  const bool away = !games_.empty() && ::GetForegroundWindow() != window_;
  if (away && !stepped_back_) {
    stepped_back_ = true;
    // Hidden, the page stops painting but its timers still fire, so the match watcher sees the end.
    controller_->put_IsVisible(FALSE);
    set_memory_target(COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_LOW);
    trace("stepped back");
  } else if (!away && stepped_back_) {
    stepped_back_ = false;
    set_memory_target(COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_NORMAL);
    controller_->put_IsVisible(TRUE);
    controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
    trace("came back");
  }
}

void WebView2Backend::set_memory_target(COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL level) {
  if (auto memory = query<ICoreWebView2_19>(view_.Get(), IID_ICoreWebView2_19))
    memory->put_MemoryUsageTargetLevel(level);
}

bool WebView2Backend::request_attention(const AttentionAlert& alert) {
  if (window_ == nullptr || ::GetForegroundWindow() == window_) return false;
  // The taskbar button flashes until the window comes to the front.
  FLASHWINFO flash{};
  flash.cbSize = sizeof(flash);
  flash.hwnd = window_;
  flash.dwFlags = FLASHW_TRAY | FLASHW_TIMERNOFG;
  ::FlashWindowEx(&flash);
  trace("flash");

  // The notification: a balloon of a notification-area icon that lives only until the player is back
  // (shown as a toast by current Windows). Plain text: the shell reads no markup.
  NOTIFYICONDATAW icon{};
  icon.cbSize = sizeof(icon);
  icon.hWnd = window_;
  icon.uID = kNotifyIconId;
  icon.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_INFO;
  icon.uCallbackMessage = kNotifyMessage;
  icon.hIcon = ::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kIconResource));
  if (icon.hIcon == nullptr) icon.hIcon = ::LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
  copy_truncated(icon.szTip, to_wide(spec_.window.title));
  copy_truncated(icon.szInfoTitle, to_wide(alert.title));
  copy_truncated(icon.szInfo, to_wide(alert.body.empty() ? alert.title : alert.body));
  icon.dwInfoFlags = NIIF_USER | NIIF_LARGE_ICON | (alert.kind == "match" ? 0U : NIIF_RESPECT_QUIET_TIME);
  const BOOL shown = ::Shell_NotifyIconW(notify_icon_ ? NIM_MODIFY : NIM_ADD, &icon);
  if (shown != FALSE) notify_icon_ = true;
  trace(std::string("notify ") + alert.kind + (shown != FALSE ? "" : " (no notification area)"));
  return true;
}

void WebView2Backend::remove_notify_icon() {
  if (!notify_icon_) return;
  NOTIFYICONDATAW icon{};
  icon.cbSize = sizeof(icon);
  icon.hWnd = window_;
  icon.uID = kNotifyIconId;
  ::Shell_NotifyIconW(NIM_DELETE, &icon);
  notify_icon_ = false;
}

LRESULT CALLBACK WebView2Backend::window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    static_cast<WebView2Backend*>(create->lpCreateParams)->window_ = window;
  }
  auto* backend = reinterpret_cast<WebView2Backend*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (backend == nullptr) return ::DefWindowProcW(window, message, wparam, lparam);
  return backend->handle(message, wparam, lparam);
}

LRESULT WebView2Backend::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_GETMINMAXINFO: {
      const SIZE least = outer_size(spec_.window.min_width, spec_.window.min_height, dpi());
      auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
      info->ptMinTrackSize = POINT{least.cx, least.cy};
      return 0;
    }
    case WM_DPICHANGED: {
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      ::SetWindowPos(window_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SIZE:
      resize_view();
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wparam) != WA_INACTIVE) {
        // The player is back: the calls for attention have done their work.
        FLASHWINFO flash{};
        flash.cbSize = sizeof(flash);
        flash.hwnd = window_;
        flash.dwFlags = FLASHW_STOP;
        ::FlashWindowEx(&flash);
        remove_notify_icon();
      }
      step_back_if_needed();
      break;
    case kNotifyMessage:
      if (LOWORD(lparam) == NIN_BALLOONUSERCLICK || LOWORD(lparam) == WM_LBUTTONUP) {
        if (::IsIconic(window_) != FALSE) ::ShowWindow(window_, SW_RESTORE);
        ::SetForegroundWindow(window_);
      }
      return 0;
    case kGameEndedMessage:
      game_ended();
      return 0;
    case WM_CLOSE:
      ::DestroyWindow(window_);
      return 0;
    case WM_DESTROY:
      remove_notify_icon();
      ::PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return ::DefWindowProcW(window_, message, wparam, lparam);
}

}  // namespace

std::expected<WebView2Entries, std::string> load_webview2_loader() {
  // The loader beside the launcher only: a DLL of the same name elsewhere on the search path is never used.
  std::wstring self(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    if (length == 0)
      return std::unexpected("could not find the launcher's own folder: " + platform::last_os_error_text());
    if (length < self.size()) {
      self.resize(length);
      break;
    }
    self.resize(self.size() * 2);
  }
  const std::wstring loader = self.substr(0, self.find_last_of(L"\\/") + 1) + L"WebView2Loader.dll";
  HMODULE module = ::LoadLibraryExW(loader.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (module == nullptr) {
    return std::unexpected("the WebView2 loader " + narrow(loader) +
                           " could not be loaded: " + platform::last_os_error_text());
  }
  WebView2Entries entries;
  entries.create_environment = reinterpret_cast<CreateEnvironmentEntry>(
      reinterpret_cast<void*>(::GetProcAddress(module, "CreateCoreWebView2EnvironmentWithOptions")));
  entries.available_version = reinterpret_cast<AvailableVersionEntry>(
      reinterpret_cast<void*>(::GetProcAddress(module, "GetAvailableCoreWebView2BrowserVersionString")));
  if (entries.create_environment == nullptr || entries.available_version == nullptr) {
    return std::unexpected("the WebView2 loader " + narrow(loader) + " lacks its entry points");
  }
  return entries;
}

std::wstring start_failure_message(std::string_view error, bool missing_runtime) {
  std::string text;
  if (missing_runtime) {
    text =
        "Korva needs the Microsoft Edge WebView2 Runtime, which is not installed on this computer.\n\n"
        "Install the Evergreen WebView2 Runtime from " +
        std::string(kRuntimeDownload) + " and start Korva again.";
  } else {
    text = "Korva could not open its window.";
  }
  text += "\n\nDetails: " + std::string(error);
  return to_wide(text);
}

std::unique_ptr<WebViewBackend> make_webview2_backend(Win32BackendOptions options) {
  return std::make_unique<WebView2Backend>(std::move(options));
}

}  // namespace korva::host::win32

namespace korva::host {

std::unique_ptr<WebViewBackend> make_web_view_backend() { return win32::make_webview2_backend({}); }

}  // namespace korva::host
