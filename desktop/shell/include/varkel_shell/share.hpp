#pragma once
// The share dialog's model: the share fields of the application state, the user and member
// records as the service sends them, the board's link and embed code, and what each member row
// and section shows.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <varkel_base/json.hpp>
#include <varkel_shell/records.hpp>

namespace varkel_shell {

// The share dialog while it is open, for one board; a new one for every opening.
struct ShareFields {
  std::string board_id;
  // The signed-in user's role on the board is "owner".
  bool is_owner = false;
  std::string search;
  // User objects of the last search, and the board's member objects, as the service sent them.
  std::vector<varkel_base::json::Json> results;
  ShareRole invite_role = ShareRole::Editor;
  ShareAccess link_access = ShareAccess::None;
  bool link_copied = false;
  bool embed_open = false;
  bool embed_copied = false;
  // A share request is on its way.
  bool busy = false;
  std::optional<std::string> embed_token;
  std::vector<varkel_base::json::Json> members;
};

// A found user and a member as the dialog reads them: a missing or non-text value is "", a
// missing role "viewer".
struct ShareUser {
  std::string id;
  std::string username;
  std::string email;
  friend bool operator==(const ShareUser&, const ShareUser&) = default;
};
struct ShareMember {
  std::string user_id;
  std::string username;
  std::string email;
  std::string role;
  friend bool operator==(const ShareMember&, const ShareMember&) = default;
};
[[nodiscard]] ShareUser read_share_user(const varkel_base::json::Json& user);
[[nodiscard]] ShareMember read_share_member(const varkel_base::json::Json& member);
// The users and members the dialog lists: those with an id, in the service's order.
[[nodiscard]] std::vector<ShareUser> listed_users(const std::vector<varkel_base::json::Json>& results);
[[nodiscard]] std::vector<ShareMember> listed_members(const std::vector<varkel_base::json::Json>& members);

// The board's page on the service's web origin (the asset base without its trailing "/"), the
// id percent-encoded as one path segment.
[[nodiscard]] std::string share_board_link(std::string_view asset_base, std::string_view board_id);
// The iframe code of the board for other web sites; none without a token. The id and token are
// percent-encoded, and the whole address escaped for the HTML attribute it sits in.
[[nodiscard]] std::optional<std::string> share_embed_snippet(std::string_view asset_base, std::string_view board_id,
                                                             const std::optional<std::string>& token);

// The member's avatar letter: the first character of the username, else of the e-mail, in
// upper case (all of its mapping: "ß" is "SS"); none when both are empty.
[[nodiscard]] std::optional<std::string> member_initial(const ShareMember& member);
// The role the member's pick list shows: Viewer for "viewer", Editor for any other role; none
// for the owner, whose row has no controls.
[[nodiscard]] std::optional<ShareRole> member_role_choice(std::string_view role);

// The dialog's sections in order; only the owner's dialog has more than the link.
enum class ShareSection : std::uint8_t { Invite, Link, PublicLink, Embed, Members };
[[nodiscard]] std::vector<ShareSection> share_sections(bool is_owner);

// The labels and wire texts of the roles and the link's access.
[[nodiscard]] std::string_view role_label(ShareRole role);
[[nodiscard]] std::string_view role_wire(ShareRole role);
[[nodiscard]] std::string_view access_label(ShareAccess access);
[[nodiscard]] std::string_view access_wire(ShareAccess access);
// A role or an access read back from its wire text; none for any other text.
[[nodiscard]] std::optional<ShareRole> parse_role(std::string_view wire);
[[nodiscard]] std::optional<ShareAccess> parse_access(std::string_view wire);

}  // namespace varkel_shell
