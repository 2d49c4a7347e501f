#pragma once
// One board's shared document as the service publishes it: built from the document base,
// moved forward by canonical updates, read through the canonical projection. Standalone
// while a board is fetched; embedded in the authority replica of every open board.
#include <cstdint>
#include <span>
#include <vector>

#include <crdt/doc.hpp>
#include <crdt/state_vector.hpp>

#include <varkel_core/yrs_map/model_error.hpp>
#include <varkel_core/yrs_map/schema.hpp>

namespace varkel_core::yrs_map::shadow_replica {

using schema::YrsSchema;

inline constexpr const char* kBootstrapOrigin = "varkel:bootstrap";
inline constexpr const char* kRemoteOrigin = "varkel:remote";

class ShadowReplica {
 public:
  // The base is a version-1 update, applied under "varkel:bootstrap" to a document whose
  // roots "meta" and "entities" exist beforehand. Writes of this replica are recorded
  // under the client id, which the caller draws from the client band.
  [[nodiscard]] static ModelResult<ShadowReplica> bootstrap_from_update_with_schema(std::span<const std::uint8_t> base,
                                                                                    std::uint64_t client_id,
                                                                                    YrsSchema schema);

  // Applies one version-1 update under "varkel:remote". Applying an update twice changes
  // nothing the second time.
  [[nodiscard]] ModelResult<> apply_canonical_update(std::span<const std::uint8_t> update);

  // The version-1 update of everything the document gained since the state vector, taken
  // just before a local write transaction. Only checked to decode: what the write did to
  // the projection is the reconcile's business, and one peer's malformed entity elsewhere
  // must not fail a local commit.
  [[nodiscard]] ModelResult<std::vector<std::uint8_t>> finish_local_update(const crdt::StateVector& before) const;

  [[nodiscard]] crdt::Doc& doc() { return doc_; }
  [[nodiscard]] const crdt::Doc& doc() const { return doc_; }
  [[nodiscard]] const YrsSchema& schema() const { return schema_; }
  [[nodiscard]] std::uint64_t client_id() const { return client_id_; }

 private:
  ShadowReplica(crdt::Doc doc, YrsSchema schema, std::uint64_t client_id)
      : doc_(std::move(doc)), schema_(std::move(schema)), client_id_(client_id) {}

  crdt::Doc doc_;
  YrsSchema schema_;
  std::uint64_t client_id_;
};

}  // namespace varkel_core::yrs_map::shadow_replica
