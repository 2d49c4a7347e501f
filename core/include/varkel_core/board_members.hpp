#pragma once
// The board's members: user id to display name.
#include <map>
#include <string>

namespace varkel_core::board_members {

struct BoardMembers {
  std::map<std::string, std::string, std::less<>> names;
};

}  // namespace varkel_core::board_members
