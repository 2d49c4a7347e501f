/*
 * Defines the factories for the basic components and registers them. A factory's read turns a JSON
 * record into a component, store inserts it into the world, and to_value writes it back as a
 * record with its type name. CoreFactory holds the shared removing, replacing and storing;
 * MarkerFactory and ReferenceFactory add what markers and components with entity ids need. Reading
 * is lenient for placement and size, where bad members take defaults, but strict for kinds and
 * single references, where a bad member refuses the record.
 */
#include <varkel_core/components/core_factories.hpp>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>

#include <varkel_base/try.hpp>
#include <varkel_core/component_refs.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/reading_factory.hpp>

namespace varkel_core::components {

namespace {

using component_registry::ComponentError;
using component_registry::ComponentFactory;
using component_registry::ComponentResult;
using component_registry::PasteIdMap;
using tagged_json::member;
using varkel_base::json::Json;
using world::VoskWorld;
using world::WorldError;

template <class C>
using Parsed = std::expected<C, ComponentError>;

std::unexpected<ComponentError> refuse(std::string text) {
  return std::unexpected(ComponentError::parse_error(std::move(text)));
}

// A pair member: an array of exactly two numbers, each finite once narrowed to a 32-bit
// float. Anything else (also 1e39, which overflows a float) counts as missing.
std::optional<Vec2> read_pair(const Json* value) {
  // The size must match exactly, so [1, 2, 3] is refused as a whole and not cut down to its first
  // two numbers.
  if (value == nullptr || !value->is_array() || value->size() != 2) return std::nullopt;
  const auto x = varkel_base::json::to_f32((*value)[0]);
  const auto y = varkel_base::json::to_f32((*value)[1]);
  if (!x || !y) return std::nullopt;
  return Vec2{*x, *y};
}

// An id member: an unsigned integer of at least 2^32, turned into an EntityId.
std::optional<EntityId> read_id(const Json* value) {
  if (value == nullptr) return std::nullopt;
  auto id = entity::from_json(*value);
  if (!id) return std::nullopt;
  return *id;
}

Json pair_json(Vec2 v) { return Json::array({varkel_base::json::from_f32(v.x), varkel_base::json::from_f32(v.y)}); }

// Starts each written record with the type name, by which the registry finds the factory again
// when the record is read back.
Json typed_record(std::string_view type) {
  Json record = Json::object();
  record["type"] = std::string(type);
  return record;
}

// The shape of every core factory: read the record first, then store the component.
// A refused set keeps the old component (the record is read before anything is removed).
template <class C>
class CoreFactory : public component_registry::ReadingFactory<C> {
 public:
  // A placement, a box, a kind, a marker or a reference: never the record of a z.
  bool may_carry_z_index() const override { return false; }
  ComponentResult remove_from_entity(VoskWorld& world, EntityId entity) const override {
    (void)world.remove<C>(entity);  // succeeds also when the entity or component is missing
    return {};
  }
  ComponentResult set_on_entity(VoskWorld& world, EntityId entity, const Json& record) const override {
    // A read error returns here, before the removal, which is what keeps the old component in
    // place.
    C component = VARKEL_TRY(this->read(record));
    (void)remove_from_entity(world, entity);
    // The result of the removal is ignored; whether the set worked is decided by this insert.
    return store(world, entity, std::move(component));
  }

 protected:
  // The failure text of an insert; the world error's text form alone unless overridden.
  virtual std::string insert_failure(const WorldError& error) const { return world::to_string(error); }

