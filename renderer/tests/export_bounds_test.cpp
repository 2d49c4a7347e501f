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
  bool contributes_to_export_bounds() const override { return contributes_; }

 private:
  std::string_view id_;
  bool contributes_;
};

struct Board {
  VoskWorld world;
  std::vector<std::unique_ptr<RenderPlugin>> plugins;
  PluginEntityCache drawn;

  Board() {
    plugins.push_back(std::make_unique<BoxPlugin>("grid", false));
    plugins.push_back(std::make_unique<BoxPlugin>("shape-element", true));
  }
  std::optional<BoundingBox> bounds() const { return compute_export_bounds(world, plugins, drawn); }
};

TEST(ExportBounds, NoneBeforeAnythingWithBoundsWasDrawn) {
  Board board;
  EXPECT_EQ(board.bounds(), std::nullopt);
  // Drawn, but without a BoundingBox.
  board.drawn.sets["shape-element"].insert(board.world.spawn(Transform{}));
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
  // Drawn by the grid only, which does not frame content.
  const EntityId backdrop = board.world.spawn(BoundingBox{{-5000.0f, -5000.0f}, {5000.0f, 5000.0f}});
  board.drawn.sets["shape-element"].insert(plain);
  board.drawn.sets["shape-element"].insert(turned);
  board.drawn.sets["grid"].insert(backdrop);
  board.drawn.sets["grid"].insert(plain);  // counted once or twice, the union is the same

  const auto bounds = board.bounds();
  ASSERT_TRUE(bounds);
  EXPECT_EQ(bounds->min.x, -10.0f);
  EXPECT_NEAR(bounds->min.y, -5.0f, 1e-4f);
  EXPECT_NEAR(bounds->max.x, 115.0f, 1e-4f);
  EXPECT_NEAR(bounds->max.y, 15.0f, 1e-4f);
}

}  // namespace
}  // namespace varkel_renderer::runtime
