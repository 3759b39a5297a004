// What `cmake --install` puts where the desktop's screen-saver hosts look, and xscreensaver's
// description of the saver against the settings dialog and the program's options.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QXmlStreamReader>

#include <cstdio>
#include <functional>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "host/HostOptions.h"
#include "platform/SysUtils.h"
#include "settings/Settings.h"
#include "tests/ProcessFixture.h"
#include "tests/settings/SettingsState.h"

namespace fs = std::filesystem;

namespace {

// The output of a shell command, and whether it succeeded.
std::pair<std::string, bool> Shell(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {out, false};
  char buffer[256];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  return {out, pclose(pipe) == 0};
}

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "lumenmere-install-XXXXXX").string();
    Dir = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(Dir, ignored);
  }
  const fs::path& Path() const { return Dir; }

 private:
  fs::path Dir;
};

// Every file (links included) below a folder, by its path relative to the folder.
std::set<std::string> FilesBelow(const fs::path& root) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_directory()) files.insert(entry.path().lexically_relative(root).string());
  }
  return files;
}

// The build installed under a prefix of its own.
bool Install(const fs::path& prefix, std::string& log) {
  bool installed = false;
  std::tie(log, installed) = Shell(std::string(CMAKE_COMMAND) + " --install " + LUMENMERE_BUILD_DIR +
                                   " --prefix " + prefix.string() + " 2>&1");
  return installed;
}

