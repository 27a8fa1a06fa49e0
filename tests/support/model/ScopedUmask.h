// Sets the process's umask for the life of the object and puts the previous one back afterwards,
// so a test can tell which file modes come from the umask (a child process inherits it).
//
//   ScopedUmask mask(022);  // new files 0644 unless asked for less
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

namespace KivoTest {

class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(previous_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t previous_;
};

// The permission bits of the file at `path`; -1 as an unsigned value when it cannot be read.
inline mode_t permissionsOf(const char* path) {
  struct stat status {};
  return ::stat(path, &status) == 0 ? (status.st_mode & 07777) : static_cast<mode_t>(-1);
}

}  // namespace KivoTest
