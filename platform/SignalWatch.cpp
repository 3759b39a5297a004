#include "platform/SignalWatch.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/Exception.h"
#include "platform/WindowSystem.h"

namespace platform {
namespace {

// The pipe's writing end for the handler; -1 while no watch exists.
std::atomic<int> HandlerPipe{-1};

// A stop request on the pipe: no signal has the number 0.
constexpr unsigned char kStop = 0;

extern "C" void ForwardSignal(int signal) {
  const int savedErrno = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  // The writing end does not block: with the pipe full, the signal is one of many anyway.
  if (const int fd = HandlerPipe.load(); fd >= 0) (void)!write(fd, &number, 1);
  errno = savedErrno;
}

}  // namespace

SignalWatch::SignalWatch(WindowSystem& windows, const std::vector<int>& signals, Handler handler)
    : Target(windows), OnSignal(std::move(handler)), Signals(signals) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) throw Exception(Format("Signal pipe cannot be made: %s", std::strerror(errno)));
  ReadEnd = ends[0];
  WriteEnd = ends[1];
  fcntl(WriteEnd, F_SETFL, fcntl(WriteEnd, F_GETFL) | O_NONBLOCK);
  int expected = -1;
  if (!HandlerPipe.compare_exchange_strong(expected, WriteEnd)) {
    close(ReadEnd);
    close(WriteEnd);
    throw Exception("Signals are watched already");
  }
  Reader = std::thread([this] { Read(); });
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = ForwardSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // reads and waits of the program go on undisturbed
  Previous.resize(Signals.size());
  for (size_t i = 0; i < Signals.size(); ++i) sigaction(Signals[i], &action, &Previous[i]);
}

SignalWatch::~SignalWatch() {
  for (size_t i = 0; i < Signals.size(); ++i) sigaction(Signals[i], &Previous[i], nullptr);
  HandlerPipe.store(-1);
  // The stop byte may not fit into a pipe full of signals: wait for room.
  const int flags = fcntl(WriteEnd, F_GETFL);
  fcntl(WriteEnd, F_SETFL, flags & ~O_NONBLOCK);
  while (write(WriteEnd, &kStop, 1) < 0 && errno == EINTR) {
  }
  Reader.join();
  close(ReadEnd);
  close(WriteEnd);
}

void SignalWatch::Read() {
  for (;;) {
    unsigned char number = kStop;
    const ssize_t got = read(ReadEnd, &number, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || number == kStop) return;
    Target.PostCall([handler = OnSignal, signal = int(number)] { handler(signal); });
  }
}

}  // namespace platform
