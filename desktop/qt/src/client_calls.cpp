/*
 * Carries out the operations the shell asks for and answers them with messages. ClientCalls::run
 * wraps the deliver callback in an Answer and lets std::visit pick the handler for the operation.
 * Most handlers start a coroutine through Answer::spawn; those that need the blocking fetched()
 * helper post a plain function to the pool instead. The worker's result goes to the operation's
 * own `then`, and the message that makes goes to deliver, from a pool thread. Saves of the colour
 * lists take another path: one runs at a time, one waits, and the state they share is guarded by
 * prefs_mutex_.
 */
#include <varkel_desktop_qt/client_calls.hpp>

#include <chrono>
#include <exception>
#include <limits>
#include <thread>

#include <QImage>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <varkel_base/file.hpp>
#include <varkel_base/log.hpp>
#include <varkel_base/overloaded.hpp>
#include <varkel_client/account.hpp>
#include <varkel_client/board_data.hpp>
#include <varkel_client/exports.hpp>
#include <varkel_client/google_login.hpp>
#include <varkel_client/network.hpp>
#include <varkel_client/network_calls.hpp>
#include <varkel_client/sharing.hpp>
#include <varkel_plugin_text_element/font_loading.hpp>
#include <varkel_session/board_fetch.hpp>
#include <varkel_desktop_qt/thumb_image.hpp>
#include <varkel_desktop_qt/user_picture.hpp>
#include <varkel_shell/avatar_file.hpp>
#include <varkel_shell/task_cards.hpp>
#include <varkel_shell/tools.hpp>
#include <varkel_utils/net/fetch.hpp>
#include <varkel_utils/net/local_tasks.hpp>

