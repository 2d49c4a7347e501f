#pragma once
// Formatted text: a sequence of UTF-16 code units with formatting items between them. A
// formatting item sets (or, holding null, clears) one attribute for the text after it.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include <crdt/any.hpp>
#include <crdt/error.hpp>
#include <crdt/map.hpp>
#include <crdt/transaction.hpp>

namespace crdt {

// Formatting attributes by key. A null value stands for no attribute; undefined counts as
// null.
using Attributes = AnyObject;

// One run of the text: characters, an embedded value or an embedded type, with the
// attributes in effect.
struct Delta {
  std::variant<std::string, Any, SharedType> insert;
  Attributes attributes;
  [[nodiscard]] bool is_embed() const { return !std::holds_alternative<std::string>(insert); }
  bool operator==(const Delta&) const = default;
};

class Text : public SharedType {
 public:
  explicit Text(Branch* branch) : SharedType(branch) {}

  // Inserts UTF-8 text at a UTF-16 offset. Without attributes the text takes the
  // formatting in effect there; with attributes it takes exactly those.
  [[nodiscard]] std::expected<void, Error> insert(Transaction& txn, std::uint64_t index, std::string_view text,
                                                  const std::optional<Attributes>& attributes = std::nullopt);
  // Inserts a value that counts as one unit, with exactly the given attributes.
  [[nodiscard]] std::expected<void, Error> insert_embed(Transaction& txn, std::uint64_t index, const Any& embed,
                                                        const Attributes& attributes = {});
  [[nodiscard]] std::expected<void, Error> remove_range(Transaction& txn, std::uint64_t index, std::uint64_t length);
  // Sets the attributes over the range; a null value removes that attribute.
  [[nodiscard]] std::expected<void, Error> format(Transaction& txn, std::uint64_t index, std::uint64_t length,
                                                  const Attributes& attributes);

  // In UTF-16 code units; an embed counts one.
  [[nodiscard]] std::uint64_t length(const TransactionView& txn) const;
  // The characters without embeds.
  [[nodiscard]] std::string to_string(const TransactionView& txn) const;
  // Runs in order. A run ends wherever a formatting item stands, also one that changes
  // nothing, as the peers' deltas do.
  [[nodiscard]] std::vector<Delta> to_delta(const TransactionView& txn) const;
};

// A delta as the peers write it: [{"insert": ..., "attributes": {...}}, ...]; an embedded
// type as null.
[[nodiscard]] nlohmann::json delta_json(const std::vector<Delta>& delta);

}  // namespace crdt
