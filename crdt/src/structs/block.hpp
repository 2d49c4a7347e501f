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

struct Block {
  enum class Kind : std::uint8_t { Gc, Item };

  Block(Kind kind, Id id, std::uint64_t length) : id(id), length(length), kind(kind) {}
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  virtual ~Block() = default;

  [[nodiscard]] Item* as_item();
  [[nodiscard]] bool is_deleted() const;
  [[nodiscard]] Id last_id() const { return Id{id.client, id.clock + length - 1}; }

  Id id;
  std::uint64_t length;
  Kind kind;
};

struct Gc final : Block {
  Gc(Id id, std::uint64_t length) : Block(Kind::Gc, id, length) {}
};

struct Item final : Block {
  Item(Id id, Content content) : Block(Kind::Item, id, content_length(content)), content(std::move(content)) {}

  [[nodiscard]] bool countable() const { return is_countable(content); }

  // Neighbours in the parent's list (for a map key, its chain of values).
  Item* left = nullptr;
  Item* right = nullptr;
  // The neighbours the item was created between; they decide its place among concurrent
  // insertions.
  std::optional<Id> origin;
  std::optional<Id> right_origin;
  Branch* parent = nullptr;
  std::optional<std::string> parent_sub;
  Content content;
  bool deleted = false;
  // The item that restored this one's content after it was deleted, for positions that
  // follow content across an undo.
  std::optional<Id> redone;
  // Protects deleted content from garbage collection.
  bool keep = false;
};

inline Item* Block::as_item() { return kind == Kind::Item ? static_cast<Item*>(this) : nullptr; }
inline bool Block::is_deleted() const {
  return kind == Kind::Gc || static_cast<const Item*>(this)->deleted;
}

}  // namespace crdt
