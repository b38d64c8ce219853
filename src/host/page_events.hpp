#pragma once
// What the native side announces to the page while commands run (install progress): one DOM event
// on the window, delivered only to a document of the app's own origin.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace korva::host {

// The type of the CustomEvent on the page's window; its detail is {name, value}.
inline constexpr std::string_view kPageEventType = "korva:host-event";

// The script that dispatches one announcement; pure ASCII, whatever the value holds.
std::string page_event_script(std::string_view name, const nlohmann::ordered_json& value);

// Only a document of the app's own origin hears announcements.
bool may_hear_events(std::string_view document_url, std::string_view app_origin);

}  // namespace korva::host
