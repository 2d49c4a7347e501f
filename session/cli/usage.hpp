#pragma once
// How varkel-session refuses a wrong command line: the argument at fault and what it takes,
// then the one form of that command, never the whole usage.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varkel_session::usage {

// What is wrong with a command's arguments: the argument at fault by its name (a placeholder
// such as "BOARD", or a flag), what was given for it, and what it takes.
struct ArgumentError {
  enum class Kind : std::uint8_t {
    Missing,     // "NAME is missing", then ": TAKES" when it says what goes there
    Unexpected,  // "unexpected argument "GIVEN""
    Unknown,     // "unknown NAME "GIVEN": it is TAKES"
    NoValue,     // "NAME takes TAKES": the value after it is missing or not of that sort
    LacksValue,  // "NAME lacks its value"
    Wrong,       // "NAME "GIVEN" is no TAKES", or "NAME is no TAKES" when nothing is quoted
  };
  Kind kind = Kind::Missing;
  std::string name;
  std::optional<std::string> given;
  std::string_view takes;
};

inline std::string message(const ArgumentError& error) {
  using Kind = ArgumentError::Kind;
  const std::string given = error.given.value_or("");
  switch (error.kind) {
    case Kind::Missing:
      return error.takes.empty() ? error.name + " is missing" : error.name + " is missing: " + std::string(error.takes);
    case Kind::Unexpected: return "unexpected argument \"" + given + "\"";
    case Kind::Unknown: return "unknown " + error.name + " \"" + given + "\": it is " + std::string(error.takes);
    case Kind::NoValue: return error.name + " takes " + std::string(error.takes);
    case Kind::LacksValue: return error.name + " lacks its value";
    case Kind::Wrong:
      return error.name + (error.given ? " \"" + given + "\"" : std::string()) + " is no " + std::string(error.takes);
  }
  return {};
}

inline ArgumentError missing(std::string name, std::string_view takes = {}) {
  return {ArgumentError::Kind::Missing, std::move(name), std::nullopt, takes};
}
inline ArgumentError unexpected(std::string given) {
  return {ArgumentError::Kind::Unexpected, {}, std::move(given), {}};
}
inline ArgumentError takes(std::string name, std::string_view what) {
  return {ArgumentError::Kind::NoValue, std::move(name), std::nullopt, what};
}
inline ArgumentError no(std::string name, std::optional<std::string> given, std::string_view what) {
  return {ArgumentError::Kind::Wrong, std::move(name), std::move(given), what};
}

// Prints "varkel-session: <command>: <what>" and the command's form; exit status 1.
inline int wrong(std::string_view form, std::string_view what) {
  const auto command = form.substr(0, form.find(' '));
  std::cerr << "varkel-session: " << command << ": " << what << "\nusage: varkel-session " << form << '\n';
  return 1;
}

inline int wrong(std::string_view form, const ArgumentError& error) { return wrong(form, message(error)); }

// The arguments after the command against the names of its fixed ones: the first one missing
// or the first one too many is named. None when they fit.
inline std::optional<int> check_count(const std::vector<std::string>& args, std::string_view form,
                                      std::initializer_list<std::string_view> names) {
  const std::size_t given = args.empty() ? 0 : args.size() - 1;
  if (given < names.size()) return wrong(form, missing(std::string(names.begin()[given])));
  if (given > names.size()) return wrong(form, unexpected(args[names.size() + 1]));
  return std::nullopt;
}

}  // namespace varkel_session::usage
