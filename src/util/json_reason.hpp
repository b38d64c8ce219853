#pragma once
// How a decoder names a JSON value it did not expect, shared by the command decoder and the manifest.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace korva::util {

// How a JSON value reads in a type-mismatch reason: integer `5`, string "x", map, sequence, ...
std::string describe_json_value(const nlohmann::json& value);

// "invalid type: " + what was found + ", expected " + what was wanted.
std::string invalid_type_reason(const nlohmann::json& found, std::string_view expected);

}  // namespace korva::util
