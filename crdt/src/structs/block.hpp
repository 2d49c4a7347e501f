#pragma once
// The structs of the store: items, and ranges whose content was garbage-collected.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include <boost/unordered/unordered_flat_map.hpp>

#include "structs/content.hpp"
#include "utils/numbering.hpp"
#include <varkel_base/check.hpp>
#include <crdt/id.hpp>

namespace crdt {

struct Branch;
struct Item;

// An id that may be absent, in the room of the id alone: no struct has the largest clock,
// and an item holds several of these.
class MaybeId {
 public:
  MaybeId() = default;
  MaybeId(Id id) : id_(id) {}  // NOLINT: implicit, as std::optional is
  MaybeId(const std::optional<Id>& id) : id_(id.value_or(Id{0, kNone})) {}  // NOLINT: as above

  [[nodiscard]] explicit operator bool() const { return id_.clock != kNone; }
  [[nodiscard]] const Id& operator*() const { return id_; }
  [[nodiscard]] const Id* operator->() const { return &id_; }
  [[nodiscard]] std::optional<Id> optional() const { return *this ? std::optional<Id>(id_) : std::nullopt; }
  friend bool operator==(const MaybeId&, const MaybeId&) = default;

 private:
  static constexpr Clock kNone = ~Clock{0};
  Id id_{0, kNone};
};

// The most a clock reaches in a document: the structs keep clocks and lengths in 32 bits.
// Updates may reach kMaxUpdateClock; the rest is left for this client's own writes, so that
// no update can bring a document to where its own next write finds no room.
inline constexpr Clock kMaxClock = 0xffff'fffe;
inline constexpr Clock kMaxUpdateClock = Clock{1} << 31;

// The clients of one document, numbered as they first appear: a struct holds the numbers of
// its client and its origins' clients, a document holding few clients and many structs.
class ClientTable {
 public:
  // Structs hold the numbers in 20 bits, the two highest of which mark an item of a map key
  // (see Item::parent_sub): updates that would bring a document past this many clients are
  // refused before they change it.
  static constexpr unsigned kNumberBits = 20;
  static constexpr std::size_t kMostClients = (std::size_t{1} << kNumberBits) - 2;

  [[nodiscard]] ClientId at(std::uint32_t index) const { return ids_.at(index); }
  [[nodiscard]] std::size_t size() const { return ids_.size(); }
  [[nodiscard]] bool contains(ClientId client) const { return ids_.contains(client); }
  [[nodiscard]] std::uint32_t index(ClientId client) {
    const std::uint32_t number = ids_.number(client);
    VARKEL_CHECK(number < kMostClients, "more clients than a document numbers");
    return number;
  }

 private:
  Numbering<ClientId> ids_;
};

// The map keys of one document (and its root and node names), numbered as their copies are
// made: a copy is added once and hands its number on to whatever holds it, so that no key
// is ever looked up by its copy's address.
class KeyTable {
 public:
  [[nodiscard]] const std::string* at(std::uint32_t index) const { return keys_[index]; }
  // A copy not added before; returns its number.
  [[nodiscard]] std::uint32_t add(const std::string* key) {
    keys_.push_back(key);
    return static_cast<std::uint32_t>(keys_.size() - 1);
  }

