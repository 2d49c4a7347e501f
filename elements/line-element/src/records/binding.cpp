/*
 * Translates line bindings between JSON records and the LineBinding component. On the way in, each
 * end that is present passes through read_end, and the first one that fails ends the whole read
 * with its error. On the way out, write_end produces a form that read_end accepts again. The
 * factory methods connect these two directions to the world, inserting only after a full parse.
 */
#include <varkel_plugin_line_element/binding.hpp>

#include <array>
#include <fmt/format.h>
#include <utility>

#include <varkel_core/tagged_json.hpp>
#include <varkel_core/component_refs.hpp>

namespace varkel_plugin_line_element::binding {
namespace {

using varkel_base::json::from_f32;
using varkel_base::json::Json;
using varkel_core::component_registry::ComponentError;

// The position of a name is the numeric value of its Side: read_end casts the index to Side and
// write_end indexes with it. Reordering either one alone would swap sides in records.
constexpr std::array<std::string_view, 4> kSideNames = {"top", "right", "bottom", "left"};

using varkel_core::tagged_json::member;

// Gives a point only when the first two elements are both numbers; further elements are ignored,
// so [3, 4, 9] yields (3, 4).
std::optional<Vec2> local_point(const Json* value) {
  if (value == nullptr || !value->is_array() || value->size() < 2) return std::nullopt;
  if (!(*value)[0].is_number() || !(*value)[1].is_number()) return std::nullopt;
  return Vec2{static_cast<float>((*value)[0].get<double>()), static_cast<float>((*value)[1].get<double>())};
}

std::expected<LineBindingEnd, BindingError> read_end(const Json& value) {
  std::uint64_t bits = 0;
  const Json* target = member(value, "target");
  // Covers both an absent target and one that can't be read as a reference. Bits that were read
  // but that EntityId refuses give InvalidTarget instead.
  if (target == nullptr || !varkel_core::component_refs::reference_value(*target, bits)) {
    return std::unexpected(BindingError::MissingTarget);
  }
  const auto id = EntityId::from_bits(bits);
  if (!id) return std::unexpected(BindingError::InvalidTarget);

  LineBindingEnd end{*id, AutoCenter{}, Side::Top};
  // An absent or unknown side name is no error: the end keeps Side::Top from its initial value.
  if (const Json* side = member(value, "side"); side != nullptr && side->is_string()) {
    for (std::size_t i = 0; i < kSideNames.size(); ++i) {
      if (side->get_ref<const std::string&>() == kSideNames[i]) end.side = static_cast<Side>(i);
    }
  }
  const Json* anchor = member(value, "anchor");
  const std::string_view name = anchor != nullptr && anchor->is_string()
                                    ? std::string_view(anchor->get_ref<const std::string&>())
                                    : std::string_view("fixedSide");
  const auto local = local_point(member(value, "local"));
  if (name == "autoCenter") {
    end.anchor = AutoCenter{};
  } else if (name == "fixedPoint") {
    end.anchor = FixedPoint{local.value_or(Vec2{})};
  } else if (local) {
    // Reached for "fixedSide", for a missing anchor and for unknown names. A usable local point
    // wins over t here, because write_end stores fixed points in just this shape.
    end.anchor = FixedPoint{*local};
  } else {
    const Json* t = member(value, "t");
    end.anchor = FixedSide{t != nullptr && t->is_number() ? static_cast<float>(t->get<double>()) : 0.5f};
  }
  return end;
}

Json write_end(const LineBindingEnd& end) {
  Json out = Json::object();
  out["target"] = end.target.to_bits();
  out["side"] = kSideNames[static_cast<std::size_t>(end.side)];
  if (std::holds_alternative<AutoCenter>(end.anchor)) {
    out["anchor"] = "autoCenter";
  } else if (const auto* side = std::get_if<FixedSide>(&end.anchor)) {
    out["anchor"] = "fixedSide";
    out["t"] = from_f32(side->t);
  } else {
    // A fixed point is written under the "fixedSide" name, with local as the telling member. For
    // example, (10, 20) becomes anchor "fixedSide", t 0.5 and local [10, 20], which read_end turns
    // back into FixedPoint. Dropping local would make it a FixedSide at 0.5.
    const Vec2 local = std::get<FixedPoint>(end.anchor).local;
    out["anchor"] = "fixedSide";
    out["t"] = 0.5;
    out["local"] = Json::array({from_f32(local.x), from_f32(local.y)});
  }
  return out;
}

}  // namespace

std::string_view message(BindingError error) {
  return error == BindingError::MissingTarget ? "Missing target" : "Invalid target";
}

std::expected<LineBinding, BindingError> read_line_binding(const Json& record) {
  LineBinding binding;
  if (const Json* start = member(record, "start")) {
    auto end = read_end(*start);
    if (!end) return std::unexpected(end.error());
    binding.start = *end;
  }
  if (const Json* end_value = member(record, "end")) {
    auto end = read_end(*end_value);
    if (!end) return std::unexpected(end.error());
    binding.end = *end;
  }
  return binding;
}

Json write_line_binding(const LineBinding& binding) {
  Json out{{"type", kLineBindingType}};
  if (binding.start) out["start"] = write_end(*binding.start);
  if (binding.end) out["end"] = write_end(*binding.end);
  return out;
}

// Parsing finishes before the insert, so a malformed record leaves the entity's components
// untouched. Both kinds of failure reach the caller as a parse error.
LineBindingFactory::ComponentResult LineBindingFactory::add_to_entity(VoskWorld& world, EntityId entity,
                                                                      const Json& record) const {
  auto binding = read_line_binding(record);
  if (!binding) return std::unexpected(ComponentError::parse_error(std::string(message(binding.error()))));
  if (auto inserted = world.insert(entity, std::move(*binding)); !inserted) {
    return std::unexpected(ComponentError::parse_error(
        fmt::format("Failed to insert line binding: {}", varkel_core::world::to_string(inserted.error()))));
  }
  return {};
}

LineBindingFactory::ComponentResult LineBindingFactory::remove_from_entity(VoskWorld& world, EntityId entity) const {
  if (world.get<LineBinding>(entity) != nullptr) (void)world.remove<LineBinding>(entity);
  return {};
}

std::optional<Json> LineBindingFactory::to_value(const VoskWorld& world, EntityId entity) const {
  const auto* binding = world.get<LineBinding>(entity);
  if (binding == nullptr) return std::nullopt;
  return write_line_binding(*binding);
}

// Rewrites the ids in place at the paths given by ref_fields(), and returns true whether or not
// the paste map changed anything.
bool LineBindingFactory::remap_pasted_refs(Json& record,
                                           const varkel_core::component_registry::PasteIdMap& paste_ids) const {
  const auto paths = ref_fields();
  varkel_core::component_refs::translate_component_refs(record, paths, varkel_core::component_refs::paste_mapping(paste_ids));
  return true;
}

}  // namespace varkel_plugin_line_element::binding
