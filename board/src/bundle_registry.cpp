/*
 * Turns a plugin manifest, a JSON text, into a registry filled by the bundles it names. The text
 * is parsed into an ordered list of names, each name is looked up in a fixed table, and the row's
 * function registers the bundle, so manifest order is registration order. An unreadable manifest
 * or a single unknown name fails the whole build; build_bundle_registry then logs the error and
 * falls back to a fixed set with an order of its own. The voting bundle is in neither list: both
 * paths register it last.
 */
#include <varkel_board/bundle_registry.hpp>

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include <varkel_base/json.hpp>
#include <varkel_base/log.hpp>
#include <varkel_base/try.hpp>
#include <varkel_plugin_animation/bundle.hpp>
#include <varkel_plugin_audio_element/bundle.hpp>
#include <varkel_plugin_button/bundle.hpp>
#include <varkel_plugin_eraser/bundle.hpp>
#include <varkel_plugin_file/bundle.hpp>
#include <varkel_plugin_flip_card/bundle.hpp>
#include <varkel_plugin_frame/bundle.hpp>
#include <varkel_plugin_freedraw/bundle.hpp>
#include <varkel_plugin_grid/bundle.hpp>
#include <varkel_plugin_highlighter/bundle.hpp>
#include <varkel_plugin_iframe_element/bundle.hpp>
#include <varkel_plugin_image_element/bundle.hpp>
#include <varkel_plugin_layout/bundle.hpp>
#include <varkel_plugin_line/bundle.hpp>
#include <varkel_plugin_link/bundle.hpp>
#include <varkel_plugin_line_element/bundle.hpp>
#include <varkel_plugin_mind_map/bundle.hpp>
#include <varkel_plugin_overlay/bundle.hpp>
#include <varkel_plugin_pdf/bundle.hpp>
#include <varkel_plugin_pen/bundle.hpp>
#include <varkel_plugin_pen_element/bundle.hpp>
#include <varkel_plugin_shape/bundle.hpp>
#include <varkel_plugin_shape_element/bundle.hpp>
#include <varkel_plugin_sticker/bundle.hpp>
#include <varkel_plugin_svg/bundle.hpp>
#include <varkel_plugin_table/bundle.hpp>
#include <varkel_plugin_task_card/bundle.hpp>
#include <varkel_plugin_text/bundle.hpp>
#include <varkel_plugin_text_element/bundle.hpp>
#include <varkel_plugin_video_element/bundle.hpp>
#include <varkel_plugin_voting/bundle.hpp>

