// The platform's documents and caches folders (empty when unavailable), resolved once and kept.
// On Linux: "$XDG_DATA_HOME/ludex3d" and "$XDG_CACHE_HOME/ludex3d", with the usual fall-backs
// under HOME. SetUserFolders replaces both, for a player given a data folder and for tests.
#pragma once

#include "Runtime/Core/Containers/String.h"

core::string GetUserDocumentsFolder();
core::string GetUserCachesFolder();
void SetUserFolders(const char* documents, const char* caches);
