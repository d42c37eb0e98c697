// The player's persistent manager: every serialized file is known by the path under which it was
// first asked for; paths differing only in ASCII case share one dense file index.
#pragma once

#include <string_view>
#include <vector>

#include "Runtime/Serialize/PersistentManager.h"

class PathNamePersistentManager : public PersistentManager
{
public:
    explicit PathNamePersistentManager(MemLabelId label);
    ~PathNamePersistentManager() override;

    int32_t RegisterFileReference(const ExternalReference& reference, int32_t options) override;
    int32_t PathToFileIndex(const core::string& path, bool create) override;
    core::string FileIndexToPath(int32_t fileIndex) const override;
    ExternalReference FileIndexToReference(int32_t fileIndex) const override;

private:
    // The file indices ordered by their paths' ASCII-lower-cased bytes: a path known costs a search,
    // a new one its own copy and no key or tree node beside it.
    std::vector<int32_t> m_ByKey;
    std::vector<core::string> m_Paths;
};

// Creates the manager and makes it the one GetPersistentManager returns.
void InitPersistentManager();
// Points the built-in resource files at the player's data folder.
void RegisterBuiltinResourceRedirects(const core::string& dataFolder);
void CleanupPersistentManager();
