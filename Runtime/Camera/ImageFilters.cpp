#include "Runtime/Camera/ImageFilters.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/RenderTargetClear.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace
{
    const char* const kBlitShaderNames[kBuiltinBlitMaterialCount] = {"Hidden/BlitCopy", "Hidden/VR/BlitTexArraySlice",
        "Hidden/BlitCopyDepth", "Hidden/ConvertTexture", "Hidden/BlitToDepth", "Hidden/BlitToDepth_MSAA",
        "Hidden/VR/BlitTexArraySliceToDepth", "Hidden/VR/BlitTexArraySliceToDepth_MSAA",
        "Hidden/VR/BlitFromTex2DToTexArraySlice"};

    // Instance IDs, so that a material destroyed elsewhere is made again.
    int32_t s_BlitMaterials[kBuiltinBlitMaterialCount] = {};

    constexpr uint32_t kBuiltinHideFlags = 61;

    int32_t PropertyId(const char* name)
    {
        FastPropertyName property;
        property.Init(name);
        return property.index;
    }

    bool HasDimension(const Texture* texture, int dimension)
    {
        return texture != nullptr && texture->GetDimension() == dimension;
    }
}

Material* ImageFilters::GetBlitMaterial(int index)
{
    if (index < 0 || index >= kBuiltinBlitMaterialCount)
        return nullptr;
    if (s_BlitMaterials[index] != 0)
    {
        Object* existing = Object::FindInstanceIDInMemory(s_BlitMaterials[index], false);
        if (existing != nullptr && existing->Is<Material>())
            return static_cast<Material*>(existing);
        s_BlitMaterials[index] = 0;
    }
    Shader* shader = ScriptMapper::FindShader(kBlitShaderNames[index]);
    if (shader == nullptr)
        return nullptr;
    Material* material = Material::CreateMaterial(shader, kBuiltinHideFlags);
    if (material != nullptr)
        s_BlitMaterials[index] = material->GetInstanceID();
    return material;
}

void ImageFilters::ClearBlitMaterials()
{
    for (int32_t& id : s_BlitMaterials)
    {
        if (Object* existing = id != 0 ? Object::FindInstanceIDInMemory(id, false) : nullptr)
            Object::DestroyObject(existing);
        id = 0;
    }
}

void ImageFilters::Blit(ShaderPassContext& context, Texture* source, RenderTexture* destination, int sourceSlice,
    int destinationSlice, const Vector2f& scale, const Vector2f& offset, uint32_t flags)
{
    if (source == nullptr && destination != nullptr)
    {
        if (destination->Create(false))
            destination->GrabPixels(0, 0, destination->GetWidth(), destination->GetHeight());
        return;
    }
    if (source != nullptr && source == destination)
        return;

    int index = kBlitMaterialCopy;
    const bool fromArray = sourceSlice >= 0 && HasDimension(source, kTexDim2DArray);
    const bool toArray = destinationSlice >= 1 && (destination == nullptr || HasDimension(destination, kTexDim2DArray));
    if (source != nullptr && source->Is<RenderTexture>() && source->IsDepthTexture())
        index = kBlitMaterialCopyDepth;
    else if (HasDimension(source, kTexDim2D) && toArray)
        index = kBlitMaterialFromTex2DToArraySlice;
    else if (fromArray || toArray)
        index = kBlitMaterialArraySlice;

    Material* material = GetBlitMaterial(index);
    if (material == nullptr)
    {
        LUDEX_LOG_ERROR("Unable to blit. Shader is not yet initialized!");
        return;
    }
    if (index == kBlitMaterialArraySlice || index == kBlitMaterialFromTex2DToArraySlice)
        material->SetFloat(PropertyId("_ArraySliceIndex"), static_cast<float>(sourceSlice));
    BlitMaterial(context, source, destination, destinationSlice, *material, -1, flags, -1, scale, offset);
}

void ImageFilters::BlitMaterial(ShaderPassContext& context, Texture* source, RenderTexture* destination,
    int destinationSlice, Material& material, int pass, uint32_t flags, int face, const Vector2f& scale,
    const Vector2f& offset)
{
    static const int32_t mainTex = PropertyId("_MainTex");
    static const int32_t mainTexST = PropertyId("_MainTex_ST");
    static const int32_t mainTexTexel = PropertyId("_MainTex_TexelSize");
    static const int32_t mainTexHDR = PropertyId("_MainTex_HDR");

    if ((flags & kBlitFlagSetMainTexture) == 0 && material.HasProperty(mainTex))
        flags |= kBlitFlagSetMainTexture;
    Shader* shader = material.GetShader();
    ShaderLabShader* compiled = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
    const int passCount = compiled != nullptr && compiled->GetSubShaderCount() > 0
        ? compiled->GetActiveSubShader().GetPassCount()
        : 0;
    if (pass >= passCount || pass < -1)
    {
        LUDEX_LOG_ERROR_OBJECT(material.GetInstanceID(),
            "Invalid pass number (%d) for Graphics.Blit (Material \"%s\" with %d passes)", pass, material.GetName(),
            passCount);
        return;
    }

    GfxDevice& device = GetGfxDevice();
    DeviceMatricesState matrices(device);
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    LoadFullScreenOrthoMatrix(device, -1.0f, 100.0f);

    if ((flags & kBlitFlagSetRenderTarget) != 0)
    {
        const int dimension = destination != nullptr ? destination->GetDimension() : kTexDim2D;
        const bool sliced = dimension == kTexDim2DArray || dimension == kTexDim3D || dimension == kTexDimCubeArray;
        RenderTexture::SetActive(destination, 0, face, sliced ? destinationSlice : 0,
            (flags & kBlitFlagKeepViewport) != 0 ? kRTActivateNoViewport : 0);
    }

    const bool flip = source != nullptr && source->GetTexelSize().y < 0.0f;
    Rectf uv(0.0f, 0.0f, 1.0f, 1.0f);
    if (source != nullptr && source->GetUsageMode() == 6 && source->GetGLWidth() > 0 && source->GetGLHeight() > 0)
    {
        uv.width = static_cast<float>(source->GetDataWidth()) / static_cast<float>(source->GetGLWidth());
        uv.height = static_cast<float>(source->GetDataHeight()) / static_cast<float>(source->GetGLHeight());
    }

    const ShaderKeywordSet savedKeywords = context.keywords;
    if (const SharedMaterialData* data = material.PeekSharedMaterialData())
        for (int i = 0; i < ShaderKeywordSet::kWordCount; ++i)
            context.keywords.words[i] |= data->keywords.words[i];

    ShaderPropertySheet blitProperties(kMemTempAlloc);
    if ((flags & kBlitFlagSetMainTexture) != 0 && source != nullptr)
    {
        blitProperties.SetTextureWithScaleOffset(
            ShaderTexturePropertyName(mainTex, mainTexST, mainTexTexel, mainTexHDR), source, scale, offset, true);
    }

    const int subShader = compiled != nullptr ? compiled->firstUsableSubShader : 0;
    const int first = pass < 0 ? 0 : pass;
    const int end = pass < 0 ? passCount : pass + 1;
    for (int p = first; p < end; ++p)
    {
        const int channels = material.SetPassWithShader(p, context, subShader);
        if (channels == -1)
            continue;
        device.SetShaderPropertiesCopied(blitProperties);
        if (FillScreenQuadVertices(device, flip, uv))
            DrawScreenQuadChunk(device, static_cast<uint32_t>(channels));
    }

    context.keywords = savedKeywords;
    device.SetWireframe(wireframe);
}
