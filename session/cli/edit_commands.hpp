#pragma once
// edit, converge and changes: a board's edits made through its host as a tool makes them,
// its document compared with the service's, and other users' changes as they come.
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/thread_pool.hpp>

#include <varkel_client/token_store.hpp>

namespace varkel_session {

// edit BOARD (--move ID DX DY | --set ID RECORD | --delete ID | --type ID TEXT | --undo | --redo)...:
// each edit in turn, "intent I" when its commit names one (text, undo, redo), then "acked seq N", N the number
// the service gave the edit's commit, once its log holds it; "nothing to send" at once when
// the edit changes nothing; the service's or the replica's refusal and exit status 1; or
// "kept offline (N pending)" when it could not be sent in time.
int edit(boost::asio::thread_pool& pool, const std::string& api, const std::optional<varkel_client::token_store::SignIn>& sign_in,
         const std::vector<std::string>& args);
// arrange BOARD (--z STEP | --align KIND | --group | --ungroup | --delete | --lock | --unlock |
// --link URL) ID...: the elements of the ids selected, the operation run on them as the
// selection toolbar runs it, and what became of its commit printed as `edit` prints it.
int arrange(boost::asio::thread_pool& pool, const std::string& api, const std::optional<varkel_client::token_store::SignIn>& sign_in,
            const std::vector<std::string>& args);
// converge BOARD [--hold SECONDS]: the board kept live that long while others edit, then the
// digests of its world's projection and its document, and of those of a board opened from
// the service's document alone; 0 when the boards show the same and the documents are equal.
int converge(boost::asio::thread_pool& pool, const std::string& api, const std::optional<varkel_client::token_store::SignIn>& sign_in,
             const std::vector<std::string>& args);
// changes BOARD [--count N]: each remote change as one line, until N were printed.
int changes(boost::asio::thread_pool& pool, const std::string& api, const std::optional<varkel_client::token_store::SignIn>& sign_in,
            const std::vector<std::string>& args);

}  // namespace varkel_session
