/*
 * Applies a batch of mutations or commands to the replica's document in one local transaction and
 * returns the update to send along with the reconcile outcome. Both entry points work out the
 * touched history paths and share one commit routine. That routine checks the whole batch first,
 * hands over the history context, lets Writer apply the items, then collects the update and
 * reconciles the replica. There is no rollback once writing has begun, so faults that can be found
 * without the document are found before the transaction opens, and later failures still report the
 * bytes written.
 */
#include <varkel_core/yrs_map/local_commit.hpp>

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include <crdt/doc.hpp>
#include <crdt/map.hpp>

#include <varkel_base/check.hpp>
#include <varkel_base/try.hpp>
#include <varkel_core/yrs_map/apply.hpp>
#include <varkel_core/yrs_map/mapping.hpp>
#include <varkel_core/yrs_map/root.hpp>
#include <varkel_core/yrs_map/schema.hpp>
#include <varkel_core/yrs_map/text/blocks.hpp>
#include <varkel_core/yrs_map/text/box_fields.hpp>
#include <varkel_core/yrs_map/text/legacy_blocks.hpp>
#include <varkel_core/yrs_map/text/text_writer.hpp>

namespace varkel_core::yrs_map::local_commit {

namespace {

using component_mode::YrsComponentMode;
using entity::SyncedId;
using history::HistoryPath;
using schema::YrsSchema;
using varkel_base::json::Json;
using Kind = ModelError::Kind;

ModelError strategy(const char* op, const std::string& component) {
  return ModelError::of(Kind::StrategyMismatch, op, component);
}

// Converts the value only to learn whether that works and drops the result; the writer converts it
// again. The double work lets a bad value fail before the transaction opens.
ModelResult<> convertible(const Json& value) {
  VARKEL_TRY_WITH(mapping::json_to_any(value), ModelError::from);
  return {};
}

// A field_lww component has no whole value: set_opaque may only name its type.
bool only_type_key(const Json& value) {
  if (!value.is_object()) return false;
  // {} and {"type": "x"} pass, while a further member, as in {"type": "x", "a": 1}, fails.
  return value.empty() || (value.size() == 1 && value.contains("type"));
}

// The checks that do not depend on the document: a mutation that fails one of them
// fails the commit before anything is written.
ModelResult<> precheck(const YrsSchema& schema, const YrsMutation& item) {
  return std::visit(
      [&](const auto& m) -> ModelResult<> {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, mutation::SetField>) {
          // Only a component in this mode has a "fields" map for the writer to put a single field
          // into.
          if (schema::strategy_for(schema, m.component) != YrsComponentMode::FieldLww) {
            return std::unexpected(strategy("set_field", m.component));
          }
          return convertible(m.value);
        } else if constexpr (std::is_same_v<M, mutation::SetTextField>) {
          if (!schema::is_structural_text(schema, m.component)) {
            return std::unexpected(strategy("set_text_field", m.component));
          }
          VARKEL_TRY(text::validate_box_field(m.field));
          return convertible(m.value);
        } else if constexpr (std::is_same_v<M, mutation::RemoveTextField>) {
          if (!schema::is_structural_text(schema, m.component)) {
            return std::unexpected(strategy("remove_text_field", m.component));
          }
          return text::validate_box_field(m.field);
        } else if constexpr (std::is_same_v<M, mutation::SetOpaque>) {
          // A FieldLww value has nothing left to convert once only_type_key accepts it. For
          // CrdtText only the conversion is checked here; the rest depends on the state of the
          // document and is decided in set_opaque_text.
          switch (schema::strategy_for(schema, m.component)) {
            case YrsComponentMode::FieldLww:
              if (!only_type_key(m.value)) return std::unexpected(strategy("set_opaque", m.component));
              return {};
            case YrsComponentMode::Opaque:
            case YrsComponentMode::CrdtText: return convertible(m.value);
          }
          return {};
        } else {
          // The writer takes no JSON value from the remaining kinds, so there is nothing to check.
          return {};
        }
      },
      item.value);
}

// A record written whole: an object with a string "type" whose values the document can
// hold. The blocks of a text record are read by the text writer, which checks them itself.
ModelResult<> precheck_record(const YrsSchema& schema, const Json& record) {
  if (!record.is_object()) return std::unexpected(ModelError::of(Kind::ComponentNotObject));
  const auto type = record.find("type");
  if (type == record.end() || !type->is_string()) return std::unexpected(ModelError::of(Kind::MissingComponentType));
  // A record that is not structural text is tested in one piece. A text record is tested member by
  // member, so that its blocks can be left to the checks further down.
  if (!schema::is_structural_text(schema, type->get_ref<const std::string&>())) return convertible(record);
  for (const auto& [key, value] : record.items()) {
    if (key != "blocks") VARKEL_TRY(convertible(value));
  }
  // Blocks that do not parse fail in the writer as they always did; what they would store
  // must fit the document before anything is written.
  const auto blocks = record.find("blocks");
  if (auto parsed = text::parse_legacy_blocks(blocks == record.end() ? nullptr : &*blocks)) {
    for (const auto& block : *parsed) VARKEL_TRY(text::check_storable(block));
  }
  return {};
}

// The same early checks for commands. One bad record refuses the whole spawn. Commands that carry
// no record pass, and whether their entity is live is left to the writer.
ModelResult<> precheck(const YrsSchema& schema, const WorldCommand& command) {
  return std::visit(
      [&](const auto& c) -> ModelResult<> {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, world_command::Spawn>) {
          for (const Json& record : c.components) VARKEL_TRY(precheck_record(schema, record));
          return {};
        } else if constexpr (std::is_same_v<C, world_command::AddComponent> ||
                             std::is_same_v<C, world_command::SetComponent>) {
          return precheck_record(schema, c.component);
        } else {
          return {};
        }
      },
      command.value);
}

