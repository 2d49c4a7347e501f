#pragma once
// The text sessions open on an authority replica: each edits the structural text
// component of one entity, and is closed by its id together with the epoch it was opened
// in, so that a late close of an earlier session leaves a newer one alone.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <varkel_core/yrs_map/text/blocks.hpp>
#include <varkel_core/yrs_map/text_intents.hpp>

namespace varkel_core::yrs_map::text_authority {

inline constexpr std::size_t kMaxSessions = 128;

struct Session {
  std::string component;  // the structural text component type
  std::vector<text::TextBlockSnapshot> blocks;  // the block list the editor holds
  // The last applied request, replayed when it arrives again.
  std::optional<std::pair<text_intents::TextIntent, text_intents::TextCommit>> last;
  std::uint64_t entity = 0;
  std::uint64_t epoch = 0;
  std::uint64_t last_request = 0;  // the last applied request, 0 at first
  std::uint64_t revision = 0;      // of the block list the editor holds, 0 at first
};

struct TextAuthorityState {
  std::map<std::uint64_t, Session> sessions;  // by session id
  // Never 0: they advance by 1 and wrap from the largest value to 1.
  std::uint64_t next_session = 0;
  std::uint64_t next_epoch = 0;
};

}  // namespace varkel_core::yrs_map::text_authority
