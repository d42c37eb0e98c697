/*
 * Builds and caches the materials, clip texture and default skin that GUI drawing shares, and
 * converts managed GUI contents into native ones. The caches hold object references or instance
 * IDs rather than raw pointers, so an entry whose object is gone reads as null and is made or
 * looked up again on the next request. Making a material also makes the clip texture, which is
 * published as a global shader property. Temporary contents come from a small ring whose entries
 * are overwritten in turn. CleanupGUIResources empties all of this state.
 */
#include "Modules/IMGUI/IMGUIResources.h"

#include <cstring>

#include "Modules/IMGUI/GUIContent.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Utilities/UTF8.h"
#include "artifacts/iOS/codegenerator/IMGUIScriptingProxies.h"

namespace
{
    // Indexes both kGUIMaterials and s_GUIMaterials, so a new kind needs its table row at the same
    // position, before kGUIMaterialCount.
    enum GUIMaterialKind
    {
        kGUIMaterialBlit,
        kGUIMaterialBlend,
        kGUIMaterialClipText,
        kGUIMaterialRoundedRect,
        kGUIMaterialCount
    };

    struct GUIMaterialInfo
    {
        const char* shaderName;
        bool manualSRGB;
    };

    const GUIMaterialInfo kGUIMaterials[kGUIMaterialCount] = {
        {"Hidden/Internal-GUITextureBlit", true},
        {"Hidden/Internal-GUITextureClip", true},
        {"Hidden/Internal-GUITextureClipText", false},
        {"Hidden/Internal-GUIRoundedRect", true},
    };

    PPtr<Material> s_GUIMaterials[kGUIMaterialCount];
    PPtr<Texture2D> s_GUIClipTexture;
    int32_t s_DefaultSkin = 0;

    Material* GetGUIMaterial(GUIMaterialKind kind)
    {
        // The reference converts to null when nothing is cached or the material has been
        // destroyed; either way a new one is made below.
        if (Material* material = s_GUIMaterials[kind])
            return material;
        const GUIMaterialInfo& info = kGUIMaterials[kind];
        // Without the shader the material is made from none; the material layer decides what it draws.
        Shader* shader = ScriptMapper::FindShader(info.shaderName);
        Material* material = Material::CreateMaterial(shader, 61);
        if (material == nullptr)
            return nullptr;
        // The value is written once, when the material is made: 1 in linear colour space,
        // otherwise 0. The clip text material does not receive the property.
        if (info.manualSRGB)
        {
            static FastPropertyName s_ManualTex2SRGB("_ManualTex2SRGB");
            material->SetFloat(s_ManualTex2SRGB.index, GetActiveColorSpace() == kColorSpaceLinear ? 1.0f : 0.0f);
        }
        s_GUIMaterials[kind] = material;
        // Called for its side effect: it binds _GUIClipTexture globally before the new material is
        // first drawn with.
        GetGUIClipTexture();
        return material;
    }

    // The ring of four temporary contents.
    GUIContent* s_TemporaryContents[4] = {};
    uint32_t s_TemporaryContentIndex = 0;
}

Material* GetGUIBlitMaterial()
{
    return GetGUIMaterial(kGUIMaterialBlit);
}

Material* GetGUIBlendMaterial()
{
    return GetGUIMaterial(kGUIMaterialBlend);
}

Material* GetGUIClipTextMaterial()
{
    return GetGUIMaterial(kGUIMaterialClipText);
}

Material* GetGUIRoundedRectMaterial()
{
    return GetGUIMaterial(kGUIMaterialRoundedRect);
}

