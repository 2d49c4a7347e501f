#include <set>

#include <varkel_shell/share.hpp>

#include "arms.hpp"

namespace varkel_shell::arms {

namespace {

using varkel_base::json::Json;

// A search waits for this pause after the last keystroke.
constexpr double kSearchPauseMs = 300.0;
// The copied marks show this long.
constexpr double kCopiedMs = 1800.0;

ShareTarget target(const App& app, const ShareFields& share) { return {app.config.api_base, app.sign_in.token, share.board_id}; }

// The answers of the open dialog's board only: the dialog may have been closed, or opened for
// another board, since.
ShareFields* shown_for(App& app, const std::string& board_id) {
  return app.sharing.dialog && app.sharing.dialog->board_id == board_id ? &*app.sharing.dialog : nullptr;
}

Task load_members(const App& app, const ShareFields& share) {
  return Task::call(ListBoardMembers{target(app, share), [board = share.board_id](JsonResult result) {
                                       return Message::make<Tag::ShareMembersLoaded>(ShareJson{board, std::move(result)});
                                     }});
}

Task load_meta(const App& app, const ShareFields& share) {
  return Task::call(FetchBoardMeta{target(app, share), [board = share.board_id](JsonResult result) {
                                     return Message::make<Tag::ShareMetaLoaded>(ShareJson{board, std::move(result)});
                                   }});
}

Task get_embed(const App& app, const ShareFields& share) {
  return Task::call(GetEmbed{target(app, share), [board = share.board_id](MaybeTextResult result) {
                               return Message::make<Tag::ShareEmbedLoaded>(ShareEmbed{board, std::move(result)});
                             }});
}

std::function<Message(Done)> action_done(const ShareFields& share, bool embed_revoke = false) {
  return [board = share.board_id, embed_revoke](Done result) {
    return Message::make<Tag::ShareActionDone>(ShareDone{board, std::move(result), embed_revoke});
  };
}

Task add_member(const App& app, ShareFields& share, std::string user_id, ShareRole role) {
  share.busy = true;
  return Task::call(AddBoardMember{target(app, share), std::move(user_id), std::string(role_wire(role)), action_done(share)});
}

Task share_open(App& app, const std::string& board_id) {
  app.home.menus.board.reset();
  app.sharing.dialog = ShareFields{};
  app.sharing.dialog->board_id = board_id;
  return Task::batch({load_members(app, *app.sharing.dialog), load_meta(app, *app.sharing.dialog)});
}

void members_loaded(App& app, const ShareJson& answer) {
  ShareFields* share = shown_for(app, answer.board_id);
  if (!share) return;
  if (!answer.result) {
    update_log()->warn("share members load: {}", answer.result.error());
    return;
  }
  share->members = answer.result->is_array() ? std::vector<Json>(answer.result->begin(), answer.result->end())
                                             : std::vector<Json>{};
}

void meta_loaded(App& app, const ShareJson& answer) {
  ShareFields* share = shown_for(app, answer.board_id);
  if (!share || !answer.result) return;
  const Json& board = *answer.result;
  const auto text = [&](const char* key) {
    const auto found = board.is_object() ? board.find(key) : board.end();
    return found != board.end() && found->is_string() ? found->get<std::string>() : std::string();
  };
  const auto access = parse_access(text("link_access"));
  share->link_access = access.value_or(ShareAccess::None);
  share->is_owner = text("user_role") == "owner";
}

Task search_input(App& app, ShareFields& share, std::string text) {
  share.search = std::move(text);
  const std::uint64_t generation = ++app.sharing.search_gen;
  if (trim_blanks(share.search).empty()) {
    share.results.clear();
    return Task::none();
  }
  return Task::delay(kSearchPauseMs, Message::make<Tag::ShareSearchRun>(SearchGeneration{generation}));
}

Task search_run(const App& app, const ShareFields& share, std::uint64_t generation) {
  if (generation != app.sharing.search_gen) return Task::none();
  const std::string query(trim_blanks(share.search));
  if (query.empty()) return Task::none();
  return Task::call(SearchUsers{app.config.api_base, app.sign_in.token, query, [generation](JsonResult result) {
                                  return Message::make<Tag::ShareSearchResults>(SearchResults{generation, std::move(result)});
                                }});
}

void search_results(const App& app, ShareFields& share, const SearchResults& answer) {
  // A slower answer for older text would replace the list the user is choosing from.
  if (answer.generation != app.sharing.search_gen) return;
  if (!answer.result) {
    update_log()->warn("share search: {}", answer.result.error());
    return;
  }
  std::set<std::string> members;
  for (const Json& member : share.members) {
    if (const auto id = read_share_member(member).user_id; !id.empty()) members.insert(id);
  }
  share.results.clear();
  if (!answer.result->is_array()) return;
  for (const Json& user : *answer.result) {
    const auto id = user.is_object() ? user.find("id") : user.end();
    if (id != user.end() && id->is_string() && members.contains(id->get<std::string>())) continue;
    share.results.push_back(user);
  }
}

Task copy(bool& mark, std::string text) {
  mark = true;
  return Task::batch({Task::clipboard_write(std::move(text)), Task::delay(kCopiedMs, Message::make<Tag::ShareCopiedReset>())});
}

Task action_finished(App& app, const ShareDone& answer) {
  ShareFields* share = shown_for(app, answer.board_id);
  if (!share) return Task::none();
  share->busy = false;
  if (!answer.result) update_log()->warn("share action: {}", answer.result.error());
  // What the service really holds: a refused change shows as refused. A refused revoke leaves
  // a working code, which is asked for again.
  std::vector<Task> tasks{load_members(app, *share), load_meta(app, *share)};
  if (!answer.result && answer.embed_revoke) tasks.push_back(get_embed(app, *share));
  return Task::batch(std::move(tasks));
}

void embed_loaded(App& app, const ShareEmbed& answer) {
  ShareFields* share = shown_for(app, answer.board_id);
  if (!share) return;
  share->busy = false;
  if (!answer.result) {
    update_log()->warn("share embed: {}", answer.result.error());
    return;
  }
  share->embed_token = *answer.result;
}

// The messages of the open dialog; none reaches a closed one.
Task in_dialog(App& app, ShareFields& share, const Message& message) {
  switch (message.tag()) {
    case Tag::ShareSearchInput:
      return search_input(app, share, message.get<Tag::ShareSearchInput>().value);
    case Tag::ShareSearchRun:
      return search_run(app, share, message.get<Tag::ShareSearchRun>().value);
    case Tag::ShareSearchResults:
      search_results(app, share, message.get<Tag::ShareSearchResults>());
      break;
    case Tag::ShareInviteRole:
      share.invite_role = message.get<Tag::ShareInviteRole>();
      break;
    case Tag::ShareInvite:
      share.search.clear();
      share.results.clear();
      return add_member(app, share, message.get<Tag::ShareInvite>().value, share.invite_role);
    case Tag::ShareSetRole: {
      const auto& change = message.get<Tag::ShareSetRole>();
      return add_member(app, share, change.user_id, change.role);
    }
    case Tag::ShareRemove:
      share.busy = true;
      return Task::call(RemoveBoardMember{target(app, share), message.get<Tag::ShareRemove>().value, action_done(share)});
    case Tag::ShareLinkAccess:
      share.link_access = message.get<Tag::ShareLinkAccess>();
      share.busy = true;
      return Task::call(SetLinkAccess{target(app, share), std::string(access_wire(share.link_access)), action_done(share)});
    case Tag::ShareCopyLink:
      return copy(share.link_copied, share_board_link(app.config.asset_base_url, share.board_id));
    case Tag::ShareCopyEmbed:
      if (auto code = share_embed_snippet(app.config.asset_base_url, share.board_id, share.embed_token)) {
        return copy(share.embed_copied, std::move(*code));
      }
      break;
    case Tag::ShareCopiedReset:
      share.link_copied = false;
      share.embed_copied = false;
      break;
    case Tag::ShareEmbedToggle:
      share.embed_open = !share.embed_open;
      if (share.embed_open && !share.embed_token) return get_embed(app, share);
      break;
    case Tag::ShareEmbedCreate:
      share.busy = true;
      return Task::call(CreateEmbed{target(app, share), [board = share.board_id](MaybeTextResult result) {
                                      return Message::make<Tag::ShareEmbedLoaded>(ShareEmbed{board, std::move(result)});
                                    }});
    case Tag::ShareEmbedRevoke:
      share.busy = true;
      share.embed_token.reset();
      return Task::call(DeleteEmbed{target(app, share), action_done(share, true)});
    default:
      misrouted(message);
      break;
  }
  return Task::none();
}

}  // namespace

Task sharing(App& app, const Message& message) {
  switch (message.tag()) {
    case Tag::ShareOpen:
      return share_open(app, message.get<Tag::ShareOpen>().value);
    case Tag::ShareClose:
      app.sharing.dialog.reset();
      break;
    case Tag::ShareMembersLoaded:
      members_loaded(app, message.get<Tag::ShareMembersLoaded>());
      break;
    case Tag::ShareMetaLoaded:
      meta_loaded(app, message.get<Tag::ShareMetaLoaded>());
      break;
    case Tag::ShareEmbedLoaded:
      embed_loaded(app, message.get<Tag::ShareEmbedLoaded>());
      break;
    case Tag::ShareActionDone:
      return action_finished(app, message.get<Tag::ShareActionDone>());
    default:
      if (app.sharing.dialog) return in_dialog(app, *app.sharing.dialog, message);
      break;
  }
  return Task::none();
}

}  // namespace varkel_shell::arms
