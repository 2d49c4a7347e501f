// Randomised differential tests against Yjs.
//
// Exchange: every C++ document has a Yjs twin that makes the same edits and receives the
// same updates in the same order; Yjs-only peers edit with the oracle's own generator.
// Updates travel in random order, duplicated and late; some peers catch up through
// state-vector diffs. Twins must emit the same updates and agree byte for byte after every
// step, content that waits for missing dependencies included, and every peer must hold the
// same document at the end.
//
// Receivers: documents that only receive what Yjs peers emitted while editing formatted
// text, in the order emitted and shuffled with duplicates, must match Yjs receivers fed
// alike after every update.
//
// CRDT_ORACLE_SEED=<n> replays one seed. CRDT_ORACLE_SEEDS sets how many seeds an exchange
// test runs (60) and CRDT_ORACLE_ROUNDS how long each runs (80); CRDT_RECEIVER_SEEDS sets
// how many sessions a receiver test runs (150); CRDT_ORACLE_FIRST_SEED the seed they count
// from (1), to split a long run. For a long run by hand, e.g.
//   CRDT_ORACLE_SEEDS=3000 CRDT_RECEIVER_SEEDS=3000 build/dev/crdt/crdt_oracle_tests
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <numeric>
#include <optional>
#include <random>

#include <crdt/doc.hpp>
#include "encoding/any.hpp"
#include <crdt/testing/hex.hpp>
#include <crdt/testing/oracle_peer.hpp>

