// Where a file system is mounted, found by its device number from the
// system's table of mounts (/proc/self/mountinfo), so that a caller that
// looked at a file under the link rule can ask about its file system
// without handing the system the file's own path again.
#pragma once

#include <cstdint>
#include <string>

// The folder where the file system of device ADevice (st_dev) is mounted,
// the last such mount where it is mounted more than once; "" when the
// table cannot be read or names no such mount.
std::string MountPointOfDevice(uint64_t ADevice);

// The same, taken from the text of a mountinfo table (tests).
std::string MountPointOfDevice(uint64_t ADevice, const std::string& AMountInfo);