// Applies one item at a time inside a transaction that the caller owns, and must not outlive that
// transaction or the schema. An operator() that fails part way leaves what it has written in the
// transaction, so the caller has to treat the document as possibly changed.
struct Writer {
  crdt::Transaction& txn;
  crdt::Map entities;
  const YrsSchema& schema;
  text::TextWriter text;

  // An existing map is marked dead; an unseen id gets a dead map, a tombstone that a later
  // create replaces.
  void kill(SyncedId id, bool tombstone) {
    const std::string key = apply::entity_key(id);
    // Mutations call this with tombstone set and despawn commands without it, so a despawn of an
    // id the document has not seen writes nothing.
    if (auto entity = entities.get_map(txn, key)) {
      entity->set(txn, "alive", crdt::Any{false});
    } else if (tombstone) {
      apply::insert_fresh_entity(txn, entities, key, false);
    }
  }

  // Writes a whole value to a text component by one of three routes. A live instance that is not
  // structural has its "value" replaced. A live structural one gets its box fields written, on
  // condition that its content is unchanged. One that is missing or dead is written anew.
  ModelResult<> set_opaque_text(const mutation::SetOpaque& m) {
    std::optional<crdt::Map> existing;
    if (auto entity = entities.get_map(txn, apply::entity_key(m.entity))) {
      if (auto components = entity->get_map(txn, "components")) existing = components->get_map(txn, m.component);
    }
    // A missing instance, a missing flag and a false flag all count as not live.
    const bool live = existing && apply::read_alive(txn, *existing) == true;
    if (live && !text::structural_instance(txn, *existing)) {
      existing->set(txn, "value", VARKEL_TRY_WITH(mapping::json_to_any(m.value), ModelError::from));
      return {};
    }
    // Checked before the entity is touched: a refused value writes nothing.
    if (!m.value.is_object()) return std::unexpected(ModelError::of(Kind::ComponentNotObject));
    if (live) return text::write_box_fields_if_content_unchanged(txn, *existing, m.value);
    // A removed text component set again may carry any text: it is written fresh rather
    // than fenced against the text it had before.
    crdt::Map components = apply::ensure_entity_for_write(txn, entities, m.entity);
    // insert_map puts a new map under the component's key, so nothing of a removed instance
    // carries over.
    return write_instance(txn, components.insert_map(txn, m.component), m.component, m.value, schema, text);
  }

