/*
 * Assembles a font object from a TrueType file: the bytes are read first, then a texture, a
 * material showing it and the font using both are made in that order, since each refers to the one
 * before. The text shader is not created here but searched for among the loaded objects, so it has
 * to be loaded beforehand.
 */
#include "Tools/ContentBuilder/DynamicFont.h"

#include <cstring>
#include <fstream>
#include <utility>
#include <vector>

#include "Modules/TextRendering/Font.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Tools/ContentBuilder/PlayerDataBuilder.h"

std::vector<char> ReadTrueTypeFile(const char* path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    // The file is opened at its end, so the position is its size; a failed open counts as -1.
    const std::streamoff size = in ? std::streamoff(in.tellg()) : -1;
    if (size <= 0)
        return {};
    std::vector<char> bytes(static_cast<size_t>(size));
    // A short read also fails the stream, so a partial file is never returned.
    if (!in.seekg(0) || !in.read(bytes.data(), size))
        return {};
    return bytes;
}

TextRendering::Font* MakeDynamicFont(PlayerDataBuilder& b, const char* file, const DynamicFontIDs& ids,
    const char* trueTypePath, const char* name)
{
    std::vector<char> bytes = ReadTrueTypeFile(trueTypePath);
    if (bytes.empty())
        return nullptr;
    Shader* textShader = nullptr;
    dynamic_array<Object*> shaders(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<Shader>(), shaders);
    // The first shader with this name wins; without one textShader stays null.
    for (Object* shader : shaders)
        if (textShader == nullptr && std::strcmp(static_cast<Shader*>(shader)->GetShaderName(), "GUI/Text Shader") == 0)
            textShader = static_cast<Shader*>(shader);
    Texture2D& texture = b.Make<Texture2D>(file, ids.texture);
    texture.Reset();
    texture.SetName("Font Texture");
    Material& material = b.Make<Material>(file, ids.material);
    material.SetName("Font Material");
    material.SetShader(textShader);
    material.GetSavedProperties().m_TexEnvs[FastPropertyName("_MainTex").index].m_Texture = texture.GetInstanceID();
    auto& font = b.Make<TextRendering::Font>(file, ids.font);
    font.Reset();
    font.SetName(name);
    font.m_Texture = PPtr<Texture>(&texture);
    font.m_DefaultMaterial.instanceID = material.GetInstanceID();
    font.m_FontSize = 16;
    TextRendering::FontImpl* impl = font.GetImpl();
    impl->m_ConvertCase = TextRendering::kDynamicFontConvertCase;
    impl->m_FontData = std::move(bytes);
    impl->m_FontNames.push_back(core::string("DejaVu Sans"));
    // Comes last, once the font data, names, texture and material are in place.
    font.AwakeFromLoad(0);
    return &font;
}
