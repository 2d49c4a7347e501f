// The hand-written declarations against the binary's own behaviour: every enum value and
// struct the project passes is checked by what the driver does with it, so that an upgrade
// of the pinned package that renumbers or reshapes anything fails here, loudly.
//
// Where Dawn names a value in its validation messages (texture formats, usages, binding
// types), a deliberately invalid call must name the value we meant; where it does not
// (blend factors, compare functions, stencil operations, filters, vertex formats), a draw
// must give the pixels the value means.
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <varkel_gpu/format.hpp>
#include <varkel_gpu/gpu.hpp>
#include <varkel_gpu/harness/offscreen.hpp>
#include <varkel_gpu/harness/test_gpu.hpp>
#include <varkel_gpu/image.hpp>
#include <varkel_gpu/readback.hpp>

namespace varkel_gpu {
namespace {

using varkel_gpu::harness::rgba_at;
using varkel_gpu::harness::test_gpu;

// The validation error that `make` causes, as the driver words it; empty when none.
template <class Make>
std::string error_of(Make&& make) {
  // The lambda returns a value only to give scoped() a result to carry; what callers look at is
  // the error side, whose detail holds the driver's text.
  auto result = test_gpu().scoped([&] {
    make();
    return true;
  });
  return result ? std::string() : result.error().detail;
}

// Opens no error scope of its own, so that a caller can wrap it in error_of() to see a refused
// size. The descriptor is filled by position: chain, label, usage, size, mapped at creation.
Buffer make_buffer(WGPUBufferUsage usage, std::uint64_t size, const char* label = "contract_buffer") {
  const WGPUBufferDescriptor descriptor{nullptr, string_view(label), usage, size, 0};
  return Buffer::adopt(wgpuDeviceCreateBuffer(test_gpu().device().get(), &descriptor));
}

// Adds CopyDst because the queue write needs it. The size must be a multiple of 4, as queue writes
// require; the smallest upload here, six 16-bit indices, is 12 bytes. The data is copied during
// the call, so the caller's array need not outlive it.
Buffer buffer_with(WGPUBufferUsage usage, const void* data, std::size_t size) {
  Buffer buffer = make_buffer(usage | WGPUBufferUsage_CopyDst, size);
  wgpuQueueWriteBuffer(test_gpu().queue().get(), buffer.get(), 0, data, size);
  return buffer;
}

TEST(Contract, TextureFormatsAreTheOnesDawnNames) {
  struct Case {
    WGPUTextureFormat format;
    const char* name;
  };
  // A value that came to mean another format would be printed under that format's name, so the
  // search for the expected name would fail and show the whole message.
  for (const Case c : {Case{WGPUTextureFormat_R8Unorm, "R8Unorm"}, Case{WGPUTextureFormat_R32Float, "R32Float"},
                       Case{WGPUTextureFormat_R32Uint, "R32Uint"}, Case{WGPUTextureFormat_RGBA8Unorm, "RGBA8Unorm"},
                       Case{WGPUTextureFormat_RGBA8UnormSrgb, "RGBA8UnormSrgb"},
                       Case{WGPUTextureFormat_BGRA8Unorm, "BGRA8Unorm"},
                       Case{WGPUTextureFormat_BGRA8UnormSrgb, "BGRA8UnormSrgb"},
                       Case{WGPUTextureFormat_RG32Float, "RG32Float"}, Case{WGPUTextureFormat_RG32Uint, "RG32Uint"},
                       Case{WGPUTextureFormat_RGBA16Uint, "RGBA16Uint"},
                       Case{WGPUTextureFormat_RGBA32Float, "RGBA32Float"},
                       Case{WGPUTextureFormat_RGBA32Uint, "RGBA32Uint"},
                       Case{WGPUTextureFormat_Depth24PlusStencil8, "Depth24PlusStencil8"}}) {
    const Texture texture =
        harness::make_texture(test_gpu(), 4, 4, c.format, WGPUTextureUsage_TextureBinding, "contract_texture");
    // A view in a format the texture cannot be seen as: Dawn names both.
    const WGPUTextureFormat other = c.format == WGPUTextureFormat_R32Float ? WGPUTextureFormat_R32Uint
                                                                          : WGPUTextureFormat_R32Float;
    // The view's format differs from the texture's in every case: it is R32Float, except for the
    // R32Float texture, which is viewed as R32Uint. The rest describes an ordinary view of one mip
    // level and one layer, so the format is what gets refused.
    const WGPUTextureViewDescriptor view{nullptr, string_view("contract_view"), other, WGPUTextureViewDimension_2D,
                                         0, 1, 0, 1, WGPUTextureAspect_All, WGPUTextureUsage_None};
    // The returned handle is adopted although the call is meant to fail, so that whatever comes
    // back is released.
    const std::string error = error_of([&] { (void)TextureView::adopt(wgpuTextureCreateView(texture.get(), &view)); });
    // The parentheses are part of the search. Without the closing one, RGBA8Unorm would also be
    // found inside RGBA8UnormSrgb, and a mix-up of the two would pass.
    EXPECT_NE(error.find(std::string("(TextureFormat::") + c.name + ")"), std::string::npos) << c.name << ": " << error;
    EXPECT_NE(error.find(other == WGPUTextureFormat_R32Uint ? "(TextureFormat::R32Uint)" : "(TextureFormat::R32Float)"),
              std::string::npos)
        << error;
  }
}

TEST(Contract, UsageFlagsAreTheOnesDawnNames) {
  struct Case {
    // The plain flags type lets one struct carry both buffer usages and texture usages.
    WGPUFlags usage;
    const char* name;
  };
  // A buffer of one usage written through the queue: Dawn names its usage and the missing
  // CopyDst.
  for (const Case c : {Case{WGPUBufferUsage_MapRead, "MapRead"}, Case{WGPUBufferUsage_MapWrite, "MapWrite"},
                       Case{WGPUBufferUsage_CopySrc, "CopySrc"}, Case{WGPUBufferUsage_Index, "Index"},
                       Case{WGPUBufferUsage_Vertex, "Vertex"}, Case{WGPUBufferUsage_Uniform, "Uniform"},
                       Case{WGPUBufferUsage_Storage, "Storage"}}) {
    // Writing 4 bytes at offset 0 of 16 keeps size and alignment valid, which leaves the missing
    // CopyDst as the reason for the refusal.
    const Buffer buffer = make_buffer(c.usage, 16);
    const std::uint32_t word = 0;
    const std::string error = error_of([&] { wgpuQueueWriteBuffer(test_gpu().queue().get(), buffer.get(), 0, &word, 4); });
    EXPECT_NE(error.find(std::string("(BufferUsage::") + c.name + ")"), std::string::npos) << c.name << ": " << error;
    EXPECT_NE(error.find("BufferUsage::CopyDst"), std::string::npos) << error;
  }
  for (const Case c : {Case{WGPUTextureUsage_CopySrc, "CopySrc"}, Case{WGPUTextureUsage_TextureBinding, "TextureBinding"},
                       Case{WGPUTextureUsage_StorageBinding, "StorageBinding"},
                       Case{WGPUTextureUsage_RenderAttachment, "RenderAttachment"}}) {
    const Texture texture = harness::make_texture(test_gpu(), 4, 4, WGPUTextureFormat_RGBA8Unorm, c.usage, "usage");
    const std::array<std::uint8_t, 64> texels{};
    const WGPUTexelCopyTextureInfo destination{texture.get(), 0, {0, 0, 0}, WGPUTextureAspect_All};
    // Four RGBA8 texels make a row of 16 bytes, and four rows make the 64 bytes of `texels`. The
    // layout fits the copy, so the usage is what the driver objects to.
    const WGPUTexelCopyBufferLayout layout{0, 16, 4};
    const WGPUExtent3D extent{4, 4, 1};
    const std::string error = error_of([&] {
      wgpuQueueWriteTexture(test_gpu().queue().get(), &destination, texels.data(), texels.size(), &layout, &extent);
    });
    EXPECT_NE(error.find(std::string("(TextureUsage::") + c.name + ")"), std::string::npos) << c.name << ": " << error;
    EXPECT_NE(error.find("TextureUsage::CopyDst"), std::string::npos) << error;
    // The aspect of the copy is printed with it.
    EXPECT_NE(error.find("aspect: TextureAspect::All"), std::string::npos) << error;
  }
}

// A bind group layout of one entry at binding 0.
BindGroupLayout layout_of(const WGPUBindGroupLayoutEntry& entry) {
  // The entry is passed by address as an array of one, so it has to live until the layout has been
  // created.
  const WGPUBindGroupLayoutDescriptor descriptor{nullptr, string_view("contract_layout"), 1, &entry};
  return BindGroupLayout::adopt(wgpuDeviceCreateBindGroupLayout(test_gpu().device().get(), &descriptor));
}

// Leaves the buffer, sampler, texture and storage texture parts empty; the caller fills in the one
// kind it wants. The binding number is 0, so a layout of several entries must renumber the others.
WGPUBindGroupLayoutEntry entry_for(WGPUShaderStage visibility) {
  return WGPUBindGroupLayoutEntry{nullptr, 0, visibility, 0, {}, {}, {}, {}};
}

// Everything a full-screen draw into one colour target needs.
struct DrawSetup {
  // Must define both vs_main and fs_main, the entry points that make_pipeline() names.
  std::string wgsl;
  // Borrowed handles, where the index is the group number. Their owners have to outlive the call
  // that builds the pipeline.
  std::vector<WGPUBindGroupLayout> layouts;
  // The index is the vertex buffer slot. Each layout points at attributes owned by the test, which
  // must also stay alive until the pipeline is built.
  std::vector<WGPUVertexBufferLayout> buffers;
  // Used by make_pipeline() for the colour target and by draw_once() for the texture, so the two
  // agree.
  WGPUTextureFormat format = WGPUTextureFormat_RGBA8Unorm;
  // Null means no blending: the shader's colour replaces what the target holds. The state is
  // borrowed, not copied.
  const WGPUBlendState* blend = nullptr;
  const WGPUDepthStencilState* depth_stencil = nullptr;
  WGPUPrimitiveTopology topology = WGPUPrimitiveTopology_TriangleList;
};

// Hands errors back instead of failing the test, because the binding type test needs the creation
// to fail and reads the message. Shader errors and pipeline errors come back the same way.
std::expected<RenderPipeline, GpuError> make_pipeline(const DrawSetup& setup) {
  auto module = create_shader_module(test_gpu(), "contract_shader", setup.wgsl);
  if (!module) return std::unexpected(module.error());
  const WGPUPipelineLayoutDescriptor layout_descriptor{nullptr, string_view("contract_pipeline_layout"),
                                                       setup.layouts.size(), setup.layouts.data(), 0};
  // An explicit layout is what makes a mismatch possible. A layout derived from the shader would
  // agree with it by construction, and the binding type cases would produce no error.
  const auto layout =
      PipelineLayout::adopt(wgpuDeviceCreatePipelineLayout(test_gpu().device().get(), &layout_descriptor));
  // One colour target with all channels written, so tests can judge alpha as well as colour.
  const WGPUColorTargetState target{nullptr, setup.format, setup.blend, WGPUColorWriteMask_All};
  const WGPUFragmentState fragment{nullptr, module->get(), string_view("fs_main"), 0, nullptr, 1, &target};
  const WGPURenderPipelineDescriptor descriptor{
      .nextInChain = nullptr,
      .label = string_view("contract_pipeline"),
      .layout = layout.get(),
      .vertex = {nullptr, module->get(), string_view("vs_main"), 0, nullptr, setup.buffers.size(),
                 setup.buffers.data()},
      .primitive = {nullptr, setup.topology, WGPUIndexFormat_Undefined, WGPUFrontFace_CCW, WGPUCullMode_None, 0},
      .depthStencil = setup.depth_stencil,
      .multisample = {nullptr, 1, 0xFFFFFFFF, 0},
      .fragment = &fragment,
  };
  return create_render_pipeline(test_gpu(), descriptor);
}

// Each case pairs a layout entry with a shader variable that contradicts it. Creating the pipeline
// has to fail, and the message has to name the types involved.
TEST(Contract, BindingTypesAreTheOnesDawnNames) {
  struct Case {
    WGPUBindGroupLayoutEntry entry;
    // The rest of the WGSL declaration after the group and binding attributes; the variable must
    // be called b, which the shader body uses.
    const char* shader_binding;
    // Each of these must appear in the error message.
    std::vector<const char*> names;
  };
  // Starts from an entry visible to the fragment stage, where the shader uses b, so that the type
  // is the one thing in disagreement.
  const auto with = [](auto&& fill) {
    WGPUBindGroupLayoutEntry entry = entry_for(WGPUShaderStage_Fragment);
    fill(entry);
    return entry;
  };
  const std::vector<Case> cases{
      {with([](auto& e) { e.buffer.type = WGPUBufferBindingType_Uniform; }), "var<storage, read> b: vec4<f32>;",
       {"BufferBindingType::Uniform", "BufferBindingType::ReadOnlyStorage"}},
      {with([](auto& e) { e.buffer.type = WGPUBufferBindingType_Storage; }), "var<uniform> b: vec4<f32>;",
       {"BufferBindingType::Storage", "BufferBindingType::Uniform"}},
      {with([](auto& e) { e.buffer.type = WGPUBufferBindingType_ReadOnlyStorage; }), "var<uniform> b: vec4<f32>;",
       {"BufferBindingType::ReadOnlyStorage"}},
      {with([](auto& e) {
         e.texture.sampleType = WGPUTextureSampleType_Uint;
         e.texture.viewDimension = WGPUTextureViewDimension_2D;
       }),
       "var b: texture_2d<f32>;", {"TextureSampleType::Uint"}},
      {with([](auto& e) {
         e.texture.sampleType = WGPUTextureSampleType_Float;
         e.texture.viewDimension = WGPUTextureViewDimension_2D;
       }),
       "var b: texture_2d<i32>;", {"TextureSampleType::Float", "TextureSampleType::Sint"}},
      {with([](auto& e) {
         e.texture.sampleType = WGPUTextureSampleType_UnfilterableFloat;
         e.texture.viewDimension = WGPUTextureViewDimension_2D;
       }),
       "var b: texture_2d<u32>;", {"TextureSampleType::UnfilterableFloat", "TextureSampleType::Uint"}},
      // Visible to the vertex stage only, used by the fragment stage.
      {[] {
         WGPUBindGroupLayoutEntry e = entry_for(WGPUShaderStage_Vertex);
         // The type matches the shader's uniform here, which leaves the stage as the mismatch.
         e.buffer.type = WGPUBufferBindingType_Uniform;
         return e;
       }(),
       "var<uniform> b: vec4<f32>;", {"ShaderStage::Vertex", "ShaderStage::Fragment"}},
  };
  for (const Case& c : cases) {
    const BindGroupLayout layout = layout_of(c.entry);
    DrawSetup setup;
    // The statement `_ = b` counts as a use of the variable. An unused binding is not part of the
    // entry point's interface, so the layout would not be compared with it and the pipeline would
    // be created.
    setup.wgsl = std::string("@group(0) @binding(0) ") + c.shader_binding + R"(
@vertex fn vs_main() -> @builtin(position) vec4<f32> { return vec4(0.0, 0.0, 0.0, 1.0); }
@fragment fn fs_main() -> @location(0) vec4<f32> { _ = b; return vec4(1.0); }
)";
    // A raw handle: `layout` keeps it alive until make_pipeline() is done.
    setup.layouts = {layout.get()};
    const auto pipeline = make_pipeline(setup);
    // Stops the test here if a pipeline was made, since the loop below reads error(), which a
    // successful result does not have.
    ASSERT_FALSE(pipeline) << c.shader_binding;
    for (const char* name : c.names)
      EXPECT_NE(pipeline.error().detail.find(name), std::string::npos) << name << ": " << pipeline.error().detail;
  }
}

// The corners (-1, -1), (3, -1) and (-1, 3) give a triangle whose long edge passes through (1, 1),
// so it covers the whole clip square without an inner seam. There is no fragment stage in it; each
// user appends an fs_main.
constexpr const char* kFullScreen = R"(
@vertex
fn vs_main(@builtin(vertex_index) vertex: u32) -> @builtin(position) vec4<f32> {
  var corners = array<vec2<f32>, 3>(vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0));
  return vec4(corners[vertex], 0.0, 1.0);
}
)";

