/*
 * Plays animations on the board and draws them from data baked for the GPU. A path goes from fetch
 * to parsed composition, then through a queue that bakes one composition at a time on a worker,
 * and at last to an upload; prepare moves these along and render only draws. prepare also advances
 * a playhead per visible element, groups the elements by path and turns them into instances.
 * dirty_ links the two: a change to the instances or the GPU data sets it, and the next render
 * rebuilds its draw list. Nothing is drawn before init has made the pipeline.
 */
#include <varkel_plugin_animation/render_plugin.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include <varkel_base/log.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_plugin_animation/descriptor.hpp>
#include <varkel_plugin_animation/renderer_sdf/bake.hpp>
#include <varkel_renderer/budgets.hpp>
#include <varkel_utils/net/asset_cache.hpp>
#include <varkel_utils/net/local_tasks.hpp>
#include <varkel_utils/net/off_thread.hpp>
#include <varkel_utils/net/siphash.hpp>

namespace varkel_plugin_animation::plugin {
namespace {

namespace runtime = varkel_renderer::runtime;
namespace budgets = varkel_renderer::budgets;
using renderer_sdf::SdfAnimationInstance;
using varkel_core::components::BoundingBox;
using varkel_core::components::Transform;

// Once more elements than this played in the previous prepare, each is held to kCappedFps at most:
// with 17 playing, a target of 60 becomes 30, while a target of 24 stays.
constexpr std::uint32_t kMaxFullRatePlayers = 16;
constexpr float kCappedFps = 30.0f;
// The step of the first prepare, which has no earlier time to measure from.
constexpr float kFirstStepSeconds = 0.016f;
// Bounds the step after a pause, so that a board left alone for a minute moves on by 0.1 s and not
// by 60.
constexpr double kMaxStepSeconds = 0.1;
// The width and height, before scaling, of an element that has no bounding box.
constexpr float kDefaultSide = 200.0f;

auto logger() { return varkel_base::log::logger("varkel_plugin_animation::plugin"); }

// Truncated toward zero and saturated; NaN gives 0.
template <class Int>
Int saturating(double value) {
  if (std::isnan(value)) return 0;
  if (value <= static_cast<double>(std::numeric_limits<Int>::min())) return std::numeric_limits<Int>::min();
  // The comparison includes equality because the largest 64-bit integer rounds up to 2^63 as a
  // double, and casting that value back would be undefined.
  if (value >= static_cast<double>(std::numeric_limits<Int>::max())) return std::numeric_limits<Int>::max();
  return static_cast<Int>(value);
}

// The frame of the composition a playhead shows, counted from the truncated in point.
std::int64_t composition_frame(float frame, float in_point, std::int64_t frames) {
  if (frames <= 0) return 0;
  const std::int64_t offset = saturating<std::int64_t>(std::trunc(static_cast<double>(frame))) -
                              saturating<std::int32_t>(in_point);
  // A frame of 75.9 with an in point of 10 and 60 frames gives 75 - 10 = 65, which wraps to 5; a
  // frame before the in point shows frame 0.
  return std::max<std::int64_t>(offset, 0) % frames;
}

bool baked(const renderer_sdf::SdfCompositionGpu& gpu, std::int64_t frame) {
  // The window is half open: with first_frame 100 and frame_count 50 it holds 100 to 149.
  return frame >= gpu.first_frame && frame - gpu.first_frame < gpu.frame_count;
}

// Whether a playhead can move through the composition: a loop over an empty or reversed range
// would never end.
bool playable(const lottie::Composition* shown) {
  if (shown == nullptr) return false;
  const double span = static_cast<double>(shown->out_point) - static_cast<double>(shown->in_point);
  // A NaN or infinite end point fails here too, which place relies on when it wraps by the span.
  return std::isfinite(span) && span > 0.0;
}

// A composition baked on a worker while the board goes on drawing; the bake reads the
// composition it shares with the plugin.
boost::asio::awaitable<void> bake_on_worker(std::string path, std::shared_ptr<const lottie::Composition> composition,
                                            std::int64_t first_frame, std::size_t max_bytes, BakedQueue baked) {
  // The closure owns its share of the composition, so the bake can read it on the worker whatever
  // the plugin does meanwhile.
  auto bake = [composition = std::move(composition), first_frame, max_bytes] {
    return renderer_sdf::bake_composition(*composition, first_frame, max_bytes);
  };
  auto made = co_await varkel_utils::net::off_thread::run(std::move(bake));
  // Success and error both go through the queue: take_baked needs either one to clear baking_ and
  // let the next bake start.
  baked->push_back({std::move(path), std::move(made)});
}

// Appends the value's raw bytes, so two floats that compare equal but differ in bits, such as 0
// and -0, count as different.
template <class T>
void hash_bits(std::vector<std::uint8_t>& bytes, T value) {
  const auto raw = std::bit_cast<std::array<std::uint8_t, sizeof(T)>>(value);
  bytes.insert(bytes.end(), raw.begin(), raw.end());
}

}  // namespace

AnimationPlugin::AnimationPlugin(const varkel_base::clock::Clock& clock, Fetch fetch)
    : clock_(&clock), fetch_(std::move(fetch)) {
  if (!fetch_) fetch_ = &fetch::spawn_fetch;
}

bool AnimationPlugin::owns_entity(const VoskWorld& world, EntityId entity) const {
  return world.get<components::Animation>(entity) != nullptr;
}

std::vector<varkel_core::component_type::Key> AnimationPlugin::deps() const { return animation_deps(); }

// Rebuilds what is tied to a device and may be called again for a new one; parsed compositions are
// kept and only baked again. When the pipeline cannot be made, renderer_ stays empty: take_baked
// then drops arriving bakes and render returns early, until another init succeeds.
void AnimationPlugin::init(const varkel_renderer::gpu::GpuContext& context) {
  renderer_.reset();
  gpu_compositions_.clear();
  baked_bytes_.clear();
  // Made before the pipeline, which is created against its bind group layout.
  camera_fallback_ = renderer_sdf::create_camera_fallback(context);
  auto made = renderer_sdf::SdfPipeline::create(context, camera_fallback_->layout);
  if (!made) {
    logger()->error("Failed to create the animation pipeline: {}", varkel_gpu::to_string(made.error()));
    return;
  }
  renderer_ = std::move(*made);
  // Data made on an earlier device is of no use on this one; a bake under way is uploaded to
  // this one when it arrives.
  for (const auto& [path, composition] : compositions_) {
    if (path != baking_) request_bake(path);
  }
  dirty_ = true;
}

void AnimationPlugin::configure(const varkel_base::json::Json& config) {
  if (!config.is_object()) return;
  // Writes only when the key is present and holds a boolean, so a partial configuration leaves the
  // other flags as they were.
  const auto flag = [&](const char* key, bool& into) {
    const auto found = config.find(key);
    if (found != config.end() && found->is_boolean()) into = found->get<bool>();
  };
  flag("tabVisible", tab_visible_);
  flag("windowFocused", window_focused_);
  flag("followClock", follow_clock_);
}

std::array<std::uint32_t, 2> AnimationPlugin::stats() const { return {visible_, elements_}; }

bool AnimationPlugin::requires_continuous_update() const { return playing_ > 0 || has_pending_work(); }

std::optional<double> AnimationPlugin::continuous_update_delay_ms() const {
  // Pending work overrides the frame pacing: results are collected in prepare, so the next one is
  // wanted at once.
  if (has_pending_work()) return 0.0;
  // The shortest wait among the moving elements, as the last prepare left it, or nothing when none
  // of them still moves.
  return continuous_delay_ms_;
}

// Tells whether prepare should ask for the path now. A path that did not parse is in none of the
// three sets, and only its entry in parse_retries_ holds it back until the retry time.
bool AnimationPlugin::fetch_due(const std::string& path, double now_ms) const {
  if (compositions_.contains(path) || in_flight_.contains(path) || failed_.contains(path)) return false;
  const auto retry = parse_retries_.find(path);
  return retry == parse_retries_.end() || now_ms >= retry->second.retry_at_ms;
}

bool AnimationPlugin::is_ready(const VoskWorld& world) const {
  if (has_pending_work()) return false;
  const double now = clock_->now_ms();
  bool due = false;
  // A path still waiting for its retry time is not due, so a file that does not parse does not
  // keep the board from becoming ready.
  world.each<components::Animation>([&](EntityId, const components::Animation& animation) {
    due = due || (!animation.file_path.empty() && fetch_due(animation.file_path, now));
  });
  return !due;
}

const lottie::Composition* AnimationPlugin::composition(std::string_view file_path) const {
  const auto found = compositions_.find(file_path);
  return found == compositions_.end() ? nullptr : found->second.get();
}

const renderer_sdf::SdfCompositionGpu* AnimationPlugin::composition_gpu(std::string_view file_path) const {
  const auto found = gpu_compositions_.find(file_path);
  return found == gpu_compositions_.end() ? nullptr : &found->second;
}

const EntityAnimationState* AnimationPlugin::playback(EntityId entity) const {
  const auto found = states_.find(entity);
  return found == states_.end() ? nullptr : &found->second;
}

const std::vector<SdfAnimationInstance>* AnimationPlugin::instances(std::string_view file_path) const {
  const auto found = path_instances_.find(file_path);
  return found == path_instances_.end() ? nullptr : &found->second;
}

// True while nothing of the path can be drawn but a bake is queued or running; prepare holds the
// playhead for that time. A path whose bake failed is in neither place and gives false.
bool AnimationPlugin::awaits_first_bake(std::string_view path) const {
  if (gpu_compositions_.contains(path)) return false;
  return baking_ == path || std::ranges::find(bake_queue_, path, &BakeRequest::path) != bake_queue_.end();
}

// Logs a path once: while its entry stays in limited_, later failures keep the first reason, and
// upload removes the entry when a bake succeeds.
void AnimationPlugin::not_drawn(const std::string& path, const std::string& reason) {
  if (limited_.contains(path)) return;
  logger()->warn("Animation {} is not drawn: {}", path, reason);
  limited_.emplace(path, fmt::format("animation not drawn ({})", reason));
}

// Keeps one request per path. A repeated request changes the start frame but not the place in the
// queue, so a playhead that runs on while other bakes go first gets a window from its latest
// frame.
void AnimationPlugin::request_bake(const std::string& path, std::int64_t first_frame) {
  const auto waiting = std::ranges::find(bake_queue_, path, &BakeRequest::path);
  if (waiting != bake_queue_.end()) {
    waiting->first_frame = first_frame;
  } else {
    bake_queue_.push_back({path, first_frame});
  }
}

// Launches the oldest request unless a bake is running. Running one at a time is what lets the
// budget below be worked out from finished bakes: a second one could not know how many bytes the
// first will take.
void AnimationPlugin::start_bake() {
  if (baking_ || bake_queue_.empty()) return;
  BakeRequest next = std::move(bake_queue_.front());
  bake_queue_.erase(bake_queue_.begin());
  // Only parsed paths are asked for, and none is ever dropped.
  const auto composition = compositions_.find(next.path);
  // What the board's other animations leave of its budget bounds this one's window; the
  // path's own bake is replaced by it.
  const auto own = baked_bytes_.find(next.path);
  // If all bakes hold 50 MiB and this path's own is 20 of them, the others hold 30 and the new
  // window gets the budget less 30. The next line guards the unsigned subtraction and gives 0 when
  // nothing is left.
  const std::size_t held = baked_bytes() - (own == baked_bytes_.end() ? 0 : own->second);
  const std::size_t left = held < budgets::kBakedAnimationBytes ? budgets::kBakedAnimationBytes - held : 0;
  // Copied before the path is moved into the task; it stays set until take_baked sees the result.
  baking_ = next.path;
  varkel_utils::net::local_tasks::spawn_local_task(
      bake_on_worker(std::move(next.path), composition->second, next.first_frame, left, baked_));
}

void AnimationPlugin::take_baked(const varkel_renderer::gpu::GpuContext& context) {
  std::vector<Baked> arrived;
  arrived.swap(*baked_);
  for (Baked& item : arrived) {
    if (baking_ == item.path) baking_.reset();
    // The old data has to go before the upload, which uses emplace and would leave an existing
    // entry in place.
    gpu_compositions_.erase(item.path);
    baked_bytes_.erase(item.path);
    dirty_ = true;
    // Without a pipeline there is nothing to bind the data to. A later init asks for the parsed
    // paths again, and with baking_ cleared above this one is among them.
    if (!renderer_) continue;
    if (!item.baked) {
      not_drawn(item.path, renderer_sdf::message(item.baked.error()));
      continue;
    }
    upload(item.path, *item.baked, context);
  }
}

void AnimationPlugin::upload(const std::string& path, const renderer_sdf::BakedComposition& baked,
                             const varkel_renderer::gpu::GpuContext& context) {
  auto gpu = renderer_sdf::create_composition_gpu(baked, context);
  if (!gpu) return not_drawn(path, renderer_sdf::message(gpu.error()));
  // Has to come before the composition is moved into the map below.
  renderer_->bind_composition(context, *gpu);
  limited_.erase(path);
  baked_bytes_.emplace(path, renderer_sdf::baked_bytes(baked));
  gpu_compositions_.emplace(path, std::move(*gpu));
}

std::size_t AnimationPlugin::baked_bytes() const {
  std::size_t bytes = 0;
  for (const auto& [path, baked] : baked_bytes_) bytes += baked;
  return bytes;
}

std::vector<varkel_renderer::runtime::Omission> AnimationPlugin::omissions(const VoskWorld& world) const {
  std::vector<varkel_renderer::runtime::Omission> out;
  if (limited_.empty()) return out;
  // Matches by path, so each entity that shows a limited file is reported with the same reason.
  world.each<components::Animation>([&](EntityId entity, const components::Animation& animation) {
    if (const auto it = limited_.find(animation.file_path); it != limited_.end()) out.push_back({entity, it->second});
  });
  return out;
}

void AnimationPlugin::parse_failed(const std::string& path, std::string_view message, double now_ms) {
  logger()->error("Failed to parse animation {}: {}", path, message);
  // The body arrived whole and stays in the disk cache: it would fail again from there.
  if (const auto url = fetch::lottie_url(path)) varkel_utils::net::asset_cache::forget(*url);
  ParseRetry& retry = parse_retries_[path];
  // The wait doubles with each failure in a row, from kFirstParseRetryMs to twice and four times
  // that, up to kLastParseRetryMs. A successful parse erases the entry, so a new series starts
  // from the first wait.
  retry.delay_ms = retry.delay_ms <= 0.0 ? kFirstParseRetryMs : std::min(retry.delay_ms * 2.0, kLastParseRetryMs);
  retry.retry_at_ms = now_ms + retry.delay_ms;
}

void AnimationPlugin::take_fetched(double now_ms) {
  // A path that could not be fetched enters failed_, which fetch_due checks, so it is not asked
  // for again.
  for (std::string& path : *failed_queue_) {
    in_flight_.erase(path);
    failed_.insert(std::move(path));
  }
  failed_queue_->clear();
  std::vector<fetch::PendingAnimation> fetched;
  fetched.swap(*pending_);
  for (fetch::PendingAnimation& item : fetched) {
    if (compositions_.contains(item.path)) continue;
    in_flight_.erase(item.path);
    auto& composition = item.composition;
    if (!composition && lottie::over_limit(composition.error())) {
      // Not asked for again: the same file would be refused again.
      failed_.insert(item.path);
      logger()->warn("Animation {} is not drawn: {}", item.path, lottie::message(composition.error()));
      limited_.emplace(item.path, "animation over the reader's limits");
      continue;
    }
    if (!composition) {
      parse_failed(item.path, lottie::message(composition.error()), now_ms);
      continue;
    }
    parse_retries_.erase(item.path);
    logger()->info("Parsed animation: {} ({}x{}, {} layers, frames {}-{})", item.path, composition->width,
                   composition->height, composition->layers.size(), composition->in_point, composition->out_point);
    fetch::store_composition_dimensions(item.path, composition->width, composition->height);
    compositions_.insert_or_assign(item.path, std::make_shared<const lottie::Composition>(std::move(*composition)));
    // Without a renderer the bake is left to init, which requests one for the compositions parsed
    // by then.
    if (renderer_) request_bake(item.path);
  }
}

// Moves the playhead once a whole period has built up, and by one period at most. At 30 fps a dt
// of 0.02 s is kept, the next one makes 0.04 s, and the playhead moves by 1/30 s, one frame of a
// 30 fps composition at speed 1; the rest is dropped. Returns whether the playhead was placed
// anew.
bool AnimationPlugin::step(EntityAnimationState& state, const lottie::Composition& shown,
                           const components::Animation& record, float dt, float fps) {
  state.accumulator += dt;
  const float period = 1.0f / fps;
  if (state.accumulator < period) return false;
  const float taken = std::min(state.accumulator, period);
  state.accumulator = 0.0f;
  place(state, shown, record,
        static_cast<double>(state.frame) +
            static_cast<double>(taken) * static_cast<double>(shown.frame_rate) * static_cast<double>(state.speed));
  return true;
}

// Derives the frame from the clock and not from the last frame, so elements with the same record
// agree however often each was updated. With a playhead of 0, 2500 ms, 30 fps and speed 1 the
// frame is 75, which a loop from 0 to 60 wraps to 15.
bool AnimationPlugin::follow(EntityAnimationState& state, const lottie::Composition& shown,
                             const components::Animation& record, double now_ms) {
  const float before = state.frame;
  place(state, shown, record,
        static_cast<double>(record.playhead) +
            now_ms / 1000.0 * static_cast<double>(shown.frame_rate) * static_cast<double>(state.speed));
  return std::bit_cast<std::uint32_t>(state.frame) != std::bit_cast<std::uint32_t>(before);
}

void AnimationPlugin::place(EntityAnimationState& state, const lottie::Composition& shown,
                            const components::Animation& record, double frame) {
  const double in = shown.in_point;
  const double out = shown.out_point;
  const double span = out - in;
  if (!state.looping) {
    // Written as a negation so that NaN ends the playback as well. The last frame shown is out -
    // 1, since the out point itself is excluded. The record is kept so that prepare can tell
    // whether it has changed since.
    if (!(frame < out)) {
      frame = out - 1.0;
      state.finished = record;
    }
    state.frame = static_cast<float>(frame);
    return;
  }
  // In one step whatever the distance: a loop of subtractions never ends where the frame is
  // too large for the span to change it.
  double wrapped = std::isfinite(frame) ? std::fmod(frame - in, span) : 0.0;
  // fmod keeps the sign of its first argument. With in 10 and out 70, frame 75 leaves 5 and lands
  // on 15, while frame 5 leaves -5, becomes 55 and lands on 65.
  if (wrapped < 0.0) wrapped += span;
  state.frame = static_cast<float>(in + wrapped);
  // Narrowing to float can round a value just below the out point up to it.
  if (!(state.frame < shown.out_point)) state.frame = shown.in_point;
}

// Turns the visible groups into one instance list per path, with path_entities_ matching it index
// by index, and hashes what it wrote. An equal hash means the uploaded instances still hold, so a
// board at rest causes no rebuild.
void AnimationPlugin::build_instances(const std::vector<Group>& groups) {
  // Cleared and not erased, so lists of paths still shown can reuse their storage; paths no longer
  // shown are dropped at the end.
  for (auto& [path, list] : path_instances_) list.clear();
  for (auto& [path, list] : path_entities_) list.clear();
  std::vector<std::uint8_t> signed_bytes;
  std::set<std::string_view> grouped;
  visible_ = 0;
  for (const Group& group : groups) {
    grouped.insert(group.path);
    visible_ += static_cast<std::uint32_t>(group.elements.size());
    signed_bytes.insert(signed_bytes.end(), group.path.begin(), group.path.end());
    // Ends the path with a byte that UTF-8 text does not use, to keep it apart from the element
    // bytes that follow.
    signed_bytes.push_back(0xFF);
    const lottie::Composition* shown = composition(group.path);
    const renderer_sdf::SdfCompositionGpu* gpu = composition_gpu(group.path);
    if (shown == nullptr || gpu == nullptr) continue;
    // A composition baked as a window follows the group's first element: baked again from its
    // frame once it leaves the window, while the window it has is drawn. One element leads so
    // that copies far apart in one long file cannot make every frame bake anew.
    const std::int64_t leading = composition_frame(group.elements.front().frame, shown->in_point, gpu->total_frames);
    if (!baked(*gpu, leading) && baking_ != group.path) request_bake(group.path, leading);
    const float aspect = shown->width / shown->height;
    auto& instances = path_instances_[group.path];
    auto& entities = path_entities_[group.path];
    for (const Placed& element : group.elements) {
      // The others show the nearest baked frame where theirs lies outside the window.
      const std::int64_t frame = composition_frame(element.frame, shown->in_point, gpu->total_frames);
      // With a window of 50 frames from 100, frame 120 gives index 20, frame 170 gives 49 and
      // frame 20 gives 0. The max keeps clamp's upper bound from falling below its lower one when
      // frame_count is 0.
      const auto index = static_cast<std::uint32_t>(
          std::clamp<std::int64_t>(frame - gpu->first_frame, 0, std::max<std::int64_t>(gpu->frame_count, 1) - 1));
      // Fits the composition into the element without distortion: with aspect 2, an element of 400
      // by 100 gives 200 by 100, and one of 100 by 100 gives 100 by 50. The result is centred on
      // the element's position.
      const std::array<float, 2> fitted = element.w / element.h > aspect ? std::array{aspect * element.h, element.h}
                                                                         : std::array{element.w, element.w / aspect};
      instances.push_back(SdfAnimationInstance{{element.x - fitted[0] / 2.0f, element.y - fitted[1] / 2.0f},
                                               fitted,
                                               index,
                                               element.rotation,
                                               {}});
      entities.push_back(element.entity);
      hash_bits(signed_bytes, element.entity.to_bits());
      for (const auto bits : {index, std::bit_cast<std::uint32_t>(element.x), std::bit_cast<std::uint32_t>(element.y),
                              std::bit_cast<std::uint32_t>(fitted[0]), std::bit_cast<std::uint32_t>(fitted[1]),
                              std::bit_cast<std::uint32_t>(element.rotation)}) {
        hash_bits(signed_bytes, bits);
      }
    }
  }
  std::erase_if(path_instances_, [&](const auto& entry) { return entry.second.empty() && !grouped.contains(entry.first); });
  std::erase_if(path_entities_, [&](const auto& entry) { return entry.second.empty() && !grouped.contains(entry.first); });
  const std::uint64_t signature = varkel_utils::net::siphash::siphash13(signed_bytes);
  if (signature != signature_) dirty_ = true;
  signature_ = signature;
}

void AnimationPlugin::prepare(const VoskWorld& world, std::span<const EntityId> entities,
                              runtime::PrepareContext& context, std::vector<runtime::RenderItem>& out) {
  if (context.gpu == nullptr) return;
  const double now = clock_->now_ms();
  // Fetched files come first, since a new one may queue a bake, then finished bakes. The rest of
  // the call thus sees current compositions and GPU data, and start_bake at its end can launch
  // what was queued.
  take_fetched(now);
  take_baked(*context.gpu);
  const float dt = last_frame_ms_ <= 0.0
                       ? kFirstStepSeconds
                       : static_cast<float>(std::clamp((now - last_frame_ms_) / 1000.0, 0.0, kMaxStepSeconds));
  last_frame_ms_ = now;
  const bool playback = active();
  // Uses the count of the previous call, because playing_ is reset just below and counted anew in
  // the loop.
  const float cap = playing_ > kMaxFullRatePlayers ? kCappedFps : std::numeric_limits<float>::infinity();
  elements_ = 0;
  playing_ = 0;
  continuous_entities_.clear();
  continuous_delay_ms_.reset();

  std::vector<EntityId> visit(entities.begin(), entities.end());
  const std::set<EntityId> given(entities.begin(), entities.end());
  // Entities with playback state are visited even when the caller left them out, so that a removed
  // animation loses its state. visit is a separate list, which lets the loop erase from states_.
  for (const auto& [entity, state] : states_) {
    if (!given.contains(entity)) visit.push_back(entity);
  }
  const BoundingBox view = context.camera.visible_bounds();
  std::set<EntityId> seen;
  std::vector<std::string> used;
  std::vector<Group> groups;
  bool moved = false;
  for (const EntityId entity : visit) {
    const auto* animation = world.get<components::Animation>(entity);
    if (animation == nullptr) {
      states_.erase(entity);
      continue;
    }
    const std::string& path = animation->file_path;
    if (path.empty()) continue;
    // Noted before the visibility test, so the files of off-screen elements are fetched too.
    if (std::ranges::find(used, path) == used.end()) used.push_back(path);
    ++elements_;
    // Keeps the state of an element that turns out to be off screen below: its playhead is not
    // stepped there, but it is still known when the element comes back.
    seen.insert(entity);
    Transform placement;
    const Transform* preview = nullptr;
    if (context.preview != nullptr) {
      const auto found = context.preview->transforms.find(entity);
      if (found != context.preview->transforms.end()) preview = &found->second;
    }
    // Without a preview the stored transform is used, and without that the default one.
    if (preview == nullptr) preview = world.get<Transform>(entity);
    if (preview != nullptr) placement = *preview;
    const auto* box = world.get<BoundingBox>(entity);
    const varkel_core::Vec2 size = box != nullptr ? box->size() : varkel_core::Vec2{kDefaultSide, kDefaultSide};
    const float w = placement.scale.x * size.x;
    const float h = placement.scale.y * size.y;
    const float x = placement.position.x;
    const float y = placement.position.y;
    // A negative scale gives a negative size, so the edges are put in order before the test.
    const float x0 = std::min(x - w / 2, x + w / 2), x1 = std::max(x - w / 2, x + w / 2);
    const float y0 = std::min(y - h / 2, y + h / 2), y1 = std::max(y - h / 2, y + h / 2);
    if (x1 < view.min.x || x0 > view.max.x || y1 < view.min.y || y0 > view.max.y) continue;

    auto [found, created] = states_.try_emplace(entity);
    EntityAnimationState& state = found->second;
    if (created) {
      state.file_path = path;
      state.frame = animation->playhead;
    } else if (state.file_path != path) {
      state.file_path = path;
    }
    state.playing = animation->playing;
    state.looping = animation->looping;
    state.speed = animation->speed;
    state.target_fps = std::max(animation->target_fps, 1.0f);
    if (state.finished && *state.finished != *animation) state.finished.reset();
    const float fps = std::max(std::min(state.target_fps, cap), 1.0f);
    // An element without a file to play through cannot move: asking for frames for it would
    // only spin the host. Nor does one whose first bake is still to come: it starts where its
    // record puts it once it can be seen.
    const lottie::Composition* shown = composition(path);
    if (playback && animation->playing && !state.finished && playable(shown) && !awaits_first_bake(path)) {
      ++playing_;
      continuous_entities_.push_back(entity);
      // moved stands last so that it cannot short-circuit the call: each element has to advance
      // even after another one has moved.
      moved = (follow_clock_ ? follow(state, *shown, *animation, now) : step(state, *shown, *animation, dt, fps)) || moved;
      if (!state.finished) {
        // At 30 fps with 0.01 s built up, 23.3 ms remain until step would next move the playhead.
        // The host is given the shortest wait of the elements.
        const double wait = std::max(1.0 / fps - static_cast<double>(state.accumulator), 0.0) * 1000.0;
        continuous_delay_ms_ = std::min(continuous_delay_ms_.value_or(wait), wait);
      }
    }
    // Groups and their elements keep the visiting order, and build_instances lets the first
    // element of a group lead its bake window.
    auto group = std::ranges::find(groups, path, &Group::path);
    if (group == groups.end()) group = groups.insert(groups.end(), Group{path, {}});
    group->elements.push_back({entity, x, y, state.frame, w, h, placement.rotation});
    out.push_back(runtime::RenderItem{.entity = entity,
                                      .plugin_id = id(),
                                      .batch_key = 0,
                                      .pass = 0,
                                      .bounds = BoundingBox{{x0, y0}, {x1, y1}},
                                      .z = 0,
                                      .sub_order = 0,
                                      .layer = 1});
  }
  // Drops the state of entities that lost their animation or now have an empty path.
  std::erase_if(states_, [&](const auto& entry) { return !seen.contains(entry.first); });
  for (const std::string& path : used) {
    if (!fetch_due(path, now)) continue;
    // Marked before the call so that the next prepare does not ask again; the answer arrives in
    // one of the two queues.
    in_flight_.insert(path);
    fetch_(path, pending_, failed_queue_);
  }
  // Has to run before start_bake, because it requests a new window for a path whose leading
  // element has left the old one.
  build_instances(groups);
  start_bake();
  if (moved) dirty_ = true;
}

// Lays the per-path lists end to end in flat_ and records where each entity landed. With 3
// instances of one path and 2 of the next, the draws start at 0 and 3, and the last entity gets
// slot {1, 4}. renderer_ must be set, which render checks first.
void AnimationPlugin::rebuild_draws(const varkel_renderer::gpu::GpuContext& context) {
  flat_.clear();
  draws_.clear();
  slots_.clear();
  for (const auto& [path, list] : path_instances_) {
    if (!gpu_compositions_.contains(path)) continue;
    const auto draw = static_cast<std::uint32_t>(draws_.size());
    const auto first = static_cast<std::uint32_t>(flat_.size());
    const auto& entities = path_entities_.at(path);
    for (std::size_t i = 0; i < list.size(); ++i) {
      slots_.insert_or_assign(entities[i], std::pair{draw, static_cast<std::uint32_t>(flat_.size())});
      flat_.push_back(list[i]);
    }
    draws_.push_back({path, first, static_cast<std::uint32_t>(list.size())});
  }
  if (!flat_.empty()) renderer_->upload_instances(context, flat_);
  dirty_ = false;
}

void AnimationPlugin::render(varkel_renderer::backend::RenderBackend& backend, const runtime::RenderBatch& batch,
                             runtime::RenderContext& context) {
  if (path_instances_.empty() || !renderer_) return;
  const varkel_gpu::BindGroup& camera =
      context.camera_bind_group ? context.camera_bind_group : camera_fallback_->bind_group;
  const varkel_renderer::gpu::GpuContext* gpu = backend.gpu_context();
  if (!camera || gpu == nullptr) return;
  if (dirty_) rebuild_draws(*gpu);
  if (flat_.empty()) return;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> found;
  for (const runtime::RenderItem& item : batch.items) {
    const auto slot = slots_.find(item.entity);
    if (slot != slots_.end()) found.push_back(slot->second);
  }
  // Sorting by draw and then by instance puts neighbours side by side, whatever the order of the
  // batch.
  std::ranges::sort(found);
  for (std::size_t start = 0; start < found.size();) {
    std::size_t end = start + 1;
    // Joins consecutive instances of one path into one draw call: slots {0, 0}, {0, 1}, {0, 3} and
    // {1, 4} become three calls, the first with two instances.
    while (end < found.size() && found[end].first == found[start].first &&
           found[end].second == found[end - 1].second + 1) {
      ++end;
    }
    const auto composition = gpu_compositions_.find(draws_[found[start].first].path);
    if (composition != gpu_compositions_.end() && composition->second.frame_count > 0) {
      renderer_->draw(context.pass.get(), camera, composition->second, found[start].second,
                      static_cast<std::uint32_t>(end - start));
      ++context.draw_calls;
    }
    start = end;
  }
}

}  // namespace varkel_plugin_animation::plugin
