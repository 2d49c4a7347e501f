// varkel-doc: board documents inspected by hand.
//   varkel-doc snapshot UPDATE...
// Applies the version-1 updates in the files, in order, to an empty document and prints
// its projection as one line of JSON. An unreadable entity or component is left out and
// named on standard error; the rest is printed.
//   varkel-doc reconcile BASE UPDATE...
// Opens the base as a board's authority replica (empty schema) and brings a world in line
// with it, then applies each further file as another user's update and prints the world
// commands that update gives, as one JSON array a line.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <crdt/doc.hpp>

#include <varkel_base/clock.hpp>
#include <varkel_base/file.hpp>
#include <varkel_base/json.hpp>
#include <varkel_base/log.hpp>
#include <varkel_core/world_command.hpp>
#include <varkel_core/yrs_map/authority_replica.hpp>
#include <varkel_core/yrs_map/model_error.hpp>
#include <varkel_core/yrs_map/projection.hpp>

namespace {

constexpr const char* kUsage =
    "usage: varkel-doc snapshot UPDATE...\n"
    "       varkel-doc reconcile BASE UPDATE...\n";

// The file's bytes, or none after saying on standard error why they could not be read.
std::optional<std::vector<std::uint8_t>> read_file(const std::string& path) {
  auto bytes = varkel_base::file::read_all(path);
  if (!bytes) {
    std::fprintf(stderr, "varkel-doc: %s\n", varkel_base::file::message(bytes.error()).c_str());
    return std::nullopt;
  }
  return std::move(*bytes);
}

int snapshot(const std::vector<std::string>& files) {
  namespace projection = varkel_core::yrs_map::projection;
  // Nothing is written here, so the client id is never used; the roots are only read.
  crdt::Doc doc(1);
  for (const auto& path : files) {
    const auto bytes = read_file(path);
    if (!bytes) return 1;
    if (!doc.apply_update(*bytes)) {
      std::fprintf(stderr, "varkel-doc: %s is not a valid document update\n", path.c_str());
      return 1;
    }
  }
  const auto result = projection::doc_to_snapshot_skipping(doc);
  if (!result) {
    std::fprintf(stderr, "varkel-doc: %s\n", varkel_core::yrs_map::message(result.error()).c_str());
    return 1;
  }
  for (const auto& unreadable : result->unreadable) {
    std::fprintf(stderr, "%s\n", projection::describe(unreadable).c_str());
  }
  std::printf("%s\n", varkel_base::json::dump(result->snapshot).c_str());
  return 0;
}

int reconcile(const std::vector<std::string>& files) {
  namespace authority = varkel_core::yrs_map::authority_replica;
  using varkel_core::yrs_map::message;
  const auto base = read_file(files.front());
  if (!base) return 1;
  // Nothing local is written, so neither the client id nor the clock matters.
  auto replica = authority::AuthorityReplica::bootstrap_from_update_with_schema_and_config(
      *base, 1, {}, {500, std::make_shared<varkel_base::clock::SteadyClock>()});
  if (!replica) {
    std::fprintf(stderr, "varkel-doc: %s: %s\n", files.front().c_str(), message(replica.error()).c_str());
    return 1;
  }
  if (const auto load = replica->reconcile_full(varkel_core::yrs_map::reconcile::ReconcileCause::Load); !load) {
    std::fprintf(stderr, "varkel-doc: %s: %s\n", files.front().c_str(), message(load.error()).c_str());
    return 1;
  }
  for (auto path = files.begin() + 1; path != files.end(); ++path) {
    const auto bytes = read_file(*path);
    if (!bytes) return 1;
    const auto outcome = replica->apply_remote_update(*bytes);
    if (!outcome) {
      std::fprintf(stderr, "varkel-doc: %s: %s\n", path->c_str(), message(outcome.error()).c_str());
      return 1;
    }
    const auto commands = varkel_core::world_command::list_to_json(outcome->commands);
    std::printf("%s\n", varkel_base::json::dump(commands).c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  varkel_base::log::init_from_env();
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args.front() == "--help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (args.size() >= 2 && args.front() == "snapshot") return snapshot({args.begin() + 1, args.end()});
  if (args.size() >= 2 && args.front() == "reconcile") return reconcile({args.begin() + 1, args.end()});
  std::fputs(kUsage, stderr);
  return 2;
}
