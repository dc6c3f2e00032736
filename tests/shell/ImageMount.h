// A small file system mounted from an image for a test: the disks whose
// ways with owners, bits and numbers the runs must meet are tried for real.
#pragma once

#include <sys/mount.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

// A small file system made in the image AImage by the shell command AMake
// and mounted at the folder AAt by AMount ("IMG" and "AT" stand for them),
// for the life of this. Not Mounted() where the system does not allow it
// (no such tool, no FUSE, no loop devices).
class TImageMount {
 public:
  TImageMount(const std::string& AImage, const std::string& AAt, const std::string& AMake, const std::string& AMount)
      : at_(AAt) {
    std::filesystem::create_directories(AAt);
    // Each word IMG or AT of the command, quoted; nothing put in is read again.
    const auto filled = [&](const std::string& ACommand) {
      std::string command;
      for (size_t from = 0; from <= ACommand.size();) {
        const size_t to = std::min(ACommand.find(' ', from), ACommand.size());
        const std::string word = ACommand.substr(from, to - from);
        command += word == "IMG" ? "'" + AImage + "'" : word == "AT" ? "'" + AAt + "'" : word;
        command += ' ';
        from = to + 1;
      }
      return command + ">/dev/null 2>&1";
    };
    struct stat at {}, above {};
    mounted_ = std::system(("truncate -s 32M '" + AImage + "'").c_str()) == 0 &&
               std::system(filled(AMake).c_str()) == 0 && std::system(filled(AMount).c_str()) == 0 &&
               ::stat(AAt.c_str(), &at) == 0 && ::stat((AAt + "/..").c_str(), &above) == 0 &&
               at.st_dev != above.st_dev;
  }
  ~TImageMount() {
    // Until nothing is mounted there: a FUSE mount busy for a moment after a
    // run is detached, and one left below it goes too.
    for (int tries = 0; mounted_ && tries < 8 && MountedAt(); ++tries)
      if (::umount2(at_.c_str(), 0) != 0) ::umount2(at_.c_str(), MNT_DETACH);
  }
  TImageMount(const TImageMount&) = delete;
  TImageMount& operator=(const TImageMount&) = delete;
  bool Mounted() const { return mounted_; }

 private:
  // Whether a file system is mounted at the folder (one that cannot be
  // looked at counts as mounted).
  bool MountedAt() const {
    struct stat at {}, above {};
    if (::stat(at_.c_str(), &at) != 0 || ::stat((at_ + "/..").c_str(), &above) != 0) return true;
    return at.st_dev != above.st_dev;
  }
  std::string at_;
  bool mounted_ = false;
};

// Has the kernel forget the files and folders no descriptor holds (root
// only; nothing elsewhere): on a FUSE disk whose numbers do not last, each
// then gets a new number when it is met again, as under memory pressure.
inline void DropFileCaches() {
  if (FILE* f = std::fopen("/proc/sys/vm/drop_caches", "w")) {
    std::fputs("2\n", f);
    std::fclose(f);
  }
}
