#pragma once
// Version-1 updates as records: the structs of each client in order, then a delete set.
// Decoding checks everything that can be checked without a document, so that applying a
// decoded update never meets malformed data.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "structs/block.hpp"
#include "structs/content.hpp"
#include <crdt/delete_set.hpp>
#include <crdt/error.hpp>
#include <crdt/id.hpp>
#include "encoding/lib0.hpp"

namespace crdt {

// A range whose content was garbage-collected.
struct GcRecord {
  Id id;
  std::uint64_t length = 0;
};
// A range the update does not carry.
struct SkipRecord {
  Id id;
  std::uint64_t length = 0;
};
// The parent an item names when it carries neither origin: a root type by name, or the item
// holding the parent type; and the key in a map parent. Items with an origin take their
// parent from their neighbours.
struct CarriedParent {
  std::variant<std::string, Id> parent;
  std::optional<std::string> key;
};

struct ItemRecord {
  static constexpr std::uint32_t kNoParent = ~std::uint32_t{0};

  Id id;
  MaybeId origin;
  MaybeId right_origin;
  // Where the parent it carries is among its holder's parents (see Update::parents): records
  // are many and mostly carry none, so they do not each make room for one.
  std::uint32_t parent = kNoParent;
  // Whether the item belongs to a map key, carried even when the key itself is not.
  bool in_map = false;
  Content content;
};

using StructRecord = std::variant<GcRecord, SkipRecord, ItemRecord>;

[[nodiscard]] Id record_id(const StructRecord& record);
[[nodiscard]] std::uint64_t record_length(const StructRecord& record);

struct ClientStructs {
  ClientId client = 0;
  std::vector<StructRecord> structs;
};

struct Update {
  std::vector<ClientStructs> clients;
  // The parents the items of the clients carry, which they name by index.
  std::vector<CarriedParent> parents;
  DeleteSet delete_set;
};

// Moves the parent a record carries from one list of parents to another, so that the record
// can join the holder of the other list. Records without one are left as they are.
void move_parent(StructRecord& record, std::vector<CarriedParent>& from, std::vector<CarriedParent>& to);

[[nodiscard]] std::expected<Update, Error> decode_update(std::span<const std::uint8_t> bytes);
[[nodiscard]] std::vector<std::uint8_t> encode_update(const Update& update);

// Shared with the document's encoder: the info byte, the origins and the parent of an item
// written from the given offset on.
struct ItemHeader {
  std::optional<Id> origin;
  std::optional<Id> right_origin;
  bool in_map = false;
};
void write_item_header(lib0::Encoder& encoder, const ItemHeader& header, wire::ContentRef ref);

}  // namespace crdt
