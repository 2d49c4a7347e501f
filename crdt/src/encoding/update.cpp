/*
 * Converts between the bytes of an update and its records. Decoding walks one section per client,
 * gives each struct a clock by adding up the lengths before it, then reads the delete set, and
 * stops at the first error. Encoding writes the same order back but only a section's first clock,
 * so the records of a section must follow each other without gaps. Item records hold an index into
 * the CarriedParents of their own update, so a record that changes updates must go through
 * move_parent.
 */
#include "encoding/update.hpp"

#include <algorithm>
#include <crdt/update.hpp>
#include <varkel_base/try.hpp>

namespace crdt {

Id record_id(const StructRecord& record) {
  return std::visit([](const auto& r) { return r.id; }, record);
}

std::uint64_t record_length(const StructRecord& record) {
  if (const auto* item = std::get_if<ItemRecord>(&record)) return content_length(item->content);
  if (const auto* gc = std::get_if<GcRecord>(&record)) return gc->length;
  return std::get<SkipRecord>(record).length;
}

// Returns a position rather than a view, because a later append may move the text.
CarriedParents::Span CarriedParents::store(std::string_view text) {
  const Span span{text_.size(), text.size()};
  text_.append(text);
  return span;
}

std::uint32_t CarriedParents::add(const CarriedParent& parent) {
  Stored stored{.item = parent.item, .key = {}, .named = parent.name.has_value(), .keyed = parent.key.has_value()};
  if (parent.name) {
    // Only the name stored last is compared, so the names a, a, b, a leave the text "aba": the
    // second shares the first one's span, the fourth is stored anew. Keys are stored each time.
    if (!last_name_ || view(*last_name_) != *parent.name) last_name_ = store(*parent.name);
    stored.name = *last_name_;
  }
  if (parent.key) stored.key = store(*parent.key);
  parents_.push_back(stored);
  return static_cast<std::uint32_t>(parents_.size() - 1);
}

// The name and key returned are views into text_, good only until the next add or clear.
CarriedParent CarriedParents::operator[](std::uint32_t index) const {
  const Stored& stored = parents_[index];
  CarriedParent out;
  if (stored.named) {
    out.name = view(stored.name);
  } else {
    out.item = stored.item;
  }
  if (stored.keyed) out.key = view(stored.key);
  return out;
}

void CarriedParents::clear() {
  parents_.clear();
  text_.clear();
  // A span kept here would point into text that is gone, and the next add would compare against
  // it.
  last_name_.reset();
}

void move_parent(StructRecord& record, const CarriedParents& from, CarriedParents& to) {
  auto* item = std::get_if<ItemRecord>(&record);
  if (item == nullptr || item->parent == ItemRecord::kNoParent) return;
  // The index now counts in `to`, so moving the same record out of `from` again would look up the
  // wrong entry.
  item->parent = to.add(from[item->parent]);
}

void write_item_header(lib0::Encoder& encoder, const ItemHeader& header, wire::ContentRef ref) {
  // A string (4) with an origin and a map key gives 0x04 | 0x80 | 0x20 = 0xa4. read_item learns
  // from these bits which ids follow, origin first.
  std::uint8_t info = static_cast<std::uint8_t>(ref) & wire::kContentMask;
  if (header.origin) info |= wire::kHasOrigin;
  if (header.right_origin) info |= wire::kHasRightOrigin;
  if (header.in_map) info |= wire::kHasParentSub;
  encoder.write_u8(info);
  if (header.origin) {
    encoder.write_var_uint(header.origin->client);
    encoder.write_var_uint(header.origin->clock);
  }
  if (header.right_origin) {
    encoder.write_var_uint(header.right_origin->client);
    encoder.write_var_uint(header.right_origin->clock);
  }
}

namespace {

std::expected<Id, Error> read_id(lib0::Decoder& decoder) {
  const auto client = VARKEL_TRY(decoder.read_var_uint());
  const auto clock = VARKEL_TRY(decoder.read_var_uint());
  return Id{client, clock};
}

// A reference to the item's own client must point back in time: the peers create content
// only after what it refers to.
bool refers_back(const Id& self, const MaybeId& ref) {
  // For an item at clock 10 of client 5, a reference to clock 9 of client 5 passes and one to
  // clock 10 fails; an absent reference or one to another client passes here.
  return !ref || ref->client != self.client || ref->clock < self.clock;
}

std::expected<void, Error> read_item(lib0::Decoder& decoder, Id id, std::uint8_t info, ItemRecord& item,
                                     CarriedParents& parents) {
  item.id = id;
  item.in_map = (info & wire::kHasParentSub) != 0;
  if ((info & wire::kHasOrigin) != 0) item.origin = VARKEL_TRY(read_id(decoder));
  if ((info & wire::kHasRightOrigin) != 0) item.right_origin = VARKEL_TRY(read_id(decoder));
  // The parent is on the wire only when both origins are absent, and the key only together with
  // it; encode_update tests the same condition.
  if (!item.origin && !item.right_origin) {
    CarriedParent carried;
    const auto parent_info = VARKEL_TRY(decoder.read_var_uint());
    if (parent_info == wire::kParentIsRootName) {
      carried.name = VARKEL_TRY(decoder.read_string_view());
    } else {
      carried.item = VARKEL_TRY(read_id(decoder));
      if (!refers_back(id, carried.item)) return std::unexpected(Error::InvalidReference);
    }
    if (item.in_map) carried.key = VARKEL_TRY(decoder.read_string_view());
    item.parent = parents.add(carried);
  }
  if (!refers_back(id, item.origin) || !refers_back(id, item.right_origin)) {
    return std::unexpected(Error::InvalidReference);
  }
  return read_content(decoder, static_cast<wire::ContentRef>(info & wire::kContentMask), item.content);
}

// Reads a struct onto the end of its client's structs, built in place: records are large,
// and an update holds many. Returns its length.
std::expected<std::uint64_t, Error> read_struct(lib0::Decoder& decoder, Id id, StructRecords& structs,
                                                CarriedParents& parents) {
  const auto info = VARKEL_TRY(decoder.read_u8());
  const auto ref = static_cast<wire::ContentRef>(info & wire::kContentMask);
  if (ref == wire::ContentRef::Gc || ref == wire::ContentRef::Skip) {
    const auto length = VARKEL_TRY(decoder.read_var_uint());
    if (ref == wire::ContentRef::Gc) {
      structs.emplace_back(GcRecord{id, length});
    } else {
      structs.emplace_back(SkipRecord{id, length});
    }
    return length;
  }
  // If read_item fails, the half-filled record stays in the list; decode_update then returns the
  // error and drops the whole update.
  auto& item = std::get<ItemRecord>(structs.emplace_back(std::in_place_type<ItemRecord>));
  VARKEL_TRY(read_item(decoder, id, info, item, parents));
  return content_length(item.content);
}

}  // namespace

std::expected<Update, Error> decode_update(std::span<const std::uint8_t> bytes) {
  lib0::Decoder decoder(bytes);
  Update update;
  const auto clients = VARKEL_TRY(decoder.read_count(3));
  update.clients.reserve(lib0::reserve_for(clients));
  for (std::size_t c = 0; c < clients; ++c) {
    const auto count = VARKEL_TRY(decoder.read_count(2));
    const auto client = VARKEL_TRY(decoder.read_var_uint());
    const auto first_clock = VARKEL_TRY(decoder.read_var_uint());
    ClientStructs section{client, {}};
    // The count was checked against what is left of the input, and the room is at most a
    // segment's.
    section.structs.reserve(count);
    Clock clock = first_clock;
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint64_t length = VARKEL_TRY(read_struct(decoder, Id{client, clock}, section.structs, update.parents));
      // An empty struct would leave the next one with the same clock.
      if (length == 0) return std::unexpected(Error::EmptyStruct);
      if (length > wire::kMaxSafeInteger - clock) return std::unexpected(Error::ClockOverflow);
      // With a first clock of 10 and lengths 3 and 2, the structs get clocks 10 and 13, and the
      // section ends at 15.
      clock += length;
    }
    update.clients.push_back(std::move(section));
  }
  update.delete_set = VARKEL_TRY(DeleteSet::read(decoder));
  if (!decoder.at_end()) return std::unexpected(Error::TrailingBytes);
  return update;
}