  ModelResult<> operator()(const YrsMutation& item) {
    return std::visit(
        [&](const auto& m) -> ModelResult<> {
          using M = std::decay_t<decltype(m)>;
          if constexpr (std::is_same_v<M, mutation::SetField>) {
            crdt::Map components = apply::ensure_entity_for_write(txn, entities, m.entity);
            crdt::Map instance = apply::ensure_live_instance(txn, components, m.component, YrsComponentMode::FieldLww);
            // An existing "fields" map is reused, since inserting another under the same key would
            // replace it along with the fields it holds.
            auto fields = instance.get_map(txn, "fields");
            if (!fields) fields = instance.insert_map(txn, "fields");
            fields->set(txn, m.field, VARKEL_TRY_WITH(mapping::json_to_any(m.value), ModelError::from));
            return {};
          } else if constexpr (std::is_same_v<M, mutation::SetTextField>) {
            // One call serves both setting and removing: a pointer to the value sets the field,
            // and the null passed for RemoveTextField removes it.
            return text::write_box_field(txn, entities, m.entity.value, m.component, m.field, &m.value);
          } else if constexpr (std::is_same_v<M, mutation::RemoveTextField>) {
            return text::write_box_field(txn, entities, m.entity.value, m.component, m.field, nullptr);
          } else if constexpr (std::is_same_v<M, mutation::SetOpaque>) {
            const auto mode = schema::strategy_for(schema, m.component);
            // Text must branch off before ensure_entity_for_write, because set_opaque_text can
            // refuse a value and has to do so with the entity untouched.
            if (mode == YrsComponentMode::CrdtText) return set_opaque_text(m);
            crdt::Map components = apply::ensure_entity_for_write(txn, entities, m.entity);
            crdt::Map instance = apply::ensure_live_instance(txn, components, m.component, mode);
            // In FieldLww mode making the instance live is the whole effect, as precheck let
            // through no member but a type.
            if (mode == YrsComponentMode::Opaque) {
              instance.set(txn, "value", VARKEL_TRY_WITH(mapping::json_to_any(m.value), ModelError::from));
            }
            return {};
          } else if constexpr (std::is_same_v<M, mutation::RemoveComponent>) {
            // Goes through ensure_entity_for_write, unlike the remove command below, which does
            // nothing when the entity has no live components.
            apply::remove_component(txn, apply::ensure_entity_for_write(txn, entities, m.entity), m.component, schema,
                                    text);
            return {};
          } else if constexpr (std::is_same_v<M, mutation::Create>) {
            apply::create_entity(txn, entities, m.entity);
            return {};
          } else {
            kill(m.entity, true);
            return {};
          }
        },
        item.value);
  }

  ModelResult<> operator()(const WorldCommand& command) {
    // The entity bits of the command serve directly as the synced id, with no lookup in a world.
    const SyncedId id{command.entity().to_bits()};
    return std::visit(
        [&](const auto& c) -> ModelResult<> {
          using C = std::decay_t<decltype(c)>;
          if constexpr (std::is_same_v<C, world_command::Spawn>) {
            // The records go one by one into the components map that the create returns. If one
            // fails, those before it stay in the transaction.
            crdt::Map components = apply::create_entity(txn, entities, id).components;
            for (const Json& record : c.components) {
              VARKEL_TRY(apply::write_whole_component(txn, components, record, true, schema, text));
            }
            return {};
          } else if constexpr (std::is_same_v<C, world_command::Despawn>) {
            kill(id, false);
            return {};
          } else if constexpr (std::is_same_v<C, world_command::RemoveComponent>) {
            if (auto components = apply::live_components(txn, entities, id)) {
              apply::remove_component(txn, *components, c.component_type, schema, text);
            }
            return {};
          } else {
            // Adding and setting are the same write here. If the entity has no live components
            // both do nothing and still count as success, so a late command does not bring a
            // deleted entity back.
            if (auto components = apply::live_components(txn, entities, id)) {
              return apply::write_whole_component(txn, *components, c.component, false, schema, text);
            }
            return {};
          }
        },
        command.value);
  }
};

// Runs one batch as one transaction; the item type picks the precheck and the Writer overload. A
// failure carries the bytes to send, the reconcile outcome if there is one, and the error, so the
// caller can still pass on what reached the document.
template <class Item>
LocalCommitResult commit(AuthorityReplica& replica, HistoryContext context, std::span<const Item> items,
                         HistoryPaths paths) {
  shadow_replica::ShadowReplica& shadow = replica.shadow();
  for (const Item& item : items) {
    // The whole batch is checked before its first item is written, so a refusal here returns no
    // bytes, hands over no history context and leaves the document as it was.
    if (auto checked = precheck(shadow.schema(), item); !checked) {
      return std::unexpected(CommitFailure{{}, std::nullopt, std::move(checked.error())});
    }
  }
  replica.prepare_history_context(std::move(context), std::move(paths));
  crdt::Doc& doc = shadow.doc();
  // The state before the write, against which the update is encoded later. It is taken inside a
  // lambda so that the read view is gone before transact is called, which needs the document to be
  // free.
  const crdt::StateVector since = [&] {
    const auto view = doc.read();
    VARKEL_CHECK(view.has_value(), "a local commit runs between transactions");
    return view->state_vector();
  }();
  auto entities = doc.get_map(kEntitiesRoot);
  VARKEL_CHECK(entities.has_value(), "the replica's document was made with its \"entities\" map");
  ModelResult<> written;
  bool changed = false;
  {
    auto txn = doc.transact(authority_replica::kLocalOrigin);
    VARKEL_CHECK(txn.has_value(), "a local commit runs between transactions");
    Writer writer{*txn, *entities, shadow.schema(), {}};
    // Stops at the first error, yet the transaction is still committed below. If the third of five
    // items fails, the first two stay in the document along with anything the third wrote, and the
    // last two are not tried.
    for (const Item& item : items) {
      written = writer(item);
      if (!written) break;
    }
    txn->commit();
    // New content moves the state vector but a pure deletion does not, so the delete set is looked
    // at as well. Without that test, a failed batch that had only deleted would send nothing.
    changed = txn->after_state() != txn->before_state() || !txn->delete_set().empty();
  }
  // Both this and the reconcile run even after a failed write, since the items before the failure
  // may have changed the document.
  auto update = shadow.finish_local_update(since);
  auto outcome = replica.reconcile_touched(reconcile::ReconcileCause::Local);
  if (!written || !update) {
    // What the transaction wrote is in the document whatever failed, so its update goes
    // out: a peer that never received it would hold every later update of this client.
    // One that wrote nothing sends nothing, so that a refused edit never reaches the service.
    std::vector<std::uint8_t> bytes;
    // If collecting the update is what failed, the bytes are encoded afresh from since. The
    // transaction has ended by now, so a read can open.
    if (changed) bytes = update ? std::move(*update) : doc.read().value().encode_state_as_update(since);
    return std::unexpected(CommitFailure{std::move(bytes), outcome ? std::optional(std::move(*outcome)) : std::nullopt,
                                         written ? std::move(update.error()) : std::move(written.error())});
  }
  // Here the write went through and only the reconcile failed, so the update still goes back to
  // the caller with the error.
  if (!outcome) return std::unexpected(CommitFailure{std::move(*update), std::nullopt, std::move(outcome.error())});
  return AuthorityLocalCommit{std::move(*update), std::move(*outcome), replica.history().can_undo(),
                              replica.history().can_redo()};
}

}  // namespace

