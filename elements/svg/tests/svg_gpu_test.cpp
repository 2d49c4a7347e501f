// Icons drawn through the plugin into an offscreen sRGB target on both back ends, and the
// plugin's atlas states, waiters, batches and readiness.
#include <varkel_plugin_svg/render_plugin.hpp>

#include <cmath>
#include <filesystem>

#include <gtest/gtest.h>

#include <varkel_base/testing/paths.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_gpu/harness/offscreen.hpp>
#include <varkel_gpu/harness/reference.hpp>
#include <varkel_plugin_svg/components.hpp>
#include <varkel_plugin_svg/factory.hpp>
#include <varkel_plugin_svg/resources.hpp>
#include <varkel_renderer/test_scene/plugin_frame.hpp>

#include "icon_fixture.hpp"

namespace varkel_plugin_svg::plugin {
namespace {

using components::SvgIconSource;
using testing::AtlasBuilder;
using testing::rgba;
using varkel_base::json::Json;
using varkel_core::components::Parent;
using varkel_core::components::Transform;
using varkel_renderer::gpu::Backend;
namespace runtime = varkel_renderer::runtime;
namespace test_scene = varkel_renderer::test_scene;

// The URL is both what the fetcher is asked for and the key under which the plugin keeps the atlas
// state. The harness fetches nothing, so no file of this name has to exist.
constexpr const char* kIcons = "/icons.atlas";
constexpr const char* kOther = "/other.atlas";
// The plugin's own camera: 800 × 600 at zoom 1 around the origin.
constexpr std::uint32_t kWidth = 800;
constexpr std::uint32_t kHeight = 600;

// Within the rounding of an sRGB round trip.
bool close(const std::array<int, 4>& a, const std::array<int, 4>& b) {
  for (int i = 0; i < 4; ++i) {
    // Alpha is held to the same tolerance as the colours: a difference of 2 passes, one of 3
    // fails.
    if (std::abs(a[i] - b[i]) > 2) return false;
  }
  return true;
}

std::filesystem::path reference(const char* name) {
  return varkel_base::testing::source_path("elements/svg/tests/references") / name;
}

// The order of the glyph calls matters to the tests: "flag" comes third, so its index is 2, and
// the seven names are counted where the emoji atlas is published. Glyph space runs from 0 to 1
// with y upwards, while world y runs downwards.
SvgAtlas scene_atlas() {
  AtlasBuilder b;
  const auto outer = b.square(0.5f, 0.5f, 0.4f);
  // Both squares go into a single fill, so that the fill rule decides what becomes of the inner
  // one.
  const auto rings = AtlasBuilder::join(outer, b.square(0.5f, 0.5f, 0.2f));
  b.glyph("nonzero", {b.fill(rings, rgba(30, 30, 120))});
  // The last argument selects the even-odd rule. The path data is the same as in "nonzero", so a
  // difference between the two icons can come from the rule alone.
  b.glyph("evenodd", {b.fill(rings, rgba(30, 30, 120), 1)});
  // Only the upper left corner: a flipped y or x shows at once.
  b.glyph("flag", {b.fill(b.polygon({{0.1f, 0.9f}, {0.1f, 0.4f}, {0.7f, 0.9f}}), rgba(230, 120, 20))});
  b.glyph("arc", {b.stroke(b.curve({0.15f, 0.2f}, {0.5f, 1.2f}, {0.85f, 0.2f}), rgba(20, 90, 40), 0.14f)});
  // Along 0.6 x + 0.4 y: rows taken in the wrong order would run it along x alone.
  const std::uint32_t linear = b.gradient(0, {0.6f, 0, 0.4f, 1, 0, 0}, rgba(255, 0, 0), rgba(0, 0, 255));
  // Radial about (0.3, 0.7), in the upper left, reaching 1 at 0.5 from it.
  const std::uint32_t radial = b.gradient(1, {2, 0, 0, 2, -0.6f, -1.4f}, rgba(255, 255, 255), rgba(0, 160, 0));
  const auto box = b.square(0.5f, 0.5f, 0.45f);
  // Colour and rule stay 0 here; the paint comes from the gradient index in the last argument.
  b.glyph("linear", {b.fill(box, 0, 0, linear)});
  b.glyph("radial", {b.fill(box, 0, 0, radial)});
  // Two colours and a half-transparent stroke over them.
  const auto left = b.square(0.3f, 0.5f, 0.2f);
  // The left square spans x from 0.1 to 0.5 and this one from 0.5 to 0.9, so they meet in the
  // middle without overlapping.
  const auto right = b.square(0.7f, 0.5f, 0.2f);
  // The stroke is listed last so that it blends over both squares. Its middle point lies on the
  // line between its ends, which makes it a straight diagonal.
  b.glyph("pair", {b.fill(left, rgba(200, 0, 0)), b.fill(right, rgba(0, 0, 200)),
                   b.stroke(b.curve({0.1f, 0.1f}, {0.5f, 0.5f}, {0.9f, 0.9f}), rgba(255, 255, 0, 128), 0.08f)});
  return b.atlas;
}

// This is kept apart from the gtest fixture so that a test can start a second harness for the
// other back end beside its own. The tests play the network: a request is recorded, and the atlas
// arrives when the test calls deliver.
struct SvgHarness {
  std::shared_ptr<varkel_gpu::Gpu> gpu;
  varkel_renderer::backend::WgpuBackend backend;
  std::vector<std::string> fetched;
  // The callback captures this harness, so the harness must stay where it was built: a copy or a
  // move would leave the plugin writing to the old object's list. It drops the two queues, so a
  // request stays open until the test fills one of them.
  SvgPlugin plugin{[this](std::string url, LoadedQueue, FailedQueue) { fetched.push_back(std::move(url)); }};
  VoskWorld world;
  // These ids are handed to the plugin at each prepare, in spawn order. A test that despawns an
  // entity has to take it out of here itself.
  std::vector<EntityId> entities;
  std::vector<EntityId> follow_up;
  runtime::PreviewState preview;

