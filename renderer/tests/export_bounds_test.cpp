#include <varkel_renderer/runtime/export_bounds.hpp>

#include <numbers>

#include <gtest/gtest.h>

#include <varkel_core/components/transform.hpp>

namespace varkel_renderer::runtime {
namespace {

using varkel_core::Vec2;
using varkel_core::components::Transform;

class BoxPlugin final : public RenderPlugin {
 public:
  BoxPlugin(std::string_view id, bool contributes) : id_(id), contributes_(contributes) {}
  std::string_view id() const override { return id_; }
  std::vector<varkel_core::component_type::Key> deps() const override { return {}; }
  void prepare(const VoskWorld&, std::span<const EntityId>, PrepareContext&,
               std::vector<RenderItem>&) override {}
  bool owns_entity(const VoskWorld&, EntityId entity) const override { return owned.contains(entity); }
  bool contributes_to_export_bounds() const override { return contributes_; }

  EntitySet owned;

 private:
  std::string_view id_;
  bool contributes_;
};

// Nothing is ever drawn here: the bounds come from the world alone.
struct Board {
  VoskWorld world;
  std::vector<std::unique_ptr<RenderPlugin>> plugins;

  Board() {
    plugins.push_back(std::make_unique<BoxPlugin>("grid", false));
    plugins.push_back(std::make_unique<BoxPlugin>("shape-element", true));
  }
  void own(std::size_t plugin, EntityId entity) { static_cast<BoxPlugin&>(*plugins.at(plugin)).owned.insert(entity); }
  std::optional<BoundingBox> bounds() const { return compute_export_bounds(world, plugins); }
};

TEST(ExportBounds, NoneWithoutOwnedBoxes) {
  Board board;
  EXPECT_EQ(board.bounds(), std::nullopt);
  // Owned, but without a BoundingBox; boxed, but owned by no plugin.
  board.own(1, board.world.spawn(Transform{}));
  (void)board.world.spawn(BoundingBox{{0.0f, 0.0f}, {1.0f, 1.0f}});
  EXPECT_EQ(board.bounds(), std::nullopt);
}

TEST(ExportBounds, UnionOfContributingPluginsWorldBoxes) {
  Board board;
  // Local box only: taken as it is.
  const EntityId plain = board.world.spawn(BoundingBox{{-10.0f, -5.0f}, {10.0f, 5.0f}});
  // Moved by 100 and turned a quarter about its centre: a 20 x 10 box becomes 10 x 20.
  const EntityId turned =
      board.world.spawn(BoundingBox{{0.0f, 0.0f}, {20.0f, 10.0f}},
                        Transform{{100.0f, 0.0f}, {1.0f, 1.0f}, std::numbers::pi_v<float> / 2.0f});
  // The grid's only, which does not frame content.
  const EntityId backdrop = board.world.spawn(BoundingBox{{-5000.0f, -5000.0f}, {5000.0f, 5000.0f}});
  board.own(1, plain);
  board.own(1, turned);
  board.own(0, backdrop);
  board.own(0, plain);  // counted once or twice, the union is the same

  const auto bounds = board.bounds();
  ASSERT_TRUE(bounds);
  EXPECT_EQ(bounds->min.x, -10.0f);
  EXPECT_NEAR(bounds->min.y, -5.0f, 1e-4f);
  EXPECT_NEAR(bounds->max.x, 115.0f, 1e-4f);
  EXPECT_NEAR(bounds->max.y, 15.0f, 1e-4f);
}

}  // namespace
}  // namespace varkel_renderer::runtime
