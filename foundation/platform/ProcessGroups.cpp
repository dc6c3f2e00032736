#include "foundation/platform/ProcessGroups.h"

#include <unistd.h>

#include <algorithm>

std::vector<gid_t> SupplementaryGroups() {
  // Asked for their number first: a process may be in more groups than any
  // fixed room holds.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int n = ::getgroups(0, nullptr);
    if (n <= 0) return {};
    std::vector<gid_t> groups(static_cast<size_t>(n));
    const int got = ::getgroups(n, groups.data());
    if (got >= 0) {
      groups.resize(static_cast<size_t>(got));
      return groups;
    }
  }
  return {};
}

bool ProcessInGroup(gid_t AGroup) {
  if (::getegid() == AGroup) return true;
  const std::vector<gid_t> groups = SupplementaryGroups();
  return std::find(groups.begin(), groups.end(), AGroup) != groups.end();
}
