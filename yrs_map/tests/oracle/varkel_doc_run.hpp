/*
 * Lets a test run the varkel-doc program with input files and look at its exit status, standard
 * output and standard error. Tests put bytes on disk with `write_temp`, pass the paths to
 * `varkel_doc` and remove the files themselves.
 */
#pragma once
// varkel-doc run as a program on files the tests write.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <varkel_base/json.hpp>
#include <varkel_base/testing/paths.hpp>

namespace varkel_core::yrs_map::test {

// The notation of varkel-doc's and the oracle's documents: {"$map": members} for a nested map.
inline varkel_base::json::Json M(varkel_base::json::Json members = varkel_base::json::Json::object()) {
  return varkel_base::json::Json{{"$map", std::move(members)}};
}

struct Run {
  int status;
  std::string out;
  std::string err;
};

// The arguments become part of a shell command as they are, so spaces separate them and a path
// must not need quoting.
inline Run varkel_doc(const std::string& arguments) {
  // popen captures standard output alone, so standard error takes a detour through a file; the
  // process id in its name keeps parallel test processes apart.
  const auto err_path = std::filesystem::temp_directory_path() / ("varkel_doc_err_" + std::to_string(getpid()));
  const std::string command = varkel_base::testing::build_path("yrs_map/varkel-doc").string() + " " + arguments + " 2>" + err_path.string();
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char buffer[4096];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  // pclose waits for the program to end, so the error file is complete when it is read below.
  const int status = WEXITSTATUS(pclose(pipe));
  std::ifstream in(err_path);
  std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(err_path);
  return Run{status, out, err};
}

inline std::filesystem::path write_temp(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  const auto path = std::filesystem::temp_directory_path() / ("varkel_doc_" + std::to_string(getpid()) + "_" + name);
  // The stream is a temporary that closes at the end of this statement, so the bytes are written
  // out before the path is returned.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

}  // namespace varkel_core::yrs_map::test
