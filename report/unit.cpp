// Units on POSIX file descriptors.
//
// An output file is connected without truncation; the first time buffered
// text actually reaches the file, the file is cut to zero length and written
// from its start, so a connection that never writes leaves the file as it
// was.  Every failure of write, truncate or close is raised as FileError.

#include "report/unit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kx {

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

// ---------------------------------------------------------------- FileUnit

std::unique_ptr<FileUnit> FileUnit::open_unknown(const std::string& name) {
  int fd = open_output(name);
  if (fd < 0) throw FileError(name, reason(errno));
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
  if (::unlink(name_.c_str()) != 0 && errno != ENOENT) throw FileError(name_, reason(errno));
}

// ---------------------------------------------------------------- InUnit

std::unique_ptr<InUnit> InUnit::open_old(const std::string& name) {
  int fd;
  do {
    fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<InUnit>(new InUnit(name, fd));
}

InUnit::~InUnit() {
  if (fd_ >= 0) ::close(fd_);
}

bool InUnit::fill() {
  if (pos_ > 0) {
    buf_.erase(0, pos_);
    pos_ = 0;
  }
  constexpr std::size_t kChunk = 1 << 16;
  std::size_t old = buf_.size();
  buf_.resize(old + kChunk);
  ssize_t n;
  do {
    n = ::read(fd_, buf_.data() + old, kChunk);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    int err = errno;
    buf_.resize(old);
    throw FileError(name_, reason(err));
  }
  buf_.resize(old + static_cast<std::size_t>(n));
  if (n == 0) eof_ = true;
  return n > 0;
}

bool InUnit::next(std::string& line) {
  std::size_t scanned = pos_;
  while (true) {
    std::size_t nl = buf_.find('\n', scanned);
    if (nl != std::string::npos) {
      std::size_t end = nl;
      if (end > pos_ && buf_[end - 1] == '\r') --end;
      line.assign(buf_, pos_, end - pos_);
      pos_ = nl + 1;
      return true;
    }
    if (eof_ || fd_ < 0) {
      if (pos_ >= buf_.size()) return false;
      std::size_t end = buf_.size();
      if (end > pos_ && buf_[end - 1] == '\r') --end;
      line.assign(buf_, pos_, end - pos_);
      pos_ = buf_.size();
      return true;
    }
    scanned = buf_.size() - pos_;  // offset after compaction in fill()
    fill();
  }
}

}  // namespace kx
