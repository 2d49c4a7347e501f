/*
 * Runs the board service as a child process and talks to it over HTTP. The constructor makes a
 * data folder and launches on port "0"; the first line the child prints gives url_ and port_,
 * which control calls and restart then use. stop() ends and reaps the child but leaves the folder,
 * so a restart finds its data; the destructor removes it.
 */
#include <varkel_client/testing/service.hpp>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include <fmt/format.h>

#include <varkel_utils/net/request.hpp>
#include <varkel_base/testing/paths.hpp>

namespace varkel_client::testing {

namespace {

namespace request = varkel_utils::net::request;

// Reads byte by byte up to the newline. End of file also ends the line, so a child that dies
// silently gives an empty string.
std::string read_line(int fd) {
  std::string line;
  char c = 0;
  while (::read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

}  // namespace

Service::Service(std::vector<std::string> extra_args) : extra_args_(std::move(extra_args)) {
  // mkdtemp writes the chosen name over the X's, so it needs a writable string.
  std::string folder = (std::filesystem::temp_directory_path() / "varkel-service-XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr) throw std::runtime_error("no temporary folder for the service");
  data_dir_ = folder;
  launch("0");
}

Service::~Service() {
  stop();
  std::error_code ignored;
  std::filesystem::remove_all(data_dir_, ignored);
}

void Service::launch(const std::string& port) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) throw std::runtime_error("no pipe for the service");
  const std::string script = varkel_base::testing::source_path("tools/board-service/bin/board-service.mjs").string();
  std::vector<std::string> args = {VARKEL_NODE, script, "--port", port, "--data", data_dir_.string()};
  // The build's fonts and atlases, served as a real service serves its own.
  if (const auto assets = varkel_base::testing::build_path("asset-root"); std::filesystem::is_directory(assets / "assets")) {
    args.insert(args.end(), {"--assets", assets.string()});
  }
  args.insert(args.end(), extra_args_.begin(), extra_args_.end());
  // These pointers lead into the strings of args, which must not change from here until execv.
  // execv needs the closing null.
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_ = ::fork();
  // The child keeps the pipe open only as its standard output. The parent closes its own write end
  // below; otherwise read_line would never see the end of file if the child died.
  if (pid_ == 0) {
    // The service ends with the test process, however that ends.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::dup2(pipe_fds[1], STDOUT_FILENO);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    ::execv(VARKEL_NODE, argv.data());
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  if (pid_ < 0) throw std::runtime_error("the service did not start");
  const std::string line = read_line(pipe_fds[0]);
  ::close(pipe_fds[0]);
  const std::string prefix = "board-service listening on ";
  if (!line.starts_with(prefix)) throw std::runtime_error("the service said: " + line);
  url_ = line.substr(prefix.size());
  port_ = url_.substr(url_.rfind(':') + 1);
}

void Service::stop() {
  // Makes a second stop harmless and keeps -1 from kill, where it would address every process it
  // may signal.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  // Waiting reaps the child and ensures it is gone before restart asks for the same port.
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
}

void Service::restart() {
  stop();
  launch(port_);
}

varkel_base::json::Json Service::control(const std::string& method, const std::string& path,
                                         const varkel_base::json::Json& body) const {
  request::Session session({.allow_internal_addresses = true});
  request::Request call{.method = method, .url = url_ + path};
  if (!body.is_null()) {
    const std::string text = varkel_base::json::dump(body);
    call.body = request::Body{std::make_shared<const request::Bytes>(text.begin(), text.end()), "application/json"};
  }
  // Turns the callback into a blocking call; the wait keeps the captured promise alive until it is
  // set.
  std::promise<request::Result> answer;
  session.start(std::move(call), [&](request::Result result) { answer.set_value(std::move(result)); });
  const auto result = answer.get_future().get();
  if (!result || !result->success()) {
    throw std::runtime_error(fmt::format("control {} {} failed: {}", method, path,
                                         result ? request::status_text(result->status) : request::message(result.error())));
  }
  if (result->body.empty()) return nullptr;
  auto parsed = varkel_base::json::parse(std::string_view(reinterpret_cast<const char*>(result->body.data()), result->body.size()));
  if (!parsed) throw std::runtime_error("control answer is not JSON");
  return *parsed;
}

varkel_base::json::Json Service::requests(const std::string& path) const {
  return control("GET", path.empty() ? "/_control/requests" : "/_control/requests?path=" + path);
}

}  // namespace varkel_client::testing
