/*
 * Plays the WebView2 runtime with in-process COM objects, so that the host code can be driven
 * without a browser. start() makes a fresh Runtime and returns two entry points, through which the
 * host creates the environment, the controller and the view. Completions go through later(), which
 * uses a thread timer, so they arrive only while the thread runs a message loop. What the host
 * sets or sends is recorded in current, and most of the handlers it registers are kept on the
 * view. The event functions at the end invoke those handlers through the_view, and do nothing
 * while there is no view.
 */
#include "fake_webview2.hpp"

#include <shlwapi.h>

#include <memory>

#include "platform/win32/wide.hpp"
#include "webview2_stubs.hpp"

namespace korva::host::win32::fake {
namespace {

using platform::win32::from_wide;
using platform::win32::to_wide;

// Null becomes empty text and text that cannot be converted becomes "?", so a record is made in
// either case.
std::string narrow(LPCWSTR text) { return text != nullptr ? from_wide(text).value_or("?") : std::string(); }

// IUnknown for one stub: answers every IID in `iids` with itself.
template <class Stub>
class Com : public Stub {
 public:
  // Keeps pointers, not copies, so the IIDs must outlive the object. Each stub has to list every
  // interface version it answers for; one left out is refused with E_NOINTERFACE.
  explicit Com(std::vector<const IID*> iids) : iids_(std::move(iids)) {}
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  virtual ~Com() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    bool known = IsEqualIID(riid, IID_IUnknown);
    for (const IID* iid : iids_) known = known || IsEqualIID(riid, *iid);
    if (!known) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    *object = static_cast<Stub*>(this);
    // A successful query gives the caller a reference of its own, which it must release.
    this->AddRef();
    return S_OK;
  }
  // The count is a plain integer, so these objects must stay on one thread.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is copied first because refs_ no longer exists after the delete.
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 private:
  std::vector<const IID*> iids_;
  // A new object starts with one reference, which belongs to its creator; make() takes it over.
  ULONG refs_ = 1;
};

// Hands out a reference as a getter does.
template <class T, class Interface>
HRESULT hand_out(const ComPtr<T>& object, Interface** out) {
  // A null object is handed out as null with S_OK; only a missing out pointer is an error.
  if (out == nullptr) return E_POINTER;
  *out = object.Get();
  if (*out != nullptr) (*out)->AddRef();
  return S_OK;
}

template <class T, class... Args>
ComPtr<T> make(Args&&... args) {
  ComPtr<T> object;
  // Attach takes over the reference the object was born with. Assigning the pointer would add a
  // second one, and the object would never be freed.
  object.Attach(new T(std::forward<Args>(args)...));
  return object;
}

// Null until the first start(); the stubs and event functions below use it without a check.
Runtime* current = nullptr;
// Work waiting for its timer, by timer id. Dropping an entry cancels the work even if its timer
// still fires.
std::map<UINT_PTR, std::function<void()>> timers;

class Settings final : public Com<ICoreWebView2Settings3Stub> {
 public:
  Settings() : Com({&IID_ICoreWebView2Settings, &IID_ICoreWebView2Settings2, &IID_ICoreWebView2Settings3}) {}
  HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL value) override { return set("devtools", value); }
  HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL value) override { return set("status bar", value); }
  HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL value) override { return set("host objects", value); }
  HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL value) override { return set("web messages", value); }
  HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL value) override {
    return set("accelerator keys", value);
  }

 private:
  static HRESULT set(const char* name, BOOL value) {
    // Only settings the host really puts get an entry, so a test can tell "set to false" from
    // "never set".
    current->settings[name] = value != FALSE;
    return S_OK;
  }
};

class Request final : public Com<ICoreWebView2WebResourceRequestStub> {
 public:
  explicit Request(std::string uri) : Com({&IID_ICoreWebView2WebResourceRequest}), uri_(std::move(uri)) {}
  // The caller of a COM string getter frees the string, so it gets a copy rather than a pointer
  // into uri_.
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return co_task_copy(to_wide(uri_), uri); }

 private:
  std::string uri_;
};

class Response final : public Com<ICoreWebView2WebResourceResponseStub> {
 public:
  explicit Response(ServedResponse record) : Com({&IID_ICoreWebView2WebResourceResponse}), served(std::move(record)) {}
  ServedResponse served;
};

class ResourceArgs final : public Com<ICoreWebView2WebResourceRequestedEventArgsStub> {
 public:
  explicit ResourceArgs(std::string uri)
      : Com({&IID_ICoreWebView2WebResourceRequestedEventArgs}), request_(make<Request>(std::move(uri))) {}
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
    return hand_out(request_, request);
  }
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override {
    // The ComPtr holds its own reference, so the response survives after the handler has released
    // the host's.
    response_ = response;
    return S_OK;
  }
  // The cast holds only for responses made by Environment::CreateWebResourceResponse, which builds
  // this type.
  [[nodiscard]] Response* response() const { return static_cast<Response*>(response_.Get()); }

 private:
  ComPtr<ICoreWebView2WebResourceRequest> request_;
  ComPtr<ICoreWebView2WebResourceResponse> response_;
};

