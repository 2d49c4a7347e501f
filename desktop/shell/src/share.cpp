#include <varkel_shell/share.hpp>

#include <fmt/format.h>

#include <varkel_base/url.hpp>
#include <varkel_shell/text.hpp>

namespace varkel_shell {

namespace {

using varkel_base::json::Json;

std::string text_at(const Json& object, std::string_view key) {
  if (!object.is_object()) return {};
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::string_view origin(std::string_view asset_base) {
  while (asset_base.ends_with('/')) asset_base.remove_suffix(1);
  return asset_base;
}

// Text inside a double-quoted HTML attribute.
std::string html_attribute(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

// The first character of UTF-8 text: its lead byte and continuation bytes.
std::string_view first_character(std::string_view text) {
  std::size_t end = text.empty() ? 0 : 1;
  while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  return text.substr(0, end);
}

}  // namespace

ShareUser read_share_user(const Json& user) {
  return {text_at(user, "id"), text_at(user, "username"), text_at(user, "email")};
}

ShareMember read_share_member(const Json& member) {
  const bool has_role = member.is_object() && member.contains("role");
  return {text_at(member, "user_id"), text_at(member, "username"), text_at(member, "email"),
          has_role ? text_at(member, "role") : std::string("viewer")};
}

std::vector<ShareUser> listed_users(const std::vector<Json>& results) {
  std::vector<ShareUser> out;
  for (const Json& result : results) {
    if (auto user = read_share_user(result); !user.id.empty()) out.push_back(std::move(user));
  }
  return out;
}

std::vector<ShareMember> listed_members(const std::vector<Json>& members) {
  std::vector<ShareMember> out;
  for (const Json& entry : members) {
    if (auto member = read_share_member(entry); !member.user_id.empty()) out.push_back(std::move(member));
  }
  return out;
}

std::string share_board_link(std::string_view asset_base, std::string_view board_id) {
  return fmt::format("{}/board/{}", origin(asset_base), varkel_base::url::urlencode(board_id));
}

std::optional<std::string> share_embed_snippet(std::string_view asset_base, std::string_view board_id,
                                               const std::optional<std::string>& token) {
  if (!token) return std::nullopt;
  const std::string source = fmt::format("{}/embed/{}?embed_token={}", origin(asset_base),
                                         varkel_base::url::urlencode(board_id), varkel_base::url::urlencode(*token));
  return fmt::format(
      R"(<iframe src="{}" width="800" height="600" style="border:0;border-radius:8px" allowfullscreen></iframe>)",
      html_attribute(source));
}

std::optional<std::string> member_initial(const ShareMember& member) {
  const std::string_view source = member.username.empty() ? member.email : member.username;
  if (source.empty()) return std::nullopt;
  return text::upper(first_character(source));
}

std::optional<ShareRole> member_role_choice(std::string_view role) {
  if (role == "owner") return std::nullopt;
  return role == "viewer" ? ShareRole::Viewer : ShareRole::Editor;
}

std::vector<ShareSection> share_sections(bool is_owner) {
  if (!is_owner) return {ShareSection::Link};
  return {ShareSection::Invite, ShareSection::Link, ShareSection::PublicLink, ShareSection::Embed,
          ShareSection::Members};
}

std::string_view role_label(ShareRole role) {
  switch (role) {
    case ShareRole::Viewer: return "Просмотр";
    case ShareRole::Editor: return "Редактор";
    case ShareRole::Owner: return "Владелец";
  }
  return "";
}

std::string_view role_wire(ShareRole role) {
  switch (role) {
    case ShareRole::Viewer: return "viewer";
    case ShareRole::Editor: return "editor";
    case ShareRole::Owner: return "owner";
  }
  return "";
}

std::string_view access_label(ShareAccess access) {
  switch (access) {
    case ShareAccess::None: return "Нет доступа";
    case ShareAccess::Viewer: return "Просмотр";
    case ShareAccess::Editor: return "Редактор";
  }
  return "";
}

std::string_view access_wire(ShareAccess access) {
  switch (access) {
    case ShareAccess::None: return "none";
    case ShareAccess::Viewer: return "viewer";
    case ShareAccess::Editor: return "editor";
  }
  return "";
}

std::optional<ShareRole> parse_role(std::string_view wire) {
  for (const ShareRole role : {ShareRole::Viewer, ShareRole::Editor, ShareRole::Owner}) {
    if (role_wire(role) == wire) return role;
  }
  return std::nullopt;
}

std::optional<ShareAccess> parse_access(std::string_view wire) {
  for (const ShareAccess access : {ShareAccess::None, ShareAccess::Viewer, ShareAccess::Editor}) {
    if (access_wire(access) == wire) return access;
  }
  return std::nullopt;
}

}  // namespace varkel_shell
