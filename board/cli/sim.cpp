/*
 * Runs a script of board steps against a real render host on a manual clock, with a headless
 * runtime in place of the GPU loop, and prints what the host reports as JSON lines. run() builds
 * the host, shares the fonts, then cuts the script into lines and hands each command to a step
 * function, which reads its arguments through Words. Held buttons, the clipboard, the board id and
 * the last reacting user live in run() and pass from step to step. Click actions are collected by
 * the event callback and answered after a step. The first step that fails ends the run with its
 * line number.
 */
#include "sim.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <optional>
#include <ostream>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include <varkel_base/clock.hpp>
#include <varkel_base/file.hpp>
#include <varkel_base/json.hpp>
#include <varkel_base/log.hpp>
#include <varkel_base/try.hpp>
#include <varkel_board/bundle_registry.hpp>
#include <varkel_board/load.hpp>
#include <varkel_core/components/bounds.hpp>
#include <varkel_core/components/bounds_provider.hpp>
#include <varkel_core/components/core.hpp>
#include <varkel_core/components/runtime_resources.hpp>
#include <varkel_core/components/transform.hpp>
#include <varkel_core/entity.hpp>
#include <varkel_core/input.hpp>
#include <varkel_core/world_command.hpp>
#include <varkel_plugin_sticker/answers.hpp>
#include <varkel_plugin_table/answers.hpp>
#include <varkel_plugin_mind_map/components.hpp>
#include <varkel_plugin_line_element/components.hpp>
#include <varkel_plugin_audio_element/components.hpp>
#include <varkel_plugin_text/components.hpp>
#include <varkel_plugin_text/local_fonts.hpp>
#include <varkel_plugin_text_element/font_loading.hpp>
#include <varkel_editor/host/click_answers.hpp>
#include <varkel_editor/host/id_translation.hpp>
#include <varkel_editor/host/render_host.hpp>
#include <varkel_editor/host/selection_state.hpp>
#include <varkel_editor/plugin_bundle.hpp>
#include <varkel_editor/tools/select/clipboard.hpp>

#include "headless_runtime.hpp"

namespace varkel_board::sim {

namespace json = varkel_base::json;
using json::Json;
using varkel_editor::host::RenderHost;

const char* const kScriptHelp = R"(A script is a text file of steps, one a line; blank lines and lines starting with
'#' are skipped. Numbers are decimal; JSON arguments run to the end of the line.

  board FILE                  load a board snapshot {"entities": [{"id": N, "components":
                              [record, ...]}, ...]} (FILE relative to the script; every N
                              a wire id, at least 2^32)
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
  ordinal N                   this client's ordinal among the board's writers (wire ids)
  down X Y [BUTTON] [MODS]    pointer press (BUTTON 0 primary, 1 middle, 2 secondary)
  move X Y [HELD] [MODS]      pointer move (HELD: mask of held buttons, 1 primary, 2
                              secondary, 4 middle; default: the buttons still pressed)
  up X Y [BUTTON] [MODS]      pointer release
  click X Y N                 N primary presses and releases at the point (N 1 to 3), the
                              k-th press counted as the k-th click: 2 is a double click
  cancel                      the pointer is lost: the gesture in progress is dropped
  wheel X Y DY [MODS]         wheel scroll at the pointer
  key CODE [MODS]             key press and release ("KeyV", "Escape")
  type TEXT                   one key press and release per character of the text, the
                              character as the key's text (a JSON string stands for its
                              contents)
  insert TEXT                 the host inserts the text into the element being edited, as
                              a paste or an input method does (JSON strings as for type)
  format PLUGIN JSON          a toolbar update of the selection, handed to the plugin
  options                     prints {"options": [...]}: each selected element's options
  badges                      prints {"badges": [...]}: each mind-map collapse badge, its
                              node's wire id, its side and the count it shows
  preview                     prints {"preview": {"polyline": POINTS, "markers": [...]}}: the
                              polyline a tool previews (null without one) and the connection
                              markers, each its centre and whether it is filled
  select ID...                make the elements of these wire ids the selection
  group                       group the selection (its commit leaves with the next frame)
  ungroup                     dissolve the selected groups (likewise)
  align MODE                  align or distribute the selection ("left", "center-h",
                              "right", "top", "center-v", "bottom", "distribute-h",
                              "distribute-v")
  copy                        copy the selection: prints {"clipboard": TEXT}, TEXT the
                              payload (null when nothing can be copied)
  paste [TEXT]                paste the text, or the last copy without one, at the pointer
                              (a JSON string stands for its contents: "   " is blanks)
  board-id ID                 the id the board goes by from now on (at first "sim"): copies
                              name it, and a paste of another board's copy keeps no
                              reference to elements left out of it
  merge                       merge the selected table cells into one, as the toolbar's
                              merge does
  undo                        undo the newest edit of the host's history
  redo                        redo the newest undone edit
  remote USER JSON            another user's presence message, as the board session hands
                              it over: its laser point, then its preview
  lock ID USER                the element of the wire id is held locked by the user; the
                              lock outlines are announced
  cursors on|off              show or hide other users' cursors
  playback ID SECONDS on|off  the application's playback state of the audio card of the wire
                              id: at SECONDS, playing or not
MODS is any of the words ctrl, shift, alt, meta. Input goes through the host as the board
surface hands it over; the events it causes are printed at once.