namespace varkel_board::bundle_registry {

namespace {

using varkel_base::json::Json;

// Reported for text that is valid JSON but neither a list of plugins nor an object holding one.
constexpr std::string_view kNoVariant = "data did not match any variant of untagged enum PluginConfig";

using varkel_editor::plugin_bundle::BundleSet;

// Each row gives a name, the function that registers the bundle, and its place in the fallback
// set; nullopt means the bundle is reachable only through a manifest. Row order does not set
// fallback order: the line bundle stands third here but has place 7, so it registers after
// shape_element at 6. Keep the places distinct, since the sort that uses them does not keep equal
// ones in a defined order.
constexpr BundleRow kBundleTable[] = {
    {varkel_plugin_grid::bundle::kName, varkel_plugin_grid::bundle::register_into, 1},
    {varkel_plugin_overlay::bundle::kName, varkel_plugin_overlay::bundle::register_into, 2},
    {varkel_plugin_line::bundle::kName, varkel_plugin_line::bundle::register_into, 7},
    {varkel_plugin_shape::bundle::kName, varkel_plugin_shape::bundle::register_into, 3},
    {varkel_plugin_frame::bundle::kName, varkel_plugin_frame::bundle::register_into, std::nullopt},
    {varkel_plugin_layout::bundle::kName, varkel_plugin_layout::bundle::register_into, 4},
    {varkel_plugin_table::bundle::kName, varkel_plugin_table::bundle::register_into, 5},
    {varkel_plugin_pen::bundle::kName, varkel_plugin_pen::bundle::register_into, std::nullopt},
    {varkel_plugin_highlighter::bundle::kName, varkel_plugin_highlighter::bundle::register_into, std::nullopt},
    {varkel_plugin_freedraw::bundle::kName, varkel_plugin_freedraw::bundle::register_into, std::nullopt},
    {varkel_plugin_eraser::bundle::kName, varkel_plugin_eraser::bundle::register_into, std::nullopt},
    {varkel_plugin_shape_element::bundle::kName, varkel_plugin_shape_element::bundle::register_into, 6},
    {varkel_plugin_line_element::bundle::kName, varkel_plugin_line_element::bundle::register_into, std::nullopt},
    {varkel_plugin_iframe_element::bundle::kName, varkel_plugin_iframe_element::bundle::register_into, 8},
    {varkel_plugin_image_element::bundle::kName, varkel_plugin_image_element::bundle::register_into, 9},
    {varkel_plugin_audio_element::bundle::kName, varkel_plugin_audio_element::bundle::register_into, 10},
    {varkel_plugin_task_card::bundle::kName, varkel_plugin_task_card::bundle::register_into, 11},
    {varkel_plugin_flip_card::bundle::kName, varkel_plugin_flip_card::bundle::register_into, 12},
    {varkel_plugin_mind_map::bundle::kName, varkel_plugin_mind_map::bundle::register_into, 13},
    {varkel_plugin_video_element::bundle::kName, varkel_plugin_video_element::bundle::register_into, 14},
    {varkel_plugin_pen_element::bundle::kName, varkel_plugin_pen_element::bundle::register_into, std::nullopt},
    {varkel_plugin_text_element::bundle::kName, varkel_plugin_text_element::bundle::register_into, 15},
    {varkel_plugin_text::bundle::kName, varkel_plugin_text::bundle::register_into, 16},
    {varkel_plugin_svg::bundle::kName, varkel_plugin_svg::bundle::register_into, std::nullopt},
    {varkel_plugin_pdf::bundle::kName, varkel_plugin_pdf::bundle::register_into, std::nullopt},
    {varkel_plugin_animation::bundle::kName, varkel_plugin_animation::bundle::register_into, std::nullopt},
    {varkel_plugin_sticker::bundle::kName, varkel_plugin_sticker::bundle::register_into, std::nullopt},
    {varkel_plugin_button::bundle::kName, varkel_plugin_button::bundle::register_into, std::nullopt},
    {varkel_plugin_file::bundle::kName, varkel_plugin_file::bundle::register_into, std::nullopt},
    {varkel_plugin_link::bundle::kName, varkel_plugin_link::bundle::register_into, std::nullopt},
};

// The match is exact, case included. The pointer leads into the static table, so it stays valid
// for the whole run; null means no such bundle.
const BundleRow* row_named(std::string_view name) {
  const auto it = std::ranges::find(kBundleTable, name, &BundleRow::name);
  return it == std::end(kBundleTable) ? nullptr : &*it;
}

// How often the top-level object names "plugins": the parsed value keeps only one.
int plugins_keys(std::string_view text) {
  int count = 0;
  const Json::parser_callback_t counter = [&count](int depth, Json::parse_event_t event, Json& parsed) {
    // Keys of the outermost object are reported at depth 1, deeper ones at 2 or more. So
    // {"plugins": [], "x": {"plugins": []}} counts 1, and a repeated outer "plugins" counts 2.
    if (event == Json::parse_event_t::key && depth == 1 && parsed == "plugins") ++count;
    return true;
  };
  // Parsed only to drive the callback; the value is dropped. With exceptions off, malformed text
  // yields a discarded value instead of a throw.
  [[maybe_unused]] const Json parsed = Json::parse(text, counter, /*allow_exceptions=*/false);
  return count;
}

// Takes plain strings and objects with a string "id", ignoring their other keys: ["a", {"id": "b",
// "v": 1}] gives a, b. One entry of another form, as in ["a", 5], rejects the whole list. An empty
// array is a valid, empty config, and repeated names are kept.
std::optional<PluginConfig> entries_of(const Json& list) {
  if (!list.is_array()) return std::nullopt;
  PluginConfig names;
  for (const Json& entry : list) {
    if (entry.is_string()) {
      names.push_back(entry.get<std::string>());
      continue;
    }
    // For an entry that is no object, end() is a mere placeholder: the is_object test below comes
    // first, so `id` is dereferenced only after a successful find.
    const auto id = entry.is_object() ? entry.find("id") : entry.end();
    if (!entry.is_object() || id == entry.end() || !id->is_string()) return std::nullopt;
    names.push_back(id->get<std::string>());
  }
  return names;
}

// Two names a and b give ["a", "b"], and no names give []. Names are inserted as they are, without
// escaping.
std::string quoted_list(const std::vector<std::string>& names) {
  std::string text = "[";
  for (std::size_t i = 0; i < names.size(); ++i) text += fmt::format("{}\"{}\"", i == 0 ? "" : ", ", names[i]);
  return text + "]";
}

}  // namespace

std::string to_string(const BundleError& error) {
  switch (error.kind) {
    case BundleError::Kind::NotJson:
      return fmt::format("invalid plugins config: {}", error.detail);
    case BundleError::Kind::NoShape:
      return fmt::format("invalid plugins config: {}", kNoVariant);
    case BundleError::Kind::UnknownPlugins:
      return fmt::format("unknown plugins in config: {}", quoted_list(error.names));
  }
  return {};
}

std::span<const BundleRow> bundle_table() { return kBundleTable; }

std::expected<PluginConfig, BundleError> parse_plugin_config(std::string_view text) {
  const auto value = varkel_base::json::parse(text);
  if (!value) return std::unexpected(BundleError::not_json(value.error().message));
  std::optional<PluginConfig> config;
  // A bare array is the list itself; an object must name "plugins" exactly once. {"plugins":
  // ["a"], "plugins": ["b"]} is therefore refused as having no valid shape, where the parsed value
  // alone would silently hold just one of the lists. The second parse that counts the keys runs
  // only for objects that have the key.
  if (value->is_array()) {
    config = entries_of(*value);
  } else if (value->is_object() && value->contains("plugins") && plugins_keys(text) == 1) {
    config = entries_of(value->at("plugins"));
  }
  if (!config) return std::unexpected(BundleError::no_shape());
  return std::move(*config);
}

std::expected<PluginBundleRegistry, BundleError> build_bundle_registry_from_json(std::string_view manifest,
                                                                                const varkel_base::clock::Clock* clock) {
  const PluginConfig config = VARKEL_TRY(parse_plugin_config(manifest));
  PluginBundleRegistry registry;
  // Set before the first bundle registers, so that register_into already finds the clock in the
  // registry. Only the pointer is stored: the clock has to outlive its use there.
  registry.board_clock = clock;
  std::vector<std::string> unknown;
  // A name listed twice registers its bundle twice, as nothing here removes duplicates.
  for (const std::string& name : config) {
    if (const BundleRow* row = row_named(name)) {
      row->register_into(registry, BundleSet::Manifest);
    } else {
      // Collected instead of returned at once, so that the error lists every unknown name in
      // manifest order. The bundles registered so far are discarded with the local registry.
      unknown.push_back(name);
    }
  }
  if (!unknown.empty()) return std::unexpected(BundleError::unknown_plugins(std::move(unknown)));
  // Reached for an empty manifest too, which thus yields a registry with voting alone.
  varkel_plugin_voting::bundle::register_into(registry);
  return registry;
}

PluginBundleRegistry fallback_bundle_registry(const varkel_base::clock::Clock* clock) {
  std::vector<const BundleRow*> rows;
  for (const BundleRow& row : kBundleTable) {
    // Rows without a place are dropped here, which is what makes the unchecked dereference in the
    // sort below valid.
    if (row.fallback_position) rows.push_back(&row);
  }
  std::ranges::sort(rows, {}, [](const BundleRow* row) { return *row->fallback_position; });
  PluginBundleRegistry registry;
  registry.board_clock = clock;
  // The Fallback value tells a bundle which set it is joining; the manifest path passes Manifest
  // to the same functions.
  for (const BundleRow* row : rows) row->register_into(registry, BundleSet::Fallback);
  varkel_plugin_voting::bundle::register_into(registry);
  return registry;
}

// Gives the caller a registry in either case, at the price of all or nothing: a manifest of nine
// known names and one unknown yields the fallback set, not the nine. The log entry is the only
// sign of it.
PluginBundleRegistry build_bundle_registry(std::string_view manifest, const varkel_base::clock::Clock* clock) {
  auto registry = build_bundle_registry_from_json(manifest, clock);
  if (registry) return std::move(*registry);
  varkel_base::log::logger("varkel_scene")->error("{}", to_string(registry.error()));
  return fallback_bundle_registry(clock);
}

PluginBundleRegistry build_bundle_registry(const varkel_base::clock::Clock* clock) {
  // The built-in manifest gets no special path: it is parsed and checked like any other, and an
  // error in it would also end in the fallback set.
  return build_bundle_registry(kBuiltInManifest, clock);
}

}  // namespace varkel_board::bundle_registry