 private:
  std::vector<const std::string*> keys_;
};

// The tables a document's structs and types hold numbers into: the document's clients, its
// map keys, and the chunks of its structs and of its shared types.
struct DocTables {
  ClientTable clients;
  KeyTable keys;
  // The right origins of items of a map key that have one, which only peers' writes make:
  // see Item::parent_sub.
  boost::unordered_flat_map<const Item*, Id> keyed_right_origins;
  // The chunks of the document's items, collected ranges and types, by their number
  // (ChunkHead::number).
  std::vector<std::byte*> item_chunks;
  std::vector<std::byte*> gc_chunks;
  std::vector<std::byte*> type_chunks;
};

// Every struct lies in a chunk of its document's arena, aligned to the chunk's size, that
// starts with this head: a struct finds its document's tables from its own address, and so
// holds numbers into them in place of wider values.
struct ChunkHead {
  DocTables* tables;
  std::uint32_t number;
  // The slots handed out of the chunk so far.
  std::uint32_t taken = 0;
};
inline constexpr std::size_t kChunkBytes = 2048;
[[nodiscard]] inline ChunkHead& chunk_head(const void* inside) {
  return *reinterpret_cast<ChunkHead*>(reinterpret_cast<std::uintptr_t>(inside) & ~std::uintptr_t{kChunkBytes - 1});
}

// A field of a struct that reads as a pointer into one of its document's tables and holds
// the entry's number there, found through the chunk the struct lies in. It is never copied
// out of the struct, where that chunk is not at hand; assigning one to another within the
// document copies the number.
class TableNumber {
 public:
  TableNumber() = default;
  TableNumber(const TableNumber&) = delete;
  TableNumber& operator=(const TableNumber& other) {
    number_ = other.number_;
    return *this;
  }
  // Whether it names an entry, answered without looking the entry up.
  explicit operator bool() const { return number_ != kNone; }
  friend bool operator==(const TableNumber& number, std::nullptr_t) { return !number; }

 protected:
  static constexpr std::uint32_t kNone = ~std::uint32_t{0};
  std::uint32_t number_ = kNone;
};

// The conversions are a few shifts and loads on every step of a list walk; compilers judge
// them by their callers' size and leave them out of line in the larger ones, so they are
// inlined by force.
class TypeNumber : public TableNumber {
 public:
  // Defined beside Branch, which they need whole.
  [[gnu::always_inline]] TypeNumber& operator=(Branch* type);
  [[gnu::always_inline]] operator Branch*() const;  // NOLINT: reads as the pointer it stands for
  [[gnu::always_inline]] Branch* operator->() const { return *this; }
};

class ItemNumber : public TableNumber {
 public:
  // Defined beside Item, whose size they need.
  [[gnu::always_inline]] ItemNumber& operator=(Item* item);
  [[gnu::always_inline]] operator Item*() const;  // NOLINT: reads as the pointer it stands for
  [[gnu::always_inline]] Item* operator->() const { return *this; }
};

// The structs are destroyed through their kind (see BlockArena), not a virtual destructor,
// so that an item does not carry a pointer to one. The fields are packed: a document holds
// one struct per run of content, and a board holds hundreds of thousands.
struct Block {
  enum class Kind : std::uint8_t { Gc, Item };

  Block(Kind kind, Id id, std::uint64_t length);
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;

  [[nodiscard]] Item* as_item();
  [[nodiscard]] bool is_deleted() const { return kind == Kind::Gc || deleted; }
  [[nodiscard]] ClientId client() const { return chunk_head(this).tables->clients.at(client_); }
  [[nodiscard]] Id id() const { return Id{client(), clock}; }
  [[nodiscard]] Clock last_clock() const { return Clock{clock} + length - 1; }
  [[nodiscard]] Id last_id() const { return Id{client(), last_clock()}; }

 private:
  friend struct Item;
  static constexpr unsigned kClientBits = ClientTable::kNumberBits;

  // The numbers of the struct's client and of an item's origins' clients, with the kind
  // and the flags, in two words of 32 bits, so that an item needs no alignment beyond
  // theirs. The right origin's client number is split over both.
  std::uint32_t client_ : kClientBits;

 public:
  Kind kind : 1;
  // The flags of an item, here where they take no room of their own.
  bool deleted : 1 = false;
  // Protects deleted content from garbage collection.
  bool keep : 1 = false;
  // Whether an item's content was restored by another item: see BlockArena::redone.
  bool has_redone : 1 = false;

 private:
  static constexpr unsigned kSplitBits = 8;
  std::uint32_t right_origin_client_high_ : kSplitBits = 0;
  std::uint32_t origin_client_ : kClientBits = 0;
  std::uint32_t right_origin_client_low_ : kClientBits - kSplitBits = 0;

  [[nodiscard]] std::uint32_t right_origin_client() const {
    return (std::uint32_t{right_origin_client_high_} << (kClientBits - kSplitBits)) | right_origin_client_low_;
  }
  void set_right_origin_client(std::uint32_t number) {
    right_origin_client_high_ = number >> (kClientBits - kSplitBits);
    right_origin_client_low_ = number & ((1U << (kClientBits - kSplitBits)) - 1);
  }

