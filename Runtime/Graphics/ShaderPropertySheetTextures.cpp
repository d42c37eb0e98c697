// The property sheet's setters that take a texture object: they stand with the textures, which the
// sheet itself sits below.
#include "Runtime/GfxDevice/ShaderPropertySheet.h"

#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/TextureDataExtraction.h"

void ShaderPropertySheet::BindTexture(const ShaderTexturePropertyName& name, const Texture* texture, bool scaled)
{
    const bool memoryless = texture != nullptr && texture->Is<RenderTexture>() &&
        static_cast<const RenderTexture*>(texture)->IsMemoryless();
    if (texture == nullptr || memoryless)
    {
        SetTextureFromReference(name, nullptr);
        return;
    }
    // A texture object binds with its dimension and sizes even while it has no texture id.
    const TextureBindingDesc description = GetTextureBindingDesc(texture, scaled);
    if (GetOrAddTextureProperty(name) < 0)
        return;
    ApplyTextureBinding(Find(kShaderPropTexture, name.name), name, description);
}

void ShaderPropertySheet::SetTexture(const ShaderTexturePropertyName& name, const Texture* texture)
{
    BindTexture(name, texture, true);
}

void ShaderPropertySheet::SetTextureUnscaled(const ShaderTexturePropertyName& name, const Texture* texture)
{
    BindTexture(name, texture, false);
}

void ShaderPropertySheet::SetTextureWithScaleOffset(const ShaderTexturePropertyName& name, const Texture* texture,
    const Vector2f& scale, const Vector2f& offset, bool scaled)
{
    BindTexture(name, texture, scaled);
    SetTextureScaleOffset(name, scale, offset);
}
