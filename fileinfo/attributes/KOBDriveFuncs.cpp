#include "fileinfo/attributes/KOBDriveFuncs.h"

#include <exception>
#include <memory>
#include <mutex>

namespace {

std::mutex& HookLock() {
  static std::mutex lock;
  return lock;
}

// Shared so that a reader thread keeps calling the hook it took even while
// the interface side replaces it.
std::shared_ptr<const TVolumeNameHook>& Hook() {
  static std::shared_ptr<const TVolumeNameHook> hook;
  return hook;
}

}  // namespace

void SetVolumeNameHook(TVolumeNameHook AHook) {
  auto next = AHook ? std::make_shared<const TVolumeNameHook>(std::move(AHook)) : nullptr;
  std::lock_guard<std::mutex> guard(HookLock());
  Hook() = std::move(next);
}

std::string GetVolumeName(const std::string& APath) {
  if (APath.empty()) return {};
  std::shared_ptr<const TVolumeNameHook> hook;
  {
    std::lock_guard<std::mutex> guard(HookLock());
    hook = Hook();
  }
  if (!hook) return {};
  try {
    return (*hook)(APath);
  } catch (const std::exception&) {
    return {};
  }
}
