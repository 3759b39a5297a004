#pragma once
#include <csignal>
#include <functional>
#include <thread>
#include <vector>

namespace platform {

class WindowSystem;

// Turns process signals into calls on the main thread's message loop. A signal handler may do
// almost nothing safely, so it only writes the signal's number into a pipe; a small thread
// reads it and posts the handler to the loop (PostCall). One watch at a time per process.
class SignalWatch {
 public:
  using Handler = std::function<void(int signal)>;

  // From now on the signals run the handler instead of their previous action.
  SignalWatch(WindowSystem& windows, const std::vector<int>& signals, Handler handler);
  // The previous action of every signal comes back; a call already posted still runs.
  ~SignalWatch();
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

 private:
  void Read();

  WindowSystem& Target;
  Handler OnSignal;
  std::vector<int> Signals;
  std::vector<struct sigaction> Previous;
  int ReadEnd = -1;
  int WriteEnd = -1;
  std::thread Reader;
};

}  // namespace platform