// Draws one full-screen triangle into a target cleared to `clear`, and reads it back.
TexelImage draw_once(const DrawSetup& setup, std::uint32_t width, std::uint32_t height, WGPUColor clear,
                     const std::function<void(WGPURenderPassEncoder)>& record = {}) {
  auto pipeline = make_pipeline(setup);
  // EXPECT rather than ASSERT, because ASSERT macros return without a value and cannot be used in
  // a function that returns one. On failure the image is empty, so callers test the byte count
  // before they read pixels.
  EXPECT_TRUE(pipeline) << to_string(pipeline.error());
  if (!pipeline) return {};
  // CopySrc is there for read_texture(), which refuses a texture without it.
  const Texture target = harness::make_texture(test_gpu(), width, height, setup.format,
                                               WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc,
                                               "contract_target");
  const TextureView view = TextureView::adopt(wgpuTextureCreateView(target.get(), nullptr));
  const CommandEncoder encoder = CommandEncoder::adopt(wgpuDeviceCreateCommandEncoder(test_gpu().device().get(), nullptr));
  const WGPURenderPassColorAttachment colour{nullptr, view.get(), WGPU_DEPTH_SLICE_UNDEFINED, nullptr,
                                             WGPULoadOp_Clear, WGPUStoreOp_Store, clear};
  const WGPURenderPassDescriptor pass_descriptor{nullptr, string_view("contract_pass"), 1, &colour, nullptr,
                                                 nullptr, nullptr};
  const auto pass = RenderPassEncoder::adopt(wgpuCommandEncoderBeginRenderPass(encoder.get(), &pass_descriptor));
  wgpuRenderPassEncoderSetPipeline(pass.get(), pipeline->get());
  // A given `record` replaces the default draw entirely: it runs with the pipeline already set,
  // but binds its own buffers and groups and issues its own draw call.
  if (record)
    record(pass.get());
  else
    wgpuRenderPassEncoderDraw(pass.get(), 3, 1, 0, 0);
  wgpuRenderPassEncoderEnd(pass.get());
  // Submitted before the readback, whose copy goes to the same queue afterwards and therefore sees
  // the finished drawing.
  submit(test_gpu(), CommandBuffer::adopt(wgpuCommandEncoderFinish(encoder.get(), nullptr)));
  auto image = read_texture(test_gpu(), target);
  EXPECT_TRUE(image) << to_string(image.error());
  return image ? std::move(*image) : TexelImage{};
}

