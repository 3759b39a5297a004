#pragma once
// An X display of the test's own in front of the test server: it refuses the connections a
// test names, closing them before the server's greeting as a resetting X server does, and
// passes the others on to the test server.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

class RefusingDisplay {
 public:
  // `refuse` is asked with the number of each new connection, counted from 1; `server` is
  // the display the others go to (empty: none, every connection is refused).
  RefusingDisplay(std::function<bool(int)> refuse, const std::string& server) : Refuse(std::move(refuse)) {
    if (!server.empty()) ServerPath = SocketPath(std::stoi(server.substr(server.find(':') + 1)));
    if (pipe(Stop) != 0) return;
    // Claimed as X servers claim a display number: by its lock file.
    for (int number = 240; number < 300 && Number < 0; ++number) {
      const int lock = open(LockPath(number).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0444);
      if (lock < 0) continue;
      const std::string pid = std::to_string(getpid());
      const std::string text = std::string(10 - pid.size(), ' ') + pid + "\n";
      (void)!write(lock, text.data(), text.size());
      close(lock);
      Number = number;
    }
    if (Number < 0) return;
    mkdir("/tmp/.X11-unix", 01777);  // there already when any X server runs
    Listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = Address(SocketPath(Number));
    unlink(address.sun_path);  // a stale socket of a server long gone
    if (bind(Listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(Listener, 16) != 0) {
      return;
    }
    Accepting = std::thread([this] { Accept(); });
  }
  ~RefusingDisplay() {
    if (Stop[1] >= 0) (void)!write(Stop[1], "x", 1);  // never read: every waiting thread wakes
    if (Accepting.joinable()) Accepting.join();
    for (std::thread& relay : Relays) relay.join();
    if (Listener >= 0) close(Listener);
    if (Number >= 0) {
      unlink(SocketPath(Number).c_str());
      unlink(LockPath(Number).c_str());
    }
    for (int fd : Stop) {
      if (fd >= 0) close(fd);
    }
  }

  bool Ok() const { return Accepting.joinable(); }
  std::string Name() const { return ":" + std::to_string(Number); }
  int Connections() const { return Count; }

 private:
  static std::string SocketPath(int number) { return "/tmp/.X11-unix/X" + std::to_string(number); }
  static std::string LockPath(int number) { return "/tmp/.X" + std::to_string(number) + "-lock"; }
  static sockaddr_un Address(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    return address;
  }

  // Waits until `fd` can be read; false when the display is being taken down.
  bool Wait(int fd) {
    pollfd fds[] = {{fd, POLLIN, 0}, {Stop[0], POLLIN, 0}};
    return poll(fds, 2, -1) > 0 && !(fds[1].revents & POLLIN);
  }

  void Accept() {
    while (Wait(Listener)) {
      const int client = accept4(Listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      if (Refuse(++Count) || ServerPath.empty()) {
        close(client);
        continue;
      }
      const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      const sockaddr_un address = Address(ServerPath);
      if (connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(server);
        close(client);
        continue;
      }
      Relays.emplace_back([this, client, server] { Relay(client, server); });
    }
  }

  // Passes bytes both ways until either side closes, with the file descriptors that ride
  // along (Qt hands the server its shared memory that way).
  void Relay(int client, int server) {
    for (bool open = true; open;) {
      pollfd fds[] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {Stop[0], POLLIN, 0}};
      if (poll(fds, 3, -1) <= 0 || (fds[2].revents & POLLIN)) break;
      for (int side = 0; side < 2 && open; ++side) {
        if (fds[side].revents) open = Pass(fds[side].fd, fds[1 - side].fd);
      }
    }
    close(client);
    close(server);
  }

  static bool Pass(int from, int to) {
    char buffer[65536];
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 16)];
    iovec data{buffer, sizeof buffer};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t n = recvmsg(from, &message, MSG_CMSG_CLOEXEC);
    if (n <= 0) return false;
    std::vector<int> passed;  // received into this process too: closed once sent on
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
      if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
      const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      for (size_t i = 0; i < count; ++i) {
        int fd = -1;
        std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
        passed.push_back(fd);
      }
    }
    if (message.msg_controllen == 0) message.msg_control = nullptr;
    bool sent = true;
    // The descriptors go with the first bytes; a short send finishes without them.
    for (size_t done = 0; sent && done < size_t(n);) {
      data.iov_base = buffer + done;
      data.iov_len = size_t(n) - done;
      const ssize_t m = sendmsg(to, &message, MSG_NOSIGNAL);  // a closed peer is no signal
      sent = m > 0;
      if (sent) done += size_t(m);
      message.msg_control = nullptr;
      message.msg_controllen = 0;
    }
    for (int fd : passed) close(fd);
    return sent;
  }

  std::function<bool(int)> Refuse;
  std::string ServerPath;
  int Stop[2] = {-1, -1};
  int Number = -1;
  int Listener = -1;
  std::atomic<int> Count = 0;
  std::thread Accepting;
  std::vector<std::thread> Relays;  // touched by the accepting thread only, until it is joined
};

}  // namespace e2e
