// varkel-session [--api URL] [--json] COMMAND: the service client without a window.
//   login [EMAIL] | login --browser | logout | whoami | projects | boards | create-board PROJECT TITLE [--public]
//   | import PROJECT FILE | board BOARD | upload BOARD KIND FILE | open BOARD [--png OUT.png] | watch BOARD [--plain] [--preview JSON]
//   | pending BOARD, and the account, sharing, voting, export and download commands of the usage text
// The password comes from VARKEL_PASSWORD, else from standard input when that is not a
// terminal, else from a prompt that does not echo; never from an argument.
#include <termios.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>
#include <fmt/format.h>

#include <varkel_base/file.hpp>
#include <varkel_base/json.hpp>
#include <varkel_base/log.hpp>
#include <varkel_client/board_data.hpp>
#include <varkel_client/google_login.hpp>
#include <varkel_client/network.hpp>
#include <varkel_client/network_calls.hpp>
#include <varkel_client/platform.hpp>
#include <varkel_client/sharing.hpp>
#include <varkel_client/token_store.hpp>
#include <varkel_utils/net/asset_cache.hpp>
#include <varkel_utils/net/local_tasks.hpp>

#include "edit_commands.hpp"
#include "open_command.hpp"
#include "realtime_commands.hpp"

namespace {

using namespace varkel_client;
using varkel_base::json::Json;

constexpr const char* kUsage =
    "usage: varkel-session [--api URL] [--json] login [EMAIL] | login --browser | logout | whoami | projects | boards\n"
    "       | create-board PROJECT TITLE [--public] | import PROJECT FILE | board BOARD | upload BOARD KIND FILE\n"
    "       | open BOARD [--png OUT.png] | watch BOARD [--plain] [--preview JSON] | pending BOARD\n"
    "       | edit BOARD (--move ID DX DY | --set ID RECORD | --delete ID) | converge BOARD [--hold SECONDS] | changes BOARD [--count N]\n"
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
  return boost::asio::co_spawn(pool, std::move(task), boost::asio::use_future).get();
}

struct Options {
  std::string api;
  bool json = false;
  std::vector<std::string> args;
};

int fail(const std::string& text) {
  std::cerr << "varkel-session: " << text << '\n';
  return 1;
}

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
  if (const char* value = std::getenv(variable)) return value;
  std::string password;
  if (::isatty(STDIN_FILENO) == 0) {
    std::getline(std::cin, password);
    return password;
  }
  std::cerr << prompt << std::flush;
  termios saved{};
  ::tcgetattr(STDIN_FILENO, &saved);
  termios quiet = saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  std::getline(std::cin, password);
  ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  std::cerr << '\n';
  return password;
}

std::optional<std::string> stored_token(const Options& options) { return token_store::load(options.api); }

// The consent page opens in the system browser (or VARKEL_URL_OPENER's program).
int login_browser(boost::asio::thread_pool& pool, const Options& options) {
  const auto token = await(pool, network::google_login_flow(google::config(), options.api));
  if (!token) return fail(message(token.error()));
  if (auto saved = token_store::save(options.api, *token); !saved) return fail(message(saved.error()));
  print(options, {{"signed_in", true}}, "signed in through the browser\n");
  return 0;
}

int login(boost::asio::thread_pool& pool, const Options& options) {
  if (options.args.size() > 1 && options.args[1] == "--browser") return login_browser(pool, options);
  std::string email;
  if (options.args.size() > 1) {
    email = options.args[1];
  } else if (const char* value = std::getenv("VARKEL_EMAIL")) {
    email = value;
  } else {
    std::cerr << "e-mail: " << std::flush;
    std::getline(std::cin, email);
  }
  const auto token = await(pool, network::login_email(options.api, email, read_secret("VARKEL_PASSWORD", "password: ")));
  if (!token) return fail(message(token.error()));
  if (auto saved = token_store::save(options.api, *token); !saved) return fail(message(saved.error()));
  print(options, {{"signed_in", true}, {"email", email}}, fmt::format("signed in as {}\n", email));
  return 0;
}

int whoami(boost::asio::thread_pool& pool, const Options& options) {
  const auto token = stored_token(options);
  if (!token) return fail("not signed in");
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
  print(options, {{"id", me->id}, {"username", me->username}, {"email", me->email}},
        fmt::format("{} <{}> ({})\n", me->username, me->email, me->id));
  return 0;
}

