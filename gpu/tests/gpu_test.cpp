// The Dawn binary through the project's own declarations: every declared function is
// called here, so that a declaration that does not match the binary shows up as a failure.
#include <varkel_gpu/gpu.hpp>

#include <cstring>

#include <gtest/gtest.h>

#include <varkel_gpu/format.hpp>
#include <varkel_gpu/harness/offscreen.hpp>
#include <varkel_gpu/harness/test_gpu.hpp>
#include <varkel_gpu/readback.hpp>

namespace varkel_gpu {
namespace {

using varkel_gpu::harness::rgba_at;
using varkel_gpu::harness::test_gpu;

// Forwards to the harness with the shared GPU filled in. A test that works on another Gpu, such as
// the remade one in the lost-device test, calls harness::make_texture itself.
Texture make_texture(std::uint32_t width, std::uint32_t height, WGPUTextureFormat format,
                     WGPUTextureUsage usage, const char* label) {
  return harness::make_texture(test_gpu(), width, height, format, usage, label);
}

// A null descriptor asks WebGPU for the default view, which covers the whole texture. The create
// call returns a reference the caller owns, and the wrapper takes that one over.
TextureView default_view(const Texture& texture) {
  return TextureView::adopt(wgpuTextureCreateView(texture.get(), nullptr));
}

TEST(Gpu, FindsAVulkanAdapterAndOneSharedDevice) {
  EXPECT_EQ(test_gpu().adapter_info().backend, WGPUBackendType_Vulkan);
  EXPECT_FALSE(test_gpu().adapter_info().device.empty());
  // Compares addresses, so it holds only if test_gpu() and shared_gpu() hand out the same object
  // rather than two equal ones.
  EXPECT_EQ(&test_gpu(), shared_gpu()->get());
  EXPECT_TRUE(test_gpu().device());
  EXPECT_TRUE(test_gpu().queue());
}

TEST(Gpu, ClearedTextureReadsBackAsTheClearColour) {
  // The size is not square, so swapped width and height would show in the getters below. A row
  // holds 5 * 4 = 20 bytes, short of the 256-byte row alignment of texture-to-buffer copies, so
  // padding left in the image would break the check for 60 bytes.
  const Texture target =
      make_texture(5, 3, WGPUTextureFormat_RGBA8Unorm,
                   WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc, "clear_target");
  EXPECT_EQ(wgpuTextureGetWidth(target.get()), 5u);
  EXPECT_EQ(wgpuTextureGetHeight(target.get()), 3u);
  EXPECT_EQ(wgpuTextureGetFormat(target.get()), WGPUTextureFormat_RGBA8Unorm);
  EXPECT_EQ(wgpuTextureGetSampleCount(target.get()), 1u);
  EXPECT_EQ(wgpuTextureGetUsage(target.get()),
            WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc);
  const TextureView view = default_view(target);

  const WGPUCommandEncoderDescriptor encoder_descriptor{nullptr, string_view("clear_encoder")};
  const CommandEncoder encoder =
      CommandEncoder::adopt(wgpuDeviceCreateCommandEncoder(test_gpu().device().get(), &encoder_descriptor));
  // The group is opened before the pass begins and closed after it ends, because the encoder takes
  // no commands of its own while a pass is open. Push and pop must balance before the encoder is
  // finished.
  wgpuCommandEncoderPushDebugGroup(encoder.get(), string_view("clear"));
  // The target is a 2D texture, so depthSlice has to stay undefined; a slice index is valid for 3D
  // views only. There is no draw in the pass: the clear on load, kept by the store on end, is what
  // fills the texture.
  const WGPURenderPassColorAttachment colour{
      .nextInChain = nullptr,
      .view = view.get(),
      .depthSlice = WGPU_DEPTH_SLICE_UNDEFINED,
      .resolveTarget = nullptr,
      .loadOp = WGPULoadOp_Clear,
      .storeOp = WGPUStoreOp_Store,
      .clearValue = {1.0, 0.5, 0.0, 1.0},
  };
  const WGPURenderPassDescriptor pass_descriptor{
      .nextInChain = nullptr,
      .label = string_view("clear_pass"),
      .colorAttachmentCount = 1,
      .colorAttachments = &colour,
      .depthStencilAttachment = nullptr,
      .occlusionQuerySet = nullptr,
      .timestampWrites = nullptr,
  };
  const RenderPassEncoder pass =
      RenderPassEncoder::adopt(wgpuCommandEncoderBeginRenderPass(encoder.get(), &pass_descriptor));
  wgpuRenderPassEncoderEnd(pass.get());
  wgpuCommandEncoderPopDebugGroup(encoder.get());
  submit(test_gpu(), CommandBuffer::adopt(wgpuCommandEncoderFinish(encoder.get(), nullptr)));

  const auto image = read_texture(test_gpu(), target);
  ASSERT_TRUE(image) << to_string(image.error());
  ASSERT_EQ(image->bytes.size(), 5u * 3u * 4u);
  // The clear colour becomes unorm bytes: 1.0 gives 255, and 0.5 * 255 = 127.5 is expected as 128.
  // The comparison is exact, with no tolerance for rounding.
  for (std::uint32_t y = 0; y < 3; ++y)
    for (std::uint32_t x = 0; x < 5; ++x)
      EXPECT_EQ(rgba_at(*image, x, y), (std::array<std::uint8_t, 4>{255, 128, 0, 255}));
  // Validation errors do not come back from the wgpu calls themselves, so an empty tally is what
  // shows that the calls above were accepted. Taking also empties the tally, which the tests share
  // through one Gpu.
  EXPECT_TRUE(test_gpu().take_errors().empty());
}

// Once the submitted work is done, a readback asked for before the wait is there at once.
TEST(Gpu, WaitsForTheSubmittedWork) {
  EXPECT_TRUE(test_gpu().wait_for_submitted_work());  // nothing submitted
  const Texture texture = make_texture(4, 4, WGPUTextureFormat_RGBA8Unorm,
                                       WGPUTextureUsage_CopyDst | WGPUTextureUsage_CopySrc, "waited");
  const std::vector<std::uint8_t> texels(4 * 4 * 4, 7);
  const WGPUTexelCopyTextureInfo destination{texture.get(), 0, {0, 0, 0}, WGPUTextureAspect_All};
  // Rows are 4 texels * 4 bytes = 16 bytes apart, with 4 rows to the image, which matches the 64
  // bytes in the vector.
  const WGPUTexelCopyBufferLayout layout{0, 16, 4};
  const WGPUExtent3D extent{4, 4, 1};
  wgpuQueueWriteTexture(test_gpu().queue().get(), &destination, texels.data(), texels.size(), &layout, &extent);
  ReadbackRing ring(test_gpu(), 1);
  // The readback has to be submitted before the wait, since the wait can only cover work that is
  // already in the queue.
  ASSERT_TRUE(ring.submit(texture));
  EXPECT_TRUE(test_gpu().wait_for_submitted_work());
  TexelImage image;
  // The result has two layers: the outer one tells whether the readback failed, the inner one
  // whether an image was there to take. There is no retry, so an image that is merely late fails
  // the test.
  const auto taken = ring.try_take(image);
  ASSERT_TRUE(taken) << to_string(taken.error());
  EXPECT_TRUE(taken->has_value());
  EXPECT_EQ(image.bytes, texels);
}

TEST(Gpu, WrittenTexelsReadBackUnchanged) {
  // Wider than one 256-byte copy row, so the readback has to strip row padding.
  constexpr std::uint32_t kWidth = 70, kHeight = 3;
  // A row is 70 * 4 = 280 bytes, which a copy into a buffer has to pad to 512. Each row then
  // carries 232 bytes that must not reach the image.
  const Texture texture = make_texture(kWidth, kHeight, WGPUTextureFormat_R32Uint,
                                       WGPUTextureUsage_CopyDst | WGPUTextureUsage_CopySrc, "texels");
  std::vector<std::uint32_t> values(kWidth * kHeight);
  // Unsigned multiplication wraps modulo 2^32, and since the factor is odd no two texels get the
  // same value: 0, 2654435761, then 1013904226. A shifted or swapped texel therefore shows up.
  for (std::uint32_t i = 0; i < values.size(); ++i) values[i] = i * 2654435761u;
  const WGPUTexelCopyTextureInfo destination{texture.get(), 0, {0, 0, 0}, WGPUTextureAspect_All};
  // Queue writes are free of the 256-byte row alignment, so the tightly packed 280-byte rows can
  // be passed as they are.
  const WGPUTexelCopyBufferLayout layout{0, kWidth * 4, kHeight};
  const WGPUExtent3D extent{kWidth, kHeight, 1};
  wgpuQueueWriteTexture(test_gpu().queue().get(), &destination, values.data(), values.size() * 4, &layout,
                        &extent);

  const auto image = read_texture(test_gpu(), texture);
  ASSERT_TRUE(image) << to_string(image.error());
  EXPECT_EQ(image->texel_size, 4u);
  ASSERT_EQ(image->bytes.size(), values.size() * 4);
  EXPECT_EQ(std::memcmp(image->bytes.data(), values.data(), image->bytes.size()), 0);
}

// The memory layout of Depth24PlusStencil8 is left to the implementation, so there is no size to
// report. RGBA32Float has four channels of 4 bytes, hence 16.
TEST(Gpu, ReadbackRefusesFormatsWithoutAFixedTexelSize) {
  EXPECT_EQ(texel_size(WGPUTextureFormat_Depth24PlusStencil8), std::nullopt);
  EXPECT_EQ(texel_size(WGPUTextureFormat_RGBA32Float), 16u);
  // The texture also lacks CopySrc, so a copy from it would be invalid. The test asks for
  // UnsupportedFormat in particular, so the format has to be what the refusal names.
  const Texture depth = make_texture(4, 4, WGPUTextureFormat_Depth24PlusStencil8,
                                     WGPUTextureUsage_RenderAttachment, "depth");
  const auto image = read_texture(test_gpu(), depth);
  ASSERT_FALSE(image);
  EXPECT_EQ(image.error().kind, GpuErrorKind::UnsupportedFormat);
}

// With w = 1 the clip position is simply offset plus corner: offset (-1, -1) spans (-1, -1) to (0,
// 0). The entry point names, binding 0 of group 0 and location 0 must agree with the layouts and
// the pipeline in make_quad_scene.
constexpr const char* kQuadShader = R"(
struct Params { colour: vec4<f32> }
@group(0) @binding(0) var<uniform> params: Params;

struct VertexOut { @builtin(position) position: vec4<f32> }

@vertex
fn vs_main(@builtin(vertex_index) vertex: u32, @location(0) offset: vec2<f32>) -> VertexOut {
  // Two triangles covering the quarter of clip space right and above of `offset`.
  var corners = array<vec2<f32>, 6>(vec2(0.0, 0.0), vec2(1.0, 0.0), vec2(0.0, 1.0),
                                     vec2(1.0, 0.0), vec2(1.0, 1.0), vec2(0.0, 1.0));
  var out: VertexOut;
  out.position = vec4(offset + corners[vertex], 0.0, 1.0);
  return out;
}

@fragment
fn fs_main() -> @location(0) vec4<f32> { return params.colour; }
)";

// Everything one draw of the quad shader needs: a uniform at group 0 and an instance-rate
// vertex buffer at location 0, the path every board pipeline takes.
struct QuadScene {
  // Even, so that the edges of a quad covering half of clip space fall between pixels: 8 / 2 = 4.
  // The scissor in draw_quad and the ranges in expect_quad are written for this size.
  static constexpr std::uint32_t kSize = 8;
  // Copying a scene copies each handle, and the copy has to keep the objects alive by itself.
  // Members are destroyed in reverse order, so the bind group goes first and the instance last.
  Instance instance;
  Adapter adapter;
  Device device;
  Queue queue;
  Texture target;
  TextureView view;
  ShaderModule module;
  BindGroupLayout bind_layout;
  PipelineLayout pipeline_layout;
  RenderPipeline pipeline;
  Buffer uniform;
  Buffer instances;
  BindGroup bind_group;
};

// Builds in order of dependency: the layouts and the shader module before the pipeline, the
// uniform buffer before the bind group that points at it. Checks here are EXPECT because gtest's
// ASSERT macros need a function that returns void.
QuadScene make_quad_scene() {
  Gpu& g = test_gpu();
  QuadScene scene;
  scene.instance = g.instance();
  scene.adapter = g.adapter();
  scene.device = g.device();
  scene.queue = g.queue();
  scene.target = make_texture(QuadScene::kSize, QuadScene::kSize, WGPUTextureFormat_RGBA8Unorm,
                              WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc,
                              "quad_target");
  scene.view = default_view(scene.target);
  auto module = create_shader_module(g, "quad_shader", kQuadShader);
  EXPECT_TRUE(module) << to_string(module.error());
  scene.module = std::move(*module);

  // The two zeros in the buffer entry mean no dynamic offset and no minimum size, so draw_quad
  // passes no offsets when it sets the group. Visibility may be wider than needed; only the
  // fragment stage reads the uniform.
  const WGPUBindGroupLayoutEntry entry{
      .nextInChain = nullptr,
      .binding = 0,
      .visibility = WGPUShaderStage_Vertex | WGPUShaderStage_Fragment,
      .bindingArraySize = 0,
      .buffer = {nullptr, WGPUBufferBindingType_Uniform, 0, 0},
      .sampler = {},
      .texture = {},
      .storageTexture = {},
  };
  const WGPUBindGroupLayoutDescriptor layout_descriptor{nullptr, string_view("quad_layout"), 1, &entry};
  scene.bind_layout =
      BindGroupLayout::adopt(wgpuDeviceCreateBindGroupLayout(g.device().get(), &layout_descriptor));
  // The descriptor takes a pointer to an array of raw handles, so the handle needs a named
  // variable that lives until the create call.
  const WGPUBindGroupLayout raw_layout = scene.bind_layout.get();
  const WGPUPipelineLayoutDescriptor pipeline_layout_descriptor{
      nullptr, string_view("quad_pipeline_layout"), 1, &raw_layout, 0};
  scene.pipeline_layout = PipelineLayout::adopt(
      wgpuDeviceCreatePipelineLayout(g.device().get(), &pipeline_layout_descriptor));

  // One vec2<f32> is 2 * 4 = 8 bytes, which is the stride below. Stepping per instance gives all
  // six vertices of a quad the same offset; stepping per vertex would read a new one for each
  // corner.
  const WGPUVertexAttribute attribute{nullptr, WGPUVertexFormat_Float32x2, 0, 0};
  const WGPUVertexBufferLayout vertex_buffer{nullptr, WGPUVertexStepMode_Instance, 8, 1, &attribute};
  // The format must equal that of the quad_target texture, or the pipeline cannot be used in the
  // pass that draws to it.
  const WGPUColorTargetState colour_target{nullptr, WGPUTextureFormat_RGBA8Unorm, nullptr,
                                           WGPUColorWriteMask_All};
  const WGPUFragmentState fragment{nullptr, scene.module.get(), string_view("fs_main"), 0, nullptr, 1,
                                   &colour_target};
  // The sample count of 1 has to match the target as well. With no depth state here, the pass must
  // not have a depth attachment either, and draw_quad passes none.
  const WGPURenderPipelineDescriptor pipeline_descriptor{
      .nextInChain = nullptr,
      .label = string_view("quad_pipeline"),
      .layout = scene.pipeline_layout.get(),
      .vertex = {nullptr, scene.module.get(), string_view("vs_main"), 0, nullptr, 1, &vertex_buffer},
      .primitive = {nullptr, WGPUPrimitiveTopology_TriangleList, WGPUIndexFormat_Undefined,
                    WGPUFrontFace_CCW, WGPUCullMode_None, 0},
      .depthStencil = nullptr,
      .multisample = {nullptr, 1, 0xFFFFFFFF, 0},
      .fragment = &fragment,
  };
  auto pipeline = create_render_pipeline(g, pipeline_descriptor);
  EXPECT_TRUE(pipeline) << to_string(pipeline.error());
  scene.pipeline = std::move(*pipeline);

  // CopyDst is added for every buffer because wgpuQueueWriteBuffer requires it. The write copies
  // the data during the call, so the local arrays may go out of scope afterwards. Sizes must be
  // multiples of 4; the two used are 16 and 8.
  auto make_buffer = [&](const char* label, WGPUBufferUsage usage, const void* data, std::size_t size) {
    const WGPUBufferDescriptor descriptor{nullptr, string_view(label), usage | WGPUBufferUsage_CopyDst,
                                          size, 0};
    Buffer buffer = Buffer::adopt(wgpuDeviceCreateBuffer(g.device().get(), &descriptor));
    wgpuQueueWriteBuffer(g.queue().get(), buffer.get(), 0, data, size);
    return buffer;
  };
  // Pure green, because expect_quad looks at the green channel: 255 where the quad was drawn, 0
  // where only the black clear reached.
  const float colour[4] = {0.0f, 1.0f, 0.0f, 1.0f};
  scene.uniform = make_buffer("quad_params", WGPUBufferUsage_Uniform, colour, sizeof colour);
  const float offset[2] = {-1.0f, -1.0f};  // the lower left quarter of the target
  scene.instances = make_buffer("quad_instances", WGPUBufferUsage_Vertex, offset, sizeof offset);

  // The binding number must match the layout entry and the shader, and the 16 bytes bound are
  // exactly the vec4<f32> in Params.
  const WGPUBindGroupEntry bind_entry{nullptr, 0, scene.uniform.get(), 0, sizeof colour, nullptr, nullptr};
  const WGPUBindGroupDescriptor bind_descriptor{nullptr, string_view("quad_bind_group"),
                                                scene.bind_layout.get(), 1, &bind_entry};
  scene.bind_group = BindGroup::adopt(wgpuDeviceCreateBindGroup(g.device().get(), &bind_descriptor));
  return scene;
}

// Records the draw through copies of the per-frame handles, the originals dropped at once,
// so that a copy that fails to take its own reference shows up.
void draw_quad(const QuadScene& scene) {
  // Device and queue come from the scene and not from test_gpu(), so that a copied scene is drawn
  // through its own handles from start to end.
  CommandEncoder encoder =
      CommandEncoder::adopt(wgpuDeviceCreateCommandEncoder(scene.device.get(), nullptr));
  const CommandEncoder recording = encoder;
  encoder.reset();
  // The clear puts green back to 0 across the target, so the result does not depend on what the
  // texture held before.
  const WGPURenderPassColorAttachment attachment{nullptr, scene.view.get(), WGPU_DEPTH_SLICE_UNDEFINED,
                                                 nullptr, WGPULoadOp_Clear, WGPUStoreOp_Store,
                                                 {0.0, 0.0, 0.0, 1.0}};
  const WGPURenderPassDescriptor pass_descriptor{nullptr, string_view("quad_pass"), 1, &attachment,
                                                 nullptr, nullptr, nullptr};
  RenderPassEncoder pass =
      RenderPassEncoder::adopt(wgpuCommandEncoderBeginRenderPass(recording.get(), &pass_descriptor));
  const RenderPassEncoder drawing = pass;
  pass.reset();
  // Pipeline, bind group 0 and vertex slot 0 all have to be set before the draw. WGPU_WHOLE_SIZE
  // binds the buffer from offset 0 to its end.
  wgpuRenderPassEncoderSetPipeline(drawing.get(), scene.pipeline.get());
  wgpuRenderPassEncoderSetBindGroup(drawing.get(), 0, scene.bind_group.get(), 0, nullptr);
  wgpuRenderPassEncoderSetVertexBuffer(drawing.get(), 0, scene.instances.get(), 0, WGPU_WHOLE_SIZE);
  // The quad covers columns 0..3 of rows 4..7; the scissor keeps columns 1..2 only.
  wgpuRenderPassEncoderSetScissorRect(drawing.get(), 1, 0, 2, QuadScene::kSize);
  // Six vertices match the corners array in the shader, and one instance matches the single offset
  // in the buffer.
  wgpuRenderPassEncoderDraw(drawing.get(), 6, 1, 0, 0);
  wgpuRenderPassEncoderEnd(drawing.get());
  CommandBuffer commands = CommandBuffer::adopt(wgpuCommandEncoderFinish(recording.get(), nullptr));
  const CommandBuffer submitted = commands;
  commands.reset();
  // A borrowed pointer with no reference of its own; `submitted` keeps the command buffer alive
  // across the call.
  const WGPUCommandBuffer raw = submitted.get();
  wgpuQueueSubmit(scene.queue.get(), 1, &raw);
}

// A failed ASSERT leaves this helper but not the test that called it, so the checks after the call
// still run.
void expect_quad(const QuadScene& scene) {
  const auto image = read_texture(test_gpu(), scene.target);
  ASSERT_TRUE(image) << to_string(image.error());
  for (std::uint32_t y = 0; y < QuadScene::kSize; ++y) {
    for (std::uint32_t x = 0; x < QuadScene::kSize; ++x) {
      // Clip space y points up while row 0 is the top, so the lower left quarter lands in rows 4
      // to 7. Pixel (1, 4) is green; (3, 5) lies in the quad but the scissor cuts it; (1, 3) is
      // above the quad.
      const bool inside = y >= QuadScene::kSize / 2 && x >= 1 && x <= 2;
      EXPECT_EQ(rgba_at(*image, x, y)[1], inside ? 255 : 0) << "pixel " << x << ", " << y;
    }
  }
}

TEST(Gpu, PipelineWithUniformAndVertexBufferDrawsItsQuad) {
  const QuadScene scene = make_quad_scene();
  draw_quad(scene);
  expect_quad(scene);
  EXPECT_TRUE(test_gpu().take_errors().empty());
}

TEST(Gpu, CopiedHandlesKeepTheirObjectsAlive) {
  // Held through a pointer so that the original can be destroyed before the draw. From then on the
  // references in the copy are the only ones this test holds.
  auto original = std::make_unique<QuadScene>(make_quad_scene());
  const QuadScene copy = *original;
  original.reset();
  draw_quad(copy);
  expect_quad(copy);
  EXPECT_TRUE(test_gpu().take_errors().empty());
}

// A renderer made again (another board, a reload) finds the pipeline compiled for the
// first one although every handle of the first is gone, and draws with it.
TEST(Gpu, APipelineMadeAgainAfterItsMakerDroppedItIsTheCompiledOne) {
  auto first = std::make_unique<QuadScene>(make_quad_scene());
  // Kept as an address to compare and nothing more. It holds no reference, so it does not keep the
  // pipeline alive and must not be passed to a call.
  const WGPURenderPipeline compiled = first->pipeline.get();
  first.reset();
  // Runs the whole build again, with a new shader module and new layouts, so the match has to come
  // from what they describe and not from shared handles.
  const QuadScene again = make_quad_scene();
  EXPECT_EQ(again.pipeline.get(), compiled);
  draw_quad(again);
  expect_quad(again);
  EXPECT_TRUE(test_gpu().take_errors().empty());
}

TEST(Gpu, WgslSyntaxErrorComesBackWithTheCompilersMessage) {
  const auto module = create_shader_module(test_gpu(), "broken_shader", "fn main( -> {}");
  ASSERT_FALSE(module);
  EXPECT_EQ(module.error().kind, GpuErrorKind::ShaderCompilation);
  // The compiler's wording is not fixed here; the detail only has to contain "error", and the full
  // text must carry the project's own prefix.
  EXPECT_NE(module.error().detail.find("error"), std::string::npos) << module.error().detail;
  EXPECT_NE(to_string(module.error()).find("WGSL shader failed to compile: "), std::string::npos);
  // Reported through the scope, not also as an uncaptured error.
  EXPECT_TRUE(test_gpu().take_errors().empty());
}

TEST(Gpu, ErrorsOutsideAScopeAreCollected) {
  // A zero-sized texture is a validation error.
  const Texture invalid = make_texture(0, 0, WGPUTextureFormat_RGBA8Unorm,
                                       WGPUTextureUsage_RenderAttachment, "zero_texture");
  const ErrorTally errors = test_gpu().take_errors();
  // The tally holds one entry per distinct error together with a count, so a single bad call gives
  // one entry with count 1.
  ASSERT_EQ(errors.errors.size(), 1u);
  EXPECT_EQ(errors.errors[0].count, 1u);
  EXPECT_EQ(errors.errors[0].error.kind, GpuErrorKind::Validation);
  // The message names the texture by its label, which is how a collected error can be traced to
  // the object that caused it.
  EXPECT_NE(errors.errors[0].error.detail.find("zero_texture"), std::string::npos) << errors.errors[0].error.detail;
  EXPECT_TRUE(test_gpu().take_errors().empty());
}

TEST(Gpu, AnErrorRepeatedEveryFrameIsCountedNotListedAgain) {
  // Frame after frame the same fault, and within a frame many distinct ones: the tally
  // stays bounded while every report is counted.
  for (int frame = 0; frame < 3; ++frame) {
    // The label is the same each time, so the 500 reports fold into one entry. Taking the tally
    // every frame starts the count afresh: 500 each time, not 500, 1000, 1500.
    for (int i = 0; i < 500; ++i)
      (void)make_texture(0, 0, WGPUTextureFormat_RGBA8Unorm, WGPUTextureUsage_RenderAttachment, "repeated");
    const ErrorTally tally = test_gpu().take_errors();
    ASSERT_EQ(tally.errors.size(), 1u) << "frame " << frame;
    EXPECT_EQ(tally.errors[0].count, 500u);
    EXPECT_EQ(tally.total(), 500u);
  }
  // A different label makes each message distinct, so nothing folds together. Five more than the
  // list can hold end up in `unlisted`, and total() still includes them.
  for (std::size_t i = 0; i < ErrorTally::kMaxListed + 5; ++i) {
    const std::string label = "distinct_" + std::to_string(i);
    (void)make_texture(0, 0, WGPUTextureFormat_RGBA8Unorm, WGPUTextureUsage_RenderAttachment, label.c_str());
  }
  const ErrorTally tally = test_gpu().take_errors();
  EXPECT_EQ(tally.errors.size(), ErrorTally::kMaxListed);
  EXPECT_EQ(tally.unlisted, 5u);
  EXPECT_EQ(tally.total(), ErrorTally::kMaxListed + 5);
}

TEST(Gpu, ALostDeviceIsReportedAndTheSharedGpuIsMadeAgain) {
  auto first = shared_gpu();
  ASSERT_TRUE(first) << to_string(first.error());
  // Its own shared_ptr keeps the old Gpu alive after it has been replaced. That leaves its device
  // usable for the calls below, and the new Gpu cannot turn up at the same address and spoil the
  // comparison.
  const std::shared_ptr<Gpu> lost = *first;
  EXPECT_FALSE(lost->lost());
  EXPECT_EQ(shared_gpu()->get(), lost.get());
  const Texture before = make_texture(4, 4, WGPUTextureFormat_RGBA8Unorm,
                                      WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc, "before");
  // Simulates a loss on the shared device. The next line expects lost() to be true at once, with
  // no wait or event processing in between.
  wgpuDeviceForceLoss(lost->device().get(), WGPUDeviceLostReason_Unknown, string_view("injected"));
  EXPECT_TRUE(lost->lost());
  // What was made on the lost device fails with an error, not a crash or a hang.
  const auto read = read_texture(*lost, before);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().kind, GpuErrorKind::MapFailed);

