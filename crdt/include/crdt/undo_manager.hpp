#pragma once
// Undo and redo of the local changes made to one shared type. Tracked changes are recorded
// as stack items (what they inserted and deleted); undoing an item deletes what it inserted
// and restores what it deleted, recorded as a new item on the redo stack, and the other way
// round. A map key the step set to the value it already held is left as it is. Content a
// stack item may restore is kept from collection while a stack holds it.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include <crdt/delete_set.hpp>
#include <crdt/doc.hpp>
#include <crdt/map.hpp>
#include <crdt/transaction.hpp>

namespace crdt {

class StructStore;

struct StackItem {
  DeleteSet insertions;
  DeleteSet deletions;
  // The clients of the deletions in the order their content was first deleted: the order
  // in which an undo restores it.
  std::vector<ClientId> deletion_order;
  // Whatever the caller attaches to the step.
  nlohmann::json meta = nlohmann::json::object();
};

enum class StackKind : std::uint8_t { Undo, Redo };

// A stack item pushed or grown.
struct StackEvent {
  StackItem& item;
  // The stack that holds the item.
  StackKind stack;
  const Origin& origin;
  // When an undo or redo pushes the item: the item it popped, whose step this one reverts
  // (the pushed item starts with a copy of its meta).
  const StackItem* popped;
};

class UndoManager {
 public:
  struct Options {
    // Changes of these origins are recorded (by default those without an origin); the manager's own (undo and redo) always are.
    std::vector<Origin> tracked_origins{Origin{}};
    // Changes closer together than this become one step.
    std::uint64_t capture_timeout_ms = 500;
    // Milliseconds; the wall clock when none is given.
    std::function<std::uint64_t()> clock;
    // An undo or redo whose newest step no longer changes anything takes the next one too, as
    // the Yjs model does; when false it takes that step alone and changes nothing.
    bool pass_over_unchanged = true;
  };

  // The manager observes the document until it is destroyed; it must not outlive it. Its
  // address is the origin of its transactions, hence it is not movable.
  UndoManager(Doc& doc, const SharedType& scope, Options options);
  // Starts with the given stacks (top last), keeping their items' content from collection.
  UndoManager(Doc& doc, const SharedType& scope, Options options, std::vector<StackItem> undo_stack,
              std::vector<StackItem> redo_stack);
  UndoManager(const UndoManager&) = delete;
  UndoManager& operator=(const UndoManager&) = delete;
  ~UndoManager();

  // Reverts the newest step that still changes something (the newest step alone without
  // `pass_over_unchanged`); false when none did (or the document is busy with another
  // transaction).
  bool undo();
  bool redo();
  [[nodiscard]] bool can_undo() const { return !undo_stack_.empty(); }
  [[nodiscard]] bool can_redo() const { return !redo_stack_.empty(); }
  // The next tracked change starts a new step.
  void stop_capturing() { last_change_.reset(); }
  // Drops both stacks, releasing their content for collection.
  void clear();

  [[nodiscard]] const std::vector<StackItem>& undo_stack() const { return undo_stack_; }
  [[nodiscard]] const std::vector<StackItem>& redo_stack() const { return redo_stack_; }
  [[nodiscard]] Origin origin() const { return Origin::object(this); }

  // Called when a step is pushed onto either stack, and when a tracked change grows the
  // newest undo step; inside the commit of the transaction that made the change, before
  // the document's other observers, while the document cannot be read or written.
  void on_added(std::function<void(const StackEvent&)> callback) { on_added_ = std::move(callback); }
  void on_updated(std::function<void(const StackEvent&)> callback) { on_updated_ = std::move(callback); }

 private:
  void record(const Transaction& txn);
  bool pop(std::vector<StackItem>& stack);
  // Lets the content the item would restore be collected again.
  void release(StructStore& store, const StackItem& item) const;

  Doc* doc_;
  Branch* scope_;
  Options options_;
  std::vector<StackItem> undo_stack_;
  std::vector<StackItem> redo_stack_;
  bool undoing_ = false;
  bool redoing_ = false;
  const StackItem* popping_ = nullptr;
  // The time of the last tracked change that may still grow its step.
  std::optional<std::uint64_t> last_change_;
  std::function<void(const StackEvent&)> on_added_;
  std::function<void(const StackEvent&)> on_updated_;
  Subscription subscription_;
};

}  // namespace crdt