int projects(boost::asio::thread_pool& pool, const Options& options) {
  const auto list = await(pool, network::fetch_projects(options.api, stored_token(options)));
  if (!list) return fail(message(list.error()));
  Json out = Json::array();
  std::string text;
  for (const auto& p : *list) {
    out.push_back({{"id", p.id}, {"name", p.name}, {"created", p.created_display}, {"is_favorite", p.is_favorite}});
    text += fmt::format("{}\t{}\t{}\n", p.id, p.name, p.created_display);
  }
  print(options, out, text);
  return 0;
}

int boards(boost::asio::thread_pool& pool, const Options& options) {
  const auto list = await(pool, network::fetch_board_list(options.api, stored_token(options)));
  if (!list) return fail(message(list.error()));
  Json out = Json::array();
  std::string text;
  for (const auto& b : *list) {
    out.push_back({{"id", b.id}, {"title", b.title}, {"project_id", b.project_id}, {"created", b.created_display}});
    text += fmt::format("{}\t{}\t{}\t{}\n", b.id, b.title, b.project_id, b.created_display);
  }
  print(options, out, text);
  return 0;
}

boost::asio::awaitable<Outcome<Json>> board_task(std::string api, std::optional<std::string> token, std::string id) {
  auto client = BoardClient::create(api, std::move(token));
  if (!client) co_return std::unexpected(client.error());
  auto record = co_await board_data::fetch_board(*client, id);
  if (!record) co_return std::unexpected(record.error());
  auto snapshot = co_await board_data::fetch_snapshot_conditional(*client, id, std::nullopt);
  if (!snapshot) co_return std::unexpected(snapshot.error());
  auto& fetched = std::get<board_data::Snapshot>(*snapshot);
  co_await board_data::refresh_media_urls(*client, id, fetched.state);
  co_return Json{{"board", std::move(*record)}, {"seq", fetched.seq}, {"state", std::move(fetched.state)}};
}

int board(boost::asio::thread_pool& pool, const Options& options) {
  if (options.args.size() != 2) return fail(kUsage);
  const auto result = await(pool, board_task(options.api, stored_token(options), options.args[1]));
  if (!result) return fail(message(result.error()));
  const Json& record = (*result)["board"];
  const Json& entities = (*result)["state"]["entities"];
  const std::string title = record.is_object() && record.contains("title") && record["title"].is_string() ? record["title"].get<std::string>() : "";
  print(options, *result,
        fmt::format("{}\t{}\tseq {}\t{} entities\n", options.args[1], title, (*result)["seq"].dump(),
                    entities.is_array() || entities.is_object() ? entities.size() : 0));
  return 0;
}

int create_board(boost::asio::thread_pool& pool, const Options& options) {
  if (options.args.size() < 3 || options.args.size() > 4 || (options.args.size() == 4 && options.args[3] != "--public")) {
    return fail(kUsage);
  }
  const auto made = await(pool, network::create_board(options.api, stored_token(options), options.args[2], options.args[1],
                                                      options.args.size() == 4 ? "public" : "private"));
  if (!made) return fail(message(made.error()));
  print(options, {{"id", made->id}, {"title", made->title}}, fmt::format("{}\t{}\n", made->id, made->title));
  return 0;
}

int import_board(boost::asio::thread_pool& pool, const Options& options) {
  if (options.args.size() != 3) return fail(kUsage);
  const auto made = await(pool, network::import_board(options.api, stored_token(options), options.args[1], options.args[2]));
  if (!made) return fail(message(made.error()));
  print(options, {{"id", made->id}, {"title", made->title}}, fmt::format("{}\t{}\n", made->id, made->title));
  return 0;
}

int upload(boost::asio::thread_pool& pool, const Options& options) {
  static const std::map<std::string, std::pair<std::string, std::string>> kinds = {
      {"image", {"images", "image"}}, {"audio", {"audio", "audio"}}, {"video", {"video", "video"}},
      {"pdf", {"pdf", "pdf"}}, {"file", {"files", "file"}}};
  if (options.args.size() != 4 || !kinds.contains(options.args[2])) return fail(kUsage);
  const auto& [segment, part] = kinds.at(options.args[2]);
  const std::filesystem::path path = options.args[3];
  auto bytes = varkel_base::file::read_all(path);
  if (!bytes) return fail(varkel_base::file::message(bytes.error()));
  const std::string type = options.args[2] == "pdf" ? "application/pdf" : "application/octet-stream";
  auto client = BoardClient::create(options.api, stored_token(options));
  if (!client) return fail(message(client.error()));
  board_data::Upload file{segment, part, path.filename().string(), type,
                          std::make_shared<const request::Bytes>(std::move(*bytes))};
  const auto answer = await(pool, board_data::upload_media(*client, options.args[1], std::move(file),
                                                           [](std::uint64_t sent, std::uint64_t total) {
                                                             std::cerr << fmt::format("uploaded {} of {} bytes\n", sent, total);
                                                           }));
  if (!answer) return fail(message(answer.error()));
  print(options, *answer, fmt::format("{}\n", answer->value("object_key", std::string())));
  return 0;
}

