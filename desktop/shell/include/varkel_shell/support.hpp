#pragma once
// What the support form may do and where it points: whether a report may go, and the active
// board's page that the report links.
#include <optional>
#include <string>

#include <varkel_shell/app.hpp>

namespace varkel_shell {

// At least one of the form's three texts holds more than blanks.
[[nodiscard]] bool support_can_submit(const App& app);
// The active board's page on the service's web origin; none on the Home tab.
[[nodiscard]] std::optional<std::string> active_board_url(const App& app);

}  // namespace varkel_shell
