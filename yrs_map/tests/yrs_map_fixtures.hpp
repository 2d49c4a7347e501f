#pragma once
// Test doubles shared by the document layout and mutation tests.
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <crdt/doc.hpp>

#include <varkel_core/component_registry.hpp>
#include <varkel_core/yrs_map/structural_text_writer.hpp>

namespace varkel_core::yrs_map::test {

using component_mode::YrsComponentMode;
using component_registry::ComponentFactory;
using component_registry::ComponentRegistry;
using component_registry::ComponentResult;
using entity::EntityId;
using varkel_base::json::Json;
using world::VoskWorld;

// Stands in for the structural text module: marks "content" with a plain map and
// remembers what it was handed.
class RecordingTextWriter final : public StructuralTextWriter {
 public:
  void insert_empty_content(crdt::Transaction& txn, crdt::Map instance) const override {
    instance.insert_map(txn, "content").set(txn, "stand_in", crdt::Any{true});
  }
  ModelResult<> append_legacy_blocks(crdt::Transaction&, crdt::Map, const Json* blocks) const override {
    appended.push_back(blocks != nullptr ? *blocks : Json("<none>"));
    return {};
  }
  ModelResult<> write_box_fields_if_content_unchanged(crdt::Transaction&, crdt::Map,
                                                      const Json& record) const override {
    box_writes.push_back(record);
    return {};
  }
  mutable std::vector<Json> appended;
  mutable std::vector<Json> box_writes;
};

// A factory of a given storage mode whose records live in the factory, per entity.
class RecordFactory final : public ComponentFactory {
 public:
  explicit RecordFactory(std::string type, YrsComponentMode mode = YrsComponentMode::FieldLww)
      : type_(std::move(type)), mode_(mode) {}

  std::string_view component_type() const override { return type_; }
  YrsComponentMode yrs_component_mode() const override { return mode_; }
  std::vector<std::string_view> ref_fields() const override { return refs; }
  std::vector<std::string> canonical_coupled_fields(const Json&, const Json&) const override { return coupled; }
  ComponentResult add_to_entity(VoskWorld&, EntityId entity, const Json& record) const override {
    records[entity] = record;
    return {};
  }
  ComponentResult remove_from_entity(VoskWorld&, EntityId entity) const override {
    records.erase(entity);
    return {};
  }
  std::optional<Json> to_value(const VoskWorld&, EntityId entity) const override {
    const auto it = records.find(entity);
    if (it == records.end()) return std::nullopt;
    return it->second;
  }

  std::vector<std::string_view> refs;
  std::vector<std::string> coupled;
  mutable std::map<EntityId, Json> records;

 private:
  std::string type_;
  YrsComponentMode mode_;
};

// Registers the factory and returns it for the test to configure.
inline RecordFactory& add_factory(ComponentRegistry& registry, std::string type,
                                  YrsComponentMode mode = YrsComponentMode::FieldLww) {
  auto factory = std::make_unique<RecordFactory>(std::move(type), mode);
  RecordFactory& out = *factory;
  registry.register_factory(std::move(factory));
  return out;
}

// The whole root map as JSON.
inline Json root_of(crdt::Doc& doc, const char* name) {
  auto root = doc.get_map(name).value();
  auto txn = doc.read().value();
  return root.to_json(txn).value();
}

}  // namespace varkel_core::yrs_map::test
