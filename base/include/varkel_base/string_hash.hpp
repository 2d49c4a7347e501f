#pragma once
// Hash maps keyed by std::string that look up by std::string_view without building a string.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace varkel_base {

// Not noexcept on purpose: libstdc++ caches each node's hash code only for hashers that may
// throw, and without the cache every rehash and lookup collision hashes the key again.
struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

template <class V>
using StringMap = std::unordered_map<std::string, V, StringHash, std::equal_to<>>;
using StringSet = std::unordered_set<std::string, StringHash, std::equal_to<>>;

}  // namespace varkel_base
