/*
 * Turns the cause of a failed fetch into text and tells failures of the connection from the rest.
 * The text comes from visiting the cause variant, so a new kind of cause that no overload in Words
 * accepts stops the build instead of going without a message.
 */
#include <varkel_session/fetch_error.hpp>

#include <fmt/format.h>

namespace varkel_session::board_fetch {

using varkel_client::ClientError;

std::string message(const FetchError& error) {
  struct Words {
    std::string operator()(const FetchError::NoSource&) const {
      return "set VARKEL_BOARD_ID (+API/EMAIL/PASSWORD) or VARKEL_SNAPSHOT";
    }
    std::string operator()(const FetchError::NotSet& missing) const { return fmt::format("{} not set", missing.variable); }
    std::string operator()(const FetchError::UnknownUser&) const { return "the signed-in user is unknown"; }
    std::string operator()(const FetchError::NotJson& reader) const { return reader.detail; }
    std::string operator()(const varkel_base::file::FileError& file) const { return varkel_base::file::message(file); }
    std::string operator()(const ClientError& client) const { return client.text; }
    std::string operator()(const varkel_core::yrs_map::ModelError& model) const {
      return varkel_core::yrs_map::message(model);
    }
    std::string operator()(const varkel_core::tagged_json::ReadError& read) const {
      return varkel_core::tagged_json::to_string(read);
    }
  };
  return std::visit(Words{}, error.cause);
}

// A ClientError of another kind gives false, and so does a cause that is not a ClientError, such
// as NotJson.
bool unreachable(const FetchError& error) {
  const auto* client = std::get_if<ClientError>(&error.cause);
  return client != nullptr && client->kind == ClientError::Kind::Transport;
}

}  // namespace varkel_session::board_fetch
