#pragma once
// lumenmere-tool run as a user runs it, with a private settings folder so the user's own
// settings play no part.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct ToolRun {
  int ExitCode;
  std::string Out;
  std::string Err;
};

class ToolTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/lumenmere-tool-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    Root = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(Root); }

  // `arguments` go to the shell as they are, so paths in them need their own quotes.
  ToolRun Tool(const std::string& arguments) {
    const std::string command = "XDG_CONFIG_HOME='" + Root.string() + "' '" LUMENMERE_TOOL "' " + arguments +
                                " >'" + (Root / "out").string() + "' 2>'" + (Root / "err").string() + "'";
    const int status = std::system(command.c_str());
    return ToolRun{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadBytes(Root / "out"), ReadBytes(Root / "err")};
  }

  std::filesystem::path Root;
};
