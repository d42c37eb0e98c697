// The player's persistent manager: every serialized file is known by the path under which it was
// first asked for; paths differing only in ASCII case share one dense file index.
#pragma once

#include <map>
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
    // Ordered as the keys' bytes; looked up by a view too.
    struct KeyLess
    {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const { return a < b; }
    };
    std::map<core::string, int32_t, KeyLess> m_PathToIndex;
    std::vector<core::string> m_Paths;
};

// Creates the manager and makes it the one GetPersistentManager returns.
void InitPersistentManager();
// Points the built-in resource files at the player's data folder.
void RegisterBuiltinResourceRedirects(const core::string& dataFolder);
void CleanupPersistentManager();
