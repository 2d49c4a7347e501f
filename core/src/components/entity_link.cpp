/*
 * Tracks which entities link to which others on the same board. `sources` maps a source to its
 * target and `targets` mirrors it the other way round; `waiting_for` and `waiting` are the same
 * kind of mirrored pair for links whose synced id the world cannot look up yet. A link address is
 * parsed to a synced id, looked up, and filed under one pair or the other. resolve_waiting_links
 * later moves entries across once their id can be found.
 */
#include <varkel_core/components/entity_link.hpp>

#include <charconv>
#include <utility>
#include <vector>

namespace varkel_core::components::entity_link {

// Clearing the source first keeps it in one place at most: it has a single target or a single
// awaited id, so a changed link leaves nothing behind under its old target.
void SameBoardLinkIndex::upsert(EntityId source, EntityId target) {
  remove_source(source);
  sources.insert_or_assign(source, target);
  targets[target].insert(source);
}

void SameBoardLinkIndex::wait(EntityId source, std::uint64_t synced) {
  remove_source(source);
  waiting_for.insert_or_assign(source, synced);
  waiting[synced].insert(source);
}

// Erases the source from whichever pair holds it and does nothing if neither does. Buckets that
// become empty are dropped too, so an empty `waiting` really means that no link is pending.
void SameBoardLinkIndex::remove_source(EntityId source) {
  if (auto w = waiting_for.find(source); w != waiting_for.end()) {
    if (auto set = waiting.find(w->second); set != waiting.end()) {
      set->second.erase(source);
      if (set->second.empty()) waiting.erase(set);
    }
    waiting_for.erase(w);
  }
  auto it = sources.find(source);
  if (it == sources.end()) return;
  // Copied out because erasing the iterator ends the life of the value it points to.
  const EntityId former = it->second;
  sources.erase(it);
  if (auto t = targets.find(former); t != targets.end()) {
    t->second.erase(source);
    if (t->second.empty()) targets.erase(t);
  }
}

// Moves the whole bucket out but leaves the matching `sources` entries in place, so the caller has
// to erase those to keep the two maps in step.
std::unordered_set<EntityId> SameBoardLinkIndex::take_sources_of(EntityId target) {
  auto node = targets.extract(target);
  if (node.empty()) return {};
  return std::move(node.mapped());
}

namespace {

// Digits with an optional leading "+"; the whole text must be the number.
std::optional<std::uint64_t> parse_u64(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value, 10);
  // Rejects overflow as well as trailing text: "+12" gives 12, while "12x" stops before the end
  // and yields nothing.
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

}  // namespace

// Accepts an address that begins with the board's origin, or a bare path starting with a slash,
// provided that the path is exactly the board prefix followed by this board's id. An unset origin
// or board id matches nothing.
std::optional<std::uint64_t> parse_same_board_link(const LinkBoardContext& context, std::string_view address) {
  if (context.origin.empty() || context.board_id.empty()) return std::nullopt;
  std::string_view rest = address;
  if (rest.starts_with(context.origin)) {
    rest.remove_prefix(context.origin.size());
  } else if (!rest.starts_with('/')) {
    return std::nullopt;
  }
  std::string_view path = rest;
  std::string_view query;
  if (const auto q = rest.find('?'); q != std::string_view::npos) {
    path = rest.substr(0, q);
    query = rest.substr(q + 1);
  }
  constexpr std::string_view kBoardPrefix = "/board/";
  if (!path.starts_with(kBoardPrefix) || path.substr(kBoardPrefix.size()) != context.board_id) {
    return std::nullopt;
  }
  // The first query part containing "=" decides the result. Parts without one are skipped, so
  // "a&entity_id=4294967297" gives 4294967297, but "a=1&entity_id=4294967297" gives nothing.
  while (true) {
    const auto amp = query.find('&');
    const std::string_view part = query.substr(0, amp);
    if (const auto eq = part.find('='); eq != std::string_view::npos) {
      if (part.substr(0, eq) != "entity_id") return std::nullopt;
      const auto value = parse_u64(part.substr(eq + 1));
      // Below 2^32 is no id (generation 0).
      if (!value || !EntityId::from_bits(*value)) return std::nullopt;
      return value;
    }
    if (amp == std::string_view::npos) return std::nullopt;
    query.remove_prefix(amp + 1);
  }
}

std::optional<EntityId> same_board_link_target(const VoskWorld& world, std::string_view address) {
  const auto* context = world.resource<LinkBoardContext>();
  if (context == nullptr) return std::nullopt;
  const auto synced = parse_same_board_link(*context, address);
  if (!synced) return std::nullopt;
  return world.lookup_synced(entity::SyncedId{*synced});
}

namespace {

// Files the source under its target, or under the synced id it waits for.
void index_link(const VoskWorld& world, SameBoardLinkIndex& index, EntityId source, std::string_view address) {
  const auto* context = world.resource<LinkBoardContext>();
  const auto synced = context == nullptr ? std::nullopt : parse_same_board_link(*context, address);
  if (!synced) return;
  if (const auto target = world.lookup_synced(entity::SyncedId{*synced})) {
    index.upsert(source, *target);
  } else {
    index.wait(source, *synced);
  }
}

}  // namespace

void resolve_waiting_links(VoskWorld& world) {
  auto* index = world.resource_mut<SameBoardLinkIndex>();
  if (index == nullptr || index->waiting.empty()) return;
  // Matches are collected first because upsert calls remove_source, which erases from `waiting`
  // and would invalidate the loop over it.
  std::vector<std::pair<EntityId, EntityId>> resolved;
  for (const auto& [synced, waiting_sources] : index->waiting) {
    const auto target = world.lookup_synced(entity::SyncedId{synced});
    if (!target) continue;
    for (const EntityId source : waiting_sources) resolved.emplace_back(source, *target);
  }
  for (const auto& [source, target] : resolved) index->upsert(source, target);
}

void refresh_same_board_link_index_for_entity(VoskWorld& world, EntityId entity) {
  if (world.resource<SameBoardLinkIndex>() == nullptr) world.insert_resource(SameBoardLinkIndex{});
  auto* index = world.resource_mut<SameBoardLinkIndex>();
  // Done even when the entity has no link any more or its address no longer parses, since
  // index_link files nothing in those cases and the old entry would otherwise stay.
  index->remove_source(entity);
  if (const auto* link = world.get<EntityLink>(entity)) index_link(world, *index, entity, link->link_url);
}

void rebuild_same_board_link_index(VoskWorld& world) {
  std::vector<std::pair<EntityId, std::string>> links;
  world.each<EntityLink>([&](EntityId entity, EntityLink& link) { links.emplace_back(entity, link.link_url); });
  SameBoardLinkIndex index;
  for (const auto& [entity, url] : links) index_link(world, index, entity, url);
  world.insert_resource(std::move(index));
}

}  // namespace varkel_core::components::entity_link
