// The label of the volume (file system) a path lies on.
//
// The label comes from the desktop toolkit's storage information, which this
// layer may not use: the program's interface side installs a hook at start
// (SetVolumeNameHook), and GetVolumeName asks it. Without a hook every label
// is empty. The hook is called on reader threads; it must be safe to call
// from any thread and must not throw (an exception is taken as no label).
#pragma once

#include <functional>
#include <string>

using TVolumeNameHook = std::function<std::string(const std::string& APath)>;

// Installs (or, with an empty function, removes) the hook. Safe to call
// while other threads ask for labels.
void SetVolumeNameHook(TVolumeNameHook AHook);
// The label of the volume APath lies on, as UTF-8; empty for an empty path,
// without a hook, or when the hook has none.
std::string GetVolumeName(const std::string& APath);
