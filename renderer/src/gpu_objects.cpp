/*
 * Thin helpers that fill in WebGPU descriptors and return the created objects in owning wrappers.
 * The entry functions describe single bindings, which the caller collects and passes to
 * create_bind_group_layout; the resulting layout is then needed by create_bind_group. Creation
 * results are adopted as they come, with no error check here.
 */
#include <varkel_renderer/gpu_objects.hpp>

namespace varkel_renderer::gpu_objects {

using varkel_gpu::string_view;

varkel_gpu::Buffer create_buffer(const varkel_gpu::Device& device, std::string_view label, WGPUBufferUsage usage,
                                 std::uint64_t size) {
  // The descriptor only borrows the label, which has to live until the create call returns.
  // mappedAtCreation is off, so contents arrive through queue writes or GPU work.
  const WGPUBufferDescriptor descriptor{
      .nextInChain = nullptr, .label = string_view(label), .usage = usage, .size = size, .mappedAtCreation = 0};
  return varkel_gpu::Buffer::adopt(wgpuDeviceCreateBuffer(device.get(), &descriptor));
}

// Makes a buffer exactly as large as bytes and queues the copy. WebGPU accepts only write sizes
// that are multiples of 4, so the caller has to pad its data.
varkel_gpu::Buffer create_buffer_init(const varkel_gpu::Device& device, const varkel_gpu::Queue& queue,
                                      std::string_view label, WGPUBufferUsage usage,
                                      std::span<const std::byte> bytes) {
  // CopyDst is added to the caller's usage because the queue write below is invalid without it.
  auto buffer = create_buffer(device, label, usage | WGPUBufferUsage_CopyDst, bytes.size());
  wgpuQueueWriteBuffer(queue.get(), buffer.get(), 0, bytes.data(), bytes.size());
  return buffer;
}

WGPUBindGroupLayoutEntry uniform_entry(std::uint32_t binding, WGPUShaderStage visibility) {
  WGPUBindGroupLayoutEntry entry{};
  entry.binding = binding;
  entry.visibility = visibility;
  // No dynamic offset, and a minimum size of 0, which leaves the check of the bound size to draw
  // or dispatch time.
  entry.buffer = {nullptr, WGPUBufferBindingType_Uniform, 0, 0};
  return entry;
}

WGPUBindGroupLayoutEntry texture_entry(std::uint32_t binding, WGPUShaderStage visibility) {
  WGPUBindGroupLayoutEntry entry{};
  entry.binding = binding;
  entry.visibility = visibility;
  // The Float sample type means filterable, so it pairs with the filtering sampler of
  // sampler_entry. Integer textures such as R32Uint don't fit this entry. The last field says the
  // texture is not multisampled.
  entry.texture = {nullptr, WGPUTextureSampleType_Float, WGPUTextureViewDimension_2D, 0};
  return entry;
}

WGPUBindGroupLayoutEntry sampler_entry(std::uint32_t binding, WGPUShaderStage visibility) {
  WGPUBindGroupLayoutEntry entry{};
  entry.binding = binding;
  entry.visibility = visibility;
  entry.sampler = {nullptr, WGPUSamplerBindingType_Filtering};
  return entry;
}

varkel_gpu::BindGroupLayout create_bind_group_layout(const varkel_gpu::Device& device, std::string_view label,
                                                     std::span<const WGPUBindGroupLayoutEntry> entries) {
  // The entries are borrowed for the call only, so the caller may build them in a temporary array.
  const WGPUBindGroupLayoutDescriptor descriptor{nullptr, string_view(label), entries.size(), entries.data()};
  return varkel_gpu::BindGroupLayout::adopt(wgpuDeviceCreateBindGroupLayout(device.get(), &descriptor));
}

varkel_gpu::BindGroup create_bind_group(const varkel_gpu::Device& device, std::string_view label,
                                        const varkel_gpu::BindGroupLayout& layout,
                                        std::span<const WGPUBindGroupEntry> entries) {
  // The entries must match the layout's by binding number and resource kind, or WebGPU reports a
  // validation error.
  const WGPUBindGroupDescriptor descriptor{nullptr, string_view(label), layout.get(), entries.size(),
                                           entries.data()};
  return varkel_gpu::BindGroup::adopt(wgpuDeviceCreateBindGroup(device.get(), &descriptor));
}

}  // namespace varkel_renderer::gpu_objects