TEST(Contract, BlendFactorsWeighAsTheirNamesSay) {
  // Static so that the lambdas in the table can read both arrays without capturing them; a lambda
  // with captures would not convert to the plain function pointer in Case.
  static constexpr std::array<double, 4> src{0.6, 0.3, 0.9, 0.5};
  // Times 255 these are 51, 102, 153 and 204, so clearing the target to them loses nothing to
  // rounding.
  static constexpr std::array<double, 4> dst{0.2, 0.4, 0.6, 0.8};  // exact in 8 bits
  struct Case {
    WGPUBlendFactor factor;
    const char* name;
    // The alpha channel is index 3, so for channel 3 Src and SrcAlpha give the same weight and the
    // colour channels tell them apart.
    double (*weight)(std::size_t channel);  // of the source, destination colours above
  };
  const Case cases[] = {
      {WGPUBlendFactor_Zero, "Zero", [](std::size_t) { return 0.0; }},
      {WGPUBlendFactor_One, "One", [](std::size_t) { return 1.0; }},
      {WGPUBlendFactor_Src, "Src", [](std::size_t c) { return src[c]; }},
      {WGPUBlendFactor_OneMinusSrc, "OneMinusSrc", [](std::size_t c) { return 1.0 - src[c]; }},
      {WGPUBlendFactor_SrcAlpha, "SrcAlpha", [](std::size_t) { return src[3]; }},
      {WGPUBlendFactor_OneMinusSrcAlpha, "OneMinusSrcAlpha", [](std::size_t) { return 1.0 - src[3]; }},
      {WGPUBlendFactor_Dst, "Dst", [](std::size_t c) { return dst[c]; }},
      {WGPUBlendFactor_OneMinusDst, "OneMinusDst", [](std::size_t c) { return 1.0 - dst[c]; }},
      {WGPUBlendFactor_DstAlpha, "DstAlpha", [](std::size_t) { return dst[3]; }},
      {WGPUBlendFactor_OneMinusDstAlpha, "OneMinusDstAlpha", [](std::size_t) { return 1.0 - dst[3]; }},
  };
  DrawSetup setup;
  setup.wgsl = std::string(kFullScreen) +
               "@fragment fn fs_main() -> @location(0) vec4<f32> { return vec4(0.6, 0.3, 0.9, 0.5); }\n";
  for (const Case& c : cases) {
    // The factor on the source alone, then on the destination alone.
    for (const bool on_source : {true, false}) {
      // With the other side weighted by Zero, the sum is a single product. For SrcAlpha, channel 0
      // gives 0.6 * 0.5 = 0.3 on the source and 0.2 * 0.5 = 0.1 on the destination.
      const WGPUBlendComponent component{WGPUBlendOperation_Add, on_source ? c.factor : WGPUBlendFactor_Zero,
                                         on_source ? WGPUBlendFactor_Zero : c.factor};
      // The same component serves colour and alpha, so all four channels follow one formula.
      const WGPUBlendState blend{component, component};
      // Points at a local of this iteration, which is enough because draw_once() builds the
      // pipeline before it returns.
      setup.blend = &blend;
      const TexelImage image = draw_once(setup, 1, 1, {dst[0], dst[1], dst[2], dst[3]});
      ASSERT_EQ(image.bytes.size(), 4u);
      for (std::size_t channel = 0; channel < 4; ++channel) {
        const double expected = (on_source ? src[channel] : dst[channel]) * c.weight(channel);
        // One step of tolerance allows for rounding either way: 0.3 * 255 is 76.5, which may be
        // stored as 76 or 77.
        EXPECT_NEAR(image.bytes[channel], expected * 255.0, 1.0)
            << c.name << (on_source ? " on the source" : " on the destination") << ", channel " << channel;
      }
    }
  }
}

