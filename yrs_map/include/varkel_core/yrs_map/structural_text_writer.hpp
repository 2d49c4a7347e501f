#pragma once
// What the layout's writers need of structural text. A structural text component keeps its
// blocks as an XML fragment under the instance's "content"; reading the legacy blocks form
// and writing blocks into the fragment belong to the structural text module, which
// implements this interface. The layout's writers only decide when to call it.
#include <crdt/map.hpp>
#include <crdt/transaction.hpp>

#include <varkel_base/json.hpp>
#include <varkel_core/yrs_map/model_error.hpp>

namespace varkel_core::yrs_map {

class StructuralTextWriter {
 public:
  virtual ~StructuralTextWriter() = default;

  // Puts a new, empty "content" fragment under the instance.
  virtual void insert_empty_content(crdt::Transaction& txn, crdt::Map instance) const = 0;

  // Reads a record's "blocks" (null when the record has none) in the legacy blocks form and
  // appends the blocks in order at the end of the instance's "content". The first reading
  // or block error ends the write; what was appended before it stays.
  [[nodiscard]] virtual ModelResult<> append_legacy_blocks(crdt::Transaction& txn, crdt::Map instance,
                                                           const varkel_base::json::Json* blocks) const = 0;

  // A whole record written onto an existing structural instance: refused when the record's
  // blocks differ from the stored ones, else only its box fields are written. The content
  // never changes here.
  [[nodiscard]] virtual ModelResult<> write_box_fields_if_content_unchanged(crdt::Transaction& txn,
                                                                            crdt::Map instance,
                                                                            const varkel_base::json::Json& record) const = 0;
};

}  // namespace varkel_core::yrs_map
