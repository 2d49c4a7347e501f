#pragma once
// What an upload hands its board: an element to place with the kind's tool, or a picture for
// the flip cards selected when the file was chosen; and the queue that carries it from the
// upload's thread to the board's frame.
#include <cstdint>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include <varkel_base/json.hpp>

namespace varkel_session::upload_completion {

using varkel_base::json::Json;

// An element of the kind to place: the record is the options of the kind's tool.
struct Spawn {
  std::string kind;
  Json record;
};
// A picture for the elements of `ids`: the record is the selection update of their kind.
struct FlipCardImage {
  std::string kind;
  std::vector<std::uint64_t> ids;
  Json record;
};
using UploadCompletion = std::variant<Spawn, FlipCardImage>;

// Filled by the upload tasks, drained in arrival order by the board's frame.
class CompletionQueue {
 public:
  void push(UploadCompletion completion);
  [[nodiscard]] std::vector<UploadCompletion> take_all();

 private:
  std::mutex mutex_;
  std::vector<UploadCompletion> completions_;
};

}  // namespace varkel_session::upload_completion
