// Shapes drawn through the plugin interface into an offscreen sRGB target.
#include <varkel_plugin_shape_element/render_plugin.hpp>
#include <varkel_base/testing/paths.hpp>

#include <filesystem>
#include <tuple>

#include <gtest/gtest.h>

#include <varkel_core/components/core.hpp>
#include <varkel_gpu/harness/offscreen.hpp>
#include <varkel_gpu/harness/reference.hpp>
#include <varkel_renderer/pipeline.hpp>
#include <varkel_renderer/test_scene/plugin_frame.hpp>

namespace varkel_plugin_shape_element::renderer {
namespace {

using namespace components;
using varkel_core::components::ClipChildren;
using varkel_core::components::Transform;
namespace runtime = varkel_renderer::runtime;
namespace test_scene = varkel_renderer::test_scene;

std::filesystem::path reference(const char* name) {
  return varkel_base::testing::source_path("elements/shape-element/tests/references") / name;
}

struct ShapeFixture : ::testing::Test {
  std::shared_ptr<varkel_gpu::Gpu> gpu;
  varkel_renderer::backend::WgpuBackend backend;
  ShapeElementPlugin plugin;
  VoskWorld world;
  std::vector<EntityId> entities;
  std::uint32_t width = 480, height = 300;
  varkel_renderer::camera::Camera camera{480, 300, 0.0f, 0.0f, 1.0f};
  std::vector<runtime::RenderPlugin*> plugins{&plugin};
  // The frame's parents as the runtime tells them; none: not known, every clip masked.
  std::optional<runtime::ChildIndex> children;

  void SetUp() override {
    auto shared = varkel_gpu::shared_gpu();
    ASSERT_TRUE(shared) << to_string(shared.error());
    gpu = *shared;
    backend.set_gpu_context(varkel_renderer::gpu::GpuContext::for_board(*gpu));
    plugin.init(*backend.gpu_context());
    ASSERT_TRUE(gpu->take_errors().empty());
  }

  EntityId add(Geometry geometry, float x, float y, std::optional<Fill> fill, std::optional<Stroke> stroke = {},
               std::optional<Shadow> shadow = {}) {
    const EntityId e = world.spawn(Transform{{x, y}, {1, 1}, 0, 0}, geometry);
    if (fill) world.put(e, *fill);
    if (stroke) world.put(e, *stroke);
    if (shadow) world.put(e, *shadow);
    entities.push_back(e);
    return e;
  }

  std::vector<runtime::RenderItem> prepare() {
    runtime::PrepareContext context;
    context.gpu = backend.gpu_context();
    context.camera = camera;
    std::vector<runtime::RenderItem> items;
    plugin.prepare(world, entities, context, items);
    return items;
  }

  varkel_gpu::RgbaImage draw(std::uint32_t* draws = nullptr, std::vector<runtime::RenderBatch> batches = {}) {
    if (batches.empty()) batches = test_scene::batches_of(prepare());
    varkel_gpu::harness::OffscreenTarget target(*gpu, width, height);
    const runtime::PreviewState preview;
    plugin.begin_frame();
    const auto drawn = test_scene::draw_batches(backend, {&target.colour(), width, height, {1, 1, 1, 1}}, camera,
                                                preview, plugins, batches, false,
                                                children ? &*children : nullptr);
    EXPECT_TRUE(drawn);
    if (draws != nullptr && drawn) *draws = *drawn;
    auto image = target.read();
    EXPECT_TRUE(image) << image.error();
    const auto errors = gpu->take_errors();
    EXPECT_TRUE(errors.empty());
    return image ? *image : varkel_gpu::RgbaImage{};
  }

  // The stored bytes at a world point (pixel centres sit half a unit past it).
  std::array<int, 4> at(const varkel_gpu::RgbaImage& image, int x, int y) const {
    const std::uint8_t* p = image.pixel(static_cast<std::uint32_t>(x + static_cast<int>(width) / 2),
                                        static_cast<std::uint32_t>(y + static_cast<int>(height) / 2));
    return {p[0], p[1], p[2], p[3]};
  }
};

// What a clipped child does: paints opaque green over the whole target, but only where the
// stencil holds its clip's value.
class StencilEqualProbe final : public runtime::RenderPlugin {
 public:
  std::uint32_t reference = 1;
  [[nodiscard]] std::string_view id() const override { return "stencil_equal_probe"; }
  [[nodiscard]] std::vector<varkel_core::component_type::Key> deps() const override { return {}; }
  void prepare(const VoskWorld&, std::span<const EntityId>, runtime::PrepareContext&,
               std::vector<runtime::RenderItem>&) override {}

