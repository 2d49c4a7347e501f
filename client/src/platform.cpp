/*
 * Answers questions about the user's environment: which service address to use, where the session,
 * pending and snapshot files live, and how to open a link. The answers are worked out from
 * environment variables on each call and nothing is cached, so a changed variable takes effect at
 * the next call. The address helpers build on one another, and the file locations come from a
 * single function.
 */
#include <varkel_client/platform.hpp>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

#include <varkel_base/utf8.hpp>

extern char** environ;

namespace varkel_client::platform {

namespace {

// A variable set to the empty string counts as unset, so callers fall back to their defaults in
// both cases.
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

std::string normal_api_base(std::string_view api) {
  while (api.ends_with('/')) api.remove_suffix(1);
  return std::string(api);
}

std::string api_base() { return normal_api_base(env("VARKEL_API").value_or(kDefaultApiBase)); }

std::string asset_base() { return asset_base_for(api_base()); }

std::string asset_base_for(std::string_view api) {
  // The given value is returned as it stands; the trimming below applies only to the derived base.
  if (auto given = env("VARKEL_ASSET_BASE")) return *std::move(given);
  std::string base = normal_api_base(api);
  if (base.ends_with("/api/v1")) base.resize(base.size() - std::string_view("/api/v1").size());
  return base;
}

std::optional<Paths> paths() {
  // Read with getenv and not env(), because set but empty has its own meaning here: no files at
  // all, instead of the default folders.
  if (const char* session = std::getenv("VARKEL_SESSION_FILE"); session != nullptr) {
    if (*session == '\0') return std::nullopt;
    const std::filesystem::path file(session);
    // With a session file given, the other three locations are placed beside it, so one variable
    // moves the whole set.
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

std::optional<std::filesystem::path> session_sibling(std::string_view name) {
  const auto files = paths();
  if (!files || !files->session_file.has_parent_path()) return std::nullopt;
  return files->session_file.parent_path() / name;
}

// Makes missing parents first, each with mode 0700. Folders that already exist keep the mode they
// have. The empty path ends the recursion for a relative path such as "a/b".
std::expected<void, std::error_code> make_private_dir(const std::filesystem::path& dir) {
  if (dir.empty() || std::filesystem::is_directory(dir)) return {};
  if (auto parent = make_private_dir(dir.parent_path()); !parent) return parent;
  // EEXIST is no failure: another process may have made the folder since the check above.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(std::error_code(errno, std::generic_category()));
  return {};
}

std::string percent_decode(std::string_view text) {
  const auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      bytes += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      bytes += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      bytes += text[i];
    }
  }
  // Decoded bytes need not be UTF-8, so the conversion comes last, once sequences spread over
  // several escapes are whole again.
  return varkel_base::utf8::lossy(bytes);
}

void open_url(const std::string& url) {
  const std::string opener = env("VARKEL_URL_OPENER").value_or("xdg-open");
  // argv wants writable characters, so the url is copied. No shell takes part: the url reaches the
  // opener as one argument, whatever characters it holds.
  std::string url_argument = url;
  char* argv[] = {const_cast<char*>(opener.c_str()), url_argument.data(), nullptr};
  pid_t pid = -1;
  if (::posix_spawnp(&pid, opener.c_str(), nullptr, nullptr, argv, environ) != 0) return;
  // Reaped in the background, so that the opener never lingers as a zombie.
  std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
}

std::optional<std::string> link_favicon_url(std::string_view link) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!link.empty() && blank(link.front())) link.remove_prefix(1);
  while (!link.empty() && blank(link.back())) link.remove_suffix(1);
  if (!link.starts_with("http://") && !link.starts_with("https://")) return std::nullopt;
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (const char c : link) {
    // The cast matters for bytes above 127: a negative char would give a wrong index into kHex. A
    // slash, 0x2F, becomes "%2F".
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      encoded += c;
    } else {
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 0xF];
    }
  }
  std::string base = api_base();
  while (base.ends_with('/')) base.pop_back();
  return base + "/link/favicon?url=" + encoded;
}

}  // namespace varkel_client::platform
