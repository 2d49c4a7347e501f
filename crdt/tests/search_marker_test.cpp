// Lookups by index start from position hints. A stale hint silently corrupts a document, so
// three documents edit at random (local edits, peers' updates, undo and redo, nested and
// deleted types) while every hint is checked against a walk of its list and every list
// against a plain model of the edit.
#include "types/search_marker.hpp"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "structs/block.hpp"
#include "types/branch.hpp"
#include "utils/doc_state.hpp"
#include <crdt/doc.hpp>
#include <crdt/undo_manager.hpp>

namespace crdt {
namespace {

// Each hint names a live countable item of its list, with the index of the item's first
// unit. The hint's pointer is only compared, never followed: it may dangle.
void expect_exact_hints(const Branch& list, const char* name) {
  std::unordered_map<const Item*, std::uint64_t> first_units;
  std::uint64_t index = 0;
  for (const Item* n = list.start; n != nullptr; n = n->right) {
    if (n->deleted || !n->countable()) continue;
    first_units.emplace(n, index);
    index += n->length;
  }
  for (const auto& marker : list.markers.markers()) {
    const auto it = first_units.find(marker.item);
    ASSERT_NE(it, first_units.end()) << name << ": a hint names no live item of the list";
    EXPECT_EQ(it->second, marker.index) << name << ": a hint's index is off";
  }
}

double number(const Value& value) { return *std::get<Any>(value).get_if<double>(); }

// The documents' content, read by walks from the start of each list (no hints involved).
struct Snapshot {
  std::u16string text;
  std::u16string rich;
  std::vector<double> array;
  std::vector<double> nested;  // the array under the map's key "list"
  std::vector<std::string> xml;  // the node names of the fragment's elements
  bool operator==(const Snapshot&) const = default;
};

struct Peer {
  explicit Peer(ClientId id) : doc(id) {}

  UndoManager::Options undo_options() { return {{Origin{}}, 500, [this] { return now; }}; }
  std::optional<Array> nested(const TransactionView& txn) const {
    const auto value = map.get(txn, "list");
    if (!value || !std::holds_alternative<SharedType>(*value)) return std::nullopt;
    return std::get<SharedType>(*value).as_array();
  }
  Snapshot snapshot() const {
    const auto txn = doc.read().value();
    Snapshot out{lib0::to_utf16(text.to_string(txn)), lib0::to_utf16(rich.to_string(txn)), {}, {}, {}};
    for (const auto& v : array.to_vector(txn)) out.array.push_back(number(v));
    if (const auto list = nested(txn)) {
      for (const auto& v : list->to_vector(txn)) out.nested.push_back(number(v));
    }
    for (const auto& child : xml.children(txn)) {
      out.xml.push_back(std::get<SharedType>(child).as_xml_element()->node_name());
    }
    return out;
  }
  void expect_exact_hints() const {
    crdt::expect_exact_hints(*detail::Access::branch(text), "text");
    crdt::expect_exact_hints(*detail::Access::branch(rich), "rich text");
    crdt::expect_exact_hints(*detail::Access::branch(array), "array");
    crdt::expect_exact_hints(*detail::Access::branch(xml), "fragment");
    if (const auto list = nested(doc.read().value())) crdt::expect_exact_hints(*detail::Access::branch(*list), "nested array");
  }

  Doc doc;
  Text text = doc.get_text("t").value();
  // Receives formatting at some point: from then on its lookups walk from the start.
  Text rich = doc.get_text("rich").value();
  Array array = doc.get_array("a").value();
  Map map = doc.get_map("m").value();
  XmlFragment xml = doc.get_xml_fragment("x").value();
  std::uint64_t now = 0;
  UndoManager text_undo{doc, text, undo_options()};
  UndoManager array_undo{doc, array, undo_options()};
};

void sync(Peer& from, Peer& to) {
  const auto since = to.doc.read()->state_vector();
  ASSERT_TRUE(to.doc.apply_update(from.doc.read()->encode_state_as_update(since)).has_value());
}

class Fuzz {
 public:
  explicit Fuzz(std::uint32_t seed) : rng_(seed) {
    for (ClientId id = 1; id <= peers_.size(); ++id) peers_[id - 1] = std::make_unique<Peer>(id);
  }

