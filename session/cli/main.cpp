// varkel-session [--api URL] [--json] COMMAND: the service client without a window.
//   login [EMAIL] | login --browser | logout | whoami | projects | boards | create-board PROJECT TITLE [--public]
//   | import PROJECT FILE | board BOARD | upload BOARD KIND FILE | add-media BOARD KIND FILE | open BOARD [--png OUT.png] | watch BOARD [--plain] [--preview JSON]
//   | pending BOARD, and the account, sharing, voting, export and download commands of the usage text
// The password comes from VARKEL_PASSWORD, else from standard input when that is not a
// terminal, else from a prompt that does not echo; never from an argument.
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <initializer_list>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <type_traits>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>
#include <fmt/format.h>

#include <varkel_base/clock.hpp>
#include <varkel_base/file.hpp>
#include <varkel_base/json.hpp>
#include <varkel_base/log.hpp>
#include <varkel_board/bundle_registry.hpp>
#include <varkel_client/auth.hpp>
#include <varkel_client/board_data.hpp>
#include <varkel_client/exports.hpp>
#include <varkel_client/google_login.hpp>
#include <varkel_client/network.hpp>
#include <varkel_client/network_calls.hpp>
#include <varkel_client/platform.hpp>
#include <varkel_client/sharing.hpp>
#include <varkel_client/token_store.hpp>
#include <varkel_utils/net/asset_cache.hpp>
#include <varkel_session/uploads.hpp>
#include <varkel_utils/net/local_tasks.hpp>

#include "add_media.hpp"
#include "edit_commands.hpp"
#include "media_card.hpp"
#include "open_command.hpp"
#include "presence_command.hpp"
#include "realtime_commands.hpp"
#include "usage.hpp"