  void init(const varkel_renderer::gpu::GpuContext& context) override {
    auto shader = varkel_gpu::create_shader_module(*context.gpu, "stencil_probe_shader", R"(
@vertex
fn vs_main(@builtin(vertex_index) i: u32) -> @builtin(position) vec4<f32> {
  let corner = vec2(f32((i << 1u) & 2u), f32(i & 2u));
  return vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
@fragment fn fs_main() -> @location(0) vec4<f32> { return vec4(0.0, 1.0, 0.0, 1.0); }
)");
    ASSERT_TRUE(shader) << to_string(shader.error());
    varkel_renderer::pipeline::DepthStencil stencil;
    stencil.stencil.compare = WGPUCompareFunction_Equal;
    stencil.stencil.write_mask = 0;
    auto made = varkel_renderer::pipeline::create_pipeline(context, {.label = "stencil_probe_pipeline",
                                                                     .shader = &*shader,
                                                                     .blend = varkel_renderer::pipeline::Blend::None,
                                                                     .depth_stencil = stencil,
                                                                     .sample_count = context.sample_count});
    ASSERT_TRUE(made) << to_string(made.error());
    pipeline_ = std::move(*made);
  }

  void render(varkel_renderer::backend::RenderBackend&, const runtime::RenderBatch&,
              runtime::RenderContext& context) override {
    wgpuRenderPassEncoderSetPipeline(context.pass.get(), pipeline_.get());
    wgpuRenderPassEncoderSetStencilReference(context.pass.get(), reference);
    wgpuRenderPassEncoderDraw(context.pass.get(), 3, 1, 0, 0);
    ++context.draw_calls;
  }

 private:
  varkel_gpu::RenderPipeline pipeline_;
};

constexpr ShapeColor kTeal{0.2f, 0.55f, 0.6f, 1.0f};
constexpr ShapeColor kPlum{0.55f, 0.3f, 0.5f, 0.6f};
constexpr ShapeColor kInk{0.15f, 0.15f, 0.3f, 1.0f};

// Every kind, filled mid-tone and stroked dark, at fractional positions; every other one
// translucent over a neighbour so that straight-alpha or sRGB slips change the overlaps.
TEST_F(ShapeFixture, EighteenKindsFilledAndStroked) {
  for (std::uint32_t k = 0; k < kShapeKindCount; ++k) {
    const auto kind = static_cast<ShapeKind>(k);
    const float x = -200.5f + static_cast<float>(k % 6) * 80.25f, y = -95.25f + static_cast<float>(k / 6) * 95.5f;
    Geometry g = Geometry::sized(kind, 64, 48, kind == ShapeKind::RoundedRect ? 12.0f : 16.0f);
    if (kind == ShapeKind::Circle) g = Geometry::circle(27.5f);
    if (kind == ShapeKind::Ellipse) g = Geometry::ellipse(34, 20);
    add(g, x, y, Fill::solid(k % 2 == 0 ? kTeal : kPlum), Stroke{kInk, 3.0f});
    if (k % 3 == 0) add(Geometry::circle(12), x + 24.5f, y - 14.5f, Fill::solid({0.9f, 0.5f, 0.2f, 0.5f}));
  }
  std::uint32_t draws = 0;
  EXPECT_TRUE(varkel_gpu::harness::matches_reference(draw(&draws), reference("kinds.png")));
  EXPECT_EQ(draws, 1u);  // one batch, nothing clips
}

TEST_F(ShapeFixture, GradientsAndShadows) {
  const ShapeColor start{0.9f, 0.3f, 0.2f, 0.8f}, end{0.2f, 0.3f, 0.9f, 1.0f};
  add(Geometry::sized(ShapeKind::Rect, 120, 80), -150.5f, -70.5f, Fill{start, end, 0.5f, GradientKind::Linear},
      Stroke{kInk, 4});  // the stroke is not drawn over a gradient
  add(Geometry::sized(ShapeKind::Rect, 120, 80), 0.25f, -70.5f, Fill{start, end, 0.0f, GradientKind::Radial});
  add(Geometry::ellipse(60, 40), 150.75f, -70.5f, Fill{start, end, 2.5f, GradientKind::Linear});
  const Shadow soft{{0.1f, 0.1f, 0.2f, 0.6f}, 6, 8, 10, 1, 1};
  add(Geometry::sized(ShapeKind::Rect, 100, 60), -150.5f, 75.5f, Fill::solid(kTeal), std::nullopt, soft);
  add(Geometry::sized(ShapeKind::Cross, 90, 90), 0.25f, 75.5f, Fill::solid(kPlum), std::nullopt, soft);
  add(Geometry::sized(ShapeKind::RoundedRect, 100, 60, 14), 150.75f, 75.5f, Fill::solid(kTeal), std::nullopt,
      Shadow{{0.1f, 0.1f, 0.2f, 0.6f}, 0, 6, 12, 0.6f, 1.2f});
  EXPECT_TRUE(varkel_gpu::harness::matches_reference(draw(), reference("gradients_shadows.png")));
}

// Record colours reach the shader as they stand (no sRGB-to-linear step), translucent shapes
// blend as premultiplied alpha in linear light, and the target stores the sRGB encoding of
// the result: each probe holds encode(a·source + (1 − a)·destination), worked out by hand.
TEST_F(ShapeFixture, TranslucentOverlapsBlendByHand) {
  add(Geometry::sized(ShapeKind::Rect, 200, 200), -80, 0, Fill::solid(kTeal));
  add(Geometry::sized(ShapeKind::Rect, 160, 100), 20, -30, Fill::solid({0.9f, 0.5f, 0.2f, 0.5f}));
  add(Geometry::sized(ShapeKind::Rect, 160, 100), 20, 40, Fill::solid({0.55f, 0.3f, 0.5f, 0.6f}));
  struct Probe {
    const char* what;
    int x, y;
    std::array<int, 4> stored;
  };
  const auto image = draw();
  for (const Probe& p : {
           Probe{"teal (0.2, 0.55, 0.6)", -150, 0, {124, 196, 203, 255}},
           Probe{"orange over white (0.95, 0.75, 0.6)", 60, -50, {249, 225, 203, 255}},
           Probe{"orange over teal (0.55, 0.525, 0.4)", -30, -50, {196, 192, 170, 255}},
           Probe{"plum over orange over teal (0.55, 0.39, 0.46)", -30, 10, {196, 168, 181, 255}},
           Probe{"plum over orange over white (0.71, 0.48, 0.54)", 60, 10, {219, 184, 194, 255}},
           Probe{"plum over teal (0.41, 0.4, 0.54)", -30, 60, {172, 170, 194, 255}},
           Probe{"plum over white (0.73, 0.58, 0.7)", 60, 60, {222, 200, 218, 255}},
       }) {
    const auto got = at(image, p.x, p.y);
    for (std::size_t c = 0; c < 4; ++c) EXPECT_NEAR(got[c], p.stored[c], 1) << p.what << ", channel " << c;
  }
}

TEST_F(ShapeFixture, CloudExtentAndDocumentFold) {
  width = 300, height = 160;
  camera = {300, 160, 0, 0, 1};
  add(Geometry::sized(ShapeKind::Cloud, 200, 100), 0, 0, Fill::solid({0, 0, 0, 1}));
  const auto image = draw();
  // Pixel centres sit at half units; the circle union spans x −112..113, y −43..38.5.
  const auto dark = [&](int x, int y) { return image.pixel(x + 150, y + 80)[0] < 60; };
  const auto light = [&](int x, int y) { return image.pixel(x + 150, y + 80)[0] > 200; };
  EXPECT_TRUE(dark(-111, 5) && dark(111, 3));
  EXPECT_TRUE(light(-114, 5) && light(114, 3));
  EXPECT_TRUE(dark(10, -42) && dark(-10, 37));
  EXPECT_TRUE(light(10, -45) && light(-10, 40));

  for (const EntityId e : entities) (void)world.despawn(e);
  entities.clear();
  add(Geometry::sized(ShapeKind::Document, 160, 120, 10), 0, 0, Fill::solid({1, 1, 1, 1}));
  const auto doc = draw();
  // The fold's horizontal line lies a quarter of the height below the top (y −60 + 30),
  // whatever the record's fold size; its cut leaves the top-right corner empty.
  const auto at = [&](int x, int y) { return doc.pixel(x + 150, y + 80)[0]; };
  EXPECT_LT(at(70, -30), 100);
  EXPECT_GT(at(70, -36), 200);
  EXPECT_GT(at(77, -57), 200);  // cut away: background
}

// A clipping shape without fill or stroke shows nothing, yet opens its area to its children;
// a shape drawn before it that clips nothing must not open its own.
TEST_F(ShapeFixture, OnlyClippingShapesOpenTheStencil) {
  add(Geometry::sized(ShapeKind::Rect, 120, 100), -110.5f, 0.25f, Fill::solid(kTeal), Stroke{kInk, 3},
      Shadow{{0.1f, 0.1f, 0.2f, 0.6f}, 4, 4, 8, 1, 1});
  const EntityId clip = add(Geometry::circle(50), 90.5f, 0.25f, std::nullopt);
  world.put(clip, ClipChildren{});
  constexpr std::array<int, 4> kWhite{255, 255, 255, 255}, kGreen{0, 255, 0, 255};

  const auto shapes = test_scene::batches_of(prepare());
  const auto alone = draw(nullptr, shapes);
  EXPECT_EQ(at(alone, 90, 0), kWhite);  // the clipping shape itself draws nothing
  // Fill, stroke and shadow halo of the shape that clips nothing.
  const std::array<std::array<int, 2>, 3> unclipped{{{-110, 0}, {-110, -48}, {-45, 10}}};
  for (const auto [x, y] : unclipped) EXPECT_NE(at(alone, x, y), kWhite) << x << ", " << y;

  StencilEqualProbe probe;
  probe.reference = varkel_core::components::clip_stencil_value(clip);
  probe.init(*backend.gpu_context());
  plugins.push_back(&probe);
  auto batches = shapes;
  runtime::RenderBatch child;
  child.plugin_id = probe.id();
  child.items.push_back(shapes[0].items[0]);  // one item stands in for the clipped child
  child.items[0].plugin_id = probe.id();
  batches.push_back(child);
  children = runtime::ChildIndex{{clip, {entities[0]}}};  // the clip's child, told as the runtime tells it
  std::uint32_t draws = 0;
  const auto clipped = draw(&draws, batches);
  EXPECT_EQ(draws, 1u + 1u + 1u);  // the shapes, the mask, the probe
  EXPECT_EQ(at(clipped, 90, 0), kGreen);
  EXPECT_EQ(at(clipped, 90, 45), kGreen);
  EXPECT_EQ(at(clipped, 90, 53), kWhite);  // outside the circle
  EXPECT_EQ(at(clipped, 0, -120), kWhite);
  for (const auto [x, y] : unclipped) EXPECT_EQ(at(clipped, x, y), at(alone, x, y)) << x << ", " << y;
}

// Each clip opens only its own body to its children, whatever else clips on the board: a
// child of one of two clipping circles shows in its circle and not in the other's.
TEST_F(ShapeFixture, EachClipOpensOnlyItsOwnBody) {
  const EntityId left = add(Geometry::circle(50), -90.5f, 0.25f, std::nullopt);
  const EntityId right = add(Geometry::circle(50), 90.5f, 0.25f, std::nullopt);
  world.put(left, ClipChildren{});
  world.put(right, ClipChildren{});
  constexpr std::array<int, 4> kWhite{255, 255, 255, 255}, kGreen{0, 255, 0, 255};
  const auto shapes = test_scene::batches_of(prepare());
  StencilEqualProbe probe;
  probe.init(*backend.gpu_context());
  plugins.push_back(&probe);
  auto batches = shapes;
  runtime::RenderBatch child;
  child.plugin_id = probe.id();
  child.items.push_back(shapes[0].items[0]);
  child.items[0].plugin_id = probe.id();
  batches.push_back(child);
  for (const auto& [clip, inside, other] : {std::tuple{left, -90, 90}, std::tuple{right, 90, -90}}) {
    probe.reference = varkel_core::components::clip_stencil_value(clip);
    const auto image = draw(nullptr, batches);
    EXPECT_EQ(at(image, inside, 0), kGreen) << inside;
    EXPECT_EQ(at(image, other, 0), kWhite) << inside;
  }
  EXPECT_NE(varkel_core::components::clip_stencil_value(left), varkel_core::components::clip_stencil_value(right));
}

TEST_F(ShapeFixture, BatchRegionsGrowthAndClipDraws) {
  for (int i = 0; i < 15; ++i) {
    const EntityId e = add(Geometry::circle(4), -100.0f + 12.0f * i, 0, Fill::solid(kTeal));
    if (i == 3 || i == 12) world.put(e, ClipChildren{});
  }
  auto items = prepare();
  ASSERT_EQ(items.size(), 15u);
  std::vector<runtime::RenderBatch> batches(2);
  for (std::size_t i = 0; i < items.size(); ++i) {
    auto& batch = batches[i < 10 ? 0 : 1];
    batch.plugin_id = plugin.id();
    batch.items.push_back(items[i]);
  }
  // One draw per batch, and one per clipping shape whose mask a child may read: every one
  // when the parents are not known, only those with children when they are.
  const EntityId parent = entities[3];
  const std::array<std::pair<std::optional<runtime::ChildIndex>, std::uint32_t>, 3> cases{{
      {std::nullopt, 2u + 2u},
      {runtime::ChildIndex{}, 2u},
      {runtime::ChildIndex{{parent, {entities[0]}}}, 2u + 1u},
  }};
  for (const auto& [told, expected] : cases) {
    children = told;
    std::uint32_t draws = 0;
    (void)draw(&draws, batches);
    EXPECT_EQ(plugin.frame_cursor(), 15u);  // regions [0, 1400) and [1400, 2100) bytes
    EXPECT_EQ(draws, expected) << (told ? told->size() : 99);
  }
  EXPECT_EQ(plugin.instance_capacity(), kInitialInstanceCapacity);

  for (int i = 15; i < 1025; ++i) add(Geometry::circle(1), 0, 0, Fill::solid(kTeal));
  (void)draw();
  EXPECT_EQ(plugin.instance_capacity(), 2048u);
}

TEST_F(ShapeFixture, InstancesFollowTheComponents) {
  const EntityId bare = add(Geometry::circle(4), 0, 0, std::nullopt);
  const EntityId clip_only = add(Geometry::circle(4), 0, 0, std::nullopt);
  world.put(clip_only, ClipChildren{});
  const EntityId gradient =
      add(Geometry::sized(ShapeKind::Cloud, 10, 10), 1, 2, Fill{kTeal, kPlum, 0.5f, GradientKind::Radial}, Stroke{kInk, 2});
  world.put(gradient, varkel_core::components::LocalZ{9});
  const auto items = prepare();
  EXPECT_EQ(plugin.instance(bare), nullptr);
  ASSERT_NE(plugin.instance(clip_only), nullptr);
  EXPECT_TRUE(plugin.clips(clip_only));
  EXPECT_EQ(plugin.instance(clip_only)->fill_color, (std::array<float, 4>{}));
  const auto* g = plugin.instance(gradient);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->geometry_params[1], 13.0f);
  EXPECT_EQ(g->stroke_color, kPlum.to_array());
  EXPECT_EQ(g->packed_params[0], 2.0f);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1].sub_order, 9u);
  EXPECT_EQ(plugin.stats()[0], 2u);
  const std::uint32_t ids[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 16, 17, 13, 15, 14};
  for (std::uint32_t k = 0; k < kShapeKindCount; ++k) EXPECT_EQ(shader_kind_id(static_cast<ShapeKind>(k)), ids[k]);
}

}  // namespace
}  // namespace varkel_plugin_shape_element::renderer
