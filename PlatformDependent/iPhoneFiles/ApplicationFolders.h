// The application's folders as the platform gives them, and exclusion of files from device
// backup. On Linux the bundle is the folder the player is given (by default the executable's
// folder) and the library and caches folders lie in the player's user folders (UserFolders.h).
#pragma once

#include <cstdint>

// The bundle folder; it holds "Data". Computed on first use and kept.
const char* GetBundlePath();
// Replaces the bundle folder (null: back to the executable's folder).
void SetBundlePath(const char* path);
// The user's caches folder (tilde expanded).
const char* GetCachesDirectoryPath();
// The user's library folder (tilde expanded).
const char* GetLibraryDirectoryPath();

// Sets the extended attribute "com.apple.MobileBackup" (on Linux in the "user." namespace) that
// leaves a file out of device backups to the one byte 1, or removes it; true when the call succeeded.
bool SetExcludedFromBackup(const char* path, bool exclude);
// Attribute values 1 and 8 of a mask and values pair, applied as exclusion from backup: when the
// mask has 1 or 8 and (the values have 1 or 8, or the mask has 8) the attribute is set (values
// with 1 or 8) or removed, and the result is that call's; otherwise true.
bool ApplyBackupAttributes(const char* path, int32_t mask, int32_t values);