// The value after a flag, or none.
std::optional<std::string> flag(const Options& options, std::string_view name) {
  for (std::size_t i = 0; i + 1 < options.args.size(); ++i) {
    if (options.args[i] == name) return options.args[i + 1];
  }
  return std::nullopt;
}

int members(boost::asio::thread_pool& pool, const Options& options) {
  if (options.args.size() != 2) return fail(kUsage);
  auto client = BoardClient::create(options.api, stored_token(options));
  if (!client) return fail(message(client.error()));
  const auto list = await(pool, sharing::list_board_members(*client, options.args[1]));
  if (!list) return fail(message(list.error()));
  std::string text;
  for (const Json& m : *list) {
    text += fmt::format("{}\t{}\t{}\n", m.value("user_id", ""), m.value("username", ""), m.value("role", ""));
  }
  print(options, Json(*list), text);
  return 0;
}

int export_image(boost::asio::thread_pool& pool, const Options& options) {
  const auto format = exports::parse_format(flag(options, "--format").value_or("png"));
  const auto out = flag(options, "--out");
  if (options.args.size() < 2 || !format || !out) return fail(kUsage);
  std::optional<std::uint32_t> max_px;
  if (const auto limit = flag(options, "--max-px")) {
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(limit->data(), limit->data() + limit->size(), value);
    if (error != std::errc{} || end != limit->data() + limit->size()) return fail(kUsage);
    max_px = value;
  }
  const auto written = await(pool, network::export_image_and_write(options.api, stored_token(options), options.args[1],
                                                                   *format, max_px, *out));
  if (!written) return fail(message(written.error()));
  print(options, {{"path", *written}}, *written + "\n");
  return 0;
}

int backup(boost::asio::thread_pool& pool, const Options& options) {
  const auto out = flag(options, "--out");
  if (options.args.size() != 4 || !out) return fail(kUsage);
  const auto written = await(pool, network::export_backup_and_write(options.api, stored_token(options), options.args[1], *out));
  if (!written) return fail(message(written.error()));
  print(options, {{"path", *out}}, *out + "\n");
  return 0;
}

int report(boost::asio::thread_pool& pool, const Options& options) {
  if (options.args.size() < 2) return fail(kUsage);
  exports::SupportReport sent{"", "", options.args[1], false, std::nullopt,
                              exports::support_context({options.api, {}, {}, {}, {}, {}, 100, std::time(nullptr)}), {}};
  for (std::size_t i = 2; i + 1 < options.args.size(); i += 2) {
    if (options.args[i] != "--attach") return fail(kUsage);
    sent.attachments.emplace_back(options.args[i + 1]);
  }
  const auto done = await(pool, network::submit_support_report(options.api, stored_token(options), std::move(sent)));
  if (!done) return fail(message(done.error()));
  print(options, {{"sent", true}}, "report sent\n");
  return 0;
}


