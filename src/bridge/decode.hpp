#pragma once
// Decoding a command's argument object into its record, with the bridge's exact rejection texts.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "util/json_reason.hpp"

namespace korva::bridge {

// A text field of a record: its JSON name, where it goes, and whether it must be present.
template <typename Record>
struct TextField {
  std::string_view name;
  std::string Record::*member;
  bool required = true;
};

using util::describe_json_value;
using util::invalid_type_reason;

// "invalid value: field `NAME` contains a NUL character"
std::string nul_reason(std::string_view field);

// Fills a record of text fields; unknown keys are ignored. The error is the decoder's reason.
template <typename Record>
std::expected<Record, std::string> decode_text_record(const nlohmann::json& value, std::string_view record_name,
                                                      const std::vector<TextField<Record>>& fields) {
  if (!value.is_object()) {
    return std::unexpected(invalid_type_reason(value, "struct " + std::string(record_name)));
  }
  Record record{};
  for (const auto& field : fields) {
    const auto found = value.find(std::string(field.name));
    if (found == value.end()) continue;
    if (!found->is_string()) return std::unexpected(invalid_type_reason(*found, "a string"));
    record.*field.member = found->template get<std::string>();
    // Every field ends up as a process argument, which cannot carry a NUL: it would be cut short there.
    if ((record.*field.member).find('\0') != std::string::npos) return std::unexpected(nul_reason(field.name));
  }
  for (const auto& field : fields) {
    if (field.required && !value.contains(std::string(field.name))) {
      return std::unexpected("missing field `" + std::string(field.name) + "`");
    }
  }
  return record;
}

// "command NAME missing required key KEY"
std::string missing_key_text(std::string_view command, std::string_view key);

// "invalid args `KEY` for command `NAME`: REASON"
std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason);

}  // namespace korva::bridge
