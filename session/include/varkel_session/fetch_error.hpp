#pragma once
// Why a board's record could not be had, as the part that refused it says; what the fetch
// was doing then travels with it as context.
#include <string>
#include <string_view>
#include <variant>

#include <varkel_base/context.hpp>
#include <varkel_base/file.hpp>
#include <varkel_client/board_client.hpp>
#include <varkel_core/tagged_json.hpp>
#include <varkel_core/yrs_map/model_error.hpp>

namespace varkel_session::board_fetch {

struct FetchError {
  // Neither a sign-in nor VARKEL_SNAPSHOT names a board to read.
  struct NoSource {};
  // The environment's sign-in lacks this variable.
  struct NotSet {
    std::string_view variable;
  };
  // The service names no usable signed-in user, whose folder keeps the pending edits.
  struct UnknownUser {};
  // The snapshot file holds no JSON: the reader's words.
  struct NotJson {
    std::string detail;
  };
  std::variant<NoSource, NotSet, UnknownUser, NotJson, varkel_base::file::FileError, varkel_client::ClientError,
               varkel_core::yrs_map::ModelError, varkel_core::tagged_json::ReadError>
      cause;
};
[[nodiscard]] std::string message(const FetchError& error);
// No answer came: the same fetch may succeed once the service is back.
[[nodiscard]] bool unreachable(const FetchError& error);
using FetchFailure = varkel_base::Context<FetchError>;

}  // namespace varkel_session::board_fetch
