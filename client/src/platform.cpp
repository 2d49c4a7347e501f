#include <varkel_client/platform.hpp>

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

namespace varkel_client::platform {

namespace {

std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

// $VARIABLE when set to an absolute path, else $HOME/<fallback>.
std::optional<std::filesystem::path> xdg(const char* variable, const char* fallback) {
  if (const auto value = env(variable); value && std::filesystem::path(*value).is_absolute()) return *value;
  if (const auto home = env("HOME")) return std::filesystem::path(*home) / fallback;
  return std::nullopt;
}

}  // namespace

std::string api_base() { return env("VARKEL_API").value_or(kDefaultApiBase); }

std::string asset_base() { return env("VARKEL_ASSET_BASE").value_or(kDefaultApiBase); }

std::optional<Paths> paths() {
  if (const auto session = env("VARKEL_SESSION_FILE")) {
    const std::filesystem::path file(*session);
    const auto dir = file.parent_path();
    return Paths{file, dir / "auth.token", dir / "pending", dir / "snapshots"};
  }
  const auto state = xdg("XDG_STATE_HOME", ".local/state");
  const auto data = xdg("XDG_DATA_HOME", ".local/share");
  const auto cache = xdg("XDG_CACHE_HOME", ".cache");
  if (!state || !data || !cache) return std::nullopt;
  return Paths{*state / "varkel" / "session.json", *state / "varkel" / "auth.token", *data / "varkel" / "pending",
               *cache / "varkel" / "snapshots"};
}

std::expected<void, std::error_code> make_private_dir(const std::filesystem::path& dir) {
  if (dir.empty() || std::filesystem::is_directory(dir)) return {};
  if (auto parent = make_private_dir(dir.parent_path()); !parent) return parent;
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(std::error_code(errno, std::generic_category()));
  return {};
}

}  // namespace varkel_client::platform