  // It returns void because the ASSERT macros need that; a failure leaves this function early with
  // the harness half set up.
  void start(Backend kind) {
    auto shared = varkel_gpu::shared_gpu();
    ASSERT_TRUE(shared) << to_string(shared.error());
    gpu = *shared;
    auto context = varkel_renderer::gpu::GpuContext::for_board(*gpu);
    // The kind must be set before the context is handed on, since the plugin is initialised from
    // the backend's copy. The device is the shared one for either kind; just the drawing path
    // differs.
    context.backend = kind;
    backend.set_gpu_context(std::move(context));
    plugin.init(*backend.gpu_context());
    ASSERT_NE(plugin.renderer(), nullptr);
    // Errors raised during set-up are reported here and not at the check after the first draw.
    ASSERT_TRUE(gpu->take_errors().empty());
  }

  // This only queues the atlas, as a finished fetch would. Its state changes at the next prepare,
  // which takes up the queue before it resolves the icons, so one prepare after a delivery is
  // enough to get instances.
  void deliver(const char* url, SvgAtlas atlas) { plugin.loaded_queue()->push_back({url, std::move(atlas)}); }

  // The position is the icon's centre and, with a scale of 1, the size is its side in world units,
  // which at zoom 1 are pixels.
  EntityId icon(const char* name, float x, float y, float size, const char* atlas = kIcons,
                std::optional<std::array<float, 4>> color = {}, float rotation = 0.0f, float opacity = 1.0f) {
    const EntityId e = world.spawn(Transform{{x, y}, {1, 1}, rotation, 0},
                                   SvgIconSource{name, atlas, size, size, color, opacity});
    entities.push_back(e);
    return e;
  }

  std::vector<runtime::RenderItem> prepare() {
    runtime::PrepareContext context;
    context.gpu = backend.gpu_context();
    context.preview = &preview;
    std::vector<runtime::RenderItem> items;
    plugin.prepare(world, entities, context, items);
    follow_up = context.follow_up;
    return items;
  }

  // It runs a whole frame, including its own prepare, so changes made to the world or the queues
  // just before are seen. The draw count is written only if drawing succeeded, and a failed read
  // gives an empty image.
  varkel_gpu::RgbaImage draw(std::uint32_t* draws = nullptr, WGPUColor clear = {0.5, 0.5, 0.5, 1}) {
    const auto batches = test_scene::batches_of(prepare());
    varkel_gpu::harness::OffscreenTarget target(*gpu, kWidth, kHeight);
    plugin.begin_frame();
    runtime::RenderPlugin* plugins[] = {&plugin};
    const auto drawn = test_scene::draw_batches(backend, {&target.colour(), kWidth, kHeight, clear},
                                                {800, 600, 0, 0, 1}, preview, plugins, batches);
    EXPECT_TRUE(drawn);
    if (draws != nullptr && drawn) *draws = *drawn;
    auto image = target.read();
    EXPECT_TRUE(image) << image.error();
    EXPECT_TRUE(gpu->take_errors().empty());
    return image ? *image : varkel_gpu::RgbaImage{};
  }

