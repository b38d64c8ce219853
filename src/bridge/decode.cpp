/*
 * Words the reasons for refusing a command's arguments. The smaller texts nest in the larger: a
 * described value goes into a type reason, which invalid_args_text wraps with the key and the
 * command.
 */
#include "bridge/decode.hpp"

namespace korva::bridge {

// Scalars are shown with their value, as in integer `7`, while arrays and objects are only named,
// which keeps large content out of the message. Strings get their quotes and escapes from dump.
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
      return "string " + value.dump();
    case nlohmann::json::value_t::array:
      return "sequence";
    case nlohmann::json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

// The number 7 where text is needed gives "invalid type: integer `7`, expected a string".
std::string invalid_type_reason(const nlohmann::json& found, std::string_view expected) {
  return "invalid type: " + describe_json_value(found) + ", expected " + std::string(expected);
}

std::string nul_reason(std::string_view field) {
  return "invalid value: field `" + std::string(field) + "` contains a NUL character";
}

std::string missing_key_text(std::string_view command, std::string_view key) {
  return "command " + std::string(command) + " missing required key " + std::string(key);
}

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(reason);
}

}  // namespace korva::bridge
