#pragma once
// Files that readers never see half written.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <system_error>

namespace varkel_base::file {

// Writes the bytes to a temporary file of a unique name beside the path, with the given
// permissions, flushes it to the disk and renames it over the path. On failure the
// temporary is removed and whatever stood at the path is left as it was.
[[nodiscard]] std::expected<void, std::error_code> write_atomically(const std::filesystem::path& path,
                                                                    std::span<const std::uint8_t> bytes,
                                                                    std::filesystem::perms permissions);

}  // namespace varkel_base::file