  // The colour at a world point as records give it: the target stores sRGB-encoded bytes.
  std::array<int, 4> at(const varkel_gpu::RgbaImage& image, float x, float y) const {
    // The world origin is the middle of the target: (-300, -200) reads pixel (100, 100). Points
    // must lie inside the view, as a negative sum cannot be converted to an unsigned index.
    const std::uint8_t* p = image.pixel(static_cast<std::uint32_t>(x + kWidth / 2.0f),
                                        static_cast<std::uint32_t>(y + kHeight / 2.0f));
    // The clear value 0.5 is linear: it is stored as byte 188 and decodes to 128, the grey that
    // the tests expect wherever nothing was drawn.
    const auto decode = [](std::uint8_t byte) {
      const double c = byte / 255.0;
      return static_cast<int>(std::lround(255.0 * (c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4))));
    };
    // Alpha is not sRGB-encoded, so its byte is passed through.
    return {decode(p[0]), decode(p[1]), decode(p[2]), p[3]};
  }
};

struct SvgFixture : ::testing::Test, SvgHarness {
  // If start fails fatally, gtest skips the test body, so the tests may rely on the device and the
  // renderer being there.
  void SetUp() override { start(Backend::WebGPU); }
};

// Fill rules, orientation, round stroke ends, both gradients, the tint rule with translucent
// and rotated icons, below and above the grid threshold.
void place_scene(SvgHarness& f) {
  const char* top[] = {"nonzero", "evenodd", "flag", "arc", "linear", "radial"};
  // Six icons stand 120 apart, from x = -300 to 300; "flag", with i = 2, has its centre at -60,
  // from which the spot checks are measured.
  for (int i = 0; i < 6; ++i) f.icon(top[i], -300.0f + 120.0f * static_cast<float>(i), -200.0f, 80.0f);
  f.icon("pair", -300, -60, 80);
  // One channel just off white is enough to leave the glyph's own colours and paint it in the
  // tint. The 0.99 comes back as 0.99 × 255 ≈ 252 in the spot check.
  f.icon("pair", -180, -60, 80, kIcons, std::array<float, 4>{1, 1, 0.99f, 1});
  f.icon("pair", -60, -60, 80, kIcons, std::array<float, 4>{0.1f, 0.2f, 0.9f, 1});
  f.icon("pair", 60, -60, 80, kIcons, std::nullopt, 0.5f, 0.5f);
  f.icon("radial", 180, -60, 80, kIcons, std::array<float, 4>{1, 1, 1, 0.5f});
  f.icon("flag", 300, -60, 80, kIcons, std::nullopt, 3.14159265f / 2.0f);
  // Large: drawn through the glyph grids.
  f.icon("evenodd", -220, 150, 200);
  f.icon("pair", 0, 150, 200);
  f.icon("arc", 220, 150, 200);
}

varkel_gpu::RgbaImage scene_image(SvgHarness& f) {
  place_scene(f);
  (void)f.prepare();  // requests the atlas
  // The atlas is delivered after the prepare that requested it; the prepare inside draw then takes
  // it up, so the first image already holds the icons.
  f.deliver(kIcons, scene_atlas());
  std::uint32_t draws = 0;
  auto image = f.draw(&draws);
  EXPECT_EQ(draws, 1u);  // one batch, one instanced draw
  return image;
}

// Both back ends are held to the same stored image, so they must agree with each other as well.
// The spot checks would still catch a reference that had been stored from a wrong picture.
TEST_F(SvgFixture, SceneMatchesItsReferenceOnBothBackEnds) {
  const auto image = scene_image(*this);
  EXPECT_TRUE(varkel_gpu::harness::matches_reference(image, reference("scene.png")));
  // Spot checks that do not depend on the stored image.
  EXPECT_PRED2(close, at(image, -300, -200), (std::array<int, 4>{30, 30, 120, 255}));  // nonzero fills the hole
  // This is the centre of the second icon, inside the inner square.
  EXPECT_PRED2(close, at(image, -180, -200), (std::array<int, 4>{128, 128, 128, 255}));  // even-odd leaves it
  // In glyph units this is x = 0.5 - 25/80 = 0.19 and y = 0.5 + 25/80 = 0.81, well inside the
  // triangle. The next point mirrors it on both axes, to (0.81, 0.19), so a flipped icon fails
  // both checks.
  EXPECT_PRED2(close, at(image, -85, -225), (std::array<int, 4>{230, 120, 20, 255}));  // the flag's upper left
  EXPECT_PRED2(close, at(image, -35, -175), (std::array<int, 4>{128, 128, 128, 255}));  // its lower right is empty
  // The point is 12 left of the centre, glyph (0.35, 0.5): in the left square and about 0.11 from
  // the diagonal, whose stroke reaches only 0.04 to either side.
  EXPECT_PRED2(close, at(image, -312, -60), (std::array<int, 4>{200, 0, 0, 255}));      // white keeps colours
  EXPECT_PRED2(close, at(image, -192, -60), (std::array<int, 4>{255, 255, 252, 255}));  // (1, 1, 0.99) recolours

  SvgHarness textures;
  textures.start(Backend::WebGL2);
  EXPECT_TRUE(varkel_gpu::harness::matches_reference(scene_image(textures), reference("scene.png")));
}

// The same glyph just below and just above the grid threshold: sampled at the same glyph
// points, the two ways of finding its paths agree away from the edges.
TEST_F(SvgFixture, GridPathAgreesWithAllPaths) {
  // "evenodd" and "pair" are used because their areas are flat: in a gradient nearly every sample
  // would count as an edge below and be skipped.
  const EntityId small = icon("evenodd", 0, 0, 95);
  (void)prepare();
  deliver(kIcons, scene_atlas());
  const auto below = draw();
  // Inserting replaces the component on the same entity, so position and atlas stay the same and
  // just the glyph or its size changes between the images.
  ASSERT_TRUE(world.insert(small, SvgIconSource{"pair", kIcons, 95, 95, std::nullopt, 1.0f}));
  const auto pair_below = draw();
  ASSERT_TRUE(world.insert(small, SvgIconSource{"evenodd", kIcons, 97, 97, std::nullopt, 1.0f}));
  const auto above = draw();
  ASSERT_TRUE(world.insert(small, SvgIconSource{"pair", kIcons, 97, 97, std::nullopt, 1.0f}));
  const auto pair_above = draw();
  for (const auto& [a, b] : {std::pair{&below, &above}, std::pair{&pair_below, &pair_above}}) {
    int compared = 0;
    // 27 steps on each axis give 729 samples per pair of images.
    for (float u = 0.02f; u < 1.0f; u += 0.0375f) {
      for (float v = 0.02f; v < 1.0f; v += 0.0375f) {
        // The same glyph point is scaled by each icon's own size: u = 0.02 lands at -45.6 in the
        // small icon and at -46.56 in the large one.
        const auto p = at(*a, (u - 0.5f) * 95.0f, (v - 0.5f) * 95.0f);
        const auto q = at(*b, (u - 0.5f) * 97.0f, (v - 0.5f) * 97.0f);
        // Pixels on an edge differ by where the pixel grid cuts them.
        const auto edge = [&](float du, float dv) { return at(*a, (u + du - 0.5f) * 95.0f, (v + dv - 0.5f) * 95.0f) != p; };
        // The probes reach 0.03 of the icon, almost 3 pixels, in four directions. A sample with a
        // different colour that near is left out, which is why the rest can be compared exactly.
        if (edge(0.03f, 0) || edge(-0.03f, 0) || edge(0, 0.03f) || edge(0, -0.03f)) continue;
        EXPECT_EQ(p, q) << u << ", " << v;
        ++compared;
      }
    }
    // Without this, the test would pass even if each sample had been skipped as an edge.
    EXPECT_GT(compared, 300);
  }
}

TEST_F(SvgFixture, NewAtlasDrawsNothingThenItsIconsArePreparedAgain) {
  // The parent has no icon of its own, so it can appear in the follow-up list only through its
  // child.
  const EntityId parent = world.spawn_empty();
  const EntityId child = icon("flag", 0, 0, 50);
  ASSERT_TRUE(world.insert(child, Parent{parent}));
  const auto items = prepare();
  EXPECT_EQ(fetched, (std::vector<std::string>{kIcons}));
  ASSERT_EQ(items.size(), 1u);  // the item is emitted; nothing is drawn for it yet
  EXPECT_EQ(plugin.instance(child), nullptr);
  EXPECT_TRUE(plugin.requires_continuous_update());
  (void)prepare();
  EXPECT_EQ(fetched.size(), 1u);  // requested once

  deliver(kIcons, scene_atlas());
  // A delivery still waiting in the queue has to keep frames coming, or the icons would stay
  // invisible until something else caused an update.
  EXPECT_TRUE(plugin.requires_continuous_update());
  const std::vector<EntityId> none;
  runtime::PrepareContext context;
  context.gpu = backend.gpu_context();
  std::vector<runtime::RenderItem> out;
  // The entity list is empty on purpose: the icon that waited must be reported from the plugin's
  // own record of waiters, not because it was visited here.
  plugin.prepare(world, none, context, out);
  // The waiting icon comes first and its parent after it.
  EXPECT_EQ(context.follow_up, (std::vector<EntityId>{child, parent}));
  EXPECT_FALSE(plugin.requires_continuous_update());
  (void)prepare();
  ASSERT_NE(plugin.instance(child), nullptr);
  EXPECT_EQ(plugin.stats(), (std::array<std::uint32_t, 2>{1, 1}));
}

TEST_F(SvgFixture, AtlasesOfAdjacentIconsGoToTheirOwnBatches) {
  icon("flag", -100, 0, 100, kIcons);
  icon("flag", 100, 0, 100, kOther);
  (void)prepare();
  deliver(kIcons, scene_atlas());
  AtlasBuilder other;  // glyph 0 of the other atlas is a plain square
  // "flag" has index 0 here but 2 in the first atlas, so an index used with the wrong atlas would
  // draw a visibly different shape.
  other.glyph("flag", {other.fill(other.square(0.5f, 0.5f, 0.4f), rgba(0, 0, 0))});
  other.glyph("unused", {});
  deliver(kOther, other.atlas);
  const auto batches = test_scene::batches_of(prepare());
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_NE(batches[0].batch_key, batches[1].batch_key);
  EXPECT_EQ(batches[0].batch_key, atlas_batch_key(kIcons));
  std::uint32_t draws = 0;
  const auto image = draw(&draws);
  EXPECT_EQ(draws, 2u);
  EXPECT_PRED2(close, at(image, -125, -25), (std::array<int, 4>{230, 120, 20, 255}));  // the flag, from its atlas
  // Glyph (0.75, 0.25) is empty in the flag but covered by the other atlas's square; the check
  // after this one reads the same glyph point in the second icon and expects the square.
  EXPECT_PRED2(close, at(image, -75, 25), (std::array<int, 4>{128, 128, 128, 255}));
  EXPECT_PRED2(close, at(image, 125, 25), (std::array<int, 4>{0, 0, 0, 255}));  // the square, from the other
}

TEST_F(SvgFixture, OneBatchDrawsOnlyItsOwnAtlasInstances) {
  const EntityId a = icon("flag", -100, 0, 100, kIcons);
  const EntityId b = icon("flag", 100, 0, 100, kOther);
  (void)prepare();
  deliver(kIcons, scene_atlas());
  AtlasBuilder other;
  other.glyph("flag", {other.fill(other.square(0.5f, 0.5f, 0.4f), rgba(0, 0, 0))});
  deliver(kOther, other.atlas);
  auto items = prepare();
  // A batch that holds both (as equal keys would make it): the second is not drawn with the
  // first's atlas.
  runtime::RenderBatch batch{items, "svg", 0, 0, 0, 0, 1};
  // The frame is drawn by hand because draw would build its own batches, which keep the two
  // atlases apart.
  varkel_gpu::harness::OffscreenTarget target(*gpu, kWidth, kHeight);
  plugin.begin_frame();
  runtime::RenderPlugin* plugins[] = {&plugin};
  ASSERT_TRUE(test_scene::draw_batches(backend, {&target.colour(), kWidth, kHeight, {0.5, 0.5, 0.5, 1}},
                                       {800, 600, 0, 0, 1}, preview, plugins, {&batch, 1}));
  const auto image = *target.read();
  EXPECT_PRED2(close, at(image, -125, -25), (std::array<int, 4>{230, 120, 20, 255}));
  // Index 0 in the first atlas is "nonzero", which covers this point. Drawing the second icon with
  // the first atlas would therefore show dark blue instead of the grey background.
  EXPECT_PRED2(close, at(image, 125, -25), (std::array<int, 4>{128, 128, 128, 255}));
  (void)a;
  (void)b;
}

TEST_F(SvgFixture, SizesColoursAndItems) {
  // The width of 0 is unusable, and the height of 30 is dropped along with it in favour of the
  // default size. The colour has channels outside 0 to 1 on both sides.
  const EntityId zero = world.spawn(Transform{{10, 20}, {2, 1}, 0, 0},
                                    SvgIconSource{"flag", kIcons, 0, 30, std::array<float, 4>{2, -1, 0.5f, 3}, 1.5f},
                                    varkel_core::components::BoundingBox{{-1, -2}, {3, 4}},
                                    varkel_core::components::LocalZ{7});
  entities.push_back(zero);
  (void)prepare();
  deliver(kIcons, scene_atlas());
  const auto items = prepare();
  const auto* made = plugin.instance(zero);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->first, kIcons);
  EXPECT_EQ(made->second.size, (std::array<float, 2>{48, 24}));  // 24 × 24 times the scale
  // The offset is the upper left corner: 10 - 48/2 = -14 and 20 - 24/2 = 8.
  EXPECT_EQ(made->second.offset, (std::array<float, 2>{-14, 8}));
  EXPECT_EQ(made->second.glyph_index, 2u);
  EXPECT_EQ(made->second.color, (std::array<float, 4>{1, 0, 0.5f, 1}));  // clamped where used
  ASSERT_EQ(items.size(), 1u);
  // The entity's box is scaled and moved: x from 10 - 2 × 1 = 8 to 10 + 2 × 3 = 16, y from 20 - 2
  // = 18 to 20 + 4 = 24. The icon's own 48 × 24 plays no part.
  EXPECT_EQ(items[0].bounds, (varkel_core::components::BoundingBox{{8, 18}, {16, 24}}));  // its own box
  EXPECT_EQ(items[0].sub_order, 7u);
  EXPECT_EQ(items[0].layer, 1);
  EXPECT_EQ(items[0].plugin_id, "svg");
}

