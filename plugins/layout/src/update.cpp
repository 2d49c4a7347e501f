/*
 * Reads a partial JSON change to a container's settings and applies it.
 * LayoutContainerUpdate::read leaves a setting unset when its key is missing or has the wrong
 * type, and apply_layout_update overwrites just the settings that are set. Sort carries a separate
 * given flag, because removing the rule is a change too. Item widths and heights go through
 * parse_length_update.
 */
#include <varkel_plugin_layout/update.hpp>

#include <varkel_core/tagged_json.hpp>

#include "values.hpp"

namespace varkel_plugin_layout::update {
namespace {

using varkel_core::tagged_json::member;

// A present string always yields a value, so an unknown name is not skipped: "mode":"flex" sets
// LayoutMode::None.
template <class T, class Read>
std::optional<T> named_value(const Json& keys, std::string_view key, Read read) {
  const Json* value = member(keys, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return read(value->get_ref<const std::string&>());
}

// The cast keeps the low 32 bits: 4294967298 is 2^32 + 2 and becomes 2.
std::optional<std::uint32_t> count(const Json& keys, std::string_view key) {
  const auto value = varkel_core::tagged_json::count(member(keys, key));
  if (!value) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

}  // namespace

LayoutContainerUpdate LayoutContainerUpdate::read(const Json& update) {
  // A nested "layout" replaces the outer keys entirely, so
  // {"layout":{"gridColumns":3},"gridColumns":5} reads 3.
  const Json* nested = member(update, "layout");
  const Json& keys = nested != nullptr ? *nested : update;
  LayoutContainerUpdate out;
  if (!keys.is_object()) return out;
  out.mode = named_value<components::LayoutMode>(keys, "mode", values::mode_named);
  out.wrap = named_value<bool>(keys, "wrap", [](std::string_view text) { return text == "wrap"; });
  // The shared gap goes first so that the single axes can override it: gap 8 with gapY 30 gives 8
  // across and 30 down.
  if (const auto gap = values::number(member(keys, "gap"))) out.gap_x = out.gap_y = gap;
  if (const auto gap = values::number(member(keys, "gapX"))) out.gap_x = gap;
  if (const auto gap = values::number(member(keys, "gapY"))) out.gap_y = gap;
  if (const Json* padding = member(keys, "padding"); padding != nullptr && padding->is_object()) {
    // Sides left out become 24, not the container's current value: {"top":10} reads as 10, 24, 24,
    // 24.
    const auto side = [&](std::string_view name) { return values::number(member(*padding, name)).value_or(24.0f); };
    out.padding = components::Padding{side("top"), side("right"), side("bottom"), side("left")};
  }
  out.justify = named_value<components::Justify>(keys, "justify", values::justify_named);
  out.align = named_value<components::Align>(keys, "align", values::align_named);
  out.align_content = named_value<components::AlignContent>(keys, "alignContent", values::align_content_named);
  out.grid_columns = count(keys, "gridColumns");
  out.grid_rows = count(keys, "gridRows");
  // A present key always counts as given; null, or a value that yields no rule, therefore clears
  // the sort.
  if (const Json* sort = member(keys, "sort")) out.sort = {true, sort->is_null() ? std::nullopt : values::sort_rule(*sort)};
  return out;
}

bool LayoutContainerUpdate::empty() const {
  return !mode && !wrap && !gap_x && !gap_y && !padding && !justify && !align && !align_content && !grid_columns &&
         !grid_rows && !sort.given;
}

// No value means no change, while a value that is no object, such as "auto", sets the automatic
// length. A px or percent without a number is 0.
std::optional<LayoutLength> parse_length_update(const Json* value) {
  if (value == nullptr) return std::nullopt;
  if (!value->is_object()) return LayoutLength::automatic();
  const std::string_view kind = values::text(member(*value, "kind"));
  const float number = values::number(member(*value, "value")).value_or(0.0f);
  if (kind == "px") return LayoutLength::px(number);
  if (kind == "percent") return LayoutLength::percent(number);
  return LayoutLength::automatic();
}

LayoutContainer apply_layout_update(LayoutContainer c, const LayoutContainerUpdate& u) {
  if (u.mode) c.mode = *u.mode;
  if (u.wrap) c.wrap = *u.wrap;
  if (u.gap_x) c.gap_x = *u.gap_x;
  if (u.gap_y) c.gap_y = *u.gap_y;
  if (u.padding) c.padding = *u.padding;
  if (u.justify) c.justify = *u.justify;
  if (u.align) c.align = *u.align;
  if (u.align_content) c.align_content = *u.align_content;
  if (u.grid_columns) c.grid_columns = *u.grid_columns;
  if (u.grid_rows) c.grid_rows = *u.grid_rows;
  if (u.sort.given) c.sort = u.sort.rule;
  return c;
}

}  // namespace varkel_plugin_layout::update
