// The owner and mode checks of a file to be loaded, one folder at a time
// from /, each opened relative to the one above so that what is checked is
// what is walked.
#include "platform/atspi/module_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace platform::atspi {
namespace {

// Why `st` may not be trusted (of `what`, e.g. "its folder /opt"), or "".
// `sticky_allowed`: a folder that others may write to is trusted when it
// has the sticky bit, for then they can add names to it but not rename or
// remove ours (the folder below it is checked on its own).
std::string distrust(const struct stat& st, const std::string& what, bool sticky_allowed = false) {
  if (st.st_uid != 0 && st.st_uid != ::geteuid()) {
    return what + " belongs to user " + std::to_string(st.st_uid) + ", neither root nor the user running the program";
  }
  if (sticky_allowed && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) return {};
  if (st.st_mode & S_IWOTH) return what + " is writable by every user";
  if (st.st_mode & S_IWGRP) return what + " is writable by its group";
  return {};
}

bool writable_by_others(const struct stat& st) { return (st.st_mode & (S_IWOTH | S_IWGRP)) != 0; }

struct descriptor {
  int fd = -1;
  explicit descriptor(int f) : fd(f) {}
  ~descriptor() {
    if (fd >= 0) ::close(fd);
  }
  descriptor(const descriptor&) = delete;
  descriptor& operator=(const descriptor&) = delete;
  int release() {
    const int f = fd;
    fd = -1;
    return f;
  }
};

}  // namespace

int open_trusted(const std::string& path, std::string& why) {
  const std::size_t slash = path.rfind('/');
  if (path.empty() || path[0] != '/' || slash == path.size() - 1) {
    why = "it is not an absolute path to a file";
    return -1;
  }
  const std::string name = path.substr(slash + 1);
  const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  // The folder's own path, without "..", "." or symbolic links: the folders
  // actually walked are the ones checked.
  char resolved[PATH_MAX];
  if (!::realpath(folder.c_str(), resolved)) {
    why = "its folder " + folder + " cannot be found (" + std::strerror(errno) + ")";
    return -1;
  }
  descriptor at(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  std::string walked = "/";
  // Whether the folder above is a sticky one that others may write to: this
  // one must then be closed to them.
  bool below_open_sticky = false;
  for (const char* p = resolved;;) {
    struct stat st {};
    if (at.fd < 0 || ::fstat(at.fd, &st) != 0) {
      why = "its folder " + walked + " cannot be opened (" + std::strerror(errno) + ")";
      return -1;
    }
    while (*p == '/') ++p;
    // The file's own folder is never taken on the sticky bit: anyone could
    // have added the file to it.
    const bool last = !*p;
    if (why = distrust(st, "its folder " + walked, !last && !below_open_sticky); !why.empty()) return -1;
    below_open_sticky = writable_by_others(st);
    if (last) break;
    const char* end = std::strchr(p, '/');
    const std::string component = end ? std::string(p, end) : std::string(p);
    p = end ? end : p + component.size();
    walked += (walked.size() > 1 ? "/" : "") + component;
    descriptor next(::openat(at.fd, component.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    std::swap(at.fd, next.fd);
  }
  // O_PATH with O_NOFOLLOW opens a symbolic link itself, which fstat shows;
  // nothing is read, so a FIFO or a device cannot hold the program up.
  descriptor file(::openat(at.fd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  if (file.fd < 0 || ::fstat(file.fd, &st) != 0) {
    why = std::strerror(errno);
    return -1;
  }
  if (S_ISLNK(st.st_mode)) {
    why = "it is a symbolic link";
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    why = "it is not a regular file";
    return -1;
  }
  if (why = distrust(st, "it"); !why.empty()) return -1;
  return file.release();
}

}  // namespace platform::atspi