  void step() {
    Peer& p = *peers_[below(peers_.size())];
    p.now += 1000;  // every change its own undo step
    Snapshot model = p.snapshot();
    bool modelled = true;
    {
      auto txn = p.doc.transact().value();
      const auto choice = below(100);
      if (choice < 22) {
        const auto at = below(model.text.size() + 1);
        const auto s = chars(1 + below(8));
        ASSERT_TRUE(p.text.insert(txn, at, lib0::to_utf8(s)).has_value());
        model.text.insert(at, s);
      } else if (choice < 30) {
        // Typing: one character after the other, as separate items that join at commit.
        const auto at = below(model.text.size() + 1);
        const auto s = chars(1);
        ASSERT_TRUE(p.text.insert(txn, at, lib0::to_utf8(s)).has_value());
        model.text.insert(at, s);
        typing_ = at + 1;
      } else if (choice < 40) {
        const auto [at, n] = range(model.text.size());
        ASSERT_TRUE(p.text.remove_range(txn, at, n).has_value());
        model.text.erase(at, n);
      } else if (choice < 48) {
        edit_rich(txn, p, model);
      } else if (choice < 58) {
        const auto at = below(model.array.size() + 1);
        std::vector<Any> values;
        for (auto n = 1 + below(4); n > 0; --n) values.emplace_back(static_cast<double>(next_value_++));
        ASSERT_TRUE(p.array.insert(txn, at, values).has_value());
        for (std::size_t i = 0; i < values.size(); ++i) {
          model.array.insert(model.array.begin() + static_cast<std::ptrdiff_t>(at + i), *values[i].get_if<double>());
        }
      } else if (choice < 64) {
        const auto [at, n] = range(model.array.size());
        ASSERT_TRUE(p.array.remove_range(txn, at, n).has_value());
        model.array.erase(model.array.begin() + static_cast<std::ptrdiff_t>(at),
                          model.array.begin() + static_cast<std::ptrdiff_t>(at + n));
      } else if (choice < 67) {
        batch_array(txn, p, model);
      } else if (choice < 72) {
        edit_nested(txn, p, model);
      } else if (choice < 78) {
        edit_xml(txn, p, model);
      } else {
        modelled = false;
      }
    }
    if (modelled) {
      EXPECT_EQ(p.snapshot(), model);
      check_reads(p, model);
    } else {
      const auto choice = below(22);
      if (choice < 3) {
        p.text_undo.undo();
      } else if (choice < 5) {
        p.text_undo.redo();
      } else if (choice < 7) {
        p.array_undo.undo();
      } else if (choice < 8) {
        p.array_undo.redo();
      } else if (choice < 12) {
        type_on(p);
      } else {
        Peer& other = *peers_[below(peers_.size())];
        if (&other != &p) sync(other, p);
      }
    }
    p.expect_exact_hints();
    most_hints_ = std::max(most_hints_, detail::Access::branch(p.text)->markers.markers().size());
  }

  // The most hints the plain text held after a step: the hints must have been in use.
  [[nodiscard]] std::size_t most_hints() const { return most_hints_; }

  void converge() {
    for (int round = 0; round < 2; ++round) {
      for (auto& from : peers_) {
        for (auto& to : peers_) {
          if (from != to) sync(*from, *to);
        }
      }
    }
    const Snapshot first = peers_[0]->snapshot();
    for (const auto& peer : peers_) {
      EXPECT_EQ(peer->snapshot(), first);
      peer->expect_exact_hints();
    }
  }

 private:
  std::uint64_t below(std::uint64_t n) { return std::uniform_int_distribution<std::uint64_t>(0, n - 1)(rng_); }
  std::u16string chars(std::uint64_t n) {
    static constexpr std::u16string_view kAlphabet = u"abcdefghijklmnopqrstuvwxyz\u00e9\u4e2d";
    std::u16string out;
    while (n-- > 0) out += kAlphabet[below(kAlphabet.size())];
    return out;
  }
  // A non-empty range of a list of the size, or an empty one at 0.
  std::pair<std::uint64_t, std::uint64_t> range(std::uint64_t size) {
    if (size == 0) return {0, 0};
    const auto at = below(size);
    return {at, 1 + below(std::min<std::uint64_t>(6, size - at))};
  }

  // Keeps typing where the last typing stopped, one transaction per character.
  void type_on(Peer& p) {
    for (auto n = 1 + below(5); n > 0; --n) {
      Snapshot model = p.snapshot();
      const auto at = std::min<std::uint64_t>(typing_, model.text.size());
      const auto s = chars(1);
      {
        auto txn = p.doc.transact().value();
        ASSERT_TRUE(p.text.insert(txn, at, lib0::to_utf8(s)).has_value());
      }
      model.text.insert(at, s);
      typing_ = at + 1;
      EXPECT_EQ(p.snapshot(), model);
    }
  }

  // Several lookups in one transaction, some splitting items without changing anything:
  // the parts join again at commit, hints on them included.
  void batch_array(Transaction& txn, Peer& p, Snapshot& model) {
    for (auto n = 2 + below(4); n > 0; --n) {
      const auto at = below(model.array.size() + 1);
      if (below(3) == 0) {
        const double value = static_cast<double>(next_value_++);
        ASSERT_TRUE(p.array.insert(txn, at, {Any{value}}).has_value());
        model.array.insert(model.array.begin() + static_cast<std::ptrdiff_t>(at), value);
      } else if (below(2) == 0) {
        ASSERT_TRUE(p.array.insert(txn, at, {}).has_value());
      } else {
        ASSERT_TRUE(p.array.remove_range(txn, at, 0).has_value());
      }
    }
  }

