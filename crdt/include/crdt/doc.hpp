#pragma once
// A document: root types by name, the store of everything ever written, and the
// transactions through which it is read and changed.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include <crdt/array.hpp>
#include <crdt/error.hpp>
#include <crdt/event.hpp>
#include <crdt/id.hpp>
#include <crdt/map.hpp>
#include <crdt/text.hpp>
#include <crdt/xml.hpp>
#include <crdt/transaction.hpp>

namespace crdt {

namespace detail {
struct Observers;
}

// Ends an observation when destroyed.
class Subscription {
 public:
  Subscription() = default;
  Subscription(std::weak_ptr<detail::Observers> observers, std::uint64_t id)
      : observers_(std::move(observers)), id_(id) {}
  Subscription(Subscription&& other) noexcept = default;
  Subscription& operator=(Subscription&& other) noexcept;
  ~Subscription();

 private:
  void release();
  std::weak_ptr<detail::Observers> observers_;
  std::uint64_t id_ = 0;
};

class Doc {
 public:
  // The client id under which this document's own writes are recorded; below 2^53.
  explicit Doc(ClientId client_id);
  Doc(Doc&&) noexcept;
  Doc& operator=(Doc&&) noexcept;
  ~Doc();

  [[nodiscard]] ClientId client_id() const;

  // The root map of the name, created when first asked for; fails when the name is a
  // root of another kind.
  [[nodiscard]] std::expected<Map, Error> get_map(std::string_view name);
  // The root text of the name, as get_map.
  [[nodiscard]] std::expected<Text, Error> get_text(std::string_view name);
  [[nodiscard]] std::expected<XmlFragment, Error> get_xml_fragment(std::string_view name);
  [[nodiscard]] std::expected<Array, Error> get_array(std::string_view name);

  // Whether a write transaction can open now: no transaction of either kind is open.
  [[nodiscard]] bool can_write() const;
  [[nodiscard]] std::expected<Transaction, Error> transact(Origin origin = {});
  // Fails while a write transaction is open.
  [[nodiscard]] std::expected<ReadTransaction, Error> read() const;

  // Applies a peer's update in a transaction of its own.
  [[nodiscard]] std::expected<void, Error> apply_update(std::span<const std::uint8_t> update, Origin origin = {});

  // Runs after every committed write transaction, with the committed transaction.
  [[nodiscard]] Subscription observe_after_transaction(std::function<void(const Transaction&)> callback);
  // Runs in every write transaction's commit before deleted content is collected and
  // before the other observers; the transaction may not be read for its update yet.
  // Deleted items marked `keep` here survive the collection.
  [[nodiscard]] Subscription observe_before_cleanup(std::function<void(const Transaction&)> callback);
  // Runs after every committed write transaction that changed the type or a type below it,
  // before the after-transaction observers.
  [[nodiscard]] Subscription observe_deep(const SharedType& type, DeepObserver callback);

 private:
  std::unique_ptr<detail::DocState> state_;
};

}  // namespace crdt