 public:
  std::uint32_t clock;
  std::uint32_t length;

 protected:
  ~Block() = default;
};

struct Gc final : Block {
  Gc(Id id, std::uint64_t length) : Block(Kind::Gc, id, length) {}
};

struct Item final : Block {
  Item(Id id, Content&& content) : Block(Kind::Item, id, content_length(content)), content(std::move(content)) {}

  [[nodiscard]] bool countable() const { return is_countable(content); }

  // The neighbours the item was created between; they decide its place among concurrent
  // insertions. Their clients' numbers lie in the struct's words.
  [[nodiscard]] MaybeId origin() const { return unpack(origin_client_, origin_clock_); }
  [[nodiscard]] MaybeId right_origin() const {
    const std::uint32_t client = right_origin_client();
    if (client < kKeyedWithRightOrigin) return unpack(client, right_origin_clock_or_key_);
    return client == kKeyed ? MaybeId() : MaybeId(chunk_head(this).tables->keyed_right_origins.find(this)->second);
  }
  void set_origin(MaybeId id) {
    if (pack(id, origin_clock_)) origin_client_ = client_number(id->client);
  }
  void set_right_origin(MaybeId id);
  // The same in a block of this document, at a clock of its client, or at the block's first
  // unit: the client's number is taken from the block, with no lookup.
  void set_origin(const Block& block, Clock clock) {
    origin_clock_ = static_cast<std::uint32_t>(clock);
    origin_client_ = block.client_;
  }
  void set_right_origin(const Block& block) {
    if (keyed()) return set_right_origin(block.id());
    right_origin_clock_or_key_ = block.clock;
    set_right_origin_client(block.client_);
  }

  // The key in a map parent (none in a list), one string per distinct key of the document:
  // see BlockArena::numbered_key. An item of a key mostly has no right origin, an item of a list no
  // key: the key's number takes the room of the right origin's clock, marked by a client
  // number no client has, and the rare right origin of an item of a key is kept aside.
  [[nodiscard]] const std::string* parent_sub() const {
    return keyed() ? chunk_head(this).tables->keys.at(right_origin_clock_or_key_) : nullptr;
  }
  // The key with its number in the document's key table, as the key's copy
  // (BlockArena::numbered_key) or another item of the key (key_number) has it.
  void set_parent_sub(const std::string* key, std::uint32_t number);
  // The key of another item of the document, if it has one.
  void set_key_of(const Item& other) {
    if (const std::string* key = other.parent_sub()) set_parent_sub(key, other.key_number());
  }
  // The number of an item's key.
  [[nodiscard]] std::uint32_t key_number() const {
    VARKEL_CHECK(keyed(), "an item of a key");
    return right_origin_clock_or_key_;
  }
  // Whether the item is of a key and keeps its right origin aside.
  [[nodiscard]] bool right_origin_aside() const { return right_origin_client() == kKeyedWithRightOrigin; }

 private:
  static constexpr std::uint32_t kNoClock = ~std::uint32_t{0};
  // Client numbers that mark an item of a key, without a right origin or with one aside.
  static constexpr std::uint32_t kKeyed = (1U << kClientBits) - 1;
  static constexpr std::uint32_t kKeyedWithRightOrigin = kKeyed - 1;
  static_assert(ClientTable::kMostClients <= kKeyedWithRightOrigin);

  [[nodiscard]] bool keyed() const { return right_origin_client() >= kKeyedWithRightOrigin; }
  // Keeps the right origin of an item of a key aside, or drops it.
  void set_right_origin_aside(MaybeId id);
  [[nodiscard]] MaybeId unpack(std::uint32_t client, std::uint32_t clock) const {
    return clock == kNoClock ? MaybeId() : MaybeId(Id{chunk_head(this).tables->clients.at(client), clock});
  }
  // Sets the clock; whether there is an origin whose client to number.
  bool pack(MaybeId id, std::uint32_t& clock);
  [[nodiscard]] std::uint32_t client_number(ClientId client) const;

  std::uint32_t origin_clock_ = kNoClock;
  std::uint32_t right_origin_clock_or_key_ = kNoClock;

