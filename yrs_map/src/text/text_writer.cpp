/*
 * Fills a text instance in two steps: the empty content has to exist before blocks are appended,
 * because appending looks it up and fails without it. Whole-record writes go to the free function
 * of the same name.
 */
#include <varkel_core/yrs_map/text/text_writer.hpp>

#include <crdt/xml.hpp>

#include <varkel_base/try.hpp>
#include <varkel_core/yrs_map/text/blocks.hpp>
#include <varkel_core/yrs_map/text/box_fields.hpp>
#include <varkel_core/yrs_map/text/legacy_blocks.hpp>

namespace varkel_core::yrs_map::text {

using varkel_base::json::Json;

void TextWriter::insert_empty_content(crdt::Transaction& txn, crdt::Map instance) const {
  instance.insert_xml_fragment(txn, "content");
}

ModelResult<> TextWriter::append_legacy_blocks(crdt::Transaction& txn, crdt::Map instance, const Json* blocks) const {
  // Parsed in full before the first insert, so malformed blocks write nothing.
  const auto parsed = VARKEL_TRY(parse_legacy_blocks(blocks));
  auto content = VARKEL_TRY(content_ref(txn, instance));
  for (const auto& block : parsed) {
    // The length is read anew for each block, so blocks follow the existing ones in order.
    VARKEL_TRY(insert_block_at(txn, content, static_cast<std::uint32_t>(content.length(txn)), block));
  }
  return {};
}

ModelResult<> TextWriter::write_box_fields_if_content_unchanged(crdt::Transaction& txn, crdt::Map instance,
                                                                const Json& record) const {
  return text::write_box_fields_if_content_unchanged(txn, instance, record);
}

}  // namespace varkel_core::yrs_map::text
