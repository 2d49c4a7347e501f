#pragma once
// A script of the Yjs oracle in tools/yjs-oracle (or of another peer's folder, as
// tools/ywasm-oracle) run as a child process: one JSON command a line in, one JSON answer a
// line out.
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>
#include <varkel_base/testing/paths.hpp>

namespace crdt::test {

// tools/yjs-oracle of this checkout.
inline std::string oracle_dir() { return varkel_base::testing::source_path("tools/yjs-oracle").string(); }
// tools/ywasm-oracle of this checkout: the second peer, on ywasm.
inline std::string ywasm_dir() { return varkel_base::testing::source_path("tools/ywasm-oracle").string(); }

class OraclePeer {
 public:
  explicit OraclePeer(const char* script = "peer.mjs", const std::string& dir = oracle_dir()) {
    int to_child[2];
    int from_child[2];
    if (pipe(to_child) != 0 || pipe(from_child) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      dup2(to_child[0], STDIN_FILENO);
      dup2(from_child[1], STDOUT_FILENO);
      close(to_child[0]);
      close(to_child[1]);
      close(from_child[0]);
      close(from_child[1]);
      if (chdir(dir.c_str()) != 0) _exit(127);
      execlp("node", "node", script, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(to_child[0]);
    close(from_child[1]);
    in_ = to_child[1];
    out_ = from_child[0];
    std::signal(SIGPIPE, SIG_IGN);
  }
  OraclePeer(const OraclePeer&) = delete;
  OraclePeer& operator=(const OraclePeer&) = delete;
  ~OraclePeer() {
    close(in_);  // the peer ends at the end of its input
    close(out_);
    int status = 0;
    waitpid(pid_, &status, 0);
  }

  nlohmann::json call(const nlohmann::json& command) {
    std::string line = command.dump() + "\n";
    for (std::size_t sent = 0; sent < line.size();) {
      const ssize_t n = write(in_, line.data() + sent, line.size() - sent);
      if (n <= 0) throw std::runtime_error("the oracle peer stopped reading");
      sent += static_cast<std::size_t>(n);
    }
    std::string answer;
    for (;;) {
      const auto end = buffer_.find('\n');
      if (end != std::string::npos) {
        answer = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        break;
      }
      char chunk[65536];
      const ssize_t n = read(out_, chunk, sizeof chunk);
      if (n <= 0) throw std::runtime_error("the oracle peer ended (is node installed and scripts/setup run?)");
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
    auto json = nlohmann::json::parse(answer);
    if (json.contains("error")) throw std::runtime_error("oracle: " + json["error"].get<std::string>());
    return json;
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string buffer_;
};

}  // namespace crdt::test
