#pragma once
// XML types: a fragment is a list of XML elements and XML texts; an element is a fragment
// with a node name and string attributes; an XML text is formatted text.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <crdt/error.hpp>
#include <crdt/map.hpp>
#include <crdt/text.hpp>
#include <crdt/transaction.hpp>

namespace crdt {

class XmlElement;
class XmlText;

class XmlFragment : public SharedType {
 public:
  explicit XmlFragment(Branch* branch) : SharedType(branch) {}

  [[nodiscard]] std::expected<XmlElement, Error> insert_element(Transaction& txn, std::uint64_t index,
                                                               std::string_view name);
  [[nodiscard]] std::expected<XmlText, Error> insert_text(Transaction& txn, std::uint64_t index);
  [[nodiscard]] std::expected<void, Error> remove_range(Transaction& txn, std::uint64_t index, std::uint64_t length);

  [[nodiscard]] std::uint64_t length(const TransactionView& txn) const;
  // The child at the index; a peer may have put any value there.
  [[nodiscard]] std::optional<Value> get(const TransactionView& txn, std::uint64_t index) const;
  [[nodiscard]] std::vector<Value> children(const TransactionView& txn) const;
  // The children as XML text, formatting of texts as nested elements.
  [[nodiscard]] std::string to_string(const TransactionView& txn) const;
};

class XmlElement : public XmlFragment {
 public:
  explicit XmlElement(Branch* branch) : XmlFragment(branch) {}

  [[nodiscard]] const std::string& node_name() const;
  void set_attribute(Transaction& txn, const std::string& key, std::string value);
  // None when absent; a peer may have stored a value other than a string.
  [[nodiscard]] std::optional<Value> get_attribute(const TransactionView& txn, std::string_view key) const;
  // False when the attribute is absent.
  bool remove_attribute(Transaction& txn, std::string_view key);
  // Attributes in the order they were first set.
  [[nodiscard]] std::vector<std::pair<std::string, Value>> attributes(const TransactionView& txn) const;
  // <name key="value" ...>children</name>, keys sorted.
  [[nodiscard]] std::string to_string(const TransactionView& txn) const;
};

class XmlText : public Text {
 public:
  explicit XmlText(Branch* branch) : Text(branch) {}
  // The runs in order, each formatted run wrapped in one element per attribute, named by
  // the key and carrying the value's members as attributes.
  [[nodiscard]] std::string to_string(const TransactionView& txn) const;
};

}  // namespace crdt
