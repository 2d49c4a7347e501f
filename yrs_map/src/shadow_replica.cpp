#include <varkel_core/yrs_map/shadow_replica.hpp>

#include <string>
#include <utility>

#include <crdt/update.hpp>

#include <varkel_base/check.hpp>
#include <varkel_base/try.hpp>
#include <varkel_core/yrs_map/projection.hpp>
#include <varkel_core/yrs_map/root.hpp>

namespace varkel_core::yrs_map::shadow_replica {

namespace {

ModelError shape(std::string detail) { return ModelError::of(ModelError::Kind::UnexpectedShape, std::move(detail)); }

// Applies the update in a write transaction of the origin. The document applies nothing
// of bytes that do not decode, so checking the decoding only after a failure tells the two
// failures apart without decoding twice on the common path.
ModelResult<> apply(crdt::Doc& doc, std::span<const std::uint8_t> update, const char* origin,
                    const char* decode_detail, const char* apply_detail) {
  auto txn = doc.transact(origin);
  if (!txn) return std::unexpected(shape(apply_detail));
  if (txn->apply_update(update)) return {};
  txn->commit();
  return std::unexpected(shape(crdt::validate_update(update) ? apply_detail : decode_detail));
}

}  // namespace

ModelResult<ShadowReplica> ShadowReplica::bootstrap_from_update_with_schema(std::span<const std::uint8_t> base,
                                                                            std::uint64_t client_id,
                                                                            YrsSchema schema) {
  crdt::Doc doc(client_id);
  // Made before the base is applied, so that they are maps whatever the base holds.
  const bool roots = doc.get_map(kMetaRoot).has_value() && doc.get_map(kEntitiesRoot).has_value();
  VARKEL_CHECK(roots, "a new document takes any root map");
  VARKEL_TRY(apply(doc, base, kBootstrapOrigin, "decode canonical base", "apply canonical base"));
  // Only proves that the base has the expected shape; one unreadable entity is logged and
  // does not keep the board from opening.
  VARKEL_TRY(projection::doc_to_snapshot_skipping(doc));
  return ShadowReplica(std::move(doc), std::move(schema), client_id);
}

ModelResult<> ShadowReplica::apply_canonical_update(std::span<const std::uint8_t> update) {
  return apply(doc_, update, kRemoteOrigin, "decode canonical update", "apply canonical update");
}

ModelResult<std::vector<std::uint8_t>> ShadowReplica::finish_local_update(const crdt::StateVector& before) const {
  auto txn = doc_.read();
  VARKEL_CHECK(txn.has_value(), "the local write transaction is committed before its update is taken");
  std::vector<std::uint8_t> update = txn->encode_state_as_update(before);
  if (!crdt::validate_update(update)) return std::unexpected(shape("decode local incremental update"));
  return update;
}

}  // namespace varkel_core::yrs_map::shadow_replica