TEST_F(SvgFixture, IconsThatCannotBeResolvedStopDrawing) {
  const EntityId e = icon("flag", 0, 0, 50);
  (void)prepare();
  deliver(kIcons, scene_atlas());
  (void)prepare();
  ASSERT_NE(plugin.instance(e), nullptr);
  struct Case {
    const char* name;
    const char* atlas;
  };
  // The three cases are a name that a ready atlas lacks, an atlas still loading and one that
  // failed.
  for (const Case c : {Case{"missing", kIcons}, Case{"flag", "/loading.atlas"}, Case{"flag", "/failed.atlas"}}) {
    // Each round first makes the icon drawable again, so that the null instance at its end comes
    // from this case and is not left over from the last one.
    ASSERT_TRUE(world.insert(e, SvgIconSource{"flag", kIcons, 50, 50, std::nullopt, 1.0f}));
    (void)prepare();
    ASSERT_NE(plugin.instance(e), nullptr);
    if (std::string_view(c.atlas) == "/failed.atlas") {
      // The failure is queued for an atlas already requested; the prepare after the insert takes
      // it up.
      plugin.request_atlas(c.atlas);
      plugin.failed_queue()->push_back({c.atlas, "HTTP error: 404"});
    }
    ASSERT_TRUE(world.insert(e, SvgIconSource{c.name, c.atlas, 50, 50, std::nullopt, 1.0f}));
    (void)prepare();
    EXPECT_EQ(plugin.instance(e), nullptr) << c.name << " " << c.atlas;
  }
  // Gone from the world: gone from the instances at the next prepare.
  ASSERT_TRUE(world.insert(e, SvgIconSource{"flag", kIcons, 50, 50, std::nullopt, 1.0f}));
  (void)prepare();
  ASSERT_TRUE(world.despawn(e));
  entities.clear();
  (void)prepare();
  EXPECT_EQ(plugin.instance(e), nullptr);
}

