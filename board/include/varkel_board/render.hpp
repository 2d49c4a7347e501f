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

// Where the time of one run went: reading and projecting the document, building the world
// and the host (load); building and drawing the frames and reading the image back
// (frame); encoding and writing the PNG (encode).
struct RenderTimes {
  double load_ms = 0.0;
  double frame_ms = 0.0;
  double encode_ms = 0.0;
};

[[nodiscard]] std::expected<RenderTimes, std::string> run(const RenderOptions& options);

}  // namespace varkel_board::render