class NavigationArgs final : public Com<ICoreWebView2NavigationStartingEventArgsStub> {
 public:
  NavigationArgs(std::string uri, bool user)
      : Com({&IID_ICoreWebView2NavigationStartingEventArgs}), uri_(std::move(uri)), user_(user) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return co_task_copy(to_wide(uri_), uri); }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* user) override {
    *user = user_ ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
    // navigate() reads this after the handler has returned, to decide whether the navigation goes
    // on.
    cancelled = cancel != FALSE;
    return S_OK;
  }
  bool cancelled = false;

 private:
  std::string uri_;
  bool user_;
};

class NewWindowArgs final : public Com<ICoreWebView2NewWindowRequestedEventArgsStub> {
 public:
  explicit NewWindowArgs(std::string uri)
      : Com({&IID_ICoreWebView2NewWindowRequestedEventArgs}), uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return co_task_copy(to_wide(uri_), uri); }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
    current->new_window_handled = handled != FALSE;
    return S_OK;
  }

 private:
  std::string uri_;
};

class MessageArgs final : public Com<ICoreWebView2WebMessageReceivedEventArgsStub> {
 public:
  MessageArgs(std::string text, bool is_string)
      : Com({&IID_ICoreWebView2WebMessageReceivedEventArgs}), text_(std::move(text)), is_string_(is_string) {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override {
    // The source is the address of the top document at the time of the call, not an address
    // carried by the message.
    return co_task_copy(to_wide(current->source), source);
  }
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* value) override {
    // A message that is not a string gives null and an error, so the host must check the result
    // before using the text.
    if (!is_string_) {
      *value = nullptr;
      return E_INVALIDARG;
    }
    return co_task_copy(to_wide(text_), value);
  }

 private:
  std::string text_;
  bool is_string_;
};