  // The component is moved into the insert, so the caller must not use it afterwards.
  ComponentResult store(VoskWorld& world, EntityId entity, C&& component) const override {
    VARKEL_TRY_WITH(world.insert(entity, std::move(component)), [this](const WorldError& error) {
      return ComponentError::parse_error(insert_failure(error));
    });
    return {};
  }
};

// A marker: no members, and a writer that gives {"type": ...} when `writes` is true.
template <class C>
class MarkerFactory : public CoreFactory<C> {
 public:
  MarkerFactory(std::string_view type, const char* failure_prefix, bool writes)
      : type_(type), failure_prefix_(failure_prefix), writes_(writes) {}
  std::string_view component_type() const override { return type_; }
  std::optional<Json> to_value(const VoskWorld& world, EntityId entity) const override {
    // A marker that is not written looks the same to the caller as one that is absent: both give
    // no record.
    if (!writes_ || world.get<C>(entity) == nullptr) return std::nullopt;
    return typed_record(type_);
  }

 protected:
  // The record's content is not looked at, so reading a marker cannot fail and extra members are
  // ignored.
  Parsed<C> read(const Json&) const override { return C{}; }
  std::string insert_failure(const WorldError& error) const override {
    if (failure_prefix_ == nullptr) return world::to_string(error);
    return fmt::format("{}{}", failure_prefix_, world::to_string(error));
  }

 private:
  // A view and not a copy, so the name passed in must outlive the factory.
  std::string_view type_;
  const char* failure_prefix_;  // null: the world error's text alone
  bool writes_;
};

}  // namespace

// Writes the placement only; the component's remaining member is left out, and a read sets it to
// zero.
Json transform_to_value(const Transform& transform) {
  Json record = typed_record(kTransformType);
  record["position"] = pair_json(transform.position);
  record["rotation"] = varkel_base::json::from_f32(transform.rotation);
  record["scale"] = pair_json(transform.scale);
  return record;
}

namespace {

// "transform"
class TransformFactory final : public CoreFactory<Transform> {
 public:
  std::string_view component_type() const override { return kTransformType; }
  std::int16_t spawn_priority() const override { return kTransformSpawnPriority; }
  std::optional<Json> to_value(const VoskWorld& world, EntityId entity) const override {
    const auto* t = world.get<Transform>(entity);
    // A transform is written only when the entity also has SerializeTransform. Without that marker
    // the entity seems to have no transform record, although the component is there.
    if (t == nullptr || world.get<SerializeTransform>(entity) == nullptr) return std::nullopt;
    return transform_to_value(*t);
  }

 protected:
  // Never refuses a record. Position falls back to (0, 0), rotation to 0 and scale to (1, 1), each
  // on its own, so a bad scale does not lose a good position. A pair is taken or replaced as a
  // whole: position [5, "a"] reads as (0, 0), not (5, 0).
  Parsed<Transform> read(const Json& record) const override {
    Transform t;
    t.position = read_pair(member(record, "position")).value_or(Vec2{0.0f, 0.0f});
    const Json* rotation = member(record, "rotation");
    t.rotation = rotation != nullptr ? varkel_base::json::to_f32(*rotation).value_or(0.0f) : 0.0f;
    t.scale = read_pair(member(record, "scale")).value_or(Vec2{1.0f, 1.0f});
    t.remaining = 0.0f;
    return t;
  }
};

// "bounds"
class BoundsFactory final : public CoreFactory<BoundingBox> {
 public:
  std::string_view component_type() const override { return kBoundsType; }
  std::optional<Json> to_value(const VoskWorld& world, EntityId entity) const override {
    const auto* b = world.get<BoundingBox>(entity);
    if (b == nullptr) return std::nullopt;
    Json record = typed_record(kBoundsType);
    record["max"] = pair_json(b->max);
    record["min"] = pair_json(b->min);
    return record;
  }