TEST_F(SvgFixture, ThreeHundredInstancesGrowTheBufferTo600) {
  // The icons form 20 columns and 15 rows, 30 apart, which keeps all 300 inside the view.
  for (int i = 0; i < 300; ++i) icon("flag", static_cast<float>(i % 20) * 30 - 300, static_cast<float>(i / 20) * 30 - 250, 20);
  (void)prepare();
  deliver(kIcons, scene_atlas());
  std::uint32_t draws = 0;
  (void)draw(&draws);
  EXPECT_EQ(draws, 1u);
  const auto* state = std::get_if<AtlasReady>(plugin.atlas_state(kIcons));
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->gpu->capacity, 600u);
  // The cursor counts the 300 instances written, while the buffer has room for twice as many.
  EXPECT_EQ(state->gpu->cursor, 300u);
}

TEST_F(SvgFixture, DataTexturePathSkipsAtlasesPastTheDevice) {
  SvgHarness textures;
  textures.start(Backend::WebGL2);
  // The limits are lowered after start but before the atlas arrives, because they are applied when
  // its GPU data would be built.
  textures.plugin.renderer()->set_limits({1024, 1u << 27});
  const EntityId e = textures.icon("flag", 0, 0, 50);
  (void)textures.prepare();
  textures.deliver(kIcons, scene_atlas());
  (void)textures.prepare();
  EXPECT_EQ(textures.plugin.instance(e), nullptr);
  const auto* state = std::get_if<AtlasReady>(textures.plugin.atlas_state(kIcons));
  ASSERT_NE(state, nullptr);
  // The atlas counts as ready, not failed: it was received, and only its GPU data is left out, so
  // its icons get no instance.
  EXPECT_TRUE(state->build_skipped);
  EXPECT_FALSE(state->gpu);
}

