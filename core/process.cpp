#include "core/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "core/control.hpp"
#include "core/socket.hpp"
#include "core/text.hpp"

extern char** environ;

namespace orvik {
namespace {

struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(Fd&& o) noexcept : fd(std::exchange(o.fd, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    reset();
    fd = std::exchange(o.fd, -1);
    return *this;
  }
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
};

// What the child is waited on with: a thread that reaps it (the only one that does) and then says
// so through a pipe, which the loop below polls with the child's output.
class Exit {
 public:
  explicit Exit(pid_t pid) : pid_(pid) {}
  ~Exit() {
    if (waiter_.joinable()) waiter_.join();
  }
  bool Watch() {
    int fds[2];
    if (MakePipe(fds) != 0) return false;
    read_ = Fd(fds[0]);
    write_ = Fd(fds[1]);
    waiter_ = std::thread([this] {
      while (::waitpid(pid_, &status_, 0) != pid_ && errno == EINTR) {}
      (void)!::write(write_.fd, "x", 1);
    });
    return true;
  }
  int EndedFd() const { return read_.fd; }  // readable once the child has ended
  // Whether the child has ended within `limit`.
  bool Wait(std::chrono::milliseconds limit) {
    pollfd p{read_.fd, POLLIN, 0};
    for (auto until = std::chrono::steady_clock::now() + limit;;) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      const int n = ::poll(&p, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
      if (n > 0) return true;
      if (n == 0 || errno != EINTR) return false;
    }
  }
  // Once it has ended: its wait status.
  int Status() {
    waiter_.join();
    return status_;
  }

 private:
  pid_t pid_;
  int status_ = 0;
  Fd read_, write_;
  std::thread waiter_;
};

// What a child's output has come to, read until the child ends (then, for a short while, what is
// still in the pipe: a helper it left behind may hold the pipe open for ever) or until `wake`
// becomes readable (a stop): the first `cap` bytes kept, the rest counted. Writes what it can of
// `input` to the child meanwhile. False on a stop.
bool pump(Fd& in, Fd& out, std::string_view input, int wake, Exit& exit, size_t cap, Finished& done) {
  constexpr auto kAfterExit = std::chrono::milliseconds(250);
  char buf[65536];
  if (input.empty()) in.reset();
  std::optional<std::chrono::steady_clock::time_point> readUntil;  // set once the child has ended
  for (;;) {
    int timeout = -1;
    if (readUntil) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*readUntil - std::chrono::steady_clock::now());
      if (left.count() <= 0 || out.fd < 0) return true;
      timeout = static_cast<int>(left.count());
    }
    pollfd fds[4] = {{wake, POLLIN, 0}, {exit.EndedFd(), POLLIN, 0}, {out.fd, POLLIN, 0}, {in.fd, POLLOUT, 0}};
    if (::poll(fds, 4, timeout) < 0) {
      if (errno == EINTR) continue;
      return true;
    }
    if (fds[0].revents) return false;
    if (fds[1].revents && !readUntil) {
      readUntil = std::chrono::steady_clock::now() + kAfterExit;
      in.reset();
    }
    if (in.fd >= 0 && fds[3].revents) {
      ssize_t n = ::send(in.fd, input.data(), input.size(), MSG_DONTWAIT | kNoSigPipe);
      if (n > 0) input.remove_prefix(static_cast<size_t>(n));
      // Done, or the child stopped reading: either way its input ends here.
      if (input.empty() || (n < 0 && errno != EAGAIN && errno != EINTR)) in.reset();
    }
    if (out.fd >= 0 && fds[2].revents) {
      ssize_t n = ::read(out.fd, buf, sizeof buf);
      if (n > 0) {
        const size_t keep = std::min(static_cast<size_t>(n), cap - done.Output.size());
        done.Output.append(buf, keep);
        done.Dropped += static_cast<size_t>(n) - keep;
      } else if (n == 0 || errno != EINTR) out.reset();
    }
  }
}

// Asks the process group to end, and makes it end if it does not within the grace.
int terminate(pid_t pid, Exit& exit) {
  ::kill(-pid, SIGTERM);
  const bool ended = exit.Wait(std::chrono::seconds(1));
  ::kill(-pid, SIGKILL);  // whatever of the group is still there
  if (!ended) exit.Wait(std::chrono::hours(1));
  return exit.Status();
}

}  // namespace

bool Finished::Succeeded() const { return WIFEXITED(Status) && WEXITSTATUS(Status) == 0; }

