#pragma once
// `varkel-board render`: a board's document file drawn on the GPU and written as a PNG.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace varkel_board::render {

struct RenderOptions {
  std::filesystem::path document;  // a version-1 update, as the service stores it
  std::filesystem::path out;
  std::uint32_t width = 1280;
  std::uint32_t height = 720;
};

[[nodiscard]] std::expected<void, std::string> run(const RenderOptions& options);

}  // namespace varkel_board::render