TEST_F(SvgFixture, Readiness) {
  // No icons at set-up: ready at once.
  plugin.init_world(world);
  EXPECT_TRUE(plugin.is_ready(world));
  EXPECT_EQ(plugin.readiness_progress(world), (runtime::Progress{0, 0}));

  // A second plugin is needed because the fixture's own has already settled its readiness on an
  // empty world.
  SvgPlugin fresh{[this](std::string url, LoadedQueue, FailedQueue) { fetched.push_back(std::move(url)); }};
  fresh.init(*backend.gpu_context());
  icon("flag", 0, 0, 10, kIcons);
  icon("flag", 0, 0, 10, kOther);
  // This repeats the first atlas, so three icons wait for two distinct atlases and the progress
  // total is 2.
  icon("flag", 0, 0, 10, kIcons);
  world.insert_resource(AtlasPreloadRequest{{"/sticker.atlas"}});
  world.insert_resource(EmojiAtlasRequest{});
  fresh.init_world(world);
  EXPECT_FALSE(fresh.is_ready(world));
  fresh.configure(Json::parse(R"({"preloadAtlas": "/extra.atlas"})"));
  fresh.preload(world, entities);
  fresh.preload(world, std::span<const EntityId>(entities).first(1));  // kept: the first set
  // The order follows the set-up calls: what the world's resources ask for, the configured
  // preload, then the icons' atlases in entity order, without the repeat.
  EXPECT_EQ(fetched, (std::vector<std::string>{std::string(kSystemEmojiAtlasUrl), "/sticker.atlas", "/extra.atlas",
                                               kIcons, kOther}));
  EXPECT_FALSE(fresh.is_ready(world));
  EXPECT_EQ(fresh.readiness_progress(world), (runtime::Progress{0, 2}));

  // A failed atlas is settled; "/extra.atlas" never counted.
  fresh.loaded_queue()->push_back({kIcons, scene_atlas()});
  fresh.failed_queue()->push_back({kOther, "Invalid atlas: too small"});
  runtime::PrepareContext context;
  context.gpu = backend.gpu_context();
  std::vector<runtime::RenderItem> out;
  // No entities are passed, as readiness depends on the queues being taken up and not on icons
  // being drawn.
  fresh.prepare(world, {}, context, out);
  EXPECT_TRUE(fresh.is_ready(world));
  EXPECT_EQ(fresh.readiness_progress(world), (runtime::Progress{2, 2}));
  EXPECT_TRUE(std::holds_alternative<AtlasFailed>(*fresh.atlas_state(kOther)));
  EXPECT_TRUE(std::holds_alternative<AtlasLoading>(*fresh.atlas_state("/extra.atlas")));
}

