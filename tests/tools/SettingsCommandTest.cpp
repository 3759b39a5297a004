/*
 * Runs the settings command of the built tool end to end and checks its exit code, standard output
 * and standard error byte for byte. The fixture points the tool's config home at a fresh temporary
 * Root, so File is exactly the store the tool reads, and each test starts with no store at all. A
 * test writes the store text with Store before calling Tool. It then compares against the nine
 * lines in the fixed order, plus any list lines.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/tools/ToolRun.h"

namespace fs = std::filesystem;

namespace {

// The store the tool reads, kept under the private config folder.
class SettingsCommand : public ToolTest {
 protected:
  // The base SetUp must run first, since it makes Root.
  void SetUp() override {
    ToolTest::SetUp();
    File = Root / "lumenmere" / "user.reg";
  }

  // Creates the folder, then writes the bytes in binary mode, so the tool sees the text exactly as
  // given.
  void Store(const std::string& bytes) {
    fs::create_directories(File.parent_path());
    std::ofstream(File, std::ios::binary) << bytes;
  }

  fs::path File;
};

// With no store, the tool prints the defaults and writes a new store. Only its key header is
// checked, and that header is in lower case.
TEST_F(SettingsCommand, FirstRunPrintsTheDefaultsAndCreatesTheKey) {
  const ToolRun run = Tool("settings");
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Out,
            "BackType=1\nBackPic=\nWaveSize=30\nWaveStartY=40\nFrameCount=12\nSndBird=1\n"
            "RandomPlay=0\nBackInterval=5\nBackStretch=1\n");
  EXPECT_NE(ReadBytes(File).find("[HKEY_CURRENT_USER\\software\\corvanta\\Lumenmere]"), std::string::npos);
}

// Values absent from the store keep their defaults. BackPic holds a semicolon list whose quoted
// entry keeps its space, and the BackPic line shows only the first entry. The stored key's letter
// case differs from the one the tool writes, yet it is read. Hex dword fa prints as 250, and
// RandomPlay 2 prints as 1.
TEST_F(SettingsCommand, PrintsStoredValuesAndTheList) {
  Store("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Corvanta\\Lumenmere]\n"
        "\"BackType\"=dword:00000003\n"
        "\"BackPic\"=\"/pics/a.jpg;\\\"/pics/my lake.png\\\";/pics/\xC3\xA9t\xC3\xA9.jpg\"\n"
        "\"WaveStartY\"=dword:000000fa\n\"SndBird\"=dword:00000000\n\"RandomPlay\"=dword:00000002\n");
  const ToolRun run = Tool("settings");
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Out,
            "BackType=3\nBackPic=/pics/a.jpg\nWaveSize=30\nWaveStartY=250\nFrameCount=12\nSndBird=0\n"
            "RandomPlay=1\nBackInterval=5\nBackStretch=1\n"
            "BackPicList[0]=/pics/a.jpg\nBackPicList[1]=/pics/my lake.png\n"
            "BackPicList[2]=/pics/\xC3\xA9t\xC3\xA9.jpg\n");
}

// The sample file comes from the folder named by LUMENMERE_TEST_DATA.
TEST_F(SettingsCommand, ReadsAWindowsExport) {
  Store(ReadBytes(fs::path(std::getenv("LUMENMERE_TEST_DATA")) / "registry" / "windows-export.reg"));
  const ToolRun run = Tool("settings");
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Out,
            "BackType=3\nBackPic=C:\\Users\\\xC3\x85sa\\Pictures\\lake.jpg\nWaveSize=50\nWaveStartY=55\n"
            "FrameCount=20\nSndBird=0\nRandomPlay=1\nBackInterval=10\nBackStretch=0\n"
            "BackPicList[0]=C:\\Users\\\xC3\x85sa\\Pictures\\lake.jpg\n"
            "BackPicList[1]=C:\\Users\\\xC3\x85sa\\My Pictures\\fjord \xE6\xB9\x96.jpg\n");
}

TEST_F(SettingsCommand, DamagedFilePrintsTheDefaultsAndOneLineNamingFileAndFault) {
  const std::string broken = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\x]\n\"a\"=dword:\n";
  struct Case {
    const char* Name;
    bool Folder;  // a folder in the file's place, else the broken text
    std::string Fault;
  };
  for (const Case& c : {Case{"unparsable", false, "line 4: "}, Case{"folder", true, "Is a directory"}}) {
    SCOPED_TRACE(c.Name);
    // The previous case left a file or a folder at File, so each case starts from nothing.
    fs::remove_all(File);
    if (c.Folder) {
      fs::create_directories(File);
    } else {
      Store(broken);
    }
    const ToolRun run = Tool("settings");
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Out,
              "BackType=1\nBackPic=\nWaveSize=30\nWaveStartY=40\nFrameCount=12\nSndBird=1\n"
              "RandomPlay=0\nBackInterval=5\nBackStretch=1\n");
    // Compares the message only up to the end of the fault text; the tail is checked on its own
    // below.
    EXPECT_EQ(run.Err.substr(0, run.Err.find(c.Fault) + c.Fault.size()),
              "The settings file \"" + File.string() + "\" cannot be read: " + c.Fault);
    EXPECT_TRUE(run.Err.ends_with("; the default settings are used\n")) << run.Err;
    // The whole report is a single line.
    EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1);
    // A broken store is left as it was, not overwritten with defaults.
    if (!c.Folder) EXPECT_EQ(ReadBytes(File), broken);
  }
}

// A value of the wrong type is not recovered from: the exit code is 1 and standard error holds
// only the message.
TEST_F(SettingsCommand, WrongTypeIsAnError) {
  Store("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\software\\corvanta\\Lumenmere]\n"
        "\"BackType\"=\"3\"\n");
  const ToolRun run = Tool("settings");
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Err, "Invalid data type for 'BackType'\n");
}

// Exit code 2 marks usage errors, both an unknown command and any argument after settings.
TEST_F(SettingsCommand, UnknownCommandOrArgumentsAreUsageErrors) {
  EXPECT_EQ(Tool("paint").ExitCode, 2);
  EXPECT_EQ(Tool("settings extra").ExitCode, 2);
  const ToolRun help = Tool("help");
  EXPECT_EQ(help.ExitCode, 0);
  EXPECT_NE(help.Out.find("settings"), std::string::npos);
}

}  // namespace
