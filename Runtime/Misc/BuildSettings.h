// The global manager that records how the player was built: the ordered list of scenes in the
// build and, parallel to it, the data-file name of each ("level0", "level1", ...).
#pragma once

#include <string_view>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Core/Containers/String.h"

class BuildSettings : public GlobalGameManager
{
    LUDEX_DECLARE_OBJECT(BuildSettings, GlobalGameManager)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    BuildSettings(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

    // Rebuilds the level names.
    void AwakeFromLoad(int32_t awakeMode) override;

    // Replaces the scene list and rebuilds the level names (for builds made in memory).
    void SetScenes(const std::vector<core::string>& scenes);
    const std::vector<core::string>& GetScenes() const { return m_Scenes; }
    int GetSceneCount() const { return int(m_Scenes.size()); }
    // Empty for an index outside the list.
    core::string GetScenePath(int index) const;
    core::string GetLevelName(int index) const;

    // The index of the first scene the name denotes, -1 when none does. A name without "/" is
    // matched against each scene's file name without its extension; a name with "/" against the
    // whole path first, then against the path without its extension and without a leading
    // "Assets/". Letter case is ignored (ASCII only).
    int GetSceneIndex(std::string_view name) const;
    static core::string GetScenePathWithoutAssetsFolder(std::string_view path);

private:
    std::vector<core::string> m_Scenes;
    std::vector<core::string> m_LevelNames;
};

// Null before the global managers are loaded.
BuildSettings* GetBuildSettings();