TEST_F(SvgFixture, GlyphNamesOfTheSystemEmojiAtlasAreInsertedOnce) {
  // Asked for after set-up, as text asks when its first box appears.
  plugin.init_world(world);
  // The inserted copy shares its status with this one, which is how the test sees the plugin's
  // progress after handing the request over.
  const EmojiAtlasRequest request;
  world.insert_resource(request);
  plugin.update_world(world, {}, 0);
  EXPECT_EQ(world.resource<AtlasGlyphNames>(), nullptr);
  EXPECT_EQ(*request.status, EmojiAtlasStatus::Loading);
  deliver(kSystemEmojiAtlasUrl.data(), scene_atlas());
  (void)prepare();
  // Ready, its names not out yet: one more update is due.
  EXPECT_TRUE(plugin.requires_continuous_update());
  EXPECT_EQ(*request.status, EmojiAtlasStatus::Loading);
  // Prepare makes the atlas ready, but its names are published by update_world, so both calls are
  // needed, in this order.
  plugin.update_world(world, {}, 0);
  EXPECT_FALSE(plugin.requires_continuous_update());
  EXPECT_EQ(*request.status, EmojiAtlasStatus::NamesPublished);
  ASSERT_NE(world.resource<AtlasGlyphNames>(), nullptr);
  EXPECT_EQ(world.resource<AtlasGlyphNames>()->names.size(), 7u);
  // The changed list serves as a marker: a second publication would overwrite it when the next
  // atlas becomes ready.
  world.resource_mut<AtlasGlyphNames>()->names = {"kept"};
  plugin.request_atlas(kIcons);
  deliver(kIcons, scene_atlas());
  (void)prepare();
  plugin.update_world(world, {}, 0);
  EXPECT_EQ(world.resource<AtlasGlyphNames>()->names, (std::vector<std::string>{"kept"}));
}

