#include "bridge/decode.hpp"

namespace korva::bridge {

std::string nul_reason(std::string_view field) {
  return "invalid value: field `" + std::string(field) + "` contains a NUL character";
}

std::string missing_key_text(std::string_view command, std::string_view key) {
  return "command " + std::string(command) + " missing required key " + std::string(key);
}

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

}  // namespace korva::bridge
