#pragma once
// The structs of the store: items, and ranges whose content was garbage-collected.
#include <cstdint>
#include <optional>
#include <string>

#include "structs/content.hpp"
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

// The structs are destroyed through their kind (see BlockArena), not a virtual destructor,
// so that an item does not carry a pointer to one.
struct Block {
  enum class Kind : std::uint8_t { Gc, Item };

  Block(Kind kind, Id id, std::uint64_t length) : id(id), length(length), kind(kind) {}
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;

  [[nodiscard]] Item* as_item();
  [[nodiscard]] bool is_deleted() const { return kind == Kind::Gc || deleted; }
  [[nodiscard]] Id last_id() const { return Id{id.client, id.clock + length - 1}; }

  Id id;
  std::uint64_t length;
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

  // Neighbours in the parent's list (for a map key, its chain of values).
  Item* left = nullptr;
  Item* right = nullptr;
  // The neighbours the item was created between; they decide its place among concurrent
  // insertions.
  MaybeId origin;
  MaybeId right_origin;
  Branch* parent = nullptr;
  // The key in a map parent (none in a list), one string per distinct key of the document:
  // see BlockArena::key.
  const std::string* parent_sub = nullptr;
  Content content;
};

inline Item* Block::as_item() { return kind == Kind::Item ? static_cast<Item*>(this) : nullptr; }

}  // namespace crdt
