#include <varkel_shell/startup.hpp>

#include <cstdlib>

namespace varkel_shell {

EnvLookup process_env() {
  return [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
}

std::string trimmed_asset_base(std::string_view base) {
  while (base.ends_with('/')) base.remove_suffix(1);
  return std::string(base);
}

std::optional<std::filesystem::path> asset_cache_dir(const EnvLookup& env) {
  if (auto chosen = env("VARKEL_CACHE_DIR")) return std::filesystem::path(*chosen);
  std::filesystem::path cache;
  if (auto xdg = env("XDG_CACHE_HOME"); xdg && !xdg->empty()) {
    cache = *xdg;
  } else if (auto home = env("HOME"); home && !home->empty()) {
    cache = std::filesystem::path(*home) / ".cache";
  } else {
    return std::nullopt;
  }
  return cache / "varkel" / "assets";
}

bool env_credentials(const EnvLookup& env) {
  const auto email = env("VARKEL_EMAIL");
  const auto password = env("VARKEL_PASSWORD");
  return email && !email->empty() && password && !password->empty();
}

}  // namespace varkel_shell