Json to_json(const Json& value) { return value; }
Json to_json(const std::vector<Json>& values) { return Json(values); }
Json to_json(const std::string& text) { return Json(text); }
Json to_json(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

// One call on a client of the stored sign-in: what it yields printed as JSON, or `done` for a
// call that yields nothing; a failure's text and exit status 1.
template <class Call>
int run_call(boost::asio::thread_pool& pool, const Options& options, Call call, std::string_view done) {
  auto client = BoardClient::create(options.api, stored_token(options));
  if (!client) return fail(message(client.error()));
  const auto result = await(pool, call(*client));
  if (!result) return fail(message(result.error()));
  if constexpr (std::is_void_v<typename std::decay_t<decltype(result)>::value_type>) {
    print(options, {{"done", true}}, fmt::format("{}\n", done));
  } else {
    const Json value = to_json(*result);
    print(options, value, varkel_base::json::dump(value) + "\n");
  }
  return 0;
}

int rename_board(boost::asio::thread_pool& pool, const Options& options) {
  if (options.args.size() != 3) return fail(kUsage);
  return run_call(pool, options, [&](BoardClient& c) { return account::patch_board_title(c, options.args[1], options.args[2]); },
                  "renamed");
}

int favorite(boost::asio::thread_pool& pool, const Options& options) {
  if (options.args.size() != 2) return fail(kUsage);
  return run_call(pool, options, [&](BoardClient& c) { return account::favorite_board(c, options.args[1]); }, "toggled");
}

int delete_board(boost::asio::thread_pool& pool, const Options& options) {
  if (options.args.size() != 2) return fail(kUsage);
  return run_call(pool, options, [&](BoardClient& c) { return account::delete_board(c, options.args[1]); }, "deleted");
}

int link_access(boost::asio::thread_pool& pool, const Options& options) {
  const auto access = options.args.size() == 3 ? sharing::parse_access(options.args[2]) : std::nullopt;
  if (!access) return fail(kUsage);
  return run_call(pool, options, [&](BoardClient& c) { return sharing::set_link_access(c, options.args[1], *access); },
                  "link access set");
}

int search_users(boost::asio::thread_pool& pool, const Options& options) {
  if (options.args.size() != 2) return fail(kUsage);
  return run_call(pool, options, [&](BoardClient& c) { return sharing::search_users(c, options.args[1]); }, "");
}

int embed(boost::asio::thread_pool& pool, const Options& options) {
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
  return fail(kUsage);
}

int vote(boost::asio::thread_pool& pool, const Options& options) {
  if (options.args.size() < 3) return fail(kUsage);
  const std::string& board = options.args[1];
  const std::string& step = options.args[2];
  const auto one = [&](auto call) { return run_call(pool, options, call, ""); };
  if (step == "get" && options.args.size() == 3) return one([&](BoardClient& c) { return sharing::get_voting(c, board); });
  if (step == "finish" && options.args.size() == 3) return one([&](BoardClient& c) { return sharing::finish_voting(c, board); });
  if (step == "end" && options.args.size() == 3) return one([&](BoardClient& c) { return sharing::end_voting(c, board); });
  if ((step == "join" || step == "decline") && options.args.size() == 3) {
    const std::string status = step == "join" ? "joined" : "declined";
    return one([&](BoardClient& c) { return sharing::set_voting_participation(c, board, status); });
  }
  if (step == "cast" && options.args.size() == 4) return one([&](BoardClient& c) { return sharing::cast_vote(c, board, options.args[3]); });
  if (step == "start" && options.args.size() > 3) {
    sharing::VotingStart start{{options.args.begin() + 3, options.args.end()}, 1, 5, false};
    return one([&](BoardClient& c) { return sharing::start_voting(c, board, start); });
  }
  return fail(kUsage);
}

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
  return fail(kUsage);
}

int statuses(boost::asio::thread_pool& pool, const Options& options) {
  if (options.args.size() != 2) return fail(kUsage);
  const std::string kind = options.args[0] == "statuses" ? "status" : "tag";
  return run_call(pool, options, [&](BoardClient& c) { return account::list_project_tags(c, options.args[1], kind); }, "");
}

int prefs(boost::asio::thread_pool& pool, const Options& options) {
  if (options.args.size() > 2) return fail(kUsage);
  const auto show = [&](const account::ColorPreferences& lists) {
    const Json value{{"recent", lists.recent}, {"custom", lists.custom}};
    print(options, value, varkel_base::json::dump(value) + "\n");
    return 0;
  };
  if (options.args.size() == 1) {
    const auto lists = await(pool, network::fetch_prefs(options.api, stored_token(options)));
    return lists ? show(*lists) : fail(message(lists.error()));
  }
  const auto saved = await(pool, network::remember_custom_color(options.api, stored_token(options), std::nullopt, options.args[1]));
  if (!saved) return fail(message(saved.error()));
  if (!*saved) return fail(fmt::format("{} is no six-digit colour", options.args[1]));
  return show(**saved);
}

int download(boost::asio::thread_pool& /*pool*/, const Options& options) {
  const auto out = flag(options, "--out");
  if (options.args.size() != 5 || !out) return fail(kUsage);
  // The asset fetcher reaches a local address only at the asset base, and runs its fetches on
  // a local task set, driven here until the task ends.
  varkel_utils::net::asset_cache::set_asset_base(platform::asset_base());
  varkel_utils::net::local_tasks::LocalTaskSet tasks;
  const auto entered = tasks.enter();
  auto done = boost::asio::co_spawn(tasks.executor(), network::fetch_and_write(options.api, stored_token(options),
                                                                              options.args[1], options.args[2], "", *out),
                                    boost::asio::use_future);
  tasks.run();
  const auto written = done.get();
  if (!written) return fail(message(written.error()));
  print(options, {{"path", *out}}, *out + "\n");
  return 0;
}

