/*
 * Serializes the record of a build and answers lookups between scene names, paths and build
 * indices. Transfer moves the fields in a fixed order and, when reading, checks the stored version
 * part of the way through. AwakeFromLoad then derives m_LevelNames from m_Scenes, so the two lists
 * are parallel only once it has run, and SetScenes goes through the same step. GetSceneIndex turns
 * a name into an index for GetScenePath and GetLevelName, which answer its -1 with an empty
 * string.
 */
#include "Runtime/SceneManager/BuildSettings.h"

#include <cstdio>
#include <unistd.h>

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/SettingsFieldTypes.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LudexVersion.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

LUDEX_IMPLEMENT_CLASS(BuildSettings, GlobalGameManager, 141, "")
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(BuildSettings)

namespace
{
    const char kBuildSettingsSource[] = "Runtime/Misc/BuildSettings";
    const char kIncompatibleBuildSettings[] = "Incompatible build settings.";

    // The player cannot run on data this old: the process ends with status 1. A replaced fatal
    // action (tests, fuzzing) sees the entry instead, and the caller stops reading.
    void StopForIncompatibleBuildSettings(int line)
    {
        // Logged before the hook is consulted, so the reason is on record whichever way the
        // function ends.
        LogMessageWithMode(kIncompatibleBuildSettings, kLogModeError, kBuildSettingsSource, line);
        if (IsFatalActionHookReplaced())
        {
            LogEntry entry = {};
            entry.message = kIncompatibleBuildSettings;
            entry.file = kBuildSettingsSource;
            entry.line = line;
            entry.mode = kLogModeFatalError;
            GetFatalActionHook()(entry);
            return;
        }
        // _exit does not flush stdio buffers, so without these two calls buffered output could be
        // lost.
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(1);
    }

    bool BuildSettingsNamesEqualIgnoringCase(std::string_view a, std::string_view b)
    {
        // Equal sizes let one index serve both views in the loop below.
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (ToLowerASCII(a[i]) != ToLowerASCII(b[i]))
                return false;
        return true;
    }
}

BuildSettings::BuildSettings(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Version("1.6.0")
{
}

bool BuildSettings::IsSupportedVersion(const char* version)
{
    // Written as "not less than", so a record of exactly the minimum version passes.
    return !(LudexVersion(version) < LudexVersion(kMinimumVersion));
}

template<class TransferFunction>
void BuildSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    // None of the fields below is an object reference, so a pass that only remaps references has
    // nothing to visit.
    if (transfer.IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_Scenes, "scenes");
    transfer.Align();
    transfer.Transfer(m_PreloadedPlugins, "preloadedPlugins");
    transfer.Align();
    transfer.Transfer(m_EnabledVRDevices, "enabledVRDevices");
    transfer.Align();
    transfer.Transfer(m_BuildTags, "buildTags");
    transfer.Align();
    GUIDField guid{m_BuildGUID};
    transfer.Transfer(guid, "buildGUID");

    static const char* const kReservedNames[8] = {"m_ReservedFlag1", "m_ReservedFlag2", "m_ReservedFlag3",
        "m_ReservedFlag4", "m_ReservedFlag5", "m_ReservedFlag6", "m_ReservedFlag7", "m_ReservedFlag8"};
    // The order of the calls is the layout of the record: seven reserved flags, three shadow
    // switches, then the eighth reserved flag. That is why the loop stops at 7 and index 7 follows
    // on its own; pulling it into the loop would shift the shadow switches by one place.
    for (int i = 0; i < 7; ++i)
        transfer.Transfer(m_ReservedFlags[i], kReservedNames[i]);
    transfer.Transfer(hasShadows, "hasShadows");
    transfer.Transfer(hasSoftShadows, "hasSoftShadows");
    transfer.Transfer(hasLocalLightShadows, "hasLocalLightShadows");
    transfer.Transfer(m_ReservedFlags[7], kReservedNames[7]);
    transfer.Transfer(enableDynamicBatching, "enableDynamicBatching");
    transfer.Transfer(isDebugBuild, "isDebugBuild");
    transfer.Transfer(usesOnMouseEvents, "usesOnMouseEvents");
    transfer.Transfer(hasClusterRendering, "hasClusterRendering");
    transfer.Align();

    transfer.Transfer(m_Version, "m_Version");
    transfer.Transfer(m_AuthToken, "m_AuthToken");
    // Checked before the hashes and the graphics interfaces, so those are not read from a record
    // that is too old. If the stop returns, the fields above already hold the record's values and
    // those below keep their earlier ones.
    if constexpr (TransferFunction::kIsReading)
    {
        if (!IsSupportedVersion(m_Version.c_str()))
        {
            StopForIncompatibleBuildSettings(__LINE__);
            return;
        }
    }

    transfer.Transfer(m_RuntimeClassHashes, "runtimeClassHashes");
    transfer.Transfer(m_ScriptHashes, "scriptHashes");
    transfer.Transfer(m_GraphicsAPIs, "m_GraphicsAPIs");
    transfer.Align();
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(BuildSettings)

void BuildSettings::AwakeFromLoad(int32_t awakeMode)
{
    Super::AwakeFromLoad(awakeMode);
    // Resizing also drops names left over from a longer list. Three scenes give level0, level1 and
    // level2.
    m_LevelNames.resize(m_Scenes.size());
    for (size_t i = 0; i < m_Scenes.size(); ++i)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "level%d", int(i));
        m_LevelNames[i] = name;
    }
}

