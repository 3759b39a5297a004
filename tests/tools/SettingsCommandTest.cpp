#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct ToolRun {
  int exitCode;
  std::string out;
  std::string err;
};

// Runs the real tool with the store kept under a private config folder.
class SettingsCommand : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/lumenmere-tool-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    Root = pattern;
    File = Root / "lumenmere" / "user.reg";
  }
  void TearDown() override { fs::remove_all(Root); }

  void Store(const std::string& bytes) {
    fs::create_directories(File.parent_path());
    std::ofstream(File, std::ios::binary) << bytes;
  }

  ToolRun Tool(const std::string& arguments) {
    const std::string command = "XDG_CONFIG_HOME='" + Root.string() + "' '" LUMENMERE_TOOL "' " + arguments +
                                " >'" + (Root / "out").string() + "' 2>'" + (Root / "err").string() + "'";
    const int status = std::system(command.c_str());
    return ToolRun{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadBytes(Root / "out"), ReadBytes(Root / "err")};
  }

  fs::path Root;
  fs::path File;
};

TEST_F(SettingsCommand, FirstRunPrintsTheDefaultsAndCreatesTheKey) {
  const ToolRun run = Tool("settings");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out,
            "BackType=1\nBackPic=\nWaveSize=30\nWaveStartY=40\nFrameCount=12\nSndBird=1\n"
            "RandomPlay=0\nBackInterval=5\nBackStretch=1\n");
  EXPECT_NE(ReadBytes(File).find("[HKEY_CURRENT_USER\\software\\corvanta\\Lumenmere]"), std::string::npos);
}

TEST_F(SettingsCommand, PrintsStoredValuesAndTheList) {
  Store("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Corvanta\\Lumenmere]\n"
        "\"BackType\"=dword:00000003\n"
        "\"BackPic\"=\"/pics/a.jpg;\\\"/pics/my lake.png\\\";/pics/\xC3\xA9t\xC3\xA9.jpg\"\n"
        "\"WaveStartY\"=dword:000000fa\n\"SndBird\"=dword:00000000\n\"RandomPlay\"=dword:00000002\n");
  const ToolRun run = Tool("settings");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out,
            "BackType=3\nBackPic=/pics/a.jpg\nWaveSize=30\nWaveStartY=250\nFrameCount=12\nSndBird=0\n"
            "RandomPlay=1\nBackInterval=5\nBackStretch=1\n"
            "BackPicList[0]=/pics/a.jpg\nBackPicList[1]=/pics/my lake.png\n"
            "BackPicList[2]=/pics/\xC3\xA9t\xC3\xA9.jpg\n");
}

TEST_F(SettingsCommand, ReadsAWindowsExport) {
  Store(ReadBytes(fs::path(std::getenv("LUMENMERE_TEST_DATA")) / "registry" / "windows-export.reg"));
  const ToolRun run = Tool("settings");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out,
            "BackType=3\nBackPic=C:\\Users\\\xC3\x85sa\\Pictures\\lake.jpg\nWaveSize=50\nWaveStartY=55\n"
            "FrameCount=20\nSndBird=0\nRandomPlay=1\nBackInterval=10\nBackStretch=0\n"
            "BackPicList[0]=C:\\Users\\\xC3\x85sa\\Pictures\\lake.jpg\n"
            "BackPicList[1]=C:\\Users\\\xC3\x85sa\\My Pictures\\fjord \xE6\xB9\x96.jpg\n");
}

TEST_F(SettingsCommand, BrokenFileIsAnErrorNamingFileAndLine) {
  const std::string broken = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\x]\n\"a\"=dword:\n";
  Store(broken);
  const ToolRun run = Tool("settings");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find(File.string()), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("line 4:"), std::string::npos) << run.err;
  EXPECT_EQ(ReadBytes(File), broken);
}

TEST_F(SettingsCommand, WrongTypeIsAnError) {
  Store("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\software\\corvanta\\Lumenmere]\n"
        "\"BackType\"=\"3\"\n");
  const ToolRun run = Tool("settings");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "Invalid data type for 'BackType'\n");
}

TEST_F(SettingsCommand, UnknownCommandOrArgumentsAreUsageErrors) {
  EXPECT_EQ(Tool("paint").exitCode, 2);
  EXPECT_EQ(Tool("settings extra").exitCode, 2);
  const ToolRun help = Tool("help");
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("settings"), std::string::npos);
}

}  // namespace
