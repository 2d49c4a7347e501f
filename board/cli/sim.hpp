#pragma once
// `varkel-board sim`: a scripted run of the render host on a fake clock without a GPU that
// prints every host event the application would receive.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

#include <varkel_base/context.hpp>

namespace varkel_board::sim {

// Why a step of the script failed.
struct StepError {
  enum class Kind : std::uint8_t {
    Usage,            // detail: what the step takes ("pan needs X Y ZOOM")
    UnknownStep,      // detail: the step's word
    UnknownModifier,  // detail: the word
    BadJson,          // detail: the parser's words
    File,             // detail: the file reader's error
    NoEntities,       // a board without an "entities" list
    BadEntity,        // detail: the entity's record as JSON
    Spawn,            // detail: the world's refusal of the entity
    Fonts,            // detail: why the asset root's default font could not be read
  };
  Kind kind = Kind::Usage;
  std::string detail;
  friend bool operator==(const StepError&, const StepError&) = default;
};

// "pan needs X Y ZOOM", "unknown step \"zoom\"", "bad JSON: ...", "the board has no
// \"entities\" list", ...
[[nodiscard]] std::string message(const StepError& error);

// A step's error with the line it was on, and for a board the file and the entity:
// "line 4: while loading board b.json: while spawning entity 7: ...".
using SimError = varkel_base::Context<StepError>;

// The script's steps, one a line, for the help text.
extern const char* const kScriptHelp;

// Runs the script; host events go to `out` as one JSON object a line. Text boxes are laid out
// with the default font of `asset_root` (the folder holding "assets/"), read before the
// first step; without one they are never laid out.
[[nodiscard]] std::expected<void, SimError> run(const std::filesystem::path& script, std::ostream& out,
                                                const std::optional<std::filesystem::path>& asset_root);

}  // namespace varkel_board::sim
