/*
 * Converts between an index in a sequence and a position tied to the id of a unit, which holds its
 * place while the text around it changes. The sign of assoc decides which neighbour a position
 * sticks to: the unit after the index when it is zero or more, the unit before when negative. A
 * position without an item stands for an edge of its type, and resolve reads it as the end or the
 * start by the same sign.
 */
#include <crdt/relative_position.hpp>

#include "structs/block.hpp"
#include "types/branch.hpp"
#include "utils/doc_state.hpp"
#include "encoding/lib0.hpp"
#include <varkel_base/try.hpp>

namespace crdt {

namespace {

// The forms of the binary encoding.
constexpr std::uint64_t kItemForm = 0;
constexpr std::uint64_t kRootForm = 1;
constexpr std::uint64_t kTypeForm = 2;

RelativePosition of_type(const Branch& type, std::optional<Id> item, std::int64_t assoc) {
  RelativePosition out;
  // A root is known by its name, any other type by the id of the item that holds it.
  if (type.root_name()) {
    out.root_name = *type.root_name();
  } else {
    out.type = type.item_id().optional();
  }
  out.item = item;
  out.assoc = assoc;
  return out;
}

struct Followed {
  Block* block = nullptr;
  std::uint64_t offset = 0;
};

// The block holding the id, following items that were restored elsewhere.
Followed follow_redone(StructStore& store, Id id) {
  Followed out;
  for (;;) {
    out.block = store.find(id);
    out.offset = id.clock - out.block->id().clock;
    const Item* item = out.block->as_item();
    const MaybeId redone = item == nullptr ? MaybeId() : store.arena().redone(item);
    if (!redone) return out;
    // The offset carries over to the restored item: clock 12 in a block starting at 10 has offset
    // 2, so a link to clock 40 leads on to 42.
    id = Id{redone->client, redone->clock + out.offset};
    // A restored item that the store does not hold yet cannot be looked up, so the last block
    // found is the answer.
    if (id.clock >= store.state(id.client)) return out;
  }
}

}  // namespace

RelativePosition relative_position_from_index(const TransactionView&, const SharedType& type, std::uint64_t index,
                                              std::int64_t assoc) {
  const Branch& branch = *detail::Access::branch(type);
  if (assoc < 0) {
    // Sticking to the unit before: the one at index - 1, or the type's start.
    if (index == 0) return of_type(branch, std::nullopt, assoc);
    --index;
  }
  for (const Item* n = branch.start; n != nullptr; n = n->right) {
    if (!n->deleted && n->countable()) {
      // Only visible, countable items use up the index. With items of length 3 and 4, index 5
      // leaves 2, the third unit of the second item; with a negative assoc it was lowered to 4 and
      // gives the second unit.
      if (index < n->length) return of_type(branch, Id{n->id().client, n->id().clock + index}, assoc);
      index -= n->length;
    }
    // An index past the end sticks to the last unit of the last item, even a deleted one.
    if (n->right == nullptr && assoc < 0) return of_type(branch, n->last_id(), assoc);
  }
  return of_type(branch, std::nullopt, assoc);
}

std::vector<std::uint8_t> encode_relative_position(const RelativePosition& position) {
  lib0::Encoder encoder;
  // The item goes out alone, without its type, since resolve takes the type from the item's
  // parent.
  if (position.item) {
    encoder.write_var_uint(kItemForm);
    encoder.write_var_uint(position.item->client);
    encoder.write_var_uint(position.item->clock);
  } else if (position.root_name) {
    encoder.write_var_uint(kRootForm);
    encoder.write_string(*position.root_name);
  } else if (position.type) {
    encoder.write_var_uint(kTypeForm);
    encoder.write_var_uint(position.type->client);
    encoder.write_var_uint(position.type->clock);
  }
  encoder.write_var_int(static_cast<double>(position.assoc));
  return encoder.take();
}

std::expected<RelativePosition, Error> decode_relative_position(std::span<const std::uint8_t> bytes) {
  lib0::Decoder decoder(bytes);
  auto read_id = [&]() -> std::expected<Id, Error> {
    const auto client = VARKEL_TRY(decoder.read_var_uint());
    const auto clock = VARKEL_TRY(decoder.read_var_uint());
    return Id{client, clock};
  };
  RelativePosition out;
  const auto form = VARKEL_TRY(decoder.read_var_uint());
  if (form == kItemForm || form == kTypeForm) {
    (form == kItemForm ? out.item : out.type) = VARKEL_TRY(read_id());
  } else if (form == kRootForm) {
    out.root_name = VARKEL_TRY(decoder.read_string());
  } else {
    return std::unexpected(Error::InvalidPosition);
  }
  // Writers that predate the association leave it out.
  if (!decoder.at_end()) {
    // Without these bytes, assoc keeps the default of RelativePosition.
    const auto assoc = VARKEL_TRY(decoder.read_var_int());
    out.assoc = static_cast<std::int64_t>(assoc);
  }
  if (!decoder.at_end()) return std::unexpected(Error::TrailingBytes);
  return out;
}

std::optional<AbsolutePosition> resolve(const TransactionView& txn, const RelativePosition& position) {
  detail::DocState& doc = detail::Access::doc(txn);
  StructStore& store = doc.store;
  if (position.item) {
    // The state is the next clock expected, so a unit at or past it has not arrived and the
    // position cannot be resolved yet.
    if (position.item->clock >= store.state(position.item->client)) return std::nullopt;
    const Followed found = follow_redone(store, *position.item);
    const Item* item = found.block->as_item();
    if (item == nullptr) return std::nullopt;
    Branch* type = item->parent;
    std::uint64_t index = 0;
    // In a deleted type the index stays 0.
    if (!type->is_deleted()) {
      // A negative assoc named the unit before the index, so one is added to get back behind it. A
      // deleted item adds nothing, and the position falls where the item stood.
      if (!item->deleted && item->countable()) index = found.offset + (position.assoc >= 0 ? 0 : 1);
      // Every visible unit to the left counts, so the cost grows with the distance from the start.
      for (const Item* n = item->left; n != nullptr; n = n->left) {
        if (!n->deleted && n->countable()) index += n->length;
      }
    }
    return AbsolutePosition{SharedType(type), index, position.assoc};
  }
  Branch* type = nullptr;
  if (position.root_name) {
    // This creates the root if the name is new, so a position with a root name always resolves.
    type = doc.root(*position.root_name);
  } else if (position.type) {
    if (position.type->clock >= store.state(position.type->client)) return std::nullopt;
    const Item* holder = follow_redone(store, *position.type).block->as_item();
    const auto* content = holder == nullptr ? nullptr : std::get_if<TypeContent>(&holder->content);
    // The id has to lead to an item that holds a type; a block that is no item, or other content,
    // gives no position.
    if (content == nullptr) return std::nullopt;
    type = content->branch();
  } else {
    return std::nullopt;
  }
  return AbsolutePosition{SharedType(type), position.assoc >= 0 ? type->length : 0, position.assoc};
}

}  // namespace crdt