std::string Finished::Describe() const {
  if (WIFEXITED(Status)) return fmt::format("exit status {}", WEXITSTATUS(Status));
  if (WIFSIGNALED(Status)) return fmt::format("signal: {}", strsignal(WTERMSIG(Status)));
  return fmt::format("wait status {}", Status);
}

std::vector<std::string> currentEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
  return env;
}

std::vector<std::string> environmentWith(std::string_view name, std::string_view value) {
  const std::string prefix = std::string(name) + "=";
  std::vector<std::string> env = currentEnvironment();
  std::erase_if(env, [&](const std::string& e) { return e.starts_with(prefix); });
  env.push_back(prefix + std::string(value));
  return env;
}

Result<Finished> run(const Command& cmd) {
  if (cmd.Stop.StopRequested()) return std::unexpected(CancelledError());
  // The child would see only the part before a NUL.
  for (const std::string* text : {&cmd.Path, &cmd.Dir}) {
    if (text->find('\0') != std::string::npos)
      return std::unexpected(Fail("路径里有空字符，无法使用：" + quote(*text)));
  }
  for (const auto& a : cmd.Args) {
    if (a.find('\0') != std::string::npos) return std::unexpected(Fail("参数里有空字符，无法使用：" + quote(a)));
  }
  // Standard input is a socket so that a child that never reads cannot raise SIGPIPE in us.
  int inPair[2], outPipe[2], wakePipe[2];
  if (makeSocketPair(inPair) != 0) return std::unexpected(SystemError("start", cmd.Path, errno));
  Fd inParent(NoSigPipe(inPair[0])), inChild(inPair[1]);
  if (MakePipe(outPipe) != 0) return std::unexpected(SystemError("start", cmd.Path, errno));
  Fd outParent(outPipe[0]), outChild(outPipe[1]);
  // A stop writes here, so the wait for output wakes up.
  if (MakePipe(wakePipe) != 0) return std::unexpected(SystemError("start", cmd.Path, errno));
  Fd wakeRead(wakePipe[0]), wakeWrite(wakePipe[1]);

  SpawnSetup setup;
  posix_spawn_file_actions_adddup2(&setup.actions, inChild.fd, 0);
  posix_spawn_file_actions_adddup2(&setup.actions, outChild.fd, 1);
  posix_spawn_file_actions_adddup2(&setup.actions, outChild.fd, 2);
  if (!cmd.Dir.empty()) posix_spawn_file_actions_addchdir_np(&setup.actions, cmd.Dir.c_str());
#ifdef __APPLE__
  // Nothing else of ours reaches the child: pipes, pooled connections and whatever another thread
  // opens without close-on-exec meanwhile.
  constexpr short kInheritNone = POSIX_SPAWN_CLOEXEC_DEFAULT;
#else
  constexpr short kInheritNone = 0;
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
#endif
  // The child starts with no blocked signals and default handling, whatever this process changed,
  // in a process group of its own, so that a stop reaches whatever it starts as well.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&setup.attr, &none);
  posix_spawnattr_setsigdefault(&setup.attr, &defaults);
  posix_spawnattr_setpgroup(&setup.attr, 0);
  posix_spawnattr_setflags(&setup.attr,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP | kInheritNone);

  std::vector<char*> argv{const_cast<char*>(cmd.Path.c_str())};
  for (const auto& a : cmd.Args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : cmd.Env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  pid_t pid = 0;
  if (int err = posix_spawn(&pid, cmd.Path.c_str(), &setup.actions, &setup.attr, argv.data(), envp.data()))
    return std::unexpected(SystemError("start", cmd.Path, err));
  inChild.reset();
  outChild.reset();

  Exit exit(pid);
  if (!exit.Watch()) {
    const int err = errno;
    ::kill(-pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) != pid && errno == EINTR) {}
    return std::unexpected(SystemError("start", cmd.Path, err));
  }
  StopCallback wake(cmd.Stop, [fd = wakeWrite.fd] { (void)!::write(fd, "x", 1); });
  if (cmd.OnStart) cmd.OnStart();
  Finished done;
  done.Stopped = !pump(inParent, outParent, cmd.Input, wakeRead.fd, exit, cmd.OutputCap, done);
  inParent.reset();
  outParent.reset();
  done.Status = done.Stopped ? terminate(pid, exit) : exit.Status();
  return done;
}

}  // namespace orvik
