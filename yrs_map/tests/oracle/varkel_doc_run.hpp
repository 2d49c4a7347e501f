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

namespace varkel_core::yrs_map::test {

struct Run {
  int status;
  std::string out;
  std::string err;
};

inline Run varkel_doc(const std::string& arguments) {
  const auto err_path = std::filesystem::temp_directory_path() / ("varkel_doc_err_" + std::to_string(getpid()));
  const std::string command = std::string(VARKEL_DOC_PATH) + " " + arguments + " 2>" + err_path.string();
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char buffer[4096];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  const int status = WEXITSTATUS(pclose(pipe));
  std::ifstream in(err_path);
  std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(err_path);
  return Run{status, out, err};
}

inline std::filesystem::path write_temp(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  const auto path = std::filesystem::temp_directory_path() / ("varkel_doc_" + std::to_string(getpid()) + "_" + name);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

}  // namespace varkel_core::yrs_map::test
