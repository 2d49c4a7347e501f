#pragma once
// What the application does with a map's controls: the edit as one commit, the map laid out
// again, and a new node opened for typing.
#include <varkel_editor/host/click_answers.hpp>

namespace varkel_plugin_mind_map::answers {

// The answers to the four control actions, each naming its node by "node_id" and, for a
// branch, its side by "side".
void register_into(varkel_editor::host::click_answers::ClickAnswers& answers);

}  // namespace varkel_plugin_mind_map::answers
