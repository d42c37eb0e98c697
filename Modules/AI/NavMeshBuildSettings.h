// The parameter record of one agent type: its dimensions and its navigation mesh's cell and tile sizes.
#pragma once

#include <cstdint>

#include "Runtime/Serialize/TransferFunctions/SerializeTraits.h"

struct NavMeshBuildDebugSettings
{
    uint8_t m_Flags = 0;

    LUDEX_DECLARE_SERIALIZE(NavMeshBuildDebugSettings)
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Flags, "m_Flags");
        // Pads after the single byte so that whatever is transferred next starts aligned.
        transfer.Align();
    }
};

// The defaults describe a usable record on their own, since each member has an initial value.
struct NavMeshBuildSettings
{
    int32_t agentTypeID = 0;
    float agentRadius = 0.5f;
    float agentHeight = 2.0f;
    float agentSlope = 45.0f;
    float agentClimb = 0.4f;
    float ledgeDropHeight = 0.0f;
    float maxJumpAcrossDistance = 0.0f;
    float minRegionArea = 2.0f;
    int32_t manualCellSize = 0;
    // Six cells per unit of length, a third of the default agent radius (0.5 / 3).
    float cellSize = 1.0f / 6.0f;
    int32_t manualTileSize = 0;
    int32_t tileSize = 256;
    int32_t accuratePlacement = 0;
    NavMeshBuildDebugSettings debug;

    // Only declared here; the template body stays in this header so that each transfer type can
    // instantiate it.
    LUDEX_DECLARE_SERIALIZE(NavMeshBuildSettings)
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

template<class TransferFunction>
void NavMeshBuildSettings::Transfer(TransferFunction& transfer)
{
    // The version comes before the fields it describes, so a change of layout has to be considered
    // together with this number.
    transfer.SetVersion(2);
    // The strings are the stored field names, separate from the C++ members: renaming a member
    // must leave its string alone, or data saved by name no longer matches.
    transfer.Transfer(agentTypeID, "agentTypeID");
    transfer.Transfer(agentRadius, "agentRadius");
    transfer.Transfer(agentHeight, "agentHeight");
    transfer.Transfer(agentSlope, "agentSlope");
    transfer.Transfer(agentClimb, "agentClimb");
    transfer.Transfer(ledgeDropHeight, "ledgeDropHeight");
    transfer.Transfer(maxJumpAcrossDistance, "maxJumpAcrossDistance");
    transfer.Transfer(minRegionArea, "minRegionArea");
    transfer.Transfer(manualCellSize, "manualCellSize");
    transfer.Transfer(cellSize, "cellSize");
    transfer.Transfer(manualTileSize, "manualTileSize");
    transfer.Transfer(tileSize, "tileSize");
    transfer.Transfer(accuratePlacement, "accuratePlacement");
    // The nested record runs its own Transfer, which ends with the alignment.
    transfer.Transfer(debug, "debug");
}