class WebView final : public Com<ICoreWebView2_19Stub> {
 public:
  WebView()
      : Com({&IID_ICoreWebView2, &IID_ICoreWebView2_2, &IID_ICoreWebView2_3, &IID_ICoreWebView2_4, &IID_ICoreWebView2_5,
             &IID_ICoreWebView2_6, &IID_ICoreWebView2_7, &IID_ICoreWebView2_8, &IID_ICoreWebView2_9,
             &IID_ICoreWebView2_10, &IID_ICoreWebView2_11, &IID_ICoreWebView2_12, &IID_ICoreWebView2_13,
             &IID_ICoreWebView2_14, &IID_ICoreWebView2_15, &IID_ICoreWebView2_16, &IID_ICoreWebView2_17,
             &IID_ICoreWebView2_18, &IID_ICoreWebView2_19}) {}

  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override {
    return hand_out(settings_, settings);
  }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override { return co_task_copy(to_wide(current->source), uri); }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    const std::string target = narrow(uri);
    // Navigate returns before anything happens, so the address is copied into the work; the
    // caller's pointer may be gone by then. The navigation counts as started by the host and in
    // the top frame.
    later(0, [target] { navigate(target, false, false); });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(const LPCWSTR uri,
                                                          const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override {
    current->filters.push_back(narrow(uri) + (context == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL ? " all" : " some"));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                                                     EventRegistrationToken* /*token*/) override {
    // There is one slot per event, so a second registration replaces the first. The token is left
    // unwritten, here and in the other add methods.
    resource = handler;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                   EventRegistrationToken* /*token*/) override {
    message = handler;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                   EventRegistrationToken* /*token*/) override {
    navigation = handler;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                        EventRegistrationToken* /*token*/) override {
    frame_navigation = handler;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                   EventRegistrationToken* /*token*/) override {
    new_window = handler;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler* /*handler*/,
                                                 EventRegistrationToken* /*token*/) override {
    // Only the fact of registration is noted. The handler is not kept, so this fake cannot raise a
    // download.
    current->settings["download handler"] = true;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override {
    // The script is stored but not run, and a later one replaces it.
    current->document_script = narrow(script);
    // Holds a reference until the timer fires, since the host may release its own as soon as this
    // call returns. Here the handler must not be null.
    ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler> done(handler);
    later(0, [done] { done->Invoke(S_OK, L"script-1"); });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script,
                                          ICoreWebView2ExecuteScriptCompletedHandler* handler) override {
    current->executed.push_back(narrow(script));
    ComPtr<ICoreWebView2ExecuteScriptCompletedHandler> done(handler);
    // The handler is optional here, so nothing is queued without one.
    if (done) later(0, [done] { done->Invoke(S_OK, L"null"); });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override {
    current->posted.push_back(narrow(json));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_MemoryUsageTargetLevel(COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL level) override {
    current->memory_levels.push_back(static_cast<int>(level));
    return S_OK;
  }

  ComPtr<ICoreWebView2WebResourceRequestedEventHandler> resource;
  ComPtr<ICoreWebView2WebMessageReceivedEventHandler> message;
  ComPtr<ICoreWebView2NavigationStartingEventHandler> navigation;
  ComPtr<ICoreWebView2NavigationStartingEventHandler> frame_navigation;
  ComPtr<ICoreWebView2NewWindowRequestedEventHandler> new_window;

 private:
  ComPtr<ICoreWebView2Settings> settings_ = make<Settings>();
};

// Does not own the view: the controller sets it, and clears it when it is destroyed.
WebView* the_view = nullptr;

class Controller final : public Com<ICoreWebView2ControllerStub> {
 public:
  Controller() : Com({&IID_ICoreWebView2Controller}), view_(make<WebView>()) { the_view = view_.Get(); }
  ~Controller() override { the_view = nullptr; }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** view) override { return hand_out(view_, view); }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
    current->bounds = bounds;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
    current->visible = visible != FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON /*reason*/) override {
    ++current->focus_moves;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Close() override {
    // Only notes the call. The view goes on taking events until the controller's last reference is
    // released.
    current->closed = true;
    return S_OK;
  }

 private:
  ComPtr<WebView> view_;
};

class Environment final : public Com<ICoreWebView2EnvironmentStub> {
 public:
  Environment() : Com({&IID_ICoreWebView2Environment}) {}
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    current->parent = parent;
    ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> done(handler);
    // The result is read when the timer fires, so a test can still set a failure after the host
    // has asked for the controller.
    later(0, [done] {
      if (FAILED(current->controller_result)) {
        done->Invoke(current->controller_result, nullptr);
        return;
      }
      // This reference ends with the lambda. The host must take its own during Invoke, or the
      // controller is destroyed at once and the_view becomes null again.
      const auto controller = make<Controller>();
      done->Invoke(S_OK, controller.Get());
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR /*reason*/, LPCWSTR headers,
                                                      ICoreWebView2WebResourceResponse** response) override {
    ServedResponse served;
    served.status = status;
    served.headers = narrow(headers);
    if (content != nullptr) {
      // The stream is drained here, while the host surely still holds it. A body of 10000 bytes
      // takes reads of 4096, 4096 and 1808, and a read of 0 or a failure ends the loop.
      char buffer[4096];
      ULONG read = 0;
      while (SUCCEEDED(content->Read(buffer, sizeof buffer, &read)) && read > 0) served.body.append(buffer, read);
    }
    return hand_out(make<Response>(std::move(served)), response);
  }
};

HRESULT STDAPICALLTYPE available_version(PCWSTR /*folder*/, LPWSTR* version) {
  // A failing version_result makes the runtime look absent to a host that asks for its version
  // first.
  if (FAILED(current->version_result)) {
    *version = nullptr;
    return current->version_result;
  }
  return co_task_copy(L"131.0.0.0", version);
}

HRESULT STDAPICALLTYPE create_environment(PCWSTR /*browser_folder*/, PCWSTR user_data_folder,
                                          ICoreWebView2EnvironmentOptions* options,
                                          ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  // The folder and the options are recorded before this returns; only the completion is delayed,
  // so the host may free its options afterwards.
  current->user_data_folder = narrow(user_data_folder);
  if (options != nullptr) {
    CoTaskString target;
    options->get_TargetCompatibleBrowserVersion(target.put());
    current->target_version = from_wide(target.view()).value_or("?");
    ComPtr<ICoreWebView2EnvironmentOptions4> schemes;
    // If the options do not support this interface, schemes stays null and no scheme is recorded.
    options->QueryInterface(IID_ICoreWebView2EnvironmentOptions4, reinterpret_cast<void**>(schemes.GetAddressOf()));
    UINT32 count = 0;
    ICoreWebView2CustomSchemeRegistration** list = nullptr;
    // On success the caller owns everything in the list: each registration is released, and each
    // origin string and both arrays are freed.
    if (schemes && SUCCEEDED(schemes->GetCustomSchemeRegistrations(&count, &list))) {
      for (UINT32 i = 0; i < count; ++i) {
        SchemeSeen seen;
        CoTaskString name;
        list[i]->get_SchemeName(name.put());
        seen.name = from_wide(name.view()).value_or("?");
        BOOL flag = FALSE;
        list[i]->get_TreatAsSecure(&flag);
        seen.secure = flag != FALSE;
        list[i]->get_HasAuthorityComponent(&flag);
        seen.authority = flag != FALSE;
        UINT32 origins = 0;
        LPWSTR* origin_list = nullptr;
        if (SUCCEEDED(list[i]->GetAllowedOrigins(&origins, &origin_list))) {
          for (UINT32 o = 0; o < origins; ++o) {
            seen.allowed_origins.push_back(narrow(origin_list[o]));
            ::CoTaskMemFree(origin_list[o]);
          }
          ::CoTaskMemFree(origin_list);
        }
        list[i]->Release();
        current->schemes.push_back(std::move(seen));
      }
      ::CoTaskMemFree(list);
    }
  }
  ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> done(handler);
  // The temporary environment lives until Invoke returns, so the host must add a reference to keep
  // it.
  later(0, [done] { done->Invoke(S_OK, make<Environment>().Get()); });
  return S_OK;
}

void CALLBACK on_timer(HWND /*window*/, UINT /*message*/, UINT_PTR id, DWORD /*time*/) {
  ::KillTimer(nullptr, id);
  // start() may have cleared the work while its timer was still pending; such a timer finds no
  // entry and is ignored. The timer was killed first because SetTimer repeats and this work must
  // run once.
  auto found = timers.find(id);
  if (found == timers.end()) return;
  // The work is moved out and its entry erased before it runs, because it may call later() and
  // change the map.
  auto work = std::move(found->second);
  timers.erase(found);
  work();
}

}  // namespace

// Valid only after start(), and the reference dangles once start() is called again.
Runtime& runtime() { return *current; }

WebView2Entries start() {
  static Runtime* previous = nullptr;
  // Frees the Runtime of the previous start(), so each test begins with empty records.
  delete previous;
  current = previous = new Runtime();
  // Work left over from the previous test must not run against the new Runtime.
  timers.clear();
  return WebView2Entries{create_environment, available_version};
}

void later(unsigned ms, std::function<void()> work) {
  // Without a window the system picks the id and ignores the 0 passed in. The callback runs only
  // when this thread dispatches messages, so the entry can be stored after the timer has been set.
  const UINT_PTR id = ::SetTimer(nullptr, 0, ms, on_timer);
  timers.emplace(id, std::move(work));
}

// Asks the host's handler first, then records the outcome, and only for an allowed top-level
// navigation changes the source and requests the document.
void navigate(const std::string& uri, bool user_initiated, bool frame) {
  if (the_view == nullptr) return;
  const auto args = make<NavigationArgs>(uri, user_initiated);
  const auto& handler = frame ? the_view->frame_navigation : the_view->navigation;
  // Without a handler nothing sets cancelled, so the navigation counts as allowed.
  if (handler) handler->Invoke(the_view, args.Get());
  current->navigations.push_back((args->cancelled ? "cancelled " : "allowed ") + uri);
  if (args->cancelled || frame) return;
  // Set before the request, so that a handler asking for the source during it sees the new
  // address.
  current->source = uri;
  request(uri);
  if (current->on_loaded) {
    // on_loaded fires once. It is cleared before the callback is queued, so that the callback can
    // set a new one or navigate again without being repeated.
    auto loaded = std::move(current->on_loaded);
    current->on_loaded = nullptr;
    later(0, loaded);
  }
}

void request(const std::string& uri) {
  if (the_view == nullptr || !the_view->resource) return;
  const auto args = make<ResourceArgs>(uri);
  the_view->resource->Invoke(the_view, args.Get());
  ServedResponse served;
  // Without a response the record keeps its default status and body. The address is filled in
  // afterwards because this assignment replaces the whole record.
  if (args->response() != nullptr) served = args->response()->served;
  served.uri = uri;
  current->served.push_back(std::move(served));
}

void post_string(const std::string& text) {
  if (the_view == nullptr || !the_view->message) return;
  // The temporary arguments live until Invoke returns; a handler that needs them longer must add a
  // reference.
  the_view->message->Invoke(the_view, make<MessageArgs>(text, true).Get());
}

void post_json_object() {
  if (the_view == nullptr || !the_view->message) return;
  // With is_string false the host gets an error instead of the text, so the "{}" never reaches it.
  the_view->message->Invoke(the_view, make<MessageArgs>("{}", false).Get());
}

void open_new_window(const std::string& uri) {
  if (the_view == nullptr || !the_view->new_window) return;
  // Reset first, so a handler that never calls put_Handled leaves false rather than the result of
  // an earlier window.
  current->new_window_handled = false;
  the_view->new_window->Invoke(the_view, make<NewWindowArgs>(uri).Get());
}

}  // namespace korva::host::win32::fake
