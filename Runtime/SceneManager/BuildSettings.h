// The global manager that records how the player was built: the ordered list of scenes in the
// build and, parallel to it, the data-file name of each ("level0", "level1", ...), the build's
// identity and version, capability switches and the graphics interfaces the build was made for.
#pragma once

#include <map>
#include <string_view>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/LudexGUID.h"

class BuildSettings : public GlobalGameManager
{
    LUDEX_DECLARE_OBJECT(BuildSettings, GlobalGameManager)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    // Records older than this stop the player.
    static constexpr const char* kMinimumVersion = "5.0.0a1";

    BuildSettings(MemLabelId label, ObjectCreationMode mode);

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

    // The engine version the build was made with ("1.6.0" until set).
    const core::string& GetVersion() const { return m_Version; }
    void SetVersion(const core::string& version) { m_Version = version; }
    // True when the version is not below kMinimumVersion.
    static bool IsSupportedVersion(const char* version);

    const std::vector<core::string>& GetPreloadedPlugins() const { return m_PreloadedPlugins; }
    const std::vector<core::string>& GetEnabledVRDevices() const { return m_EnabledVRDevices; }
    void SetEnabledVRDevices(const std::vector<core::string>& devices) { m_EnabledVRDevices = devices; }
    const std::vector<core::string>& GetBuildTags() const { return m_BuildTags; }
    const LudexGUID& GetBuildGUID() const { return m_BuildGUID; }
    const core::string& GetAuthToken() const { return m_AuthToken; }
    // Graphics interfaces in order of preference.
    const std::vector<int32_t>& GetGraphicsAPIs() const { return m_GraphicsAPIs; }
    void SetGraphicsAPIs(const std::vector<int32_t>& apis) { m_GraphicsAPIs = apis; }
    const std::map<const ClassDescriptor*, Hash128>& GetRuntimeClassHashes() const { return m_RuntimeClassHashes; }
    const std::map<Hash128, Hash128>& GetScriptHashes() const { return m_ScriptHashes; }

    // The two edition flags of the reserved record flags (the second and the third).
    bool HasFirstEditionFlag() const { return m_ReservedFlags[1]; }
    bool HasSecondEditionFlag() const { return m_ReservedFlags[2]; }

    bool hasShadows = true;
    bool hasSoftShadows = true;
    bool hasLocalLightShadows = true;
    bool enableDynamicBatching = true;
    bool isDebugBuild = true;
    bool usesOnMouseEvents = true;
    bool hasClusterRendering = false;

private:
    std::vector<core::string> m_Scenes;
    std::vector<core::string> m_PreloadedPlugins;
    std::vector<core::string> m_EnabledVRDevices;
    std::vector<core::string> m_BuildTags;
    LudexGUID m_BuildGUID;
    // Kept for the record's layout; the second and the third are the edition flags.
    bool m_ReservedFlags[8] = {true, false, false, false, false, false, true, true};
    core::string m_Version;
    core::string m_AuthToken;
    std::map<const ClassDescriptor*, Hash128> m_RuntimeClassHashes;
    std::map<Hash128, Hash128> m_ScriptHashes;
    std::vector<int32_t> m_GraphicsAPIs;
    std::vector<core::string> m_LevelNames;
};

// Null before the global managers are loaded.
BuildSettings* GetBuildSettings();
