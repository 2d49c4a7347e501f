#pragma once
// A text outcome with its error as the text the user is shown, to compare with stated texts.
#include <expected>
#include <string>

#include <varkel_client/board_client.hpp>

namespace varkel_client::testing {

using Shown = std::expected<std::string, std::string>;

inline Shown shown(const Outcome<std::string>& result) {
  if (!result) return std::unexpected(message(result.error()));
  return *result;
}

}  // namespace varkel_client::testing