// The signed-in user's id, or the failure text.
Outcome<std::string> my_id(boost::asio::thread_pool& pool, const Options& options) {
  const auto me = await(pool, network::fetch_me(options.api, stored_token(options)));
  if (!me) return std::unexpected(ClientError{ClientError::Kind::Input, "the current user could not be read"});
  return me->id;
}

int profile(boost::asio::thread_pool& pool, const Options& options) {
  if (options.args.size() != 4) return fail(kUsage);
  const auto id = my_id(pool, options);
  if (!id) return fail(message(id.error()));
  return run_call(pool, options,
                  [&](BoardClient& c) { return account::update_profile(c, *id, options.args[1], options.args[2], options.args[3]); },
                  "profile saved");
}

int avatar(boost::asio::thread_pool& pool, const Options& options) {
  if (options.args.size() != 2) return fail(kUsage);
  const std::filesystem::path path = options.args[1];
  auto bytes = varkel_base::file::read_all(path);
  if (!bytes) return fail(varkel_base::file::message(bytes.error()));
  const auto id = my_id(pool, options);
  if (!id) return fail(message(id.error()));
  return run_call(pool, options,
                  [&](BoardClient& c) {
                    return account::upload_avatar(c, *id, path.filename().string(), std::move(*bytes),
                                                  account::avatar_content_type(path));
                  },
                  "");
}

int password(boost::asio::thread_pool& pool, const Options& options) {
  if (options.args.size() != 1) return fail(kUsage);
  std::string current = read_secret("VARKEL_PASSWORD", "current password: ");
  std::string replacement = read_secret("VARKEL_NEW_PASSWORD", "new password: ");
  return run_call(pool, options,
                  [&](BoardClient& c) { return account::change_password(c, std::move(current), std::move(replacement)); },
                  "password changed");
}

}  // namespace

int main(int argc, char** argv) {
  varkel_base::log::init_from_env();
  Options options{platform::api_base(), false, {}};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--api" && i + 1 < argc) {
      options.api = argv[++i];
    } else if (arg == "--json") {
      options.json = true;
    } else if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    } else {
      options.args.push_back(arg);
    }
  }
  if (options.args.empty()) return fail(kUsage);
  const std::string& command = options.args[0];
  if (command == "logout") {
    token_store::clear(options.api);
    print(options, {{"signed_in", false}}, "signed out\n");
    return 0;
  }
  boost::asio::thread_pool pool(2);
  const std::map<std::string, int (*)(boost::asio::thread_pool&, const Options&)> commands = {
      {"login", login},     {"whoami", whoami}, {"projects", projects},         {"boards", boards},
      {"board", board},     {"upload", upload}, {"create-board", create_board}, {"import", import_board},
      {"members", members}, {"export", export_image}, {"backup", backup}, {"report", report},
      {"rename-board", rename_board}, {"favorite", favorite}, {"delete-board", delete_board},
      {"link-access", link_access}, {"search-users", search_users}, {"embed", embed}, {"vote", vote},
      {"project", project}, {"statuses", statuses}, {"tags", statuses}, {"prefs", prefs}, {"download", download},
      {"profile", profile}, {"avatar", avatar}, {"password", password}};
  if (command == "open") {
    const int status = varkel_session::open(pool, options.api, stored_token(options), options.args, options.json);
    pool.join();
    return status;
  }
  if (command == "edit" || command == "converge" || command == "changes") {
    const auto run = command == "edit" ? varkel_session::edit
                     : command == "converge" ? varkel_session::converge
                                             : varkel_session::changes;
    const int status = run(pool, options.api, stored_token(options), options.args);
    pool.join();
    return status;
  }
  if (command == "pending") {
    const int status = varkel_session::pending(pool, options.api, stored_token(options), options.args, options.json);
    pool.join();
    return status;
  }
  if (command == "watch") {
    const int status = varkel_session::watch(pool, options.api, stored_token(options), options.args);
    pool.join();
    return status;
  }
  const auto found = commands.find(command);
  if (found == commands.end()) return fail(kUsage);
  const int status = found->second(pool, options);
  pool.join();
  return status;
}