The clock starts at 1700000000000 ms and moves only by the script. Every host event is
printed as one line {"event": NAME, "payload": JSON or null}, in delivery order, the events
of closing the board included. A table's "+" and pills ("table_add_row", "table_add_column",
"table_select_row", "table_select_column") are then answered as the application answers them:
a row or column inserted as one commit, or the cells of a row or column selected. The board is
equipped as a board of the built-in manifest is, from the board's one bundle table: every kind with
its tools, besides "select" and "laser", the board's own. Elements of no kind with a box and a
placement have the plain bounds of their box. Text boxes are laid out with the default font of the
asset root, read in full before the first step (measures only: nothing is drawn).)";

namespace {

// A fixed start, not the machine's time, so that times derived from the clock are the same in
// every run of a script.
constexpr double kStartMs = 1700000000000.0;
// With this default, "frames 10" moves the clock on by 160 ms.
constexpr double kDefaultFrameStepMs = 16.0;
// Larger boards are not what the simulator is for, and are refused before reading.
constexpr std::uintmax_t kMaxBoardBytes = 64u << 20;
// A script is typed by hand: anything near this size is no script.
constexpr std::uintmax_t kMaxScriptBytes = 16u << 20;
// Keeps a typing slip from running for hours.
constexpr long kMaxFrames = 1'000'000;

// The detail stays empty for a kind whose message needs none, such as NoEntities; message() puts
// the words around it for the others.
std::unexpected<StepError> fail(StepError::Kind kind, std::string detail = {}) {
  return std::unexpected(StepError{kind, std::move(detail)});
}

// What a step takes, when it was given something else.
std::unexpected<StepError> usage(std::string text) { return fail(StepError::Kind::Usage, std::move(text)); }

// The file library's message already says what went wrong, so message() later returns this detail
// unchanged.
std::unexpected<StepError> file_error(const varkel_base::file::FileError& error) {
  return fail(StepError::Kind::File, varkel_base::file::message(error));
}

// The words of a step, and what follows the ones read so far.
class Words {
 public:
  // Holds a view and copies nothing: the text has to outlive the Words and the views it hands out.
  // In run() that is the script's bytes, kept until the end.
  explicit Words(std::string_view text) : rest_(text) {}