 protected:
  // Accepts either both corners or a size centred on the origin; corners win if both forms are
  // present. A size of [200, 100] gives min (-100, -50) and max (100, 50). A lone min or max is
  // ignored and the size is tried instead.
  Parsed<BoundingBox> read(const Json& record) const override {
    BoundingBox box;
    const Json* min = member(record, "min");
    const Json* max = member(record, "max");
    if (min != nullptr && max != nullptr) {
      // Here only presence has been checked, so an invalid corner becomes (0, 0) while the other
      // keeps its value. The corners are taken as given and are not put in order.
      box.min = read_pair(min).value_or(Vec2{0.0f, 0.0f});
      box.max = read_pair(max).value_or(Vec2{0.0f, 0.0f});
    } else if (const Json* size = member(record, "size")) {
      // An invalid size reads as (0, 0): min (-0, -0), max (0, 0).
      const Vec2 wh = read_pair(size).value_or(Vec2{0.0f, 0.0f});
      const float hw = 0.5f * wh.x;
      const float hh = 0.5f * wh.y;
      box.min = Vec2{-hw, -hh};
      box.max = Vec2{hw, hh};
    }
    return box;
  }
};

// "entity_type". An add on an entity that is not live reports the world error's text
// alone: a refused insert must not pass for success.
class EntityTypeFactory final : public CoreFactory<EntityType> {
 public:
  std::string_view component_type() const override { return kEntityTypeType; }
  std::int16_t spawn_priority() const override { return kEntityTypeSpawnPriority; }
  // Once added, the kind can be neither removed nor replaced through this factory. Both calls
  // refuse before touching the world, so the existing kind stays.
  ComponentResult remove_from_entity(VoskWorld&, EntityId) const override { return refuse("remove not supported"); }
  // Overrides the shared version, which would remove the old kind and store a new one. The error
  // text is the same as for a removal.
  ComponentResult set_on_entity(VoskWorld&, EntityId, const Json&) const override {
    return refuse("remove not supported");
  }
  std::optional<Json> to_value(const VoskWorld& world, EntityId entity) const override {
    const auto* kind = world.get<EntityType>(entity);
    if (kind == nullptr) return std::nullopt;
    Json record = typed_record(kEntityTypeType);
    record["entity_type"] = kind->kind;
    return record;
  }

 protected:
  Parsed<EntityType> read(const Json& record) const override {
    const Json* kind = member(record, "entity_type");
    // The kind is the one member that matters, so there is no default: a missing or non-string
    // value refuses the record. An empty string is accepted.
    if (kind == nullptr || !kind->is_string()) return refuse("Missing entity_type");
    return EntityType{kind->get<std::string>()};
  }
};

// A factory whose record remaps its reference paths through the paste id map.
template <class C>
class ReferenceFactory : public CoreFactory<C> {
 public:
  // Ids that are not in the paste map stay as they are, so a pasted entity can still refer to one
  // outside the paste. With a map of 5 to 9, members [5, 7] become [9, 7]. The result is always
  // true, so these records are not dropped from a paste.
  bool remap_pasted_refs(Json& record, const PasteIdMap& paste_ids) const override {
    const auto paths = this->ref_fields();
    component_refs::translate_component_refs(record, paths, component_refs::paste_mapping(paste_ids));
    return true;
  }
};

// "parent"
class ParentFactory final : public ReferenceFactory<Parent> {
 public:
  std::string_view component_type() const override { return kParentType; }
  std::int16_t spawn_priority() const override { return kParentSpawnPriority; }
  // This path drives the id remapping above. Naming a reference field also keeps the registry from
  // reading the record ahead, so it is read when it is added.
  std::vector<std::string_view> ref_fields() const override { return {"entity"}; }
  std::optional<Json> to_value(const VoskWorld& world, EntityId entity) const override {
    const auto* parent = world.get<Parent>(entity);
    if (parent == nullptr) return std::nullopt;
    Json record = typed_record(kParentType);
    record["entity"] = entity::to_json(parent->entity);
    return record;
  }

