#include "Runtime/Graphics/LightmapSettings.h"

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

LUDEX_IMPLEMENT_CLASS(LightmapSettings, LevelGameManager, 157, "")
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(LightmapSettings)

template<class TransferFunction>
void LightmapSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(LightmapSettings)