// Stencil of a depth-stencil texture, one byte per texel.
std::vector<std::uint8_t> read_stencil(const Texture& texture) {
  const std::uint32_t width = wgpuTextureGetWidth(texture.get()), height = wgpuTextureGetHeight(texture.get());
  // Buffer rows in such a copy must start at multiples of 256. Stencil takes one byte per texel,
  // so a row of 256 bytes holds any texture up to 256 wide; a wider one would need a larger
  // stride.
  const Buffer buffer = make_buffer(WGPUBufferUsage_MapRead | WGPUBufferUsage_CopyDst, 256 * height, "stencil");
  const CommandEncoder encoder = CommandEncoder::adopt(wgpuDeviceCreateCommandEncoder(test_gpu().device().get(), nullptr));
  // A buffer copy from a combined depth-stencil format has to pick one aspect.
  const WGPUTexelCopyTextureInfo source{texture.get(), 0, {0, 0, 0}, WGPUTextureAspect_StencilOnly};
  const WGPUTexelCopyBufferInfo destination{{0, 256, height}, buffer.get()};
  const WGPUExtent3D extent{width, height, 1};
  wgpuCommandEncoderCopyTextureToBuffer(encoder.get(), &source, &destination, &extent);
  submit(test_gpu(), CommandBuffer::adopt(wgpuCommandEncoderFinish(encoder.get(), nullptr)));
  // Starts as an error, so a callback that never ran is treated as a failed mapping.
  WGPUMapAsyncStatus status = WGPUMapAsyncStatus_Error;
  // The callback runs only within a wait on its future, and it writes through the address of
  // `status`, so the wait has to finish before this function returns.
  EXPECT_TRUE(test_gpu().wait(wgpuBufferMapAsync(
      buffer.get(), WGPUMapMode_Read, 0, 256 * height,
      {nullptr, WGPUCallbackMode_WaitAnyOnly,
       [](WGPUMapAsyncStatus s, WGPUStringView, void* out, void*) { *static_cast<WGPUMapAsyncStatus*>(out) = s; },
       &status, nullptr})));
  EXPECT_EQ(status, WGPUMapAsyncStatus_Success);
  std::vector<std::uint8_t> stencil;
  // The empty result shows up in the caller's size check.
  if (status != WGPUMapAsyncStatus_Success) return stencil;
  const auto* bytes = static_cast<const std::uint8_t*>(wgpuBufferGetConstMappedRange(buffer.get(), 0, 256 * height));
  // Takes `width` bytes from the start of each 256-byte row and drops the padding.
  for (std::uint32_t y = 0; y < height; ++y) stencil.insert(stencil.end(), bytes + y * 256, bytes + y * 256 + width);
  wgpuBufferUnmap(buffer.get());
  return stencil;
}

// One pass over a 3 x 1 target with a Depth24PlusStencil8 attachment whose stencil starts
// at `stencil_clear`: pixel x is drawn with stencil reference references[x].
struct StencilPass {
  TexelImage colour;
  std::vector<std::uint8_t> stencil;
};
StencilPass stencil_pass(WGPUCompareFunction compare, WGPUStencilOperation pass_op, std::uint32_t stencil_clear,
                         std::array<std::uint32_t, 3> references) {
  // The operation under test is in the pass position. A failed stencil test or depth test keeps
  // the stored value, so changes come from passing pixels alone.
  const WGPUStencilFaceState face{compare, WGPUStencilOperation_Keep, WGPUStencilOperation_Keep, pass_op};
  // Depth writing is off and the depth comparison always passes, so the stencil test alone
  // decides. Front and back faces share one state, which makes the triangle's winding irrelevant,
  // and both masks of 0xFF let all eight stencil bits take part.
  const WGPUDepthStencilState depth_stencil{nullptr, WGPUTextureFormat_Depth24PlusStencil8, 0,
                                            WGPUCompareFunction_Always, face, face, 0xFF, 0xFF, 0, 0.0f, 0.0f};
  DrawSetup setup;
  // Green on a target cleared to zero: channel 1 reads 255 where the stencil test passed and 0
  // where it did not.
  setup.wgsl = std::string(kFullScreen) + "@fragment fn fs_main() -> @location(0) vec4<f32> { return vec4(0.0, 1.0, 0.0, 1.0); }\n";
  setup.depth_stencil = &depth_stencil;
  auto pipeline = make_pipeline(setup);
  EXPECT_TRUE(pipeline) << to_string(pipeline.error());
  if (!pipeline) return {};
  // Both attachments need CopySrc, as the colour is read back by read_texture() and the stencil by
  // read_stencil().
  const Texture colour = harness::make_texture(test_gpu(), 3, 1, WGPUTextureFormat_RGBA8Unorm,
                                               WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc, "c");
  const Texture depth = harness::make_texture(test_gpu(), 3, 1, WGPUTextureFormat_Depth24PlusStencil8,
                                              WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc, "ds");
  const TextureView colour_view = TextureView::adopt(wgpuTextureCreateView(colour.get(), nullptr));
  const TextureView depth_view = TextureView::adopt(wgpuTextureCreateView(depth.get(), nullptr));
  const CommandEncoder encoder = CommandEncoder::adopt(wgpuDeviceCreateCommandEncoder(test_gpu().device().get(), nullptr));
  const WGPURenderPassColorAttachment colour_attachment{nullptr, colour_view.get(), WGPU_DEPTH_SLICE_UNDEFINED, nullptr,
                                                        WGPULoadOp_Clear, WGPUStoreOp_Store, {0, 0, 0, 0}};
  // The stencil is cleared to the requested value and stored at the end of the pass; without the
  // store its contents could not be read back afterwards.
  const WGPURenderPassDepthStencilAttachment depth_attachment{nullptr, depth_view.get(), WGPULoadOp_Clear,
                                                              WGPUStoreOp_Store, 1.0f, 0, WGPULoadOp_Clear,
                                                              WGPUStoreOp_Store, stencil_clear, 0};
  const WGPURenderPassDescriptor descriptor{nullptr, string_view("stencil_pass"), 1, &colour_attachment,
                                            &depth_attachment, nullptr, nullptr};
  const auto pass = RenderPassEncoder::adopt(wgpuCommandEncoderBeginRenderPass(encoder.get(), &descriptor));
  wgpuRenderPassEncoderSetPipeline(pass.get(), pipeline->get());
  for (std::uint32_t x = 0; x < 3; ++x) {
    // The scissor confines the full-screen triangle to pixel x, so three references are tried in
    // one pass and no pixel is drawn twice.
    wgpuRenderPassEncoderSetScissorRect(pass.get(), x, 0, 1, 1);
    // The reference is set on the pass and is not part of the pipeline, so one pipeline serves all
    // three draws.
    wgpuRenderPassEncoderSetStencilReference(pass.get(), references[x]);
    wgpuRenderPassEncoderDraw(pass.get(), 3, 1, 0, 0);
  }
  wgpuRenderPassEncoderEnd(pass.get());
  submit(test_gpu(), CommandBuffer::adopt(wgpuCommandEncoderFinish(encoder.get(), nullptr)));
  auto image = read_texture(test_gpu(), colour);
  EXPECT_TRUE(image);
  return {image ? std::move(*image) : TexelImage{}, read_stencil(depth)};
}

