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

ShareTarget target(const App& app) { return {app.api_base, app.token, app.share.board_id}; }

// The answers of the dialog's board only: the dialog may have been opened for another since.
bool for_shown_board(const App& app, const std::string& board_id) { return board_id == app.share.board_id; }

Task load_members(const App& app) {
  return Task::call(ListBoardMembers{target(app), [board = app.share.board_id](JsonResult result) {
                                       return Message::make<Tag::ShareMembersLoaded>(ShareJson{board, std::move(result)});
                                     }});
}

Task load_meta(const App& app) {
  return Task::call(FetchBoardMeta{target(app), [board = app.share.board_id](JsonResult result) {
                                     return Message::make<Tag::ShareMetaLoaded>(ShareJson{board, std::move(result)});
                                   }});
}

Task get_embed(const App& app) {
  return Task::call(GetEmbed{target(app), [board = app.share.board_id](MaybeTextResult result) {
                               return Message::make<Tag::ShareEmbedLoaded>(ShareEmbed{board, std::move(result)});
                             }});
}

std::function<Message(Done)> action_done(const App& app, bool embed_revoke = false) {
  return [board = app.share.board_id, embed_revoke](Done result) {
    return Message::make<Tag::ShareActionDone>(ShareDone{board, std::move(result), embed_revoke});
  };
}

Task add_member(App& app, std::string user_id, ShareRole role) {
  app.share.busy = true;
  return Task::call(AddBoardMember{target(app), std::move(user_id), std::string(role_wire(role)), action_done(app)});
}

Task share_open(App& app, const std::string& board_id) {
  app.board_menu.reset();
  app.share_open = true;
  // Everything but the search number, whose old timers must stay stale.
  const std::uint64_t search_gen = app.share.search_gen;
  app.share = ShareFields{};
  app.share.board_id = board_id;
  app.share.search_gen = search_gen;
  return Task::batch({load_members(app), load_meta(app)});
}

void members_loaded(App& app, const ShareJson& answer) {
  if (!for_shown_board(app, answer.board_id)) return;
  if (!answer.result) {
    update_log()->warn("share members load: {}", answer.result.error());
    return;
  }
  app.share.members = answer.result->is_array() ? std::vector<Json>(answer.result->begin(), answer.result->end())
                                                : std::vector<Json>{};
}

void meta_loaded(App& app, const ShareJson& answer) {
  if (!for_shown_board(app, answer.board_id) || !answer.result) return;
  const Json& board = *answer.result;
  const auto text = [&](const char* key) {
    const auto found = board.is_object() ? board.find(key) : board.end();
    return found != board.end() && found->is_string() ? found->get<std::string>() : std::string();
  };
  const auto access = parse_access(text("link_access"));
  app.share.link_access = access.value_or(ShareAccess::None);
  app.share.is_owner = text("user_role") == "owner";
}

Task search_input(App& app, std::string text) {
  app.share.search = std::move(text);
  const std::uint64_t generation = ++app.share.search_gen;
  if (trim_blanks(app.share.search).empty()) {
    app.share.results.clear();
    return Task::none();
  }
  return Task::delay(kSearchPauseMs, Message::make<Tag::ShareSearchRun>(SearchGeneration{generation}));
}

Task search_run(const App& app, std::uint64_t generation) {
  if (generation != app.share.search_gen) return Task::none();
  const std::string query(trim_blanks(app.share.search));
  if (query.empty()) return Task::none();
  return Task::call(SearchUsers{app.api_base, app.token, query, [generation](JsonResult result) {
                                  return Message::make<Tag::ShareSearchResults>(SearchResults{generation, std::move(result)});
                                }});
}

void search_results(App& app, const SearchResults& answer) {
  // A slower answer for older text would replace the list the user is choosing from.
  if (answer.generation != app.share.search_gen) return;
  if (!answer.result) {
    update_log()->warn("share search: {}", answer.result.error());
    return;
  }
  std::set<std::string> members;
  for (const Json& member : app.share.members) {
    if (const auto id = read_share_member(member).user_id; !id.empty()) members.insert(id);
  }
  app.share.results.clear();
  if (!answer.result->is_array()) return;
  for (const Json& user : *answer.result) {
    const auto id = user.is_object() ? user.find("id") : user.end();
    if (id != user.end() && id->is_string() && members.contains(id->get<std::string>())) continue;
    app.share.results.push_back(user);
  }
}