std::vector<std::uint8_t> encode_update(const Update& update) {
  lib0::Encoder encoder;
  encoder.write_var_uint(update.clients.size());
  for (const auto& section : update.clients) {
    encoder.write_var_uint(section.structs.size());
    encoder.write_var_uint(section.client);
    // Later clocks are not written, as the reader derives them from the lengths. A section without
    // structs writes 0 here.
    encoder.write_var_uint(section.structs.empty() ? 0 : record_id(section.structs.front()).clock);
    for (const auto& record : section.structs) {
      if (const auto* gc = std::get_if<GcRecord>(&record)) {
        encoder.write_u8(static_cast<std::uint8_t>(wire::ContentRef::Gc));
        encoder.write_var_uint(gc->length);
      } else if (const auto* skip = std::get_if<SkipRecord>(&record)) {
        encoder.write_u8(static_cast<std::uint8_t>(wire::ContentRef::Skip));
        encoder.write_var_uint(skip->length);
      } else {
        const auto& item = std::get<ItemRecord>(record);
        write_item_header(encoder, ItemHeader{item.origin.optional(), item.right_origin.optional(), item.in_map},
                          content_ref(item.content));
        if (!item.origin && !item.right_origin) {
          const CarriedParent carried = item.parent == ItemRecord::kNoParent ? CarriedParent{} : update.parents[item.parent];
          if (carried.name) {
            encoder.write_var_uint(wire::kParentIsRootName);
            encoder.write_string(*carried.name);
          } else {
            encoder.write_var_uint(wire::kParentIsItem);
            encoder.write_var_uint(carried.item.client);
            encoder.write_var_uint(carried.item.clock);
          }
          // The header has already announced a key through in_map, so a string is written even
          // when none is carried; otherwise the reader would take the first bytes of the content
          // for the key.
          if (item.in_map) encoder.write_string(carried.key.value_or(std::string_view{}));
        }
        write_content(encoder, item.content, 0);
      }
    }
  }
  update.delete_set.write(encoder);
  return encoder.take();
}

std::expected<void, Error> validate_update(std::span<const std::uint8_t> bytes) {
  // Does a full decode and discards the result, so it accepts and refuses exactly what
  // decode_update does.
  VARKEL_TRY(decode_update(bytes));
  return {};
}

}  // namespace crdt
