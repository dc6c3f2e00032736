// The groups the process belongs to, as the system decides access by them:
// its effective group and its supplementary groups.
#pragma once

#include <sys/types.h>

#include <vector>

// The supplementary groups of the process (empty where they cannot be read).
std::vector<gid_t> SupplementaryGroups();

// Whether the process is in the group AGroup: its effective group or a
// supplementary one, as the system asks before it lets a change of bits
// keep a set-group-ID bit.
bool ProcessInGroup(gid_t AGroup);
