// Starts one of the programs as a process of its own, with the conditions a
// pipeline or a careful user may give it: closed standard descriptors, a
// file-size limit, another user's rights.  Waits for it with a deadline and
// reports how it ended, what it wrote on its error stream (through a pipe,
// which no file-size limit touches) and its peak resident memory.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace kx::testing {

// The user that other-user runs take (as the superuser only).
inline constexpr uid_t kOtherUser = 65534;
inline constexpr gid_t kOtherGroup = 65534;

struct ChildLaunch {
  std::string program;
  std::vector<std::string> args;
  std::string dir;                 // working directory
  std::vector<int> closed = {};    // standard descriptors left closed
  long long file_size_limit = -1;  // bytes; -1 leaves the limit as it is
  bool as_other_user = false;      // run as kOtherUser (the caller checks it is the superuser)
};

struct ChildEnd {
  bool exited = false;     // ended by exit, with `status`
  int status = -1;         // the exit status
  int signal = 0;          // the signal that ended it
  long max_rss_kb = 0;     // peak resident memory
  bool timed_out = false;  // killed after the deadline
  std::string err;         // what it wrote on the standard error stream
};

class Child {
 public:
  explicit Child(const ChildLaunch& launch) {
    // Everything the child needs is made before fork: after it only calls
    // that are safe in a copy of a possibly threaded process.
    std::vector<std::string> words{launch.program};
    words.insert(words.end(), launch.args.begin(), launch.args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    bool close_fd[3] = {false, false, false};
    for (int fd : launch.closed) close_fd[fd] = true;
    int err_pipe[2];
    if (::pipe2(err_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");

    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ > 0) {
      ::close(err_pipe[1]);
      err_fd_ = err_pipe[0];
      return;
    }

    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err_pipe[1], 2);
    for (int fd : {in, out}) {
      if (fd > 2) ::close(fd);
    }
    if (launch.file_size_limit >= 0) {
      const rlimit limit{static_cast<rlim_t>(launch.file_size_limit),
                         static_cast<rlim_t>(launch.file_size_limit)};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
    }
    if (launch.as_other_user) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(kOtherGroup) != 0 || ::setuid(kOtherUser) != 0)
        ::_exit(126);
    }
    if (::chdir(launch.dir.c_str()) != 0) ::_exit(126);
    for (int fd = 0; fd < 3; ++fd) {
      if (close_fd[fd]) ::close(fd);
    }
    ::signal(SIGPIPE, SIG_DFL);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }

  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (err_fd_ >= 0) ::close(err_fd_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }

  // Waits for the end, killing the child when it has not ended within
  // `seconds` (a fault that makes it hang then fails the test instead of
  // hanging it).
  ChildEnd wait(double seconds = 60.0) {
    ChildEnd end;
    int status = 0;
    rusage usage{};
    const timespec pause{0, 2 * 1000 * 1000};
    for (double waited = 0.0;; waited += 0.002) {
      const pid_t done = ::wait4(pid_, &status, WNOHANG, &usage);
      if (done == pid_) break;
      if (done < 0) throw std::runtime_error("wait4 failed");
      if (waited >= seconds) {
        end.timed_out = true;
        ::kill(pid_, SIGKILL);
        ::wait4(pid_, &status, 0, &usage);
        break;
      }
      ::nanosleep(&pause, nullptr);
    }
    pid_ = -1;
    char buf[4096];
    for (ssize_t n; (n = ::read(err_fd_, buf, sizeof buf)) > 0;)
      end.err.append(buf, static_cast<std::size_t>(n));
    end.exited = WIFEXITED(status);
    end.status = end.exited ? WEXITSTATUS(status) : -1;
    end.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    end.max_rss_kb = usage.ru_maxrss;
    return end;
  }

 private:
  pid_t pid_ = -1;
  int err_fd_ = -1;
};

}  // namespace kx::testing
