#pragma once
// What the home views and the home arms share: the project choices of the pick lists and the
// board list's reload.
#include <vector>

#include <varkel_shell/app.hpp>
#include <varkel_shell/task.hpp>

namespace varkel_shell {

// One (id, name) per loaded project, in the list's order; empty while none is loaded.
[[nodiscard]] std::vector<ProjOpt> project_options(const App& app);
// The board list fetched again, answered by BoardList.
[[nodiscard]] Task refresh_boards_task(const App& app);

}  // namespace varkel_shell
