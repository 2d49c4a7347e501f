/*
 * Checks how the bounds provider registry chooses a provider for an entity and what it answers
 * when none matches. The fixture holds a fresh world and registry for each test, and its helpers
 * spawn entities with a transform, a box and tag components that the registered matchers look for.
 * Further tests pin the default geometry under scale, rotation and parents, the passing on of a
 * provider's own answers, and the defaults of a bare BoundsProvider.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include <varkel_core/bounds_provider_registry.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/preview.hpp>
#include <varkel_core/world.hpp>

namespace varkel_core::bounds_provider_registry {
namespace {

using components::bounds_provider::BoundsProvider;
using components::bounds_provider::ResizeAxis;
using preview::PreviewState;

// These empty structs are tags: matchers look only at whether an entity has them. Edited carries a
// count, so that repeated calls can be told apart.
struct TextBox {};
struct Geometry {};
struct SuppressInlineText {};
struct GroupMarker {};
struct Edited {
  int times = 0;
};

// Marks the entities it is asked to edit.
struct MarkingText final : components::inline_text::InlineText {
  void enter_interactive(VoskWorld& world, EntityId entity, std::optional<Vec2>) const override {
    // The method is const, so the count is kept on the entity in the world and not in this object.
    // An entity without the component counts as zero.
    const int before = world.get<Edited>(entity) ? world.get<Edited>(entity)->times : 0;
    world.put(entity, Edited{before + 1});
  }
};

// A provider that keeps the connector overlays and edits in place by marking.
struct EditingProvider final : BoundsProvider {
  bool preserve_connector_overlays(const PreviewState&) const override { return true; }
  // Returns nullopt on purpose, unlike the base class, which gives an empty list. The test below
  // checks that callers of the registry cannot tell the two apart.
  std::optional<ComponentTypes> transform_snapshot_components(TransformGesture) const override { return std::nullopt; }
  // Points at the member below, so it is valid only as long as this provider lives.
  const InlineText* inline_text() const override { return &text; }
  MarkingText text;
};

class ProviderRegistry : public ::testing::Test {
 protected:
  // Uses EXPECT rather than ASSERT because a fatal assertion returns without a value and so works
  // only in functions returning void.
  EntityId placed(BoundingBox box, Transform t = {}) {
    const EntityId e = world.spawn_empty();
    EXPECT_TRUE(world.insert(e, t).has_value());
    EXPECT_TRUE(world.insert(e, box).has_value());
    return e;
  }
  // Starts from a 10 by 10 box, so each entity made here also has a BoundingBox. Matchers that ask
  // only for a box therefore match them all.
  template <class... Cs>
  EntityId with(Cs... components) {
    const EntityId e = placed({{0, 0}, {10, 10}});
    (world.put(e, components), ...);
    return e;
  }

  VoskWorld world;
  BoundsProviderRegistry registry;
};

TEST_F(ProviderRegistry, FrontEntriesBeatAppendedOnesAndTheFirstMatchAnswers) {
  const auto text_box = std::make_shared<BoundsProvider>();
  const auto group = std::make_shared<BoundsProvider>();
  const auto shape_no_text = std::make_shared<BoundsProvider>();
  const auto shape_with_text = std::make_shared<BoundsProvider>();
  // Registered first, yet the matchers below are asked before it. Component entries keep the order
  // in which they were added.
  registry.register_for_component<TextBox>(text_box);
  registry.register_matcher(
      [](const VoskWorld& w, EntityId e) { return w.get<Geometry>(e) && w.get<SuppressInlineText>(e); },
      shape_no_text);
  registry.register_matcher(
      [](const VoskWorld& w, EntityId e) {
        return w.get<Geometry>(e) && w.get<TextBox>(e) && !w.get<SuppressInlineText>(e);
      },
      shape_with_text);
  registry.register_for_component<GroupMarker>(group);  // the host appends groups last

  const EntityId shape = with(Geometry{}, TextBox{});
  // Both the text box entry and the second matcher fit this entity, and the matcher wins although
  // it was registered later.
  EXPECT_EQ(registry.provider_for(world, shape), shape_with_text.get());
  // The added tag makes the second matcher fail and the first one fit. The answer changes with no
  // new registration, so it follows the components the entity has at the time of the call.
  ASSERT_TRUE(world.insert(shape, SuppressInlineText{}).has_value());
  EXPECT_EQ(registry.provider_for(world, shape), shape_no_text.get());

  // Text box and group: the text box entry was appended earlier and answers.
  EXPECT_EQ(registry.provider_for(world, with(TextBox{}, GroupMarker{})), text_box.get());
  EXPECT_EQ(registry.provider_for(world, with(GroupMarker{})), group.get());
  // The same lookup, but returning the shared pointer instead of the raw one.
  EXPECT_EQ(registry.provider_arc_for(world, with(GroupMarker{})), group);

  // A despawned entity matches no component entry.
  const EntityId gone = with(TextBox{});
  ASSERT_TRUE(world.despawn(gone).has_value());
  EXPECT_EQ(registry.provider_for(world, gone), nullptr);
}

// A fallback answers only what the entries before it, and the matchers inserted later, leave
// unanswered.
TEST_F(ProviderRegistry, AFallbackAnswersWhatTheKindsLeave) {
  const auto fallback = std::make_shared<BoundsProvider>();
  const auto text_box = std::make_shared<BoundsProvider>();
  const auto shape = std::make_shared<BoundsProvider>();
  registry.register_for_component<TextBox>(text_box);
  // This matches all three entities below, since each has a box. Only its place in the order keeps
  // it from answering for the first two.
  registry.register_fallback([](const VoskWorld& w, EntityId e) { return w.get<BoundingBox>(e) != nullptr; }, fallback);
  // Registered after the fallback on purpose, to show that a later matcher still goes ahead of it.
  registry.register_matcher([](const VoskWorld& w, EntityId e) { return w.get<Geometry>(e) != nullptr; }, shape);
  EXPECT_EQ(registry.provider_for(world, with(TextBox{})), text_box.get());
  EXPECT_EQ(registry.provider_for(world, with(Geometry{})), shape.get());
  EXPECT_EQ(registry.provider_for(world, with()), fallback.get());
}

// With nothing registered, geometry and editing queries come back empty or false, while moving the
// entity and counting it in a multi-selection frame stay allowed. A caller can thus ask about any
// entity without first checking for a provider.
TEST_F(ProviderRegistry, AnswersWhenNoProviderMatches) {
  PreviewState preview;
  const EntityId e = placed({{0, 0}, {10, 10}});
  EXPECT_FALSE(registry.world_bounds(world, e));
  EXPECT_FALSE(registry.rotation_pivot(world, e));
  EXPECT_FALSE(registry.selection_bounds(world, e));
  EXPECT_FALSE(registry.selection_bounds_with_transform(world, e, {}));
  EXPECT_FALSE(registry.hit_test(world, e, {5, 5}, 1));
  EXPECT_FALSE(registry.hit_test_handle(world, e, {5, 5}, 1));
  EXPECT_TRUE(registry.allow_translate(world, e));
  EXPECT_TRUE(registry.include_in_multi_selection_frame(world, e));
  EXPECT_FALSE(registry.corner_only_resize(world, e));
  EXPECT_EQ(registry.resize_handle_mode(world, e), HandleMode::CornersAndEdges);
  EXPECT_FALSE(registry.supports_interactive(world, e));
  EXPECT_FALSE(registry.handles_own_selection(world, e));
  EXPECT_FALSE(registry.uses_dimension_resize(world, e));
  EXPECT_FALSE(registry.prevent_child_scale_during_resize(world, e));
  // With no provider to constrain the drag, the point comes back as given.
  EXPECT_EQ(registry.preview_handle_edit(world, e, 1, {7, 8}, 1, preview), (Vec2{7, 8}));
  const EntityId list[] = {e};
  EXPECT_FALSE(registry.preserve_connector_overlays(world, list, preview));
  EXPECT_FALSE(registry.interactive_commit_component(world, e));
  EXPECT_TRUE(registry.transform_snapshot_components(world, e, TransformGesture::MoveOrRotate).empty());
  EXPECT_TRUE(registry.get_child_preview_transforms(world, e, 0, {}).empty());
  EXPECT_FALSE(registry.handle_key_input(world, e, {"a", "KeyA"}));
  EXPECT_FALSE(registry.neighbor_entity(world, e, "ArrowLeft"));
  EXPECT_FALSE(registry.begin_edit_seeded(world, e, "seed"));
  EXPECT_FALSE(registry.canonical_text_edit_context(world, e));
  EXPECT_FALSE(registry.set_canonical_text_selection(world, e, {}, {}));
  registry.enter_interactive(world, e, Vec2{1, 1});  // nothing happens
  // Covers the handle edit above as well: neither call marked the preview as changed.
  EXPECT_FALSE(preview.dirty);
}

TEST_F(ProviderRegistry, GeometryNeedsTransformAndBoxOfTheEntity) {
  registry.register_for_component<BoundingBox>(std::make_shared<BoundsProvider>());
  // Has a box but no transform, so the provider matches and the empty answers come from the
  // missing placement.
  const EntityId unplaced = world.spawn_empty();
  ASSERT_TRUE(world.insert(unplaced, BoundingBox{{0, 0}, {4, 4}}).has_value());
  EXPECT_FALSE(registry.world_bounds(world, unplaced));
  EXPECT_FALSE(registry.hit_test(world, unplaced, {1, 1}, 1));
  // Under a given transform only the box is needed.
  const auto given = registry.selection_bounds_with_transform(world, unplaced, {{10, 0}, {2, 2}, 0.5f, 0});
  ASSERT_TRUE(given);
  EXPECT_EQ(given->bounds, (BoundingBox{{10, 0}, {18, 8}}));
  EXPECT_EQ(given->rotation, 0.5f);
}

TEST_F(ProviderRegistry, GeometryUsesTheWorldPlacementThroughParents) {
  registry.register_for_component<BoundingBox>(std::make_shared<BoundsProvider>());
  // The parent's box is empty and sits at the origin, so its centre adds no offset to the child's
  // placement.
  const EntityId parent = placed({{0, 0}, {0, 0}}, {{100, 100}, {2, 2}, 0, 0});
  const EntityId child = placed({{0, 0}, {10, 5}}, {{10, 0}, {1, 1}, 0, 0});
  ASSERT_TRUE(world.insert(child, components::Parent{parent}).has_value());
  // The child's origin is 100 + 10 × 2 = 120 across and 100 down, and its 10 by 5 box doubles to
  // 20 by 10. The pivot below is the centre of that result.
  EXPECT_EQ(registry.world_bounds(world, child), (BoundingBox{{120, 100}, {140, 110}}));
  EXPECT_EQ(registry.rotation_pivot(world, child), (Vec2{130, 105}));
}

TEST_F(ProviderRegistry, DefaultHitTestIsTheTurnedRectangleAndWorldBoundsTheBoxAroundIt) {
  registry.register_for_component<BoundingBox>(std::make_shared<BoundsProvider>());
  // A 2 × 2 square turned by 45°: a diamond reaching √2 from its centre.
  const EntityId e = placed({{-1, -1}, {1, 1}}, {{0, 0}, {1, 1}, std::numbers::pi_v<float> / 4, 0});
  // The box around the turned square, so it reaches √2 on both axes and takes in corners that the
  // diamond leaves empty.
  const auto bounds = registry.world_bounds(world, e);
  ASSERT_TRUE(bounds);
  EXPECT_NEAR(bounds->max.x, std::numbers::sqrt2_v<float>, 1e-5f);
  EXPECT_TRUE(bounds->contains_point(1.2f, 1.2f));
  // A point is inside the diamond while |x| + |y| is at most √2, about 1.414. Here the sum is 2.4,
  // so the hit test must refuse what the world bounds accept.
  EXPECT_FALSE(registry.hit_test(world, e, {1.2f, 1.2f}, 1));  // a corner of the box around it
  EXPECT_TRUE(registry.hit_test(world, e, {1.3f, 0}, 1));      // beyond the unturned square, inside the diamond
  EXPECT_TRUE(registry.hit_test(world, e, {0, 0}, 1));

  const auto selection = registry.selection_bounds(world, e);
  ASSERT_TRUE(selection);
  // Selection bounds keep the unturned square and give the angle separately, unlike the world
  // bounds above.
  EXPECT_EQ(selection->bounds, (BoundingBox{{-1, -1}, {1, 1}}));
  EXPECT_EQ(selection->rotation, std::numbers::pi_v<float> / 4);

  // Unturned, the edges count.
  const EntityId flat = placed({{0, 0}, {10, 10}}, {{5, 5}, {1, 1}, 0, 0});
  EXPECT_TRUE(registry.hit_test(world, flat, {15, 15}, 1));
  EXPECT_FALSE(registry.hit_test(world, flat, {15.01f, 15}, 1));
}

TEST_F(ProviderRegistry, ProviderAnswersReachTheCaller) {
  PreviewState preview;
  registry.register_for_component<TextBox>(std::make_shared<EditingProvider>());
  // Has no TextBox and so no provider. It comes first in the list to show that the search goes on
  // past an entity without an answer.
  const EntityId plain = with();
  const EntityId edited = with(TextBox{});

  // True at the first entity whose provider keeps the overlays.
  const EntityId list[] = {plain, edited};
  EXPECT_TRUE(registry.preserve_connector_overlays(world, list, preview));
  // None from the provider becomes an empty list.
  EXPECT_TRUE(registry.transform_snapshot_components(world, edited, TransformGesture::Resize).empty());

  registry.enter_interactive(world, edited, std::nullopt);
  registry.enter_interactive(world, edited, Vec2{1, 2});
  ASSERT_NE(world.get<Edited>(edited), nullptr);
  // Two calls, one without a point and one with, must each reach the provider's text exactly once.
  EXPECT_EQ(world.get<Edited>(edited)->times, 2);
}

// Calls the base class directly, without a registry, to pin what a provider inherits when it
// overrides nothing.
TEST(BoundsProviderDefaults, AnswerAsAPlainBox) {
  const BoundsProvider p;
  VoskWorld world;
  const EntityId e = world.spawn_empty();
  EXPECT_EQ(p.handle_edit_related_entities(world, e), std::vector<EntityId>{e});
  EXPECT_EQ(p.resize_scale({2, 3}, ResizeAxis::Both), (Vec2{2, 3}));
  EXPECT_TRUE(p.allow_resize_transform(world, e));
  EXPECT_TRUE(p.scales_offset_in_group_resize());
  EXPECT_TRUE(p.handle_edit_marks_entity_changed(0));
  // The default is a present but empty list, so the optional is checked before it is dereferenced.
  // EditingProvider above returns nullopt instead.
  ASSERT_TRUE(p.transform_snapshot_components(TransformGesture::MoveOrRotate));
  EXPECT_TRUE(p.transform_snapshot_components(TransformGesture::MoveOrRotate)->empty());
  ASSERT_TRUE(p.get_child_preview_transforms(world, e, 0, {}));
  EXPECT_FALSE(p.supports_interactive());
  // The box centre (2, 1) scaled by 2 is (4, 2), and adding the position gives (14, 12). The
  // rotation of 1.0 leaves the pivot where it is, because the box turns about that very point.
  EXPECT_EQ(p.rotation_pivot({{10, 10}, {2, 2}, 1.0f, 0}, {{0, 0}, {4, 2}}), (Vec2{14, 12}));
}

}  // namespace
}  // namespace varkel_core::bounds_provider_registry