namespace varkel_desktop_qt {

namespace {

namespace asio = boost::asio;
namespace network = varkel_client::network;
namespace shell = varkel_shell;

// Looks the logger up at each use, so no logger object is held across suspensions or shared
// between pool threads here.
auto calls_log() { return varkel_base::log::logger("varkel"); }

// What a call that threw answers: never a success, never a verdict on the token.
template <class T>
T failed_call_answer() {
  // Value initialisation gives an empty list, a nullopt or false, which the shell receives like an
  // ordinary empty answer. Result types built on std::expected need a specialisation below,
  // because their T{} holds a value and would read as success.
  return T{};
}
// An exception says nothing about the token, so the answer is Unknown, the same one check_token
// gives when the service reaches no verdict.
template <>
shell::TokenCheck failed_call_answer() {
  return shell::TokenCheck::Unknown;
}
template <>
shell::TextResult failed_call_answer() {
  return std::unexpected(std::string("the service call failed"));
}
template <>
shell::JsonResult failed_call_answer() {
  return std::unexpected(std::string("the service call failed"));
}
template <>
shell::BoardResult failed_call_answer() {
  return std::unexpected(std::string("the service call failed"));
}
// Done{} is what as_done returns for success, so without this specialisation a delete or a
// password change that threw would be reported as carried out.
template <>
shell::Done failed_call_answer() {
  return std::unexpected(std::string("the service call failed"));
}
template <>
shell::MaybeTextResult failed_call_answer() {
  return std::unexpected(std::string("the service call failed"));
}
// The error sits in the third field, the bytes. The title and the proposed file name stay empty,
// because the operation that held them is gone by the time the exception is handled.
template <>
shell::BackupReady failed_call_answer() {
  return shell::BackupReady{{}, {}, std::unexpected(std::string("the service call failed"))};
}

// Waits if asked to, then asks the service about the token and maps its answer to the shell's
// enum. Unknown is kept apart from Rejected, so a check that got no verdict does not look like a
// refused token.
asio::awaitable<shell::TokenCheck> check_token(std::string api_base, std::string token, double after_ms) {
  if (after_ms > 0.0) {
    // The timer suspends the coroutine and leaves the pool thread free meanwhile. The cast drops
    // the fraction: 1500.7 waits 1500 ms, and 0.4 becomes a wait of 0 ms.
    asio::steady_timer pause(co_await asio::this_coro::executor,
                             std::chrono::milliseconds(static_cast<std::int64_t>(after_ms)));
    co_await pause.async_wait(asio::use_awaitable);
  }
  // The call is made in its own statement and awaited in the next, so its argument temporaries are
  // gone before the coroutine suspends. Several calls below follow the same two steps.
  auto check = network::validate_session(std::move(api_base), std::move(token));
  switch (co_await std::move(check)) {
    case varkel_client::auth::TokenCheck::Valid:
      co_return shell::TokenCheck::Accepted;
    case varkel_client::auth::TokenCheck::Rejected:
      co_return shell::TokenCheck::Rejected;
    case varkel_client::auth::TokenCheck::Unknown:
      break;
  }
  // Reached through the break of the Unknown case, and also by a value that matches none of the
  // cases.
  co_return shell::TokenCheck::Unknown;
}

// Shared by the three sign-ins: the error becomes its text, and a success hands on the string the
// login returned.
shell::TextResult as_text(network::LoginResult result) {
  if (!result) return std::unexpected(message(result.error()));
  return std::move(*result);
}

asio::awaitable<shell::TextResult> login_env() {
  auto login = network::env_login();
  co_return as_text(co_await std::move(login));
}

asio::awaitable<shell::TextResult> login_email(std::string api_base, std::string email, std::string password) {
  auto login = network::login_email(std::move(api_base), std::move(email), std::move(password));
  co_return as_text(co_await std::move(login));
}

asio::awaitable<shell::TextResult> login_google(std::string api_base) {
  auto login = network::google_login_flow(varkel_client::google::config(), std::move(api_base));
  co_return as_text(co_await std::move(login));
}

// Fetches the boards and moves them field by field into the shell's own type, in the order they
// came. A failure is logged and gives an empty list, so the shell cannot tell it from an account
// without boards.
asio::awaitable<shell::HomeBoards> board_list(std::string api_base, std::optional<std::string> token) {
  auto list = network::fetch_board_list(std::move(api_base), std::move(token));
  auto boards = co_await std::move(list);
  shell::HomeBoards out;
  if (!boards) {
    calls_log()->warn("{}", message(boards.error()));
    co_return out;
  }
  // The loop variable is a non-const reference so that the strings can be moved out; `boards` is
  // not read again afterwards.
  for (auto& board : *boards)
    out.push_back({std::move(board.id), std::move(board.title), std::move(board.created_at), std::move(board.project_id),
                   std::move(board.preview_url), board.is_favorite, std::move(board.owner_id),
                   std::move(board.owner_username), std::move(board.created_display)});
  co_return out;
}

// Works as board_list does, with the same empty list after a failure.
asio::awaitable<shell::HomeProjects> project_list(std::string api_base, std::optional<std::string> token) {
  auto list = network::fetch_projects(std::move(api_base), std::move(token));
  auto projects = co_await std::move(list);
  shell::HomeProjects out;
  if (!projects) {
    calls_log()->warn("{}", message(projects.error()));
    co_return out;
  }
  for (auto& project : *projects)
    out.push_back({std::move(project.id), std::move(project.name), std::move(project.created_at), project.is_favorite,
                   std::move(project.created_display)});
  co_return out;
}

// Each failure becomes nullopt, without a log line. The caller learns that there is no user to
// show, not why.
asio::awaitable<shell::MaybeUser> me(std::string api_base, std::optional<std::string> token) {
  auto fetch = network::fetch_me(std::move(api_base), std::move(token));
  auto user = co_await std::move(fetch);
  if (!user) co_return std::nullopt;
  co_return shell::UserInfo{std::move(user->id),         std::move(user->username),  std::move(user->email),
                            std::move(user->first_name), std::move(user->last_name), std::move(user->profile_picture_url)};
}

asio::awaitable<shell::ColorLists> prefs(std::string api_base, std::optional<std::string> token) {
  auto fetch = network::fetch_prefs(std::move(api_base), std::move(token));
  auto lists = co_await std::move(fetch);
  // A failed fetch looks the same as two empty lists and is not logged.
  if (!lists) co_return shell::ColorLists{};
  co_return shell::ColorLists{std::move(lists->recent), std::move(lists->custom)};
}

// A share request of the dialog: the call on a client for the target's service and token, its
// outcome as the shell's result.
template <class Result, class Call>
asio::awaitable<Result> share_call(shell::ShareTarget target, Call call) {
  // The client lives in this coroutine's frame, as does `call`. Both stay valid until the awaited
  // call ends, which is why the calls may take the client by reference and use their own captures.
  auto client = varkel_client::BoardClient::create(target.api_base, std::move(target.token));
  if (!client) co_return std::unexpected(message(client.error()));
  auto outcome = co_await call(*client, std::move(target.board_id));
  if (!outcome) co_return std::unexpected(message(outcome.error()));
  // Done carries no value, so there is nothing to move out of the outcome, and Result{} is its
  // success. The other results take over the value of the outcome. The choice is made at compile
  // time, so the branch that would not fit the type is never instantiated.
  if constexpr (std::is_same_v<Result, shell::Done>) {
    co_return Result{};
  } else {
    co_return Result(std::move(*outcome));
  }
}

asio::awaitable<shell::MemberAvatars> member_avatars(std::string api_base, std::optional<std::string> token,
                                                     std::string board_id) {
  // The board id is passed without a move because the answer below needs it again, as the key that
  // says which board the avatars belong to.
  auto fetch = network::fetch_board_member_avatars(std::move(api_base), std::move(token), board_id);
  auto avatars = co_await std::move(fetch);
  co_return shell::MemberAvatars{std::move(board_id), std::move(avatars)};
}

// Failures are only logged: the user chose where, and nothing else waits for the file.
asio::awaitable<shell::Done> saved_file(shell::SaveStoredFile save) {
  auto written = co_await varkel_client::network::fetch_and_write(std::move(save.api_base), std::move(save.token),
                                                                  std::move(save.board_id), std::move(save.object_key),
                                                                  std::move(save.url), std::move(save.destination));
  if (!written) calls_log()->warn("{}", message(written.error()));
  // Success is returned after a failed write too. SaveStoredFile's handler drops this value and
  // calls a `then` without arguments, so the log line is the one trace of the failure.
  co_return shell::Done{};
}

// A dictionary of the project; empty when the service gave no list of rows.
asio::awaitable<std::vector<shell::TcTag>> tc_dictionary(varkel_client::BoardClient& client, std::string project_id,
                                                         std::string kind) {
  // The client is borrowed from tc_project, which keeps it in its frame and awaits this call, so
  // the reference holds across the suspension.
  std::vector<shell::TcTag> entries;
  auto rows = co_await varkel_client::account::list_project_tags(client, std::move(project_id), kind);
  if (!rows) {
    calls_log()->debug("{}", message(rows.error()));
    co_return entries;
  }
  // A row that parse_dict_row cannot read is left out and the others are kept: of three rows with
  // one unreadable, two entries are returned.
  for (const auto& row : *rows)
    if (auto entry = varkel_client::account::parse_dict_row(row)) entries.push_back({entry->id, entry->label, entry->color});
  co_return entries;
}

// Finds the board's project, then reads the project's two dictionaries one after the other. Each
// early return hands back what is known so far, so the answer always names its board, while an
// absent project_id tells the shell that no project was found.
asio::awaitable<shell::TcProject> tc_project(shell::ShareTarget target) {
  // The board id is copied into the answer first and read from there for the fetch below.
  shell::TcProject project{target.board_id, std::nullopt, {}, {}};
  auto client = varkel_client::BoardClient::create(target.api_base, std::move(target.token));
  if (!client) co_return project;
  auto board = co_await varkel_client::board_data::fetch_board(*client, project.board_id);
  if (!board || !board->is_object()) co_return project;
  const auto id = board->find("project_id");
  // A missing key and a value that is not a string, such as JSON null, both count as a board
  // without a project.
  if (id == board->end() || !id->is_string()) co_return project;
  project.project_id = id->get<std::string>();
  // The project id is copied for each call because the answer keeps it. If one dictionary fails,
  // its list stays empty and the other is still asked for.
  project.statuses = co_await tc_dictionary(*client, *project.project_id, "status");
  project.tags = co_await tc_dictionary(*client, *project.project_id, "tag");
  co_return project;
}

// Turns the board's member rows into the shell's type. A client that cannot be made or a failed
// request gives an empty list, without a log line.
asio::awaitable<std::vector<shell::TcMember>> tc_members(shell::ShareTarget target) {
  std::vector<shell::TcMember> members;
  auto client = varkel_client::BoardClient::create(target.api_base, std::move(target.token));
  if (!client) co_return members;
  auto rows = co_await varkel_client::sharing::list_board_members(*client, std::move(target.board_id));
  if (!rows) co_return members;
  // Reads one string field of a row. An absent key and a value of another type both give nullopt,
  // so get<std::string>() is not reached for a value it would throw on.
  const auto text = [](const varkel_base::json::Json& row, const char* key) -> std::optional<std::string> {
    const auto value = row.find(key);
    if (value == row.end() || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
  };
  for (const auto& row : *rows) {
    if (!row.is_object()) continue;
    auto id = text(row, "user_id");
    // The id identifies the member and determines the colour, so a row without one is skipped. A
    // missing username only becomes an empty text.
    if (!id) continue;
    auto avatar = text(row, "profile_picture_url");
    // An empty address is turned into no address, so the shell has one case to test for a member
    // without a picture.
    if (avatar && avatar->empty()) avatar.reset();
    // Computed from the id before the next line moves the id away; swapping the two would derive
    // the colour from a moved-from string.
    const auto color = shell::task_cards::member_color(*id);
    members.push_back({std::move(*id), text(row, "username").value_or(""), std::string(color), std::move(avatar)});
  }
  co_return members;
}

// Creates the entry and answers with it as the service returned it, not as it was asked for, so
// the shell gets the id given there. A refused request and a reply that cannot be parsed both give
// nullopt.
asio::awaitable<std::optional<shell::TcTag>> tc_create(shell::TcCreate create) {
  auto client = varkel_client::BoardClient::create(create.target.api_base, std::move(create.target.token));
  if (!client) co_return std::nullopt;
  auto row = co_await varkel_client::account::create_project_tag(*client, std::move(create.project_id),
                                                                 std::string(create.kind), std::move(create.label),
                                                                 std::move(create.color));
  if (!row) co_return std::nullopt;
  auto entry = varkel_client::account::parse_dict_row(*row);
  if (!entry) co_return std::nullopt;
  co_return shell::TcTag{entry->id, entry->label, entry->color};
}

// Answers only whether the service accepted the change; the row it returns is not read. A client
// that could not be made counts as false as well.
asio::awaitable<bool> tc_update(shell::TcUpdate update) {
  auto client = varkel_client::BoardClient::create(update.target.api_base, std::move(update.target.token));
  if (!client) co_return false;
  auto row = co_await varkel_client::account::update_project_tag(*client, std::move(update.project_id),
                                                                 std::string(update.kind), std::move(update.id),
                                                                 std::move(update.label), std::move(update.color));
  co_return row.has_value();
}

asio::awaitable<bool> tc_delete(shell::TcDelete remove) {
  auto client = varkel_client::BoardClient::create(remove.target.api_base, std::move(remove.target.token));
  if (!client) co_return false;
  auto done = co_await varkel_client::account::delete_project_tag(*client, std::move(remove.project_id),
                                                                  std::string(remove.kind), std::move(remove.id));
  co_return done.has_value();
}

// The asset fetcher runs on a local task set, driven here on the pool's thread until the
// fetch ends.
template <class T>
T fetched(asio::awaitable<T> fetch) {
  // Declared before the guard, so the guard is released first and the task set is destroyed after
  // it.
  varkel_utils::net::local_tasks::LocalTaskSet tasks;
  const auto entered = tasks.enter();
  auto done = asio::co_spawn(tasks.executor(), std::move(fetch), asio::use_future);
  // Blocks the calling pool thread until the fetch is over, which is why the callers are plain
  // functions posted to the pool and not coroutines. Each running fetch takes up one thread.
  tasks.run();
  // Returns the fetch's value, or rethrows the exception that ended it; the posted handlers below
  // catch it.
  return done.get();
}

// Gives back bare bytes without an error, so what follows has to cope with bytes that are no
// picture.
varkel_client::request::Bytes picture(const std::string& url) { return fetched(network::fetch_thumb(url)); }

shell::SvgManifest svg_manifest(shell::SvgSet set, std::string url) {
  auto text = fetched(varkel_utils::net::fetch::fetch_text(std::move(url)));
  if (!text) {
    varkel_base::log::logger("varkel::actions")
        ->warn("svg manifest fetch failed: {}", varkel_utils::net::fetch::message(text.error()));
    // The set is returned even without names, so the shell knows which of its sets the answer is
    // for.
    return shell::SvgManifest{{}, set};
  }
  return shell::SvgManifest{shell::tools::manifest_names(*text), set};
}

// A failed download gives empty bytes under the same name and set. Unlike the manifest, it is not
// logged.
shell::SvgThumb svg_thumb(shell::SvgSet set, std::string name, std::string url) {
  auto bytes = fetched(varkel_utils::net::fetch::fetch_bytes(std::move(url)));
  return shell::SvgThumb{std::move(name), bytes ? std::move(*bytes) : shell::Bytes{}, set};
}

// The round picture, cropped here: the header is read first, so that a few bytes declaring a
// huge picture are never decoded.
shell::KeyedImage avatar(std::string url) {
  // The address is both what is fetched and the key of the answer, so it is moved only after the
  // fetch has used it.
  const auto bytes = picture(url);
  return shell::KeyedImage{std::move(url), user_picture::circular_avatar(bytes)};
}

// Keyed by the board and not by the address, unlike avatar(): the caller looks the preview up by
// its board id.
shell::KeyedImage board_thumb(std::string board_id, const std::string& url) {
  const auto bytes = picture(url);
  return shell::KeyedImage{std::move(board_id), thumb_image::decode(bytes)};
}

asio::awaitable<shell::TextResult> new_project(std::string api_base, std::optional<std::string> token, std::string name) {
  auto create = network::create_project(std::move(api_base), std::move(token), std::move(name));
  auto id = co_await std::move(create);
  if (!id) co_return std::unexpected(message(id.error()));
  co_return std::move(*id);
}

// Shared by creating and importing a board, so both answer with the same id and title or with the
// error's text.
shell::BoardResult as_board(varkel_client::Outcome<varkel_client::home::NewBoard> board) {
  if (!board) return std::unexpected(message(board.error()));
  return shell::BoardRef{std::move(board->id), std::move(board->title)};
}

asio::awaitable<shell::BoardResult> new_board(shell::CreateBoard create) {
  auto call = network::create_board(std::move(create.api_base), std::move(create.token), std::move(create.title),
                                    std::move(create.project_id), std::move(create.visibility));
  co_return as_board(co_await std::move(call));
}

// The backup is read by the call, on the pool, through the one capped reader of whole files.
asio::awaitable<shell::BoardResult> imported_board(shell::ImportBoard import) {
  auto call = network::import_board(std::move(import.api_base), std::move(import.token), std::move(import.project_id),
                                    std::move(import.path));
  co_return as_board(co_await std::move(call));
}

// Maps an outcome without a value to the shell's type; the empty braces are the success.
shell::Done as_done(const varkel_client::Outcome<void>& outcome) {
  if (!outcome) return std::unexpected(message(outcome.error()));
  return {};
}

// One client serves all the management actions, and the switch picks the call. `name` is used by
// the two actions that set a title or a name; the others send just the id.
asio::awaitable<shell::Done> managed(shell::Manage manage) {
  namespace account = varkel_client::account;
  auto client = varkel_client::BoardClient::create(manage.api_base, std::move(manage.token));
  if (!client) co_return std::unexpected(message(client.error()));
  auto& c = *client;
  switch (manage.action) {
    case shell::ManageAction::RenameProject:
      co_return as_done(co_await account::rename_project(c, std::move(manage.id), std::move(manage.name)));
    case shell::ManageAction::FavoriteProject:
      co_return as_done(co_await account::favorite_project(c, std::move(manage.id)));
    case shell::ManageAction::DeleteProject:
      co_return as_done(co_await account::delete_project(c, std::move(manage.id)));
    case shell::ManageAction::PatchBoardTitle:
      co_return as_done(co_await account::patch_board_title(c, std::move(manage.id), std::move(manage.name)));
    case shell::ManageAction::FavoriteBoard:
      co_return as_done(co_await account::favorite_board(c, std::move(manage.id)));
    case shell::ManageAction::DeleteBoard:
      co_return as_done(co_await account::delete_board(c, std::move(manage.id)));
  }
  // Each case returns, so this is reached only by a value outside the cases above. It answers with
  // an error, so the caller still gets its message.
  co_return std::unexpected(std::string("unknown action"));
}

// The title proposes the file's name; what a file name cannot hold is left out of it.
asio::awaitable<shell::BackupReady> backup(shell::ExportBackup backup) {
  // The third field is a placeholder that each path below overwrites, with the bytes or with an
  // error. The title and the proposed name are set before any request, so a failed export still
  // carries them.
  shell::BackupReady ready{backup.title, varkel_base::file::suggested_file_name(backup.title, "varkel", "board"), {}};
  auto client = varkel_client::BoardClient::create(backup.api_base, std::move(backup.token));
  if (!client) {
    ready.bytes = std::unexpected(message(client.error()));
    co_return ready;
  }
  auto bytes = co_await varkel_client::exports::export_board(*client, std::move(backup.board_id));
  if (bytes) ready.bytes = std::move(*bytes);
  else ready.bytes = std::unexpected(message(bytes.error()));
  co_return ready;
}

asio::awaitable<shell::TextResult> export_image(shell::ExportImage image) {
  // The format is checked before any request is made, so an unknown one is answered at once, with
  // its text in the message.
  const auto format = varkel_client::exports::parse_format(image.format);
  if (!format) co_return std::unexpected(fmt::format("unknown export format {}", image.format));
  auto written = co_await varkel_client::network::export_image_and_write(
      std::move(image.api_base), std::move(image.token), std::move(image.board_id), *format, std::nullopt,
      std::move(image.path));
  if (!written) co_return std::unexpected(message(written.error()));
  co_return std::move(*written);
}

// Collects the context of the report, then the form, and sends both in one request. The order
// matters: the context copies fields of the report before the later lines move others out of it.
asio::awaitable<shell::Done> support_report(shell::SubmitSupportReport report) {
  namespace exports = varkel_client::exports;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
  // The user's three fields are filled in together or left empty together, depending on whether a
  // user is signed in.
  exports::ContextInputs context{report.api_base,
                                 report.board_id,
                                 report.board_title,
                                 report.user ? std::optional(report.user->id) : std::nullopt,
                                 report.user ? std::optional(report.user->email) : std::nullopt,
                                 report.user ? std::optional(report.user->username) : std::nullopt,
                                 report.zoom,
                                 std::max<std::int64_t>(seconds, 0)};
  // Made after the context has copied the service's address, and before the form is put together,
  // so a failure here returns without moving the user's texts.
  auto client = varkel_client::BoardClient::create(report.api_base, std::move(report.token));
  if (!client) co_return std::unexpected(message(client.error()));
  // Named, not a temporary of the awaited call: GCC 12 frees such a temporary's members twice.
  exports::SupportReport form{std::move(report.what_did_you_do), std::move(report.expected), std::move(report.actual),
                              report.include_board_link, std::move(report.board_url), exports::support_context(context),
                              std::move(report.attachments)};
  co_return as_done(co_await exports::submit_support_report(*client, std::move(form)));
}

// Runs on the pool and reports to the log alone: the operation has no `then` to tell the shell
// about a failed write.
void write_backup(const shell::WriteBackup& write) {
  if (auto written = varkel_client::exports::write_file(write.path, write.bytes); !written)
    varkel_base::log::logger("varkel::update")->warn("export write failed: {}", message(written.error()));
}

asio::awaitable<shell::Done> profile(shell::UpdateProfile update) {
  auto client = varkel_client::BoardClient::create(update.api_base, std::move(update.token));
  if (!client) co_return std::unexpected(message(client.error()));
  co_return as_done(co_await varkel_client::account::update_profile(*client, std::move(update.user_id), std::move(update.username),
                                                                    std::move(update.first_name), std::move(update.last_name)));
}

// Read on the pool, within the size the page offers, and sent only when it is a picture.
asio::awaitable<shell::MaybeTextResult> avatar_upload(shell::UploadAvatar upload) {
  // The file is read and checked before a client is made, so a file that is refused costs no
  // request and its reason goes to the user as it is.
  auto file = shell::read_avatar_file(upload.path);
  if (!file) co_return std::unexpected(std::move(file.error()));
  auto client = varkel_client::BoardClient::create(upload.api_base, std::move(upload.token));
  if (!client) co_return std::unexpected(message(client.error()));
  auto sent = co_await varkel_client::account::upload_avatar(*client, std::move(upload.user_id), std::move(file->file_name),
                                                            std::move(file->bytes), std::move(file->content_type));
  if (!sent) co_return std::unexpected(message(sent.error()));
  co_return std::move(*sent);
}

// Both passwords are moved into the request, so no further copy of them is made here.
asio::awaitable<shell::Done> password(shell::ChangePassword change) {
  auto client = varkel_client::BoardClient::create(change.api_base, std::move(change.token));
  if (!client) co_return std::unexpected(message(client.error()));
  co_return as_done(co_await varkel_client::account::change_password(*client, std::move(change.current),
                                                                     std::move(change.replacement)));
}

// The fetch puts its result into the store it is given, so nothing but its end is awaited. The
// store and the id are parameters of this coroutine and therefore live as long as the fetch that
// uses them.
asio::awaitable<bool> board_data(varkel_session::board_state::BoardState boards, std::string board_id) {
  auto fetch = varkel_session::board_fetch::fetch_board_data(boards, board_id);
  co_await std::move(fetch);
  // The value carries no meaning: Answer::spawn needs a result to hand on, and the handler of
  // FetchBoard ignores it.
  co_return true;
}

// A failed save is silent: the next commit sends both lists again.
asio::awaitable<void> save_prefs(shell::SavePrefs save) {
  auto client = varkel_client::BoardClient::create(save.api_base, std::move(save.token));
  // Returning early still ends the coroutine normally, so start_prefs_save sends the answer and
  // lets the next save run.
  if (!client) co_return;
  varkel_client::account::ColorPreferences lists{std::move(save.recent), std::move(save.custom)};
  auto saving = varkel_client::account::save_color_preferences(*client, std::move(lists));
  auto saved = co_await std::move(saving);
  if (!saved) calls_log()->debug("{}", message(saved.error()));
}

// Where a call's answer goes: every call answers with one message, also when it throws.
struct Answer {
  asio::thread_pool& pool;
  // Moved away by the call that uses it, so one Answer serves one operation. A handler must not
  // spawn twice.
  std::function<void(shell::Message)> deliver;

  // Runs the coroutine on the pool and sends its answer when it ends. `work` and `then` are owned
  // by the started call, so nothing of the caller's stack is needed once spawn has returned.
  template <class T, class Then>
  void spawn(asio::awaitable<T> work, Then then) {
    asio::co_spawn(pool, std::move(work),
                   [then = std::move(then), deliver = std::move(deliver)](std::exception_ptr failure, T value) {
                     if (failure) calls_log()->warn("a service call ended with an exception");
                     // After an exception `value` is a default-made T, which for an expected type
                     // would look like success, so the substitute is chosen by `failure` and not
                     // by looking at the value.
                     deliver(then(failure ? failed_call_answer<T>() : std::move(value)));
                   });
  }

  // A call on the operation's board, service and token, answered through its own `then`.
  template <class Result, class Op, class Call>
  void share(Op& op, Call call) {
    // Takes what it needs out of the operation, its `then` and its target. Other fields must be
    // moved into `call` by the caller, as AddBoardMember does with the user and the role.
    auto then = std::move(op.then);
    spawn(share_call<Result>(std::move(op.target), std::move(call)), std::move(then));
  }
};

// The sign-in: the providers offered, the token checked, a sign-in by the environment, e-mail or a provider.
struct SignInCalls {
  // Refers to a local of ClientCalls::run, as in the other handler structs. A handler has to move
  // what it needs out of it before returning, because the work goes on after run has ended.
  Answer& out;

  // The network's answer is translated on its way to `then`. If the fetch throws, the translation
  // gets a default-made LoginProviders.
  void operator()(shell::FetchLoginProviders& fetch) const {
    out.spawn(network::fetch_login_providers(std::move(fetch.api_base)),
              [then = std::move(fetch.then)](network::LoginProviders answer) {
                return then(shell::Providers{answer.google, answer.yandex, answer.vk});
              });
  }

  // The fields are moved one by one, so it does not matter in which order the arguments are
  // evaluated. Handlers that move the whole operation take its `then` out first.
  void operator()(shell::ValidateSession& check) const {
    out.spawn(check_token(std::move(check.api_base), std::move(check.token), check.after_ms), std::move(check.then));
  }

  void operator()(shell::EnvLogin& login) const { out.spawn(login_env(), std::move(login.then)); }

  void operator()(shell::LoginEmail& login) const {
    out.spawn(login_email(std::move(login.api_base), std::move(login.email), std::move(login.password)),
              std::move(login.then));
  }

  void operator()(shell::GoogleLogin& login) const {
    out.spawn(login_google(std::move(login.api_base)), std::move(login.then));
  }
};

// The home screen: its lists, the creation, import and management of boards and projects, and the exports of a board.
struct HomeCalls {
  Answer& out;

  void operator()(shell::FetchBoardList& fetch) const {
    out.spawn(board_list(std::move(fetch.api_base), std::move(fetch.token)), std::move(fetch.then));
  }

  void operator()(shell::FetchProjects& fetch) const {
    out.spawn(project_list(std::move(fetch.api_base), std::move(fetch.token)), std::move(fetch.then));
  }

  void operator()(shell::CreateProject& create) const {
    out.spawn(new_project(std::move(create.api_base), std::move(create.token), std::move(create.name)),
              std::move(create.then));
  }

  void operator()(shell::CreateBoard& create) const {
    // Taken out in a statement of its own: new_board receives the whole operation, and the order
    // in which the arguments of one call are evaluated is not fixed, so `then` might already have
    // been moved away with it.
    auto then = std::move(create.then);
    out.spawn(new_board(std::move(create)), std::move(then));
  }

  void operator()(shell::ImportBoard& import) const {
    auto then = std::move(import.then);
    out.spawn(imported_board(std::move(import)), std::move(then));
  }

  void operator()(shell::Manage& manage) const {
    auto then = std::move(manage.then);
    out.spawn(managed(std::move(manage)), std::move(then));
  }

  void operator()(shell::ExportBackup& export_) const {
    auto then = std::move(export_.then);
    out.spawn(backup(std::move(export_)), std::move(then));
  }

  void operator()(shell::ExportImage& image) const {
    auto then = std::move(image.then);
    out.spawn(export_image(std::move(image)), std::move(then));
  }

  void operator()(shell::WriteBackup& write) const {
    // Posted as a plain function that sends no message, so `deliver` goes unused. The operation is
    // moved into the closure, which keeps the path and the bytes alive until the write is done.
    asio::post(out.pool, [write = std::move(write)] {
      try {
        write_backup(write);
      } catch (const std::exception&) {
        calls_log()->warn("a backup write ended with an exception");
      }
    });
  }
};

// A board's own data: its fetch into the session's store, its fonts, its media and files, its metadata.
struct BoardCalls {
  Answer& out;
  // Refers to the boards_ of ClientCalls. Calling board_data copies it into the coroutine, so the
  // fetch does not depend on this struct.
  varkel_session::board_state::BoardState& boards;

  void operator()(shell::FetchBoard& fetch) const {
    // The bool exists only to give spawn a value. The shell is told that the fetch has ended and
    // finds the data in the store.
    out.spawn(board_data(boards, std::move(fetch.board_id)), [then = std::move(fetch.then)](bool) { return then(); });
  }

  // Loads the default font ahead of its use and discards the result. There is no message for the
  // shell; an exception leaves one line in the log.
  void operator()(shell::PrefetchFonts&) const {
    asio::post(out.pool, [] {
      try {
        (void)fetched(varkel_plugin_text_element::font_loading::preload_default_font());
      } catch (const std::exception&) {
        calls_log()->warn("the fonts' read-ahead ended with an exception");
      }
    });
  }

  // The network coroutine is spawned directly, since its result is already what `then` takes;
  // there is no conversion in between.
  void operator()(shell::DownloadAudio& fetch) const {
    out.spawn(network::download_audio(std::move(fetch.api_base), std::move(fetch.token), std::move(fetch.board_id),
                                      std::move(fetch.object_key), std::move(fetch.url)),
              std::move(fetch.then));
  }

  void operator()(shell::ResolveVideo& fetch) const {
    out.spawn(network::resolve_url(std::move(fetch.api_base), std::move(fetch.token), std::move(fetch.board_id),
                                   std::move(fetch.object_key), std::move(fetch.url)),
              std::move(fetch.then));
  }

  void operator()(shell::SaveStoredFile& save) const {
    auto then = std::move(save.then);
    // Drops the result and calls `then` without arguments, so the shell hears that the call ended
    // but not whether the file was written.
    out.spawn(saved_file(std::move(save)), [then = std::move(then)](shell::Done) { return then(); });
  }

  void operator()(shell::FetchBoardMeta& fetch) const {
    out.share<shell::JsonResult>(fetch, [](auto& client, std::string board) {
      return varkel_client::board_data::fetch_board(client, std::move(board));
    });
  }
};

// Pictures: board previews, users' round pictures and the icon picker's manifests and previews.
struct PictureCalls {
  Answer& out;

  void operator()(shell::FetchThumb& fetch) const {
    // A posted function and not a coroutine, because board_thumb blocks its thread through
    // fetched(). `deliver` is moved into the closure, as spawn does, since the Answer is gone when
    // the download runs.
    asio::post(out.pool, [board_id = std::move(fetch.board_id), url = std::move(fetch.url),
                          then = std::move(fetch.then), deliver = std::move(out.deliver)]() mutable {
      // Filled with the key before the attempt. If the fetch throws, the assignment does not
      // happen and this empty picture is delivered for the right board. The id has to be copied
      // here, as the next call moves it.
      shell::KeyedImage answer{board_id, {}};
      try {
        answer = board_thumb(std::move(board_id), url);
      } catch (const std::exception&) {
        calls_log()->warn("a preview fetch ended with an exception");
      }
      // Stands after the catch, so a failed download also ends in one message and the shell does
      // not wait for it.
      deliver(then(std::move(answer)));
    });
  }

  void operator()(shell::FetchAvatar& fetch) const {
    asio::post(out.pool,
               [url = std::move(fetch.url), then = std::move(fetch.then), deliver = std::move(out.deliver)]() mutable {
                 // The address is copied as the key for the same reason as in FetchThumb: avatar()
                 // takes the original over.
                 shell::KeyedImage answer{url, {}};
                 try {
                   answer = avatar(std::move(url));
                 } catch (const std::exception&) {
                   calls_log()->warn("an avatar fetch ended with an exception");
                 }
                 deliver(then(std::move(answer)));
               });
  }

  void operator()(shell::FetchUserPicture& fetch) const {
    asio::post(out.pool,
               [url = std::move(fetch.url), then = std::move(fetch.then), deliver = std::move(out.deliver)]() mutable {
                 shell::KeyedImage answer{url, {}};
                 try {
                   // Only the picture is assigned, and the address is passed without a move, so
                   // the key set above stays whatever happens here.
                   answer.image = user_picture::circular_avatar(picture(url));
                 } catch (const std::exception&) {
                   calls_log()->warn("the user's picture fetch ended with an exception");
                 }
                 deliver(then(std::move(answer)));
               });
  }

  // Goes through spawn, unlike its neighbours: member_avatars is a coroutine that suspends while
  // it waits, so it does not hold a pool thread.
  void operator()(shell::FetchMemberAvatars& fetch) const {
    out.spawn(member_avatars(std::move(fetch.api_base), std::move(fetch.token), std::move(fetch.board_id)),
              std::move(fetch.then));
  }

  void operator()(shell::FetchSvgManifest& fetch) const {
    asio::post(out.pool, [set = fetch.set, url = std::move(fetch.url), then = std::move(fetch.then),
                          deliver = std::move(out.deliver)]() mutable {
      // Holds the set before the fetch starts, so an exception gives an empty manifest for that
      // set and not for a default one.
      shell::SvgManifest answer{{}, set};
      try {
        answer = svg_manifest(set, std::move(url));
      } catch (const std::exception&) {
        calls_log()->warn("an icon manifest fetch ended with an exception");
      }
      deliver(then(std::move(answer)));
    });
  }

  void operator()(shell::FetchSvgThumb& fetch) const {
    asio::post(out.pool, [set = fetch.set, name = std::move(fetch.name), url = std::move(fetch.url),
                          then = std::move(fetch.then), deliver = std::move(out.deliver)]() mutable {
      // The name and the set tell the shell which icon the answer is for. The name is copied here
      // because svg_thumb takes the original.
      shell::SvgThumb answer{name, {}, set};
      try {
        answer = svg_thumb(set, std::move(name), std::move(url));
      } catch (const std::exception&) {
        calls_log()->warn("an icon preview fetch ended with an exception");
      }
      deliver(then(std::move(answer)));
    });
  }
};

// The share dialog: members, the user search, link access and the embed code.
struct SharingCalls {
  Answer& out;

  void operator()(shell::ListBoardMembers& list) const {
    // The lambda is itself a coroutine: it wraps the list of rows in a single Json value to fit
    // JsonResult. An error is passed on as it is, and share_call turns it into text.
    out.share<shell::JsonResult>(
        list, [](auto& client, std::string board) -> asio::awaitable<varkel_client::Outcome<varkel_base::json::Json>> {
          auto members = co_await varkel_client::sharing::list_board_members(client, std::move(board));
          if (!members) co_return std::unexpected(members.error());
          co_return varkel_base::json::Json(std::move(*members));
        });
  }

  void operator()(shell::SearchUsers& search) const {
    auto then = std::move(search.then);
    // A search concerns no board, so a target with an empty board id is built by hand and the
    // lambda ignores that argument. Answer::share cannot be used, since it expects the operation
    // to have a target.
    out.spawn(share_call<shell::JsonResult>(shell::ShareTarget{std::move(search.api_base), std::move(search.token), {}},
                                            [query = std::move(search.query)](auto& client, std::string)
                                                -> asio::awaitable<varkel_client::Outcome<varkel_base::json::Json>> {
                                              // `query` is a capture of the lambda, which
                                              // share_call keeps in its frame, so it is still
                                              // there when the search resumes after a suspension.
                                              auto users = co_await varkel_client::sharing::search_users(client, query);
                                              if (!users) co_return std::unexpected(users.error());
                                              co_return varkel_base::json::Json(std::move(*users));
                                            }),
              std::move(then));
  }

  void operator()(shell::AddBoardMember& add) const {
    // The user and the role are moved into the lambda while the arguments are built; share then
    // moves only the target and `then`, so the two do not touch the same fields.
    out.share<shell::Done>(
        add, [user = std::move(add.user_id), role = std::move(add.role)](auto& client, std::string board) {
          return varkel_client::sharing::add_board_member(client, std::move(board), user, role);
        });
  }

  void operator()(shell::RemoveBoardMember& remove) const {
    out.share<shell::Done>(remove, [user = std::move(remove.user_id)](auto& client, std::string board) {
      return varkel_client::sharing::remove_board_member(client, std::move(board), user);
    });
  }

  void operator()(shell::SetLinkAccess& set) const {
    // A text that parse_access does not know becomes None and is sent as such; the shell gets no
    // error for it. The value is settled here, before share takes the operation apart.
    const auto access =
        varkel_client::sharing::parse_access(set.access).value_or(varkel_client::sharing::ShareAccess::None);
    out.share<shell::Done>(set, [access](auto& client, std::string board) {
      return varkel_client::sharing::set_link_access(client, std::move(board), access);
    });
  }

  // Reads the token without making one; CreateEmbed is the operation that asks for a new one. Both
  // answer with the same type.
  void operator()(shell::GetEmbed& get) const {
    out.share<shell::MaybeTextResult>(get, [](auto& client, std::string board) {
      return varkel_client::sharing::get_embed_token(client, std::move(board));
    });
  }

  void operator()(shell::CreateEmbed& create) const {
    out.share<shell::MaybeTextResult>(create, [](auto& client, std::string board) {
      return varkel_client::sharing::create_embed_token(client, std::move(board));
    });
  }

  void operator()(shell::DeleteEmbed& remove) const {
    out.share<shell::Done>(remove, [](auto& client, std::string board) {
      return varkel_client::sharing::delete_embed_token(client, std::move(board));
    });
  }
};

// A board's voting, from its start to its end.
struct VotingCalls {
  Answer& out;

  void operator()(shell::GetVoting& get) const {
    out.share<shell::JsonResult>(get, [](auto& client, std::string board) {
      return varkel_client::sharing::get_voting(client, std::move(board));
    });
  }

  void operator()(shell::StartVoting& start) const {
    // Gathered before share is called, because the lambda needs one value that outlives the
    // operation. It is moved into the lambda and passed on from there as const.
    varkel_client::sharing::VotingStart request{std::move(start.candidate_ids), start.votes_per_participant,
                                                start.minutes, start.anonymous};
    out.share<shell::JsonResult>(start, [request = std::move(request)](auto& client, std::string board) {
      return varkel_client::sharing::start_voting(client, std::move(board), request);
    });
  }

  // The reply is the service's JSON, handed on unread, as for the other voting calls. A refusal
  // arrives at the same `then` as an error text.
  void operator()(shell::SetVotingParticipation& answer) const {
    out.share<shell::JsonResult>(answer, [status = std::move(answer.status)](auto& client, std::string board) {
      return varkel_client::sharing::set_voting_participation(client, std::move(board), status);
    });
  }

  void operator()(shell::CastVote& vote) const {
    out.share<shell::JsonResult>(vote, [candidate = std::move(vote.candidate)](auto& client, std::string board) {
      return varkel_client::sharing::cast_vote(client, std::move(board), candidate);
    });
  }

  void operator()(shell::FinishVoting& finish) const {
    out.share<shell::JsonResult>(finish, [](auto& client, std::string board) {
      return varkel_client::sharing::finish_voting(client, std::move(board));
    });
  }

  void operator()(shell::EndVoting& end) const {
    out.share<shell::JsonResult>(end, [](auto& client, std::string board) {
      return varkel_client::sharing::end_voting(client, std::move(board));
    });
  }
};

// Task cards: the project's dictionaries and members, and the card's rows.
struct TaskCardCalls {
  Answer& out;

  void operator()(shell::FetchTcProject& fetch) const {
    // The operation has just a target and a `then` to move, and tc_project takes the target alone,
    // since nothing else is needed for the lookup.
    auto then = std::move(fetch.then);
    out.spawn(tc_project(std::move(fetch.target)), std::move(then));
  }

  void operator()(shell::FetchTcMembers& fetch) const {
    auto then = std::move(fetch.then);
    out.spawn(tc_members(std::move(fetch.target)), std::move(then));
  }

  void operator()(shell::TcCreate& create) const {
    auto then = std::move(create.then);
    out.spawn(tc_create(std::move(create)), std::move(then));
  }

  // The bool that reaches `then` is false for a refusal by the service, for a client that could
  // not be made and for an exception, where bool{} stands in.
  void operator()(shell::TcUpdate& update) const {
    auto then = std::move(update.then);
    out.spawn(tc_update(std::move(update)), std::move(then));
  }

  void operator()(shell::TcDelete& remove) const {
    auto then = std::move(remove.then);
    out.spawn(tc_delete(std::move(remove)), std::move(then));
  }
};

// The account: the user, the profile, the picture upload, the password, the colour lists and the support report.
struct AccountCalls {
  Answer& out;

  void operator()(shell::FetchMe& fetch) const {
    out.spawn(me(std::move(fetch.api_base), std::move(fetch.token)), std::move(fetch.then));
  }

  void operator()(shell::UpdateProfile& update) const {
    auto then = std::move(update.then);
    out.spawn(profile(std::move(update)), std::move(then));
  }

  void operator()(shell::UploadAvatar& upload) const {
    auto then = std::move(upload.then);
    out.spawn(avatar_upload(std::move(upload)), std::move(then));
  }

  // The result is a Done, so an exception reaches the shell as an error text through the
  // specialisation above and not as a changed password.
  void operator()(shell::ChangePassword& change) const {
    auto then = std::move(change.then);
    out.spawn(password(std::move(change)), std::move(then));
  }

  void operator()(shell::FetchPrefs& fetch) const {
    out.spawn(prefs(std::move(fetch.api_base), std::move(fetch.token)), std::move(fetch.then));
  }

  void operator()(shell::SubmitSupportReport& report) const {
    auto then = std::move(report.then);
    out.spawn(support_report(std::move(report)), std::move(then));
  }
};

}  // namespace

// hardware_concurrency() may return 0 when the count is unknown, and the maximum turns that into
// one thread; 8 stays 8. The size also limits how many blocking downloads run at once.
ClientCalls::ClientCalls(varkel_session::board_state::BoardState boards)
    : pool_(std::max(1U, std::thread::hardware_concurrency())), boards_(std::move(boards)) {}

// Stops and joins here, before any member is destroyed, because the handlers of a prefs save use
// `this`, its mutex and its flags. Work that has not started is dropped and sends no message; a
// handler that is already running is waited for.
ClientCalls::~ClientCalls() {
  pool_.stop();
  pool_.join();
}

// Starts one save; prefs_saving_ must already be true, set by save_prefs_in_turn or kept by
// prefs_save_ended. It does not use Answer::spawn, because save_prefs returns nothing and the end
// of the save has to start the next one.
void ClientCalls::start_prefs_save(PrefsSave save) {
  auto then = std::move(save.save.then);
  asio::co_spawn(pool_, save_prefs(std::move(save.save)),
                 [this, then = std::move(then), deliver = std::move(save.deliver)](const std::exception_ptr& failure) {
                   if (failure) calls_log()->warn("a service call ended with an exception");
                   // The answer goes out before prefs_save_ended, so a save is reported before the
                   // one that waited behind it starts.
                   deliver(then());
                   prefs_save_ended();
                 });
}

// Called once at the end of each save. It either hands the turn to the waiting save or marks the
// line as free.
void ClientCalls::prefs_save_ended() {
  std::optional<PrefsSave> next;
  {
    const std::scoped_lock lock(prefs_mutex_);
    next = std::exchange(prefs_waiting_, std::nullopt);
    // Taking the waiting save and setting the flag happen under one lock. With a save to follow,
    // the flag stays true, so a request arriving before that save starts is queued and does not
    // run beside it.
    prefs_saving_ = next.has_value();
  }
  // Started after the lock is released. start_prefs_save needs no lock, since the flag already
  // reserves the turn.
  if (next) start_prefs_save(std::move(*next));
}

// Keeps saves from overtaking each other, with room for one waiting. Say A runs and B waits when C
// arrives: C takes B's place, B is answered at once without being sent, and C starts when A ends.
// Skipping B loses nothing, because each save carries both lists whole.
void ClientCalls::save_prefs_in_turn(shell::SavePrefs& save, std::function<void(shell::Message)> deliver) {
  std::optional<PrefsSave> asked = PrefsSave{std::move(save), std::move(deliver)};
  std::optional<PrefsSave> replaced;
  {
    // Held for the decision alone. The callbacks and the start below run without it, so a
    // `deliver` that asks for another save does not block on this mutex.
    const std::scoped_lock lock(prefs_mutex_);
    if (prefs_saving_) {
      // Two moves in one: the new save goes into the waiting place and leaves `asked` empty, and
      // what waited there before, if anything, comes out in `replaced`. The empty `asked` is what
      // keeps the last line from starting it.
      replaced = std::exchange(prefs_waiting_, std::exchange(asked, std::nullopt));
    } else {
      prefs_saving_ = true;
    }
  }
  // A save that waited in vain still answers.
  if (replaced) replaced->deliver(replaced->save.then());
  // Still holds the save only if the line was free, in which case the flag was set above and the
  // turn belongs to this call.
  if (asked) start_prefs_save(std::move(*asked));
}

// Returns as soon as the work is started, without waiting for an answer. The handlers refer to the
// local `out`, which is valid because std::visit calls them before run returns. A new kind of
// operation needs an overload in one of these structs, or the visit does not compile.
void ClientCalls::run(shell::Operation operation, std::function<void(shell::Message)> deliver) {
  Answer out{pool_, std::move(deliver)};
  // The operation is passed as an lvalue, so the handlers get a mutable reference and can move its
  // fields out. SavePrefs has a lambda of its own because it needs the queue kept in ClientCalls,
  // which the structs cannot reach.
  std::visit(varkel_base::Overloaded{SignInCalls{out}, HomeCalls{out}, BoardCalls{out, boards_}, PictureCalls{out},
                                     SharingCalls{out}, VotingCalls{out}, TaskCardCalls{out}, AccountCalls{out},
                                     [&](shell::SavePrefs& save) { save_prefs_in_turn(save, std::move(out.deliver)); }},
             operation);
}

}  // namespace varkel_desktop_qt
