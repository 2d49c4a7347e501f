/*
 * Turns a ModelError into a line of text chosen by its kind. Some kinds fill in the error's first
 * and second strings, others have a fixed text, and a Mapping error passes its nested error on to
 * mapping::message.
 */
#include <varkel_core/yrs_map/model_error.hpp>

#include <fmt/format.h>

namespace varkel_core::yrs_map {

std::string message(const ModelError& error) {
  using Kind = ModelError::Kind;
  // What the two strings mean depends on the kind: for OpaqueTypeMismatch they are the record's
  // type and its key, for WriterVersionTooOld the writer's version and the required minimum.
  const std::string& a = error.first;
  const std::string& b = error.second;
  // There is no default case, so a compiler with switch warnings turned on can point out a kind
  // added without a text.
  switch (error.kind) {
    case Kind::MissingEntitiesArray: return "root: missing or non-array \"entities\"";
    case Kind::InvalidEntityId: return "entity id missing or not a safe u64";
    case Kind::UnsafeSyncedId: return fmt::format("synced entity id {} must be a non-negative integer < 2^53", a);
    case Kind::DuplicateEntity: return fmt::format("duplicate entity id {}", a);
    case Kind::MissingComponentType: return "component missing string \"type\"";
    case Kind::DuplicateComponentType: return fmt::format("duplicate component type {} on one entity", a);
    case Kind::ComponentNotObject: return "component must be a JSON object";
    case Kind::OpaqueTypeMismatch:
      return fmt::format("opaque component \"type\" ({}) != its components key ({})", a, b);
    case Kind::UnexpectedShape: return fmt::format("unexpected on-Doc shape: {}", a);
    case Kind::UnsafeRefField: return fmt::format("ref field {}: {} must be a non-negative integer < 2^53", a, b);
    case Kind::StrategyMismatch: return fmt::format("op {} on component {} contradicts its fixed strategy", a, b);
    case Kind::ClientIdOutOfBand:
      return fmt::format("client id {} is outside the reserved CLIENT band [1, 2^52)", a);
    case Kind::InvalidStructuralText: return fmt::format("invalid structural text: {}", a);
    case Kind::UnknownStructuralNode: return fmt::format("unknown structural text node or attribute: {}", a);
    case Kind::StructuralTextLimit: return fmt::format("structural text limit exceeded: {}", a);
    case Kind::TextEntityMissing:
      return fmt::format("text entity {} is missing, deleted, or has no structural text component", a);
    case Kind::LegacyTextWriterFenced: return "legacy whole-value text writer is fenced for a crdt_text instance";
    case Kind::UnresolvedTextPosition: return "relative text position cannot be resolved";
    case Kind::WriterVersionTooOld: return fmt::format("writer version {} is below required minimum {}", a, b);
    case Kind::StaleTextSession: return "text session is closed or its epoch is stale";
    case Kind::DuplicateTextRequest: return fmt::format("duplicate or out-of-order text request {}", a);
    // The nested error supplies the whole text here; first and second are not used.
    case Kind::Mapping: return mapping::message(error.mapping);
  }
  // A kind without a case above gives an empty string.
  return {};
}

}  // namespace varkel_core::yrs_map
