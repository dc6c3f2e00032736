#include "foundation/platform/FolderEntries.h"

#include <dirent.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace {

// A folder of a few hundred entries in one call, as the directory stream
// reads them.
constexpr size_t kListBatch = 32768;

}  // namespace

bool ForEachFolderEntry(int AFd, const std::function<bool(const char* AName, unsigned char AType)>& AStep) {
  alignas(dirent64) char buffer[kListBatch];
  for (;;) {
    const ssize_t got = ::getdents64(AFd, buffer, sizeof buffer);
    if (got < 0) return false;
    if (got == 0) return true;
    for (ssize_t at = 0; at < got;) {
      const auto* e = reinterpret_cast<const dirent64*>(buffer + at);
      at += e->d_reclen;
      const char* n = e->d_name;
      if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
      if (!AStep(n, e->d_type)) return true;
    }
  }
}