  void edit_rich(Transaction& txn, Peer& p, Snapshot& model) {
    const auto choice = below(10);
    if (choice < 5) {
      const auto at = below(model.rich.size() + 1);
      const auto s = chars(1 + below(6));
      std::optional<Attributes> attributes;
      if (formatting_ && below(3) == 0) attributes = Attributes{{"bold", Any{true}}};
      ASSERT_TRUE(p.rich.insert(txn, at, lib0::to_utf8(s), attributes).has_value());
      model.rich.insert(at, s);
    } else if (choice < 8) {
      const auto [at, n] = range(model.rich.size());
      ASSERT_TRUE(p.rich.remove_range(txn, at, n).has_value());
      model.rich.erase(at, n);
    } else if (model.rich.size() > 40 || formatting_) {
      // Formatting starts once the text is long enough to have hints.
      formatting_ = true;
      const auto [at, n] = range(model.rich.size());
      const Any value = below(2) == 0 ? Any{true} : Any{nullptr};
      ASSERT_TRUE(p.rich.format(txn, at, n, Attributes{{"bold", value}}).has_value());
    }
  }

  void edit_nested(Transaction& txn, Peer& p, Snapshot& model) {
    auto list = p.nested(txn);
    if (!list || below(12) == 0) {
      // A fresh array under the key deletes the old one with everything in it.
      list = p.map.insert_array(txn, "list");
      model.nested.clear();
    }
    if (below(3) == 0 && !model.nested.empty()) {
      const auto [at, n] = range(model.nested.size());
      ASSERT_TRUE(list->remove_range(txn, at, n).has_value());
      model.nested.erase(model.nested.begin() + static_cast<std::ptrdiff_t>(at),
                         model.nested.begin() + static_cast<std::ptrdiff_t>(at + n));
    } else {
      const auto at = below(model.nested.size() + 1);
      const auto n = 1 + below(3);
      std::vector<Any> values;
      for (std::uint64_t i = 0; i < n; ++i) {
        values.emplace_back(static_cast<double>(next_value_));
        model.nested.insert(model.nested.begin() + static_cast<std::ptrdiff_t>(at + i),
                            static_cast<double>(next_value_++));
      }
      ASSERT_TRUE(list->insert(txn, at, values).has_value());
    }
  }

  void edit_xml(Transaction& txn, Peer& p, Snapshot& model) {
    if (below(3) == 0 && !model.xml.empty()) {
      const auto [at, n] = range(model.xml.size());
      ASSERT_TRUE(p.xml.remove_range(txn, at, n).has_value());
      model.xml.erase(model.xml.begin() + static_cast<std::ptrdiff_t>(at),
                      model.xml.begin() + static_cast<std::ptrdiff_t>(at + n));
      return;
    }
    const auto at = below(model.xml.size() + 1);
    const std::string name = below(2) == 0 ? "p" : "li";
    auto element = p.xml.insert_element(txn, at, name);
    ASSERT_TRUE(element.has_value());
    // Content below the element goes when the element is deleted.
    ASSERT_TRUE(element->insert_element(txn, 0, "span").has_value());
    model.xml.insert(model.xml.begin() + static_cast<std::ptrdiff_t>(at), name);
  }

  // Reads by index use the hints too.
  void check_reads(Peer& p, const Snapshot& model) {
    const auto txn = p.doc.read().value();
    for (int i = 0; i < 3 && !model.array.empty(); ++i) {
      const auto at = below(model.array.size());
      const auto value = p.array.get(txn, at);
      ASSERT_TRUE(value.has_value());
      EXPECT_EQ(number(*value), model.array[at]) << "at " << at;
    }
    EXPECT_FALSE(p.array.get(txn, model.array.size()).has_value());
  }

  std::mt19937_64 rng_;
  std::array<std::unique_ptr<Peer>, 3> peers_;
  std::uint64_t typing_ = 0;
  std::uint64_t next_value_ = 0;
  bool formatting_ = false;
  std::size_t most_hints_ = 0;
};

TEST(SearchMarkers, StayExactThroughRandomEditsSyncsAndUndo) {
  for (const std::uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    Fuzz fuzz(seed);
    for (int step = 0; step < 1500; ++step) {
      SCOPED_TRACE(testing::Message() << "step " << step);
      fuzz.step();
      if (testing::Test::HasFailure()) return;
    }
    fuzz.converge();
    EXPECT_GT(fuzz.most_hints(), 1U);
  }
}

}  // namespace
}  // namespace crdt
