#include "structs/store.hpp"

#include <algorithm>
#include <functional>
#include <new>
#include <utility>

namespace crdt {

namespace {

// The last of the sorted clocks at or before the clock, which is at least the first.
// Branch-free: where the clock falls is unpredictable, and mispredicted branches cost more
// than the comparisons.
std::size_t last_at_or_before(const std::uint32_t* clocks, std::size_t count, Clock clock) {
  const std::uint32_t* base = clocks;
  for (std::size_t n = count; n > 1;) {
    const std::size_t half = n / 2;
    base = base[half] <= clock ? base + half : base;
    n -= half;
  }
  return static_cast<std::size_t>(base - clocks);
}

Clock end_of(const StructStore::Blocks* list) { return list == nullptr ? 0 : list->state(); }

}  // namespace

std::size_t BlockList::find_index(Clock clock) const {
  // Integration mostly looks up the struct written just before (an item's origin), and
  // clocks grow nearly evenly in most documents: try the last block, then where an even
  // spread puts the clock, and search outwards from there in doubling steps, so that a
  // guess a few blocks off costs a few steps rather than a search of the whole list.
  const std::size_t last = size() - 1;
  if (last == 0 || clock >= clock_at(last)) return last;
  const auto end = static_cast<double>(state_);
  const auto guess =
      std::min(last - 1, static_cast<std::size_t>(static_cast<double>(clock) / end * static_cast<double>(last)));
  // The block sought lies in [low, high): clock_at(low) <= clock < clock_at(high).
  std::size_t low = guess;
  std::size_t high = last;
  if (clock_at(guess) <= clock) {
    for (std::size_t step = 1; low + step < last; step *= 2) {
      if (clock < clock_at(low + step)) {
        high = low + step;
        break;
      }
      low += step;
    }
  } else {
    high = guess;
    low = 0;
    for (std::size_t step = 1; step <= high; step *= 2) {
      if (clock_at(high - step) <= clock) {
        low = high - step;
        break;
      }
      high -= step;
    }
  }
  // The rest within one side of the gap, where the clocks lie side by side.
  if (high <= gap_) return low + last_at_or_before(clocks_.data() + low, high - low, clock);
  if (low >= gap_) return low + last_at_or_before(clocks_.data() + slot(low), high - low, clock);
  if (clock < clock_at(gap_)) return low + last_at_or_before(clocks_.data() + low, gap_ - low, clock);
  return gap_ + last_at_or_before(clocks_.data() + gap_end_, high - gap_, clock);
}

std::size_t BlockList::find_index(Clock clock, std::size_t near) const {
  constexpr std::size_t kNear = 8;
  if (near < size() && clock_at(near) <= clock) {
    for (const std::size_t stop = std::min(size(), near + kNear); near < stop; ++near) {
      if (near + 1 == size() || clock < clock_at(near + 1)) return near;
    }
  }
  return find_index(clock);
}

Item* BlockArena::make_item(Id id, Content&& content) { return new (items_.take()) Item(id, std::move(content)); }

Gc* BlockArena::make_gc(Id id, std::uint64_t length) { return new (gcs_.take()) Gc(id, length); }

BlockArena::NumberedKey BlockArena::numbered_key(std::string_view key) {
  const SoughtKey sought{std::hash<std::string_view>{}(key), key};
  if (const auto it = keys_.find(sought); it != keys_.end()) return NumberedKey{it->copy, it->number};
  const std::string* copy = &key_copies_.emplace_back(key);
  const std::uint32_t number = tables_.keys.add(copy);
  keys_.insert(KnownKey{sought.hash, copy, number});
  return NumberedKey{copy, number};
}

const std::string* BlockArena::find_key(std::string_view key) const {
  const auto it = keys_.find(SoughtKey{std::hash<std::string_view>{}(key), key});
  return it == keys_.end() ? nullptr : it->copy;
}

const FormatContent& BlockArena::format(const FormatContent& mark) {
  if (const auto it = format_index_.find({mark.key(), mark.json()}); it != format_index_.end()) return *it->second;
  const FormatContent& copy = formats_.emplace_back(mark);
  format_index_.emplace(std::pair{copy.key(), copy.json()}, &copy);
  return copy;
}

MaybeId BlockArena::redone(const Item* item) const {
  return item->has_redone ? MaybeId(redone_.find(item)->second) : MaybeId();
}

void BlockArena::set_redone(Item* item, Id id) {
  item->has_redone = true;
  redone_.insert_or_assign(item, id);
}

void BlockArena::destroy(Block* block) {
  if (Item* item = block->as_item()) {
    if (item->has_redone) redone_.erase(item);
    if (item->right_origin_aside()) tables_.keyed_right_origins.erase(item);
    item->~Item();
    items_.give(item);
  } else {
    auto* gc = static_cast<Gc*>(block);
    gc->~Gc();
    gcs_.give(gc);
  }
}

BlockList::BlockList(BlockList&& other) noexcept
    : arena_(other.arena_),
      blocks_(std::move(other.blocks_)),
      clocks_(std::move(other.clocks_)),
      gap_(std::exchange(other.gap_, 0)),
      gap_end_(std::exchange(other.gap_end_, 0)),
      end_(std::exchange(other.end_, 0)),
      state_(std::exchange(other.state_, 0)) {}

BlockList& BlockList::operator=(BlockList&& other) noexcept {
  if (this != &other) {
    destroy();
    arena_ = other.arena_;
    blocks_ = std::move(other.blocks_);
    clocks_ = std::move(other.clocks_);
    gap_ = std::exchange(other.gap_, 0);
    gap_end_ = std::exchange(other.gap_end_, 0);
    end_ = std::exchange(other.end_, 0);
    state_ = std::exchange(other.state_, 0);
  }
  return *this;
}

BlockList::~BlockList() { destroy(); }

void BlockList::destroy() {
  for (std::size_t i = 0; i < size(); ++i) arena_->destroy((*this)[i]);
  blocks_.clear();
  clocks_.clear();
  gap_ = gap_end_ = end_ = 0;
  state_ = 0;
}

void BlockList::grow() { reserve(1); }

void BlockList::reserve(std::size_t more) {
  if (blocks_.size() - end_ >= more) return;
  // The room grows by half, or to what is asked when that is more: a large update fills
  // its room exactly, small ones keep the growth geometric. The next insertion opens a gap
  // out of the spare room.
  const std::size_t count = size();
  regrow(std::max({std::size_t{16}, count + count / 2, count + more}));
}

void BlockList::regrow(std::size_t room) {
  const std::size_t count = size();
  auto close_gap = [&](auto& slots) {
    std::remove_reference_t<decltype(slots)> grown;
    grown.reserve(room);
    grown.insert(grown.end(), slots.begin(), slots.begin() + static_cast<std::ptrdiff_t>(gap_));
    grown.insert(grown.end(), slots.begin() + static_cast<std::ptrdiff_t>(gap_end_),
                 slots.begin() + static_cast<std::ptrdiff_t>(end_));
    grown.resize(room);
    slots = std::move(grown);
  };
  close_gap(blocks_);
  close_gap(clocks_);
  gap_ = gap_end_ = end_ = count;
}

void BlockList::open_gap(std::size_t index) {
  if (gap_ == gap_end_) {
    if (end_ == blocks_.size()) grow();
    // Half the spare room becomes the gap: the rest moves once for many insertions.
    const std::size_t width = (blocks_.size() - end_ + 1) / 2;
    std::move_backward(blocks_.begin() + gap_end_, blocks_.begin() + end_, blocks_.begin() + end_ + width);
    std::move_backward(clocks_.begin() + gap_end_, clocks_.begin() + end_, clocks_.begin() + end_ + width);
    gap_end_ += width;
    end_ += width;
  }
  move_gap(index);
}

void BlockList::move_gap(std::size_t index) {
  const auto g = static_cast<std::ptrdiff_t>(gap_);
  const auto ge = static_cast<std::ptrdiff_t>(gap_end_);
  const auto at = static_cast<std::ptrdiff_t>(index);
  if (index < gap_) {
    std::move_backward(blocks_.begin() + at, blocks_.begin() + g, blocks_.begin() + ge);
    std::move_backward(clocks_.begin() + at, clocks_.begin() + g, clocks_.begin() + ge);
  } else if (index > gap_) {
    std::move(blocks_.begin() + ge, blocks_.begin() + ge + (at - g), blocks_.begin() + g);
    std::move(clocks_.begin() + ge, clocks_.begin() + ge + (at - g), clocks_.begin() + g);
  }
  gap_end_ = gap_end_ - gap_ + index;
  gap_ = index;
}

void BlockList::push_back(Block* block) {
  if (end_ == blocks_.size()) grow();
  clocks_[end_] = block->clock;
  blocks_[end_++] = BlockArena::number(block);
  state_ = Clock{block->clock} + block->length;
}

void BlockList::insert_after(std::size_t index, Block* block) {
  open_gap(index + 1);
  clocks_[gap_] = block->clock;
  blocks_[gap_++] = BlockArena::number(block);
}

void BlockList::replace(std::size_t index, Block* block) {
  std::uint32_t& at = blocks_[slot(index)];
  arena_->destroy(arena_->block(at));
  at = BlockArena::number(block);
}

void BlockList::erase(std::size_t first, std::size_t last) {
  for (std::size_t i = first; i < last; ++i) arena_->destroy((*this)[i]);
  if (last == size() && first >= gap_) {
    // A tail past the gap becomes spare room: the gap stays where the edits are, as typing
    // in the middle joins its newest blocks at the end.
    end_ = slot(first);
    return;
  }
  // The erased blocks join the gap.
  move_gap(last);
  gap_ = first;
}

Clock StructStore::state(ClientId client) const { return end_of(blocks(client)); }

Clock StructStore::state(ClientId client) { return end_of(blocks(client)); }

StateVector StructStore::state_vector() const {
  StateVector::Clocks::sequence_type pairs;
  pairs.reserve(clients_.size());
  for (const auto& [client, list] : clients_) {
    if (!list.empty()) pairs.emplace_back(client, list.back()->id().clock + list.back()->length);
  }
  std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  StateVector::Clocks clocks;
  clocks.adopt_sequence(boost::container::ordered_unique_range, std::move(pairs));
  return StateVector(std::move(clocks));
}

StructStore::Blocks* StructStore::blocks(ClientId client) {
  if (recent_[0].blocks != nullptr && recent_[0].client == client) return recent_[0].blocks;
  if (recent_[1].blocks != nullptr && recent_[1].client == client) {
    std::swap(recent_[0], recent_[1]);
    return recent_[0].blocks;
  }
  const auto it = clients_.find(client);
  if (it == clients_.end()) return nullptr;
  recent_[1] = recent_[0];
  recent_[0] = Recent{client, &it->second};
  return recent_[0].blocks;
}

// No cache here: readers on several threads may share the store.
const StructStore::Blocks* StructStore::blocks(ClientId client) const {
  const auto it = clients_.find(client);
  return it == clients_.end() ? nullptr : &it->second;
}

Block* StructStore::find(Id id) {
  Blocks* list = blocks(id.client);
  if (list == nullptr || list->empty() || id.clock >= state(id.client)) return nullptr;
  return (*list)[list->find_index(id.clock)];
}

void StructStore::push(Block* block) {
  const ClientId client = block->client();
  Blocks* list = blocks(client);
  if (list == nullptr) list = &clients_.try_emplace(client, *arena_).first->second;
  list->push_back(block);
}

void StructStore::reserve(ClientId client, std::size_t more) {
  Blocks* list = blocks(client);
  if (list == nullptr) list = &clients_.try_emplace(client, *arena_).first->second;
  list->reserve(more);
}

void StructStore::replace(Block* old, Block* fresh) {
  Blocks& list = *blocks(old->id().client);
  list.replace(list.find_index(old->id().clock), fresh);
}

}  // namespace crdt