namespace crdt {
namespace {

using test::from_hex;
using test::to_hex;
using Rng = std::mt19937_64;
using Json = nlohmann::json;

const char* const kKeys[] = {"a", "b", "c", "d", "e", "f", "g", "h", "1", "10", "ключ", "😀", "__proto__"};

std::size_t pick(Rng& rng, std::size_t n) { return static_cast<std::size_t>(rng() % n); }
bool chance(Rng& rng, double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; }
std::string random_key(Rng& rng) { return kKeys[pick(rng, std::size(kKeys))]; }

// Big integers only inside arrays and objects: Yjs refuses one as a whole map value.
Any random_any(Rng& rng, int depth) {
  static const double kNumbers[] = {0.1, -2.5, 1e300, 2147483648.0, 1099511627776.0, -9007199254740992.0, 3.5,
                                    -0.0, 1.0 / 3, std::numeric_limits<double>::quiet_NaN(),
                                    std::numeric_limits<double>::infinity(), 9007199254740994.0, 2147483647.0};
  static const std::string kStrings[] = {"", "x", "hello", "é€😀", std::string("a\0b", 3), "\xef\xbb\xbf" "bom"};
  switch (pick(rng, depth > 2 ? 9 : 11)) {
    case 0: return Any{static_cast<double>(static_cast<int>(pick(rng, 2000)) - 1000)};
    case 1: return Any{kNumbers[pick(rng, std::size(kNumbers))]};
    case 2: return Any{kStrings[pick(rng, std::size(kStrings))]};
    case 3: return Any{chance(rng, 0.5)};
    case 4: return Any{nullptr};
    case 5: return Any{};
    case 6: return Any{std::uniform_real_distribution<double>(-1e6, 1e6)(rng)};
    case 7: {
      Bytes bytes(pick(rng, 5));
      for (auto& byte : bytes) byte = static_cast<std::uint8_t>(rng());
      return Any{std::move(bytes)};
    }
    case 8: return Any{static_cast<double>(pick(rng, 1ULL << 31))};
    case 9: {
      AnyArray array;
      for (std::size_t n = pick(rng, 4); n > 0; --n) array.push_back(random_any(rng, depth + 1));
      if (chance(rng, 0.2)) array.push_back(Any{BigInt{static_cast<std::int64_t>(rng())}});
      return Any{std::move(array)};
    }
    default: {
      AnyObject object;
      for (std::size_t n = pick(rng, 4); n > 0; --n) object.set(random_key(rng), random_any(rng, depth + 1));
      if (chance(rng, 0.2)) object.set("big", Any{BigInt{-static_cast<std::int64_t>(pick(rng, 1ULL << 62))}});
      return Any{std::move(object)};
    }
  }
}

std::string any_hex(const Any& value) {
  lib0::Encoder encoder;
  write_any(encoder, value);
  return to_hex(encoder.bytes());
}

// A random prelim map and the same entries for the oracle.
std::pair<MapPrelim, Json> random_prelim(Rng& rng, int depth) {
  MapPrelim prelim;
  std::vector<std::string> order;
  std::map<std::string, Json> wire;
  for (std::size_t n = pick(rng, 3); n > 0; --n) {
    const std::string key = random_key(rng);
    if (key == "__proto__") continue;  // a prelim key, unlike an object member, is kept
    if (std::find(order.begin(), order.end(), key) == order.end()) order.push_back(key);
    if (depth < 2 && chance(rng, 0.2)) {
      auto [nested, nested_wire] = random_prelim(rng, depth + 1);
      prelim.set(key, std::move(nested));
      wire[key] = Json{{"map", nested_wire}};
    } else {
      Any value = random_any(rng, 1);
      wire[key] = Json{{"value", any_hex(value)}};
      prelim.set(key, std::move(value));
    }
  }
  Json entries = Json::array();
  for (const auto& key : order) entries.push_back(Json::array({key, wire[key]}));
  return {std::move(prelim), std::move(entries)};
}

struct Target {
  Json path;
  Map map;
};

std::vector<Target> live_maps(const TransactionView& txn, Map root) {
  std::vector<Target> out{{Json::array(), root}};
  for (std::size_t i = 0; i < out.size() && out.size() < 64; ++i) {
    for (const auto& [key, value] : out[i].map.entries(txn)) {
      const auto* type = std::get_if<SharedType>(&value);
      if (type == nullptr || !type->as_map()) continue;
      Json path = out[i].path;
      path.push_back(key);
      out.push_back(Target{std::move(path), *type->as_map()});
    }
  }
  return out;
}

// One random edit of the C++ document, returned as the oracle's op.
Json random_edit(Rng& rng, Transaction& txn, Map root) {
  const auto maps = live_maps(txn, root);
  const Target& target = maps[pick(rng, maps.size())];
  const std::string key = random_key(rng);
  const double op = std::uniform_real_distribution<double>(0, 1)(rng);
  if (op < 0.55) {
    Any value = random_any(rng, 0);
    Json json{{"op", "set"}, {"path", target.path}, {"key", key}, {"value", any_hex(value)}};
    Map(target.map).set(txn, key, std::move(value));
    return json;
  }
  if (op < 0.75) {
    auto [prelim, entries] = random_prelim(rng, 0);
    Map(target.map).insert_map(txn, key, prelim);
    return Json{{"op", "map"}, {"path", target.path}, {"key", key}, {"entries", entries}};
  }
  const auto entries = target.map.entries(txn);
  if (entries.empty()) return nullptr;
  const std::string victim = entries[pick(rng, entries.size())].first;
  Map(target.map).remove(txn, victim);
  return Json{{"op", "delete"}, {"path", target.path}, {"key", victim}};
}

// Attributes of an op: [key, value] pairs in the order of the peers' attribute object.
Attributes attributes_of(const Json& pairs) {
  Attributes out;
  for (const auto& pair : pairs) out.set(pair[0].get<std::string>(), parse_json(pair[1].dump()).value());
  return out;
}

Text text_of(Doc& doc, const TransactionView& txn, const Json& target) {
  if (target.is_string()) return doc.get_text("t").value();
  const auto block = doc.get_xml_fragment("x").value().get(txn, target.get<std::uint64_t>());
  const auto element = std::get<SharedType>(*block).as_xml_element().value();
  return std::get<SharedType>(*element.get(txn, 0)).as_text().value();
}

// Replays an op of the oracle's text generator (applyTextOp of tools/yjs-oracle/common.mjs).
void apply_text_op(Doc& doc, Transaction& txn, const Json& op) {
  const std::string kind = op["op"];
  XmlFragment blocks = doc.get_xml_fragment("x").value();
  bool ok = true;
  if (kind == "insert") {
    ok = text_of(doc, txn, op["target"]).insert(txn, op["index"], op["text"].get<std::string>(), attributes_of(op["attrs"])).has_value();
  } else if (kind == "embed") {
    ok = text_of(doc, txn, op["target"]).insert_embed(txn, op["index"], parse_json(op["value"].dump()).value(), attributes_of(op["attrs"])).has_value();
  } else if (kind == "delete") {
    ok = text_of(doc, txn, op["target"]).remove_range(txn, op["index"], op["length"]).has_value();
  } else if (kind == "format") {
    ok = text_of(doc, txn, op["target"]).format(txn, op["index"], op["length"], attributes_of(op["attrs"])).has_value();
  } else if (kind == "block") {
    auto block = blocks.insert_element(txn, op["index"], "block");
    ok = block.has_value();
    if (ok) {
      block->set_attribute(txn, "kind", op["kind"]);
      ok = block->insert_text(txn, 0).has_value();
    }
  } else if (kind == "unblock") {
    ok = blocks.remove_range(txn, op["index"], op["length"]).has_value();
  } else if (kind == "attr") {
    XmlElement element = std::get<SharedType>(*blocks.get(txn, op["index"])).as_xml_element().value();
    if (op["value"].is_null()) {
      element.remove_attribute(txn, op["key"].get<std::string>());
    } else {
      element.set_attribute(txn, op["key"], op["value"]);
    }
  }
  ASSERT_TRUE(ok) << op.dump();
}

enum class Workload { Maps, Text };

// Peers that split a surrogate pair hold two U+FFFD in its place, and peers that received
// the pair whole keep it: Yjs's peers differ there among themselves, so peers are compared
// with every astral character of the generator written as two U+FFFD.
std::string without_astral(std::string text) {
  static constexpr std::string_view kAstral = "\xF0\x9F\x98\x80";
  static constexpr std::string_view kReplaced = "\xEF\xBF\xBD\xEF\xBF\xBD";
  for (auto at = text.find(kAstral); at != std::string::npos; at = text.find(kAstral, at + kReplaced.size())) {
    text.replace(at, kAstral.size(), kReplaced);
  }
  return text;
}

// The formatted text as Yjs's peer reports it: the text "t" as a delta, each block's text
// as a delta, and the fragment as XML.
Json text_content(Doc& doc, const TransactionView& txn) {
  const XmlFragment blocks = doc.get_xml_fragment("x").value();
  Json deltas = Json::array();
  for (const auto& child : blocks.children(txn)) {
    const auto element = std::get<SharedType>(child).as_xml_element().value();
    const auto text = element.get(txn, 0);
    deltas.push_back(text ? delta_json(std::get<SharedType>(*text).as_text()->to_delta(txn)) : Json(nullptr));
  }
  return Json{delta_json(doc.get_text("t").value().to_delta(txn)), std::move(deltas), blocks.to_string(txn)};
}

Json text_content(const Json& state) { return Json{state["text"], state["blocks"], state["xml"]}; }

// The updates of the document's own transactions: the formatting cleanups that applying
// a peer's update causes.
Subscription collect_cleanups(Doc& doc, std::vector<std::string>& out) {
  return doc.observe_after_transaction([&out](const Transaction& txn) {
    const auto bytes = txn.encode_update();
    if (txn.is_local() && !bytes.empty()) out.push_back(to_hex(bytes));
  });
}

struct Peer {
  int js = 0;                  // the oracle's document
  std::optional<Doc> twin;     // the C++ document, for twinned peers
  std::vector<std::string> inbox;
};

class Exchange {
 public:
  Exchange(test::OraclePeer& oracle, Workload workload, std::uint64_t seed, int twins, int yjs_only)
      : oracle_(oracle), workload_(workload), rng_(seed), base_(static_cast<int>(seed % 1000) * 10 + (workload == Workload::Text ? 100000 : 0)) {
    for (int i = 0; i < twins + yjs_only; ++i) {
      Peer peer;
      peer.js = base_ + i;
      // Distinct client ids across the band, some above 32 bits.
      const ClientId client = (i % 2 == 0 ? (ClientId{1} << 40) : 0) + seed * 16 + static_cast<ClientId>(i) + 1;
      oracle_.call({{"cmd", "new"}, {"doc", peer.js}, {"client", client}});
      if (i < twins) {
        // Its types declared first, as the oracle's documents declare theirs.
        peer.twin.emplace(client);
        EXPECT_TRUE(peer.twin->get_map("m") && peer.twin->get_text("t") && peer.twin->get_xml_fragment("x"));
      }
      peers_.push_back(std::move(peer));
    }
  }