void BuildSettings::SetScenes(const std::vector<core::string>& scenes)
{
    m_Scenes = scenes;
    // Without this call GetLevelName would go on answering for the previous list.
    AwakeFromLoad(0);
}

core::string BuildSettings::GetScenePath(int index) const
{
    return index >= 0 && index < GetSceneCount() ? m_Scenes[index] : core::string();
}

core::string BuildSettings::GetLevelName(int index) const
{
    // Bounded by m_LevelNames itself and not by GetSceneCount(), because the names lag behind
    // m_Scenes between Transfer and AwakeFromLoad.
    return index >= 0 && size_t(index) < m_LevelNames.size() ? m_LevelNames[index] : core::string();
}

core::string BuildSettings::GetScenePathWithoutAssetsFolder(std::string_view path)
{
    core::string stripped = StripPathExtension(path);
    static const char kAssets[] = "Assets/";
    // sizeof counts the terminating zero, so the prefix length is 7. This test is case-sensitive:
    // "Assets/Levels/Intro" becomes "Levels/Intro", while "assets/Levels/Intro" stays whole.
    if (stripped.size() >= sizeof(kAssets) - 1 && std::string_view(stripped.c_str(), sizeof(kAssets) - 1) == kAssets)
        return core::string(stripped.c_str() + sizeof(kAssets) - 1);
    return stripped;
}

int BuildSettings::GetSceneIndex(std::string_view name) const
{
    // Scenes with the same file name in different folders all match here and the lowest index
    // wins; only a name with a slash can pick out another.
    if (name.find('/') == std::string_view::npos)
    {
        for (size_t i = 0; i < m_Scenes.size(); ++i)
        {
            const core::string file = StripPathExtension(GetLastPathComponent(m_Scenes[i].c_str()).c_str());
            if (BuildSettingsNamesEqualIgnoringCase(file.c_str(), name))
                return int(i);
        }
        return -1;
    }
    // Two separate passes, so that a full path match at a later index beats a shortened match at
    // an earlier one.
    for (size_t i = 0; i < m_Scenes.size(); ++i)
        if (BuildSettingsNamesEqualIgnoringCase(m_Scenes[i].c_str(), name))
            return int(i);
    for (size_t i = 0; i < m_Scenes.size(); ++i)
        if (BuildSettingsNamesEqualIgnoringCase(GetScenePathWithoutAssetsFolder(m_Scenes[i].c_str()).c_str(), name))
            return int(i);
    return -1;
}

BuildSettings* GetBuildSettings()
{
    return dynamic_ludex_cast<BuildSettings>(GetManagerFromContext(kBuildSettings));
}
