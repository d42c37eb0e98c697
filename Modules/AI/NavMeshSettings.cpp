/*
 * Connects the scene's settings object to the engine: it registers the class, whose start-up and
 * shutdown also drive the navigation manager, and serializes the handle on the scene's navigation
 * data.
 */
#include "Modules/AI/NavMeshSettings.h"

#include "Modules/AI/NavMeshManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

// The class start-up creates the navigation manager; the shutdown destroys it.
LUDEX_IMPLEMENT_CLASS_FULL(NavMeshSettings, LevelGameManager, 196, "", &ProduceObjectOfType<NavMeshSettings>, false,
    false, &InitializeNavMeshManager, nullptr, &CleanupNavMeshManager)
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(NavMeshSettings)

bool NavMeshSettings::HasNavMeshData() const
{
    // Looks the ID up at each call; an object of any class counts.
    return static_cast<Object*>(PPtr<Object>::FromInstanceID(m_NavMeshData.m_InstanceID)) != nullptr;
}

template<class TransferFunction>
void NavMeshSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_NavMeshData, "m_NavMeshData");
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(NavMeshSettings)
