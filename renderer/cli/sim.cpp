/*
 * Runs a script of board steps against a render host whose runtime is headless and whose clock is
 * moved by hand, and writes the host's events as JSON lines. run() reads the script line by line,
 * Words splits each line, and step() matches the first word and calls the host. Errors travel up
 * as plain text and get their line number in run(), which stops at the first one. The host keeps
 * references to the clock and the output stream, so both have to outlive it.
 */
#include "sim.hpp"

#include <charconv>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include <varkel_base/clock.hpp>
#include <varkel_base/json.hpp>
#include <varkel_core/component_registry.hpp>
#include <varkel_core/components/core_factories.hpp>
#include <varkel_core/tools/builtin_tools.hpp>
#include <varkel_renderer/host/render_host.hpp>

#include "headless_runtime.hpp"

namespace varkel_board::sim {

namespace json = varkel_base::json;
using json::Json;
using varkel_renderer::host::RenderHost;

// The steps, their arguments and the defaults are written here by hand, so a change in step(),
// kStartMs or kDefaultFrameStepMs needs the same change in this text.
const char* const kScriptHelp = R"(A script is a text file of steps, one a line; blank lines and lines starting with
'#' are skipped. Numbers are decimal; JSON arguments run to the end of the line.

  board FILE                  load a board snapshot {"entities": [{"id": N, "components":
                              [record, ...]}, ...]} (FILE relative to the script)
  resize W H [PW PH SCALE]    logical size, device size (default W H) and scale (default 1)
  advance MS                  move the clock on
  frame                       draw one frame at the current time
  frames N [STEP_MS]          N times: move the clock on by STEP_MS (default 16), draw
  pan X Y ZOOM                animated camera move to centre (X, Y) at ZOOM
  focus X0 Y0 X1 Y1           animated camera move showing the world box
  viewport [interactive]      announce the camera
  tool NAME [OPTIONS]         activate a tool (OPTIONS: JSON, default {})
  config PLUGIN CONFIG        configure a plugin (CONFIG: JSON)
  commit                      commit every pending edit now

The clock starts at 1700000000000 ms and moves only by the script. Every host event is
printed as one line {"event": NAME, "payload": JSON or null}, in delivery order, the events
of closing the board included. The board's tools are the built-in tool names; they do
nothing until their plugins are loaded.)";

namespace {

constexpr double kStartMs = 1700000000000.0;
constexpr double kDefaultFrameStepMs = 16.0;
// Larger boards are not what the simulator is for, and are refused before reading.
constexpr std::uintmax_t kMaxBoardBytes = 64u << 20;
// Keeps a typing slip from running for hours.
constexpr long kMaxFrames = 1'000'000;

// A named tool that answers nothing: the name, icon and shortcut of a built-in tool.
class StandInTool final : public varkel_core::tools::Tool {
 public:
  explicit StandInTool(const varkel_core::tools::builtin_tools::ToolInfo& info) : info_(info) {}
  std::string_view name() const override { return info_.name; }
  std::string_view icon() const override { return info_.icon; }
  std::optional<std::string_view> shortcut() const override { return info_.shortcut; }
  varkel_core::tools::ToolResponse on_input(const varkel_core::tools::RawInputEvent&,
                                            varkel_core::tools::ToolContext&) override {
    // An empty response for every input, so tools can be activated by name without their plugins.
    return {};
  }

 private:
  varkel_core::tools::builtin_tools::ToolInfo info_;
};

std::unexpected<SimError> fail(std::size_t line, std::string_view why) {
  return std::unexpected(SimError{fmt::format("line {}: {}", line, why)});
}

// The words of a step, and what follows the ones read so far.
class Words {
 public:
  // Holds a view, not a copy: the text has to stay alive and unchanged while this object or a word
  // taken from it is in use.
  explicit Words(std::string_view text) : rest_(text) {}

  // Returns nothing once the line is used up, which number() passes on, so a caller tests a
  // missing word and a malformed one with the same check.
  std::optional<std::string_view> next() {
    skip_space();
    if (rest_.empty()) return std::nullopt;
    // Counting the carriage return as space lets scripts with Windows line endings work. When no
    // space follows, end is npos and substr takes all that is left.
    const std::size_t end = rest_.find_first_of(" \t\r");
    const std::string_view word = rest_.substr(0, end);
    rest_ = end == std::string_view::npos ? std::string_view{} : rest_.substr(end);
    return word;
  }
  // Drops leading space but keeps everything after it, inner spaces included, so JSON arguments
  // come through whole. It does not use the text up.
  std::string_view rest() {
    skip_space();
    return rest_;
  }

 private:
  void skip_space() {
    const std::size_t start = rest_.find_first_not_of(" \t\r");
    rest_ = start == std::string_view::npos ? std::string_view{} : rest_.substr(start);
  }