  void run(int rounds) {
    for (int round = 0; round < rounds && !::testing::Test::HasFatalFailure(); ++round) {
      const double step = std::uniform_real_distribution<double>(0, 1)(rng_);
      const std::size_t p = pick(rng_, peers_.size());
      if (step < 0.35) {
        edit(p);
      } else if (step < 0.8) {
        deliver(p, chance(rng_, 0.25));
      } else if (step < 0.9) {
        catch_up(p, pick(rng_, peers_.size()));
      } else if (!log_.empty()) {
        apply(p, log_[pick(rng_, log_.size())]);  // a stale duplicate
      }
    }
    // Deliveries may cause formatting cleanups that go out to peers already drained.
    for (bool again = true; again && !::testing::Test::HasFatalFailure();) {
      again = false;
      for (std::size_t p = 0; p < peers_.size() && !::testing::Test::HasFatalFailure(); ++p) {
        again = again || !peers_[p].inbox.empty();
        while (!peers_[p].inbox.empty()) deliver(p, chance(rng_, 0.1));
      }
    }
  }

  void check_converged() {
    std::optional<Json> json;
    std::optional<std::string> sv;
    for (auto& peer : peers_) {
      const Json state = oracle_.call({{"cmd", "state"}, {"doc", peer.js}});
      const Json peer_json = Json::parse(state["json"].get<std::string>());
      if (!json) json = peer_json;
      if (!sv) sv = state["sv"].get<std::string>();
      EXPECT_EQ(peer_json, *json);
      EXPECT_EQ(state["sv"].get<std::string>(), *sv);
      EXPECT_FALSE(state["pending"].get<bool>());
      if (workload_ == Workload::Text) {
        const std::string text = without_astral(text_content(state).dump());
        if (!text_state_) text_state_ = text;  // twins are compared exactly below
        EXPECT_EQ(text, *text_state_);
      }
      if (!peer.twin) continue;
      auto txn = peer.twin->read().value();
      EXPECT_FALSE(txn.has_pending());
      EXPECT_EQ(peer.twin->get_map("m").value().to_json(txn).value(), peer_json);
      if (workload_ == Workload::Text) {
        EXPECT_EQ(text_content(*peer.twin, txn), text_content(state));
      }
      EXPECT_EQ(to_hex(txn.encode_state_vector()), state["sv"].get<std::string>());
      EXPECT_EQ(to_hex(txn.encode_state_as_update()), state["update"].get<std::string>());
    }
  }

