// crdt-dump, run as a program on the oracle's fixtures.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "fixtures.hpp"
#include <crdt/testing/hex.hpp>
#include <varkel_base/testing/paths.hpp>

namespace crdt {
namespace {

struct Outcome {
  int status;
  std::string output;
};

// The arguments reach a shell unquoted, so names and paths in them must hold no spaces or shell
// characters. Standard error is joined to the output so that tests can look for messages in it.
// The pipe is read to its end before pclose waits for the program and yields its exit status.
Outcome run(const std::string& arguments) {
  const std::string command = varkel_base::testing::build_path("crdt/crdt-dump").string() + " " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::string output;
  char buffer[4096];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  return Outcome{WEXITSTATUS(pclose(pipe)), output};
}

// The process id keeps test processes running at once apart, and the name keeps files of one
// process apart. The stream is a temporary, so the file is flushed and closed before the path is
// returned.
std::filesystem::path write_temp(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  const auto path = std::filesystem::temp_directory_path() / ("crdt_dump_test_" + std::to_string(getpid()) + "_" + name);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

std::vector<std::uint8_t> read_back(const std::filesystem::path& path) {
  // A streambuf iterator hands over every byte, where a formatted read would skip those that look
  // like white space.
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(CrdtDump, PrintsRootsStateVectorAndWritesTheFullState) {
  for (const auto& fixture : test::load_fixtures()) {
    SCOPED_TRACE(fixture.name);
    std::string arguments = "--state-vector";
    for (const auto& name : fixture.data["maps"]) arguments += " --map " + name.get<std::string>();
    for (const auto& name : fixture.data["texts"]) arguments += " --text " + name.get<std::string>();
    for (const auto& name : fixture.data["xmls"]) arguments += " --xml " + name.get<std::string>();
    // The file starts out empty, so the bytes compared at the end can only come from the program.
    const auto out = write_temp(fixture.name + "_out", {});
    arguments += " --update-out " + out.string();
    std::vector<std::filesystem::path> files;
    for (const auto& hex : fixture.data["updates"]) {
      files.push_back(write_temp(fixture.name + "_" + std::to_string(files.size()), test::from_hex(hex.get<std::string>())));
      arguments += " " + files.back().string();
    }
    const Outcome result = run(arguments);
    ASSERT_EQ(result.status, 0) << result.output;
    const auto newline = result.output.find('\n');
    // The first output line is the JSON of the roots, compared as parsed values so that key order
    // and spacing don't matter.
    EXPECT_EQ(nlohmann::json::parse(result.output.substr(0, newline)),
              nlohmann::json::parse(fixture.data["json"].get<std::string>()));
    // After the first line comes the state vector in hex and nothing more.
    EXPECT_EQ(result.output.substr(newline + 1), fixture.data["state_vector"].get<std::string>() + "\n");
    EXPECT_EQ(test::to_hex(read_back(out)), fixture.data["state"].get<std::string>());
    std::filesystem::remove(out);
    for (const auto& file : files) std::filesystem::remove(file);
  }
}

TEST(CrdtDump, ReportsBadInput) {
  // The bytes announce one client with five structs and then stop.
  const auto garbled = write_temp("garbled", {0x01, 0x05});
  const Outcome bad = run("--map m " + garbled.string());
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.output.find("the update ends in the middle of a value"), std::string::npos) << bad.output;
  std::filesystem::remove(garbled);

  // A file that can't be read exits with 1, as a garbled one does, while an unknown option exits
  // with 2. With no update files the named root is printed empty.
  EXPECT_EQ(run("--map m /nonexistent/update.bin").status, 1);
  EXPECT_EQ(run("--bogus").status, 2);
  EXPECT_EQ(run("--map m").output, "{\"m\":{}}\n");
}

}  // namespace
}  // namespace crdt