TEST(Contract, CompareFunctionsCompareTheReferenceWithTheStoredValue) {
  struct Case {
    WGPUCompareFunction compare;
    const char* name;
    std::array<bool, 3> passes;  // for references 4, 5, 6 against a stored 5
  };
  // The reference is the left operand: Less passes for 4 because 4 < 5. The neighbours on both
  // sides and the equal value give each of the eight functions its own pattern, so no two can be
  // swapped unnoticed.
  for (const Case c : {Case{WGPUCompareFunction_Never, "Never", {false, false, false}},
                       Case{WGPUCompareFunction_Less, "Less", {true, false, false}},
                       Case{WGPUCompareFunction_Equal, "Equal", {false, true, false}},
                       Case{WGPUCompareFunction_LessEqual, "LessEqual", {true, true, false}},
                       Case{WGPUCompareFunction_Greater, "Greater", {false, false, true}},
                       Case{WGPUCompareFunction_NotEqual, "NotEqual", {true, false, true}},
                       Case{WGPUCompareFunction_GreaterEqual, "GreaterEqual", {false, true, true}},
                       Case{WGPUCompareFunction_Always, "Always", {true, true, true}}}) {
    const StencilPass result = stencil_pass(c.compare, WGPUStencilOperation_Keep, 5, {4, 5, 6});
    // Three pixels of four bytes; a failed draw returns no bytes and stops the test before
    // rgba_at() reads any.
    ASSERT_EQ(result.colour.bytes.size(), 12u);
    for (std::uint32_t x = 0; x < 3; ++x)
      EXPECT_EQ(rgba_at(result.colour, x, 0)[1], c.passes[x] ? 255 : 0) << c.name << ", reference " << 4 + x;
  }
}

TEST(Contract, StencilOperationsWriteWhatTheirNamesSay) {
  struct Case {
    WGPUStencilOperation op;
    const char* name;
    std::array<std::uint8_t, 2> from_0_and_255;  // with reference 9
  };
  // The two ends of the 8-bit range are where clamping and wrapping part: from 255, IncrementClamp
  // stays at 255 and IncrementWrap goes to 0; from 0, DecrementClamp stays at 0 and DecrementWrap
  // goes to 255.
  for (const Case c : {Case{WGPUStencilOperation_Keep, "Keep", {0, 255}},
                       Case{WGPUStencilOperation_Zero, "Zero", {0, 0}},
                       Case{WGPUStencilOperation_Replace, "Replace", {9, 9}},
                       Case{WGPUStencilOperation_Invert, "Invert", {255, 0}},
                       Case{WGPUStencilOperation_IncrementClamp, "IncrementClamp", {1, 255}},
                       Case{WGPUStencilOperation_DecrementClamp, "DecrementClamp", {0, 254}},
                       Case{WGPUStencilOperation_IncrementWrap, "IncrementWrap", {1, 0}},
                       Case{WGPUStencilOperation_DecrementWrap, "DecrementWrap", {255, 254}}}) {
    for (std::size_t i = 0; i < 2; ++i) {
      const std::uint32_t start = i == 0 ? 0 : 255;
      // The comparison always passes, so the operation runs at each pixel. Reference 9 differs
      // from both starting values, which makes Replace recognisable.
      const StencilPass result = stencil_pass(WGPUCompareFunction_Always, c.op, start, {9, 9, 9});
      ASSERT_EQ(result.stencil.size(), 3u);
      EXPECT_EQ(result.stencil[0], c.from_0_and_255[i]) << c.name << " from " << start;
    }
  }
}

TEST(Contract, IndexFormatsReadTheirWidth) {
  // Four corners; two triangles through indices cover the whole target.
  const std::array<float, 8> corners{-1, -1, 1, -1, -1, 1, 1, 1};
  const Buffer vertices = buffer_with(WGPUBufferUsage_Vertex, corners.data(), sizeof corners);
  // Must outlive the draws below, since the buffer layout in `setup` refers to it by address.
  const WGPUVertexAttribute position{nullptr, WGPUVertexFormat_Float32x2, 0, 0};
  DrawSetup setup;
  setup.wgsl = R"(
@vertex fn vs_main(@location(0) p: vec2<f32>) -> @builtin(position) vec4<f32> { return vec4(p, 0.0, 1.0); }
@fragment fn fs_main() -> @location(0) vec4<f32> { return vec4(1.0); }
)";
  // A stride of 8 bytes, the two floats of one corner.
  setup.buffers = {{nullptr, WGPUVertexStepMode_Vertex, 8, 1, &position}};
  // The corners are numbered bottom left, bottom right, top left, top right, so 0 1 2 is the lower
  // left half and 2 1 3 the upper right half.
  const std::array<std::uint16_t, 6> short_indices{0, 1, 2, 2, 1, 3};
  const std::array<std::uint32_t, 6> long_indices{0, 1, 2, 2, 1, 3};
  // Swapped widths cannot fill the target. The long indices read as 16-bit begin 0, 0, 1, 0, 2, 0,
  // two triangles without area; the short ones take up 12 bytes, which hold three 32-bit indices
  // where the draw asks for six.
  for (const bool wide : {false, true}) {
    const Buffer indices = wide ? buffer_with(WGPUBufferUsage_Index, long_indices.data(), sizeof long_indices)
                                : buffer_with(WGPUBufferUsage_Index, short_indices.data(), sizeof short_indices);
    const TexelImage image = draw_once(setup, 4, 4, {0, 0, 0, 0}, [&](WGPURenderPassEncoder pass) {
      wgpuRenderPassEncoderSetVertexBuffer(pass, 0, vertices.get(), 0, WGPU_WHOLE_SIZE);
      wgpuRenderPassEncoderSetIndexBuffer(pass, indices.get(), wide ? WGPUIndexFormat_Uint32 : WGPUIndexFormat_Uint16,
                                          0, WGPU_WHOLE_SIZE);
      wgpuRenderPassEncoderDrawIndexed(pass, 6, 1, 0, 0, 0);
    });
    ASSERT_EQ(image.bytes.size(), 64u);
    for (std::uint32_t y = 0; y < 4; ++y)
      for (std::uint32_t x = 0; x < 4; ++x)
        EXPECT_EQ(rgba_at(image, x, y)[0], 255) << (wide ? "Uint32" : "Uint16") << " pixel " << x << ", " << y;
  }
  EXPECT_TRUE(test_gpu().take_errors().empty());
}