  std::string_view rest_;
};

// Accepts a word only if all of it is one number that fits T. For a std::uint32_t, "12" gives 12,
// while "12px", "-5", "+5" and "4294967296" give nothing.
template <class T>
std::optional<T> number(std::optional<std::string_view> word) {
  if (!word) return std::nullopt;
  T value{};
  const auto [end, error] = std::from_chars(word->data(), word->data() + word->size(), value);
  if (error != std::errc{} || end != word->data() + word->size()) return std::nullopt;
  return value;
}

std::expected<Json, std::string> read_json_file(const std::filesystem::path& path) {
  std::error_code error;
  // The overload with an error code reports a missing file through the return value instead of
  // throwing.
  const auto size = std::filesystem::file_size(path, error);
  if (error) return std::unexpected(fmt::format("cannot read {}: {}", path.string(), error.message()));
  if (size > kMaxBoardBytes) {
    return std::unexpected(fmt::format("{} holds {} bytes; at most {} are read", path.string(), size, kMaxBoardBytes));
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  // Catches a file that has a size but cannot be opened. An empty file sets the failure bit on the
  // text stream and not on this one, so it goes on to the parser as an empty string.
  if (!in) return std::unexpected(fmt::format("cannot read {}", path.string()));
  return json::parse(text.str());
}

// Entities are added one by one, with no rollback: when a record is refused, those before it are
// already in the world. run() then stops, so no later step sees the half-loaded board.
std::expected<void, std::string> load_board(RenderHost& host, const Json& snapshot) {
  // find() is used on objects alone; any other JSON value gets the end iterator, so one comparison
  // covers both a wrong type and a missing key.
  const auto entities = snapshot.is_object() ? snapshot.find("entities") : snapshot.end();
  if (entities == snapshot.end() || !entities->is_array()) return std::unexpected("the board has no \"entities\" list");
  for (const Json& record : *entities) {
    const auto id = record.is_object() ? record.find("id") : record.end();
    const auto components = record.is_object() ? record.find("components") : record.end();
    // A negative or fractional id is refused here, before the conversion to 64 bits below. An
    // empty components list is allowed.
    if (id == record.end() || !id->is_number_unsigned() || components == record.end() || !components->is_array()) {
      return std::unexpected(fmt::format("entity {} needs an unsigned \"id\" and a \"components\" list",
                                         json::dump(record)));
    }
    const auto synced = varkel_core::entity::SyncedId{id->get<std::uint64_t>()};
    // The entity for the snapshot's id has to exist before its components can be spawned onto it.
    const auto entity = host.world.materialize_synced(synced);
    const std::vector<Json> records = components->get<std::vector<Json>>();
    if (auto spawned = host.component_registry->spawn_entity_at(host.world, entity, records); !spawned) {
      return std::unexpected(fmt::format("entity {}: {}", synced.value,
                                         varkel_core::component_registry::to_string(spawned.error())));
    }
  }
  return {};
}

// The callback captures the stream by reference and the host takes the clock by reference, so the
// caller keeps both alive until the host is destroyed, including for events sent while it closes.
std::unique_ptr<RenderHost> make_host(const varkel_base::clock::Clock& clock, std::ostream& out) {
  varkel_renderer::host::RenderHostParts parts;
  parts.runtime = std::make_unique<HeadlessRuntime>();
  auto registry = std::make_shared<varkel_core::component_registry::ComponentRegistry>();
  varkel_core::components::register_core_factories(*registry);
  parts.component_registry = std::move(registry);
  for (const auto& info : varkel_core::tools::builtin_tools::kTools) {
    parts.tools.register_tool(std::make_unique<StandInTool>(info));
  }
  auto host = std::make_unique<RenderHost>(std::move(parts), clock);
  host->event_callback = [&out](varkel_core::ui_event::UIEvent event) {
    Json line = Json::object();
    line["event"] = std::move(event.name);
    // An event without a payload prints null, so each line has the same two keys.
    line["payload"] = event.payload ? std::move(*event.payload) : Json(nullptr);
    out << json::dump(line) << '\n';
  };
  return host;
}

// One step; an error text says what was wrong with it.
std::expected<void, std::string> step(RenderHost& host, varkel_base::clock::ManualClock& clock,
                                      const std::filesystem::path& folder, std::string_view command, Words& words) {
  // Reads the host's device size at each call, so a frame after a resize uses the new size. The
  // texture handle is left empty because nothing is drawn on a GPU.
  const auto draw = [&] { host.render_to_texture({}, host.physical_size[0], host.physical_size[1]); };
  if (command == "board") {
    const auto file = words.next();
    if (!file) return std::unexpected("board needs a file");
    // A relative name is looked up beside the script, while an absolute one replaces the folder,
    // as operator/ does for paths. The name is a single word, so it cannot contain spaces.
    auto snapshot = read_json_file(folder / std::string(*file));
    if (!snapshot) return std::unexpected(snapshot.error());
    return load_board(host, *snapshot);
  }
  if (command == "resize") {
    const auto w = number<std::uint32_t>(words.next());
    const auto h = number<std::uint32_t>(words.next());
    if (!w || !h) return std::unexpected("resize needs a width and a height");
    std::uint32_t pw = *w, ph = *h;
    float scale = 1.0f;
    // The last three values come together or not at all: "resize 800 600" gives a device size of
    // 800 x 600 at scale 1, and "resize 800 600 1600" is an error.
    if (const auto next = words.next()) {
      const auto parsed_pw = number<std::uint32_t>(next);
      const auto parsed_ph = number<std::uint32_t>(words.next());
      const auto parsed_scale = number<float>(words.next());
      if (!parsed_pw || !parsed_ph || !parsed_scale) return std::unexpected("resize takes W H or W H PW PH SCALE");
      pw = *parsed_pw, ph = *parsed_ph, scale = *parsed_scale;
    }
    host.resize(*w, *h, pw, ph, scale);
    return {};
  }
  if (command == "advance") {
    const auto ms = number<double>(words.next());
    if (!ms) return std::unexpected("advance needs milliseconds");
    clock.advance(*ms);
    return {};
  }
  if (command == "frame") {
    draw();
    return {};
  }
  if (command == "frames") {
    const auto count = number<long>(words.next());
    // Zero is allowed and draws nothing.
    if (!count || *count < 0 || *count > kMaxFrames) {
      return std::unexpected(fmt::format("frames needs a count from 0 to {}", kMaxFrames));
    }
    double step_ms = kDefaultFrameStepMs;
    if (const auto next = words.next()) {
      const auto parsed = number<double>(next);
      if (!parsed) return std::unexpected("frames takes a step in milliseconds");
      step_ms = *parsed;
    }
    for (long i = 0; i < *count; ++i) {
      // The clock moves before each draw, so "frames 3" draws at 16, 32 and 48 ms after the
      // current time and not at the current time itself. Use "frame" for that.
      clock.advance(step_ms);
      draw();
    }
    return {};
  }
  if (command == "pan") {
    const auto x = number<float>(words.next());
    const auto y = number<float>(words.next());
    const auto zoom = number<float>(words.next());
    if (!x || !y || !zoom) return std::unexpected("pan needs X Y ZOOM");
    // No time passes within this step; the clock has to be moved by later steps for the animation
    // to advance.
    host.pan_to_viewport(*x, *y, *zoom);
    return {};
  }
  if (command == "focus") {
    const auto x0 = number<float>(words.next());
    const auto y0 = number<float>(words.next());
    const auto x1 = number<float>(words.next());
    const auto y1 = number<float>(words.next());
    if (!x0 || !y0 || !x1 || !y1) return std::unexpected("focus needs X0 Y0 X1 Y1");
    host.focus_bounds({{*x0, *y0}, {*x1, *y1}});
    return {};
  }
  if (command == "viewport") {
    const auto flag = words.next();
    if (flag && *flag != "interactive") return std::unexpected("viewport takes only the word interactive");
    // The word's presence is the flag, since any other word was refused above.
    host.emit_viewport(flag.has_value());
    host.flush_ui_events();
    return {};
  }
  if (command == "tool" || command == "config") {
    const auto name = words.next();
    if (!name) return std::unexpected(fmt::format("{} needs a name", command));
    const std::string_view text = words.rest();
    // A tool without options gets this empty object; a config without JSON is an error, so the
    // default never reaches set_plugin_config.
    Json argument = Json::object();
    if (!text.empty()) {
      auto parsed = json::parse(text);
      if (!parsed) return std::unexpected(fmt::format("bad JSON: {}", parsed.error()));
      argument = std::move(*parsed);
    } else if (command == "config") {
      return std::unexpected("config needs a JSON configuration");
    }
    if (command == "tool") {
      host.set_tool(*name, argument);
    } else {
      host.set_plugin_config(std::string(*name), argument);
    }
    host.flush_ui_events();
    return {};
  }
  if (command == "commit") {
    host.commit_pending_edits();
    return {};
  }
  return std::unexpected(fmt::format("unknown step \"{}\"", command));
}

}  // namespace

std::expected<void, SimError> run(const std::filesystem::path& script, std::ostream& out) {
  std::ifstream in(script);
  if (!in) return std::unexpected(SimError{fmt::format("cannot read {}", script.string())});
  varkel_base::clock::ManualClock clock(kStartMs);
  // Declared after the clock so that it is destroyed first. That happens on every return below, so
  // the closing events are written even after a failed step, before the caller sees the error.
  auto host = make_host(clock, out);
  const std::filesystem::path folder = script.parent_path();

  std::string text;
  // Blank and comment lines are counted too, so the number in an error matches the line in a text
  // editor.
  for (std::size_t line = 1; std::getline(in, text); ++line) {
    Words words(text);
    const auto command = words.next();
    // Only the first word is tested, so an indented '#' line is skipped as well, but a '#' after a
    // step's name is an ordinary argument.
    if (!command || command->starts_with('#')) continue;
    if (auto done = step(*host, clock, folder, *command, words); !done) return fail(line, done.error());
  }
  return {};
}

}  // namespace varkel_board::sim