  // Applying any update again changes nothing.
  void check_idempotent() {
    for (auto& peer : peers_) {
      if (!peer.twin) continue;
      const auto before = peer.twin->read()->encode_state_as_update();
      for (const auto& update : log_) ASSERT_TRUE(peer.twin->apply_update(from_hex(update), "remote").has_value());
      EXPECT_EQ(to_hex(peer.twin->read()->encode_state_as_update()), to_hex(before));
    }
  }

 private:
  void broadcast(std::size_t from, const std::string& update) {
    log_.push_back(update);
    for (std::size_t p = 0; p < peers_.size(); ++p) {
      if (p != from) peers_[p].inbox.push_back(update);
    }
  }

  void edit(std::size_t p) {
    Peer& peer = peers_[p];
    const int transactions = 1 + static_cast<int>(pick(rng_, 2));
    if (workload_ == Workload::Text) {
      edit_text(p, transactions);
      return;
    }
    if (!peer.twin) {
      const Json answer = oracle_.call({{"cmd", "edit"}, {"doc", peer.js}, {"seed", rng_() % 1000000007}, {"transactions", transactions}});
      for (const auto& update : answer["updates"]) broadcast(p, update.get<std::string>());
      return;
    }
    std::vector<std::string> ours;
    auto subscription = peer.twin->observe_after_transaction([&](const Transaction& txn) {
      const auto update = txn.encode_update();
      if (!update.empty()) ours.push_back(to_hex(update));
    });
    Json transactions_json = Json::array();
    const Map root = peer.twin->get_map("m").value();
    for (int t = 0; t < transactions; ++t) {
      auto txn = peer.twin->transact("edit").value();
      Json ops = Json::array();
      for (std::size_t n = 1 + pick(rng_, 3); n > 0; --n) {
        Json op = random_edit(rng_, txn, root);
        if (!op.is_null()) ops.push_back(std::move(op));
      }
      transactions_json.push_back(std::move(ops));
    }
    const Json answer = oracle_.call({{"cmd", "ops"}, {"doc", peer.js}, {"transactions", transactions_json}});
    std::vector<std::string> theirs;
    for (const auto& update : answer["updates"]) theirs.push_back(update.get<std::string>());
    ASSERT_EQ(ours, theirs) << "local updates differ; ops " << transactions_json.dump();
    for (const auto& update : ours) broadcast(p, update);
    check_twin(p, "after a local edit");
  }

