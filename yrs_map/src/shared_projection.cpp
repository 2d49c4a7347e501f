/*
 * Holds the JSON of entities in id order, cut into shared chunks, so that a changed version
 * replaces the chunks it touches and shares the rest with the version it came from. A full build
 * fills the chunks from the index; later versions copy the chunk list and rebuild the named
 * entities. Lookups and edits find a chunk by its first id with binary search, so chunks must be
 * non-empty and ids must ascend across and inside them.
 */
#include <varkel_core/yrs_map/shared_projection.hpp>

#include <algorithm>

namespace varkel_core::yrs_map::shared_projection {

namespace {

// Small enough that copying a changed chunk stays cheap, large enough that the list of
// chunks a new version copies stays short.
constexpr std::size_t kChunk = 64;

std::shared_ptr<const Json> entity_of(std::uint64_t id, const entity_index::ComponentMap& components) {
  Json list = Json::array();
  for (const auto& [type, record] : components) list.push_back(record);
  return std::make_shared<const Json>(Json{{"components", std::move(list)}, {"id", id}});
}

}  // namespace

// Nothing is sorted here, so the index has to iterate by ascending id. 130 entities give chunks of
// 64, 64 and 2.
SharedProjection SharedProjection::from_index(const EntityIndex& index) {
  SharedProjection out;
  auto chunk = std::make_shared<Chunk>();
  for (const auto& [id, components] : index) {
    chunk->push_back({id, entity_of(id, components)});
    if (chunk->size() == kChunk) {
      out.chunks_.push_back(std::move(chunk));
      chunk = std::make_shared<Chunk>();
    }
  }
  // An empty last chunk, as after exactly 64 entities, is left out because the searches read
  // front() of the chunks.
  if (!chunk->empty()) out.chunks_.push_back(std::move(chunk));
  return out;
}

SharedProjection SharedProjection::with_entities(const EntityIndex& index, const std::set<std::uint64_t>& ids) const {
  SharedProjection out = *this;
  for (const std::uint64_t id : ids) {
    // An id that the index lacks counts as removed.
    const auto found = index.find(id);
    auto& chunks = out.chunks_;
    // The chunk the id belongs in: the last one starting at or below it.
    auto at = std::upper_bound(chunks.begin(), chunks.end(), id,
                               [](std::uint64_t key, const auto& chunk) { return key < chunk->front().id; });
    // An id below the first chunk's start goes into the first chunk, at its front.
    if (at != chunks.begin()) --at;
    if (at == chunks.end()) {
      if (found == index.end()) continue;
      chunks.push_back(std::make_shared<const Chunk>(Chunk{{id, entity_of(id, found->second)}}));
      continue;
    }
    // Other versions may hold this chunk, so the edit goes into a copy.
    auto chunk = std::make_shared<Chunk>(**at);
    auto slot = std::lower_bound(chunk->begin(), chunk->end(), id,
                                 [](const Entry& entry, std::uint64_t key) { return entry.id < key; });
    const bool present = slot != chunk->end() && slot->id == id;
    if (found == index.end()) {
      if (!present) continue;
      chunk->erase(slot);
    } else if (present) {
      slot->entity = entity_of(id, found->second);
    } else {
      chunk->insert(slot, {id, entity_of(id, found->second)});
    }
    if (chunk->empty()) {
      chunks.erase(at);
    } else if (chunk->size() > 2 * kChunk) {
      // 129 entries split into 64 and 65. The tail is copied before resize drops it, and *at is
      // set before the insert, which can invalidate at.
      auto tail = std::make_shared<const Chunk>(chunk->begin() + kChunk, chunk->end());
      chunk->resize(kChunk);
      *at = std::move(chunk);
      chunks.insert(at + 1, std::move(tail));
    } else {
      *at = std::move(chunk);
    }
  }
  return out;
}

std::size_t SharedProjection::size() const {
  std::size_t total = 0;
  for (const auto& chunk : chunks_) total += chunk->size();
  return total;
}

const Json* SharedProjection::find(std::uint64_t id) const {
  auto at = std::upper_bound(chunks_.begin(), chunks_.end(), id,
                             [](std::uint64_t key, const auto& chunk) { return key < chunk->front().id; });
  if (at == chunks_.begin()) return nullptr;
  const Chunk& chunk = **(at - 1);
  const auto slot = std::lower_bound(chunk.begin(), chunk.end(), id,
                                     [](const Entry& entry, std::uint64_t key) { return entry.id < key; });
  return slot != chunk.end() && slot->id == id ? slot->entity.get() : nullptr;
}

Json SharedProjection::to_json() const {
  Json list = Json::array();
  for (const auto& chunk : chunks_) {
    for (const Entry& entry : *chunk) list.push_back(*entry.entity);
  }
  return Json{{"entities", std::move(list)}};
}

}  // namespace varkel_core::yrs_map::shared_projection
