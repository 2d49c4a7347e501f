#pragma once
// Same-board entity links: the EntityLink component, the board's own origin
// and id, the URL parser and the index of which element links to which.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include <varkel_core/entity.hpp>
#include <varkel_core/world.hpp>

namespace varkel_core::components::entity_link {

using entity::EntityId;
using world::VoskWorld;

// The link's target address (the link record's "url") and the address of a small icon for
// it; the icon is none rather than empty.
struct EntityLink {
  std::string link_url;
  std::optional<std::string> favicon_url{};
};

// World resource: the service origin absolute same-board URLs begin with, and the open
// board's id.
struct LinkBoardContext {
  std::string origin;
  std::string board_id;
};

// World resource. Invariant: s is in targets[t] exactly when sources[s] == t; no set in
// targets is empty. A link whose synced id the world has not mapped yet (its target arrives
// in a later batch) waits under that id until `resolve_waiting_links` finds it mapped.
struct SameBoardLinkIndex {
  std::unordered_map<EntityId, std::unordered_set<EntityId>> targets;
  std::unordered_map<EntityId, EntityId> sources;
  std::unordered_map<std::uint64_t, std::unordered_set<EntityId>> waiting;
  std::unordered_map<EntityId, std::uint64_t> waiting_for;

  // remove_source(source), then source -> target.
  void upsert(EntityId source, EntityId target);
  // remove_source(source), then source waits for the synced id.
  void wait(EntityId source, std::uint64_t synced);
  // Forgets the source's outgoing link, resolved or waiting; drops its former target when
  // no source is left.
  void remove_source(EntityId source);
  // Takes the target's set of sources out of `targets` (empty when none).
  std::unordered_set<EntityId> take_sources_of(EntityId target);
};

// The synced id a same-board URL names, when the address is one: the path must be
// "/board/" + board id (after the origin, or as a relative address starting with "/"),
// the query's first "key=value" part must be entity_id with an unsigned decimal value of
// at least 2^32. No percent-decoding. None without a context or with an empty origin or
// board id.
[[nodiscard]] std::optional<std::uint64_t> parse_same_board_link(const LinkBoardContext& context,
                                                                  std::string_view address);

// The local entity a same-board link points at: the URL's entity_id is a synced id of the
// shared document (links are written with synced ids) and is mapped to the local entity
// through the world's synced-id map; none when the world knows no entity for it. A mapped
// entity is given back whether or not it is still live.
[[nodiscard]] std::optional<EntityId> same_board_link_target(const VoskWorld& world, std::string_view address);

// Resolves the links waiting for synced ids the world has mapped since, so that despawning
// their targets cuts them.
void resolve_waiting_links(VoskWorld& world);
// Recomputes the index entry of one entity (inserting a default index when absent).
void refresh_same_board_link_index_for_entity(VoskWorld& world, EntityId entity);
// Rebuilds the whole index from every entity's EntityLink.
void rebuild_same_board_link_index(VoskWorld& world);

}  // namespace varkel_core::components::entity_link

namespace varkel_core::components {
using entity_link::EntityLink;
using entity_link::LinkBoardContext;
using entity_link::SameBoardLinkIndex;
}  // namespace varkel_core::components
