#include "Runtime/Camera/RenderSettings.h"

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Material.h"

// The built-in textures need the graphics device: made at the second class initialisation, which
// runs once graphics have started.
LUDEX_IMPLEMENT_CLASS_FULL(RenderSettings, LevelGameManager, 104, "", &ProduceObjectOfType<RenderSettings>, false,
    false, nullptr, &GenerateBuiltinTextures, &ClearBuiltinTextures)
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(RenderSettings)

template<class TransferFunction>
void RenderSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(RenderSettings)

Material* RenderSettings::GetSkyboxMaterial() const
{
    return m_SkyboxMaterial != 0
        ? dynamic_ludex_cast<Material>(Object::IDToPointerThreadSafe(m_SkyboxMaterial, false))
        : nullptr;
}

void RenderSettings::SetSkyboxMaterial(Material* material)
{
    m_SkyboxMaterial = material != nullptr ? material->GetInstanceID() : 0;
}

RenderSettings* GetRenderSettingsPtr()
{
    return dynamic_ludex_cast<RenderSettings>(GetManagerFromContext(kRenderSettings));
}