 public:
  // Neighbours in the parent's list (for a map key, its chain of values).
  ItemNumber left;
  ItemNumber right;
  TypeNumber parent;
  Content content;
};
static_assert(sizeof(Block) == 16 && sizeof(Item) == 52, "a document holds one struct per run of content");

// A struct's number among the structs of its kind: its chunk's number above its slot in the
// chunk, in the bits the slots of a chunk take, so that a number is read with shifts and
// masks. Numbers stay below kGcNumber.
template <typename T>
inline constexpr std::size_t kPerChunk = (kChunkBytes - sizeof(ChunkHead)) / sizeof(T);
[[nodiscard]] constexpr unsigned slot_bits(std::size_t slots_per_chunk) { return std::bit_width(slots_per_chunk); }
inline constexpr std::uint32_t kGcNumber = std::uint32_t{1} << 31;

template <typename T>
[[nodiscard]] std::uint32_t slot_number(const T* block) {
  const std::size_t slot = ((reinterpret_cast<std::uintptr_t>(block) & (kChunkBytes - 1)) - sizeof(ChunkHead)) / sizeof(T);
  return static_cast<std::uint32_t>((std::size_t{chunk_head(block).number} << slot_bits(kPerChunk<T>)) | slot);
}

template <typename T>
[[nodiscard]] T* numbered(const std::vector<std::byte*>& chunks, std::uint32_t number) {
  constexpr unsigned kBits = slot_bits(kPerChunk<T>);
  std::byte* chunk = chunks[number >> kBits];
  return std::launder(reinterpret_cast<T*>(chunk + sizeof(ChunkHead) + (number & ((1U << kBits) - 1)) * sizeof(T)));
}

inline ItemNumber& ItemNumber::operator=(Item* item) {
  number_ = item == nullptr ? kNone : slot_number(item);
  return *this;
}

inline ItemNumber::operator Item*() const {
  return number_ == kNone ? nullptr : numbered<Item>(chunk_head(this).tables->item_chunks, number_);
}

inline Item* Block::as_item() { return kind == Kind::Item ? static_cast<Item*>(this) : nullptr; }

inline Block::Block(Kind kind, Id id, std::uint64_t length)
    : client_(chunk_head(this).tables->clients.index(id.client)), kind(kind), clock(static_cast<std::uint32_t>(id.clock)), length(static_cast<std::uint32_t>(length)) {
  VARKEL_CHECK(id.clock + length <= kMaxClock, "a struct beyond the clocks a document holds");
}

inline bool Item::pack(MaybeId id, std::uint32_t& clock) {
  if (!id) {
    clock = kNoClock;
    return false;
  }
  VARKEL_CHECK(id->clock < kMaxClock, "an origin beyond the clocks a document holds");
  clock = static_cast<std::uint32_t>(id->clock);
  return true;
}

inline std::uint32_t Item::client_number(ClientId client) const { return chunk_head(this).tables->clients.index(client); }

inline void Item::set_right_origin(MaybeId id) {
  if (!keyed()) {
    if (pack(id, right_origin_clock_or_key_)) set_right_origin_client(client_number(id->client));
  } else {
    set_right_origin_aside(id);
  }
}

inline void Item::set_right_origin_aside(MaybeId id) {
  auto& aside = chunk_head(this).tables->keyed_right_origins;
  if (id) {
    aside.insert_or_assign(this, *id);
    set_right_origin_client(kKeyedWithRightOrigin);
  } else {
    aside.erase(this);
    set_right_origin_client(kKeyed);
  }
}

inline void Item::set_parent_sub(const std::string* key, std::uint32_t number) {
  if (keyed()) {
    VARKEL_CHECK(right_origin_clock_or_key_ == number, "an item keeps its key");
    return;
  }
  VARKEL_CHECK(chunk_head(this).tables->keys.at(number) == key, "a key's own number");
  const MaybeId kept = right_origin_clock_or_key_ == kNoClock ? MaybeId() : right_origin();
  right_origin_clock_or_key_ = number;
  set_right_origin_client(kKeyed);
  if (kept) set_right_origin_aside(kept);
}

}  // namespace crdt
