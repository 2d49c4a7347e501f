#pragma once
// The process-wide settings prepared before the window opens, decided from the environment.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace varkel_shell {

// Reads one environment variable; none when it is unset (set and empty is "").
using EnvLookup = std::function<std::optional<std::string>(const char*)>;
[[nodiscard]] EnvLookup process_env();

// The asset base as the asset fetcher keeps it: every trailing "/" removed.
[[nodiscard]] std::string trimmed_asset_base(std::string_view base);

// VARKEL_CACHE_DIR when set, even empty; else the user's cache folder ($XDG_CACHE_HOME, or
// $HOME/.cache) with "varkel/assets"; none when neither says where.
[[nodiscard]] std::optional<std::filesystem::path> asset_cache_dir(const EnvLookup& env);

// Both VARKEL_EMAIL and VARKEL_PASSWORD set and not empty: the sign-in a start may fall back to.
[[nodiscard]] bool env_credentials(const EnvLookup& env);

}  // namespace varkel_shell