  // Asking again is what brings the replacement; holders of the old pointer keep the lost Gpu and
  // have to fetch the new one themselves.
  auto again = shared_gpu();
  ASSERT_TRUE(again) << to_string(again.error());
  EXPECT_NE(again->get(), lost.get());
  EXPECT_FALSE((*again)->lost());
  // Nothing is written to the texture, so only the success of the read is checked, not its
  // content. Errors are then taken from the new Gpu, as the old one has its own tally.
  const Texture after = harness::make_texture(**again, 2, 2, WGPUTextureFormat_RGBA8Unorm,
                                              WGPUTextureUsage_CopySrc, "after");
  const auto image = read_texture(**again, after);
  EXPECT_TRUE(image) << to_string(image.error());
  EXPECT_TRUE((*again)->take_errors().empty());
}

// Uses a Gpu of its own, so that tearing it down leaves the shared one to the other tests.
TEST(Gpu, DeviceStillHeldAfterItsGpuIsGoneIsDestroyedSafely) {
  auto own = Gpu::create();
  ASSERT_TRUE(own) << to_string(own.error());
  const Device device = (*own)->device();
  // Resets the pointer inside the result, not the result itself. The copied `device` handle still
  // holds its reference.
  own->reset();
  // Calls on the destroyed device are ignored, not fatal, and reach no freed state.
  const WGPUCommandEncoderDescriptor descriptor{nullptr, string_view("after_teardown")};
  const CommandEncoder encoder =
      CommandEncoder::adopt(wgpuDeviceCreateCommandEncoder(device.get(), &descriptor));
  // Creation on a destroyed device still returns a non-null handle, so callers cannot tell from
  // the handle that the device is gone.
  EXPECT_TRUE(encoder);
}

}  // namespace
}  // namespace varkel_gpu
