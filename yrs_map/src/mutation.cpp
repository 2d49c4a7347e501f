/*
 * Describes edits to entities and their components as lists of YrsMutation, and converts such
 * lists to and from tagged JSON and world commands, or derives them by comparing records. The
 * component mode decides the shape of a write: FieldLww components are written field by field,
 * others as a whole record or, for text, by field while their blocks are unchanged. Diffs and
 * commands both end in mutations_for_component when a record is written from nothing, and in
 * record_diff when two versions are compared. Order within a list matters, since
 * mutations_to_world_commands folds edits one after another into a pending record. No state is
 * kept between calls.
 */
#include <varkel_core/yrs_map/mutation.hpp>

#include <algorithm>
#include <array>
#include <deque>

#include <boost/unordered/unordered_flat_set.hpp>

#include <varkel_core/component_refs.hpp>
#include <varkel_base/overloaded.hpp>
#include <varkel_base/try.hpp>

namespace varkel_core::yrs_map::mutation {

using component_mode::YrsComponentMode;
using tagged_json::record_type;
using varkel_base::json::strict_equal;
using tagged_json::member;

namespace {

constexpr std::string_view kSetField = "set_field";
constexpr std::string_view kSetTextField = "set_text_field";
constexpr std::string_view kRemoveTextField = "remove_text_field";
constexpr std::string_view kSetOpaque = "set_opaque";
constexpr std::string_view kRemoveComponent = "remove_component";
constexpr std::string_view kCreate = "create";
constexpr std::string_view kDelete = "delete";
// from_json treats whatever op its own tests do not catch as set_opaque, so a name added here
// needs its own branch there as well.
constexpr std::array kOps = {kSetField, kSetTextField, kRemoveTextField, kSetOpaque, kRemoveComponent, kCreate, kDelete};

// Accepts both ways the library stores a whole number: parsed text gives an unsigned value for 5,
// while a Json built from a C++ int holds it as signed. A negative number, a float such as 1.0 or
// a string ends in the wrong-type error.
std::expected<SyncedId, ReadError> entity_field(const Json& object) {
  const Json* value = VARKEL_TRY(tagged_json::field(object, "entity"));
  if (value->is_number_unsigned()) return SyncedId{value->get<std::uint64_t>()};
  if (value->is_number_integer() && value->get<std::int64_t>() >= 0) return SyncedId{value->get<std::uint64_t>()};
  return std::unexpected(tagged_json::wrong_type("entity", *value, "u64"));
}

// Wire ids below this name no entity a command can address.
constexpr std::uint64_t kFirstWireId = std::uint64_t{1} << 32;

void append(std::vector<YrsMutation>& out, std::vector<YrsMutation> more) {
  out.insert(out.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

// A missing field equals only another missing field, so {"x": null} and {} count as different.
bool same(const Json* a, const Json* b) {
  if (a == nullptr || b == nullptr) return a == b;
  return strict_equal(*a, *b);
}

// The union of two ordered key sets, ascending.
std::vector<std::string> key_union(const Json& a, const Json& b) {
  std::vector<std::string> out;
  for (const auto& [key, value] : a.items()) out.push_back(key);
  for (const auto& [key, value] : b.items()) out.push_back(key);
  // The sort has to come before unique, which drops only neighbouring duplicates: keys a, c and b,
  // c are collected as a, c, b, c, sorted to a, b, c, c and cut to a, b, c.
  std::ranges::sort(out);
  const auto [first, last] = std::ranges::unique(out);
  out.erase(first, last);
  return out;
}

// Compares two versions of a text component, b being the earlier and a the later. A change in
// "blocks" replaces the whole record and carries other field changes along with it; otherwise the
// fields are compared one by one.
void text_diff(std::vector<YrsMutation>& out, CheckedDiff& diff, SyncedId entity, const std::string& type,
               const Json& b, const Json& a) {
  // Without two objects there are no fields to pair, so the later value is written whole and the
  // diff is marked as not exact.
  if (!b.is_object() || !a.is_object()) {
    out.push_back({SetOpaque{entity, type, a}});
    diff.exact = false;
    return;
  }
  // Two records that both lack "blocks" pass as equal here, while having it on one side only leads
  // to the whole-record write.
  if (!same(member(b, "blocks"), member(a, "blocks"))) {
    out.push_back({SetOpaque{entity, type, a}});
    return;
  }
  for (const auto& key : key_union(b, a)) {
    if (key == "type" || key == "blocks") continue;
    const Json* was = member(b, key);
    const Json* now = member(a, key);
    // A new field has a null was, which same reports as different, so it is written too. From
    // {"note": "x", "title": "A"} to {"title": "B"} this gives a RemoveTextField for note and then
    // a SetTextField for title.
    if (now != nullptr && !same(was, now)) {
      out.push_back({SetTextField{entity, type, key, *now}});
    } else if (now == nullptr) {
      out.push_back({RemoveTextField{entity, type, key}});
    }
  }
}

// Unchanged records give nothing: the walk that pairs the fields tells, so the records are
// not compared whole first.
void field_diff(std::vector<YrsMutation>& out, CheckedDiff& diff, SyncedId entity, const std::string& type,
                const Json& b, const Json& a, const ComponentRegistry& registry, bool rewrite_removals) {
  if (!a.is_object()) {
    if (strict_equal(b, a)) return;
    out.push_back({SetOpaque{entity, type, a}});
    diff.exact = false;
    return;
  }
  // When the earlier value is no object it is compared as an empty map, so all fields of the later
  // one count as changed. It is static because was refers to it.
  static const Json::object_t kNoFields;
  const Json::object_t& now = a.get_ref<const Json::object_t&>();
  const Json::object_t& was = b.is_object() ? b.get_ref<const Json::object_t&>() : kNoFields;
  // Both keep their members in key order, so one walk pairs them and compares each once.
  std::vector<std::pair<const std::string*, const Json*>> changed;
  // Both lists hold pointers into a and b instead of copies, so the two records must stay
  // unchanged until the mutations are built.
  std::vector<const std::string*> lost;
  std::size_t equal = 0;
  auto w = was.begin();
  // Moves w up to stop and records the fields it passes as lost, because the later record has no
  // partner for them. A missing "type" is not recorded, as it names the component and is no
  // ordinary field.
  const auto lose_until = [&](const auto& stop) {
    for (; w != stop; ++w) {
      if (w->first != "type") lost.push_back(&w->first);
    }
  };
  for (const auto& [key, value] : now) {
    // Stops at the first earlier field that does not sort before key. From {a:1, b:2, d:4} to
    // {a:1, c:3, d:5}: a is equal; for c the walk passes b, which is lost, and stops at d, so c is
    // new; d then pairs up and differs. The result is changed c and d, lost b.
    lose_until(std::find_if(w, was.end(), [&](const auto& field) { return !(field.first < key); }));
    // w moves on only when the keys match. Otherwise it stays, since its field may still pair with
    // a later key.
    const Json* before = w != was.end() && w->first == key ? &(w++)->second : nullptr;
    if (same(before, &value)) {
      ++equal;
    } else {
      changed.emplace_back(&key, &value);
    }
  }
  // Earlier fields that sort after the last key of the later record are still unvisited at this
  // point.
  lose_until(was.end());
  // With all later fields matched and the sizes the same, the earlier record can have no field
  // left over.
  if (b.is_object() && equal == now.size() && was.size() == now.size()) return;

  // A SetField can null a field but not take it away. With rewrite_removals the component is
  // removed and its remaining fields are written anew, which leaves exact untouched. The removal
  // has to come first, or it would take the new fields with it. Field-wise writing is right here
  // because record_diff calls this function only for FieldLww components.
  if (rewrite_removals && !lost.empty()) {
    out.push_back({RemoveComponent{entity, type}});
    append(out, mutations_for_component(entity, a, false));
    return;
  }
  const auto* factory = registry.factory(type);
  // The registry's factory may name fields that belong together. They are left out of the loop
  // over changed fields and then written as a group from the later record, including those whose
  // own value did not change.
  const std::vector<std::string> coupled = factory != nullptr ? factory->canonical_coupled_fields(b, a)
                                                              : std::vector<std::string>{};
  for (const auto& [key, value] : changed) {
    if (*key == "type" || std::ranges::find(coupled, *key) != coupled.end()) continue;
    out.push_back({SetField{entity, type, *key, *value}});
  }
  for (const auto& name : coupled) {
    if (const Json* value = member(a, name)) out.push_back({SetField{entity, type, name, *value}});
  }
  for (const std::string* key : lost) {
    // A lost field is written as null, so it ends up present with a null value and not absent.
    // Clearing exact tells the caller about that difference.
    out.push_back({SetField{entity, type, *key, nullptr}});
    diff.exact = false;
  }
}

void record_diff(std::vector<YrsMutation>& out, CheckedDiff& diff, SyncedId entity, const std::string& type,
                 const Json& was, const Json& now, YrsComponentMode mode, const ComponentRegistry& registry,
                 bool rewrite_removals) {
  // field_diff finds unchanged records during its own walk, so this branch comes before the
  // whole-record comparison that the other modes need.
  if (mode == YrsComponentMode::FieldLww) {
    field_diff(out, diff, entity, type, was, now, registry, rewrite_removals);
    return;
  }
  if (strict_equal(was, now)) return;
  if (mode == YrsComponentMode::CrdtText) {
    text_diff(out, diff, entity, type, was, now);
  } else {
    out.push_back({SetOpaque{entity, type, now}});
  }
}

// Compares two sets of components for one entity. With A and B before and B and C after, A gives a
// RemoveComponent, B goes to record_diff and C is written from nothing. The walk relies on both
// sets being sorted by type.
CheckedDiff field_diff_mutations_impl(SyncedId entity, const ComponentSet& before, const ComponentSet& after,
                                      const ComponentRegistry& registry, bool rewrite_removals) {
  CheckedDiff diff;
  std::vector<YrsMutation>& out = diff.mutations;
  // Both sets are ordered by type: walk their union in ascending order.
  auto b = before.begin();
  auto a = after.begin();
  while (b != before.end() || a != after.end()) {
    // The end tests come first so that neither iterator is read past its set. A type left only in
    // the earlier set is removed, which needs no mode.
    if (a == after.end() || (b != before.end() && b->first < a->first)) {
      out.push_back({RemoveComponent{entity, b->first}});
      ++b;
      continue;
    }
    const auto mode = registry.yrs_component_mode_for(a->first);
    // The branch above has already taken the case where b sorts first, so once this one is passed
    // both iterators stand on the same type.
    if (b == before.end() || a->first < b->first) {
      append(out, mutations_for_component(entity, a->second, mode != YrsComponentMode::FieldLww));
      ++a;
      continue;
    }
    record_diff(out, diff, entity, a->first, b->second, a->second, mode, registry, rewrite_removals);
    ++a;
    ++b;
  }
  return diff;
}

// Without a registry, or for a record with no type, the answer is false, which means writing field
// by field.
bool opaque_flag(const Json& record, const ComponentRegistry* registry) {
  const auto type = record_type(record);
  return registry != nullptr && type && registry->yrs_component_mode_for(*type) != YrsComponentMode::FieldLww;
}

// The result of from_bits is dereferenced without a check, so callers must first drop ids below
// kFirstWireId, as both loops in mutations_to_world_commands do.
WorldCommand command_of(std::uint64_t wire_id, auto body) {
  body.entity = *EntityId::from_bits(wire_id);
  return WorldCommand{std::move(body)};
}

}  // namespace

// Works for any alternative that has an entity member; a new kind of mutation needs one for this
// to compile.
SyncedId YrsMutation::entity() const {
  return std::visit([](const auto& m) { return m.entity; }, value);
}

// Reads the tag first, because it decides which other fields are required. Create and Delete need
// only the entity. The first field that is missing or of the wrong type ends the read with its
// error.
std::expected<YrsMutation, ReadError> from_json(const Json& value) {
  VARKEL_TRY(tagged_json::object(value, "a document mutation object"));
  const std::string_view op = VARKEL_TRY(tagged_json::tag(value, "op", kOps));
  const SyncedId entity = VARKEL_TRY(entity_field(value));
  if (op == kCreate) return YrsMutation{Create{entity}};
  if (op == kDelete) return YrsMutation{Delete{entity}};
  if (op == kSetField || op == kSetTextField) {
    auto component = VARKEL_TRY(tagged_json::string_field(value, "component"));
    auto name = VARKEL_TRY(tagged_json::string_field(value, "field"));
    const Json* field_value = VARKEL_TRY(tagged_json::field(value, "value"));
    if (op == kSetTextField) return YrsMutation{SetTextField{entity, std::move(component), std::move(name), *field_value}};
    return YrsMutation{SetField{entity, std::move(component), std::move(name), *field_value}};
  }
  auto component = VARKEL_TRY(tagged_json::string_field(value, "component"));
  if (op == kRemoveComponent) return YrsMutation{RemoveComponent{entity, std::move(component)}};
  if (op == kRemoveTextField) {
    auto name = VARKEL_TRY(tagged_json::string_field(value, "field"));
    return YrsMutation{RemoveTextField{entity, std::move(component), std::move(name)}};
  }
  // The other ops have returned by now, so this is set_opaque, whose value is the entire record.
  const Json* whole = VARKEL_TRY(tagged_json::field(value, "value"));
  return YrsMutation{SetOpaque{entity, std::move(component), *whole}};
}

std::expected<std::vector<YrsMutation>, ReadError> list_from_json(const Json& value) {
  return tagged_json::read_list(value, "a list of document mutations", "mutation",
                                [](const Json& element) { return from_json(element); });
}

// The branches put their keys in ascending order: component, entity, field, op, value. A key added
// later should go in at its sorted place, since the object keeps its members by key.
Json to_json(const YrsMutation& mutation) {
  Json out = Json::object();
  auto& members = out.get_ref<Json::object_t&>();
  const auto put = [&](std::string_view key, Json value) { varkel_base::json::put_in_order(members, key, std::move(value)); };
  const std::uint64_t entity = mutation.entity().value;
  // Serves SetField and SetTextField, which have the same members and differ in op.
  // RemoveTextField has no value, so it puts its keys itself.
  const auto field = [&](std::string_view op, const auto& m) {
    put("component", m.component);
    put("entity", entity);
    put("field", m.field);
    put("op", op);
    put("value", m.value);
  };
  std::visit(varkel_base::Overloaded{
                 [&](const SetField& m) { field(kSetField, m); },
                 [&](const SetTextField& m) { field(kSetTextField, m); },
                 [&](const RemoveTextField& m) {
                   put("component", m.component);
                   put("entity", entity);
                   put("field", m.field);
                   put("op", kRemoveTextField);
                 },
                 [&](const SetOpaque& m) {
                   put("component", m.component);
                   put("entity", entity);
                   put("op", kSetOpaque);
                   put("value", m.value);
                 },
                 [&](const RemoveComponent& m) {
                   put("component", m.component);
                   put("entity", entity);
                   put("op", kRemoveComponent);
                 },
                 [&](const Create&) {
                   put("entity", entity);
                   put("op", kCreate);
                 },
                 [&](const Delete&) {
                   put("entity", entity);
                   put("op", kDelete);
                 },
             },
             mutation.value);
  return out;
}

Json list_to_json(std::span<const YrsMutation> mutations) {
  Json out = Json::array();
  for (const auto& mutation : mutations) out.push_back(to_json(mutation));
  return out;
}

// Writes a record without looking at any earlier version. {"type": "T", "x": 1, "y": 2} gives a
// SetField for x and one for y, or a single SetOpaque when opaque is true. A record without a type
// names no component and gives an empty list.
std::vector<YrsMutation> mutations_for_component(SyncedId entity, const Json& record, bool opaque) {
  const auto type = record_type(record);
  if (!type) return {};
  const std::string component(*type);
  if (opaque) return {YrsMutation{SetOpaque{entity, component, record}}};
  std::vector<YrsMutation> out;
  out.reserve(record.size());
  for (const auto& [key, value] : record.items()) {
    if (key != "type") out.push_back({SetField{entity, component, key, value}});
  }
  // A record holding nothing but "type" has no field to write, so without this whole-record write
  // the component would leave no trace in the list.
  if (out.empty()) out.push_back({SetOpaque{entity, component, record}});
  return out;
}

// Lost fields of a FieldLww component are written as null here, and the exact flag that would
// report it is dropped.
std::vector<YrsMutation> field_diff_mutations_with_registry(SyncedId entity, const ComponentSet& before,
                                                            const ComponentSet& after,
                                                            const ComponentRegistry& registry) {
  return field_diff_mutations_impl(entity, before, after, registry, false).mutations;
}

// Passing true makes a FieldLww component that lost fields be removed and rewritten instead of
// having them nulled. exact can still come back false, namely when a record that should be
// compared by field is not an object.
CheckedDiff field_diff_mutations_checked_with_registry(SyncedId entity, const ComponentSet& before,
                                                       const ComponentSet& after, const ComponentRegistry& registry) {
  return field_diff_mutations_impl(entity, before, after, registry, true);
}

namespace {

std::vector<YrsMutation> record_mutations(SyncedId entity, const Json& record, const ComponentRegistry* registry) {
  return mutations_for_component(entity, record, opaque_flag(record, registry));
}

}  // namespace

// Gives the mutations leading from before to after together with those leading back, so a caller
// can undo the change.
RecordDiff record_diff_mutations(SyncedId entity, const Json& before, const Json& after,
                                 const ComponentRegistry& registry) {
  const auto type = record_type(after);
  // Records of different types, or without one, have no fields to pair. The way forward writes the
  // later record from nothing and the way back writes the earlier one.
  if (!type || record_type(before) != type) {
    return {record_mutations(entity, after, &registry), record_mutations(entity, before, &registry)};
  }
  const std::string component(*type);
  CheckedDiff diff;
  // rewrite_removals has to be false: a RemoveComponent in the forward list would fall to the
  // catch-all visitor below and get no counterpart in the inverse.
  record_diff(diff.mutations, diff, entity, component, before, after, registry.yrs_component_mode_for(component),
              registry, false);
  // Each written field, or the whole record, goes back to what it was: the same fields the
  // diff the other way names, without walking the records again.
  RecordDiff out{std::move(diff.mutations), {}};
  out.inverse.reserve(out.forward.size());
  const auto was = [&](const std::string& field) { return member(before, field); };
  for (const YrsMutation& mutation : out.forward) {
    std::visit(varkel_base::Overloaded{
                   [&](const SetField& m) {
                     const Json* value = was(m.field);
                     // A field that before does not have goes back to null. From {x:1} to {x:2,
                     // y:3} the inverse sets x to 1 and y to null.
                     out.inverse.push_back({SetField{entity, m.component, m.field, value ? *value : Json()}});
                   },
                   [&](const SetTextField& m) {
                     if (const Json* value = was(m.field)) {
                       out.inverse.push_back({SetTextField{entity, m.component, m.field, *value}});
                     } else {
                       // Text fields have a removal of their own, so an added one is taken away
                       // again instead of being set to null.
                       out.inverse.push_back({RemoveTextField{entity, m.component, m.field}});
                     }
                   },
                   [&](const RemoveTextField& m) {
                     // text_diff gives a removal only for a key that before holds, so the old
                     // value is there to be restored.
                     if (const Json* value = was(m.field)) {
                       out.inverse.push_back({SetTextField{entity, m.component, m.field, *value}});
                     }
                   },
                   [&](const SetOpaque& m) { out.inverse.push_back({SetOpaque{entity, m.component, before}}); },
                   // A diff of two records of one type removes, creates and deletes nothing.
                   [](const auto&) {},
               },
               mutation.value);
  }
  return out;
}

namespace {

// Create comes first, so the entity stands in the list ahead of the components written to it.
// Records follow in the order given, and one without a type adds nothing.
std::vector<YrsMutation> spawn_mutations(SyncedId entity, std::span<const Json> records,
                                         const ComponentRegistry* registry) {
  std::vector<YrsMutation> out{{Create{entity}}};
  for (const Json& record : records) append(out, record_mutations(entity, record, registry));
  return out;
}

}  // namespace

// The entity's bits serve directly as its synced id. Adding and setting a component give the same
// mutations, and a FieldLww record written this way says nothing about fields it lacks, so they
// are not cleared. A null registry means field by field for all records.
std::vector<YrsMutation> to_mutations(const WorldCommand& command, const ComponentRegistry* registry) {
  const SyncedId entity{command.entity().to_bits()};
  return std::visit(varkel_base::Overloaded{
                        [&](const world_command::Spawn& spawn) {
                          return spawn_mutations(entity, spawn.components, registry);
                        },
                        [&](const world_command::Despawn&) { return std::vector<YrsMutation>{{Delete{entity}}}; },
                        [&](const world_command::AddComponent& add) {
                          return record_mutations(entity, add.component, registry);
                        },
                        [&](const world_command::SetComponent& set) {
                          return record_mutations(entity, set.component, registry);
                        },
                        [&](const world_command::RemoveComponent& remove) {
                          return std::vector<YrsMutation>{{RemoveComponent{entity, remove.component_type}}};
                        },
                    },
                    command.value);
}

// Does the work of to_mutations on a command still in JSON form. Nothing is reported as an error:
// a command with a missing or wrongly typed part, or an unknown tag, gives an empty list.
std::vector<YrsMutation> command_value_to_mutations_impl(const Json& command, const ComponentRegistry* registry) {
  const Json* type = member(command, "type");
  const Json* id = member(command, "entity");
  std::uint64_t number = 0;
  // reference_value fills number as it checks the id, so number has a meaning only after this line
  // lets the command through.
  if (type == nullptr || !type->is_string() || id == nullptr || !component_refs::reference_value(*id, number)) return {};
  const SyncedId entity{number};
  const auto& tag = type->get_ref<const std::string&>();
  if (tag == "spawn") {
    const Json* records = member(command, "components");
    // A spawn without a usable component list still creates its entity.
    if (records == nullptr || !records->is_array()) return spawn_mutations(entity, {}, registry);
    return spawn_mutations(entity, records->get_ref<const Json::array_t&>(), registry);
  }
  if (tag == "despawn") return {{Delete{entity}}};
  if (tag == "add_component" || tag == "set_component") {
    const Json* record = member(command, "component");
    return record != nullptr ? record_mutations(entity, *record, registry) : std::vector<YrsMutation>{};
  }
  if (tag == "remove_component") {
    const Json* component = member(command, "component_type");
    if (component == nullptr || !component->is_string()) return {};
    return {{RemoveComponent{entity, component->get<std::string>()}}};
  }
  return {};
}

// Works in three steps: collect the created entities, fold the mutations in list order into
// pending records and commands, then put a spawn for each created entity in front. A SetComponent
// carries a whole record, so setting x and then y on an existing entity gives two commands, the
// second holding both fields.
std::vector<WorldCommand> mutations_to_world_commands(const VoskWorld& world, const ComponentRegistry& registry,
                                                      std::span<const YrsMutation> mutations) {
  // The list is scanned for Create before anything else because settle must know about it even
  // when a write stands ahead of the Create. The set drops repeats, while the vector keeps the
  // order of first appearance.
  std::vector<std::uint64_t> created;
  boost::unordered_flat_set<std::uint64_t> is_created;
  for (const auto& mutation : mutations) {
    if (const auto* c = std::get_if<Create>(&mutation.value); c && is_created.insert(c->entity.value).second) {
      created.push_back(c->entity.value);
    }
  }

  std::map<std::pair<std::uint64_t, std::string>, Json, std::less<>> pending;
  CreatedOrder order;
  // A deque, because the spawns are built last but have to be pushed in at the front.
  std::deque<WorldCommand> out;

  // The record accumulated so far for (entity, component), first taken from the world.
  const auto pending_of = [&](SyncedId entity, const std::string& component) -> Json& {
    const auto key = std::pair{entity.value, component};
    // The world is read on the first use of a component only; later edits must build on the
    // pending record, or they would lose the ones before them.
    if (auto it = pending.find(key); it != pending.end()) return it->second;
    std::optional<Json> start;
    // An id the world has not mapped names no local entity: reading it as a local id
    // could pick up an unrelated entity's record.
    if (const auto local = world.lookup_synced(entity)) {
      start = component_value_for_wire_merge(world, registry, *local, component);
    }
    // Without a record in the world the edit starts from one that holds just its type.
    return pending.emplace(key, start ? std::move(*start) : Json{{"type", component}}).first->second;
  };
  // A created entity's records wait for its spawn; any other entity's are set at once.
  const auto settle = [&](SyncedId entity, const std::string& component, const Json& value) {
    if (is_created.contains(entity.value)) {
      record_created_component_order(order, entity, component);
    } else {
      out.push_back(command_of(entity.value, world_command::SetComponent{{}, value}));
    }
  };
  const auto edit_field = [&](SyncedId entity, const std::string& component, const std::string& field,
                              const Json* value) {
    Json& record = pending_of(entity, component);
    // An earlier SetOpaque may have left a value that is no object. It takes no field and is
    // passed on as it stands.
    if (record.is_object()) {
      if (value != nullptr) {
        record[field] = *value;
      } else {
        record.erase(field);
      }
      // The field edited may have been "type" itself, so it is put back if missing: the record has
      // to go on naming its component.
      if (!record.contains("type")) record["type"] = component;
    }
    settle(entity, component, record);
  };

  for (const auto& mutation : mutations) {
    // These ids could not be turned into an EntityId by command_of, so their mutations are skipped
    // without an error.
    if (mutation.entity().value < kFirstWireId) continue;
    std::visit(varkel_base::Overloaded{
                   [&](const SetField& x) { edit_field(x.entity, x.component, x.field, &x.value); },
                   [&](const SetTextField& x) { edit_field(x.entity, x.component, x.field, &x.value); },
                   [&](const RemoveTextField& x) { edit_field(x.entity, x.component, x.field, nullptr); },
                   [&](const SetOpaque& x) {
                     // Replaces whatever was pending, so earlier field edits are dropped and later
                     // ones build on this value.
                     pending.insert_or_assign(std::pair{x.entity.value, x.component}, x.value);
                     settle(x.entity, x.component, x.value);
                   },
                   [&](const RemoveComponent& x) {
                     out.push_back(command_of(x.entity.value, world_command::RemoveComponent{{}, x.component}));
                   },
                   [](const Create&) {},
                   [&](const Delete& x) { out.push_back(command_of(x.entity.value, world_command::Despawn{})); },
               },
               mutation.value);
  }

  // Goes backwards because push_front reverses the order: for created A, B it pushes B and then A,
  // and the result begins with A, B. All spawns thus stand ahead of the commands gathered above.
  for (auto id = created.rbegin(); id != created.rend(); ++id) {
    if (*id < kFirstWireId) continue;
    std::vector<Json> components;
    // extract gives an empty handle for an entity that had no component written, which then spawns
    // with no components.
    if (auto node = order.extract(*id)) {
      for (const auto& type : node.mapped()) {
        // Takes the record as it stands after the last edit, so a component written several times
        // appears once, in its final state.
        if (auto it = pending.find(std::pair{*id, type}); it != pending.end()) components.push_back(it->second);
      }
    }
    out.push_front(command_of(*id, world_command::Spawn{{}, std::move(components)}));
  }
  return {std::make_move_iterator(out.begin()), std::make_move_iterator(out.end())};
}

// Reads a component from the world and rewrites the entity references in it from local ids to
// synced ones, so that edits arriving with wire ids can be merged into it. An empty result means
// the registry gave no record.
std::optional<Json> component_value_for_wire_merge(const VoskWorld& world, const ComponentRegistry& registry,
                                                   EntityId entity, std::string_view type) {
  auto record = registry.component_value_for_sync(world, entity, type);
  if (!record) return std::nullopt;
  const component_refs::Mapping to_wire = [&world](std::uint64_t value) {
    // Small values pass through unchanged, which also keeps them away from the dereferenced
    // from_bits below.
    if (value < kFirstWireId) return value;
    const auto synced = world.synced_of(*EntityId::from_bits(value));
    // A reference to an entity with no synced id keeps its local value.
    return synced ? synced->value : value;
  };
  // Touches only the paths the registry lists as references, so a plain number that happens to
  // look like an id stays as it is.
  for (const auto path : registry.ref_fields_for(type)) component_refs::at_path(*record, path, to_wire);
  return record;
}

// Keeps component types in the order of their first write: B, A, B is stored as B, A. The pending
// map is sorted by type, so the spawn needs this table to list its components in that order.
void record_created_component_order(CreatedOrder& table, SyncedId entity, std::string_view type) {
  auto& types = table[entity.value];
  if (std::ranges::find(types, type) == types.end()) types.emplace_back(type);
}

}  // namespace varkel_core::yrs_map::mutation
