#include "Modules/AI/NavMeshSettings.h"

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

LUDEX_IMPLEMENT_CLASS(NavMeshSettings, LevelGameManager, 196, "")
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(NavMeshSettings)

template<class TransferFunction>
void NavMeshSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(NavMeshSettings)
