#pragma once
// Shared types as handles, and the map: keys whose last write wins, resolved by the client
// id when writes are concurrent.
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include <crdt/any.hpp>
#include <crdt/error.hpp>
#include <crdt/transaction.hpp>
#include <crdt/type_ref.hpp>

namespace crdt {

struct Branch;
class Map;
class Array;
class Text;
class XmlFragment;
class XmlElement;
class XmlText;

// A handle to a shared type of any kind. Handles stay valid while the document lives; a
// type whose content was deleted reads as empty.
class SharedType {
 public:
  explicit SharedType(Branch* branch) : branch_(branch) {}

  // None for a root that an update named before the document declared it.
  [[nodiscard]] std::optional<wire::TypeRef> kind() const;
  [[nodiscard]] std::optional<Map> as_map() const;
  // The type as one of its kind, none when it is of another; an XML element and an XML
  // text are also a fragment and a text.
  [[nodiscard]] std::optional<Array> as_array() const;
  [[nodiscard]] std::optional<Text> as_text() const;
  [[nodiscard]] std::optional<XmlFragment> as_xml_fragment() const;
  [[nodiscard]] std::optional<XmlElement> as_xml_element() const;
  [[nodiscard]] std::optional<XmlText> as_xml_text() const;
  bool operator==(const SharedType&) const = default;

 protected:
  friend struct detail::Access;
  Branch* branch_;
};

// A nested document: only its identity and options travel in this document.
struct SubDoc {
  std::string guid;
  Any options;
  bool operator==(const SubDoc&) const = default;
};

// What a map key holds.
using Value = std::variant<Any, SharedType, SubDoc>;

// A map to be created as the value of a key, with its initial entries in order.
class MapPrelim {
 public:
  struct Entry;
  // A repeated key keeps its first place and takes the new value.
  MapPrelim& set(std::string key, Any value);
  MapPrelim& set(std::string key, MapPrelim map);
  [[nodiscard]] const std::vector<Entry>& entries() const { return entries_; }

 private:
  Entry& slot(std::string key);
  std::vector<Entry> entries_;
};

struct MapPrelim::Entry {
  std::string key;
  std::variant<Any, MapPrelim> value;
};

class Map : public SharedType {
 public:
  explicit Map(Branch* branch) : SharedType(branch) {}

  // A byte array becomes binary content, every other value plain content.
  void set(Transaction& txn, const std::string& key, Any value);
  // Creates a nested map under the key and returns it.
  Map insert_map(Transaction& txn, const std::string& key, const MapPrelim& prelim = {});
  // Creates an empty XML fragment (an array) under the key and returns it; xml.hpp
  // (array.hpp) declares the type.
  XmlFragment insert_xml_fragment(Transaction& txn, const std::string& key);
  Array insert_array(Transaction& txn, const std::string& key);
  // False when the key holds nothing.
  bool remove(Transaction& txn, std::string_view key);

  // None when the key is absent or deleted.
  [[nodiscard]] std::optional<Value> get(const TransactionView& txn, std::string_view key) const;
  // The nested map under the key, none when the key holds anything else.
  [[nodiscard]] std::optional<Map> get_map(const TransactionView& txn, std::string_view key) const;
  [[nodiscard]] bool contains(const TransactionView& txn, std::string_view key) const;
  [[nodiscard]] std::size_t size(const TransactionView& txn) const;
  // Live entries, keys in the order they were first written.
  [[nodiscard]] std::vector<std::pair<std::string, Value>> entries(const TransactionView& txn) const;
  // Nested maps become objects, plain values their JSON view (to_json of any.hpp).
  [[nodiscard]] std::expected<nlohmann::json, Error> to_json(const TransactionView& txn) const;
};

// The root map of the name when the document has one, without creating it (unlike
// Doc::get_map): none when no root of the name exists or it is a root of another kind. A
// root that only peers' updates named so far reads as a map.
[[nodiscard]] std::optional<Map> find_root_map(const TransactionView& txn, std::string_view name);

// The JSON view of a value; types of kinds without a JSON view give null.
[[nodiscard]] std::expected<nlohmann::json, Error> to_json(const TransactionView& txn, const Value& value);

}  // namespace crdt
