/*
 * Runs an external program, feeds it the input on standard input and returns what it writes to
 * standard output. A single poll loop serves all three streams, because writing everything first
 * could leave both sides waiting on full buffers. One deadline covers the loop and the wait for
 * the exit that follows. A run cut short is recorded in `stopped`, and the child is then killed
 * and reaped before the error is returned.
 */
#include <varkel_utils/image/media_tool.hpp>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>

#include <fmt/format.h>

extern char** environ;

namespace varkel_utils::image {
namespace {

// Enough of standard error to say why the program failed.
constexpr std::size_t kErrorTail = 2048;

// Closes what it holds however the run ends.
struct Fd {
  // -1 means nothing is held, which makes a second `reset` harmless.
  int fd = -1;
  Fd() = default;
  explicit Fd(int value) : fd(value) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

// `detail` depends on the kind: a system or program error text, or the limit that was passed, as a
// number.
std::unexpected<MediaToolError> fail(MediaToolError::Kind kind, std::string detail = {}, int code = 0) {
  return std::unexpected(MediaToolError{kind, std::move(detail), code});
}

// Adds the flag to those already set. Without it, one `send` of a large input could block past the
// deadline while the child waits for its output to be read.
void set_nonblocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

}  // namespace

std::string message(const MediaToolError& error, const std::string& program) {
  switch (error.kind) {
    case MediaToolError::Kind::NotFound: return fmt::format("{} not found", program);
    case MediaToolError::Kind::Spawn: return fmt::format("{} could not start: {}", program, error.detail);
    case MediaToolError::Kind::TimedOut: return fmt::format("{} ran past {} ms", program, error.detail);
    case MediaToolError::Kind::TooMuchOutput: return fmt::format("{} wrote more than {} bytes", program, error.detail);
    case MediaToolError::Kind::Failed: return fmt::format("{} failed ({}): {}", program, error.exit_code, error.detail);
  }
  return {};
}

std::expected<std::vector<std::uint8_t>, MediaToolError> run_media_tool(const std::string& program,
                                                                       const std::vector<std::string>& args,
                                                                       std::span<const std::uint8_t> input,
                                                                       const MediaToolLimits& limits) {
  // Standard input is a socket: a write to a child that stopped reading then fails with
  // EPIPE instead of raising SIGPIPE in the whole process.
  int in_pair[2];
  int out_pipe[2];
  int err_pipe[2];
  // Close-on-exec keeps these descriptors out of the child, apart from the copies made for its
  // standard streams.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in_pair) != 0) return fail(MediaToolError::Kind::Spawn, std::strerror(errno));
  Fd in_parent(in_pair[0]), in_child(in_pair[1]);
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return fail(MediaToolError::Kind::Spawn, std::strerror(errno));
  Fd out_parent(out_pipe[0]), out_child(out_pipe[1]);
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) return fail(MediaToolError::Kind::Spawn, std::strerror(errno));
  Fd err_parent(err_pipe[0]), err_child(err_pipe[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copy made by dup2 does not carry close-on-exec, so the three standard streams stay open in
  // the program.
  posix_spawn_file_actions_adddup2(&actions, in_child.fd, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out_child.fd, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_child.fd, STDERR_FILENO);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  // The argument list must end with a null pointer; the strings belong to `program` and `args`,
  // which outlive the call.
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error code itself, so `errno` is not consulted here.
  if (spawned == ENOENT) return fail(MediaToolError::Kind::NotFound);
  if (spawned != 0) return fail(MediaToolError::Kind::Spawn, std::strerror(spawned));
  // The child has its own copies by now. Were these kept open, reading its output would never
  // reach the end, and each run would last until the deadline.
  in_child.reset();
  out_child.reset();
  err_child.reset();
  for (const int fd : {in_parent.fd, out_parent.fd, err_parent.fd}) set_nonblocking(fd);
  // Closing at once lets the program see the end of its input; the loop closes the socket only
  // after a send.
  if (input.empty()) in_parent.reset();

  std::vector<std::uint8_t> output;
  std::string errors;
  std::size_t written = 0;
  std::optional<MediaToolError> stopped;
  const auto deadline = std::chrono::steady_clock::now() + limits.timeout;
  std::array<std::uint8_t, 65536> chunk{};
  // Ends when both outputs are closed; input still unsent does not keep it going.
  while (out_parent.fd >= 0 || err_parent.fd >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      stopped = MediaToolError{MediaToolError::Kind::TimedOut, std::to_string(limits.timeout.count()), 0};
      break;
    }
    // Poll ignores an entry whose descriptor is -1, so closed streams can keep their place in the
    // array.
    std::array<pollfd, 3> watched{{{in_parent.fd, POLLOUT, 0}, {out_parent.fd, POLLIN, 0}, {err_parent.fd, POLLIN, 0}}};
    // Waits for at most a second at a time, which also keeps a long timeout within an int. After
    // an interrupting signal the events are still zero and the loop goes round again.
    if (::poll(watched.data(), watched.size(), static_cast<int>(std::min<long long>(left.count(), 1000))) < 0 &&
        errno != EINTR) {
      stopped = MediaToolError{MediaToolError::Kind::Spawn, std::strerror(errno), 0};
      break;
    }
    // Any event counts, not just room to write: a hang-up or error has to reach `send`, whose
    // failure then closes the socket.
    if (in_parent.fd >= 0 && watched[0].revents != 0) {
      const ssize_t n = ::send(in_parent.fd, input.data() + written, input.size() - written, MSG_NOSIGNAL);
      if (n > 0) written += static_cast<std::size_t>(n);
      // A program that stops reading early (it had enough of the file) is not a failure.
      if (written == input.size() || (n < 0 && errno != EAGAIN && errno != EINTR)) in_parent.reset();
    }
    // A hang-up also lands here; whatever is still buffered is read first, and a read of 0 then
    // closes the pipe.
    if (out_parent.fd >= 0 && watched[1].revents != 0) {
      const ssize_t n = ::read(out_parent.fd, chunk.data(), chunk.size());
      if (n > 0) {
        // Checked before appending, so the output stays within the limit; output of exactly the
        // limit is accepted.
        if (output.size() + static_cast<std::size_t>(n) > limits.max_output) {
          stopped = MediaToolError{MediaToolError::Kind::TooMuchOutput, std::to_string(limits.max_output), 0};
          break;
        }
        output.insert(output.end(), chunk.begin(), chunk.begin() + n);
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        out_parent.reset();
      }
    }
    if (err_parent.fd >= 0 && watched[2].revents != 0) {
      const ssize_t n = ::read(err_parent.fd, chunk.data(), chunk.size());
      if (n > 0) {
        errors.append(reinterpret_cast<const char*>(chunk.data()), static_cast<std::size_t>(n));
        // Keeps the end of the text: with 2000 bytes held and 500 more read, the oldest 452 are
        // dropped.
        if (errors.size() > kErrorTail) errors.erase(0, errors.size() - kErrorTail);
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        err_parent.reset();
      }
    }
  }
  int status = 0;
  // A program that closed its outputs may still be running: it gets what is left of its time.
  while (!stopped) {
    // Asks without blocking, so the deadline can be checked between tries, about a millisecond
    // apart.
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid || (done < 0 && errno != EINTR)) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      stopped = MediaToolError{MediaToolError::Kind::TimedOut, std::to_string(limits.timeout.count()), 0};
      break;
    }
    ::usleep(1000);
  }
  if (stopped) {
    ::kill(pid, SIGKILL);
    // Reaping the killed child keeps it from staying behind as a zombie; the wait is repeated if a
    // signal interrupts it.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (stopped) return std::unexpected(std::move(*stopped));
  // Output counts only with exit code 0; after any other ending it is dropped and the error text
  // is returned.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return output;
  while (!errors.empty() && (errors.back() == '\n' || errors.back() == '\r')) errors.pop_back();
  // Death by a signal is given as the shell gives it: signal 9 becomes 137.
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return fail(MediaToolError::Kind::Failed, std::move(errors), code);
}

}  // namespace varkel_utils::image
