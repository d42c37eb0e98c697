// The application's standard data paths (Application.dataPath, streamingAssetsPath,
// persistentDataPath and temporaryCachePath).
#pragma once

#include "Runtime/Core/Containers/String.h"

// The application folder joined with "Data".
core::string GetDataFolder();
// The data folder joined with "Raw".
core::string GetStreamingAssetsPath();
// The platform's documents folder, created when missing; empty when it cannot be had.
core::string GetPersistentDataPath();
// The platform's caches folder, created when missing; empty when it cannot be had.
core::string GetTemporaryCachePath();
// The folder when it exists or can be created with its parents, else the empty text.
core::string PrepareDataFolder(const core::string& folder);
