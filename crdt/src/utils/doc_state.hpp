#pragma once
// The document's internals shared by the transaction, integration and type modules.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/unordered/unordered_flat_map.hpp>

#include "types/branch.hpp"
#include <crdt/delete_set.hpp>
#include <crdt/event.hpp>
#include "structs/store.hpp"
#include <crdt/transaction.hpp>
#include "encoding/update.hpp"
#include "utils/numbering.hpp"

namespace crdt::detail {

// Limits on content that waits for missing dependencies, so that a peer cannot make the
// document hold unbounded data it cannot integrate.
inline constexpr std::size_t kMaxPendingStructs = 200'000;
inline constexpr std::size_t kMaxPendingDeleteRanges = 200'000;

using AfterTransaction = std::function<void(const Transaction&)>;

struct DeepEntry {
  std::uint64_t id = 0;
  const Branch* type = nullptr;
  std::shared_ptr<DeepObserver> callback;
};

struct Observers {
  std::uint64_t next_id = 0;
  std::vector<std::pair<std::uint64_t, std::shared_ptr<AfterTransaction>>> after_transaction;
  std::vector<std::pair<std::uint64_t, std::shared_ptr<AfterTransaction>>> before_cleanup;
  std::vector<DeepEntry> deep;
};

// Content whose dependencies have not arrived, kept as the peers keep it: as one update,
// merged from what each update left over.
struct Pending {
  std::vector<ClientStructs> structs;
  CarriedParents parents;  // those the structs carry
  std::size_t struct_count = 0;
  // For each client the structs wait on, the clock its state must pass before they are
  // tried again.
  std::map<ClientId, Clock> missing;
  DeleteSet delete_set;

  [[nodiscard]] bool empty() const { return structs.empty() && delete_set.empty(); }
};

// A type changed by a transaction: whether its list changed, and the keys changed in the
// order changed. A key may repeat: only observers need them unique, and most transactions
// have none. Keys are the document's one copy of each (BlockArena::numbered_key), so a key is known
// by its address.
struct ChangedType {
  Branch* type = nullptr;
  std::vector<const std::string*> keys;
  bool list_changed = false;
};

struct DocState;

struct TransactionState {
  // Notes a change of the type, unless the type was created by this transaction or is
  // deleted: observers hear only of types that existed before.
  void add_changed(Branch* type, const std::string* key);
  // Records a deletion; the clients are remembered in the order of their first deletion.
  void add_deleted(ClientId client, Clock clock, Clock length);
  // Makes the state as new but keeps the room its lists grew: a document runs many small
  // transactions, and each would otherwise allocate them again. It names every field.
  void reset();

  DocState* doc = nullptr;
  Origin origin;
  bool local = true;
  bool committed = false;
  StateVector before_state;
  StateVector after_state;
  DeleteSet delete_set;
  // Structs split or collected by this transaction: candidates for joining at commit.
  std::vector<Id> merge_ids;
  std::vector<ChangedType> changed;
  // Numbers the changed types as `changed` lists them.
  Numbering<const Branch*> changed_index;
  std::vector<ClientId> deletion_order;
};

struct DocState {
  explicit DocState(ClientId client) : client_id(client) {}
  DocState(const DocState&) = delete;
  DocState& operator=(const DocState&) = delete;
  ~DocState();

  // The root type of the name, created on first use.
  Branch* root(std::string_view name);
  // A type held by an item (the holder of a root is none).
  Branch* new_branch(wire::TypeRef kind, Item* holder);

  ClientId client_id;
  StructStore store;
  std::map<std::string, Branch*, std::less<>> roots;
  // The root last asked for: the items of an update that name a root mostly name one.
  Branch* last_root = nullptr;
  // Every type of the document, side by side in chunks beside the structs' tables. Types
  // stay until the document ends, so that handles to collected types remain safe to use.
  ChunkSlab branches{sizeof(Branch), store.arena().tables(), store.arena().tables().type_chunks,
                     store.arena().regions()};
  Pending pending;
  bool writing = false;
  std::size_t readers = 0;
  // The state of the last transaction, reset for the next: see TransactionState::reset.
  std::unique_ptr<TransactionState> spare_transaction;
  // Made for the first observer: most documents, and every board opened only to be read,
  // have none.
  std::shared_ptr<Observers> observers;
  Observers& observed();
};

// What the public handles hold, for the library's own sources.
struct Access {
  static DocState& doc(const TransactionView& txn) { return *txn.doc_; }
  static TransactionState& state(Transaction& txn) { return *txn.state_; }
  static const TransactionState& state(const Transaction& txn) { return *txn.state_; }
  static Branch* branch(const SharedType& type) { return type.branch_; }
};

}  // namespace crdt::detail
