/*
 * Turns a JSON value found in the wrong place into the reason text a decoder reports. The mismatch
 * builder puts the value's description between fixed words, so the integer 5 where text was wanted
 * gives: invalid type: integer `5`, expected a string.
 */
#include "util/json_reason.hpp"

namespace korva::util {

std::string describe_json_value(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return "boolean `" + value.dump() + "`";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case nlohmann::json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case nlohmann::json::value_t::string:
      // No backticks here: dump() already puts the string in double quotes and escapes it.
      return "string " + value.dump();
    case nlohmann::json::value_t::array:
      // Arrays and objects are named without their contents, so a large value cannot swell the
      // reason.
      return "sequence";
    case nlohmann::json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

std::string invalid_type_reason(const nlohmann::json& found, std::string_view expected) {
  return "invalid type: " + describe_json_value(found) + ", expected " + std::string(expected);
}

}  // namespace korva::util
