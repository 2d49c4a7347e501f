#pragma once
// Version-1 updates as records: the structs of each client in order, then a delete set.
// Decoding checks everything that can be checked without a document, so that applying a
// decoded update never meets malformed data.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "structs/block.hpp"
#include "structs/content.hpp"
#include <crdt/delete_set.hpp>
#include <crdt/error.hpp>
#include <crdt/id.hpp>
#include "encoding/lib0.hpp"
#include "utils/segmented_list.hpp"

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
  // A root's name or the holding item: one of the two.
  std::optional<std::string_view> name;
  Id item;
  std::optional<std::string_view> key;
};

// The parents the items of an update carry, which they name by index. Records are many and
// mostly carry none, so they do not each make room for one; and the names and keys of a
// large update share one text instead of each holding a string.
class CarriedParents {
 public:
  [[nodiscard]] std::uint32_t add(const CarriedParent& parent);
  [[nodiscard]] CarriedParent operator[](std::uint32_t index) const;
  void clear();

 private:
  // A piece of text_.
  struct Span {
    std::size_t at = 0;
    std::size_t size = 0;
  };
  struct Stored {
    // A parent is named or held, never both: one takes the other's room.
    union {
      Id item;
      Span name;
    };
    Span key;
    bool named = false;
    bool keyed = false;
  };

  [[nodiscard]] Span store(std::string_view text);
  [[nodiscard]] std::string_view view(Span span) const { return std::string_view(text_).substr(span.at, span.size); }

  std::vector<Stored> parents_;
  std::string text_;
  // The root's name stored last: the items that carry a root's name mostly carry one, whose
  // text is then kept once.
  std::optional<Span> last_name_;
};

struct ItemRecord {
  static constexpr std::uint32_t kNoParent = ~std::uint32_t{0};

  Id id;
  MaybeId origin;
  MaybeId right_origin;
  // Where the parent it carries is among its holder's parents.
  std::uint32_t parent = kNoParent;
  // Whether the item belongs to a map key, carried even when the key itself is not.
  bool in_map = false;
  Content content;
};

using StructRecord = std::variant<GcRecord, SkipRecord, ItemRecord>;

[[nodiscard]] Id record_id(const StructRecord& record);
[[nodiscard]] std::uint64_t record_length(const StructRecord& record);

using StructRecords = SegmentedList<StructRecord>;

struct ClientStructs {
  ClientId client = 0;
  StructRecords structs;
};

struct Update {
  std::vector<ClientStructs> clients;
  CarriedParents parents;
  DeleteSet delete_set;
};

// Moves the parent a record carries from one list of parents to another, so that the record
// can join the holder of the other list. Records without one are left as they are.
void move_parent(StructRecord& record, const CarriedParents& from, CarriedParents& to);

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
