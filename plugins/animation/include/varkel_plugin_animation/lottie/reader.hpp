#pragma once
// Reads a Lottie file's text strictly, in one streaming pass, into the schema records.
#include <expected>
#include <string_view>

#include <varkel_plugin_animation/lottie/read_error.hpp>
#include <varkel_plugin_animation/lottie/schema.hpp>

namespace varkel_plugin_animation::lottie {

[[nodiscard]] std::expected<schema::LottieAnimation, ReadError> read_lottie(std::string_view text);

}  // namespace varkel_plugin_animation::lottie