Texture2D* GetGUIClipTexture()
{
    if (Texture2D* texture = s_GUIClipTexture)
        return texture;
    auto* texture = static_cast<Texture2D*>(
        Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->SetHideFlags(61);
    // On failure the half-made object is destroyed and nothing is cached, so the next request
    // tries again.
    if (!texture->InitTextureWithGraphicsFormat(16, 16, GraphicsFormat(54), 0, 1, 1))
    {
        Object::DestroyObject(texture);
        return nullptr;
    }
    texture->SetName("LudexGUIClip");
    // Must come before the write below, which casts away const and changes the texel data in
    // place.
    texture->UnshareTextureData();
    // Texel (x, y) is byte y * 16 + x: (7, 7) is byte 119 and gets 255, while (0, 5) is byte 80 on
    // the frame and gets 0. The size test in the inner loop keeps writes inside the buffer.
    if (auto* data = const_cast<SharedTextureData*>(texture->GetSharedTextureData()))
        for (size_t y = 0; y < 16; ++y)
            for (size_t x = 0; x < 16 && y * 16 + x < data->m_Data.size(); ++x)
                data->m_Data[y * 16 + x] = (x == 0 || y == 0 || x == 15 || y == 15) ? 0 : 255;
    // Hands the texels just written to the texture; edits made after this call would need another
    // one.
    texture->ApplyWithoutMipRebuild();
    texture->SetFilterMode(0);
    texture->SetWrapMode(1);
    static FastPropertyName s_GUIClipTextureName("_GUIClipTexture");
    GetGlobalPassContext().properties.SetTextureWithId(s_GUIClipTextureName.index, texture->GetTextureID(),
        texture->GetDimension());
    // Cached only now that every step has succeeded, so a cached texture is also one bound to the
    // global property.
    s_GUIClipTexture = texture;
    return texture;
}

ScriptingObjectPtr GetGUIDefaultSkin()
{
    PPtr<Object> skin;
    skin.SetInstanceID(s_DefaultSkin);
    // Null for ID 0, for a destroyed skin and for an object that is not a MonoBehaviour; each case
    // leads to a fresh load of the built-in resource.
    MonoBehaviour* behaviour = dynamic_ludex_cast<MonoBehaviour>(static_cast<Object*>(skin));
    if (behaviour == nullptr)
    {
        BuiltinResourceManager* resources = GetBuiltinResourceManager();
        behaviour = resources != nullptr ? resources->GetResource<MonoBehaviour>("GameSkin/GameSkin.guiskin") : nullptr;
        // A failed load stores 0, so later calls try the resource again and log again if it is
        // still absent.
        s_DefaultSkin = behaviour != nullptr ? behaviour->GetInstanceID() : 0;
    }
    if (behaviour == nullptr)
    {
        constexpr int kNoDefaultSkinLogLine = 76;
        LUDEX_LOG_AT(kLogModeError, "Modules/IMGUI/GUIUtility", kNoDefaultSkinLogLine,
            "Failed to find default skin in editor resources!");
        return nullptr;
    }
    return behaviour->GetInstance();
}

void CleanupGUIResources()
{
    // Drops the references only; the materials and the texture are not destroyed here.
    for (PPtr<Material>& material : s_GUIMaterials)
        material = PPtr<Material>();
    s_GUIClipTexture = PPtr<Texture2D>();
    s_DefaultSkin = 0;
    CleanupTemporaryGUIContents();
}

// ---- content ----

void GUIContent::SetText(const char* utf8)
{
    text.clear();
    if (utf8 != nullptr)
        AppendUTF8AsUTF16(utf8, std::strlen(utf8), text);
}

// Null when no image is set, when the object no longer exists or when it is not a Texture, so
// callers need just one null test.
Texture* GUIContent::GetImage() const
{
    if (image == 0)
        return nullptr;
    PPtr<Object> texture;
    texture.SetInstanceID(image);
    return dynamic_ludex_cast<Texture>(static_cast<Object*>(texture));
}

GUIContent& GetTemporaryGUIContent(ScriptingObjectPtr managed)
{
    GUIContent*& slot = s_TemporaryContents[s_TemporaryContentIndex];
    // The mask wraps the index because the ring has four entries: 3 + 1 becomes 0. A returned
    // reference therefore keeps its content through the next three calls, and the fourth
    // overwrites it.
    s_TemporaryContentIndex = (s_TemporaryContentIndex + 1) & 3;
    if (slot == nullptr)
        slot = LUDEX_NEW(GUIContent, kMemEditorGui)();
    GUIContent::FromManaged(managed, *slot);
    return *slot;
}

void CleanupTemporaryGUIContents()
{
    for (GUIContent*& slot : s_TemporaryContents)
    {
        LUDEX_DELETE(slot, kMemEditorGui);
        slot = nullptr;
    }
    s_TemporaryContentIndex = 0;
}

namespace
{
    // A negative offset means the field was not resolved and reads as null. The content itself
    // must not be null; FromManaged tests that before calling.
    ScriptingObjectPtr GUIContentField(ScriptingObjectPtr content, int32_t offset)
    {
        if (offset < 0)
            return nullptr;
        return *reinterpret_cast<ScriptingObjectPtr*>(reinterpret_cast<char*>(content) + offset);
    }

    void GUIContentCopyString(ScriptingObjectPtr string, dynamic_array<uint16_t>& out)
    {
        out.clear();
        if (string == nullptr)
            return;
        auto text = reinterpret_cast<ScriptingStringPtr>(string);
        const char16_t* chars = ScriptingApi::StringChars(text);
        const int32_t length = ScriptingApi::StringLength(text);
        // Copies the UTF-16 units, so the native content does not point into the managed string
        // afterwards.
        out.assign(reinterpret_cast<const uint16_t*>(chars), reinterpret_cast<const uint16_t*>(chars) + length);
    }
}

void GUIContent::FromManaged(ScriptingObjectPtr managed, GUIContent& out)
{
    // The target may be a reused ring entry, so it is emptied before the null test; a null content
    // then yields an empty one instead of the previous text.
    out.text.clear();
    out.tooltip.clear();
    out.image = 0;
    if (managed == nullptr)
    {
        constexpr int kNullContentLogLine = 23;
        LUDEX_LOG_AT(kLogModeScriptingWarning, "Modules/IMGUI/GUIContent", kNullContentLogLine,
            "GUIContent is null. Use GUIContent.none.");
        return;
    }
    using Scripting::LudexEngine::GUIContentProxy;
    GUIContentCopyString(GUIContentField(managed, GUIContentProxy::Text().offset), out.text);
    GUIContentCopyString(GUIContentField(managed, GUIContentProxy::Tooltip().offset), out.tooltip);
    out.image = Scripting::GetInstanceIDFromScriptingWrapper(GUIContentField(managed, GUIContentProxy::Image().offset));
}

// The length counts UTF-16 units, not characters. A null pointer or a length of zero or less gives
// an empty string.
core::string GUITextToUtf8(const uint16_t* text, int32_t length)
{
    core::string out;
    if (text != nullptr && length > 0)
        ConvertUTF16ToUTF8(text, size_t(length), out);
    return out;
}
