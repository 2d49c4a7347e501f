#pragma once
// The file system: keeps each card's four children (the label text, its background, the
// name and size lines under the card) and the card's bounds in step with its size and its
// FileElement, on every frame the card changed.
#include <optional>
#include <string_view>

#include <varkel_core/systems/world_system.hpp>
#include <varkel_plugin_file/components.hpp>
#include <varkel_plugin_file/factory.hpp>

namespace varkel_plugin_file::plugin {

using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

// The text child to keep in `link`: the linked box rewritten, or a new one when the link is
// unset or its entity lost its text box.
[[nodiscard]] EntityId ensure_info_text(VoskWorld& world, EntityId card, std::optional<EntityId> link,
                                        const factory::Rect& rect, float font_size, std::string_view text,
                                        const components::Rgba& color);

// The size line: "" for 0, "{} B" below 1024, else KB … TB with 2, 1 or 0 decimals.
[[nodiscard]] std::string size_text(std::uint64_t bytes);
// The name line for a card `width` wide with a name font of `font_size`: the name, or its first
// 2n − 1 scalars and "…" past 2n scalars, n = floor(2 × width / (font_size × 0.55)).
[[nodiscard]] std::string name_text(std::string_view name, float width, float font_size);

class FileSystem final : public varkel_core::systems::WorldSystem {
 public:
  void update(VoskWorld& world, varkel_core::preview::PreviewState& preview) override;
};

// Lays out one card's children now: for callers outside the frame loop, and each frame for
// the cards that changed.
void sync_card(VoskWorld& world, EntityId card);

}  // namespace varkel_plugin_file::plugin
