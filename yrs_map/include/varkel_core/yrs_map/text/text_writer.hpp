#pragma once
// The layout's structural text writer: records arrive in the legacy blocks form and are
// stored as structural blocks; whole records onto an existing instance go through the
// fence of the box fields.
#include <crdt/map.hpp>
#include <crdt/transaction.hpp>

#include <varkel_base/json.hpp>
#include <varkel_core/yrs_map/model_error.hpp>
#include <varkel_core/yrs_map/structural_text_writer.hpp>

namespace varkel_core::yrs_map::text {

class TextWriter final : public StructuralTextWriter {
 public:
  void insert_empty_content(crdt::Transaction& txn, crdt::Map instance) const override;
  [[nodiscard]] ModelResult<> append_legacy_blocks(crdt::Transaction& txn, crdt::Map instance,
                                                   const varkel_base::json::Json* blocks) const override;
  [[nodiscard]] ModelResult<> write_box_fields_if_content_unchanged(
      crdt::Transaction& txn, crdt::Map instance, const varkel_base::json::Json& record) const override;
};

}  // namespace varkel_core::yrs_map::text