  // The oracle generates the ops and a twin replays them.
  void edit_text(std::size_t p, int transactions) {
    Peer& peer = peers_[p];
    const Json answer = oracle_.call({{"cmd", "tedit"}, {"doc", peer.js}, {"seed", rng_() % 1000000007}, {"transactions", transactions}});
    std::vector<std::string> theirs;
    for (const auto& update : answer["updates"]) theirs.push_back(update.get<std::string>());
    if (peer.twin) {
      std::vector<std::string> ours;
      auto subscription = peer.twin->observe_after_transaction([&](const Transaction& txn) {
        const auto update = txn.encode_update();
        if (!update.empty()) ours.push_back(to_hex(update));
      });
      for (const auto& ops : answer["ops"]) {
        auto txn = peer.twin->transact("edit").value();
        for (const auto& op : ops) {
          apply_text_op(*peer.twin, txn, op);
          if (::testing::Test::HasFatalFailure()) return;
        }
      }
      ASSERT_EQ(ours, theirs) << "local updates differ; ops " << answer["ops"].dump();
      check_twin(p, "after a local edit " + answer["ops"].dump());
    }
    for (const auto& update : theirs) broadcast(p, update);
  }

  // Formatting cleanups that the update caused are local updates of the peer, sent on.
  void apply(std::size_t p, const std::string& update) {
    Peer& peer = peers_[p];
    const Json answer = oracle_.call({{"cmd", "apply"}, {"doc", peer.js}, {"update", update}});
    std::vector<std::string> theirs;
    for (const auto& cleanup : answer["updates"]) theirs.push_back(cleanup.get<std::string>());
    if (peer.twin) {
      std::vector<std::string> ours;
      {
        auto subscription = collect_cleanups(*peer.twin, ours);
        const auto result = peer.twin->apply_update(from_hex(update), "remote");
        ASSERT_TRUE(result.has_value()) << message(result.error());
      }
      ASSERT_EQ(ours, theirs) << "cleanups differ after applying " << update;
      check_twin(p, "after applying " + update);
    }
    for (const auto& cleanup : theirs) broadcast(p, cleanup);
  }

  void deliver(std::size_t p, bool keep_a_copy) {
    auto& inbox = peers_[p].inbox;
    if (inbox.empty()) return;
    const std::size_t i = pick(rng_, inbox.size());
    const std::string update = inbox[i];
    if (!keep_a_copy) inbox.erase(inbox.begin() + static_cast<std::ptrdiff_t>(i));
    apply(p, update);
  }

  // Peer `to` receives what `from` has beyond its state vector.
  void catch_up(std::size_t to, std::size_t from) {
    if (to == from) return;
    const Json state = oracle_.call({{"cmd", "state"}, {"doc", peers_[to].js}});
    const std::string sv = state["sv"].get<std::string>();
    const std::string diff = oracle_.call({{"cmd", "diff"}, {"doc", peers_[from].js}, {"sv", sv}})["update"];
    if (peers_[from].twin) {
      const auto since = from_hex(sv);
      const auto ours = peers_[from].twin->read()->encode_state_as_update(std::span<const std::uint8_t>(since));
      ASSERT_EQ(to_hex(ours.value()), diff) << "diff since " << sv;
    }
    apply(to, diff);
  }

  void check_twin(std::size_t p, const std::string& when) {
    Peer& peer = peers_[p];
    const Json state = oracle_.call({{"cmd", "state"}, {"doc", peer.js}});
    auto txn = peer.twin->read().value();
    ASSERT_EQ(txn.has_pending(), state["pending"].get<bool>()) << when;
    ASSERT_EQ(to_hex(txn.encode_state_as_update()), state["update"].get<std::string>()) << when;
  }

