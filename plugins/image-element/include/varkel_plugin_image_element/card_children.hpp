#pragma once
// The children a media card hangs under itself (its texts, its clickable parts), each tagged
// with an `Owned{owner, role}` record: kept by card and role, found again by one query when a
// board loaded before the plugin ran already holds them, and despawned once their card is
// gone. Beside them, the cards an update visits and the writes that leave a board at rest
// untouched.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

#include <boost/unordered/unordered_flat_map.hpp>

#include <varkel_core/click_action.hpp>
#include <varkel_core/component_type.hpp>
#include <varkel_core/world.hpp>

namespace varkel_plugin_image_element::card_children {

using varkel_core::entity::EntityId;
using varkel_core::world::VoskWorld;

template <class T>
void write_if_differs(VoskWorld& world, EntityId entity, T wanted, bool differs) {
  if (differs) world.put(entity, std::move(wanted));
}

// The click action written only when its event or payload differs from the one held.
void ensure_action(VoskWorld& world, EntityId entity, varkel_core::click_action::ClickAction action);

// Every card on the first visit or after a change of everything, else those whose `keys`
// changed, and `also`; each once, in the same order on every run, whatever the sets'.
template <class Source>
[[nodiscard]] std::vector<EntityId> cards_to_visit(VoskWorld& world, bool first_visit,
                                                   std::initializer_list<varkel_core::component_type::Key> keys,
                                                   const std::vector<EntityId>& also = {}) {
  std::vector<EntityId> cards;
  if (first_visit || world.dirty.all_changed) {
    world.each<Source>([&](EntityId card, const Source&) { cards.push_back(card); });
    return cards;
  }
  for (const EntityId entity : world.dirty.entities_for_components(keys)) {
    if (world.get<Source>(entity) != nullptr) cards.push_back(entity);
  }
  for (const EntityId card : also) {
    if (world.get<Source>(card) != nullptr) cards.push_back(card);
  }
  std::ranges::sort(cards);
  cards.erase(std::ranges::unique(cards).begin(), cards.end());
  return cards;
}

// `Owned` has `owner` and `role`; `slot_of` gives a role's place among the N, or N for a
// role that is not kept.
template <class Owned, std::size_t N>
class CardChildren {
 public:
  using SlotOf = std::size_t (*)(std::uint8_t role);

  explicit CardChildren(SlotOf slot_of) : slot_of_(slot_of) {}

  // At the start of each update: the query may run again once.
  void begin_update() { indexed_ = false; }

  // The card's child in `role`: the one known, else the first of the board's in query order,
  // else the one `spawn()` makes.
  template <class Spawn>
  EntityId child(VoskWorld& world, EntityId card, std::uint8_t role, Spawn spawn) {
    const std::size_t slot = slot_of_(role);
    const auto known = [&]() -> std::optional<EntityId> {
      const auto it = children_.find(card);
      if (it == children_.end() || !it->second[slot]) return std::nullopt;
      const auto* owned = world.get<Owned>(*it->second[slot]);
      if (owned == nullptr || !(*owned == Owned{card, role})) return std::nullopt;
      return it->second[slot];
    };
    if (auto found = known()) return *found;
    if (!indexed_) {
      indexed_ = true;
      world.each<Owned>([&](EntityId entity, const Owned& owned) {
        const std::size_t at = slot_of_(owned.role);
        if (at >= N) return;
        auto& entry = children_[owned.owner][at];
        const auto* held = entry ? world.get<Owned>(*entry) : nullptr;
        if (held == nullptr || !(*held == owned)) entry = entity;
      });
      if (auto found = known()) return *found;
    }
    const EntityId made = spawn();
    children_[card][slot] = made;
    return made;
  }

  // The children whose card is gone are despawned and forgotten, with the cards.
  void despawn_orphans(VoskWorld& world) {
    std::vector<EntityId> orphans;
    world.each<Owned>([&](EntityId child, const Owned& owned) {
      if (!world.contains(owned.owner)) orphans.push_back(child);
    });
    for (const EntityId orphan : orphans) (void)world.despawn(orphan);
    boost::unordered::erase_if(children_, [&](const auto& entry) { return !world.contains(entry.first); });
  }

 private:
  SlotOf slot_of_;
  // Each card's children as last found; checked before use, rebuilt by one query on a miss.
  boost::unordered_flat_map<EntityId, std::array<std::optional<EntityId>, N>, std::hash<EntityId>> children_;
  bool indexed_ = false;
};

}  // namespace varkel_plugin_image_element::card_children