TEST_F(SvgFixture, FailedEmojiAtlasEndsTheWaitForNames) {
  const EmojiAtlasRequest request;
  world.insert_resource(request);
  // The request is in the world before set-up this time, so init_world itself starts the load and
  // no update is needed to reach Loading.
  plugin.init_world(world);
  EXPECT_EQ(*request.status, EmojiAtlasStatus::Loading);
  plugin.failed_queue()->push_back({std::string(kSystemEmojiAtlasUrl), "Invalid atlas: too small"});
  (void)prepare();
  // A failure is reported by prepare at once, whereas success waits for the update that publishes
  // the names.
  EXPECT_EQ(*request.status, EmojiAtlasStatus::Failed);
  plugin.update_world(world, {}, 0);
  EXPECT_EQ(*request.status, EmojiAtlasStatus::Failed);
  EXPECT_FALSE(plugin.requires_continuous_update());
  EXPECT_EQ(world.resource<AtlasGlyphNames>(), nullptr);
}

TEST_F(SvgFixture, ToolPreviewIsDrawnOverTheBoard) {
  // No icon in the world refers to the atlas, so it has to be requested by hand before the preview
  // can use it.
  plugin.request_atlas(kIcons);
  deliver(kIcons, scene_atlas());
  (void)prepare();
  // The rectangle is given by its centre, so it spans -50 to 50 on both axes and the sample at
  // (-25, -25) falls in the flag's filled corner.
  preview.set_custom(components::kSvgPreviewKey, components::SvgPreview{"flag", kIcons, 0, 0, 100, 100});
  varkel_gpu::harness::OffscreenTarget target(*gpu, kWidth, kHeight);
  auto frame = backend.begin_texture_frame_clear(target.colour(), kWidth, kHeight, {0.5, 0.5, 0.5, 1});
  ASSERT_TRUE(frame);
  // The frame has been cleared already; this pass loads colour and depth so that the overlay goes
  // on top of what is there.
  const WGPURenderPassColorAttachment colour{nullptr, frame->target_view.get(), WGPU_DEPTH_SLICE_UNDEFINED, nullptr,
                                             WGPULoadOp_Load, WGPUStoreOp_Store, {0, 0, 0, 0}};
  const WGPURenderPassDepthStencilAttachment depth{nullptr, frame->depth.view.get(), WGPULoadOp_Load,
                                                   WGPUStoreOp_Store, 0.0f, 0, WGPULoadOp_Load, WGPUStoreOp_Store, 0, 0};
  const WGPURenderPassDescriptor descriptor{nullptr, varkel_gpu::string_view("svg_overlay_pass"), 1, &colour, &depth,
                                            nullptr, nullptr};
  runtime::RenderContext context{
      .pass = varkel_gpu::RenderPassEncoder::adopt(wgpuCommandEncoderBeginRenderPass(frame->encoder.get(), &descriptor)),
      .camera = {800, 600, 0, 0, 1},
      .draw_calls = frame->draw_calls,
      .width = kWidth,
      .height = kHeight,
      .preview = preview,
      .camera_bind_group = {},
      .scale_factor = 1.0f};
  plugin.render_overlays(backend, context);
  // The pass has to end before the frame does, because a command encoder cannot be finished while
  // a pass on it is open.
  wgpuRenderPassEncoderEnd(context.pass.get());
  // The context counts into the frame's own counter, which must be read before the frame is moved
  // away below.
  EXPECT_EQ(frame->draw_calls, 1u);
  backend.end_texture_frame(std::move(*frame));
  const auto image = *target.read();
  EXPECT_PRED2(close, at(image, -25, -25), (std::array<int, 4>{230, 120, 20, 255}));
  EXPECT_TRUE(gpu->take_errors().empty());
}

TEST(SvgPluginFetch, WithoutALocalTaskSetTheAtlasFailsInsteadOfStopping) {
  // The default constructor brings its own fetching, which needs a local task set that this test
  // does not enter. No device is needed, since nothing is prepared or drawn.
  SvgPlugin plugin;
  plugin.request_atlas(kIcons);
  ASSERT_EQ(plugin.failed_queue()->size(), 1u);
  EXPECT_EQ(plugin.failed_queue()->front().first, kIcons);
  EXPECT_TRUE(std::holds_alternative<AtlasLoading>(*plugin.atlas_state(kIcons)));  // until the next prepare
}

}  // namespace
}  // namespace varkel_plugin_svg::plugin
