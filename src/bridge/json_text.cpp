#include "bridge/json_text.hpp"

namespace korva::bridge {
namespace {

struct TooDeep {};

}  // namespace

std::expected<nlohmann::json, std::string> parse_json_text(std::string_view text, int max_depth) {
  // The callback sees the depth of every array or object before its contents are read.
  const auto limit = [max_depth](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
    const bool opens =
        event == nlohmann::json::parse_event_t::object_start || event == nlohmann::json::parse_event_t::array_start;
    if (opens && depth >= max_depth) throw TooDeep{};
    return true;
  };
  try {
    return nlohmann::json::parse(text, limit);
  } catch (const TooDeep&) {
    return std::unexpected("JSON nested deeper than " + std::to_string(max_depth) + " levels");
  } catch (const nlohmann::json::parse_error& error) {
    return std::unexpected(std::string(error.what()));
  }
}

}  // namespace korva::bridge
