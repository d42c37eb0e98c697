/*
 * Fills, stores and looks up the project's navigation areas and agent types. Reset sets the
 * built-in values, while Transfer moves them to and from storage and ends with FixUpAfterTransfer,
 * which makes sure that a first agent type and a first name exist. The lookups answer from the
 * same lists, and their pointers hold only until the settings list changes.
 */
#include "Modules/AI/NavMeshProjectSettings.h"

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

LUDEX_IMPLEMENT_CLASS(NavMeshProjectSettings, GlobalGameManager, 126, "")
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(NavMeshProjectSettings)

namespace
{
    NavMeshBuildSettings HumanoidBuildSettings()
    {
        NavMeshBuildSettings settings;
        settings.agentClimb = 0.75f;
        return settings;
    }
}

NavMeshProjectSettings::NavMeshProjectSettings(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
{
}

void NavMeshProjectSettings::Reset()
{
    GlobalGameManager::Reset();
    // Costs are set for the whole array first, so the higher cost of area 2 must be written after
    // this loop.
    for (NavMeshAreaData& area : m_Areas)
        area.cost = 1.0f;
    m_Areas[0].name = "Walkable";
    m_Areas[1].name = "Not Walkable";
    m_Areas[2].name = "Jump";
    m_Areas[2].cost = 2.0f;
    m_Settings.resize(1);
    m_Settings[0].agentClimb = 0.75f;
    m_SettingNames.resize(1);
    m_SettingNames[0] = "Humanoid";
    m_LastAgentTypeID = -887442657;
}

const NavMeshBuildSettings* NavMeshProjectSettings::GetSettingsByID(int agentTypeID) const
{
    for (const NavMeshBuildSettings& settings : m_Settings)
        if (settings.agentTypeID == agentTypeID)
            return &settings;
    return nullptr;
}

const NavMeshBuildSettings* NavMeshProjectSettings::GetSettingsByIndex(int index) const
{
    return index >= 0 && index < GetSettingsCount() ? &m_Settings[size_t(index)] : nullptr;
}

// The index is unsigned, so a negative argument such as -1 becomes 4294967295 and fails the range
// test.
float NavMeshProjectSettings::GetAreaCost(unsigned index) const
{
    if (index < unsigned(kAreaCount))
        return m_Areas[index].cost;
    LUDEX_LOG_AT(kLogModeError, "Modules/AI/Public/NavMeshProjectSettings", __LINE__, "Index out of bounds");
    return 0.0f;
}

void NavMeshProjectSettings::FixUpAfterTransfer()
{
    if (m_SettingNames.empty())
        m_SettingNames.emplace_back();
    if (m_SettingNames[0].empty())
        m_SettingNames[0] = "Humanoid";
    // The first record must have agent type ID 0. If the list is empty or starts with another ID,
    // a humanoid record is put in front and the existing ones stay behind it.
    if (m_Settings.empty() || m_Settings[0].agentTypeID != 0)
        m_Settings.insert(m_Settings.begin(), HumanoidBuildSettings());
}

template<class TransferFunction>
void NavMeshProjectSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    // A pass that only remaps object references stops here, before the area copy and the fix-up.
    if (transfer.IsRemapPPtrTransfer())
        return;
    std::vector<NavMeshAreaData> areas(m_Areas, m_Areas + kAreaCount);
    transfer.Transfer(areas, "areas");
    if constexpr (TransferFunction::kIsReading)
    {
        // Detects at compile time whether this transfer type can tell if a field was present; for
        // one that cannot, the areas count as read.
        constexpr bool kLooksUpFields = requires
        {
            transfer.DidReadLastProperty();
        };
        bool read = true;
        if constexpr (kLooksUpFields)
            read = transfer.DidReadLastProperty();
        // A shorter stored list leaves the remaining areas as they were, and entries beyond 32 are
        // dropped.
        if (read)
            for (size_t i = 0; i < areas.size() && i < size_t(kAreaCount); ++i)
                m_Areas[i] = areas[i];
    }
    if (m_Areas[0].name == "Default")
        m_Areas[0].name = "Walkable";
    transfer.Transfer(m_LastAgentTypeID, "m_LastAgentTypeID");
    transfer.Transfer(m_Settings, "m_Settings");
    transfer.Transfer(m_SettingNames, "m_SettingNames");
    FixUpAfterTransfer();
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(NavMeshProjectSettings)

NavMeshProjectSettings* GetNavMeshProjectSettings()
{
    return static_cast<NavMeshProjectSettings*>(GetManagerFromContext(kNavMeshProjectSettings));
}
