#pragma once
// The sticky note's render plugin. Its notes are drawn by the shape-element, text-box and
// text-run kinds; each frame, before anything is drawn, it keeps what is derived from the
// notes in step with them: a scale left by a resize is folded into the size, the text box is
// held to the note's rules, the author is shown as a label at the bottom (while authors are
// shown) and the note's sort keys are offered to auto-layout containers. Unchanged notes are
// not visited, and an unchanged note visited again records no change.
#include <span>
#include <string_view>
#include <vector>

#include <varkel_base/clock.hpp>
#include <varkel_renderer/runtime/plugin.hpp>

namespace varkel_plugin_sticker::plugin {

using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

inline constexpr std::string_view kPluginId = "sticker";
// Time after the frame's first text layout within which further notes are laid out.
inline constexpr double kLayoutBudgetMs = 6.0;

class StickerPlugin final : public varkel_renderer::runtime::RenderPlugin {
 public:
  // The board's clock times the text layout budget.
  explicit StickerPlugin(const varkel_base::clock::Clock& clock) : clock_(clock) {}

  [[nodiscard]] std::string_view id() const override { return kPluginId; }
  // Every note when authors were switched on or off or the whole world changed; else the
  // notes changed in this frame, in entity order.
  void update_world(VoskWorld& world, std::span<const EntityId> entities, double now_ms) override;
  // "showAuthors": a boolean that differs switches the labels and revisits every note.
  void configure(const varkel_base::json::Json& config) override;
  [[nodiscard]] bool configure_needs_full_rebuild() const override { return true; }
  [[nodiscard]] bool owns_entity(const VoskWorld& world, EntityId entity) const override;
  [[nodiscard]] bool transform_requires_full_render(const VoskWorld& world, EntityId entity) const override {
    return owns_entity(world, entity);
  }
  [[nodiscard]] std::vector<varkel_core::component_type::Key> deps() const override;
  void prepare(const VoskWorld& /*world*/, std::span<const EntityId> /*entities*/,
               varkel_renderer::runtime::PrepareContext& /*context*/,
               std::vector<varkel_renderer::runtime::RenderItem>& /*out*/) override {}

  [[nodiscard]] bool show_authors() const { return show_authors_; }
  [[nodiscard]] bool authors_dirty() const { return authors_dirty_; }

 private:
  [[nodiscard]] std::vector<EntityId> visit_list(const VoskWorld& world) const;

  const varkel_base::clock::Clock& clock_;
  bool show_authors_ = false;
  bool authors_dirty_ = true;
};

}  // namespace varkel_plugin_sticker::plugin