TEST(Contract, VertexFormatsStepModesAndTopologies) {
  // One instance whose attributes of every declared format reach the fragment stage.
  struct Attributes {
    // Every member is made of 4-byte units, so there is no padding and the members start at bytes
    // 0, 4, 12, 24 and 40.
    float a;
    float b[2];
    float c[3];
    float d[4];
    std::uint32_t e;
  } values{0.25f, {0.5f, 0.125f}, {1, 2, 3}, {4, 5, 6, 7}, 42};
  // Guards the offsets written by hand in the attribute table below, and the stride, against a
  // change of the struct.
  static_assert(sizeof(Attributes) == 44);
  const Buffer instance = buffer_with(WGPUBufferUsage_Vertex, &values, sizeof values);
  // Each row gives format, byte offset and shader location; the locations match the @location
  // numbers of vs_main's parameters.
  const std::array<WGPUVertexAttribute, 5> attributes{{{nullptr, WGPUVertexFormat_Float32, 0, 0},
                                                       {nullptr, WGPUVertexFormat_Float32x2, 4, 1},
                                                       {nullptr, WGPUVertexFormat_Float32x3, 12, 2},
                                                       {nullptr, WGPUVertexFormat_Float32x4, 24, 3},
                                                       {nullptr, WGPUVertexFormat_Uint32, 40, 4}}};
  DrawSetup setup;
  // A float target keeps values above 1, such as 42, which an 8-bit normalised format would clamp.
  setup.format = WGPUTextureFormat_RGBA32Float;
  // The output uses the last component of each vector, which is right only if the format delivers
  // all of them: 0.25 + 0.125 = 0.375, then 3, 7 and 42. Flat interpolation passes the values on
  // unchanged.
  setup.wgsl = R"(
struct Out { @builtin(position) p: vec4<f32>, @location(0) @interpolate(flat) v: vec4<f32> }
@vertex
fn vs_main(@builtin(vertex_index) vertex: u32, @location(0) a: f32, @location(1) b: vec2<f32>,
           @location(2) c: vec3<f32>, @location(3) d: vec4<f32>, @location(4) e: u32) -> Out {
  var corners = array<vec2<f32>, 3>(vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0));
  return Out(vec4(corners[vertex], 0.0, 1.0), vec4(a + b.y, c.z, d.w, f32(e)));
}
@fragment fn fs_main(in: Out) -> @location(0) vec4<f32> { return in.v; }
)";
  // Stepped per instance, all three vertices read the same 44 bytes. Stepped per vertex, the draw
  // would need three such records, and the buffer holds one.
  setup.buffers = {{nullptr, WGPUVertexStepMode_Instance, sizeof(Attributes), attributes.size(), attributes.data()}};
  const TexelImage image = draw_once(setup, 1, 1, {0, 0, 0, 0}, [&](WGPURenderPassEncoder pass) {
    wgpuRenderPassEncoderSetVertexBuffer(pass, 0, instance.get(), 0, WGPU_WHOLE_SIZE);
    wgpuRenderPassEncoderDraw(pass, 3, 1, 0, 0);
  });
  ASSERT_EQ(image.bytes.size(), 16u);
  std::array<float, 4> got;
  std::memcpy(got.data(), image.bytes.data(), 16);
  // Compared exactly, as all four numbers are representable in a 32-bit float.
  EXPECT_EQ(got, (std::array<float, 4>{0.375f, 3.0f, 7.0f, 42.0f}));

  // Four vertices, stepped per vertex: as a strip they cover the target, as a list the
  // first three make one triangle over half of it.
  const std::array<float, 8> corners{-1, -1, 1, -1, -1, 1, 1, 1};
  const Buffer vertices = buffer_with(WGPUBufferUsage_Vertex, corners.data(), sizeof corners);
  const WGPUVertexAttribute position{nullptr, WGPUVertexFormat_Float32x2, 0, 0};
  DrawSetup strip;
  strip.wgsl = R"(
@vertex fn vs_main(@location(0) p: vec2<f32>) -> @builtin(position) vec4<f32> { return vec4(p, 0.0, 1.0); }
@fragment fn fs_main() -> @location(0) vec4<f32> { return vec4(1.0); }
)";
  strip.buffers = {{nullptr, WGPUVertexStepMode_Vertex, 8, 1, &position}};
  for (const auto topology : {WGPUPrimitiveTopology_TriangleStrip, WGPUPrimitiveTopology_TriangleList}) {
    // The pipeline is built anew in each draw_once() call, so changing the setup between calls is
    // enough.
    strip.topology = topology;
    const TexelImage drawn = draw_once(strip, 4, 4, {0, 0, 0, 0}, [&](WGPURenderPassEncoder pass) {
      wgpuRenderPassEncoderSetVertexBuffer(pass, 0, vertices.get(), 0, WGPU_WHOLE_SIZE);
      // The list gets the first three corners only; the strip's fourth corner adds the triangle
      // that reaches the top right.
      wgpuRenderPassEncoderDraw(pass, topology == WGPUPrimitiveTopology_TriangleStrip ? 4 : 3, 1, 0, 0);
    });
    ASSERT_EQ(drawn.bytes.size(), 64u);
    // The top right pixel lies in the strip's second triangle only.
    EXPECT_EQ(rgba_at(drawn, 3, 0)[0], topology == WGPUPrimitiveTopology_TriangleStrip ? 255 : 0);
    // The bottom left pixel lies in the first triangle, which both topologies draw. It shows that
    // the list's empty top right corner is not just a draw that did nothing.
    EXPECT_EQ(rgba_at(drawn, 0, 3)[0], 255);
  }
  EXPECT_TRUE(test_gpu().take_errors().empty());
}