Task copy(bool& mark, std::string text) {
  mark = true;
  return Task::batch({Task::clipboard_write(std::move(text)), Task::delay(kCopiedMs, Message::make<Tag::ShareCopiedReset>())});
}

Task action_finished(App& app, const ShareDone& answer) {
  if (!for_shown_board(app, answer.board_id)) return Task::none();
  app.share.busy = false;
  if (!answer.result) update_log()->warn("share action: {}", answer.result.error());
  if (!app.share_open) return Task::none();
  // What the service really holds: a refused change shows as refused. A refused revoke leaves
  // a working code, which is asked for again.
  std::vector<Task> tasks{load_members(app), load_meta(app)};
  if (!answer.result && answer.embed_revoke) tasks.push_back(get_embed(app));
  return Task::batch(std::move(tasks));
}

void embed_loaded(App& app, const ShareEmbed& answer) {
  if (!for_shown_board(app, answer.board_id)) return;
  app.share.busy = false;
  if (!answer.result) {
    update_log()->warn("share embed: {}", answer.result.error());
    return;
  }
  app.share.embed_token = *answer.result;
}

}  // namespace

Task sharing(App& app, const Message& message) {
  switch (message.tag()) {
    case Tag::ShareOpen:
      return share_open(app, message.get<Tag::ShareOpen>().value);
    case Tag::ShareClose:
      app.share_open = false;
      break;
    case Tag::ShareMembersLoaded:
      members_loaded(app, message.get<Tag::ShareMembersLoaded>());
      break;
    case Tag::ShareMetaLoaded:
      meta_loaded(app, message.get<Tag::ShareMetaLoaded>());
      break;
    case Tag::ShareSearchInput:
      return search_input(app, message.get<Tag::ShareSearchInput>().value);
    case Tag::ShareSearchRun:
      return search_run(app, message.get<Tag::ShareSearchRun>().value);
    case Tag::ShareSearchResults:
      search_results(app, message.get<Tag::ShareSearchResults>());
      break;
    case Tag::ShareInviteRole:
      app.share.invite_role = message.get<Tag::ShareInviteRole>();
      break;
    case Tag::ShareInvite:
      app.share.search.clear();
      app.share.results.clear();
      return add_member(app, message.get<Tag::ShareInvite>().value, app.share.invite_role);
    case Tag::ShareSetRole: {
      const auto& change = message.get<Tag::ShareSetRole>();
      return add_member(app, change.user_id, change.role);
    }
    case Tag::ShareRemove:
      app.share.busy = true;
      return Task::call(RemoveBoardMember{target(app), message.get<Tag::ShareRemove>().value, action_done(app)});
    case Tag::ShareLinkAccess:
      app.share.link_access = message.get<Tag::ShareLinkAccess>();
      app.share.busy = true;
      return Task::call(SetLinkAccess{target(app), std::string(access_wire(app.share.link_access)), action_done(app)});
    case Tag::ShareCopyLink:
      return copy(app.share.link_copied, share_board_link(app.asset_base_url, app.share.board_id));
    case Tag::ShareCopyEmbed:
      if (auto code = share_embed_snippet(app.asset_base_url, app.share.board_id, app.share.embed_token)) {
        return copy(app.share.embed_copied, std::move(*code));
      }
      break;
    case Tag::ShareCopiedReset:
      app.share.link_copied = false;
      app.share.embed_copied = false;
      break;
    case Tag::ShareEmbedToggle:
      app.share.embed_open = !app.share.embed_open;
      if (app.share.embed_open && !app.share.embed_token) return get_embed(app);
      break;
    case Tag::ShareEmbedLoaded:
      embed_loaded(app, message.get<Tag::ShareEmbedLoaded>());
      break;
    case Tag::ShareEmbedCreate:
      app.share.busy = true;
      return Task::call(CreateEmbed{target(app), [board = app.share.board_id](MaybeTextResult result) {
                                      return Message::make<Tag::ShareEmbedLoaded>(ShareEmbed{board, std::move(result)});
                                    }});
    case Tag::ShareEmbedRevoke:
      app.share.busy = true;
      app.share.embed_token.reset();
      return Task::call(DeleteEmbed{target(app), action_done(app, true)});
    case Tag::ShareActionDone:
      return action_finished(app, message.get<Tag::ShareActionDone>());
    default:
      misrouted(message);
      break;
  }
  return Task::none();
}

}  // namespace varkel_shell::arms
