/*
 * Tests the file-backed settings store against real files in a fresh temporary folder for each
 * test. Covered are making the folder and file, values passing between separate store instances,
 * keeping unknown content and the existing key spelling, and reporting broken or unreadable files
 * without overwriting them. Also covered are setting a damaged file aside and saving through a
 * temporary file and a rename. A fault hook throws or exits at chosen write steps, and forked
 * processes check crashes and concurrent writers. Results are checked by parsing the file back
 * with RegistryTree::Parse.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <fstream>
#include <ostream>
#include <sstream>
#include <system_error>

#include "platform/Registry.h"

using namespace platform;
namespace fs = std::filesystem;

namespace platform {
// Test names show the step, not the bytes of the enumeration.
void PrintTo(FileRegistry::WriteStep step, std::ostream* os) {
  // Indexed by the step's integer value, so the entries must stay in the same order as the
  // enumerators of WriteStep.
  static const char* const names[] = {"Locked", "TempPartlyWritten", "TempSynced", "Renamed"};
  *os << names[static_cast<int>(step)];
}
}  // namespace platform

namespace {

// The key as the program passes it, relative to the current user and in mixed case;
// CurrentUserPath turns it into the full section name used in the file.
const char* const kKey = "software\\corvanta\\Lumenmere";

// Reads the whole file as raw bytes, so line endings and byte-order marks are compared exactly;
// when nothing can be read the result is an empty string.
std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Makes the parent folders first, so a test can plant a file before any store has made its folder.
void WriteBytes(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Sorted so that comparisons do not depend on the order the directory is listed in.
std::vector<std::string> FolderEntries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class RegistryFile : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the X's in place, so pattern afterwards holds the name of the folder it
    // made; each test gets a root of its own.
    char pattern[] = "/tmp/lumenmere-registry-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    Root = pattern;
    // Neither folder above the file exists yet, so tests can check what the store creates and with
    // which permissions.
    File = Root / "config" / "lumenmere" / "user.reg";
  }
  // Removes the whole tree, including lock files and any leftovers from failed writes.
  void TearDown() override { fs::remove_all(Root); }

  // Parses what is actually on disk, independent of anything a store instance holds in memory.
  RegistryTree OnDisk() const { return RegistryTree::Parse(ReadBytes(File), File); }

  fs::path Root;
  fs::path File;
};

TEST_F(RegistryFile, FirstKeyCreatesFolderAndFile) {
  FileRegistry store(File);
  // Asking about a key in a missing file answers false, and the next line shows it makes no folder
  // either.
  EXPECT_FALSE(store.KeyExists(kKey));
  EXPECT_FALSE(fs::exists(File.parent_path()));
  // Creating a nested key writes a section for every ancestor, each followed by a blank line, with
  // LF line endings after the header.
  ASSERT_TRUE(store.CreateKey(kKey));
  EXPECT_EQ(ReadBytes(File),
            "Windows Registry Editor Version 5.00\n\n"
            "[HKEY_CURRENT_USER\\software]\n\n"
            "[HKEY_CURRENT_USER\\software\\corvanta]\n\n"
            "[HKEY_CURRENT_USER\\software\\corvanta\\Lumenmere]\n\n");
  // The folder is made readable, writable and searchable by its owner only, with no group or other
  // bits.
  EXPECT_EQ(fs::status(File.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
  // Key lookups ignore case.
  EXPECT_TRUE(store.KeyExists("SOFTWARE\\CORVANTA\\lumenmere"));
}

TEST_F(RegistryFile, ValuesReachTheFileAndOtherReaders) {
  FileRegistry writer(File);
  ASSERT_TRUE(writer.CreateKey(kKey));
  ASSERT_TRUE(writer.SetValue(kKey, "FrameCount", RegValue::Dword(12)));
  ASSERT_TRUE(writer.SetValue(kKey, "BackPic", RegValue::Text("C:\\a.jpg;b.jpg")));
  const std::string text = ReadBytes(File);
  // A DWORD is written as eight lowercase hex digits (12 becomes 0000000c), and each backslash in
  // a string is doubled in the file.
  EXPECT_NE(text.find("\n\"FrameCount\"=dword:0000000c\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n\"BackPic\"=\"C:\\\\a.jpg;b.jpg\"\n"), std::string::npos) << text;

  FileRegistry reader(File);
  // Value names are also matched without regard to case.
  EXPECT_EQ(reader.QueryValue(kKey, "framecount"), RegValue::Dword(12));
  // A reader notices a later change made by someone else.
  ASSERT_TRUE(writer.SetValue(kKey, "FrameCount", RegValue::Dword(13)));
  // The reader sees 13 without being reopened, so a query goes back to the file rather than to a
  // copy taken at first read.
  EXPECT_EQ(reader.QueryValue(kKey, "FrameCount"), RegValue::Dword(13));
  // Setting a value under a key that does not exist fails instead of creating the key.
  EXPECT_FALSE(writer.SetValue("software\\missing", "x", RegValue::Dword(1)));
}

TEST_F(RegistryFile, UnknownKeysAndValuesSurviveASave) {
  const std::string original =
      "Windows Registry Editor Version 5.00\r\n\r\n"
      "; exported by hand\r\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor]\r\n"
      "\"Installed\"=dword:00000001\r\n\r\n"
      "[HKEY_CURRENT_USER\\Software\\Corvanta\\LUMENMERE]\r\n"
      "\"FrameCount\"=dword:00000005\r\n"
      "\"FutureOption\"=hex(b):01,02,03,04,05,06,07,08\r\n"
      "\"Names\"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n"
      "@=\"kept\"\r\n"
      "\"Folder\"=hex(2):25,00,48,00,4f,00,4d,00,45,00,25,00,00,00\r\n\r\n"
      "[HKEY_CURRENT_USER\\Software\\Corvanta\\LUMENMERE\\Plugins\\Rain]\r\n"
      "\"Drops\"=hex:00,ff\r\n";
  WriteBytes(File, original);
  // The expected tree is the parsed original with the same two changes applied, so equality shows
  // nothing else was dropped or altered.
  RegistryTree expected = RegistryTree::Parse(original, File);
  const std::string fullKey = CurrentUserPath(kKey);
  ASSERT_TRUE(expected.SetValue(fullKey, "FrameCount", RegValue::Dword(30)));
  ASSERT_TRUE(expected.SetValue(fullKey, "BackPic", RegValue::Text("x.jpg")));

  FileRegistry store(File);
  ASSERT_TRUE(store.CreateKey(kKey));
  ASSERT_TRUE(store.SetValue(kKey, "FrameCount", RegValue::Dword(30)));
  ASSERT_TRUE(store.SetValue(kKey, "BackPic", RegValue::Text("x.jpg")));
  EXPECT_EQ(OnDisk(), expected) << ReadBytes(File);
  // The key keeps the spelling it had; no second section appears.
  const std::string text = ReadBytes(File);
  // The saved file uses LF line endings even though the input used CRLF.
  EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Corvanta\\LUMENMERE]\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("Lumenmere]"), std::string::npos) << text;
}

TEST_F(RegistryFile, BrokenFileIsReportedAndNeverOverwritten) {
  const std::string broken =
      "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\software\\corvanta\\Lumenmere]\n"
      "\"FrameCount\"=dword:0000000c\n\"WaveSize\"=dword:zz\n";
  WriteBytes(File, broken);
  FileRegistry store(File);
  try {
    store.KeyExists(kKey);
    FAIL() << "a broken file was read";
  } catch (const ERegistryFileError& error) {
    EXPECT_EQ(error.Line(), 5);
    EXPECT_NE(std::string(error.what()).find(File.string()), std::string::npos) << error.what();
  }
  try {
    // A write reads and parses the file first, so a broken file throws here instead of being
    // replaced.
    store.SetValue(kKey, "FrameCount", RegValue::Dword(1));
    FAIL() << "a broken file was written";
  } catch (const ERegistryFileError& error) {
    const std::string message = error.what();
    EXPECT_NE(message.find(File.string()), std::string::npos) << message;
    EXPECT_NE(message.find("line 5:"), std::string::npos) << message;
    EXPECT_NE(message.find("nothing was saved"), std::string::npos) << message;
  }
  EXPECT_EQ(ReadBytes(File), broken);
}

TEST_F(RegistryFile, UnreadableFileIsReported) {
  struct Case {
    const char* Name;
    std::function<void(const fs::path&)> Make;
    const char* Reason;
  };
  // Each case puts something other than a readable regular file at the settings path; the message
  // gives the path and a reason.
  const std::vector<Case> cases = {
      {"folder", [](const fs::path& f) { fs::create_directories(f); }, "Is a directory"},
      // Reading a pipe would wait for a writer for ever.
      {"pipe", [](const fs::path& f) { ASSERT_EQ(mkfifo(f.c_str(), 0600), 0); }, "it is not a regular file"},
      // The memory of the reading process itself fails with an I/O error at offset 0.
      {"I/O error", [](const fs::path& f) { fs::create_symlink("/proc/self/mem", f); }, "Input/output error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case starts from an empty root, because the previous case left its folder, pipe or link
    // at the path.
    fs::remove_all(Root);
    fs::create_directories(File.parent_path());
    c.Make(File);
    FileRegistry store(File);
    try {
      store.KeyExists(kKey);
      ADD_FAILURE() << "no error";
    } catch (const ERegistryFileError& error) {
      EXPECT_EQ(std::string(error.what()),
                "The settings file \"" + File.string() + "\" cannot be read: " + c.Reason);
      EXPECT_EQ(error.Path(), File.string());
    }
  }
}

TEST_F(RegistryFile, DamagedFileIsSetAsideUnderAFreeNameAndAFreshStoreStarts) {
  // dword: with no digits after it makes the file unparsable.
  const std::string broken = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\x]\n\"a\"=dword:\n";
  struct Case {
    const char* Name;
    std::function<void()> Make;
    std::vector<std::string> Taken;  // names beside the file that are already in use
    std::string Aside;               // the name it gets
  };
  // Set-aside names are tried as .damaged, then .damaged.1, .damaged.2 and so on; with the first
  // two taken the file gets .damaged.2.
  const std::vector<Case> cases = {
      {"unparsable", [&] { WriteBytes(File, broken); }, {}, "user.reg.damaged"},
      {"names taken", [&] { WriteBytes(File, broken); }, {"user.reg.damaged", "user.reg.damaged.1"},
       "user.reg.damaged.2"},
      {"folder", [&] { fs::create_directories(File / "inside"); }, {}, "user.reg.damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    fs::remove_all(Root);
    c.Make();
    for (const std::string& taken : c.Taken) WriteBytes(File.parent_path() / taken, "taken " + taken);
    FileRegistry store(File);
    EXPECT_THROW(store.KeyExists(kKey), ERegistryFileError);

    const fs::path aside = File.parent_path() / c.Aside;
    // The call returns the path the damaged file or folder was moved to.
    EXPECT_EQ(store.SetAsideDamaged(), aside.string());
    ASSERT_TRUE(fs::exists(aside));
    if (fs::is_directory(aside)) {
      // A folder in the file's place is moved whole, contents included.
      EXPECT_TRUE(fs::exists(aside / "inside"));
    } else {
      EXPECT_EQ(ReadBytes(aside), broken);
    }
    for (const std::string& taken : c.Taken)
      EXPECT_EQ(ReadBytes(File.parent_path() / taken), "taken " + taken);
    // With the path now free, the following CreateKey starts a fresh store.
    EXPECT_FALSE(fs::exists(File));

    ASSERT_TRUE(store.CreateKey(kKey));
    ASSERT_TRUE(store.SetValue(kKey, "FrameCount", RegValue::Dword(30)));
    EXPECT_EQ(*OnDisk().FindValue(CurrentUserPath(kKey), "FrameCount"), RegValue::Dword(30));
  }
}

TEST_F(RegistryFile, ReadableOrMissingFileIsNotSetAside) {
  FileRegistry store(File);
  // A missing file is not damaged, so nothing is moved and nothing is created.
  EXPECT_EQ(store.SetAsideDamaged(), std::nullopt);
  EXPECT_FALSE(fs::exists(File.parent_path()));  // nothing made for a missing file
  ASSERT_TRUE(store.CreateKey(kKey));
  const std::string good = ReadBytes(File);
  EXPECT_EQ(store.SetAsideDamaged(), std::nullopt);
  EXPECT_EQ(ReadBytes(File), good);
  // After a successful write only the file and its lock file remain.
  EXPECT_EQ(FolderEntries(File.parent_path()), (std::vector<std::string>{"user.reg", "user.reg.lock"}));
}

TEST_F(RegistryFile, FolderThatCannotBeMadeFailsTheCall) {
  // A plain file where a folder is needed means the folder cannot be made; these calls answer
  // false rather than throwing, unlike a broken file.
  WriteBytes(Root / "config", "a file, not a folder");
  FileRegistry store(File);
  EXPECT_FALSE(store.KeyExists(kKey));
  EXPECT_FALSE(store.CreateKey(kKey));
}

TEST_F(RegistryFile, EmptyFileIsAnEmptyStore) {
  // An empty file parses as a store with no keys rather than as an error.
  WriteBytes(File, "");
  FileRegistry store(File);
  EXPECT_FALSE(store.KeyExists(kKey));
  ASSERT_TRUE(store.CreateKey(kKey));
  EXPECT_TRUE(OnDisk().HasKey(CurrentUserPath(kKey)));
}

class RegistryFileFault : public RegistryFile,
                          public testing::WithParamInterface<FileRegistry::WriteStep> {};

TEST_P(RegistryFileFault, FailedWriteLeavesTheOldFile) {
  {
    FileRegistry setup(File);
    ASSERT_TRUE(setup.CreateKey(kKey));
    ASSERT_TRUE(setup.SetValue(kKey, "FrameCount", RegValue::Dword(12)));
  }
  const std::string before = ReadBytes(File);
  const auto entriesBefore = FolderEntries(File.parent_path());

  FileRegistry store(File);
  const FileRegistry::WriteStep failAt = GetParam();
  // The hook is called at each write step; throwing a disk-full error at the chosen step makes
  // that step fail.
  store.SetFaultHook([&](FileRegistry::WriteStep step) {
    if (step == failAt) throw std::system_error(ENOSPC, std::generic_category(), "injected");
  });
  EXPECT_FALSE(store.SetValue(kKey, "FrameCount", RegValue::Dword(99)));
  // Neither the old bytes nor the folder listing change, so no temporary file is left behind.
  EXPECT_EQ(ReadBytes(File), before);
  EXPECT_EQ(FolderEntries(File.parent_path()), entriesBefore);
  // The store itself still answers with the old value after the failed write.
  EXPECT_EQ(store.QueryValue(kKey, "FrameCount"), RegValue::Dword(12));

  // Passing nullptr removes the hook, and the same write then goes through.
  store.SetFaultHook(nullptr);
  EXPECT_TRUE(store.SetValue(kKey, "FrameCount", RegValue::Dword(99)));
  EXPECT_EQ(OnDisk().FindValue(CurrentUserPath(kKey), "FrameCount")->Data, RegValue::Dword(99).Data);
}

// Renamed is left out because by then the new file is already in place; the next test covers it.
INSTANTIATE_TEST_SUITE_P(Steps, RegistryFileFault,
                         testing::Values(FileRegistry::WriteStep::Locked,
                                         FileRegistry::WriteStep::TempPartlyWritten,
                                         FileRegistry::WriteStep::TempSynced));

TEST_F(RegistryFile, FailureAfterTheRenameLeavesTheWholeNewFile) {
  FileRegistry store(File);
  ASSERT_TRUE(store.CreateKey(kKey));
  store.SetFaultHook([](FileRegistry::WriteStep step) {
    if (step == FileRegistry::WriteStep::Renamed)
      throw std::system_error(EIO, std::generic_category(), "injected");
  });
  // The call reports the failure (the change may not be durable), but the file is whole.
  EXPECT_FALSE(store.SetValue(kKey, "FrameCount", RegValue::Dword(7)));
  // The value is on disk even though SetValue answered false.
  EXPECT_EQ(*OnDisk().FindValue(CurrentUserPath(kKey), "FrameCount"), RegValue::Dword(7));
}

using RegistryFileDeathTest = RegistryFile;

TEST_F(RegistryFileDeathTest, CrashWhileWritingLeavesTheOldFile) {
  {
    FileRegistry setup(File);
    ASSERT_TRUE(setup.CreateKey(kKey));
    ASSERT_TRUE(setup.SetValue(kKey, "FrameCount", RegValue::Dword(12)));
  }
  const std::string before = ReadBytes(File);
  EXPECT_EXIT(
      {
        FileRegistry store(File);
        store.SetFaultHook([](FileRegistry::WriteStep step) {
          // _exit ends the child at once without destructors or cleanup, as a crash would, so the
          // partly written temporary file stays.
          if (step == FileRegistry::WriteStep::TempPartlyWritten) _exit(3);
        });
        store.SetValue(kKey, "BackPic", RegValue::Text(std::string(5000, 'x')));
      },
      testing::ExitedWithCode(3), "");
  EXPECT_EQ(ReadBytes(File), before);
  // Three entries: the untouched file, the lock file and the temporary file the child left.
  EXPECT_EQ(FolderEntries(File.parent_path()).size(), 3u);  // file, lock, the dead writer's leftover

  // The next writer clears the leftover.
  FileRegistry store(File);
  // The next successful write removes that leftover, as the listing after it shows.
  ASSERT_TRUE(store.SetValue(kKey, "FrameCount", RegValue::Dword(5)));
  EXPECT_EQ(FolderEntries(File.parent_path()), (std::vector<std::string>{"user.reg", "user.reg.lock"}));
}

TEST_F(RegistryFile, ProcessesSavingAtOnceAllLand) {
  {
    FileRegistry setup(File);
    ASSERT_TRUE(setup.CreateKey(kKey));
  }
  constexpr int kProcesses = 4;
  constexpr int kValues = 25;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    // Each child opens its own store on the same file, so saves from different processes overlap.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      FileRegistry store(File);
      bool ok = true;
      for (int v = 0; v < kValues; ++v)
        ok = store.SetValue(kKey, Format("P%d_%d", p, v), RegValue::Dword(uint32_t(p * 1000 + v))) && ok;
      // _exit keeps the child from running the rest of the test program.
      _exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const RegistryTree tree = OnDisk();
  // All 100 values being present shows that no save replaced the file with a copy missing another
  // process's values.
  EXPECT_EQ(tree.ValueNames(CurrentUserPath(kKey)).size(), size_t(kProcesses * kValues));
  for (int p = 0; p < kProcesses; ++p) {
    for (int v = 0; v < kValues; ++v) {
      const RegValue* value = tree.FindValue(CurrentUserPath(kKey), Format("P%d_%d", p, v));
      ASSERT_NE(value, nullptr) << p << " " << v;
      EXPECT_EQ(*value, RegValue::Dword(uint32_t(p * 1000 + v)));
    }
  }
}

TEST_F(RegistryFile, LinkedFileStaysALink) {
  const fs::path real = Root / "dotfiles" / "user.reg";
  WriteBytes(real, "");
  fs::create_directories(File.parent_path());
  fs::create_symlink(real, File);
  FileRegistry store(File);
  ASSERT_TRUE(store.CreateKey(kKey));
  ASSERT_TRUE(store.SetValue(kKey, "WaveSize", RegValue::Dword(3)));
  // The write goes through the link to its target, and the link itself is not replaced by the new
  // file.
  EXPECT_TRUE(fs::is_symlink(File));
  EXPECT_EQ(RegistryTree::Parse(ReadBytes(real), real).FindValue(CurrentUserPath(kKey), "WaveSize")->Data,
            RegValue::Dword(3).Data);
}

TEST_F(RegistryFile, FileModeIsKept) {
  WriteBytes(File, "");
  fs::permissions(File, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  FileRegistry store(File);
  ASSERT_TRUE(store.CreateKey(kKey));
  // The mode set on the file before the write, owner read/write and group read, is still there
  // afterwards.
  EXPECT_EQ(fs::status(File).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(RegistryFile, ReadsAWindowsExportAndKeepsItWhole) {
  // The folder of test data comes from the environment of the test run.
  const fs::path exported = fs::path(std::getenv("LUMENMERE_TEST_DATA")) / "registry" / "windows-export.reg";
  const std::string bytes = ReadBytes(exported);
  // The file starts with FF FE, the byte-order mark of UTF-16 little-endian.
  ASSERT_EQ(bytes.substr(0, 2), "\xFF\xFE");  // UTF-16 LE with its byte-order mark
  WriteBytes(File, bytes);

  FileRegistry store(File);
  // Values read from the UTF-16 file come back as UTF-8 text.
  EXPECT_EQ(store.QueryValue(kKey, "FrameCount"), RegValue::Dword(20));
  EXPECT_EQ(store.QueryValue(kKey, "BackPic"),
            RegValue::Text("C:\\Users\\\xC3\x85sa\\Pictures\\lake.jpg;"
                           "\"C:\\Users\\\xC3\x85sa\\My Pictures\\fjord \xE6\xB9\x96.jpg\""));
  EXPECT_EQ(store.QueryValue(kKey, "LastFolder"),
            RegValue::Text("%USERPROFILE%\\Pictures\\Holidays \xF0\x9F\x8F\x9E", REG_EXPAND_SZ));
  std::vector<uint8_t> placement(44);
  for (size_t i = 0; i < placement.size(); ++i) placement[i] = uint8_t(i);
  EXPECT_EQ(store.QueryValue(kKey, "WindowPlacement"), RegValue::Bytes(REG_BINARY, placement));
  // An empty value name selects the key's default value, written as @ in the file.
  EXPECT_EQ(store.QueryValue(std::string(kKey) + "\\Recent", ""),
            RegValue::Text("C:\\Users\\\xC3\x85sa\\Pictures"));

  RegistryTree expected = RegistryTree::Parse(bytes, exported);
  ASSERT_TRUE(expected.SetValue(CurrentUserPath(kKey), "WaveSize", RegValue::Dword(1)));
  ASSERT_TRUE(store.SetValue(kKey, "WaveSize", RegValue::Dword(1)));
  EXPECT_EQ(OnDisk(), expected);
  // After the save the file is UTF-8: its first 36 bytes are exactly the header, with no
  // byte-order mark before it.
  EXPECT_EQ(ReadBytes(File).substr(0, 36), "Windows Registry Editor Version 5.00");  // now UTF-8
}

}  // namespace
