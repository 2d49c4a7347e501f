#pragma once
// The element kinds a board is equipped with, read from the plugins manifest built into the
// program: per named bundle its descriptor (component factories, bounds providers), its
// render plugin, its tools and its world systems, in manifest order. That order is the
// order in which plugins, systems and tools later run and are offered.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <varkel_base/clock.hpp>
#include <varkel_editor/plugin_bundle.hpp>

namespace varkel_board::bundle_registry {

// What the load step moves into the world, the host, the runtime and the tool manager.
using varkel_editor::plugin_bundle::PluginBundleRegistry;

// One row of the bundle table: a kind's manifest name and its entry, both from its plugin
// folder. A kind joins the boards by adding its row, its place in the fallback set and its
// name in kBuiltInManifest.
struct BundleRow {
  std::string_view name;
  varkel_editor::plugin_bundle::RegisterBundle register_into;
  // Position in the fallback set (1 first); none when the fallback set leaves it out.
  std::optional<int> fallback_position;
};

[[nodiscard]] std::span<const BundleRow> bundle_table();

// Names only bundles that exist, so that a load never fails over kinds not built yet.
inline constexpr std::string_view kBuiltInManifest =
    R"({"plugins": ["grid", "overlay", "line", "shape", "frame", "layout", "table", "pen", "highlighter", "freedraw", "eraser", "shape-element", "line-element", "iframe-element", "image-element", "audio-element", "task-card", "flip-card", "mindmap-node", "video-element", "pen-element", "text-element", "text", "svg", "pdf", "animation", "sticker", "button", "file", "link"]})";

// Why a manifest was refused; nothing of it is registered.
struct BundleError {
  enum class Kind : std::uint8_t {
    NotJson,         // detail: the JSON reader's words
    NoShape,         // a JSON value that is neither an entry list nor an object holding one
    UnknownPlugins,  // names: those in no row of the table, in manifest order, duplicates kept
  };
  Kind kind = Kind::NoShape;
  std::string detail;
  std::vector<std::string> names;

  [[nodiscard]] static BundleError not_json(std::string reader_message) {
    return {Kind::NotJson, std::move(reader_message), {}};
  }
  [[nodiscard]] static BundleError no_shape() { return {}; }
  [[nodiscard]] static BundleError unknown_plugins(std::vector<std::string> names) {
    return {Kind::UnknownPlugins, {}, std::move(names)};
  }
  friend bool operator==(const BundleError&, const BundleError&) = default;
};

// "invalid plugins config: {}" with the reader's words, or with "data did not match any
// variant of untagged enum PluginConfig"; "unknown plugins in config: {}" with the names
// quoted in a bracketed list.
[[nodiscard]] std::string to_string(const BundleError& error);

// A manifest entry's bundle name, in written order.
using PluginConfig = std::vector<std::string>;

// An array of entries, or an object whose single "plugins" key holds one; an entry is a
// name or an object with a string "id".
[[nodiscard]] std::expected<PluginConfig, BundleError> parse_plugin_config(std::string_view text);

// Kinds that time their work read `clock` (a steady clock when none is given); it must
// outlive the registry and everything moved out of it.
[[nodiscard]] std::expected<PluginBundleRegistry, BundleError> build_bundle_registry_from_json(
    std::string_view manifest, const varkel_base::clock::Clock* clock = nullptr);

// The registry of the built-in manifest, or the fallback set when that fails (logged): a
// board always opens with a registry.
[[nodiscard]] PluginBundleRegistry build_bundle_registry(const varkel_base::clock::Clock* clock = nullptr);
[[nodiscard]] PluginBundleRegistry build_bundle_registry(std::string_view manifest,
                                                         const varkel_base::clock::Clock* clock = nullptr);

// The fixed set a board gets when its manifest cannot be used.
[[nodiscard]] PluginBundleRegistry fallback_bundle_registry(const varkel_base::clock::Clock* clock = nullptr);

}  // namespace varkel_board::bundle_registry
