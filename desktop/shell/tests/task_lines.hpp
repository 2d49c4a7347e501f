/*
 * Turns a Task into short text lines without running it, so tests can compare what a message
 * starts with a plain list. lines() starts an empty list and add_lines() fills it, going into
 * batches and writing one line for each other task that is not None. A task::Call is visited a
 * second time by its operation, which supplies the line. The tests compare these strings exactly,
 * so a changed word, space or field order here breaks the expectations that use it.
 */
#pragma once
// A task read as one line per leaf, in the order the bridge would start them, so that a test
// states what an arm starts as a short list.
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <string>
#include <vector>

#include <varkel_base/overloaded.hpp>
#include <varkel_shell/task.hpp>

namespace varkel_shell::testing {

// Returns views of string literals, which stay valid for the whole run.
inline std::string_view action_name(ManageAction action) {
  switch (action) {
    case ManageAction::RenameProject:
      return "rename project";
    case ManageAction::FavoriteProject:
      return "favorite project";
    case ManageAction::DeleteProject:
      return "delete project";
    case ManageAction::PatchBoardTitle:
      return "patch board";
    case ManageAction::FavoriteBoard:
      return "favorite board";
    case ManageAction::DeleteBoard:
      return "delete board";
  }
  // Reached only by a value that no case names. The Manage line would then start with a space.
  return "";
}

// Appends to the caller's list and leaves what is already there, which is what lets the recursion
// over a batch share one list.
inline void add_lines(const Task& job, std::vector<std::string>& lines) {
  // A lambda that names its type is preferred over the generic one at the end. A kind of task
  // without its own lambda therefore still compiles and reads "other", so a test on it can't see
  // its details until a line is added here.
  std::visit(varkel_base::Overloaded{
                 [](const task::None&) {},
                 [&](const task::Batch& batch) {
                   // Batches inside batches are flattened in order. None and an empty batch add no
                   // line, so a test can't tell them apart through lines().
                   for (const auto& each : batch.tasks) add_lines(each, lines);
                 },
                 [&](const task::Emit& emit) { lines.push_back(fmt::format("emit {}", name(emit.message.tag()))); },
                 [&](const task::WriteFile& file) { lines.push_back("write " + file.path.string() + " " + file.text); },
                 [&](const task::RewriteFile& file) { lines.push_back("rewrite " + file.path.string()); },
                 [&](const task::SaveToken& save) { lines.push_back("save token " + save.token); },
                 [&](const task::ClearToken&) { lines.push_back("clear token"); },
                 [&](const task::OpenUrl& open) { lines.push_back("open " + open.url); },
                 [&](const task::FocusId& focus) { lines.push_back("focus " + focus.id); },
                 [&](const task::WindowQuery&) { lines.push_back("window id"); },
                 [&](const task::SignInView& view) {
                   // The size follows the two addresses, as in "sign-in view U cookies of C at 400
                   // x 300" for a width of 400 and a height of 300.
                   lines.push_back(fmt::format("sign-in view {} cookies of {} at {} x {}", view.url, view.cookie_url,
                                               view.size.width, view.size.height));
                 },
                 [&](const task::Board&) { lines.emplace_back("on the board"); },
                 [&](const task::OpenFile& open) { lines.push_back("open file dialog " + open.title); },
                 [&](const task::OpenFiles& open) { lines.push_back("open files dialog " + open.title); },
                 [&](const task::SaveFile& save) { lines.push_back("save dialog " + save.title + " " + save.proposed_name); },
                 [&](const task::SurfaceView& view) {
                   // The four numbers are x, y, width and height, in that order.
                   lines.push_back(fmt::format("surface view {} at {} {} {} {}", view.request.embed_url, view.frame.x,
                                               view.frame.y, view.frame.width, view.frame.height));
                 },
                 [&](const task::Delay& delay) {
                   // Only whether a condition is attached is shown; it is not called here. A delay
                   // of 500 reads "after 500 ms" and the message's name, with " if still wanted"
                   // at the end when there is one.
                   lines.push_back(fmt::format("after {} ms {}{}", delay.ms, name(delay.message.tag()),
                                               delay.still_wanted ? " if still wanted" : ""));
                 },
                 [&](const task::ClipboardWrite& write) { lines.push_back("clipboard " + write.text); },
                 [&](const task::ClipboardRead& read) {
                   // The message exists only once the clipboard's text is known, so then is called
                   // with nullopt to build one and read its name. The continuation really runs
                   // here, and it has to accept a missing text.
                   lines.push_back(fmt::format("read clipboard as {}", name(read.then(std::nullopt).tag())));
                 },
                 [&](const task::Call& call) {
                   // Unlike the outer visit this one has no generic lambda, so an operation
                   // without a line here does not compile. std::visit also needs one return type
                   // from all of them, which is why lambdas returning a bare literal state
                   // std::string.
                   lines.push_back(std::visit(
                       varkel_base::Overloaded{
                           [](const FetchLoginProviders&) -> std::string { return "providers"; },
                           [](const ValidateSession& check) {
                             // The delay is part of the line, so an immediate check, "after 0",
                             // differs from a later retry of the same token.
                             return fmt::format("check {} after {}", check.token, check.after_ms);
                           },
                           [](const EnvLogin&) -> std::string { return "env login"; },
                           [](const LoginEmail& login) { return fmt::format("login [{}] [{}]", login.email, login.password); },
                           [](const GoogleLogin&) -> std::string { return "google"; },
                           [](const FetchBoardList&) -> std::string { return "boards"; },
                           [](const FetchProjects&) -> std::string { return "projects"; },
                           [](const FetchMe&) -> std::string { return "me"; },
                           [](const DownloadAudio& d) { return "download audio " + d.board_id + " " + d.object_key + " " + d.url; },
                           [](const ResolveVideo& d) { return "resolve video " + d.board_id + " " + d.object_key + " " + d.url; },
                           [](const FetchPrefs&) -> std::string { return "prefs"; },
                           [](const PrefetchFonts&) -> std::string { return "fonts"; },
                           [](const SavePrefs& save) {
                             // The colours of each list are joined by spaces inside brackets, so
                             // an empty list still shows, as in "recent [] custom [#111111]".
                             return fmt::format("save prefs {} recent [{}] custom [{}]", save.token, fmt::join(save.recent, " "),
                                                fmt::join(save.custom, " "));
                           },
                           [](const FetchBoard& fetch) { return "fetch " + fetch.board_id; },
                           [](const FetchMemberAvatars& members) { return "members " + members.board_id; },
                           [](const FetchAvatar& avatar) { return "avatar " + avatar.url; },
                           [](const FetchThumb& thumb) { return fmt::format("thumb {} {}", thumb.board_id, thumb.url); },
                           [](const CreateProject& create) { return fmt::format("create project [{}]", create.name); },
                           [](const CreateBoard& create) {
                             // The brackets mark where the title starts and ends, which makes an
                             // empty title or stray spaces visible.
                             return fmt::format("create board [{}] in {} {}", create.title, create.project_id,
                                                create.visibility);
                           },
                           [](const ImportBoard& import) {
                             // Prints the path and the target project only; the file is not
                             // opened.
                             return fmt::format("import {} into {}", import.path.string(), import.project_id);
                           },
                           [](const Manage& manage) {
                             // One line serves all the actions. The name is printed for each, so a
                             // delete of b1 with an empty name reads "delete board b1 []".
                             return fmt::format("{} {} [{}]", action_name(manage.action), manage.id, manage.name);
                           },
                           [](const ExportBackup& backup) { return "export " + backup.board_id; },
                           [](const ListBoardMembers& list) { return "members of " + list.target.board_id; },
                           [](const FetchBoardMeta& fetch) { return "meta of " + fetch.target.board_id; },
                           [](const SaveStoredFile& save) {
                             // Key and address have their own brackets, so it stays clear which of
                             // the two is empty: "[] [U]" has only an address and "[K] []" only a
                             // key.
                             return fmt::format("save {} [{}] [{}] to {}", save.board_id, save.object_key, save.url,
                                                save.destination.string());
                           },
                           [](const FetchTcProject& fetch) { return "tc project of " + fetch.target.board_id; },
                           [](const FetchTcMembers& fetch) { return "tc members of " + fetch.target.board_id; },
                           [](const TcCreate& create) {
                             // For example "tc create tag [Urgent] #94A3B8 in pA".
                             return fmt::format("tc create {} [{}] {} in {}", create.kind, create.label, create.color,
                                                create.project_id);
                           },
                           [](const TcUpdate& update) {
                             // A label or colour that is not being changed is printed as "-". A
                             // new label alone reads "tc update status s1 [Later] - in pA", and a
                             // new colour alone has "[-]" in the label's place.
                             return fmt::format("tc update {} {} [{}] {} in {}", update.kind, update.id,
                                                update.label.value_or("-"), update.color.value_or("-"), update.project_id);
                           },
                           [](const TcDelete& remove) {
                             // Kind and id come before the project, as in "tc delete status s1 in
                             // pA".
                             return fmt::format("tc delete {} {} in {}", remove.kind, remove.id, remove.project_id);
                           },
                           [](const SearchUsers& search) { return "search users [" + search.query + "]"; },
                           [](const AddBoardMember& add) {
                             // User, role and board, in that order.
                             return fmt::format("add {} as {} to {}", add.user_id, add.role, add.target.board_id);
                           },
                           [](const RemoveBoardMember& remove) {
                             return fmt::format("remove {} from {}", remove.user_id, remove.target.board_id);
                           },
                           [](const SetLinkAccess& set) { return fmt::format("link access {} of {}", set.access, set.target.board_id); },
                           [](const GetEmbed& get) { return "get embed of " + get.target.board_id; },
                           [](const CreateEmbed& create) { return "create embed of " + create.target.board_id; },
                           [](const DeleteEmbed& remove) { return "delete embed of " + remove.target.board_id; },
                           [](const SubmitSupportReport& report) {
                             // Only the number of attachments is shown. A test of the report's
                             // texts, board or link has to read the operation itself, as the
                             // support tests do.
                             return fmt::format("support report with {} attachments", report.attachments.size());
                           },
                           [](const ExportImage& image) {
                             // Board, format and destination, in that order.
                             return fmt::format("export image {} {} to {}", image.board_id, image.format, image.path.string());
                           },
                           [](const WriteBackup& write) { return "write backup " + write.path.string(); },
                           [](const FetchUserPicture& picture) { return "picture " + picture.url; },
                           [](const UpdateProfile& profile) {
                             // Username, first name and last name each have brackets, so "[ann]
                             // [Ann] []" shows that only the last name is empty.
                             return fmt::format("profile {} [{}] [{}] [{}]", profile.user_id, profile.username,
                                                profile.first_name, profile.last_name);
                           },
                           [](const UploadAvatar& upload) { return "upload " + upload.path.string(); },
                           [](const ChangePassword& change) {
                             // The current password comes first and its replacement second, so a
                             // swap of the two shows up in a test.
                             return fmt::format("password [{}] [{}]", change.current, change.replacement);
                           },
                           [](const FetchSvgManifest& fetch) { return "manifest " + fetch.url; },
                           [](const FetchSvgThumb& fetch) { return "preview " + fetch.url; },
                           [](const GetVoting& get) { return "voting " + get.target.board_id; },
                           [](const StartVoting& start) {
                             // Candidates are joined by spaces, and each number follows or
                             // precedes its word: "[1 2] votes 3 minutes 5" means three votes per
                             // participant for five minutes.
                             return fmt::format("start voting {} [{}] votes {} minutes {} anonymous {}",
                                                start.target.board_id, fmt::join(start.candidate_ids, " "),
                                                start.votes_per_participant, start.minutes, start.anonymous);
                           },
                           [](const SetVotingParticipation& answer) {
                             // Starts with the same word as the line for GetVoting, but has the
                             // status before the board id, where the other has the board id alone.
                             return fmt::format("voting {} {}", answer.status, answer.target.board_id);
                           },
                           [](const CastVote& vote) { return fmt::format("vote {} {}", vote.candidate, vote.target.board_id); },
                           [](const FinishVoting& finish) { return "finish voting " + finish.target.board_id; },
                           [](const EndVoting& end) { return "end voting " + end.target.board_id; },
                       },
                       call.operation));
                 },
                 [&](const auto&) { lines.push_back("other"); },
             },
             job.value());
}

// Starts from a new list on each call, so lines from an earlier task never mix in. A task of None
// gives an empty list, which the tests check with empty().
inline std::vector<std::string> lines(const Task& job) {
  std::vector<std::string> all;
  add_lines(job, all);
  return all;
}

}  // namespace varkel_shell::testing
