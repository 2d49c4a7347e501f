#pragma once
// The board's members: user id to the member's picture URL, as the board session delivers
// them; task cards show an assignee's picture from it.
#include <map>
#include <string>

namespace varkel_core::board_members {

struct BoardMembers {
  std::map<std::string, std::string, std::less<>> names;
};

}  // namespace varkel_core::board_members
