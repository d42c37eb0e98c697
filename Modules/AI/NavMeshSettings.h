// The scene's navigation-mesh settings: the navigation data asset the scene names. Each scene holds
// one; the active scene's is in use.
#pragma once

#include "Runtime/BaseClasses/GameManager.h"

// A handle on the scene's navigation data asset, stored as "PPtr<NavMeshData>" (no class is
// registered for the asset, so the handle is kept as an instance ID of any object).
struct NavMeshDataPPtr
{
    int32_t m_InstanceID = 0;

    static const char* GetTypeString() { return "PPtr<NavMeshData>"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferPPtr(m_InstanceID, nullptr);
    }
};

class NavMeshSettings : public LevelGameManager
{
    LUDEX_DECLARE_OBJECT(NavMeshSettings, LevelGameManager)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    NavMeshSettings(MemLabelId label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}

    // Whether the named navigation data resolves to an object.
    bool HasNavMeshData() const;
    int32_t GetNavMeshDataInstanceID() const { return m_NavMeshData.m_InstanceID; }
    void SetNavMeshDataInstanceID(int32_t instanceID) { m_NavMeshData.m_InstanceID = instanceID; }

private:
    NavMeshDataPPtr m_NavMeshData;
};
