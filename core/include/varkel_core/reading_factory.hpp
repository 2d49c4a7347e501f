#pragma once
// A component factory in two halves: reading a record, which needs no world and may run on
// any thread, and storing what was read. A large batch reads its spawns' records on worker
// threads this way, then stores them in order.
#include <expected>
#include <memory>
#include <optional>
#include <utility>

#include <varkel_base/try.hpp>
#include <varkel_core/component_registry.hpp>

namespace varkel_core::component_registry {

template <class Read>
class ReadingFactory : public ComponentFactory {
 public:
  ComponentResult add_to_entity(VoskWorld& world, EntityId entity, const Json& record) const override {
    return store(world, entity, VARKEL_TRY(read(record)));
  }
  std::optional<ReadResult> read_ahead(const Json& record) const final {
    auto read_record = read(record);
    if (!read_record) return ReadResult(std::unexpected(std::move(read_record.error())));
    return ReadResult(std::make_unique<Held>(std::move(*read_record)));
  }
  ComponentResult add_read(VoskWorld& world, EntityId entity, ReadComponent& read_component) const final {
    return store(world, entity, std::move(static_cast<Held&>(read_component).value));
  }

 protected:
  // Pure: the record alone, whatever thread it runs on.
  virtual std::expected<Read, ComponentError> read(const Json& record) const = 0;
  virtual ComponentResult store(VoskWorld& world, EntityId entity, Read&& read) const = 0;

 private:
  struct Held final : ReadComponent {
    explicit Held(Read read_value) : value(std::move(read_value)) {}
    Read value;
  };
};

}  // namespace varkel_core::component_registry
