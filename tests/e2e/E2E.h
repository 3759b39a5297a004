#pragma once
// Helpers for the end-to-end tests: the real program in a child process on the test X
// server, real input through xdotool, and the screen read back through the X server.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace e2e {

using namespace std::chrono_literals;

// Desktop colours no picture of a lake is made of: where they go, the program has drawn.
constexpr uint32_t kMagenta = 0xFF00FF;
constexpr uint32_t kGreen = 0x00FF00;
constexpr auto kStartLimit = 20s;  // the machine may be busy building
constexpr auto kEndLimit = 10s;

// The display test.sh started for these tests, or empty.
inline std::string Display() {
  const char* display = std::getenv("LUMENMERE_E2E_DISPLAY");
  return display ? display : "";
}

#define LUMENMERE_NEED_DISPLAY()                                                   \
  do {                                                                             \
    if (e2e::Display().empty()) GTEST_SKIP() << "LUMENMERE_E2E_DISPLAY is not set"; \
  } while (0)

// Polls until the condition holds or the time is up; the time only bounds the wait.
inline bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lumenmere-e2e-XXXXXX").string();
    Dir = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(Dir, ignored);
  }
  const std::filesystem::path& Path() const { return Dir; }

 private:
  std::filesystem::path Dir;
};

// A child process with its own settings folder, its output kept in files.
class Process {
 public:
  // `extraEnv` is set last, so it may also name another settings folder.
  explicit Process(const std::vector<std::string>& args,
                   const std::map<std::string, std::string>& extraEnv = {}) {
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      const size_t eq = entry.find('=');
      if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    env["DISPLAY"] = Display();
    env["XDG_CONFIG_HOME"] = (Home.Path() / "config").string();
    for (const auto& [k, v] : extraEnv) env[k] = v;
    std::vector<std::string> envText;
    for (const auto& [k, v] : env) envText.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (std::string& s : envText) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argText = args;
    std::vector<char*> argv;
    for (std::string& s : argText) argv.push_back(s.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, (Home.Path() / "stdout").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, (Home.Path() / "stderr").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawn(&Pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) Pid = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Process() { Kill(); }

  bool Started() const { return Pid > 0; }
  pid_t Id() const { return Pid; }
  bool Running() {
    Reap(false);
    return Pid > 0 && !Status;
  }
  // The exit status, or nothing when the process is still running at the end of the limit.
  std::optional<int> WaitExit(std::chrono::milliseconds limit) {
    WaitFor([&] { return !Running(); }, limit);
    return Status;
  }
  void Terminate() { Signal(SIGTERM); }
  void Signal(int signal) {
    if (Running()) kill(Pid, signal);
  }
  void Kill() {
    if (Running()) {
      kill(Pid, SIGKILL);
      Reap(true);
    }
  }
  std::string Stdout() const { return ReadFile(Home.Path() / "stdout"); }
  std::string Stderr() const { return ReadFile(Home.Path() / "stderr"); }

 private:
  void Reap(bool block) {
    if (Pid <= 0 || Status) return;
    int raw = 0;
    if (waitpid(Pid, &raw, block ? 0 : WNOHANG) == Pid) {
      Status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    }
  }

  TempDir Home;
  pid_t Pid = -1;
  std::optional<int> Status;
};

// A connection to the test display; it has an error when the display kept refusing. The
// server resets itself when its last client leaves and refuses connections for a moment
// while it does: a refused connection is tried again for a while.
inline xcb_connection_t* Connect() {
  xcb_connection_t* connection = nullptr;
  WaitFor([&] {
    if (connection) xcb_disconnect(connection);
    connection = xcb_connect(Display().c_str(), nullptr);
    return xcb_connection_has_error(connection) == 0;
  }, 10s);
  return connection;
}

// Runs a command of the X tools on the test display; its output, or nothing on failure.
inline std::optional<std::string> XTool(const std::string& command) {
  // Held while the tool runs, so the server cannot reset while the tool connects.
  const std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> hold(Connect(), xcb_disconnect);
  const std::string line = "DISPLAY=" + Display() + " " + command + " 2>/dev/null";
  FILE* pipe = popen(line.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string out;
  char buffer[256];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  const int status = pclose(pipe);
  if (status != 0) return std::nullopt;
  return out;
}

// Visible windows whose title is exactly `title`.
inline std::vector<uint32_t> WindowsTitled(const std::string& title) {
  std::vector<uint32_t> ids;
  const auto out = XTool("xdotool search --onlyvisible --name '^" + title + "$'");
  if (!out) return ids;
  std::istringstream lines(*out);
  for (uint32_t id; lines >> id;) ids.push_back(id);
  return ids;
}

// A connection of the test's own to the X server.
class X {
 public:
  X() : Connection(Connect()) {
    if (Ok()) Screen = xcb_setup_roots_iterator(xcb_get_setup(Connection)).data;
  }
  ~X() { xcb_disconnect(Connection); }
  bool Ok() const { return xcb_connection_has_error(Connection) == 0; }
  uint32_t Root() const { return Screen->root; }

  // A plain window of another program, filled with one colour.
  uint32_t MakeWindow(int16_t x, int16_t y, uint16_t width, uint16_t height, uint32_t rgb) {
    const uint32_t id = xcb_generate_id(Connection);
    const uint32_t values[] = {rgb, 1 /* override redirect: placed exactly */};
    xcb_create_window(Connection, XCB_COPY_FROM_PARENT, id, Root(), x, y, width, height, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, Screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(Connection, id);
    xcb_flush(Connection);
    return id;
  }
  // A desktop's panel along the top of the screen: a window the window manager keeps above
  // ordinary windows, with the rows it covers reserved for it.
  uint32_t MakePanel(uint16_t height, uint32_t rgb) {
    const uint32_t id = xcb_generate_id(Connection);
    const uint16_t width = Screen->width_in_pixels;
    xcb_create_window(Connection, XCB_COPY_FROM_PARENT, id, Root(), 0, 0, width, height, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, Screen->root_visual, XCB_CW_BACK_PIXEL, &rgb);
    const uint32_t dock = Atom("_NET_WM_WINDOW_TYPE_DOCK");
    xcb_change_property(Connection, XCB_PROP_MODE_REPLACE, id, Atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1,
                        &dock);
    const uint32_t strut[12] = {0, 0, height, 0, 0, 0, 0, 0, 0, uint32_t(width - 1), 0, 0};
    xcb_change_property(Connection, XCB_PROP_MODE_REPLACE, id, Atom("_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL,
                        32, 12, strut);
    xcb_change_property(Connection, XCB_PROP_MODE_REPLACE, id, Atom("_NET_WM_STRUT"), XCB_ATOM_CARDINAL, 32, 4,
                        strut);
    // Placed by the program (USPosition, USSize), not by the window manager's policy.
    uint32_t hints[18] = {1 | 2, 0, 0, width, height};
    xcb_change_property(Connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32,
                        18, hints);
    xcb_map_window(Connection, id);
    xcb_flush(Connection);
    return id;
  }
  // Asks for the window to be raised, as a panel does when it shows something new.
  void RaiseWindow(uint32_t id) {
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(Connection, id, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_flush(Connection);
  }
  // Whether a window manager that follows the desktop conventions runs on the display.
  bool WindowManagerRuns() {
    auto* reply = xcb_get_property_reply(
        Connection, xcb_get_property(Connection, 0, Root(), Atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1),
        nullptr);
    const bool runs = reply && xcb_get_property_value_length(reply) == 4;
    free(reply);
    return runs;
  }
  // Whether a window manager has taken the window into a frame of its own.
  bool Framed(uint32_t id) {
    auto* reply = xcb_query_tree_reply(Connection, xcb_query_tree(Connection, id), nullptr);
    const bool framed = reply && reply->parent != Root();
    free(reply);
    return framed;
  }
  // A window-valued property, as a desktop marks its virtual root with __SWM_VROOT.
  void SetWindowProperty(uint32_t id, const std::string& name, uint32_t value) {
    const uint32_t atom = Atom(name);
    if (atom == XCB_ATOM_NONE) return;
    xcb_change_property(Connection, XCB_PROP_MODE_REPLACE, id, atom, XCB_ATOM_WINDOW, 32, 1, &value);
    xcb_flush(Connection);
  }
  std::vector<uint32_t> Children(uint32_t id) {
    std::vector<uint32_t> children;
    auto* tree = xcb_query_tree_reply(Connection, xcb_query_tree(Connection, id), nullptr);
    if (!tree) return children;
    const xcb_window_t* first = xcb_query_tree_children(tree);
    children.assign(first, first + xcb_query_tree_children_length(tree));
    free(tree);
    return children;
  }
  void DestroyWindow(uint32_t id) {
    xcb_destroy_window(Connection, id);
    xcb_flush(Connection);
  }
  void SetRootColour(uint32_t rgb) {
    xcb_change_window_attributes(Connection, Root(), XCB_CW_BACK_PIXEL, &rgb);
    xcb_clear_area(Connection, 0, Root(), 0, 0, 0, 0);
    xcb_flush(Connection);
  }
  // The colour on screen at a point, 0xRRGGBB.
  std::optional<uint32_t> Pixel(int16_t x, int16_t y) {
    auto* image = xcb_get_image_reply(
        Connection, xcb_get_image(Connection, XCB_IMAGE_FORMAT_Z_PIXMAP, Root(), x, y, 1, 1, ~0u), nullptr);
    if (!image) return std::nullopt;
    std::optional<uint32_t> rgb;
    if (xcb_get_image_data_length(image) >= 4) {
      const uint8_t* p = xcb_get_image_data(image);
      rgb = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    }
    free(image);
    return rgb;
  }

 private:
  uint32_t Atom(const std::string& name) {
    auto* reply = xcb_intern_atom_reply(
        Connection, xcb_intern_atom(Connection, 0, uint16_t(name.size()), name.data()), nullptr);
    const uint32_t atom = reply ? reply->atom : XCB_ATOM_NONE;
    free(reply);
    return atom;
  }

  xcb_connection_t* Connection = nullptr;
  xcb_screen_t* Screen = nullptr;
};

}  // namespace e2e
