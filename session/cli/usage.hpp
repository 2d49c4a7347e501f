#pragma once
// How varkel-session refuses a wrong command line: the argument at fault and what it takes,
// then the one form of that command, never the whole usage.
#include <cstddef>
#include <initializer_list>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varkel_session::usage {

// Prints "varkel-session: <command>: <what>" and the command's form; exit status 1.
inline int wrong(std::string_view form, std::string_view what) {
  const auto command = form.substr(0, form.find(' '));
  std::cerr << "varkel-session: " << command << ": " << what << "\nusage: varkel-session " << form << '\n';
  return 1;
}

// The arguments after the command against the names of its fixed ones: the first one missing
// or the first one too many is named. None when they fit.
inline std::optional<int> check_count(const std::vector<std::string>& args, std::string_view form,
                                      std::initializer_list<std::string_view> names) {
  const std::size_t given = args.empty() ? 0 : args.size() - 1;
  if (given < names.size()) return wrong(form, std::string(names.begin()[given]) + " is missing");
  if (given > names.size()) return wrong(form, "unexpected argument \"" + args[names.size() + 1] + "\"");
  return std::nullopt;
}

}  // namespace varkel_session::usage
