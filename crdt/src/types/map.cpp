/*
 * Reads and writes a shared map through the current item of each key. Setting a key inserts a new
 * item and removing it deletes the current one, whose entry stays in the branch, so reads must
 * check the deleted flag. Lookups by key first fetch the document's own copy of the key, because
 * the branch compares keys by address. JSON conversion recurses between map_json and value_json,
 * which pass the depth down and the first error back up.
 */
#include <crdt/map.hpp>

#include "structs/block.hpp"
#include "types/branch.hpp"
#include "utils/doc_state.hpp"
#include "structs/integrate.hpp"
#include "types/sequence.hpp"

namespace crdt {

namespace {

// Nested types deeper than this below the converted one are refused by to_json.
constexpr std::size_t kMaxJsonDepth = 256;

// The value an item shows: the last unit of its content.
std::optional<Value> item_value(const Item& item) {
  auto values = detail::content_values(item.content);
  if (values.empty()) return std::nullopt;
  return std::move(values.back());
}

const Item* live_item(const detail::DocState& doc, const Branch& branch, std::string_view key) {
  // A key that no item has had gives a null copy, which matches no entry, so the lookup ends in
  // none without adding the key to the document.
  const Item* item = branch.map.find(doc.store.arena().find_key(key));
  return item == nullptr || item->deleted ? nullptr : item;
}

std::expected<nlohmann::json, Error> value_json(const Value& value, std::size_t depth);

std::expected<nlohmann::json, Error> map_json(const Branch& branch, std::size_t depth) {
  // The converted map is at depth 0, so maps down to 256 levels below it pass and one at 257 is
  // refused.
  if (depth > kMaxJsonDepth) return std::unexpected(Error::NestingTooDeep);
  auto out = nlohmann::json::object();
  std::optional<Error> failure;
  branch.map.for_each([&](const std::string& key, const Item* item) {
    // for_each cannot stop early, so after a failure the remaining visits do nothing and the
    // partly filled object is dropped.
    if (failure || item->deleted) return;
    const auto value = item_value(*item);
    if (!value) return;
    auto json = value_json(*value, depth + 1);
    if (!json) {
      failure = json.error();
      return;
    }
    out[key] = std::move(*json);
  });
  if (failure) return std::unexpected(*failure);
  return out;
}

std::expected<nlohmann::json, Error> value_json(const Value& value, std::size_t depth) {
  if (const auto* any = std::get_if<Any>(&value)) return crdt::to_json(*any);
  if (const auto* type = std::get_if<SharedType>(&value)) {
    // The depth passes unchanged here, as map_json already added one for the nested value. Shared
    // types other than maps come out as null.
    if (type->kind() == wire::TypeRef::Map) return map_json(*detail::Access::branch(*type), depth);
  }
  return nlohmann::json(nullptr);
}

}  // namespace

std::optional<wire::TypeRef> SharedType::kind() const { return branch_->kind; }

std::optional<Map> SharedType::as_map() const {
  if (branch_->kind != wire::TypeRef::Map) return std::nullopt;
  return Map(branch_);
}

// Setting a key again reuses its entry and its place in the order, so insert_map writes each key
// once, with the last value given. A new entry starts with an empty Any, which both set overloads
// overwrite at once.
MapPrelim::Entry& MapPrelim::slot(std::string key) {
  for (auto& entry : entries_) {
    if (entry.key == key) return entry;
  }
  return entries_.emplace_back(Entry{std::move(key), Any{}});
}

MapPrelim& MapPrelim::set(std::string key, Any value) {
  slot(std::move(key)).value = std::move(value);
  return *this;
}

MapPrelim& MapPrelim::set(std::string key, MapPrelim map) {
  slot(std::move(key)).value = std::move(map);
  return *this;
}

void Map::set(Transaction& txn, const std::string& key, Any value) {
  Content content;
  if (auto* bytes = std::get_if<Bytes>(&value.value())) {
    content = BinaryContent{*bytes};
  } else {
    AnyContent one;
    // One value makes an item of a single unit, which item_value then returns as the last.
    one.values.push_back(std::move(value));
    content = std::move(one);
  }
  detail::insert_map_item(detail::Access::state(txn), branch_, key, std::move(content));
}

Map Map::insert_map(Transaction& txn, const std::string& key, const MapPrelim& prelim) {
  Item* item =
      detail::insert_map_item(detail::Access::state(txn), branch_, key, TypeContent(wire::TypeRef::Map));
  // The item goes in first, since its content holds the branch that the entries are written to.
  // Inner prelims repeat the same steps on the nested map.
  Map nested(std::get<TypeContent>(item->content).branch());
  for (const auto& entry : prelim.entries()) {
    if (const auto* value = std::get_if<Any>(&entry.value)) {
      nested.set(txn, entry.key, *value);
    } else {
      nested.insert_map(txn, entry.key, std::get<MapPrelim>(entry.value));
    }
  }
  return nested;
}

bool Map::remove(Transaction& txn, std::string_view key) {
  Item* item = branch_->map.find(detail::Access::state(txn).doc->store.arena().find_key(key));
  // Removing an absent or already deleted key changes nothing and returns false.
  if (item == nullptr || item->deleted) return false;
  detail::delete_item(detail::Access::state(txn), item);
  return true;
}

std::optional<Value> Map::get(const TransactionView& txn, std::string_view key) const {
  const Item* item = live_item(detail::Access::doc(txn), *branch_, key);
  return item == nullptr ? std::nullopt : item_value(*item);
}

std::optional<Map> Map::get_map(const TransactionView& txn, std::string_view key) const {
  const auto value = get(txn, key);
  const auto* type = value ? std::get_if<SharedType>(&*value) : nullptr;
  // None for a missing key, a plain value, or a shared type that is not a map.
  return type == nullptr ? std::nullopt : type->as_map();
}

bool Map::contains(const TransactionView& txn, std::string_view key) const { return get(txn, key).has_value(); }

// Builds the whole list of entries to count them, because the branch's own size also includes keys
// whose item was deleted.
std::size_t Map::size(const TransactionView& txn) const { return entries(txn).size(); }

std::vector<std::pair<std::string, Value>> Map::entries(const TransactionView&) const {
  std::vector<std::pair<std::string, Value>> out;
  branch_->map.for_each([&](const std::string& key, const Item* item) {
    if (item->deleted) return;
    if (auto value = item_value(*item)) out.emplace_back(key, std::move(*value));
  });
  return out;
}

std::expected<nlohmann::json, Error> Map::to_json(const TransactionView&) const { return map_json(*branch_, 0); }

std::optional<Map> find_root_map(const TransactionView& txn, std::string_view name) {
  const auto& roots = detail::Access::doc(txn).roots;
  const auto it = roots.find(name);
  // A root that has no kind yet is accepted as a map; only one known to be of another kind is
  // refused. A missing root is not created.
  if (it == roots.end() || (it->second->kind && *it->second->kind != wire::TypeRef::Map)) return std::nullopt;
  return Map(it->second);
}

std::expected<nlohmann::json, Error> to_json(const TransactionView&, const Value& value) {
  return value_json(value, 0);
}

}  // namespace crdt
