#include "Runtime/Camera/RenderSettings.h"

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

LUDEX_IMPLEMENT_CLASS(RenderSettings, LevelGameManager, 104, "")
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(RenderSettings)

template<class TransferFunction>
void RenderSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(RenderSettings)