// Records what a mutation touches as narrowly as its kind allows. On entity 7, setting field x of
// component c gives Field{7, c, x}, setting or removing c as a whole gives Component{7, c}, and
// the remaining kinds give Entity{7}.
HistoryPaths mutation_paths(std::span<const YrsMutation> mutations) {
  HistoryPaths paths;
  for (const YrsMutation& item : mutations) {
    std::visit(
        [&](const auto& m) {
          using M = std::decay_t<decltype(m)>;
          if constexpr (std::is_same_v<M, mutation::SetField> || std::is_same_v<M, mutation::SetTextField> ||
                        std::is_same_v<M, mutation::RemoveTextField>) {
            paths.insert({HistoryPath::Field{m.entity.value, m.component, m.field}});
          } else if constexpr (std::is_same_v<M, mutation::SetOpaque> ||
                               std::is_same_v<M, mutation::RemoveComponent>) {
            paths.insert({HistoryPath::Component{m.entity.value, m.component}});
          } else {
            paths.insert({HistoryPath::Entity{m.entity.value}});
          }
        },
        item.value);
  }
  return paths;
}

HistoryPaths command_paths(std::span<const WorldCommand> commands) {
  HistoryPaths paths;
  for (const WorldCommand& command : commands) {
    const std::uint64_t id = command.entity().to_bits();
    std::visit(
        [&](const auto& c) {
          using C = std::decay_t<decltype(c)>;
          if constexpr (std::is_same_v<C, world_command::AddComponent> ||
                        std::is_same_v<C, world_command::SetComponent>) {
            // These paths are computed before commit runs its prechecks, so a malformed record has
            // to be tolerated. find gives end on a value that is not an object, and without a
            // string type the path widens to the whole entity.
            const auto type = c.component.find("type");
            if (c.component.is_object() && type != c.component.end() && type->is_string()) {
              paths.insert({HistoryPath::Component{id, type->template get<std::string>()}});
            } else {
              paths.insert({HistoryPath::Entity{id}});
            }
          } else if constexpr (std::is_same_v<C, world_command::RemoveComponent>) {
            paths.insert({HistoryPath::Component{id, c.component_type}});
          } else {
            paths.insert({HistoryPath::Entity{id}});
          }
        },
        command.value);
  }
  return paths;
}

// The mutations' paths are ready before commit looks at the batch; if the batch is refused in the
// precheck they are dropped unused.
LocalCommitResult commit_local_mutations(AuthorityReplica& replica, HistoryContext context,
                                         std::span<const YrsMutation> mutations) {
  return commit(replica, std::move(context), mutations, mutation_paths(mutations));
}

// Differs from the mutation entry point only in the item type and in how the paths are derived;
// checks, ordering and failure reporting are those of commit.
LocalCommitResult commit_local_commands(AuthorityReplica& replica, HistoryContext context,
                                        std::span<const WorldCommand> commands) {
  return commit(replica, std::move(context), commands, command_paths(commands));
}

}  // namespace varkel_core::yrs_map::local_commit
