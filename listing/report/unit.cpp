// Units on POSIX file descriptors.
//
// An output file is connected without truncation; the first time buffered
// text actually reaches the file, the file is cut to zero length and written
// from its start, so a connection that never writes leaves the file as it
// was.  Every failure of write, truncate or close is raised as FileError.

#include "report/unit.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace korvex::listing {

namespace {

std::string reason(int err) { return std::strerror(err); }

int open_output(const std::string& name) {
  int fd;
  do {
    fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

const char* verb(FileOp op) {
  switch (op) {
    case FileOp::Open:
      return "open";
    case FileOp::Read:
      return "read";
    case FileOp::Remove:
      return "remove";
    case FileOp::Write:
      break;
  }
  return "write";
}

// ---------------------------------------------------------------- FileUnit

std::unique_ptr<FileUnit> FileUnit::open_unknown(const std::string& name) {
  int fd = open_output(name);
  if (fd < 0) throw FileError(FileOp::Open, name, reason(errno));
  return std::unique_ptr<FileUnit>(new FileUnit(name, fd));
}

std::unique_ptr<FileUnit> FileUnit::try_open_unknown(const std::string& name) {
  int fd = open_output(name);
  if (fd < 0) return nullptr;
  return std::unique_ptr<FileUnit>(new FileUnit(name, fd));
}

FileUnit::~FileUnit() {
  if (fd_ < 0) return;
  try {
    flush();
  } catch (...) {
    // best effort: a destructor must not throw
  }
  ::close(fd_);
  fd_ = -1;
}

void FileUnit::flush() {
  if (buf_.empty()) return;
  if (fd_ < 0) throw FileError(name_, "unit is not connected");
  if (!replaced_) {
    // Only a regular file with contents needs to be cut; devices such as
    // /dev/full or /dev/null are written as they are.  A file that is still
    // empty (created by this connection) is left alone: cutting it is not
    // free, since some file systems then write the whole new contents back
    // synchronously when the file is closed.
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
      int err = errno;
      buf_.clear();
      throw FileError(name_, reason(err));
    }
    if (S_ISREG(st.st_mode) && st.st_size > 0) {
      if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) < 0) {
        int err = errno;
        buf_.clear();
        throw FileError(name_, reason(err));
      }
    }
    replaced_ = true;
  }
  const char* p = buf_.data();
  std::size_t left = buf_.size();
  while (left > 0) {
    ssize_t n = ::write(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      buf_.clear();  // the text is lost either way; do not retry it at close
      throw FileError(name_, reason(err));
    }
    if (n == 0) {
      buf_.clear();
      throw FileError(name_, "short write");
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  buf_.clear();
}

void FileUnit::close() {
  if (fd_ < 0) return;
  int fd = fd_;
  try {
    flush();
  } catch (...) {
    fd_ = -1;
    ::close(fd);
    throw;
  }
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) throw FileError(name_, reason(errno));
}

void FileUnit::close_delete() {
  buf_.clear();
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  remove_file(name_);
}

// ---------------------------------------------------------------- whole files

namespace {

// Writes all of `text` to `fd`; the system's error number on failure, else 0.
int write_all(int fd, std::string_view text) {
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

void replace_file(const std::string& name, std::string_view text) {
  // The temporary name: hidden, beside the file, unique to this process; a
  // name left by an earlier process is never reused.
  const std::size_t slash = name.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
  const std::string base = name.substr(dir.size());
  const std::string stem = dir + "." + base + "." + std::to_string(::getpid());
  std::string temp;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    temp = attempt == 0 ? stem : stem + "-" + std::to_string(attempt);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EINTR && (errno != EEXIST || attempt >= 100)) {
      throw FileError(FileOp::Open, name, reason(errno));
    }
  }
  int err = write_all(fd, text);
  if (::close(fd) != 0 && err == 0 && errno != EINTR) err = errno;
  if (err == 0 && ::rename(temp.c_str(), name.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(temp.c_str());
    throw FileError(FileOp::Write, name, reason(err));
  }
}

void remove_file(const std::string& name) {
  if (::unlink(name.c_str()) != 0 && errno != ENOENT) throw FileError(FileOp::Remove, name, reason(errno));
}

// ---------------------------------------------------------------- InUnit

std::unique_ptr<InUnit> InUnit::open_old(const std::string& name, int& error) {
  std::optional<korvex::FileBytes> file = korvex::FileBytes::open(name, error);
  if (!file) return nullptr;
  return std::unique_ptr<InUnit>(new InUnit(name, std::move(*file)));
}

std::unique_ptr<InUnit> InUnit::open_old(const std::string& name) {
  int error = 0;
  return open_old(name, error);
}

bool InUnit::next(std::string& line) {
  try {
    return lines_.next(line);
  } catch (const korvex::ReadError& failure) {
    throw FileError(FileOp::Read, name_, reason(failure.error));
  }
}

InputLock InUnit::lock() {
  // flock does not tell who holds a lock.  The holder therefore also sets a
  // shared record lock on the whole file, which conflicts with nothing that
  // reads it; the query for a conflicting write lock returns its owner.
  const int fd = lines_.source().descriptor();
  InputLock result;
  for (int attempt = 0; attempt < 100; ++attempt) {
    int rc;
    do {
      rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) {
      struct flock mark {};
      mark.l_type = F_RDLCK;
      mark.l_whence = SEEK_SET;
      ::fcntl(fd, F_SETLK, &mark);  // only a help for the next run's report
      result.state = InputLock::State::Held;
      return result;
    }
    if (errno != EWOULDBLOCK) return result;  // the file system cannot lock
    result.state = InputLock::State::Busy;
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    if (::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK && probe.l_pid > 0) {
      result.holder = probe.l_pid;
      return result;
    }
    // The holder has not set its mark yet, or has just ended: look again.
    const timespec pause{0, 10 * 1000 * 1000};
    ::nanosleep(&pause, nullptr);
  }
  return result;
}

}  // namespace korvex::listing
