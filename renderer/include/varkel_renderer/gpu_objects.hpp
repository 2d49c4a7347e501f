#pragma once
// The buffers, bind group layouts and bind groups that plugins make at init, each labelled.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include <varkel_gpu/gpu.hpp>

namespace varkel_renderer::gpu_objects {

// Contents undefined until written.
[[nodiscard]] varkel_gpu::Buffer create_buffer(const varkel_gpu::Device& device, std::string_view label,
                                               WGPUBufferUsage usage, std::uint64_t size);
// A buffer of the bytes' size holding them; `usage` gains copy-destination.
[[nodiscard]] varkel_gpu::Buffer create_buffer_init(const varkel_gpu::Device& device, const varkel_gpu::Queue& queue,
                                                    std::string_view label, WGPUBufferUsage usage,
                                                    std::span<const std::byte> bytes);

[[nodiscard]] WGPUBindGroupLayoutEntry uniform_entry(std::uint32_t binding, WGPUShaderStage visibility);
[[nodiscard]] WGPUBindGroupLayoutEntry texture_entry(std::uint32_t binding, WGPUShaderStage visibility);
[[nodiscard]] WGPUBindGroupLayoutEntry sampler_entry(std::uint32_t binding, WGPUShaderStage visibility);

[[nodiscard]] varkel_gpu::BindGroupLayout create_bind_group_layout(
    const varkel_gpu::Device& device, std::string_view label, std::span<const WGPUBindGroupLayoutEntry> entries);
[[nodiscard]] varkel_gpu::BindGroup create_bind_group(const varkel_gpu::Device& device, std::string_view label,
                                                      const varkel_gpu::BindGroupLayout& layout,
                                                      std::span<const WGPUBindGroupEntry> entries);

}  // namespace varkel_renderer::gpu_objects