 protected:
  Parsed<Parent> read(const Json& record) const override {
    // Only the form of the id is checked; whether that entity is live is not looked at here.
    auto id = read_id(member(record, "entity"));
    if (!id) return refuse("Missing 'entity' field");
    return Parent{*id};
  }
  std::string insert_failure(const WorldError& error) const override {
    return fmt::format("Failed to insert parent: {}", world::to_string(error));
  }
};

// "group.members"
class GroupMembersFactory final : public ReferenceFactory<GroupMembers> {
 public:
  std::string_view component_type() const override { return kGroupMembersType; }
  // The path names the array itself, and at_path then maps each of its elements.
  std::vector<std::string_view> ref_fields() const override { return {"members"}; }
  std::optional<Json> to_value(const VoskWorld& world, EntityId entity) const override {
    const auto* members = world.get<GroupMembers>(entity);
    if (members == nullptr) return std::nullopt;
    // The list is created as an array up front, so a group without members is written as [] and
    // can be read again; null would be refused by read.
    Json list = Json::array();
    for (const EntityId m : members->members) list.push_back(entity::to_json(m));
    Json record = typed_record(kGroupMembersType);
    record["members"] = std::move(list);
    return record;
  }

 protected:
  Parsed<GroupMembers> read(const Json& record) const override {
    const Json* list = member(record, "members");
    if (list == nullptr || !list->is_array()) return refuse("Missing 'members' field");
    GroupMembers members;
    members.members.reserve(list->size());
    for (const Json& element : *list) {
      // Elements that are not valid ids are skipped without an error, so the result may be shorter
      // than the list. Order and duplicates are kept, and an empty array gives an empty list.
      if (auto id = read_id(&element)) members.members.push_back(*id);
    }
    return members;
  }
  std::string insert_failure(const WorldError& error) const override {
    return fmt::format("Failed to insert group members: {}", world::to_string(error));
  }
};

// "group.member"
class GroupMemberFactory final : public ReferenceFactory<GroupMember> {
 public:
  std::string_view component_type() const override { return kGroupMemberType; }
  // The reference sits under "group" here, so the paste remaps that member and leaves the others
  // alone.
  std::vector<std::string_view> ref_fields() const override { return {"group"}; }
  std::optional<Json> to_value(const VoskWorld& world, EntityId entity) const override {
    const auto* member_of = world.get<GroupMember>(entity);
    if (member_of == nullptr) return std::nullopt;
    Json record = typed_record(kGroupMemberType);
    record["group"] = entity::to_json(member_of->group);
    return record;
  }

 protected:
  Parsed<GroupMember> read(const Json& record) const override {
    auto id = read_id(member(record, "group"));
    // A single reference has nothing to fall back on, so a bad id refuses the whole record, unlike
    // a bad element in a member list.
    if (!id) return refuse("Missing 'group' field");
    return GroupMember{*id};
  }
  std::string insert_failure(const WorldError& error) const override {
    return fmt::format("Failed to insert group member: {}", world::to_string(error));
  }
};

}  // namespace

// The order here matters where the registry visits all factories, as when it extracts records
// without a type list. Calling this again replaces the factories in their slots and adds no second
// set.
void register_core_factories(component_registry::ComponentRegistry& registry) {
  registry.register_factory(std::make_unique<TransformFactory>());
  registry.register_factory(std::make_unique<BoundsFactory>());
  registry.register_factory(std::make_unique<MarkerFactory<Locked>>(kLockedType, "Failed to insert Locked: ", true));
  registry.register_factory(std::make_unique<EntityTypeFactory>());
  // The two layer markers are registered with writes set to false: they can be added from a
  // record, but to_value gives nothing for them. The null prefix leaves the world error's text as
  // it is.
  registry.register_factory(std::make_unique<MarkerFactory<BackLayer>>(kBackLayerType, nullptr, false));
  registry.register_factory(std::make_unique<MarkerFactory<OverlayLayer>>(kOverlayLayerType, nullptr, false));
  registry.register_factory(std::make_unique<ParentFactory>());
  registry.register_factory(std::make_unique<MarkerFactory<Group>>(kGroupType, "Failed to insert group: ", true));
  registry.register_factory(std::make_unique<GroupMembersFactory>());
  registry.register_factory(std::make_unique<GroupMemberFactory>());
  registry.register_factory(
      std::make_unique<MarkerFactory<FixedScreenSize>>(kFixedScreenSizeType, nullptr, true));
}

}  // namespace varkel_core::components
