// The project's navigation settings: the 32 areas with their names and costs, and the agent types,
// each a build-settings record and a name.
#pragma once

#include <vector>

#include "Modules/AI/NavMeshBuildSettings.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Core/Containers/String.h"

struct NavMeshAreaData
{
    core::string name;
    float cost = 1.0f;

    LUDEX_DECLARE_SERIALIZE(NavMeshAreaData)
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(cost, "cost");
    }
};

class NavMeshProjectSettings : public GlobalGameManager
{
    LUDEX_DECLARE_OBJECT(NavMeshProjectSettings, GlobalGameManager)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    static constexpr int kAreaCount = 32;

    NavMeshProjectSettings(MemLabelId label, ObjectCreationMode mode);

    void Reset() override;

    const NavMeshBuildSettings* GetSettingsByID(int agentTypeID) const;
    int32_t GetSettingsCount() const { return int32_t(m_Settings.size()); }
    const NavMeshBuildSettings* GetSettingsByIndex(int index) const;
    // The cost of an area; "Index out of bounds" and 0 for an index outside 0-31.
    float GetAreaCost(unsigned index) const;
    const NavMeshAreaData& GetArea(int index) const { return m_Areas[index]; }
    const core::string& GetSettingName(int index) const { return m_SettingNames[size_t(index)]; }
    int32_t GetLastAgentTypeID() const { return m_LastAgentTypeID; }

private:
    void FixUpAfterTransfer();

    NavMeshAreaData m_Areas[kAreaCount];
    int32_t m_LastAgentTypeID = 0;
    std::vector<NavMeshBuildSettings> m_Settings;
    std::vector<core::string> m_SettingNames;
};

NavMeshProjectSettings* GetNavMeshProjectSettings();
