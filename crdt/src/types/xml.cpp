/*
 * Creates and edits XML fragments, elements and texts and turns them into markup. A handle wraps a
 * branch: its list holds the children, and an element's attributes are map entries of the same
 * branch, reached through a temporary Map. Writing out is recursive: value_string picks the
 * to_string that fits a child, and that in turn calls value_string for the children below it.
 * Attributes and formatting are sorted by name on the way, so the output does not depend on the
 * order they are stored in.
 */
#include <crdt/xml.hpp>

#include <algorithm>

#include "structs/block.hpp"
#include "types/branch.hpp"
#include "utils/doc_state.hpp"
#include "structs/integrate.hpp"
#include "types/sequence.hpp"
#include <varkel_base/try.hpp>

namespace crdt {

namespace {

// A value as the peers' language turns it into a string.
std::string js_string(const Any& value) {
  if (const auto* s = value.get_if<std::string>()) return *s;
  if (value.is<Undefined>()) return "undefined";
  if (const auto* d = value.get_if<double>()) {
    // NaN and the infinities are spelled out here, so stringify receives only finite doubles.
    if (std::isnan(*d)) return "NaN";
    if (std::isinf(*d)) return *d > 0 ? "Infinity" : "-Infinity";
    return stringify(value);
  }
  if (const auto* array = value.get_if<AnyArray>()) {
    std::string out;
    for (std::size_t i = 0; i < array->size(); ++i) {
      if (i > 0) out += ',';
      const Any& element = (*array)[i];
      // Null and undefined leave their place empty but keep the comma: the array "a", null, "b"
      // gives "a,,b". Nested arrays recurse and so flatten into one comma-separated list.
      if (!element.is<Undefined>() && !element.is<std::nullptr_t>()) out += js_string(element);
    }
    return out;
  }
  if (const auto* bytes = value.get_if<Bytes>()) {
    std::string out;
    // Bytes are listed in decimal, as an array of numbers would be: 1 and 255 give "1,255".
    for (std::size_t i = 0; i < bytes->size(); ++i) out += (i > 0 ? "," : "") + std::to_string((*bytes)[i]);
    return out;
  }
  if (value.is<AnyObject>()) return "[object Object]";
  return stringify(value);  // null, booleans, big integers
}

std::string value_string(const TransactionView& txn, const Value& value) {
  if (const auto* any = std::get_if<Any>(&value)) return js_string(*any);
  if (const auto* type = std::get_if<SharedType>(&value)) {
    // The element test has to come before the fragment test, because as_xml_fragment accepts
    // elements too; the other way round an element would lose its tag and attributes.
    if (const auto element = type->as_xml_element()) return element->to_string(txn);
    if (const auto text = type->as_xml_text()) return text->to_string(txn);
    if (const auto fragment = type->as_xml_fragment()) return fragment->to_string(txn);
  }
  return "[object Object]";
}

// The members a value spreads into when iterated by key: an object's members, a string's
// or an array's elements by index, nothing for other values.
std::vector<std::pair<std::string, std::string>> spread(const Any& value) {
  std::vector<std::pair<std::string, std::string>> out;
  if (const auto* object = value.get_if<AnyObject>()) {
    for (const auto& member : object->members()) out.emplace_back(member.key, js_string(member.value));
  } else if (const auto* s = value.get_if<std::string>()) {
    // Indices count UTF-16 units, as the peers' strings do, so a character beyond U+FFFF takes two
    // indices and each half is converted by itself.
    const std::u16string units = lib0::to_utf16(*s);
    for (std::size_t i = 0; i < units.size(); ++i) {
      out.emplace_back(std::to_string(i), lib0::to_utf8(std::u16string_view(units).substr(i, 1)));
    }
  } else if (const auto* array = value.get_if<AnyArray>()) {
    for (std::size_t i = 0; i < array->size(); ++i) out.emplace_back(std::to_string(i), js_string((*array)[i]));
  }
  return out;
}

std::string lower_ascii(std::string text) {
  // Only the ASCII capitals change. The bytes of a multi-byte UTF-8 character lie outside that
  // range, so other letters pass through whole.
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

std::optional<XmlFragment> SharedType::as_xml_fragment() const {
  // An element counts as a fragment as well, which gives access to its children. A root whose kind
  // was never declared differs from both kinds and yields nothing.
  if (branch_->kind != wire::TypeRef::XmlFragment && branch_->kind != wire::TypeRef::XmlElement) return std::nullopt;
  return XmlFragment(branch_);
}

std::optional<XmlElement> SharedType::as_xml_element() const {
  if (branch_->kind != wire::TypeRef::XmlElement) return std::nullopt;
  return XmlElement(branch_);
}

std::optional<XmlText> SharedType::as_xml_text() const {
  if (branch_->kind != wire::TypeRef::XmlText) return std::nullopt;
  return XmlText(branch_);
}

XmlFragment Map::insert_xml_fragment(Transaction& txn, const std::string& key) {
  Item* item =
      detail::insert_map_item(detail::Access::state(txn), branch_, key, TypeContent(wire::TypeRef::XmlFragment));
  // The content passed in names only the kind; the branch is read back from the content of the
  // inserted item.
  return XmlFragment(std::get<TypeContent>(item->content).branch());
}

std::expected<XmlElement, Error> XmlFragment::insert_element(Transaction& txn, std::uint64_t index,
                                                            std::string_view name) {
  std::vector<Content> contents;
  contents.emplace_back(TypeContent(wire::TypeRef::XmlElement, std::string(name)));
  // A failed insert returns its error here, so front() is reached only after the one content was
  // placed.
  const auto items = VARKEL_TRY(detail::list_insert(detail::Access::state(txn), branch_, index, std::move(contents)));
  return XmlElement(std::get<TypeContent>(items.front()->content).branch());
}

std::expected<XmlText, Error> XmlFragment::insert_text(Transaction& txn, std::uint64_t index) {
  std::vector<Content> contents;
  contents.emplace_back(TypeContent(wire::TypeRef::XmlText));
  const auto items = VARKEL_TRY(detail::list_insert(detail::Access::state(txn), branch_, index, std::move(contents)));
  return XmlText(std::get<TypeContent>(items.front()->content).branch());
}

std::expected<void, Error> XmlFragment::remove_range(Transaction& txn, std::uint64_t index, std::uint64_t length) {
  return detail::list_delete(detail::Access::state(txn), branch_, index, length);
}

std::uint64_t XmlFragment::length(const TransactionView&) const { return branch_->length; }

std::optional<Value> XmlFragment::get(const TransactionView&, std::uint64_t index) const {
  return detail::list_value(*branch_, index);
}

std::vector<Value> XmlFragment::children(const TransactionView&) const { return detail::list_values(*branch_); }

std::string XmlFragment::to_string(const TransactionView& txn) const {
  std::string out;
  for (const auto& child : children(txn)) out += value_string(txn, child);
  return out;
}

const std::string& XmlElement::node_name() const {
  // The function returns a reference, so a branch without a name needs an empty string that
  // outlives the call.
  static const std::string kNone;
  return branch_->node_name() ? *branch_->node_name() : kNone;
}

void XmlElement::set_attribute(Transaction& txn, const std::string& key, std::string value) {
  Map(branch_).set(txn, key, Any{std::move(value)});
}

std::optional<Value> XmlElement::get_attribute(const TransactionView& txn, std::string_view key) const {
  return Map(branch_).get(txn, key);
}

bool XmlElement::remove_attribute(Transaction& txn, std::string_view key) { return Map(branch_).remove(txn, key); }

std::vector<std::pair<std::string, Value>> XmlElement::attributes(const TransactionView& txn) const {
  return Map(branch_).entries(txn);
}

std::string XmlElement::to_string(const TransactionView& txn) const {
  auto attrs = attributes(txn);
  // The order is that of the key's bytes, so capitals come before small letters.
  std::sort(attrs.begin(), attrs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // Only the written tag is lower-cased: node_name and the attribute keys keep their case.
  const std::string name = lower_ascii(node_name());
  std::string out = "<" + name;
  for (const auto& [key, value] : attrs) out += " " + key + "=\"" + value_string(txn, value) + "\"";
  // The base class writes the children. An element without children still gets both an opening and
  // a closing tag.
  return out + ">" + XmlFragment::to_string(txn) + "</" + name + ">";
}

std::string XmlText::to_string(const TransactionView& txn) const {
  std::string out;
  // Each run of the delta opens and closes its own tags, even when its neighbour has the same
  // formatting.
  for (const auto& op : to_delta(txn)) {
    // One entry for each formatting attribute of the run: the tag's name and the tag's own
    // attributes. A format whose value is true spreads into nothing and gives a bare tag, while an
    // object with a member href gives a tag with that attribute.
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> nodes;
    for (const auto& member : op.attributes.members()) {
      auto attrs = spread(member.value);
      // The keys compare as text, also where they are indices: "10" comes before "2".
      std::sort(attrs.begin(), attrs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      nodes.emplace_back(member.key, std::move(attrs));
    }
    // Formats nest in the order of their names, the first one outermost.
    std::sort(nodes.begin(), nodes.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [name, attrs] : nodes) {
      out += "<" + name;
      for (const auto& [key, value] : attrs) out += " " + key + "=\"" + value + "\"";
      out += ">";
    }
    if (const auto* text = std::get_if<std::string>(&op.insert)) {
      out += *text;
    } else if (const auto* embed = std::get_if<Any>(&op.insert)) {
      out += js_string(*embed);
    } else {
      // The insert is text, a plain value or a shared type; with the first two ruled out, std::get
      // finds the third.
      out += value_string(txn, std::get<SharedType>(op.insert));
    }
    // Closing runs backwards so that the tags nest: with bold and italic opened in that order,
    // italic closes first.
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) out += "</" + it->first + ">";
  }
  return out;
}

}  // namespace crdt
