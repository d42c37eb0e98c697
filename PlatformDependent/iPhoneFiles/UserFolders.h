// The platform's documents, library and caches folders (empty when unavailable), resolved once
// and kept. On Linux by default: "$XDG_DATA_HOME/ludex3d", "$XDG_CONFIG_HOME/ludex3d" and
// "$XDG_CACHE_HOME/ludex3d", with the usual fall-backs under HOME. A player given a data folder
// lays them out in it as a phone's application container does (SetUserDataFolder); tests and
// the player can also replace them one by one.
#pragma once

#include "Runtime/Core/Containers/String.h"

core::string GetUserDocumentsFolder();
core::string GetUserCachesFolder();
core::string GetUserLibraryFolder();
// Replaces the documents and caches folders; the library folder when given.
void SetUserFolders(const char* documents, const char* caches, const char* library = nullptr);
// "Documents", "Library" and "Library/Caches" inside the folder; a relative folder is taken from
// the working folder.
void SetUserDataFolder(const char* folder);
// A relative path joined to the working folder (engine file paths are relative to the bundle's
// Data folder instead); an absolute or empty path, or one when the working folder is unknown, as given.
core::string PathFromWorkingFolder(const char* path);
