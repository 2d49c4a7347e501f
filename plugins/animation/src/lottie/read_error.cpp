#include <varkel_plugin_animation/lottie/read_error.hpp>

#include <fmt/format.h>

namespace varkel_plugin_animation::lottie {

std::string ReadError::message() const { return fmt::format("{} at line {}, column {}", cause, line, column); }

}  // namespace varkel_plugin_animation::lottie
