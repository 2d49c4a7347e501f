// crdt-dump: applies update files in order to a fresh document and prints what it holds.
//   crdt-dump [--map NAME]... [--text NAME]... [--xml NAME]... [--state-vector]
//             [--update-out FILE] UPDATE...
// Prints one line of JSON with one member per declared root: a map as an object, a text as
// its delta ([{"insert": ..., "attributes": {...}}, ...]), an XML fragment as its XML text;
// with --state-vector, the state vector in hex on the next line; with --update-out, writes
// the full-state update.
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <boost/algorithm/hex.hpp>
#include <nlohmann/json.hpp>

#include <crdt/doc.hpp>
#include <varkel_base/file.hpp>

namespace {

constexpr const char* kUsage =
    "usage: crdt-dump [--map NAME]... [--text NAME]... [--xml NAME]... [--state-vector] [--update-out FILE] "
    "UPDATE...\n";

enum class Kind { Map, Text, Xml };

std::string hex(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  boost::algorithm::hex_lower(bytes.begin(), bytes.end(), std::back_inserter(out));
  return out;
}

// The file's bytes, or none after saying on standard error why they could not be read.
std::optional<std::vector<std::uint8_t>> read_file(const std::string& path) {
  auto bytes = varkel_base::file::read_all(path);
  if (!bytes) {
    std::fprintf(stderr, "crdt-dump: %s\n", varkel_base::file::message(bytes.error()).c_str());
    return std::nullopt;
  }
  return std::move(*bytes);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::pair<Kind, std::string>> roots;
  std::vector<std::string> files;
  bool state_vector = false;
  std::optional<std::string> update_out;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--map" || arg == "--text" || arg == "--xml") && i + 1 < argc) {
      roots.emplace_back(arg == "--map" ? Kind::Map : arg == "--text" ? Kind::Text : Kind::Xml, argv[++i]);
    } else if (arg == "--update-out" && i + 1 < argc) {
      update_out.emplace(argv[++i]);
    } else if (arg == "--state-vector") {
      state_vector = true;
    } else if (arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg.starts_with("--")) {
      std::fputs(kUsage, stderr);
      return 2;
    } else {
      files.push_back(arg);
    }
  }

  crdt::Doc doc(1);
  for (const auto& [kind, name] : roots) {
    const bool declared = kind == Kind::Map    ? doc.get_map(name).has_value()
                          : kind == Kind::Text ? doc.get_text(name).has_value()
                                               : doc.get_xml_fragment(name).has_value();
    if (!declared) {
      std::fprintf(stderr, "crdt-dump: root %s is declared twice with different kinds\n", name.c_str());
      return 2;
    }
  }
  for (const auto& file : files) {
    const auto bytes = read_file(file);
    if (!bytes) return 1;
    if (const auto applied = doc.apply_update(*bytes); !applied) {
      std::fprintf(stderr, "crdt-dump: %s: %s\n", file.c_str(), std::string(crdt::message(applied.error())).c_str());
      return 1;
    }
  }

  const auto txn = doc.read().value();
  auto json = nlohmann::json::object();
  for (const auto& [kind, name] : roots) {
    if (kind == Kind::Text) {
      json[name] = crdt::delta_json(doc.get_text(name).value().to_delta(txn));
      continue;
    }
    if (kind == Kind::Xml) {
      json[name] = doc.get_xml_fragment(name).value().to_string(txn);
      continue;
    }
    auto root = doc.get_map(name).value().to_json(txn);
    if (!root) {
      std::fprintf(stderr, "crdt-dump: root %s: %s\n", name.c_str(), std::string(crdt::message(root.error())).c_str());
      return 1;
    }
    json[name] = std::move(*root);
  }
  std::printf("%s\n", json.dump().c_str());
  if (state_vector) std::printf("%s\n", hex(txn.encode_state_vector()).c_str());
  if (update_out) {
    const auto update = txn.encode_state_as_update();
    std::ofstream out(*update_out, std::ios::binary);
    out.write(reinterpret_cast<const char*>(update.data()), static_cast<std::streamsize>(update.size()));
    if (!out) {
      std::fprintf(stderr, "crdt-dump: cannot write %s\n", update_out->c_str());
      return 1;
    }
  }
  return 0;
}
