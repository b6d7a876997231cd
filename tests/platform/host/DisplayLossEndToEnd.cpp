// The program when the X server under it goes away (the user logs out with the game open, the
// server crashes, an ssh -X session drops), or when another client destroys its window (a window
// manager's kill, xdotool windowclose): it must end at once, with one line on standard error and
// a failure status; not die of a signal, not hang, and leave no sanitizer report.
//
//   DisplayLossEndToEnd <Xvfb> <program> <assets folder> <runs> server|window
//
// Every run starts a virtual display of its own, starts the program on it and then kills the
// server or destroys the program's window from a connection of its own: every other run as soon
// as the window appears (while the game still loads), the others once the game's frames show,
// each a little later into its frame than the one before.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "ProgramWindow.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Generous, for a sanitizer build on a loaded machine; a run that keeps to them takes seconds.
constexpr auto kServerDeadline = seconds(20);
constexpr auto kWindowDeadline = seconds(60);
constexpr auto kFramesDeadline = seconds(60);
// How long the program may take to end once the server is gone: it has a thread blocked on the
// display at any moment, so it learns of the loss at once.
constexpr auto kEndDeadline = seconds(20);

void Nap() { std::this_thread::sleep_for(milliseconds(50)); }

// A virtual X server that the test may kill; it chooses a free display number itself.
class VirtualDisplay {
 public:
  explicit VirtualDisplay(const char* xvfb) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      const int quiet = open("/dev/null", O_WRONLY);
      dup2(quiet, STDOUT_FILENO);
      dup2(quiet, STDERR_FILENO);
      const std::string fd = std::to_string(ready[1]);
      execl(xvfb, xvfb, "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten",
            "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(ready[1]);
    // The server writes its display number once it takes connections.
    std::string number;
    for (const auto deadline = Clock::now() + kServerDeadline; Clock::now() < deadline;) {
      pollfd wait{ready[0], POLLIN, 0};
      if (poll(&wait, 1, 100) <= 0) continue;
      char c = 0;
      if (read(ready[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    close(ready[0]);
    if (!number.empty()) name_ = ":" + number;
  }
  ~VirtualDisplay() { Kill(); }
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  // Empty when the server did not start.
  const std::string& Name() const { return name_; }
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// The program on the given display, its standard error kept in a file.
class Program {
 public:
  Program(const char* path, const char* assets, const std::string& display) {
    char stderrPath[] = "/tmp/display-loss-XXXXXX";
    const int stderrFile = mkstemp(stderrPath);
    if (stderrFile < 0) return;
    stderrPath_ = stderrPath;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(stderrFile, STDERR_FILENO);
      setenv("DISPLAY", display.c_str(), 1);
      setenv("ORVALIS_HOST", "sdl", 1);
      if (chdir(assets) != 0) _exit(126);
      execl(path, path, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(stderrFile);
  }
  ~Program() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (!stderrPath_.empty()) unlink(stderrPath_.c_str());
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  pid_t Pid() const { return pid_; }
  // The wait status once the program has ended.
  std::optional<int> Ended() {
    int status = 0;
    if (!status_ && pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
    return status_;
  }
  std::string Said() const {
    std::ifstream file(stderrPath_);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }

 private:
  pid_t pid_ = -1;
  std::string stderrPath_;
  std::optional<int> status_;
};

// Whether anything but black is on the screen: the game's frames, since the window is black
// until the first one.
bool SomethingShown(Display* display) {
  Picture picture;
  if (!TakePicture(display, picture)) return false;
  for (uint32_t pixel : picture.pixels)
    if (pixel != 0) return true;
  return false;
}

// Waits for `seen` on a connection of its own to the display; false once the deadline passes or
// the program has ended.
template <typename Seen>
bool Await(const std::string& displayName, Program& program, Clock::duration timeout, Seen seen) {
  Display* display = XOpenDisplay(displayName.c_str());
  if (!display) return false;
  bool found = false;
  for (const auto deadline = Clock::now() + timeout;
       !found && Clock::now() < deadline && !program.Ended(); Nap())
    found = seen(display);
  // Closed before the server goes, or this process would end with it.
  XCloseDisplay(display);
  return found;
}

// What the program is cut off from while it runs.
enum class Cut { kServer, kWindow };

// Destroys the program's window from a connection of its own, as a window manager's kill does;
// false when it has no window.
bool DestroyWindowOf(const std::string& displayName, pid_t pid) {
  Display* display = XOpenDisplay(displayName.c_str());
  if (!display) return false;
  const Window window = WindowOf(display, pid);
  if (window != None) XDestroyWindow(display, window);
  XCloseDisplay(display);
  return window != None;
}

// Whether the program said one line that runs from `start` to `end`.
bool OneLine(const std::string& said, const std::string& start, const std::string& end) {
  return said.starts_with(start) && said.ends_with(end) &&
         std::count(said.begin(), said.end(), '\n') == 1;
}

// What is wrong with one run; empty when nothing is.
std::string Run(const char* xvfb, const char* path, const char* assets, Cut cut, int run) {
  VirtualDisplay server(xvfb);
  if (server.Name().empty()) return "the virtual display did not start";
  Program program(path, assets, server.Name());
  if (program.Pid() <= 0) return "the program did not start";
  const bool early = run % 2 == 0;
  const bool ready =
      Await(server.Name(), program, kWindowDeadline,
            [&](Display* display) { return WindowOf(display, program.Pid()) != None; }) &&
      (early || Await(server.Name(), program, kFramesDeadline, &SomethingShown));
  if (!early) std::this_thread::sleep_for(milliseconds(37 * run));
  if (program.Ended())
    return "the program ended before it was cut off; it said:\n" + program.Said();
  if (!ready) return early ? "no window appeared" : "the game showed no frame";
  if (cut == Cut::kServer)
    server.Kill();
  else if (!DestroyWindowOf(server.Name(), program.Pid()))
    return "the program's window was gone before it was destroyed";

  std::optional<int> status;
  for (const auto deadline = Clock::now() + kEndDeadline; !(status = program.Ended()); Nap())
    if (Clock::now() > deadline) return "the program did not end once it was cut off";
  const std::string said = program.Said();
  const std::string ends = ", so the program ends\n";
  const bool oneLine =
      cut == Cut::kServer
          ? said == "SDL host: the connection to display \"" + server.Name() + "\" was lost" + ends
          : OneLine(said, "SDL host: display \"" + server.Name() + "\" reported X error ", ends);
  std::ostringstream wrong;
  if (WIFSIGNALED(*status))
    wrong << "the program died of signal " << WTERMSIG(*status);
  else if (WEXITSTATUS(*status) == 0)
    wrong << "the program ended with status 0";
  else if (!oneLine)
    wrong << "the program said not just the one line it must";
  if (!wrong.str().empty())
    wrong << " (" << (cut == Cut::kServer ? "server killed" : "window destroyed")
          << (early ? " as the window appeared" : " while it showed frames") << "); it said:\n"
          << said;
  return wrong.str();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string cutName = argc == 6 ? argv[5] : "";
  if (cutName != "server" && cutName != "window") {
    std::fprintf(stderr, "usage: %s <Xvfb> <program> <assets folder> <runs> server|window\n",
                 argv[0]);
    return 2;
  }
  const Cut cut = cutName == "server" ? Cut::kServer : Cut::kWindow;
  XSetErrorHandler(&IgnoreXError);
  const int runs = std::atoi(argv[4]);
  int failed = 0;
  for (int run = 0; run < runs; ++run) {
    const std::string wrong = Run(argv[1], argv[2], argv[3], cut, run);
    if (wrong.empty()) continue;
    std::fprintf(stderr, "FAILED run %d: %s\n", run + 1, wrong.c_str());
    ++failed;
  }
  if (failed) return 1;
  std::printf("each of %d runs ended at once with one line and a failure status\n", runs);
  return 0;
}
