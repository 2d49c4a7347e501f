/*
 * Keeps SelectState as a custom value in PreviewState; loading gives a copy, or a default state if
 * none is stored, so changes last only once saved.
 */
#include <varkel_editor/tools/select/select_state.hpp>

namespace varkel_editor::tools::select {

SelectState load_select_state(const varkel_core::preview::PreviewState& preview) {
  const auto* state = preview.get_custom<SelectState>(varkel_core::preview::kSelectStateKey);
  return state ? *state : SelectState{};
}

void save_select_state(varkel_core::preview::PreviewState& preview, SelectState state) {
  preview.set_custom_silent(varkel_core::preview::kSelectStateKey, std::move(state));
}

}  // namespace varkel_editor::tools::select
