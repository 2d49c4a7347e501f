#pragma once
// The asset files' JSON reader: the JSON library lets the last of a repeated key win, while
// the asset formats refuse such a file.
#include <expected>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include <varkel_base/json.hpp>

namespace varkel_plugin_text_element::detail {

// The parser's words, "repeated key \"k\"", or the depth refusal.
inline std::expected<varkel_base::json::Json, varkel_base::json::ParseError> parse_unique_keys(std::string_view text) {
  using varkel_base::json::ParseError;
  using varkel_base::json::Json;
  std::vector<std::set<std::string, std::less<>>> open_objects;
  std::string repeated;
  const Json::parser_callback_t callback = [&](int depth, Json::parse_event_t event, Json& parsed) {
    if (depth > static_cast<int>(varkel_base::json::kMaxParseDepth)) throw std::length_error("nesting too deep");
    switch (event) {
      case Json::parse_event_t::object_start: open_objects.emplace_back(); break;
      case Json::parse_event_t::object_end: open_objects.pop_back(); break;
      case Json::parse_event_t::key:
        if (!open_objects.back().insert(parsed.get<std::string>()).second) {
          repeated = parsed.get<std::string>();
          throw std::invalid_argument("repeated key");
        }
        break;
      default: break;
    }
    return true;
  };
  try {
    return Json::parse(text, callback);
  } catch (const Json::exception& error) {
    return std::unexpected(ParseError{error.what()});
  } catch (const std::invalid_argument&) {
    return std::unexpected(ParseError{fmt::format("repeated key \"{}\"", repeated)});
  } catch (const std::length_error& error) {
    return std::unexpected(ParseError{error.what()});
  }
}

}  // namespace varkel_plugin_text_element::detail