  test::OraclePeer& oracle_;
  Workload workload_;
  std::optional<std::string> text_state_;
  Rng rng_;
  int base_;
  std::vector<Peer> peers_;
  std::vector<std::string> log_;
};

std::uint64_t env_or(const char* name, std::uint64_t fallback) {
  const char* value = std::getenv(name);
  return value == nullptr ? fallback : std::strtoull(value, nullptr, 10);
}

// The seeds to run: the one to replay, or as many as the variable asks from the first.
std::vector<std::uint64_t> seeds(const char* count_variable, std::uint64_t fallback) {
  if (std::getenv("CRDT_ORACLE_SEED") != nullptr) return {env_or("CRDT_ORACLE_SEED", 1)};
  std::vector<std::uint64_t> out(env_or(count_variable, fallback));
  std::iota(out.begin(), out.end(), env_or("CRDT_ORACLE_FIRST_SEED", 1));
  return out;
}

std::string trace(std::uint64_t seed) {
  std::printf("seed %llu\n", static_cast<unsigned long long>(seed));
  return "seed " + std::to_string(seed) + " (replay with CRDT_ORACLE_SEED=" + std::to_string(seed) + ")";
}

void run_seeds(Workload workload) {
  test::OraclePeer oracle;
  for (const std::uint64_t seed : seeds("CRDT_ORACLE_SEEDS", 60)) {
    SCOPED_TRACE(trace(seed));
    Exchange exchange(oracle, workload, seed, 3, 2);
    exchange.run(static_cast<int>(env_or("CRDT_ORACLE_ROUNDS", 80)));
    if (::testing::Test::HasFatalFailure()) return;
    exchange.check_converged();
    exchange.check_idempotent();
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(Differential, MapsConvergeWithYjs) { run_seeds(Workload::Maps); }

TEST(Differential, FormattedTextAndXmlConvergeWithYjs) { run_seeds(Workload::Text); }

struct Received {
  Json ours;
  Json theirs;
};

// A document here and one in Yjs, both of the given client and with their types declared
// first, apply the updates one transaction each and must agree after every one: on the
// cleanups they emit, the content and the full-state bytes (which hold what waits for
// dependencies).
Received receive(test::OraclePeer& oracle, int js, ClientId client, const std::vector<std::string>& updates) {
  oracle.call({{"cmd", "new"}, {"doc", js}, {"client", client}});
  Doc doc(client);
  EXPECT_TRUE(doc.get_text("t") && doc.get_xml_fragment("x") && doc.get_map("m"));
  Received out;
  for (std::size_t i = 0; i < updates.size() && !::testing::Test::HasFailure(); ++i) {
    SCOPED_TRACE("update " + std::to_string(i) + " " + updates[i]);
    std::vector<std::string> ours;
    {
      auto subscription = collect_cleanups(doc, ours);
      const auto applied = doc.apply_update(from_hex(updates[i]), "remote");
      EXPECT_TRUE(applied.has_value()) << message(applied.error());
    }
    const Json answer = oracle.call({{"cmd", "apply"}, {"doc", js}, {"update", updates[i]}});
    EXPECT_EQ(ours, answer["updates"].get<std::vector<std::string>>());
    const Json state = oracle.call({{"cmd", "state"}, {"doc", js}});
    auto txn = doc.read().value();
    out.ours = text_content(doc, txn);
    out.theirs = text_content(state);
    EXPECT_EQ(out.ours, out.theirs);
    EXPECT_EQ(txn.has_pending(), state["pending"].get<bool>());
    EXPECT_EQ(to_hex(txn.encode_state_vector()), state["sv"].get<std::string>());
    EXPECT_EQ(to_hex(txn.encode_state_as_update()), state["update"].get<std::string>());
  }
  return out;
}

// Documents that only receive: what three Yjs peers emitted while editing formatted text
// concurrently (their cleanups included) arrives in the order emitted, and again shuffled
// with duplicates. Each receiver must match a Yjs receiver fed alike after every update,
// and the two orders must end with the same content wherever Yjs's receivers do. Peers
// and receivers that cut a surrogate pair hold two U+FFFD where others keep the character:
// when Yjs's receivers differ only there, the orders are compared with every astral
// character written so.
void run_receivers(const char* only) {
  test::OraclePeer oracle;
  const auto sessions = seeds("CRDT_RECEIVER_SEEDS", 150);
  std::size_t orders_differ_in_yjs = 0;
  for (const std::uint64_t seed : sessions) {
    SCOPED_TRACE(trace(seed));
    Rng rng(seed);
    Json clients = Json::array();
    for (ClientId i = 0; i < 3; ++i) clients.push_back((i % 2 == 0 ? ClientId{1} << 40 : 0) + seed * 16 + i + 1);
    const auto updates = oracle.call({{"cmd", "session"}, {"seed", seed}, {"clients", clients}, {"steps", 60}, {"only", only}})["updates"]
                             .get<std::vector<std::string>>();
    std::vector<std::string> shuffled = updates;
    for (const auto& update : updates) {
      if (chance(rng, 0.2)) shuffled.push_back(update);
    }
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    const ClientId receiver = (ClientId{1} << 41) + seed;
    const Received in_order = receive(oracle, 0, receiver, updates);
    const Received reordered = receive(oracle, 1, receiver, shuffled);
    if (::testing::Test::HasFailure()) return;
    if (in_order.theirs == reordered.theirs) {
      EXPECT_EQ(in_order.ours, reordered.ours);
    } else if (without_astral(in_order.theirs.dump()) == without_astral(reordered.theirs.dump())) {
      EXPECT_EQ(without_astral(in_order.ours.dump()), without_astral(reordered.ours.dump()));
    } else {
      ++orders_differ_in_yjs;
    }
  }
  std::printf("%zu of %zu sessions end differently in Yjs across orders\n", orders_differ_in_yjs, sessions.size());
}

TEST(Receivers, FormattedTextEndsAsInYjsWhateverTheOrder) { run_receivers("text"); }

TEST(Receivers, FormattedXmlBlocksEndAsInYjsWhateverTheOrder) { run_receivers("xml"); }

// Peers clean up after a remote transaction only the formatting that a text received since
// the document declared it: a root that updates named first is a new text once declared.
// Two peers embolden parts of a text, a third deletes a character between them, which
// leaves an end of bold right before a start of bold.
TEST(Receivers, CleanUpOnlyFormattingReceivedSinceTheTextWasDeclared) {
  test::OraclePeer oracle;
  auto ops = [&](int js, const Json& op) {
    return oracle.call({{"cmd", "tops"}, {"doc", js}, {"transactions", Json::array({Json::array({op})})}})["updates"][0]
        .get<std::string>();
  };
  oracle.call({{"cmd", "new"}, {"doc", 0}, {"client", 1}});
  const std::string base = ops(0, {{"op", "insert"}, {"target", "t"}, {"index", 0}, {"text", "abcdef"}, {"attrs", Json::array()}});
  const Json bold = Json::array({Json::array({"bold", true})});
  const Json edits[] = {{{"op", "format"}, {"target", "t"}, {"index", 0}, {"length", 2}, {"attrs", bold}},
                        {{"op", "format"}, {"target", "t"}, {"index", 3}, {"length", 2}, {"attrs", bold}},
                        {{"op", "delete"}, {"target", "t"}, {"index", 2}, {"length", 1}}};
  std::vector<std::string> updates{base};
  for (int i = 0; i < 3; ++i) {
    oracle.call({{"cmd", "new"}, {"doc", i + 1}, {"client", i + 2}});
    oracle.call({{"cmd", "apply"}, {"doc", i + 1}, {"update", base}});
    updates.push_back(ops(i + 1, edits[i]));
  }
  for (const bool declared_first : {true, false}) {
    SCOPED_TRACE(declared_first ? "declared first" : "declared after the formatting");
    oracle.call({{"cmd", "new"}, {"doc", 9}, {"client", 9}, {"declared", declared_first}});
    Doc doc(9);
    if (declared_first) {
      ASSERT_TRUE(doc.get_text("t"));
    }
    std::vector<std::string> cleanups;
    for (const auto& update : updates) {
      if (update == updates.back()) {
        ASSERT_TRUE(doc.get_text("t") && doc.get_xml_fragment("x") && doc.get_map("m"));
        oracle.call({{"cmd", "state"}, {"doc", 9}});
      }
      std::vector<std::string> ours;
      {
        auto subscription = collect_cleanups(doc, ours);
        ASSERT_TRUE(doc.apply_update(from_hex(update), "remote").has_value());
      }
      const auto theirs = oracle.call({{"cmd", "apply"}, {"doc", 9}, {"update", update}})["updates"].get<std::vector<std::string>>();
      ASSERT_EQ(ours, theirs) << update;
      cleanups.insert(cleanups.end(), ours.begin(), ours.end());
    }
    EXPECT_EQ(cleanups.empty(), !declared_first);
    const Json state = oracle.call({{"cmd", "state"}, {"doc", 9}});
    auto txn = doc.read().value();
    EXPECT_EQ(text_content(doc, txn), text_content(state));
    EXPECT_EQ(to_hex(txn.encode_state_as_update()), state["update"].get<std::string>());
  }
}

}  // namespace
}  // namespace crdt
