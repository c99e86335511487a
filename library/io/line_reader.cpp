// Files read as byte sources for the line reader.
#include "korvex/lines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace korvex {

// Opens `name` read-only, retrying while the open is interrupted by a signal and calling
// `interrupted` after each retry; on failure `error` holds the errno and no object is returned.
std::optional<FileBytes> FileBytes::open(const std::string& name, int& error, Interrupted interrupted) {
  int fd;
  for (;;) {
    fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0 || errno != EINTR) break;
    if (interrupted) interrupted();
  }
  if (fd < 0) {
    error = errno;
    return std::nullopt;
  }
  struct stat st {};
  // A directory can be opened read-only, so it is rejected here as EISDIR, as is a failed fstat.
  error = ::fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
  if (error != 0) {
    ::close(fd);
    return std::nullopt;
  }
  return FileBytes(fd, std::move(interrupted));
}

FileBytes::~FileBytes() {
  if (fd_ >= 0) ::close(fd_);
}

// Returns the count read, 0 at end of file, retrying on EINTR; any other failure throws ReadError
// with errno.
std::size_t FileBytes::read(char* into, std::size_t size) {
  ssize_t n;
  for (;;) {
    n = ::read(fd_, into, size);
    if (n >= 0 || errno != EINTR) break;
    if (interrupted_) interrupted_();
  }
  if (n < 0) throw ReadError{errno};
  return static_cast<std::size_t>(n);
}

}  // namespace korvex