TEST(Contract, SamplersFilterAndAddressAsTheirNamesSay) {
  // Two texels, black then white, uploaded the way the overlay's icon is.
  const RgbaImage image{2, 1, {0, 0, 0, 255, 255, 255, 255, 255}};
  const auto texture = upload_rgba(test_gpu(), "contract_sampled", image, WGPUTextureFormat_RGBA8Unorm);
  ASSERT_TRUE(texture) << to_string(texture.error());
  const TextureView view = TextureView::adopt(wgpuTextureCreateView(texture->get(), nullptr));

  // entry_for() numbers each entry 0, so the second and third get their binding numbers below;
  // duplicates in one layout are invalid.
  std::array<WGPUBindGroupLayoutEntry, 3> entries{entry_for(WGPUShaderStage_Fragment),
                                                  entry_for(WGPUShaderStage_Fragment),
                                                  entry_for(WGPUShaderStage_Fragment)};
  entries[0].buffer.type = WGPUBufferBindingType_Uniform;
  entries[1].binding = 1;
  entries[1].texture = {nullptr, WGPUTextureSampleType_Float, WGPUTextureViewDimension_2D, 0};
  entries[2].binding = 2;
  entries[2].sampler = {nullptr, WGPUSamplerBindingType_Filtering};
  const WGPUBindGroupLayoutDescriptor layout_descriptor{nullptr, string_view("sampling_layout"), entries.size(),
                                                        entries.data()};
  const auto layout = BindGroupLayout::adopt(wgpuDeviceCreateBindGroupLayout(test_gpu().device().get(), &layout_descriptor));
  DrawSetup setup;
  // The uniform's x is the horizontal coordinate. The vertical one stays at 0.5, the middle of the
  // single row, so the result depends on x alone.
  setup.wgsl = std::string(kFullScreen) + R"(
@group(0) @binding(0) var<uniform> u: vec4<f32>;
@group(0) @binding(1) var tex: texture_2d<f32>;
@group(0) @binding(2) var smp: sampler;
@fragment fn fs_main() -> @location(0) vec4<f32> { return textureSample(tex, smp, vec2(u.x, 0.5)); }
)";
  setup.layouts = {layout.get()};

  // Returns the red byte of a one-pixel draw, or -1 when something failed. No expectation below
  // accepts -1, so a failure cannot pass for black.
  auto sample = [&](WGPUFilterMode filter, WGPUAddressMode address, float u) {
    const auto sampler = create_sampler(test_gpu(), {"contract_sampler", filter, address});
    EXPECT_TRUE(sampler) << to_string(sampler.error());
    if (!sampler) return -1;
    // Padded to 16 bytes, the size of the shader's vec4, though only the first number is used.
    const std::array<float, 4> uniform{u, 0, 0, 0};
    const Buffer buffer = buffer_with(WGPUBufferUsage_Uniform, uniform.data(), sizeof uniform);
    // Each row gives binding number, buffer with offset and size, sampler, and texture view; only
    // the resource that the layout expects at that number is set.
    const std::array<WGPUBindGroupEntry, 3> bind{{{nullptr, 0, buffer.get(), 0, 16, nullptr, nullptr},
                                                  {nullptr, 1, nullptr, 0, 0, nullptr, view.get()},
                                                  {nullptr, 2, nullptr, 0, 0, sampler->get(), nullptr}}};
    const WGPUBindGroupDescriptor bind_descriptor{nullptr, string_view("sampling"), layout.get(), bind.size(),
                                                  bind.data()};
    const auto group = BindGroup::adopt(wgpuDeviceCreateBindGroup(test_gpu().device().get(), &bind_descriptor));
    const TexelImage drawn = draw_once(setup, 1, 1, {0, 0, 0, 0}, [&](WGPURenderPassEncoder pass) {
      wgpuRenderPassEncoderSetBindGroup(pass, 0, group.get(), 0, nullptr);
      wgpuRenderPassEncoderDraw(pass, 3, 1, 0, 0);
    });
    return drawn.bytes.empty() ? -1 : int{drawn.bytes[0]};
  };
  // Texel centres lie at u = 0.25 and 0.75.
  EXPECT_EQ(sample(WGPUFilterMode_Nearest, WGPUAddressMode_ClampToEdge, 0.3f), 0);
  // The position in texels is 0.375 * 2 - 0.5 = 0.25, a quarter of the way from the black centre
  // to the white one, so about 64. Nearest filtering would give 0.
  EXPECT_NEAR(sample(WGPUFilterMode_Linear, WGPUAddressMode_ClampToEdge, 0.375f), 0.25 * 255, 1.0);
  EXPECT_NEAR(sample(WGPUFilterMode_Linear, WGPUAddressMode_ClampToEdge, 0.5f), 0.5 * 255, 1.0);
  // Outside [0, 1]: repeated, mirrored or clamped.
  struct Case {
    WGPUAddressMode address;
    const char* name;
    int at_minus_quarter, at_one_and_three_quarters;
  };
  // Repeat turns -0.25 and 1.75 into 0.75, the white texel. MirrorRepeat turns both into 0.25, the
  // black one. Clamping stops at the nearer edge, black on the left and white on the right. Each
  // mode thus has its own pair of results.
  for (const Case c : {Case{WGPUAddressMode_Repeat, "Repeat", 255, 255},
                       Case{WGPUAddressMode_MirrorRepeat, "MirrorRepeat", 0, 0},
                       Case{WGPUAddressMode_ClampToEdge, "ClampToEdge", 0, 255}}) {
    EXPECT_EQ(sample(WGPUFilterMode_Nearest, c.address, -0.25f), c.at_minus_quarter) << c.name;
    EXPECT_EQ(sample(WGPUFilterMode_Nearest, c.address, 1.75f), c.at_one_and_three_quarters) << c.name;
  }

  // The descriptor's later fields land where the binary reads them.
  WGPUSamplerDescriptor descriptor{nullptr, string_view("anisotropic"), WGPUAddressMode_ClampToEdge,
                                   WGPUAddressMode_ClampToEdge, WGPUAddressMode_ClampToEdge, WGPUFilterMode_Nearest,
                                   WGPUFilterMode_Nearest, WGPUMipmapFilterMode_Nearest, 0.0f, 32.0f,
                                   WGPUCompareFunction_Undefined, 4};
  // Captures the descriptor by reference, so each change made below takes effect at the next call.
  auto make = [&] { (void)Sampler::adopt(wgpuDeviceCreateSampler(test_gpu().device().get(), &descriptor)); };
  // Anisotropy of 4 asks for linear filtering throughout, and all three filters are still Nearest.
  EXPECT_NE(error_of(make).find("maxAnisotropy"), std::string::npos) << error_of(make);
  descriptor.magFilter = descriptor.minFilter = WGPUFilterMode_Linear;
  descriptor.mipmapFilter = WGPUMipmapFilterMode_Linear;
  // With linear filters the same descriptor is accepted, which ties the error above to the
  // anisotropy and the filters.
  EXPECT_EQ(error_of(make), "");
  // Above the maximum clamp of 32, so the range is empty. The message has to quote the 40, which
  // shows that the number was read from this field.
  descriptor.lodMinClamp = 40.0f;
  EXPECT_NE(error_of(make).find("LOD min clamp (40"), std::string::npos) << error_of(make);
  // Put back to a valid range, since the comparison sampler made next has to be usable.
  descriptor.lodMinClamp = 0.0f;
  // A comparison sampler bound where the layout wants another kind: Dawn names the kind.
  descriptor.compare = WGPUCompareFunction_Less;
  const auto comparison = Sampler::adopt(wgpuDeviceCreateSampler(test_gpu().device().get(), &descriptor));
  // Neither layout kind accepts a comparison sampler, so creating the bind group fails in both
  // rounds and the message carries the kind that the layout asked for.
  for (const auto& [type, name] : {std::pair{WGPUSamplerBindingType_Filtering, "SamplerBindingType::Filtering"},
                                   std::pair{WGPUSamplerBindingType_NonFiltering, "SamplerBindingType::NonFiltering"}}) {
    WGPUBindGroupLayoutEntry sampler_entry = entry_for(WGPUShaderStage_Fragment);
    sampler_entry.sampler.type = type;
    const BindGroupLayout sampler_only = layout_of(sampler_entry);
    const WGPUBindGroupEntry bind{nullptr, 0, nullptr, 0, 0, comparison.get(), nullptr};
    const WGPUBindGroupDescriptor bind_descriptor{nullptr, string_view("comparison"), sampler_only.get(), 1, &bind};
    const std::string error =
        error_of([&] { (void)BindGroup::adopt(wgpuDeviceCreateBindGroup(test_gpu().device().get(), &bind_descriptor)); });
    EXPECT_NE(error.find(name), std::string::npos) << error;
  }
}