TEST(InstallTest, PutsEveryFileWhereTheHostsLook) {
  TempDir prefix;
  std::string log;
  ASSERT_TRUE(Install(prefix.Path(), log)) << log;
  const std::set<std::string> expected = {
      "bin/lumenmere",
      "bin/lumenmere-tool",
      "libexec/xscreensaver/lumenmere",
      "libexec/xsecurelock/saver_lumenmere",
      "share/xscreensaver/config/lumenmere.xml",
      "share/man/man6/lumenmere.6.gz",
      "share/man/man1/lumenmere-tool.1.gz",
      "share/applications/lumenmere-settings.desktop",
      "share/icons/hicolor/scalable/apps/lumenmere.svg",
      "share/doc/lumenmere/changelog.gz",
      "share/doc/lumenmere/copyright",
  };
  EXPECT_EQ(FilesBelow(prefix.Path()), expected);

  // xscreensaver's hack is the program itself, by a link that works under any prefix.
  const fs::path hack = prefix.Path() / "libexec/xscreensaver/lumenmere";
  EXPECT_TRUE(fs::is_symlink(hack));
  EXPECT_FALSE(fs::read_symlink(hack).is_absolute());
  EXPECT_TRUE(fs::equivalent(hack, prefix.Path() / "bin/lumenmere"));
  const auto [said, ran] = Shell(hack.string() + " /a");
  EXPECT_TRUE(ran);
  EXPECT_EQ(said, "There is no screen saver password to change on this system.\n");

  for (const char* program : {"bin/lumenmere", "bin/lumenmere-tool", "libexec/xsecurelock/saver_lumenmere"}) {
    SCOPED_TRACE(program);
    struct stat info {};
    ASSERT_EQ(stat((prefix.Path() / program).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0755, 0755u);
  }
  // The module starts the installed program in the host role.
  const auto [text, read] = Shell("cat " + (prefix.Path() / "libexec/xsecurelock/saver_lumenmere").string());
  EXPECT_NE(text.find("exec \"$(dirname \"$0\")/../../bin/lumenmere\" --root"), std::string::npos) << text;

  // The manual pages format without a warning.
  for (const char* page : {"share/man/man6/lumenmere.6.gz", "share/man/man1/lumenmere-tool.1.gz"}) {
    SCOPED_TRACE(page);
    const auto [warnings, formatted] =
        Shell("zcat " + (prefix.Path() / page).string() + " | groff -man -ww -z 2>&1");
    EXPECT_TRUE(formatted);
    EXPECT_EQ(warnings, "");
  }
}

// The Debian package holds what the install puts, under /usr, and lintian finds no error in it.
TEST(DebianPackageTest, HoldsTheInstalledFilesUnderUsrAndPassesLintian) {
  TempDir prefix;
  std::string log;
  ASSERT_TRUE(Install(prefix.Path(), log)) << log;
  TempDir out;
  bool packed = false;
  std::tie(log, packed) = Shell("cd " + std::string(LUMENMERE_BUILD_DIR) + " && cpack -G DEB -B " +
                                out.Path().string() + " 2>&1");
  ASSERT_TRUE(packed) << log;
  const fs::path package = out.Path() / "lumenmere_2.02_amd64.deb";
  ASSERT_TRUE(fs::exists(package)) << log;

  TempDir unpacked;
  ASSERT_TRUE(Shell("dpkg-deb -x " + package.string() + " " + unpacked.Path().string()).second);
  EXPECT_EQ(FilesBelow(unpacked.Path() / "usr"), FilesBelow(prefix.Path()));
  EXPECT_TRUE(fs::is_symlink(unpacked.Path() / "usr/libexec/xscreensaver/lumenmere"));
  // The unpacked program runs.
  const auto [said, ran] = Shell((unpacked.Path() / "usr/bin/lumenmere").string() + " /a");
  EXPECT_TRUE(ran);
  EXPECT_EQ(said, "There is no screen saver password to change on this system.\n");

  const auto [fields, read] = Shell("dpkg-deb -f " + package.string() + " Package Depends Suggests");
  EXPECT_TRUE(read);
  EXPECT_NE(fields.find("Package: lumenmere"), std::string::npos);
  for (const char* library : {"libqt6widgets6", "libopenal1", "libjpeg62-turbo", "libpng16-16", "libxcb1"}) {
    EXPECT_NE(fields.find(library), std::string::npos) << library << " missing from\n" << fields;
  }
  EXPECT_NE(fields.find("Suggests: xscreensaver | xsecurelock"), std::string::npos) << fields;

  // Errors are the lines starting "E: ".
  const auto [report, linted] = Shell("lintian " + package.string() + " 2>&1");
  EXPECT_NE(report.rfind("E: ", 0), 0u) << report;
  EXPECT_EQ(report.find("\nE: "), std::string::npos) << report;
}

// An XML element's attributes by name.
using Attributes = std::map<std::string, std::string>;

Attributes AttributesOf(const QXmlStreamReader& xml) {
  Attributes result;
  for (const QXmlStreamAttribute& a : xml.attributes()) {
    result[a.name().toString().toStdString()] = a.value().toString().toStdString();
  }
  return result;
}

// The elements of xscreensaver's description, in order, with their kind.
std::vector<std::pair<std::string, Attributes>> DescriptionElements() {
  QFile file(QString::fromStdString(std::string(LUMENMERE_SOURCE_DIR) + "/packaging/lumenmere.xml"));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  QXmlStreamReader xml(&file);
  std::vector<std::pair<std::string, Attributes>> elements;
  while (!xml.atEnd()) {
    if (xml.readNext() == QXmlStreamReader::StartElement) {
      elements.emplace_back(xml.name().toString().toStdString(), AttributesOf(xml));
    }
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  return elements;
}

// The dialog's widgets: name -> property -> the text of its value.
std::map<std::string, std::map<std::string, std::string>> DialogProperties() {
  QFile file(QString::fromStdString(std::string(LUMENMERE_SOURCE_DIR) + "/dialog/UMerrowpara.ui"));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  QXmlStreamReader xml(&file);
  std::map<std::string, std::map<std::string, std::string>> widgets;
  std::vector<std::string> open;  // the widgets around the current element
  std::string property;
  while (!xml.atEnd()) {
    const auto token = xml.readNext();
    if (token == QXmlStreamReader::StartElement) {
      if (xml.name() == QLatin1String("widget")) {
        open.push_back(xml.attributes().value("name").toString().toStdString());
      } else if (xml.name() == QLatin1String("property") && !open.empty()) {
        property = xml.attributes().value("name").toString().toStdString();
      } else if (!property.empty() && (xml.name() == QLatin1String("string") || xml.name() == QLatin1String("number"))) {
        widgets[open.back()][property] = xml.readElementText().toStdString();
        property.clear();
      }
    } else if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("widget")) {
      open.pop_back();
    }
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  return widgets;
}

// Applies one option text ("--wave-size 7") as the host role would; returns what it printed.
std::string Apply(const std::string& option) {
  std::vector<std::string> arguments{"lumenmere", "--root"};
  size_t start = 0;
  while (start < option.size()) {
    const size_t blank = option.find(' ', start);
    arguments.push_back(option.substr(start, blank - start));
    start = blank == std::string::npos ? option.size() : blank + 1;
  }
  platform::SetCommandLine(arguments);
  testing::internal::CaptureStderr();
  ApplyHostOptions();
  return testing::internal::GetCapturedStderr();
}

std::string WithValue(std::string arg, int value) {
  arg.replace(arg.find('%'), 1, std::to_string(value));
  return arg;
}

// Each slider is a track bar of the dialog, with its caption, its end labels and its range,
// and the program takes its option over exactly that range.
TEST(XScreenSaverDescriptionTest, SlidersAreTheDialogsTrackBarsAndTheProgramTakesTheirOptions) {
  ProcessFixture<SettingsState> process;
  struct TrackBar {
    const char* Arg;
    const char* Name;
    const char* Caption;
    const char* Low;
    const char* High;
    int32_t TSettings::*Field;
  };
  const TrackBar bars[] = {
      {"--wave-size %", "tbWaveLength", "Label2", "Label15", "Label16", &TSettings::WaveSize},
      {"--frame-count %", "tbWaveNums", "Label6", "Label8", "Label9", &TSettings::FrameCount},
      {"--wave-start-y %", "tbWaveStartY", "Label7", "Label10", "Label11", &TSettings::WaveStartY},
  };
  auto dialog = DialogProperties();
  std::map<std::string, Attributes> sliders;
  for (const auto& [kind, attributes] : DescriptionElements()) {
    if (kind == "number") sliders[attributes.at("arg")] = attributes;
  }
  ASSERT_EQ(sliders.size(), std::size(bars));
  for (const TrackBar& bar : bars) {
    SCOPED_TRACE(bar.Arg);
    ASSERT_TRUE(sliders.count(bar.Arg));
    const Attributes& slider = sliders[bar.Arg];
    EXPECT_EQ(slider.at("type"), "slider");
    EXPECT_EQ(slider.at("_label"), dialog[bar.Caption]["text"]);
    EXPECT_EQ(slider.at("_low-label"), dialog[bar.Low]["text"]);
    EXPECT_EQ(slider.at("_high-label"), dialog[bar.High]["text"]);
    EXPECT_EQ(slider.at("low"), dialog[bar.Name]["minimum"]);
    EXPECT_EQ(slider.at("high"), dialog[bar.Name]["maximum"]);
    // The default is the first-run value, so that an untouched slider passes nothing.
    EXPECT_EQ(std::stoi(slider.at("default")), TSettings{}.*bar.Field);

    const int low = std::stoi(slider.at("low"));
    const int high = std::stoi(slider.at("high"));
    for (int value : {low, high}) {
      Settings = TSettings{};
      EXPECT_EQ(Apply(WithValue(bar.Arg, value)), "");
      EXPECT_EQ(Settings.*bar.Field, value);
    }
    for (int value : {low - 1, high + 1}) {
      Settings = TSettings{};
      EXPECT_NE(Apply(WithValue(bar.Arg, value)), "");
      EXPECT_EQ(Settings.*bar.Field, TSettings{}.*bar.Field);
    }
  }
}

// The switch and the background choice carry the dialog's captions and options the program takes.
TEST(XScreenSaverDescriptionTest, SwitchAndBackgroundChoiceAreTheDialogsAndTheProgramTakesThem) {
  ProcessFixture<SettingsState> process;
  auto dialog = DialogProperties();
  struct Choice {
    const char* Control;  // the dialog's control with the same caption
    const char* Arg;
    std::function<bool()> Applied;
  };
  const Choice choices[] = {
      {"cbBird", "--no-bird-sound", [] { return !Settings.SndBird; }},
      {"rbDefault", "--background default", [] { return Settings.BackType == TBackType::Default; }},
      {"rbDesk", "--background desktop", [] { return Settings.BackType == TBackType::Desktop; }},
      {"rbUser", "--background pictures", [] { return Settings.BackType == TBackType::UserPictures; }},
  };
  std::map<std::string, Attributes> byLabel;
  for (const auto& [kind, attributes] : DescriptionElements()) {
    if ((kind == "boolean" || kind == "option") && attributes.count("_label")) {
      byLabel[attributes.at("_label")] = attributes;
    }
  }
  for (const Choice& choice : choices) {
    SCOPED_TRACE(choice.Control);
    const std::string caption = dialog[choice.Control]["text"];
    ASSERT_TRUE(byLabel.count(caption)) << caption;
    const Attributes& element = byLabel[caption];
    const std::string arg = element.count("arg-set") ? element.at("arg-set") : element.at("arg-unset");
    EXPECT_EQ(arg, choice.Arg);
    Settings = TSettings{};
    Settings.BackType = TBackType(0);  // none of the three, so that every choice shows
    EXPECT_EQ(Apply(arg), "");
    EXPECT_TRUE(choice.Applied());
  }
}

}  // namespace
