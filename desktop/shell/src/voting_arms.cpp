// The voting dialogs' messages and the session's answers, and the tick's voting steps: every
// session record through the model, then the model's configuration handed to the board.
#include <varkel_shell/voting.hpp>

#include "arms.hpp"

namespace varkel_shell::arms {

namespace {

using varkel_base::json::Json;

// A session needs at least two candidates.
constexpr std::size_t kMinCandidates = 2;

// Empty when nobody is signed in.
std::string me(const App& app) { return app.sign_in.user ? app.sign_in.user->id : std::string(); }

std::optional<ShareTarget> active_target(const App& app) {
  const auto board = active_board_info(app);
  if (!board) return std::nullopt;
  return ShareTarget{app.config.api_base, app.sign_in.token, board->id};
}

// The answer names its board: a slow answer for a board left meanwhile is not this board's.
std::function<Message(JsonResult)> answered_for(const std::string& board_id) {
  return [board_id](JsonResult result) {
    return Message::make<Tag::VoteStateLoaded>(ShareJson{board_id, std::move(result)});
  };
}

// Builds the request for the active board and routes its answer back as VoteStateLoaded. Without
// an active board nothing is sent.
template <class Call, class... Args>
Task call_for_active(const App& app, Args&&... args) {
  auto target = active_target(app);
  if (!target) return Task::none();
  // Has to come before the target is moved into the call, as it copies the board id from it.
  auto then = answered_for(target->board_id);
  return Task::call(Call{std::move(*target), std::forward<Args>(args)..., std::move(then)});
}

// The configuration is copied when the task is made, so the board gets the state of this moment.
// Call it after the model has changed, not before.
Task hand_to_board(const App& app) {
  return Task::on_board([config = plugin_config(app.voting)](BoardSession& session) {
    session.set_plugin_config("voting", config);
  });
}

// The dialog closes even when too few objects are selected and no request goes out. The session
// itself appears only when the answer comes back through loaded.
Task start(App& app) {
  start_setup(app.voting);
  const auto ids = app.selection.current ? app.selection.current->ids() : std::vector<std::uint64_t>{};
  if (ids.size() < kMinCandidates) return Task::none();
  std::vector<std::string> candidates;
  candidates.reserve(ids.size());
  // Candidates travel as decimal strings, so object 42 becomes "42"; results skips a candidate id
  // that is not a string.
  for (const auto id : ids) candidates.push_back(std::to_string(id));
  return call_for_active<StartVoting>(app, std::move(candidates), app.voting.setup_votes, app.voting.setup_minutes,
                                      app.voting.setup_anonymous);
}

// The prompt closes at once, without waiting for the request to succeed.
Task answer(App& app, std::string status) {
  answer_invitation(app.voting);
  return call_for_active<SetVotingParticipation>(app, std::move(status));
}

// Drops an answer for a board that is no longer active, and a failed one is only logged, so in
// both cases the held session stays as it was.
Task loaded(App& app, const ShareJson& answer, double now_ms) {
  const auto board = active_board_info(app);
  if (!board || board->id != answer.board_id) return Task::none();
  if (!answer.result) {
    update_log()->debug("voting answer dropped: {}", answer.result.error());
    return Task::none();
  }
  apply_json(app.voting, *answer.result, me(app), now_ms);
  return hand_to_board(app);
}

}  // namespace

Task voting_request(const App& app) { return call_for_active<GetVoting>(app); }

Task voting(App& app, const Message& message, double now_ms) {
  switch (message.tag()) {
    case Tag::VotingSetupOpen:
      open_setup(app.voting);
      break;
    case Tag::VotingSetupClose:
      close_setup(app.voting);
      break;
    case Tag::VotingSetVotes:
      set_setup_votes(app.voting, message.get<Tag::VotingSetVotes>());
      break;
    case Tag::VotingSetMinutes:
      set_setup_minutes(app.voting, message.get<Tag::VotingSetMinutes>());
      break;
    case Tag::VotingAnonymousToggle:
      toggle_setup_anonymous(app.voting);
      break;
    case Tag::VotingStart:
      return start(app);
    case Tag::VotingJoin:
      return answer(app, "joined");
    case Tag::VotingDecline:
      return answer(app, "declined");
    case Tag::VotingEnd:
      return call_for_active<EndVoting>(app);
    case Tag::VotingFinish:
      return call_for_active<FinishVoting>(app);
    case Tag::VotingDismiss:
      dismiss_results(app.voting);
      // The session is cleared by now, so this hands the board the status none.
      return hand_to_board(app);
    case Tag::VotingParticipantsToggle:
      toggle_participants(app.voting);
      break;
    case Tag::VoteSearch:
      set_search(app.voting, std::string(message.get<Tag::VoteSearch>().value));
      break;
    case Tag::VotingPanelHide:
      hide_banner(app.voting);
      break;
    case Tag::VoteStateLoaded:
      return loaded(app, message.get<Tag::VoteStateLoaded>(), now_ms);
    default:
      misrouted(message);
      break;
  }
  return Task::none();
}

// The order matters: records are applied first, so a deadline they change is the one checked next.
// The votes cast on the board are sent last.
Task voting_step(App& app, const std::vector<Json>& records, const std::vector<Json>& vote_events, double now_ms) {
  std::vector<Task> tasks;
  if (!records.empty()) {
    for (const auto& record : records) apply_json(app.voting, record, me(app), now_ms, VotingSource::Presence);
    // Once for the whole batch, since only the state after the last record matters to the board.
    tasks.push_back(hand_to_board(app));
  }
  if (end_when_over(app.voting, now_ms)) {
    tasks.push_back(hand_to_board(app));
    // Every client ends the session for itself at the deadline, but only the starter's asks the
    // service to end it. As end_when_over is true once per ending, the request is not repeated
    // each tick.
    if (i_am_starter(app.voting, me(app))) tasks.push_back(call_for_active<EndVoting>(app));
  }
  for (const auto& event : vote_events) {
    const auto candidate = event.find("candidate");
    // An event without a string candidate is skipped and the others still count.
    if (candidate == event.end() || !candidate->is_string()) continue;
    tasks.push_back(call_for_active<CastVote>(app, candidate->get<std::string>()));
  }
  return Task::batch(std::move(tasks));
}

}  // namespace varkel_shell::arms