TEST(Contract, LimitsAreReadFromTheirPlaces) {
  const DeviceLimits& limits = test_gpu().limits();
  // The limits kept by the test device must match a fresh query of the same device.
  EXPECT_EQ(limits, query_limits(test_gpu().device()));
  // The largest side is accepted and one more refused; so is the largest buffer size.
  const std::uint32_t side = limits.max_texture_dimension_2d;
  // A plausibility floor: a limit read from the wrong place could be a small number that would
  // still compare equal above.
  ASSERT_GE(side, 4096u);
  // The texture is one texel high with one byte per texel, so even at the largest width it needs
  // little memory.
  auto texture_of_width = [&](std::uint32_t width) {
    return error_of([&] {
      (void)harness::make_texture(test_gpu(), width, 1, WGPUTextureFormat_R8Unorm, WGPUTextureUsage_CopyDst, "wide");
    });
  };
  EXPECT_EQ(texture_of_width(side), "");
  // The message must name the limit itself, which shows that the number read is this limit and not
  // another one that happens to be close.
  EXPECT_NE(texture_of_width(side + 1).find("maxTextureDimension2D"), std::string::npos) << texture_of_width(side + 1);
  // 2 to the power of 28 is 268435456 bytes, or 256 MiB.
  ASSERT_GE(limits.max_buffer_size, std::uint64_t{1} << 28);
  // Only the refused size is tried, so the test does not allocate a buffer as large as the limit.
  const std::string too_big = error_of([&] { (void)make_buffer(WGPUBufferUsage_CopyDst, limits.max_buffer_size + 4); });
  EXPECT_NE(too_big.find("max buffer size limit"), std::string::npos) << too_big;
}

TEST(Contract, InstanceWaitsWithATimeout) {
  WGPUInstanceCapabilities capabilities{};
  ASSERT_EQ(wgpuGetInstanceCapabilities(&capabilities), WGPUStatus_Success);
  EXPECT_EQ(capabilities.timedWaitAnyEnable, 1u);
  EXPECT_GE(capabilities.timedWaitAnyMaxCount, 1u);

  // A finite timeout is allowed only by an instance made with timed waits enabled, which
  // the descriptor's capabilities turn on.
  const Buffer buffer = make_buffer(WGPUBufferUsage_MapRead, 4, "waited");
  // Mapping gives a real future to wait on. The callback is empty because the wait's own status
  // and the completed flag are what is examined.
  WGPUFutureWaitInfo info{wgpuBufferMapAsync(buffer.get(), WGPUMapMode_Read, 0, 4,
                                             {nullptr, WGPUCallbackMode_WaitAnyOnly,
                                              [](WGPUMapAsyncStatus, WGPUStringView, void*, void*) {}, nullptr,
                                              nullptr}),
                          0};
  // The timeout is in nanoseconds, so this allows one second; the mapping has to complete within
  // it.
  EXPECT_EQ(wgpuInstanceWaitAny(test_gpu().instance().get(), 1, &info, 1'000'000'000), WGPUWaitStatus_Success);
  EXPECT_EQ(info.completed, 1u);

  // Made without a descriptor, so timed waits are not asked for.
  const Instance plain = Instance::adopt(wgpuCreateInstance(nullptr));
  WGPUFutureWaitInfo none{{0}, 0};
  // Any status but success will do. The future's id is 0 and the timeout is nonzero, at one
  // millisecond.
  EXPECT_NE(wgpuInstanceWaitAny(plain.get(), 1, &none, 1'000'000), WGPUWaitStatus_Success);
}

TEST(Contract, R8UnormKeepsOneBytePerTexel) {
  EXPECT_EQ(texel_size(WGPUTextureFormat_R8Unorm), 1u);
  // Wider than the copy row alignment, so that rows are padded on the way back.
  constexpr std::uint32_t kWidth = 300, kHeight = 3;
  // CopyDst is for the upload below, CopySrc for read_texture().
  const Texture texture = harness::make_texture(test_gpu(), kWidth, kHeight, WGPUTextureFormat_R8Unorm,
                                                WGPUTextureUsage_CopyDst | WGPUTextureUsage_CopySrc, "glyphs");
  std::vector<std::uint8_t> texels(kWidth * kHeight);
  // The pattern repeats after 256 texels, which does not divide the width of 300, so rows begin
  // differently: 0, then 2100 mod 256 = 52, then 104. A shifted or swapped row would show.
  for (std::size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<std::uint8_t>(i * 7);
  const WGPUTexelCopyTextureInfo destination{texture.get(), 0, {0, 0, 0}, WGPUTextureAspect_All};
  // Rows are packed at 300 bytes here, because queue writes do not need the 256-byte row alignment
  // that buffer copies do.
  const WGPUTexelCopyBufferLayout layout{0, kWidth, kHeight};
  const WGPUExtent3D extent{kWidth, kHeight, 1};
  wgpuQueueWriteTexture(test_gpu().queue().get(), &destination, texels.data(), texels.size(), &layout, &extent);
  const auto image = read_texture(test_gpu(), texture);
  ASSERT_TRUE(image) << to_string(image.error());
  // On the way back each row of 300 bytes takes up 512 in the buffer, so equality also means that
  // the 212 bytes of padding per row were dropped.
  EXPECT_EQ(image->bytes, texels);
}

}  // namespace
}  // namespace varkel_gpu
