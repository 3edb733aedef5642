// The JSON the board reads and writes. Bodies are read with bounds on their nesting; every text
// sent back is a JSON string, with <, > and & written as escapes so that no page that embeds an
// answer can take a name for markup.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace naj::board {

inline constexpr int kDeepestBody = 8;

// The body as a JSON object; Refused when it is not one.
nlohmann::json ParseBody(std::string_view body);
// The text field `name` of `body`; Refused when it is missing or not text.
std::string TextField(const nlohmann::json& body, const char* name);

std::string JsonText(const nlohmann::json& value);
std::string ErrorBody(const std::string& words);

}  // namespace naj::board
