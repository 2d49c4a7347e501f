/*
 * Keeps the camera in one uniform buffer and rewrites it only when the camera changes. create
 * builds the buffer, the layout and the bind group in that order, because the bind group refers to
 * the other two, and uploads a default camera. update hashes the camera's five floats and returns
 * early when the hash equals last_hash; otherwise it converts the camera to its uniform form and
 * queues one write into the same buffer, so the bind group stays usable from one camera to the
 * next.
 */
#include <varkel_renderer/runtime/shared_camera.hpp>

#include <array>
#include <bit>
#include <cstring>

namespace varkel_renderer::runtime {
namespace {

using varkel_gpu::string_view;

constexpr std::uint64_t rotl(std::uint64_t x, int b) { return std::rotl(x, b); }

struct SipState {
  std::uint64_t v0 = 0x736f6d6570736575ULL;  // the keys are zero
  std::uint64_t v1 = 0x646f72616e646f6dULL;
  std::uint64_t v2 = 0x6c7967656e657261ULL;
  std::uint64_t v3 = 0x7465646279746573ULL;

  // The comma operators run left to right, so each step sees the values just written by the step
  // before; reordering them would give another hash.
  void round() {
    v0 += v1, v1 = rotl(v1, 13), v1 ^= v0, v0 = rotl(v0, 32);
    v2 += v3, v3 = rotl(v3, 16), v3 ^= v2;
    v0 += v3, v3 = rotl(v3, 21), v3 ^= v0;
    v2 += v1, v1 = rotl(v1, 17), v1 ^= v2, v2 = rotl(v2, 32);
  }
  void compress(std::uint64_t m) {
    v3 ^= m;
    round();
    v0 ^= m;
  }
};

// SipHash-1-3: one compression round per 8-byte word, three finalisation rounds.
std::uint64_t siphash13(const std::uint8_t* data, std::size_t size) {
  // memcpy reads words in the machine's byte order, while SipHash is defined on little-endian
  // words.
  static_assert(std::endian::native == std::endian::little);
  SipState s;
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t m;
    std::memcpy(&m, data + i, 8);
    s.compress(m);
  }
  // The final word holds the low byte of the size in its top byte and the 0 to 7 leftover bytes
  // below it. For the 20 bytes of a camera, two whole words go first, then bytes 16 to 19 fill
  // bits 0 to 31 and the number 20 sits in bits 56 to 63.
  std::uint64_t last = static_cast<std::uint64_t>(size & 0xff) << 56;
  for (std::size_t j = 0; i + j < size; ++j) last |= static_cast<std::uint64_t>(data[i + j]) << (8 * j);
  s.compress(last);
  s.v2 ^= 0xff;
  for (int r = 0; r < 3; ++r) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace

// Works on the bit patterns of the floats, not their values, so 0.0 and -0.0 hash differently.
// Copying the fields into a float array first keeps any padding of Camera out of the hash.
std::uint64_t camera_hash(const camera::Camera& camera) {
  const std::array<float, 5> fields{camera.viewport_width, camera.viewport_height, camera.centre_x,
                                    camera.centre_y, camera.zoom};
  std::array<std::uint8_t, sizeof fields> bytes;
  std::memcpy(bytes.data(), fields.data(), sizeof fields);
  return siphash13(bytes.data(), bytes.size());
}

SharedCameraResources SharedCameraResources::create(const varkel_gpu::Device& device,
                                                    const varkel_gpu::Queue& queue) {
  SharedCameraResources resources;
  const WGPUBufferDescriptor buffer_descriptor{
      .nextInChain = nullptr,
      .label = string_view("shared_camera_buffer"),
      .usage = WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst,
      .size = sizeof(camera::CameraUniform),
      .mappedAtCreation = 0,
  };
  resources.buffer = varkel_gpu::Buffer::adopt(wgpuDeviceCreateBuffer(device.get(), &buffer_descriptor));
  // Gives the buffer a valid camera even if something draws before the first update.
  const auto initial = camera::CameraUniform::from_camera(camera::Camera{});
  wgpuQueueWriteBuffer(queue.get(), resources.buffer.get(), 0, &initial, sizeof initial);

  // A minBindingSize of 0 leaves the check of the binding's size to draw time instead of bind
  // group creation.
  const WGPUBindGroupLayoutEntry entry{
      .nextInChain = nullptr,
      .binding = 0,
      .visibility = WGPUShaderStage_Vertex | WGPUShaderStage_Fragment,
      .bindingArraySize = 0,
      .buffer = {.nextInChain = nullptr,
                 .type = WGPUBufferBindingType_Uniform,
                 .hasDynamicOffset = 0,
                 .minBindingSize = 0},
      .sampler = {},
      .texture = {},
      .storageTexture = {},
  };
  const WGPUBindGroupLayoutDescriptor layout_descriptor{
      nullptr, string_view("shared_camera_bind_group_layout"), 1, &entry};
  resources.layout = varkel_gpu::BindGroupLayout::adopt(
      wgpuDeviceCreateBindGroupLayout(device.get(), &layout_descriptor));

  const WGPUBindGroupEntry bind_entry{nullptr, 0, resources.buffer.get(), 0,
                                      sizeof(camera::CameraUniform), nullptr, nullptr};
  const WGPUBindGroupDescriptor bind_descriptor{nullptr, string_view("shared_camera_bind_group"),
                                                resources.layout.get(), 1, &bind_entry};
  resources.bind_group =
      varkel_gpu::BindGroup::adopt(wgpuDeviceCreateBindGroup(device.get(), &bind_descriptor));
  return resources;
}

void SharedCameraResources::update(const varkel_gpu::Queue& queue, const camera::Camera& camera) {
  const std::uint64_t hash = camera_hash(camera);
  if (hash == last_hash) return;
  last_hash = hash;
  const auto uniform = camera::CameraUniform::from_camera(camera);
  // The queue copies the bytes during the call, so the local uniform may go out of scope right
  // after it.
  wgpuQueueWriteBuffer(queue.get(), buffer.get(), 0, &uniform, sizeof uniform);
}

}  // namespace varkel_renderer::runtime
