/*
 * Provides the public document handle: root types by name, transactions, updates and observers,
 * all working on the one DocState it owns. A write needs the document free of other transactions,
 * while a read needs only that no write is open. Subscriptions hold the observer lists weakly and
 * remove their own entry when they end.
 */
#include <crdt/doc.hpp>

#include <algorithm>

#include "structs/integrate.hpp"
#include "utils/doc_state.hpp"
#include <varkel_base/try.hpp>

namespace crdt {

Subscription& Subscription::operator=(Subscription&& other) noexcept {
  if (this != &other) {
    // The old registration has to go first: once observers_ is overwritten, nothing could remove
    // its callback any more. The self check above keeps an assignment to itself from ending the
    // subscription.
    release();
    // The move empties the other's pointer, so its later release finds nothing and the copied id
    // does no harm.
    observers_ = std::move(other.observers_);
    id_ = other.id_;
  }
  return *this;
}

Subscription::~Subscription() { release(); }

void Subscription::release() {
  // The lock fails once the observer lists are gone, and then there is nothing left to remove.
  if (const auto observers = observers_.lock()) {
    // The three lists draw their ids from one counter, so an id matches a single entry and the
    // subscription need not know which list holds it.
    std::erase_if(observers->after_transaction, [&](const auto& entry) { return entry.first == id_; });
    std::erase_if(observers->before_cleanup, [&](const auto& entry) { return entry.first == id_; });
    std::erase_if(observers->deep, [&](const auto& entry) { return entry.id == id_; });
  }
  observers_.reset();
}

Doc::Doc(ClientId client_id) : state_(std::make_unique<detail::DocState>(client_id)) {}
Doc::Doc(Doc&&) noexcept = default;
Doc& Doc::operator=(Doc&&) noexcept = default;
Doc::~Doc() = default;

ClientId Doc::client_id() const { return state_->client_id; }

namespace {

template <typename T>
std::expected<T, Error> typed_root(detail::DocState& doc, std::string_view name, wire::TypeRef kind) {
  Branch* branch = doc.root(name);
  // A root can exist without a kind, for instance when a relative position named it first. The
  // first typed request then settles the kind, and a later request for another kind fails.
  if (branch->kind && *branch->kind != kind) return std::unexpected(Error::TypeMismatch);
  if (!branch->kind) branch->formatted_since_declared = false;
  branch->kind = kind;
  return T(branch);
}

}  // namespace

std::expected<Map, Error> Doc::get_map(std::string_view name) {
  return typed_root<Map>(*state_, name, wire::TypeRef::Map);
}

std::expected<Text, Error> Doc::get_text(std::string_view name) {
  return typed_root<Text>(*state_, name, wire::TypeRef::Text);
}

std::expected<Array, Error> Doc::get_array(std::string_view name) {
  return typed_root<Array>(*state_, name, wire::TypeRef::Array);
}

std::expected<XmlFragment, Error> Doc::get_xml_fragment(std::string_view name) {
  return typed_root<XmlFragment>(*state_, name, wire::TypeRef::XmlFragment);
}

bool Doc::can_write() const { return !state_->writing && state_->readers == 0; }

std::expected<Transaction, Error> Doc::transact(Origin origin) {
  if (!can_write()) return std::unexpected(Error::TransactionBusy);
  return Transaction(state_.get(), std::move(origin));
}

std::expected<ReadTransaction, Error> Doc::read() const {
  if (state_->writing) return std::unexpected(Error::TransactionBusy);
  return ReadTransaction(state_.get());
}

std::expected<void, Error> Doc::apply_update(std::span<const std::uint8_t> update, Origin origin) {
  // Decoding comes before the transaction, so malformed input returns its error without one being
  // opened.
  auto decoded = VARKEL_TRY(decode_update(update));
  auto txn = VARKEL_TRY(transact(std::move(origin)));
  return detail::apply_update(detail::Access::state(txn), std::move(decoded));
}

Subscription Doc::observe_after_transaction(std::function<void(const Transaction&)> callback) {
  // This call makes the observer lists if there are none, so it has to precede handing
  // state_->observers to the subscription.
  auto& observers = state_->observed();
  const std::uint64_t id = ++observers.next_id;
  observers.after_transaction.emplace_back(id, std::make_shared<detail::AfterTransaction>(std::move(callback)));
  return Subscription(state_->observers, id);
}

Subscription Doc::observe_before_cleanup(std::function<void(const Transaction&)> callback) {
  auto& observers = state_->observed();
  const std::uint64_t id = ++observers.next_id;
  observers.before_cleanup.emplace_back(id, std::make_shared<detail::AfterTransaction>(std::move(callback)));
  return Subscription(state_->observers, id);
}

Subscription Doc::observe_deep(const SharedType& type, DeepObserver callback) {
  auto& observers = state_->observed();
  const std::uint64_t id = ++observers.next_id;
  observers.deep.push_back(
      detail::DeepEntry{id, detail::Access::branch(type), std::make_shared<DeepObserver>(std::move(callback))});
  return Subscription(state_->observers, id);
}

}  // namespace crdt
