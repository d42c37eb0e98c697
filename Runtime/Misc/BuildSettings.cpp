/*
 * Stores the scene paths of a build and answers lookups by index, name or path. Only the paths are
 * serialized; the level names are derived from them in AwakeFromLoad, which therefore has to run
 * after each read before GetLevelName is used. SetScenes does both steps itself.
 */
#include "Runtime/Misc/BuildSettings.h"

#include <cstdio>

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

LUDEX_IMPLEMENT_CLASS(BuildSettings, GlobalGameManager, 141, "")
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(BuildSettings)

template<class TransferFunction>
void BuildSettings::Transfer(TransferFunction& transfer)
{
    // The order of these calls is the order of the stored data, so the base class has to stay
    // first.
    Super::Transfer(transfer);
    transfer.Transfer(m_Scenes, "scenes");
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(BuildSettings)

namespace
{
    bool EqualsIgnoringCase(std::string_view a, std::string_view b)
    {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (ToLowerASCII(a[i]) != ToLowerASCII(b[i]))
                return false;
        return true;
    }
}

void BuildSettings::AwakeFromLoad(int32_t awakeMode)
{
    Super::AwakeFromLoad(awakeMode);
    m_LevelNames.resize(m_Scenes.size());
    for (size_t i = 0; i < m_Scenes.size(); ++i)
    {
        // Large enough for any index: "level" takes 5 characters, an int at most 11 and the
        // terminator 1, 17 in all.
        char name[32];
        std::snprintf(name, sizeof(name), "level%d", int(i));
        m_LevelNames[i] = name;
    }
}

void BuildSettings::SetScenes(const std::vector<core::string>& scenes)
{
    m_Scenes = scenes;
    AwakeFromLoad(0);
}

core::string BuildSettings::GetScenePath(int index) const
{
    return index >= 0 && index < GetSceneCount() ? m_Scenes[index] : core::string();
}

core::string BuildSettings::GetLevelName(int index) const
{
    // Checks the size of the name list itself, since it can differ from the scene count between a
    // read and AwakeFromLoad.
    return index >= 0 && size_t(index) < m_LevelNames.size() ? m_LevelNames[index] : core::string();
}

core::string BuildSettings::GetScenePathWithoutAssetsFolder(std::string_view path)
{
    core::string stripped = StripPathExtension(path);
    static const char kAssets[] = "Assets/";
    // sizeof counts the terminator, so the prefix length is 8 - 1 = 7. "Assets/Scenes/Main.scene"
    // becomes "Scenes/Main"; the prefix is compared with letter case.
    if (stripped.size() >= sizeof(kAssets) - 1 && std::string_view(stripped.c_str(), sizeof(kAssets) - 1) == kAssets)
        return core::string(stripped.c_str() + sizeof(kAssets) - 1);
    return stripped;
}

int BuildSettings::GetSceneIndex(std::string_view name) const
{
    if (name.find('/') == std::string_view::npos)
    {
        for (size_t i = 0; i < m_Scenes.size(); ++i)
        {
            const core::string file = StripPathExtension(GetLastPathComponent(m_Scenes[i].c_str()).c_str());
            if (EqualsIgnoringCase(file.c_str(), name))
                return int(i);
        }
        return -1;
    }
    // A separate full pass lets a whole-path match win over an earlier scene that matches only
    // when shortened. With "Assets/A/B.scene" and "A/B" in the list, the name "A/B" gives 1, not
    // 0.
    for (size_t i = 0; i < m_Scenes.size(); ++i)
        if (EqualsIgnoringCase(m_Scenes[i].c_str(), name))
            return int(i);
    for (size_t i = 0; i < m_Scenes.size(); ++i)
        if (EqualsIgnoringCase(GetScenePathWithoutAssetsFolder(m_Scenes[i].c_str()).c_str(), name))
            return int(i);
    return -1;
}

BuildSettings* GetBuildSettings()
{
    return dynamic_ludex_cast<BuildSettings>(GetManagerFromContext(kBuildSettings));
}
