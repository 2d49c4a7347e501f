#pragma once
// Why a Lottie file was refused, and where the reader stood; the limits that bound one read.
#include <cstddef>
#include <cstdint>
#include <string>

namespace varkel_plugin_animation::lottie {

// Nesting allowed in values that are read, and anywhere at all (skipped values included).
inline constexpr std::size_t kMaxReadDepth = 128;
inline constexpr std::size_t kMaxAnyDepth = 1024;
// Keyframe objects a file may hold: bounds the work and memory of one file.
inline constexpr std::size_t kMaxKeyframes = 1'000'000;
// Values kept whole as the file wrote them (keyframe data): each costs tens of bytes as a
// tree, so this bounds what reading one file may hold, some 200 MB at most.
inline constexpr std::size_t kMaxKeptValues = 2'000'000;

struct ReadError {
  enum class Kind : std::uint8_t {
    Syntax,           // not strict JSON, or characters after the root value
    MissingField,
    DuplicateField,
    WrongType,
    OutOfRange,       // an integer outside its type's range
    TooDeep,
    TooManyKeyframes,
    TooManyValues,
  };
  Kind kind;
  std::string cause;  // names the key where there is one
  std::size_t line = 1;
  std::size_t column = 0;

  // "<cause> at line L, column C".
  [[nodiscard]] std::string message() const;
  friend bool operator==(const ReadError&, const ReadError&) = default;
};

}  // namespace varkel_plugin_animation::lottie
