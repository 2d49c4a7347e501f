#pragma once
// A loaded board drawn on the test GPU as a session draws it, with the generated fonts
// served on the loopback interface: world (0, 0) at the image's top-left corner, one pixel
// per unit, frames drawn until no plugin asks for more.
#include <cstdint>
#include <functional>
#include <vector>

#include <varkel_base/json.hpp>
#include <varkel_board/load.hpp>
#include <varkel_gpu/readback.hpp>

namespace varkel_board::gpu_testing {

// The test boards number their entities from here, as the first client numbers its wire ids.
inline constexpr std::uint64_t kEntityBase = 1ull << 32;

// A snapshot of one entity a record, numbered from kEntityBase + 1.
[[nodiscard]] varkel_base::json::Json board_of(const std::vector<varkel_base::json::Json>& records);

// `adjust` runs on the loaded host before its first frame. A board that `keeps_moving` (a
// card playing) is drawn the twelve frames without coming to rest.
[[nodiscard]] varkel_gpu::TexelImage draw_board(varkel_renderer::gpu::Backend backend,
                                                const varkel_base::json::Json& snapshot, std::uint32_t width,
                                                std::uint32_t height,
                                                const std::function<void(load::RenderHost&)>& adjust,
                                                bool keeps_moving = false);

}  // namespace varkel_board::gpu_testing
