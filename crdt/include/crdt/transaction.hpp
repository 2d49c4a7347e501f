#pragma once
// Transactions: every read and write of a document happens inside one. A write transaction
// commits when it ends; then deleted content is collected, neighbouring structs are joined
// and the document's after-transaction observers run.
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include <crdt/delete_set.hpp>
#include <crdt/error.hpp>
#include <crdt/state_vector.hpp>

namespace crdt {

namespace detail {
struct Access;
struct DocState;
struct TransactionState;
}  // namespace detail

// Who made a transaction: nobody, a name, or the identity of an object.
class Origin {
 public:
  Origin() = default;
  Origin(std::string name) : value_(std::move(name)) {}
  Origin(const char* name) : value_(std::string(name)) {}
  static Origin object(const void* identity) {
    Origin out;
    out.value_ = identity;
    return out;
  }

  [[nodiscard]] bool empty() const { return std::holds_alternative<std::monostate>(value_); }
  [[nodiscard]] const std::string* name() const { return std::get_if<std::string>(&value_); }
  [[nodiscard]] const void* identity() const {
    const auto* p = std::get_if<const void*>(&value_);
    return p == nullptr ? nullptr : *p;
  }
  bool operator==(const Origin&) const = default;

 private:
  std::variant<std::monostate, std::string, const void*> value_;
};

// What both kinds of transaction can read.
class TransactionView {
 public:
  [[nodiscard]] StateVector state_vector() const;
  [[nodiscard]] std::vector<std::uint8_t> encode_state_vector() const;
  // The document's content beyond the state vector (all of it for an empty one), with
  // every deletion it knows: the update a peer at that state needs.
  [[nodiscard]] std::vector<std::uint8_t> encode_state_as_update(const StateVector& since = {}) const;
  [[nodiscard]] std::expected<std::vector<std::uint8_t>, Error> encode_state_as_update(
      std::span<const std::uint8_t> encoded_since) const;
  // Whether content from peers waits for dependencies that have not arrived.
  [[nodiscard]] bool has_pending() const;

 protected:
  friend struct detail::Access;
  explicit TransactionView(detail::DocState* doc) : doc_(doc) {}
  detail::DocState* doc_;
};

// A read-only view; several may be open at once, none beside a write transaction.
class ReadTransaction : public TransactionView {
 public:
  explicit ReadTransaction(detail::DocState* doc);
  ReadTransaction(ReadTransaction&& other) noexcept;
  ReadTransaction& operator=(ReadTransaction&&) = delete;
  ~ReadTransaction();
};

class Transaction : public TransactionView {
 public:
  Transaction(detail::DocState* doc, Origin origin);
  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&&) = delete;
  ~Transaction();

  // Applies a version-1 update from a peer. Structs whose dependencies are missing wait in
  // the document until they arrive. Nothing is applied when the bytes do not decode.
  [[nodiscard]] std::expected<void, Error> apply_update(std::span<const std::uint8_t> update);

  // Ends the transaction; later calls do nothing.
  void commit();

  [[nodiscard]] const Origin& origin() const;
  // False once the transaction applied an update from a peer.
  [[nodiscard]] bool is_local() const;
  [[nodiscard]] const StateVector& before_state() const;
  // Set by the commit.
  [[nodiscard]] const StateVector& after_state() const;
  // What this transaction deleted.
  [[nodiscard]] const DeleteSet& delete_set() const;
  // What this transaction added and deleted, as an update for peers (empty when it changed
  // nothing). Meaningful once committed, in after-transaction observers.
  [[nodiscard]] std::vector<std::uint8_t> encode_update() const;

 private:
  friend struct detail::Access;
  std::unique_ptr<detail::TransactionState> state_;
};

}  // namespace crdt
