#include "encoding/merge.hpp"

#include <algorithm>
#include <map>

namespace crdt {

namespace {

// A struct as an update that was merged or cut carries it: the peers rebuild each struct
// from its fields, and an item that has an origin keeps no mark of a map key.
StructRecord rebuilt(StructRecord record) {
  if (auto* item = std::get_if<ItemRecord>(&record); item != nullptr && (item->origin || item->right_origin)) {
    item->in_map = false;
  }
  return record;
}

}  // namespace

void slice_record(StructRecord& record, std::uint64_t offset) {
  if (auto* item = std::get_if<ItemRecord>(&record)) {
    item->id.clock += offset;
    item->origin = Id{item->id.client, item->id.clock - 1};
    item->in_map = false;
    item->content = split_content(item->content, offset);
    return;
  }
  std::visit(
      [&](auto& r) {
        if constexpr (!std::is_same_v<std::decay_t<decltype(r)>, ItemRecord>) {
          r.id.clock += offset;
          r.length -= offset;
        }
      },
      record);
}

Update merge_updates(std::vector<Update> updates) {
  struct Entry {
    StructRecord record;
    std::size_t input;
  };
  std::map<ClientId, std::vector<Entry>, std::greater<>> by_client;
  Update out;
  for (std::size_t input = 0; input < updates.size(); ++input) {
    for (auto& section : updates[input].clients) {
      auto& entries = by_client[section.client];
      for (auto& record : section.structs) {
        if (!std::holds_alternative<SkipRecord>(record)) entries.push_back(Entry{rebuilt(std::move(record)), input});
      }
    }
    for (const auto& [client, ranges] : updates[input].delete_set.clients()) {
      for (const auto& range : ranges) out.delete_set.add(client, range.clock, range.length);
    }
  }
  out.delete_set.sort_and_merge();

  for (auto& [client, entries] : by_client) {
    if (entries.empty()) continue;
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
      return record_id(a.record).clock < record_id(b.record).clock;
    });
    ClientStructs section{client, {}};
    Clock end = 0;
    std::size_t last_input = 0;
    for (auto& entry : entries) {
      const Clock clock = record_id(entry.record).clock;
      const Clock entry_end = clock + record_length(entry.record);
      if (!section.structs.empty()) {
        if (entry_end <= end) continue;
        if (clock < end) slice_record(entry.record, end - clock);
        if (clock > end) {
          section.structs.push_back(SkipRecord{Id{client, end}, clock - end});
          last_input = updates.size();  // a skip joins nothing
        }
        auto* last_gc = std::get_if<GcRecord>(&section.structs.back());
        if (last_gc != nullptr && std::holds_alternative<GcRecord>(entry.record) && last_input != entry.input) {
          last_gc->length += std::get<GcRecord>(entry.record).length;
          end = entry_end;
          last_input = entry.input;
          continue;
        }
      }
      section.structs.push_back(std::move(entry.record));
      end = entry_end;
      last_input = entry.input;
    }
    out.clients.push_back(std::move(section));
  }
  return out;
}

Update diff_update(Update update, const StateVector& since) {
  Update out;
  out.delete_set = std::move(update.delete_set);
  for (auto& section : update.clients) {
    const Clock from = since.get(section.client);
    auto first = std::find_if(section.structs.begin(), section.structs.end(), [&](const StructRecord& record) {
      return !std::holds_alternative<SkipRecord>(record) &&
             record_id(record).clock + record_length(record) > from;
    });
    if (first == section.structs.end()) continue;
    ClientStructs kept{section.client, {}};
    for (auto it = first; it != section.structs.end(); ++it) kept.structs.push_back(rebuilt(std::move(*it)));
    const Clock clock = record_id(kept.structs.front()).clock;
    if (clock < from) slice_record(kept.structs.front(), from - clock);
    out.clients.push_back(std::move(kept));
  }
  return out;
}

}  // namespace crdt
