#include "encoding/merge.hpp"

#include <algorithm>
#include <optional>
#include <utility>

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

namespace {

// One input's structs in the order it holds them, skips left out: the merge reads them
// from the front.
struct Reader {
  StructRecords structs;
  std::size_t next = 0;

  [[nodiscard]] bool done() const { return next == structs.size(); }
  [[nodiscard]] const StructRecord& current() const { return structs[next]; }
  [[nodiscard]] Id id() const { return record_id(structs[next]); }
};

Clock end_of(const StructRecord& record) { return record_id(record).clock + record_length(record); }

// Readers by their current struct: clients descending, then clocks ascending. At one clock
// two of a kind keep their order, while a collected range and an item each claim the
// front whichever is asked first, so that which one leads depends on the order the readers
// already stand in and on the order the sort asks in.
int compare(const Reader& a, const Reader& b) {
  const Id x = a.id();
  const Id y = b.id();
  if (x.client != y.client) return x.client > y.client ? -1 : 1;
  if (x.clock != y.clock) return x.clock < y.clock ? -1 : 1;
  return a.current().index() == b.current().index() ? 0 : -1;
}

// Sorts in place as Yjs's runtime sorts a short array, which the ties above make
// observable: the leading run, reversed if it strictly descends, then binary insertion of
// the rest. The runtime sorts so up to 64 elements; a merge here has a few inputs.
void sort_readers(std::vector<Reader*>& readers) {
  const std::size_t n = readers.size();
  if (n < 2) return;
  std::size_t run = 2;
  const bool descending = compare(*readers[1], *readers[0]) < 0;
  for (; run < n; ++run) {
    const int order = compare(*readers[run], *readers[run - 1]);
    if (descending ? order >= 0 : order < 0) break;
  }
  if (descending) std::reverse(readers.begin(), readers.begin() + static_cast<std::ptrdiff_t>(run));
  for (std::size_t start = run; start < n; ++start) {
    Reader* pivot = readers[start];
    std::size_t left = 0;
    std::size_t right = start;
    while (left < right) {
      const std::size_t mid = left + (right - left) / 2;
      if (compare(*pivot, *readers[mid]) < 0) {
        right = mid;
      } else {
        left = mid + 1;
      }
    }
    std::move_backward(readers.begin() + static_cast<std::ptrdiff_t>(left),
                       readers.begin() + static_cast<std::ptrdiff_t>(start),
                       readers.begin() + static_cast<std::ptrdiff_t>(start) + 1);
    readers[left] = pivot;
  }
}

void write(Update& out, StructRecord record) {
  const ClientId client = record_id(record).client;
  if (out.clients.empty() || out.clients.back().client != client) out.clients.push_back(ClientStructs{client, {}});
  out.clients.back().structs.push_back(std::move(record));
}

}  // namespace

// Each round sorts the readers and takes from the one in front: what the struct held last
// already covers is passed over, a gap becomes a skip, an overlap is cut off the new
// struct's front, and a collected range meeting the one held last joins it. The front
// reader then goes on while its structs follow on without a gap. Which reader leads at a
// tie decides the bytes, so the rounds and the order the readers stand in between them
// follow Yjs's merge.
Update merge_updates(std::vector<Update> updates) {
  Update out;
  std::vector<Reader> readers(updates.size());
  for (std::size_t input = 0; input < updates.size(); ++input) {
    for (auto& section : updates[input].clients) {
      for (auto& record : section.structs) {
        if (std::holds_alternative<SkipRecord>(record)) continue;
        move_parent(record, updates[input].parents, out.parents);
        readers[input].structs.push_back(rebuilt(std::move(record)));
      }
    }
    for (const auto& [client, ranges] : updates[input].delete_set.clients()) {
      for (const auto& range : ranges) out.delete_set.add(client, range.clock, range.length);
    }
  }
  out.delete_set.sort_and_merge();

  std::vector<Reader*> order;
  for (auto& reader : readers) order.push_back(&reader);
  std::optional<StructRecord> held;
  for (;;) {
    std::erase_if(order, [](const Reader* reader) { return reader->done(); });
    if (order.empty()) break;
    sort_readers(order);
    Reader& front = *order.front();
    const ClientId client = front.id().client;
    if (!held) {
      held = front.current();
      ++front.next;
    } else {
      const Id last = record_id(*held);
      const Clock last_end = end_of(*held);
      bool passed = false;
      while (!front.done() && end_of(front.current()) <= last_end && front.id().client >= last.client) {
        ++front.next;
        passed = true;
      }
      if (front.done() || front.id().client != client || (passed && front.id().clock > last_end)) continue;
      if (client != last.client) {
        write(out, *std::exchange(held, front.current()));
        ++front.next;
      } else if (front.id().clock > last_end) {
        write(out, *std::exchange(held, SkipRecord{Id{client, last_end}, front.id().clock - last_end}));
      } else {
        StructRecord record = front.current();
        if (last_end > front.id().clock) slice_record(record, last_end - front.id().clock);
        auto* last_gc = std::get_if<GcRecord>(&*held);
        if (last_gc != nullptr && std::holds_alternative<GcRecord>(record)) {
          // The reader stays on the joined range; the next round passes over it.
          last_gc->length += record_length(record);
        } else {
          write(out, *std::exchange(held, std::move(record)));
          ++front.next;
        }
      }
    }
    while (!front.done() && front.id().client == client && front.id().clock == end_of(*held)) {
      write(out, *std::exchange(held, front.current()));
      ++front.next;
    }
  }
  if (held) write(out, std::move(*held));
  return out;
}

Update diff_update(Update update, const StateVector& since) {
  Update out;
  out.parents = std::move(update.parents);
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
