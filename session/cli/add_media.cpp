/*
 * Checks the arguments, looks the kind up in a registry built for this call, then runs the upload
 * to its end before it reads the outcome. The upload reports through two local objects: the queue,
 * whose completions become the JSON lines, and the state, asked for its error text only when the
 * queue came back empty. Wrong arguments return through the usage helpers before the file is
 * looked at.
 */
#include "add_media.hpp"

#include <iostream>

#include <fmt/format.h>

#include <varkel_base/clock.hpp>
#include <varkel_base/json.hpp>
#include <varkel_board/bundle_registry.hpp>
#include <varkel_session/uploads.hpp>

#include "usage.hpp"

namespace varkel_session::add_media {

int add_media(const std::string& api, const std::optional<std::string>& token, const std::vector<std::string>& args) {
  constexpr std::string_view kForm = "add-media BOARD KIND FILE";
  if (const auto wrong = usage::check_count(args, kForm, {"BOARD", "KIND", "FILE"})) return *wrong;
  const varkel_base::clock::SteadyClock clock;
  // What a board would do: its kinds say how the file is sent and what the stored file becomes.
  const auto board = varkel_board::bundle_registry::build_bundle_registry(&clock);
  const auto* upload = uploads::media_kind(board.registrar.plugins.uploads(), args[2]);
  if (upload == nullptr) {
    return usage::wrong(kForm, fmt::format("KIND \"{}\" is none of image, audio, video, pdf, file", args[2]));
  }
  uploads::UploadState state;
  uploads::CompletionQueue queue;
  std::error_code error;
  // On failure file_size returns the largest value of its type, which would pass for an oversized
  // file, so the error is tested as well. A missing file therefore goes on to the upload.
  if (std::filesystem::file_size(args[3], error) > uploads::kMaxUploadBytes && !error) {
    std::cerr << "varkel-session: " << upload->size_message << '\n';
    return 1;
  }
  // 101 is no percentage, so the first report is printed even when it is 0: reports of 0, 0 and 50
  // print "progress 0%" and "progress 50%".
  std::uint32_t shown = 101;
  const uploads::UploadRequest request{args[2], *upload, args[3], {api, args[1], token}, {0.0f, 0.0f},
                                       [&shown](std::uint32_t pct) {
                                         if (pct == shown) return;
                                         shown = pct;
                                         std::cout << "progress " << pct << "%\n";
                                       },
                                       board.registrar.plugins.uploads().placed_record(args[2])};
  {
    const uploads::UploadState::Running running(state);
    uploads::run_media_upload(request, state, queue, clock);
  }
  const auto completions = queue.take_all();
  if (completions.empty()) {
    std::cerr << "varkel-session: " << state.error(clock.now_ms()).value_or("the upload placed nothing") << '\n';
    return 1;
  }
  for (const auto& completion : completions) {
    const auto& spawn = std::get<uploads::Spawn>(completion);
    std::cout << varkel_base::json::dump(varkel_base::json::Json{{"kind", spawn.kind}, {"record", spawn.record}}) << '\n';
  }
  return 0;
}

}  // namespace varkel_session::add_media
