#pragma once
// The structs of the store: items, and ranges whose content was garbage-collected.
#include <cstdint>
#include <optional>
#include <string>

#include "structs/content.hpp"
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
  [[nodiscard]] Id id() const { return Id{client, clock}; }
  [[nodiscard]] Id last_id() const { return Id{client, Clock{clock} + length - 1}; }

  ClientId client;
  std::uint32_t clock;
  std::uint32_t length;
  Kind kind;
  // The flags of an item, here where they take no room of their own.
  bool deleted = false;
  // Protects deleted content from garbage collection.
  bool keep = false;
  // Whether an item's content was restored by another item: see BlockArena::redone.
  bool has_redone = false;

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
  // insertions. Their clocks fill the room the struct's fields leave.
  [[nodiscard]] MaybeId origin() const { return unpack(origin_client_, origin_clock_); }
  [[nodiscard]] MaybeId right_origin() const { return unpack(right_origin_client_, right_origin_clock_); }
  void set_origin(MaybeId id) { pack(id, origin_client_, origin_clock_); }
  void set_right_origin(MaybeId id) { pack(id, right_origin_client_, right_origin_clock_); }

 private:
  static constexpr std::uint32_t kNoClock = ~std::uint32_t{0};
  static MaybeId unpack(ClientId client, std::uint32_t clock) {
    return clock == kNoClock ? MaybeId() : MaybeId(Id{client, clock});
  }
  static void pack(MaybeId id, ClientId& client, std::uint32_t& clock);

  std::uint32_t origin_clock_ = kNoClock;
  std::uint32_t right_origin_clock_ = kNoClock;
  ClientId origin_client_ = 0;
  ClientId right_origin_client_ = 0;

 public:
  // Neighbours in the parent's list (for a map key, its chain of values).
  Item* left = nullptr;
  Item* right = nullptr;
  Branch* parent = nullptr;
  // The key in a map parent (none in a list), one string per distinct key of the document:
  // see BlockArena::key.
  const std::string* parent_sub = nullptr;
  Content content;
};

inline Item* Block::as_item() { return kind == Kind::Item ? static_cast<Item*>(this) : nullptr; }

inline Block::Block(Kind kind, Id id, std::uint64_t length)
    : client(id.client), clock(static_cast<std::uint32_t>(id.clock)), length(static_cast<std::uint32_t>(length)), kind(kind) {
  VARKEL_CHECK(id.clock + length <= kMaxClock, "a struct beyond the clocks a document holds");
}

inline void Item::pack(MaybeId id, ClientId& client, std::uint32_t& clock) {
  if (!id) {
    clock = kNoClock;
    return;
  }
  VARKEL_CHECK(id->clock < kMaxClock, "an origin beyond the clocks a document holds");
  client = id->client;
  clock = static_cast<std::uint32_t>(id->clock);
}

}  // namespace crdt