namespace {

using namespace varkel_client;
using varkel_base::json::Json;

// The text --help prints on standard output with status 0, and a run without a command prints on
// the error output with status 1. A command called wrongly shows its own kForm line instead.
// Nothing ties this text to the dispatch in main, so a new command needs a line here as well as an
// entry in main's map or a branch of its own.
constexpr const char* kUsage =
    "usage: varkel-session [--api URL] [--json] login [EMAIL] | login --browser | logout | whoami | projects | boards\n"
    "       | create-board PROJECT TITLE [--public] | import PROJECT FILE | board BOARD | upload BOARD KIND FILE\n"
    "       | add-media BOARD KIND FILE\n"
    "       | open BOARD [--png OUT.png] | watch BOARD [--plain] [--preview JSON] | pending BOARD\n"
    "       | edit BOARD (--move ID DX DY | --set ID RECORD | --delete ID | --type ID TEXT | --undo | --redo)... | converge BOARD [--hold SECONDS] | changes BOARD [--count N]\n"
    "       | arrange BOARD (--z STEP | --align KIND | --group | --ungroup | --delete | --lock | --unlock | --link URL) ID...\n"
    "       | presence BOARD [--follow USER] [--present] [--laser X,Y] [--seconds N]\n"
    "       | members BOARD | export BOARD --format png|jpeg|svg|pdf [--max-px N] --out FILE\n"
    "       | backup BOARD --out FILE | report ACTUAL [--attach FILE]... | download BOARD KEY --out FILE\n"
    "       | rename-board BOARD TITLE | favorite BOARD | delete-board BOARD | link-access BOARD none|viewer|editor\n"
    "       | search-users TEXT | embed BOARD [--create|--delete]\n"
    "       | vote BOARD get|start ID...|cast ID|join|decline|finish|end\n"
    "       | project new NAME|rename ID NAME|delete ID|favorite ID | statuses PROJECT | tags PROJECT | prefs [COLOR]\n"
    "       | profile USERNAME FIRST LAST | avatar FILE | password\n"
    "KIND: image, audio, video, pdf or file. The password comes from VARKEL_PASSWORD (a new one from\n"
    "VARKEL_NEW_PASSWORD), standard input or a prompt.\n";

// The application's thread pool: every service task runs there.
template <class T>
T await(boost::asio::thread_pool& pool, boost::asio::awaitable<T> task) {
  // The calling thread blocks in get() until the task has ended, and an exception that escapes the
  // task is thrown again here. Call it from the main thread, not from a task on the pool: a pool
  // thread waiting here cannot run the work it waits for.
  return boost::asio::co_spawn(pool, std::move(task), boost::asio::use_future).get();
}

// What main makes of the command line once the global flags are taken out. Each command gets it
// read-only.
struct Options {
  // Both the address the calls go to and the key the token store is asked with, so a sign-in kept
  // for one service is not found under another.
  std::string api;
  bool json = false;
  // args[0] is the command's own name and its operands start at args[1]: a command with one
  // operand has size 2. The size checks and indexes in the commands below count this way.
  std::vector<std::string> args;
};

// Gives back the exit status 1, so that a command can end with "return fail(...)". The text goes
// to the error output and leaves standard output to results, which a script may be reading as
// JSON.
int fail(const std::string& text) {
  std::cerr << "varkel-session: " << text << '\n';
  return 1;
}

// Empty when no sign-in is kept. Most commands hand that empty value on to the call rather than
// stop, and the service's answer then decides.
std::optional<std::string> stored_token(const Options& options) { return token_store::load(options.api); }

// A failed call in a person's words: the service's own reason after the text, and a call the
// service turned away for want of a sign-in said to be that.
int fail(const Options& options, const ClientError& error) {
  // A 401 while a token is stored is not reported this way: the person did sign in and the service
  // turned that token down, so its own message and reason are shown below.
  if (error.status == 401 && !stored_token(options)) return fail("not signed in");
  if (error.reason.empty()) return fail(message(error));
  return fail(fmt::format("{}: {}", message(error), error.reason));
}

namespace usage = varkel_session::usage;

// The stored sign-in of this service. A user the store does not know yet is asked of the
// service and kept beside the token, so that the next run knows it offline.
std::optional<token_store::SignIn> sign_in(boost::asio::thread_pool& pool, const Options& options);

// Callers build both forms and one is printed. The JSON gets its newline here, while the text must
// bring its own; an empty text prints nothing at all, as for an empty list.
void print(const Options& options, const Json& value, const std::string& text) {
  if (options.json) {
    std::cout << varkel_base::json::dump(value) << '\n';
  } else {
    std::cout << text;
  }
}

// A secret from its environment variable, else a line of standard input when that is not a
// terminal, else a prompt that does not echo.
std::string read_secret(const char* variable, const char* prompt) {
  // A variable that is set but empty counts as an answer too, since getenv then gives a non-null
  // pointer: neither standard input nor the prompt is tried.
  if (const char* value = std::getenv(variable)) return value;
  std::string password;
  // Each call takes one line, so two secrets can be piped one after the other. With neither
  // variable set, the password command given "old" and "new" on two lines reads "old" as the
  // current password and "new" as its replacement.
  if (::isatty(STDIN_FILENO) == 0) {
    std::getline(std::cin, password);
    return password;
  }
  // The prompt goes to the error output, so it is still seen when standard output is sent to a
  // file, and does not mix with the result.
  std::cerr << prompt << std::flush;
  // The terminal's settings as they were, put back after the line is read; without that the shell
  // would go on without echo once the program ends.
  termios saved{};
  ::tcgetattr(STDIN_FILENO, &saved);
  termios quiet = saved;
  // One bit is cleared in a copy of the settings, so the rest of the terminal's behaviour, line
  // editing among it, stays as the person has it.
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  std::getline(std::cin, password);
  ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  // The Enter that ended the password was not echoed either, so the cursor is still behind the
  // prompt.
  std::cerr << '\n';
  return password;
}

// The consent page opens in the system browser (or VARKEL_URL_OPENER's program).
// The new token kept with its user, whom the service names now, while it is known to answer.
int keep_sign_in(boost::asio::thread_pool& pool, const Options& options, const std::string& token) {
  // Stays empty when the service cannot be asked or names an id that is not usable. The sign-in is
  // then still stored, and sign_in() below asks again on a later run.
  std::string user_id;
  if (const auto me = await(pool, network::fetch_me(options.api, token)); me && auth::usable_user_id(me->id)) user_id = me->id;
  // A token that cannot be stored makes the login fail, although the service accepted it: the next
  // run looks for it in the store and would find nothing.
  if (auto saved = token_store::save(options.api, token_store::SignIn{token, user_id}); !saved) {
    return fail(message(saved.error()));
  }
  // A warning and not a failure: the status stays 0, because the token itself is stored.
  if (user_id.empty()) std::cerr << "varkel-session: the service did not say who is signed in; asked again later\n";
  return 0;
}

// Ends with status 1 both when the browser flow yields no token and when the token cannot be
// stored. Success is printed after the store has it, not before.
int login_browser(boost::asio::thread_pool& pool, const Options& options) {
  const auto token = await(pool, network::google_login_flow(google::config(), options.api));
  if (!token) return fail(message(token.error()));
  // keep_sign_in has already told the reason, so its status is passed on without another message.
  if (const int kept = keep_sign_in(pool, options, *token); kept != 0) return kept;
  print(options, {{"signed_in", true}}, "signed in through the browser\n");
  return 0;
}

// The e-mail comes from the argument, else from VARKEL_EMAIL, else from a line of standard input;
// the password comes from read_secret. The token is stored before success is reported.
int login(boost::asio::thread_pool& pool, const Options& options) {
  constexpr std::string_view kForm = "login [EMAIL] | login --browser";
  // Checked before --browser is looked at, so that "login --browser extra" is refused too, not run
  // with the extra word ignored.
  if (options.args.size() > 2) return usage::wrong(kForm, usage::unexpected(options.args[2]));
  if (options.args.size() > 1 && options.args[1] == "--browser") return login_browser(pool, options);
  std::string email;
  if (options.args.size() > 1) {
    email = options.args[1];
  } else if (const char* value = std::getenv("VARKEL_EMAIL")) {
    email = value;
  } else {
    // The e-mail is read before the password. With no argument and neither variable set, piped
    // input must therefore hold the e-mail on its first line and the password on its second.
    std::cerr << "e-mail: " << std::flush;
    std::getline(std::cin, email);
  }
  const auto token = await(pool, network::login_email(options.api, email, read_secret("VARKEL_PASSWORD", "password: ")));
  if (!token) return fail(message(token.error()));
  if (const int kept = keep_sign_in(pool, options, *token); kept != 0) return kept;
  print(options, {{"signed_in", true}, {"email", email}}, fmt::format("signed in as {}\n", email));
  return 0;
}

// Asks the service whether the stored token still holds before asking whose it is, so that a
// refused sign-in and an unreachable service are told apart.
int whoami(boost::asio::thread_pool& pool, const Options& options) {
  // check_count gives an exit status when the operands do not fit the names listed, and nothing
  // when they do. The empty list here means that the command takes no operands.
  if (const auto wrong = usage::check_count(options.args, "whoami", {})) return *wrong;
  const auto token = stored_token(options);
  if (!token) return fail("not signed in");
  // Just a clear refusal drops the stored token. An unreachable or failing service says nothing
  // about the token, and forgetting it then would force a new login after each outage.
  switch (await(pool, network::validate_session(options.api, *token))) {
    case auth::TokenCheck::Rejected:
      token_store::clear(options.api);
      return fail("the service refused the stored sign-in; it is forgotten");
    case auth::TokenCheck::Unknown:
      return fail(fmt::format("the service at {} is unreachable or failing; the sign-in is kept", options.api));
    case auth::TokenCheck::Valid:
      break;
  }
  const auto me = await(pool, network::fetch_me(options.api, *token));
  if (!me) return fail("the service did not say who is signed in");
  // Fills in the id for a sign-in stored without one. The outcome is ignored because the answer
  // printed below does not depend on it.
  if (auth::usable_user_id(me->id)) (void)token_store::remember_user(options.api, *token, me->id);
  print(options, {{"id", me->id}, {"username", me->username}, {"email", me->email}},
        fmt::format("{} <{}> ({})\n", me->username, me->email, me->id));
  return 0;
}

// One line per project, its fields parted by tabs with the id first, or a JSON array. With no
// projects the text form prints nothing and the JSON form prints an empty array.
int projects(boost::asio::thread_pool& pool, const Options& options) {
  if (const auto wrong = usage::check_count(options.args, "projects", {})) return *wrong;
  const auto list = await(pool, network::fetch_projects(options.api, stored_token(options)));
  if (!list) return fail(options, list.error());
  Json out = Json::array();
  std::string text;
  for (const auto& p : *list) {
    out.push_back({{"id", p.id}, {"name", p.name}, {"created", p.created_display}, {"is_favorite", p.is_favorite}});
    text += fmt::format("{}\t{}\t{}\n", p.id, p.name, p.created_display);
  }
  print(options, out, text);
  return 0;
}

// Works as projects does, with the project's id as a further column so that a board can be traced
// to its project.
int boards(boost::asio::thread_pool& pool, const Options& options) {
  if (const auto wrong = usage::check_count(options.args, "boards", {})) return *wrong;
  const auto list = await(pool, network::fetch_board_list(options.api, stored_token(options)));
  if (!list) return fail(options, list.error());
  Json out = Json::array();
  std::string text;
  for (const auto& b : *list) {
    out.push_back({{"id", b.id}, {"title", b.title}, {"project_id", b.project_id}, {"created", b.created_display}});
    text += fmt::format("{}\t{}\t{}\t{}\n", b.id, b.title, b.project_id, b.created_display);
  }
  print(options, out, text);
  return 0;
}

// Fetches the board's record and then its state, stopping at the first failure. The parameters are
// taken by value so that the coroutine owns them across its suspensions.
boost::asio::awaitable<Outcome<Json>> board_task(std::string api, std::optional<std::string> token, std::string id) {
  auto client = BoardClient::create(api, std::move(token));
  if (!client) co_return std::unexpected(client.error());
  auto record = co_await board_data::fetch_board(*client, id);
  if (!record) co_return std::unexpected(record.error());
  // No earlier version is named here, so a full snapshot is expected back. The std::get below
  // relies on it: it throws bad_variant_access if the answer holds another alternative.
  auto snapshot = co_await board_data::fetch_snapshot_conditional(*client, id, std::nullopt);
  if (!snapshot) co_return std::unexpected(snapshot.error());
  auto& fetched = std::get<board_data::Snapshot>(*snapshot);
  // Must come before the state is moved into the result, as it works on that state. Its outcome is
  // not looked at, and the board is returned either way.
  co_await board_data::refresh_media_urls(*client, id, fetched.state);
  // board() below reads these three keys by name, and with --json the whole object is the output:
  // renaming one changes both.
  co_return Json{{"board", std::move(*record)}, {"seq", fetched.seq}, {"state", std::move(fetched.state)}};
}

// The text form is a one-line summary of id, title, sequence number and entity count; --json gives
// the whole record and state.
int board(boost::asio::thread_pool& pool, const Options& options) {
  if (const auto wrong = usage::check_count(options.args, "board BOARD", {"BOARD"})) return *wrong;
  const auto result = await(pool, board_task(options.api, stored_token(options), options.args[1]));
  if (!result) return fail(options, result.error());
  const Json& record = (*result)["board"];
  const Json& entities = (*result)["state"]["entities"];
  // A record that is no object, or has no title that is a string, shows an empty title;
  // get<std::string>() would throw on another type.
  const std::string title = record.is_object() && record.contains("title") && record["title"].is_string() ? record["title"].get<std::string>() : "";
  // Entities are counted whether they come as a list or as an object keyed by id; a value of
  // another type counts as 0.
  print(options, *result,
        fmt::format("{}\t{}\tseq {}\t{} entities\n", options.args[1], title, (*result)["seq"].dump(),
                    entities.is_array() || entities.is_object() ? entities.size() : 0));
  return 0;
}

// The checks run from left to right, so the first missing or unexpected word is the one named.
// Past them there are three or four arguments, and a fourth is certain to be --public.
int create_board(boost::asio::thread_pool& pool, const Options& options) {
  constexpr std::string_view kForm = "create-board PROJECT TITLE [--public]";
  if (options.args.size() < 2) return usage::wrong(kForm, "PROJECT is missing");
  if (options.args.size() < 3) return usage::wrong(kForm, "TITLE is missing");
  if (options.args.size() > 3 && options.args[3] != "--public") return usage::wrong(kForm, usage::unexpected(options.args[3]));
  if (options.args.size() > 4) return usage::wrong(kForm, usage::unexpected(options.args[4]));
  // The call takes the title before the project, the reverse of the command line. "create-board P
  // Plan" has size 3 and makes a private board; with --public added the size is 4 and the board is
  // public.
  const auto made = await(pool, network::create_board(options.api, stored_token(options), options.args[2], options.args[1],
                                                      options.args.size() == 4 ? "public" : "private"));
  if (!made) return fail(options, made.error());
  print(options, {{"id", made->id}, {"title", made->title}}, fmt::format("{}\t{}\n", made->id, made->title));
  return 0;
}

// FILE is handed on by name and not opened here. The new board's id is printed first, ready for
// the commands that take a BOARD.
int import_board(boost::asio::thread_pool& pool, const Options& options) {
  if (const auto wrong = usage::check_count(options.args, "import PROJECT FILE", {"PROJECT", "FILE"})) return *wrong;
  const auto made = await(pool, network::import_board(options.api, stored_token(options), options.args[1], options.args[2]));
  if (!made) return fail(options, made.error());
  print(options, {{"id", made->id}, {"title", made->title}}, fmt::format("{}\t{}\n", made->id, made->title));
  return 0;
}

// Goes from KIND to its upload plugin, reads the file, sends it and prints what the service
// stored. KIND and the file are checked before a client is made, so a mistake in either sends
// nothing.
int upload(boost::asio::thread_pool& pool, const Options& options) {
  constexpr std::string_view kForm = "upload BOARD KIND FILE";
  if (const auto wrong = usage::check_count(options.args, kForm, {"BOARD", "KIND", "FILE"})) return *wrong;
  // Sent as a board's own uploads send it: its kind says where, and as what.
  const varkel_base::clock::SteadyClock clock;
  // The registry is given the clock's address, so the clock is declared first and is destroyed
  // after it. Keep that order.
  const auto bundles = varkel_board::bundle_registry::build_bundle_registry(&clock);
  const auto* kind = varkel_session::uploads::media_kind(bundles.registrar.plugins.uploads(), options.args[2]);
  if (kind == nullptr) {
    return usage::wrong(kForm, fmt::format("KIND \"{}\" is none of image, audio, video, pdf, file", options.args[2]));
  }
  const std::filesystem::path path = options.args[3];
  // The whole file is held in memory for the upload, and is moved into the shared buffer below
  // without a second copy.
  auto bytes = varkel_base::file::read_all(path);
  if (!bytes) return fail(varkel_base::file::message(bytes.error()));
  // Declared by its extension: every client is served it so.
  const std::string type(content_type(*kind, path));
  auto client = BoardClient::create(options.api, stored_token(options));
  if (!client) return fail(options, client.error());
  // Just the last part of the path is sent as the file's name; the directories on this machine
  // stay out of the request.
  board_data::Upload file{std::string(kind->segment), std::string(kind->part), path.filename().string(), type,
                          std::make_shared<const request::Bytes>(std::move(*bytes))};
  // Progress is written to the error output, so that standard output holds nothing but the result.
  const auto answer = await(pool, board_data::upload_media(*client, options.args[1], std::move(file),
                                                           [](std::uint64_t sent, std::uint64_t total) {
                                                             std::cerr << fmt::format("uploaded {} of {} bytes\n", sent, total);
                                                           }));
  if (!answer) return fail(options, answer.error());
  // For audio and video the result is a card built from the answer and the local file. It is
  // printed as JSON with or without --json, and the key-based output further down is skipped.
  if (options.args[2] == "video" || options.args[2] == "audio") {
    const Json card = await(pool, varkel_session::media_card::tool_options(*client, options.args[1], path,
                                                                            options.args[2] == "video", *answer));
    std::cout << varkel_base::json::dump(card) << '\n';
    return 0;
  }
  // A stored file is named by its key; a PDF by its document and the key of its source.
  const auto text = [&](const char* key) {
    const auto found = answer->find(key);
    return found != answer->end() && found->is_string() ? found->get<std::string>() : std::string();
  };
  // text() gives an empty string for a key that is absent or no string, which makes the fallbacks
  // work: object_key if there is one, else docId and sourceObjectKey parted by a tab, else the
  // whole answer as JSON.
  std::string shown = text("object_key");
  if (shown.empty() && !text("docId").empty()) shown = fmt::format("{}\t{}", text("docId"), text("sourceObjectKey"));
  print(options, *answer, shown.empty() ? varkel_base::json::dump(*answer) + "\n" : shown + "\n");
  return 0;
}

// The flags after the fixed arguments, each with its value: which flag is unknown or lacks its
// value is said.
std::expected<std::map<std::string, std::string>, usage::ArgumentError> flags(
    const Options& options, std::size_t first, std::initializer_list<std::string_view> known) {
  // A flag given twice keeps its last value, as each assignment replaces the one before.
  std::map<std::string, std::string> values;
  // Reads pairs from `first` on: for "backup B --out f" and first 2, args[2] is the flag and
  // args[3] its value. The value is taken as it stands, even if it looks like a flag. With nothing
  // after the fixed arguments the map is empty, and the caller must check for the flags it needs.
  for (std::size_t i = first; i < options.args.size(); i += 2) {
    const std::string& name = options.args[i];
    if (std::ranges::find(known, name) == known.end()) return std::unexpected(usage::unexpected(name));
    // The flag is the last word, so there is no value to read; without this check args[i + 1]
    // would lie past the end.
    if (i + 1 == options.args.size()) {
      return std::unexpected(usage::ArgumentError{usage::ArgumentError::Kind::LacksValue, name, std::nullopt, {}});
    }
    values[name] = options.args[i + 1];
  }
  return values;
}

// A field the service leaves out shows as an empty column in the text form. The JSON form prints
// the list as it was received.
int members(boost::asio::thread_pool& pool, const Options& options) {
  if (const auto wrong = usage::check_count(options.args, "members BOARD", {"BOARD"})) return *wrong;
  auto client = BoardClient::create(options.api, stored_token(options));
  if (!client) return fail(options, client.error());
  const auto list = await(pool, sharing::list_board_members(*client, options.args[1]));
  if (!list) return fail(options, list.error());
  std::string text;
  for (const Json& m : *list) {
    text += fmt::format("{}\t{}\t{}\n", m.value("user_id", ""), m.value("username", ""), m.value("role", ""));
  }
  print(options, Json(*list), text);
  return 0;
}

// Serves both export and backup: with a format it fetches an image, without one the board's
// export, and max_px then plays no part.
boost::asio::awaitable<Outcome<void>> export_task(std::string api, std::optional<std::string> token, std::string board_id,
                                                 std::optional<exports::ImageFormat> format, std::optional<std::uint32_t> max_px,
                                                 std::filesystem::path out) {
  auto client = BoardClient::create(api, std::move(token));
  if (!client) co_return std::unexpected(client.error());
  Outcome<request::Bytes> bytes;
  if (format) {
    bytes = co_await exports::export_board_image(*client, std::move(board_id), *format, max_px);
  } else {
    bytes = co_await exports::export_board(*client, std::move(board_id));
  }
  if (!bytes) co_return std::unexpected(bytes.error());
  // Written once the bytes have arrived, so a failed fetch does not touch a file already at that
  // path.
  co_return exports::write_file(out, *bytes);
}

// The arguments are checked in full before anything is sent. --format may be left out and --out
// may not.
int export_image(boost::asio::thread_pool& pool, const Options& options) {
  constexpr std::string_view kForm = "export BOARD --format png|jpeg|svg|pdf [--max-px N] --out FILE";
  if (options.args.size() < 2) return usage::wrong(kForm, "BOARD is missing");
  const auto given = flags(options, 2, {"--format", "--max-px", "--out"});
  if (!given) return usage::wrong(kForm, given.error());
  // Without --format the word is png. The message below can therefore read the flag's value with
  // at(), which would throw if the flag were absent: a refused format is one the person typed.
  const auto format = exports::parse_format(given->contains("--format") ? given->at("--format") : "png");
  if (!format) return usage::wrong(kForm, fmt::format("--format takes png, jpeg, svg or pdf, not \"{}\"", given->at("--format")));
  if (!given->contains("--out")) return usage::wrong(kForm, "--out FILE is missing");
  std::optional<std::uint32_t> max_px;
  if (const auto limit = given->find("--max-px"); limit != given->end()) {
    std::uint32_t value = 0;
    // Both results are needed. "800" gives 800; "800px" also parses as 800 but stops at the p, so
    // `end` is short of the text's end and it is refused. An empty text, "-5" and 4294967296, one
    // past the 32-bit range, come back as errors.
    const auto [end, error] = std::from_chars(limit->second.data(), limit->second.data() + limit->second.size(), value);
    if (error != std::errc{} || end != limit->second.data() + limit->second.size()) {
      return usage::wrong(kForm, fmt::format("--max-px takes a whole number of pixels, not \"{}\"", limit->second));
    }
    max_px = value;
  }
  const std::string out = given->at("--out");
  const auto written = await(pool, export_task(options.api, stored_token(options), options.args[1], format, max_px, out));
  if (!written) return fail(options, written.error());
  print(options, {{"path", out}}, out + "\n");
  return 0;
}

// Uses export_task without a format, which is what selects the board's export instead of an image.
int backup(boost::asio::thread_pool& pool, const Options& options) {
  constexpr std::string_view kForm = "backup BOARD --out FILE";
  if (options.args.size() < 2) return usage::wrong(kForm, "BOARD is missing");
  const auto given = flags(options, 2, {"--out"});
  if (!given) return usage::wrong(kForm, given.error());
  if (!given->contains("--out")) return usage::wrong(kForm, "--out FILE is missing");
  const std::string out = given->at("--out");
  const auto written = await(pool, export_task(options.api, stored_token(options), options.args[1], std::nullopt, std::nullopt, out));
  if (!written) return fail(options, written.error());
  print(options, {{"path", out}}, out + "\n");
  return 0;
}

// ACTUAL is a single argument, so a sentence has to be quoted: a second bare word is taken for a
// flag and refused. A bad flag ends the command before anything is sent, while a file that cannot
// be attached just costs a warning.
int report(boost::asio::thread_pool& pool, const Options& options) {
  constexpr std::string_view kForm = "report ACTUAL [--attach FILE]...";
  if (options.args.size() < 2) return usage::wrong(kForm, "ACTUAL, what happened, is missing");
  // The report carries no token; the stored one, if there is any, goes to the call separately
  // below.
  exports::SupportReport sent{"", "", options.args[1], false, std::nullopt,
                              exports::support_context({options.api, {}, {}, {}, {}, {}, 100, std::time(nullptr)}), {}};
  for (std::size_t i = 2; i < options.args.size(); i += 2) {
    if (options.args[i] != "--attach") return usage::wrong(kForm, usage::unexpected(options.args[i]));
    if (i + 1 == options.args.size()) return usage::wrong(kForm, "--attach takes a FILE");
    // The report goes without what cannot be attached; the person sending it is told.
    const std::filesystem::path file = options.args[i + 1];
    // Passing an error_code keeps is_regular_file from throwing; a path that cannot be looked at
    // simply counts as no regular file.
    std::error_code ignored;
    // Tested before the limit, so that an unreadable file takes no place among the attachments. A
    // directory fails the first test and a file without read permission the second.
    if (!std::filesystem::is_regular_file(file, ignored) || ::access(file.c_str(), R_OK) != 0) {
      std::cerr << fmt::format("varkel-session: warning: {} cannot be read and is left out\n", file.string());
    } else if (sent.attachments.size() == exports::kMaxAttachments) {
      std::cerr << fmt::format("varkel-session: warning: at most {} files are attached; {} is left out\n",
                               exports::kMaxAttachments, file.string());
    } else {
      sent.attachments.push_back(file);
    }
  }
  const auto done = await(pool, network::submit_support_report(options.api, stored_token(options), std::move(sent)));
  if (!done) return fail(options, done.error());
  print(options, {{"sent", true}}, "report sent\n");
  return 0;
}


// run_call picks one of these overloads by the type its call yields. A call with a new kind of
// result needs an overload here, or run_call does not compile for it.
Json to_json(const Json& value) { return value; }
Json to_json(const std::vector<Json>& values) { return Json(values); }
Json to_json(const std::string& text) { return Json(text); }
// No value becomes JSON null, so the output is valid JSON even when there is nothing to show.
Json to_json(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

// One call on a client of the stored sign-in: what it yields printed as JSON, or `done` for a
// call that yields nothing; a failure's text and exit status 1.
template <class Call>
int run_call(boost::asio::thread_pool& pool, const Options& options, Call call, std::string_view done) {
  // The client lives in this frame, and await does not return until the call has ended. That is
  // why the callers' lambdas may pass it on by reference and capture their own locals by
  // reference.
  auto client = BoardClient::create(options.api, stored_token(options));
  if (!client) return fail(options, client.error());
  const auto result = await(pool, call(*client));
  if (!result) return fail(options, result.error());
  // Decided at compile time from the call's result type. `done` is used in the void branch alone,
  // which is why callers whose call yields a value pass an empty string.
  if constexpr (std::is_void_v<typename std::decay_t<decltype(result)>::value_type>) {
    print(options, {{"done", true}}, fmt::format("{}\n", done));
  } else {
    const Json value = to_json(*result);
    // The value is printed as JSON with or without --json: both forms given to print are the same
    // dump.
    print(options, value, varkel_base::json::dump(value) + "\n");
  }
  return 0;
}

// TITLE is one argument, so a title with spaces must be quoted; its second word would otherwise
// count as an operand too many.
int rename_board(boost::asio::thread_pool& pool, const Options& options) {
  if (const auto wrong = usage::check_count(options.args, "rename-board BOARD TITLE", {"BOARD", "TITLE"})) return *wrong;
  return run_call(pool, options, [&](BoardClient& c) { return account::patch_board_title(c, options.args[1], options.args[2]); },
                  "renamed");
}

// The call carries the board and no wanted state, so the command can report that the mark was
// toggled but not which way.
int favorite(boost::asio::thread_pool& pool, const Options& options) {
  if (const auto wrong = usage::check_count(options.args, "favorite BOARD", {"BOARD"})) return *wrong;
  return run_call(pool, options, [&](BoardClient& c) { return account::favorite_board(c, options.args[1]); }, "toggled");
}

// Acts at once, with no question asked first: a script can run it, and a person gets no second
// chance.
int delete_board(boost::asio::thread_pool& pool, const Options& options) {
  if (const auto wrong = usage::check_count(options.args, "delete-board BOARD", {"BOARD"})) return *wrong;
  return run_call(pool, options, [&](BoardClient& c) { return account::delete_board(c, options.args[1]); }, "deleted");
}

int link_access(boost::asio::thread_pool& pool, const Options& options) {
  constexpr std::string_view kForm = "link-access BOARD none|viewer|editor";
  if (const auto wrong = usage::check_count(options.args, kForm, {"BOARD", "the access (none, viewer or editor)"})) return *wrong;
  // The word is turned into an access value before a client is made, so a misspelt one is answered
  // here and not by the service.
  const auto access = sharing::parse_access(options.args[2]);
  if (!access) return usage::wrong(kForm, fmt::format("the access \"{}\" is none of none, viewer, editor", options.args[2]));
  return run_call(pool, options, [&](BoardClient& c) { return sharing::set_link_access(c, options.args[1], *access); },
                  "link access set");
}

int search_users(boost::asio::thread_pool& pool, const Options& options) {
  if (const auto wrong = usage::check_count(options.args, "search-users TEXT", {"TEXT"})) return *wrong;
  return run_call(pool, options, [&](BoardClient& c) { return sharing::search_users(c, options.args[1]); }, "");
}

// With BOARD alone it reads the embed token, and with a flag it makes or deletes one. Sizes below
// 2 and above 3 are ruled out first.
int embed(boost::asio::thread_pool& pool, const Options& options) {
  constexpr std::string_view kForm = "embed BOARD [--create|--delete]";
  if (options.args.size() < 2) return usage::wrong(kForm, "BOARD is missing");
  if (options.args.size() > 3) return usage::wrong(kForm, usage::unexpected(options.args[3]));
  if (options.args.size() == 2) {
    return run_call(pool, options, [&](BoardClient& c) { return sharing::get_embed_token(c, options.args[1]); }, "");
  }
  if (options.args.size() == 3 && options.args[2] == "--create") {
    return run_call(pool, options, [&](BoardClient& c) { return sharing::create_embed_token(c, options.args[1]); }, "");
  }
  if (options.args.size() == 3 && options.args[2] == "--delete") {
    return run_call(pool, options, [&](BoardClient& c) { return sharing::delete_embed_token(c, options.args[1]); },
                    "embed deleted");
  }
  // Reached with exactly three arguments whose last is neither flag, so args[2] is there to be
  // named.
  return usage::wrong(kForm, usage::unexpected(options.args[2]));
}

// The first half runs a step whose word and argument count both fit. What gets past it is a
// mistake, and the second half works out which one to name. A new step needs its place in both
// halves.
int vote(boost::asio::thread_pool& pool, const Options& options) {
  constexpr std::string_view kForm = "vote BOARD get|start ID...|cast ID|join|decline|finish|end";
  if (options.args.size() < 2) return usage::wrong(kForm, "BOARD is missing");
  if (options.args.size() < 3) return usage::wrong(kForm, "the step is missing: get, start, cast, join, decline, finish or end");
  const std::string& board = options.args[1];
  const std::string& step = options.args[2];
  const auto one = [&](auto call) { return run_call(pool, options, call, ""); };
  if (step == "get" && options.args.size() == 3) return one([&](BoardClient& c) { return sharing::get_voting(c, board); });
  if (step == "finish" && options.args.size() == 3) return one([&](BoardClient& c) { return sharing::finish_voting(c, board); });
  if (step == "end" && options.args.size() == 3) return one([&](BoardClient& c) { return sharing::end_voting(c, board); });
  if ((step == "join" || step == "decline") && options.args.size() == 3) {
    // The service is given a status and not a step, so both words share one call.
    const std::string status = step == "join" ? "joined" : "declined";
    return one([&](BoardClient& c) { return sharing::set_voting_participation(c, board, status); });
  }
  if (step == "cast" && options.args.size() == 4) return one([&](BoardClient& c) { return sharing::cast_vote(c, board, options.args[3]); });
  if (step == "start" && options.args.size() > 3) {
    // Everything from args[3] on is an element's ID. The other three settings are fixed here; the
    // command line has no flags for them.
    sharing::VotingStart start{{options.args.begin() + 3, options.args.end()}, 1, 5, false};
    // `start` is captured by reference, which holds because run_call waits for the call to end
    // before this block is left.
    return one([&](BoardClient& c) { return sharing::start_voting(c, board, start); });
  }
  // A start with at least one ID has returned above, so here the IDs are missing.
  if (step == "start") return usage::wrong(kForm, "start takes the IDs of the elements to vote on");
  if (step == "cast" && options.args.size() < 4) return usage::wrong(kForm, "cast takes the ID voted for");
  // start is not in this list because it has returned by now. A word that is none of these is an
  // unknown step.
  const bool known = step == "get" || step == "cast" || step == "join" || step == "decline" || step == "finish" || step == "end";
  if (!known) return usage::wrong(kForm, fmt::format("unknown step \"{}\"", step));
  // Here the step is known and has too many words, so the first surplus one is named. cast takes
  // an ID and its surplus starts at index 4, the others' at 3: for "vote B get x" that is args[3],
  // the x.
  return usage::wrong(kForm, usage::unexpected(options.args[step == "cast" ? 4 : 3]));
}

// Built like vote: forms that fit are run first, and what is left is sorted into a message.
int project(boost::asio::thread_pool& pool, const Options& options) {
  const auto& a = options.args;
  if (a.size() == 3 && a[1] == "new") return run_call(pool, options, [&](BoardClient& c) { return account::create_project(c, a[2]); }, "");
  if (a.size() == 4 && a[1] == "rename") {
    return run_call(pool, options, [&](BoardClient& c) { return account::rename_project(c, a[2], a[3]); }, "renamed");
  }
  if (a.size() == 3 && a[1] == "delete") {
    return run_call(pool, options, [&](BoardClient& c) { return account::delete_project(c, a[2]); }, "deleted");
  }
  if (a.size() == 3 && a[1] == "favorite") {
    return run_call(pool, options, [&](BoardClient& c) { return account::favorite_project(c, a[2]); }, "toggled");
  }
  constexpr std::string_view kForm = "project new NAME|rename ID NAME|delete ID|favorite ID";
  if (a.size() < 2) return usage::wrong(kForm, "the step is missing: new, rename, delete or favorite");
  // The full argument count each step needs, command and step included, with 0 for an unknown
  // step. It is also the index of the first surplus word: "project new a b" has size 4 against 3,
  // and args[3] is the b.
  const std::size_t wanted = a[1] == "rename" ? 4 : a[1] == "new" || a[1] == "delete" || a[1] == "favorite" ? 3 : 0;
  if (wanted == 0) return usage::wrong(kForm, fmt::format("unknown step \"{}\"", a[1]));
  if (a.size() > wanted) return usage::wrong(kForm, usage::unexpected(a[wanted]));
  // Here words are missing. "project rename p" has an ID but no NAME, "project delete" has no ID,
  // and new wants nothing but a NAME.
  return usage::wrong(kForm, a[1] == "new" ? "NAME is missing" : a.size() == 2 ? "ID is missing" : "NAME is missing");
}

// Serves the statuses and the tags command alike: the command word picks the kind asked for, and
// it is put into the form shown on a mistake so that the message names what was typed.
int statuses(boost::asio::thread_pool& pool, const Options& options) {
  const std::string kind = options.args[0] == "statuses" ? "status" : "tag";
  if (const auto wrong = usage::check_count(options.args, options.args[0] + " PROJECT", {"PROJECT"})) return *wrong;
  return run_call(pool, options, [&](BoardClient& c) { return account::list_project_tags(c, options.args[1], kind); }, "");
}

int prefs(boost::asio::thread_pool& pool, const Options& options) {
  if (options.args.size() > 2) return usage::wrong("prefs [COLOR]", usage::unexpected(options.args[2]));
  // Shared by reading and saving, so both print the same two lists; it gives back the exit status
  // 0.
  const auto show = [&](const account::ColorPreferences& lists) {
    const Json value{{"recent", lists.recent}, {"custom", lists.custom}};
    print(options, value, varkel_base::json::dump(value) + "\n");
    return 0;
  };
  if (options.args.size() == 1) {
    const auto lists = await(pool, network::fetch_prefs(options.api, stored_token(options)));
    return lists ? show(*lists) : fail(options, lists.error());
  }
  const auto saved = await(pool, network::remember_custom_color(options.api, stored_token(options), std::nullopt, options.args[1]));
  // The result has two layers: an error when the call failed, and a success holding nothing when
  // the argument is no six-digit colour. The lists may be read with ** after both have been ruled
  // out.
  if (!saved) return fail(options, saved.error());
  if (!*saved) return fail(fmt::format("{} is no six-digit colour", options.args[1]));
  return show(**saved);
}

// The pool is unused, but the parameter stays: main's map holds functions of one signature.
int download(boost::asio::thread_pool& /*pool*/, const Options& options) {
  constexpr std::string_view kForm = "download BOARD KEY --out FILE";
  if (options.args.size() < 2) return usage::wrong(kForm, "BOARD is missing");
  if (options.args.size() < 3) return usage::wrong(kForm, "KEY, the stored file's key, is missing");
  // Flags start at index 3 here, after BOARD and KEY.
  const auto given = flags(options, 3, {"--out"});
  if (!given) return usage::wrong(kForm, given.error());
  if (!given->contains("--out")) return usage::wrong(kForm, "--out FILE is missing");
  const auto out = given->find("--out");
  // The asset fetcher runs its fetches on a local task set, driven here until the task ends.
  varkel_utils::net::local_tasks::LocalTaskSet tasks;
  // Held in a named variable so that it lasts until the function ends; as an unnamed temporary it
  // would be gone before the tasks run.
  const auto entered = tasks.enter();
  // This just queues the fetch. Nothing runs until tasks.run() below.
  auto done = boost::asio::co_spawn(tasks.executor(), network::fetch_and_write(options.api, stored_token(options),
                                                                              options.args[1], options.args[2], "", out->second),
                                    boost::asio::use_future);
  tasks.run();
  // Must follow run(): this thread is what drives the task set, so waiting on the future first
  // would block for good.
  const auto written = done.get();
  if (!written) return fail(options, written.error());
  print(options, {{"path", out->second}}, out->second + "\n");
  return 0;
}

// The signed-in user's id, or the failure text.
Outcome<std::string> my_id(boost::asio::thread_pool& pool, const Options& options) {
  // Both having no sign-in and having one whose user is unknown end as errors, so a caller that
  // gets a value can use it as an id without a further check.
  const auto signed_in = sign_in(pool, options);
  if (!signed_in) return std::unexpected(ClientError{ClientError::Kind::Input, "not signed in"});
  if (signed_in->user_id.empty()) return std::unexpected(ClientError{ClientError::Kind::Input, "the current user could not be read"});
  return signed_in->user_id;
}

// Gives nothing when no sign-in is stored. A sign-in it does give may still have an empty user_id,
// and callers that need the id must check, as my_id does.
std::optional<token_store::SignIn> sign_in(boost::asio::thread_pool& pool, const Options& options) {
  auto kept = token_store::load_sign_in(options.api);
  // With the id already known, or no sign-in at all, it returns here without a request, so
  // commands also start when the service is out of reach.
  if (!kept || !kept->user_id.empty()) return kept;
  // A failed request is no error here: the sign-in is returned without an id, and the next run
  // asks again.
  if (const auto me = await(pool, network::fetch_me(options.api, kept->token)); me && auth::usable_user_id(me->id)) {
    kept->user_id = me->id;
    (void)token_store::remember_user(options.api, kept->token, me->id);
  }
  return kept;
}

// The id is needed because the profile is saved under it. The three names are sent together, so
// each must be given even if one alone is to change.
int profile(boost::asio::thread_pool& pool, const Options& options) {
  constexpr std::string_view kForm = "profile USERNAME FIRST LAST";
  if (const auto wrong = usage::check_count(options.args, kForm, {"USERNAME", "FIRST", "LAST"})) return *wrong;
  const auto id = my_id(pool, options);
  if (!id) return fail(options, id.error());
  return run_call(pool, options,
                  [&](BoardClient& c) { return account::update_profile(c, *id, options.args[1], options.args[2], options.args[3]); },
                  "profile saved");
}

int avatar(boost::asio::thread_pool& pool, const Options& options) {
  if (const auto wrong = usage::check_count(options.args, "avatar FILE", {"FILE"})) return *wrong;
  const std::filesystem::path path = options.args[1];
  // Read before the id is looked up, so that a file that cannot be read ends the command without a
  // request.
  auto bytes = varkel_base::file::read_all(path);
  if (!bytes) return fail(varkel_base::file::message(bytes.error()));
  const auto id = my_id(pool, options);
  if (!id) return fail(options, id.error());
  return run_call(pool, options,
                  [&](BoardClient& c) {
                    // The bytes are moved out, so this lambda can be called once; run_call calls
                    // it exactly once.
                    return account::upload_avatar(c, *id, path.filename().string(), std::move(*bytes),
                                                  account::avatar_content_type(path));
                  },
                  "");
}

int password(boost::asio::thread_pool& pool, const Options& options) {
  if (const auto wrong = usage::check_count(options.args, "password", {})) return *wrong;
  // Asked for in this order, the current password first; piped input must hold its lines the same
  // way.
  std::string current = read_secret("VARKEL_PASSWORD", "current password: ");
  std::string replacement = read_secret("VARKEL_NEW_PASSWORD", "new password: ");
  // The call moves both passwords out of the locals, so neither variable may be used after this.
  return run_call(pool, options,
                  [&](BoardClient& c) { return account::change_password(c, std::move(current), std::move(replacement)); },
                  "password changed");
}

}  // namespace

// Takes out the global flags, settles the asset address, then runs the one command named and
// returns its status.
int main(int argc, char** argv) {
  varkel_base::log::init_from_env();
  Options options{platform::api_base(), false, {}};
  // The global flags are recognised anywhere on the line, so "--json boards" and "boards --json"
  // are the same. The other words keep their order in args, unknown flags among them, and are left
  // to the command to judge.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--api") {
      if (i + 1 == argc) return fail("--api takes the service's URL");
      // Moves past the value so that the loop does not take it for an operand. It is put into its
      // normal form here because the token store is asked with this very string.
      options.api = platform::normal_api_base(argv[++i]);
    } else if (arg == "--json") {
      options.json = true;
    } else if (arg == "--help" || arg == "-h") {
      // Ends the program as soon as it is met, so a command named before it on the line is not
      // run.
      std::cout << kUsage;
      return 0;
    } else {
      options.args.push_back(arg);
    }
  }
  if (options.args.empty()) {
    std::cerr << "varkel-session: a command is missing\n" << kUsage;
    return 1;
  }
  // Fonts, atlases and stored files come from the service whose API is in use (the asset
  // fetcher reaches a local address only there), unless VARKEL_ASSET_BASE names another.
  varkel_utils::net::asset_cache::set_asset_base(platform::asset_base_for(options.api));
  const std::string& command = options.args[0];
  // Handled before the pool is made, since it just drops the stored sign-in on this machine and
  // makes no call to the service.
  if (command == "logout") {
    if (const auto wrong = varkel_session::usage::check_count(options.args, "logout", {})) return *wrong;
    token_store::clear(options.api);
    print(options, {{"signed_in", false}}, "signed out\n");
    return 0;
  }
  boost::asio::thread_pool pool(2);
  // The commands that need nothing but the pool and the options. Those with other parameters have
  // branches of their own below, looked at before this map.
  const std::map<std::string, int (*)(boost::asio::thread_pool&, const Options&)> commands = {
      {"login", login},     {"whoami", whoami}, {"projects", projects},         {"boards", boards},
      {"board", board},     {"upload", upload}, {"create-board", create_board}, {"import", import_board},
      {"members", members}, {"export", export_image}, {"backup", backup}, {"report", report},
      {"rename-board", rename_board}, {"favorite", favorite}, {"delete-board", delete_board},
      {"link-access", link_access}, {"search-users", search_users}, {"embed", embed}, {"vote", vote},
      {"project", project}, {"statuses", statuses}, {"tags", statuses}, {"prefs", prefs}, {"download", download},
      {"profile", profile}, {"avatar", avatar}, {"password", password}};
  if (command == "add-media") {
    // add_media is not given the pool, so its idle threads are ended first.
    pool.join();
    return varkel_session::add_media::add_media(options.api, stored_token(options), options.args);
  }
  if (command == "open") {
    const int status = varkel_session::open(pool, options.api, stored_token(options), options.args, options.json);
    // Waits for work the command may have left on the pool before the program ends.
    pool.join();
    return status;
  }
  if (command == "edit" || command == "arrange" || command == "converge" || command == "changes" || command == "watch" ||
      command == "presence") {
    // These six share one signature, which lets a single call below serve them. watch is what
    // remains when the other five do not match, so a name added to the condition above also needs
    // a line here.
    const auto run = command == "edit"       ? varkel_session::edit
                     : command == "arrange"  ? varkel_session::arrange
                     : command == "converge" ? varkel_session::converge
                     : command == "changes"  ? varkel_session::changes
                     : command == "presence" ? varkel_session::show_presence
                                             : varkel_session::watch;
    // They get the whole sign-in and not just the token, because they need the user's id. It may
    // be empty, and each is then run all the same.
    const int status = run(pool, options.api, sign_in(pool, options), options.args);
    pool.join();
    return status;
  }
  if (command == "pending") {
    // Takes no pool itself; the pool is there for sign_in, which may have to ask the service who
    // the user is.
    const int status = varkel_session::pending(options.api, sign_in(pool, options), options.args, options.json);
    pool.join();
    return status;
  }
  const auto found = commands.find(command);
  // Returns without a join: nothing was put on the pool, and its destructor ends the threads.
  if (found == commands.end()) return fail(fmt::format("unknown command \"{}\"; varkel-session --help lists them", command));
  const int status = found->second(pool, options);
  pool.join();
  return status;
}
