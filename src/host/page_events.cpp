#include "host/page_events.hpp"

#include "host/page_bridge.hpp"

namespace korva::host {

std::string page_event_script(std::string_view name, const nlohmann::ordered_json& value) {
  nlohmann::ordered_json detail = nlohmann::ordered_json::object();
  detail["name"] = name;
  detail["value"] = value;
  nlohmann::ordered_json type = std::string(kPageEventType);
  // JSON is a JavaScript expression; escaped to ASCII, no line separator can end the script early.
  const auto as_script = [](const nlohmann::ordered_json& json) {
    return json.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
  };
  return "window.dispatchEvent(new CustomEvent(" + as_script(type) + ",{detail:" + as_script(detail) + "}));";
}

bool may_hear_events(std::string_view document_url, std::string_view app_origin) {
  return !app_origin.empty() && origin_of(document_url) == app_origin;
}

}  // namespace korva::host