  // Takes one word off the front, or nothing at the end of the step, which is how callers tell a
  // missing argument. From "pan 10 20 1" the first call gives "pan" and leaves " 10 20 1".
  std::optional<std::string_view> next() {
    skip_space();
    if (rest_.empty()) return std::nullopt;
    // The carriage return counts as a blank, so a script with Windows line ends gives the same
    // words. When no blank follows, `end` is npos and substr takes all that is left.
    const std::size_t end = rest_.find_first_of(" \t\r");
    const std::string_view word = rest_.substr(0, end);
    rest_ = end == std::string_view::npos ? std::string_view{} : rest_.substr(end);
    return word;
  }
  // Gives what is left without consuming it, so a later next() starts at the same place. Leading
  // blanks are dropped, trailing ones are kept.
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

// A missing word, a word that is only partly a number and a value outside T all give nullopt, so a
// caller needs one check for them. "12abc" is refused because the conversion stops before the end
// of the word, and "300" does not fit a std::uint8_t.
template <class T>
std::optional<T> number(std::optional<std::string_view> word) {
  if (!word) return std::nullopt;
  T value{};
  const auto [end, error] = std::from_chars(word->data(), word->data() + word->size(), value);
  if (error != std::errc{} || end != word->data() + word->size()) return std::nullopt;
  return value;
}

std::expected<Json, StepError> read_json_file(const std::filesystem::path& path) {
  // The size limit is handed to the reader, so an oversized file comes back as a file error and
  // never reaches the JSON parser.
  const auto bytes = varkel_base::file::read_all(path, kMaxBoardBytes);
  if (!bytes) return file_error(bytes.error());
  auto parsed = json::parse(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!parsed) return fail(StepError::Kind::BadJson, parsed.error().message);
  return std::move(*parsed);
}

// The snapshot's shape is checked in full before anything is spawned, so that a script
// with a bad board stops at it rather than running on a partial one.
std::expected<void, SimError> load_board(RenderHost& host, const std::filesystem::path& path) {
  const Json snapshot = VARKEL_TRY(read_json_file(path));
  // A snapshot that is no object gets end() as well, so the next line covers both a wrong type and
  // a missing list with one comparison.
  const auto entities = snapshot.is_object() ? snapshot.find("entities") : snapshot.end();
  if (entities == snapshot.end() || !entities->is_array()) return fail(StepError::Kind::NoEntities);
  for (const Json& record : *entities) {
    const auto id = record.is_object() ? record.find("id") : record.end();
    const auto components = record.is_object() ? record.find("components") : record.end();
    // The order of the tests matters: the iterator is compared with end() before it is read, and
    // the id is known to be an unsigned number before from_json turns it into an entity id. A
    // negative or fractional id therefore stops at the type test.
    if (id == record.end() || !id->is_number_unsigned() || !varkel_core::entity::from_json(*id) ||
        components == record.end() || !components->is_array()) {
      // The whole record goes into the message, since a record without a usable id could not be
      // named otherwise.
      return fail(StepError::Kind::BadEntity, json::dump(record));
    }
  }
  const auto failures = load::load_snapshot(host, snapshot, load::DefaultGrid::None);
  // Loading can report several failures; the first one ends the step, with its entity's id put in
  // front as context.
  if (!failures.empty()) {
    const auto& first = failures.front();
    const StepError refused{StepError::Kind::Spawn, load::describe(first)};
    return std::unexpected(varkel_base::with_context("while spawning entity {}", first.id)(refused));
  }
  return {};
}

// The fonts arrive at once rather than over the network, so that a script's text is laid out
// from its first frame and every run prints the same lines.
std::expected<void, StepError> share_fonts(RenderHost& host, const std::filesystem::path& asset_root) {
  namespace local_fonts = varkel_plugin_text::local_fonts;
  // Reads from disk at once, so an unreadable font ends the run before the first step. It needs a
  // host from make_host, whose world set-up has already shared the manager that this one replaces.
  auto fonts = local_fonts::read_font(asset_root);
  if (!fonts) return fail(StepError::Kind::Fonts, local_fonts::message(fonts.error()));
  varkel_plugin_text_element::font_loading::share_with_world(
      host.world, std::make_shared<varkel_plugin_text_element::font_manager::FontManager>(std::move(*fonts)));
  return {};
}

// Builds the host in a fixed order: bundles, fallback bounds, runtime, host, world set-up, event
// printing. The runtime keeps a reference to the clock and the callback one to the stream, so both
// have to outlive the returned host.
std::unique_ptr<RenderHost> make_host(const varkel_base::clock::Clock& clock, std::ostream& out) {
  auto bundles = bundle_registry::build_bundle_registry(&clock);
  // A script's boards are mostly bare boxes of no kind: each is its box, as in the host's own
  // tests. Groups keep the host's group provider.
  bundles.registrar.bounds.register_fallback(
      [](const varkel_core::world::VoskWorld& world, varkel_core::entity::EntityId entity) {
        namespace components = varkel_core::components;
        // Both components are required, and a group is turned away even when it has them, so that
        // this fallback does not stand in for the group provider.
        return world.get<components::BoundingBox>(entity) && world.get<components::Transform>(entity) &&
               !world.get<components::Group>(entity);
      },
      std::make_shared<varkel_core::components::bounds_provider::BoundsProvider>());
  auto runtime = std::make_unique<HeadlessRuntime>(clock);
  // The plugins and the late systems belong to the runtime from here on. It runs them in the order
  // they are registered, so these loops keep the order of the bundle table.
  for (auto& plugin : bundles.render_plugins) runtime->register_plugin(std::move(plugin));
  for (auto& system : bundles.registrar.late_world_systems) runtime->add_late_world_system(std::move(system));
  // After the moves the lists hold only null pointers. They are emptied because the bundles go on
  // to assemble_host, which would otherwise be handed those nulls.
  bundles.render_plugins.clear();
  bundles.registrar.late_world_systems.clear();
  // Taken while the pointer is still here: the next statement moves the runtime into the host, and
  // init_world is a method of HeadlessRuntime that the first tick would otherwise call too late
  // for the fonts.
  HeadlessRuntime& headless = *runtime;
  auto host = load::assemble_host(std::move(bundles), std::move(runtime), clock);
  // Before the fonts are shared: the text element plugin's set-up shares the empty manager it
  // would fill over the network, which the fonts read at once from the asset root replace.
  headless.init_world(host->world);
  // An event without a payload prints null, so both keys are present on every event line.
  host->event_callback = [&out](varkel_core::ui_event::UIEvent event) {
    Json line = Json::object();
    line["event"] = std::move(event.name);
    line["payload"] = event.payload ? std::move(*event.payload) : Json(nullptr);
    out << json::dump(line) << '\n';
  };
  return host;
}

// The modifier words that end a step; an unknown word is an error.
std::expected<varkel_core::input::Modifiers, StepError> modifiers(Words& words) {
  varkel_core::input::Modifiers held;
  // Reads to the end of the step, so a caller takes its numbers first. No words at all give no
  // modifiers, and a repeated word changes nothing.
  while (const auto word = words.next()) {
    if (*word == "ctrl") {
      held.ctrl = true;
    } else if (*word == "shift") {
      held.shift = true;
    } else if (*word == "alt") {
      held.alt = true;
    } else if (*word == "meta") {
      held.meta = true;
    } else {
      return fail(StepError::Kind::UnknownModifier, std::string(*word));
    }
  }
  return held;
}

// The mask of held buttons for a button code (W3C order: the mask swaps middle and secondary).
std::uint16_t held_mask(std::uint16_t button) {
  // Button 1, the middle one, gives 4, and button 2, the secondary, gives 2. Any other code gives
  // 0, which leaves the mask of held buttons as it was.
  switch (button) {
    case 0: return 1;
    case 1: return 4;
    case 2: return 2;
    default: return 0;
  }
}

// A pointer step: X Y, an optional number, then modifiers.
std::expected<void, StepError> pointer_step(RenderHost& host, std::uint16_t& held, std::string_view command,
                                              Words& words) {
  namespace board_input = varkel_core::input;
  const auto x = number<float>(words.next());
  const auto y = number<float>(words.next());
  if (!x || !y) return usage(fmt::format("{} needs X Y", command));
  std::optional<std::uint16_t> value;
  // Two readers stand at the same place: `probe` looks at the next word, and `rest` takes it only
  // if it is a number. In "down 10 20 2 ctrl" the 2 becomes the button; in "down 10 20 ctrl" the
  // word stays in `rest` and is read as a modifier.
  Words rest(words.rest());
  Words probe(words.rest());
  if (const auto word = probe.next(); word && number<std::uint16_t>(word)) {
    value = number<std::uint16_t>(rest.next());
  }
  const auto mods = modifiers(rest);
  if (!mods) return std::unexpected(std::move(mods.error()));
  board_input::Pointer pointer;
  pointer.x = *x;
  pointer.y = *y;
  pointer.modifiers = *mods;
  if (command == "down") {
    pointer.kind = board_input::PointerKind::Down;
    pointer.button = value.value_or(0);
    // The mask is updated before it is copied, so a press reports its own button as held. Primary
    // then secondary gives 1 and then 3.
    held |= held_mask(pointer.button);
    pointer.buttons = held;
  } else if (command == "up") {
    pointer.kind = board_input::PointerKind::Up;
    pointer.button = value.value_or(0);
    // The bit is cleared first, so a release reports what is still down: with 3 held, letting go
    // of button 0 leaves 2. Releasing a button that was not pressed changes nothing.
    held &= static_cast<std::uint16_t>(~held_mask(pointer.button));
    pointer.buttons = held;
  } else {
    pointer.kind = board_input::PointerKind::Move;
    pointer.button = 0xFFFF;
    // A HELD mask given in the script counts for this one move; `held` is not changed, so the next
    // move without a mask reports the pressed buttons again.
    pointer.buttons = value.value_or(held);
  }
  host.input(pointer);
  return {};
}

// Primary presses and releases at one point, the k-th press counted as the k-th click.
std::expected<void, StepError> click_step(RenderHost& host, Words& words) {
  namespace board_input = varkel_core::input;
  const auto x = number<float>(words.next());
  const auto y = number<float>(words.next());
  // Read as a number although the type is one byte wide: from_chars treats std::uint8_t as an
  // integer, so "2" gives 2 and not the character's code.
  const auto clicks = number<std::uint8_t>(words.next());
  if (!x || !y || !clicks || *clicks < 1 || *clicks > 3) return usage("click needs X Y N (N 1 to 3)");
  // The same pointer serves for the press and its release, so both carry the count k. "click 10 20
  // 2" sends down 1, up 1, down 2, up 2, all four at the same clock time.
  for (std::uint8_t k = 1; k <= *clicks; ++k) {
    board_input::Pointer pointer;
    pointer.x = *x;
    pointer.y = *y;
    pointer.kind = board_input::PointerKind::Down;
    pointer.button = 0;
    pointer.buttons = 1;
    pointer.click_count = k;
    host.input(pointer);
    pointer.kind = board_input::PointerKind::Up;
    pointer.buttons = 0;
    host.input(pointer);
  }
  return {};
}

// The rest of the line, or the contents of the JSON string it spells.
std::string text_argument(Words& words) {
  std::string text(words.rest());
  // The quoted form can carry leading blanks, line breaks and other escapes that a plain line
  // cannot. Text that starts with a quote but is no valid JSON string is taken as it stands, quote
  // included.
  if (text.starts_with('"')) {
    const auto literal = json::parse(text);
    if (literal && literal->is_string()) return literal->get<std::string>();
  }
  return text;
}

// The clipboard steps: the sim's clipboard is the text of the last copy.
// What a drawing tool shows before anything is spawned.
void preview_step(RenderHost& host, std::ostream& out) {
  namespace line_components = varkel_plugin_line_element::components;
  const auto& preview = host.preview();
  Json polyline(nullptr);
  // Without a polyline in the preview the value stays null, which differs from an empty list: that
  // would be a preview with no points.
  if (const auto* shown = preview.get_custom<line_components::PolylinePreview>(line_components::kPolylinePreviewKey)) {
    polyline = Json::array();
    for (const auto p : shown->points) polyline.push_back(Json::array({json::from_f32(p.x), json::from_f32(p.y)}));
  }
  Json markers = Json::array();
  for (const auto& primitive : preview.overlays) {
    // The overlays hold several kinds of primitive, and those that are not dots are passed over.
    if (const auto* dot = std::get_if<varkel_core::preview::Dot>(&primitive)) {
      // A marker counts as filled when its inside has the same colour as its border.
      markers.push_back(Json{{"center", Json::array({json::from_f32(dot->center.x), json::from_f32(dot->center.y)})},
                             {"filled", dot->fill == dot->border}});
    }
  }
  out << json::dump(Json{{"preview", Json{{"polyline", std::move(polyline)}, {"markers", std::move(markers)}}}}) << "\n";
}

// The collapse badges of mind maps in the world's order: what a person reads beside a folded
// node.
void badges_step(RenderHost& host, std::ostream& out) {
  namespace mind_map = varkel_plugin_mind_map::components;
  Json badges = Json::array();
  // Node ids are translated to wire ids, the ones a script uses in its own steps. A badge that has
  // no text box yet is still listed, with an empty text.
  host.world.each<mind_map::MindMapCollapseBadge>([&](varkel_core::entity::EntityId badge, const mind_map::MindMapCollapseBadge& at) {
    const auto* label = host.world.get<varkel_plugin_text::components::TextBoxContent>(badge);
    badges.push_back(Json{{"node", varkel_editor::host::id_translation::translate_out(host.world, at.node.to_bits())},
                          {"side", mind_map::as_str(at.side)},
                          {"text", label != nullptr ? label->content.to_plain_text() : std::string()}});
  });
  out << json::dump(Json{{"badges", std::move(badges)}}) << "\n";
}

void clipboard_step(RenderHost& host, std::string& clipboard, std::string_view board_id, std::string_view command,
                    Words& words, std::ostream& out) {
  namespace select = varkel_editor::tools::select;
  if (command == "copy") {
    const auto payload = select::build_clipboard_payload(host, board_id);
    // When there is nothing to copy the clipboard keeps its earlier text, so a later paste still
    // uses the last copy that worked, although this step prints null.
    if (payload) clipboard = select::to_text(*payload);
    // The payload's text is put into the line as it is, without quoting, so it reads as a nested
    // JSON value and not as a string.
    out << "{\"clipboard\":" << (payload ? clipboard : std::string("null")) << "}\n";
    return;
  }
  std::string text = text_argument(words);
  // Both a bare "paste" and a paste of an empty JSON string arrive here empty and use the last
  // copy. Blanks given in a JSON string are not empty and are pasted themselves.
  if (text.empty()) text = clipboard;
  select::paste_clipboard_payload(host, text, board_id);
  // Sends out the events the paste has queued, so that they are printed within this step.
  host.flush_ui_events();
}

namespace click_answers = varkel_editor::host::click_answers;

// The user of the last `react`, and the click actions raised that a kind answers, in the order
// they came.
struct Reacting {
  // Empty until the first `react`, which is what lets answer_clicked tell that nobody has acted
  // yet.
  std::optional<std::pair<std::string, std::string>> user;  // id, display name
  std::vector<varkel_core::ui_event::UIEvent> actions;
};

// A refusal is part of the output and not an error of the script: the line is printed and the next
// step runs.
void print_refusal(const click_answers::AnswerError& error, std::ostream& out) {
  out << json::dump(Json{{"refused", click_answers::message(error)}}) << "\n";
}

// `react ID EMOJI USER [NAME]`: the emoji toggled on the note for that user, as the
// application toggles a picked emoji.
std::expected<void, SimError> react_step(RenderHost& host, Reacting& reacting, Words& words, std::ostream& out) {
  const auto id = number<std::uint64_t>(words.next());
  const auto emoji = words.next();
  const auto user = words.next();
  if (!id || !emoji || !user) return usage("react needs an id, an emoji and a user");
  // The name is the rest of the line, so it may contain blanks; it is empty when left out.
  const std::string name = text_argument(words);
  // Set before the toggle is tried, so the user stays the one for later clicks even when this
  // reaction is refused.
  reacting.user = {std::string(*user), name};
  if (auto toggled = varkel_plugin_sticker::answers::toggle_reaction(host, *id, *emoji, {*user, name}); !toggled) {
    print_refusal(toggled.error(), out);
  }
  return {};
}

// The click actions answered as the application answers them, a reaction for the user of the
// last `react`: an action acting for a user is left alone before any `react`, and any other
// refusal is printed.
void answer_clicked(RenderHost& host, Reacting& reacting, std::ostream& out) {
  const click_answers::Asker asker =
      reacting.user ? click_answers::Asker{reacting.user->first, reacting.user->second} : click_answers::Asker{};
  // The list is emptied before the first answer. An answer can raise events that the callback adds
  // to the same list, which must not change while this loop walks it; such actions wait for the
  // next call.
  for (const auto& action : std::exchange(reacting.actions, {})) {
    auto answered = host.click_answers.answer(host, action.name, action.payload.value_or(Json()), asker);
    // The missing user is the one refusal passed over in silence, as clicks before any `react`
    // have nobody to act for.
    if (!answered && answered.error().kind != click_answers::AnswerError::Kind::NoUser) {
      print_refusal(answered.error(), out);
    }
  }
  // The answers change the board, and the events that follow from them are printed before the next
  // step starts.
  host.flush_ui_events();
}

// The steps of editing text: typing, host insertion, toolbar updates and the options.
std::expected<void, SimError> text_step(RenderHost& host, std::string_view command, Words& words, std::ostream& out) {
  namespace selection_state = varkel_editor::host::selection_state;
  if (command == "type") {
    const std::string text = text_argument(words);
    // Walks the text one UTF-8 character at a time: bytes whose top two bits are 10 continue a
    // character. For "é", the bytes C3 A9, `next` moves from 1 to 2 and one key carries both
    // bytes.
    for (std::size_t i = 0; i < text.size();) {
      std::size_t next = i + 1;
      while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
      // The code is a fixed word because a character does not tell which key made it; the text is
      // in the second field. The key step, in contrast, puts its code in both.
      varkel_core::input::Key key{"Unidentified", text.substr(i, next - i), false, false, {}};
      host.input(key);
      // The release reuses the press with one field changed, so the press must not move the key
      // away; the second call may.
      key.released = true;
      host.input(std::move(key));
      i = next;
    }
    return {};
  }
  if (command == "insert") {
    (void)selection_state::insert_editing_text(host, text_argument(words));
    host.flush_ui_events();
    return {};
  }
  if (command == "format") {
    const auto plugin = words.next();
    if (!plugin) return usage("format needs a plugin and a JSON update");
    const auto update = json::parse(words.rest());
    if (!update) return fail(StepError::Kind::BadJson, update.error().message);
    // A copy of the list, so that the update works on the selection as it was at the start of the
    // step.
    const std::vector selection = host.preview().selection;
    // An update that finds no selection stops the script, unlike an undo or insert without effect.
    if (!selection_state::update_selection(host, *plugin, selection, *update)) return usage("format: nothing is selected");
    host.flush_ui_events();
    return {};
  }
  // Reached for "options", the last of the four commands run() sends here. The list has one entry
  // for each selected element, in the order of the selection.
  Json options = Json::array();
  for (const auto entity : host.preview().selection) {
    const auto* descriptor = host.descriptors.find_for_entity(host.world, entity);
    // An element of a kind without a descriptor, or whose descriptor has no options, prints null,
    // so that positions in the list still match the selection.
    const auto shown = descriptor != nullptr ? descriptor->get_options(host.world, entity) : std::nullopt;
    options.push_back(shown.value_or(Json(nullptr)));
  }
  out << Json{{"options", std::move(options)}}.dump() << "\n";
  return {};
}

// One step; its error says what was wrong with it.
std::expected<void, SimError> step(RenderHost& host, varkel_base::clock::ManualClock& clock, std::uint16_t& held,
                                      const std::filesystem::path& folder, std::string_view command, Words& words) {
  // The target texture is empty because the headless runtime draws nothing; the tick still updates
  // the world. The size is read at each call, so a frame after a resize uses the new one.
  const auto draw = [&] { host.render_to_texture({}, host.physical_size[0], host.physical_size[1]); };
  if (command == "board") {
    const auto file = words.next();
    if (!file) return usage("board needs a file");
    // The path is joined to the script's folder, and an absolute path replaces that folder. A
    // failure names the board here, and run() adds the line number around it.
    VARKEL_TRY_WITH(load_board(host, folder / std::string(*file)), varkel_base::with_context("while loading board {}", *file));
    return {};
  }
  if (command == "resize") {
    const auto w = number<std::uint32_t>(words.next());
    const auto h = number<std::uint32_t>(words.next());
    if (!w || !h) return usage("resize needs a width and a height");
    // Without further numbers the device size equals the logical size at scale 1.
    std::uint32_t pw = *w, ph = *h;
    float scale = 1.0f;
    // A fifth word makes all three values necessary: "resize 800 600 1600 1200 2" is complete,
    // while "resize 800 600 1600" is refused.
    if (const auto next = words.next()) {
      const auto parsed_pw = number<std::uint32_t>(next);
      const auto parsed_ph = number<std::uint32_t>(words.next());
      const auto parsed_scale = number<float>(words.next());
      if (!parsed_pw || !parsed_ph || !parsed_scale) return usage("resize takes W H or W H PW PH SCALE");
      pw = *parsed_pw, ph = *parsed_ph, scale = *parsed_scale;
    }
    host.resize(*w, *h, pw, ph, scale);
    return {};
  }
  if (command == "advance") {
    const auto ms = number<double>(words.next());
    if (!ms) return usage("advance needs milliseconds");
    // Time passes without a tick, so the host works with the new time at its next frame or input.
    clock.advance(*ms);
    return {};
  }
  if (command == "frame") {
    draw();
    return {};
  }
  if (command == "frames") {
    const auto count = number<long>(words.next());
    // The count is read as a signed number, so "-1" arrives here and gets the usage text with the
    // allowed range. Zero is allowed and does nothing.
    if (!count || *count < 0 || *count > kMaxFrames) {
      return usage(fmt::format("frames needs a count from 0 to {}", kMaxFrames));
    }
    double step_ms = kDefaultFrameStepMs;
    if (const auto next = words.next()) {
      const auto parsed = number<double>(next);
      if (!parsed) return usage("frames takes a step in milliseconds");
      step_ms = *parsed;
    }
    // The clock moves before each draw, so "frames 3" draws at 16, 32 and 48 ms after the current
    // time, and not at the current time itself.
    for (long i = 0; i < *count; ++i) {
      clock.advance(step_ms);
      draw();
    }
    return {};
  }
  if (command == "pan") {
    const auto x = number<float>(words.next());
    const auto y = number<float>(words.next());
    const auto zoom = number<float>(words.next());
    if (!x || !y || !zoom) return usage("pan needs X Y ZOOM");
    host.pan_to_viewport(*x, *y, *zoom);
    return {};
  }
  if (command == "focus") {
    const auto x0 = number<float>(words.next());
    const auto y0 = number<float>(words.next());
    const auto x1 = number<float>(words.next());
    const auto y1 = number<float>(words.next());
    if (!x0 || !y0 || !x1 || !y1) return usage("focus needs X0 Y0 X1 Y1");
    host.focus_bounds({{*x0, *y0}, {*x1, *y1}});
    return {};
  }
  if (command == "viewport") {
    const auto flag = words.next();
    if (flag && *flag != "interactive") return usage("viewport takes only the word interactive");
    host.emit_viewport(flag.has_value());
    // Events wait in the host until they are flushed. Steps that should print their effects at
    // once end with this call.
    host.flush_ui_events();
    return {};
  }
  if (command == "tool" || command == "config") {
    const auto name = words.next();
    if (!name) return usage(fmt::format("{} needs a name", command));
    const std::string_view text = words.rest();
    // A tool may go without options and gets an empty object; a plugin configuration has to be
    // written out, so its absence is refused below.
    Json argument = Json::object();
    if (!text.empty()) {
      auto parsed = json::parse(text);
      if (!parsed) return fail(StepError::Kind::BadJson, parsed.error().message);
      argument = std::move(*parsed);
    } else if (command == "config") {
      return usage("config needs a JSON configuration");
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
  if (command == "ordinal") {
    const auto ordinal = number<std::uint64_t>(words.next());
    if (!ordinal) return usage("ordinal needs a number");
    host.commits.wire_ids.set_id_ordinal(*ordinal);
    return {};
  }
  if (command == "down" || command == "move" || command == "up") return pointer_step(host, held, command, words);
  if (command == "click") return click_step(host, words);
  if (command == "cancel") {
    varkel_core::input::Pointer pointer;
    pointer.kind = varkel_core::input::PointerKind::Cancel;
    pointer.button = 0xFFFF;
    // All buttons count as released, so the next move without a mask reports none held, as after a
    // lost pointer.
    held = 0;
    host.input(pointer);
    return {};
  }
  if (command == "wheel") {
    const auto x = number<float>(words.next());
    const auto y = number<float>(words.next());
    const auto dy = number<float>(words.next());
    if (!x || !y || !dy) return usage("wheel needs X Y DY");
    const auto mods = modifiers(words);
    if (!mods) return std::unexpected(std::move(mods.error()));
    // The script scrolls vertically only: the horizontal amount is fixed at 0.
    host.input(varkel_core::input::Wheel{*x, *y, 0.0f, *dy, *mods});
    return {};
  }
  if (command == "key") {
    const auto code = words.next();
    if (!code) return usage("key needs a code");
    const auto mods = modifiers(words);
    if (!mods) return std::unexpected(std::move(mods.error()));
    // The code stands in for the key's text too: "key Escape" gives "Escape" in both fields. Text
    // to be written is what the type step is for.
    varkel_core::input::Key key{std::string(*code), std::string(*code), false, false, *mods};
    host.input(key);
    key.released = true;
    host.input(std::move(key));
    return {};
  }
  if (command == "select") {
    // All ids are resolved before the selection is touched, so one unknown id leaves the old
    // selection in place. With no ids the list handed on is empty.
    std::vector<varkel_core::entity::EntityId> entities;
    while (const auto word = words.next()) {
      const auto wire = number<std::uint64_t>(word);
      if (!wire) return usage("select takes wire ids");
      const auto local = varkel_editor::host::id_translation::local_of_wire(host.world, *wire);
      if (!local) return usage(fmt::format("no element has the wire id {}", *wire));
      entities.push_back(*local);
    }
    varkel_editor::host::selection_state::select_entities(host, entities);
    host.flush_ui_events();
    return {};
  }
  if (command == "group" || command == "ungroup" || command == "undo" || command == "redo" || command == "merge") {
    if (command == "merge") varkel_plugin_table::answers::merge_cells(host);
    if (command == "group") host.group_selection();
    if (command == "ungroup") host.ungroup_selection();
    // Whether there was anything to undo or redo is not reported, so an empty history does not
    // stop the script.
    if (command == "undo") (void)host.undo();
    if (command == "redo") (void)host.redo();
    host.flush_ui_events();
    return {};
  }
  if (command == "align") {
    const auto mode = words.next();
    if (!mode) return usage("align needs a mode");
    host.align_selection(*mode);
    return {};
  }
  if (command == "remote") {
    const auto user = words.next();
    const std::string_view text = words.rest();
    if (!user || text.empty()) return usage("remote needs a user and a JSON message");
    auto parsed = json::parse(text);
    if (!parsed) return fail(StepError::Kind::BadJson, parsed.error().message);
    const std::string user_id(*user);
    // The laser reads the message first because the preview takes it over by move; in the other
    // order the laser would find a message already moved from.
    host.apply_remote_laser(user_id, *parsed);
    host.apply_remote_preview(user_id, std::move(*parsed));
    return {};
  }
  if (command == "lock") {
    const auto wire = number<std::uint64_t>(words.next());
    const auto user = words.next();
    if (!wire || !user) return usage("lock needs a wire id and a user");
    const auto local = varkel_editor::host::id_translation::local_of_wire(host.world, *wire);
    if (!local) return usage(fmt::format("no element has the wire id {}", *wire));
    namespace runtime_resources = varkel_core::components::runtime_resources;
    runtime_resources::RemoteLocks locks;
    // Starts from the locks already held, since inserting the resource replaces the whole set.
    // Without this copy a second `lock` would drop the first.
    if (const auto* held_locks = host.world.resource<runtime_resources::RemoteLocks>()) locks = *held_locks;
    // An element has one holder: locking it again for another user replaces the earlier one.
    locks.holders.insert_or_assign(*local, std::string(*user));
    host.world.insert_resource(std::move(locks));
    // The flush is needed only if the outlines were announced; the new frame is requested either
    // way.
    if (host.presence.emit_remote_lock_overlays()) host.flush_ui_events();
    host.request_render();
    return {};
  }
  if (command == "cursors") {
    const auto flag = words.next();
    if (!flag || (*flag != "on" && *flag != "off")) return usage("cursors takes on or off");
    host.set_remote_cursors_visible(*flag == "on");
    return {};
  }
  if (command == "playback") {
    const auto wire = number<std::uint64_t>(words.next());
    const auto seconds = number<float>(words.next());
    const auto flag = words.next();
    if (!wire || !seconds || !flag || (*flag != "on" && *flag != "off")) {
      return usage("playback needs a wire id, seconds and on or off");
    }
    const auto local = varkel_editor::host::id_translation::local_of_wire(host.world, *wire);
    if (!local) return usage(fmt::format("no element has the wire id {}", *wire));
    // Stored as a component on the card, so a second playback step for the same card replaces the
    // first.
    host.world.put(*local, varkel_plugin_audio_element::components::AudioPlayback{*seconds, *flag == "on"});
    host.request_render();
    return {};
  }
  // Each command above returns from its own branch, so getting here means the word matched none of
  // them.
  return fail(StepError::Kind::UnknownStep, std::string(command));
}

}  // namespace

// Kinds with a fixed wording get it here. Usage, File and Spawn carry a finished sentence as their
// detail, which is returned unchanged.
std::string message(const StepError& error) {
  switch (error.kind) {
    case StepError::Kind::UnknownStep: return fmt::format("unknown step \"{}\"", error.detail);
    case StepError::Kind::UnknownModifier: return fmt::format("unknown modifier \"{}\"", error.detail);
    case StepError::Kind::BadJson: return fmt::format("bad JSON: {}", error.detail);
    case StepError::Kind::NoEntities: return "the board has no \"entities\" list";
    case StepError::Kind::Fonts: return fmt::format("cannot read the fonts: {}", error.detail);
    case StepError::Kind::BadEntity:
      return fmt::format("entity {} needs an \"id\" of at least 2^32 and a \"components\" list", error.detail);
    case StepError::Kind::Usage:
    case StepError::Kind::File:
    case StepError::Kind::Spawn: return error.detail;
  }
  // The switch names the kinds one by one without a default, so that a compiler can warn about a
  // new kind that is not handled; this line gives the function a result in that case.
  return error.detail;
}

std::expected<void, SimError> run(const std::filesystem::path& script, std::ostream& out,
                                  const std::optional<std::filesystem::path>& asset_root) {
  const auto bytes = varkel_base::file::read_all(script, kMaxScriptBytes);
  if (!bytes) return file_error(bytes.error());
  // The lines, and the words cut from them, are views into `bytes`, which therefore stays in this
  // scope until the loop has ended.
  const std::string_view lines(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  varkel_base::clock::ManualClock clock(kStartMs);
  // The clock is declared before the host, so it is destroyed after it: the runtime inside still
  // refers to it.
  auto host = make_host(clock, out);
  // Before the first step, so that the first text box is already measured with these fonts.
  // Without an asset root the host keeps the manager from its world set-up.
  if (asset_root) VARKEL_TRY(share_fonts(*host, *asset_root));
  const std::filesystem::path folder = script.parent_path();
  // Held pointer buttons carry over from one step to the next, as on the board surface.
  std::uint16_t held = 0;
  std::string clipboard;
  std::string board_id = "sim";
  // A badge clicked in the script toggles its emoji for the user of the last `react`, as the
  // application toggles it for the signed-in user.
  Reacting reacting;
  // The printing callback from make_host is kept and wrapped, so that events are still printed in
  // the order they are delivered.
  const auto print = host->event_callback;
  host->event_callback = [print, &reacting, &answers = host->click_answers](varkel_core::ui_event::UIEvent event) {
    // Only events that some kind has an answer for are remembered. The copy is made first, because
    // printing then takes the event itself.
    if (answers.find(event.name) != nullptr) reacting.actions.push_back(event);
    print(std::move(event));
  };

  std::size_t start = 0;
  // The counter goes up for blank lines and comments as well, because `continue` still runs the
  // increment, so the number in an error is the one an editor shows.
  for (std::size_t line = 1; start < lines.size(); ++line) {
    // A last line without a line break ends at the size of the text. For "a\nb", of size 3, the
    // ends are 1 and 3, and `start` goes from 0 to 2 to 4, which stops the loop.
    const std::size_t end = std::min(lines.find('\n', start), lines.size());
    Words words(lines.substr(start, end - start));
    start = end + 1;
    const auto command = words.next();
    if (!command || command->starts_with('#')) continue;
    // The commands compared here and below need the output stream or state kept in run(), so they
    // are handled before step(), which would call them unknown.
    if (*command == "preview") {
      preview_step(*host, out);
      continue;
    }
    if (*command == "badges") {
      badges_step(*host, out);
      continue;
    }
    if (*command == "copy" || *command == "paste") {
      clipboard_step(*host, clipboard, board_id, *command, words, out);
      continue;
    }
    if (*command == "board-id") {
      // Applies from here on: copies made earlier keep the id they were made with.
      board_id = words.rest();
      continue;
    }
    if (*command == "type" || *command == "insert" || *command == "format" || *command == "options") {
      VARKEL_TRY_WITH(text_step(*host, *command, words, out), varkel_base::with_context("line {}", line));
      continue;
    }
    if (*command == "react") {
      VARKEL_TRY_WITH(react_step(*host, reacting, words, out), varkel_base::with_context("line {}", line));
      continue;
    }
    VARKEL_TRY_WITH(step(*host, clock, held, folder, *command, words), varkel_base::with_context("line {}", line));
    // Answered after the step has run, so the line of a click such as "table_add_row" is printed
    // before the events its answer causes.
    answer_clicked(*host, reacting, out);
  }
  return {};
}

}  // namespace varkel_board::sim
