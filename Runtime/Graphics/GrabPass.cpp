/*
 * Copies the pixels rendered so far into pooled temporary textures and binds them as shader
 * properties. GrabNow does this in one go through GetGrabTexture. A render loop splits the work:
 * PrepareGrab obtains the texture and fills a record per property id, and UsePreparedGrab later
 * copies the pixels and binds the result. Both routes share the default texture and the list of
 * named ones, so a name obtained by one route is found by the other. PrepareGrab has to run before
 * UsePreparedGrab, which does nothing for an id without a record.
 */
#include "Runtime/Graphics/GrabPass.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace
{
    GrabCurrentCameraFunction s_GrabCameraFunction = nullptr;
    // Held from the temporary buffer pool and replaced at each default grab, so a pointer kept
    // from an earlier one must not be used afterwards.
    RenderTexture* s_DefaultGrab = nullptr;
    std::vector<std::pair<int32_t, RenderTexture*>> s_NamedGrabs;
    // Resolved with the other names at start-up, so its id is fixed before any script asks for one.
    FastPropertyName s_DefaultGrabTextureName("_GrabTexture");

    bool CurrentGrabCamera(GrabCameraState& out)
    {
        return s_GrabCameraFunction != nullptr && s_GrabCameraFunction(out);
    }

    // Describes the texture to allocate and, in rect, the source pixels to copy. An active render
    // target wins over the camera, and then its whole area is taken, whatever the camera's
    // viewport.
    RenderTextureDesc BuildGrabDesc(const GrabCameraState& camera, RectInt& rect)
    {
        RenderTextureDesc desc;
        RenderTexture* active = RenderTexture::GetActiveFromDevice(0);
        if (active)
        {
            desc.width = active->GetWidth();
            desc.height = active->GetHeight();
            desc.volumeDepth = active->GetVolumeDepth();
            desc.dimension = active->GetDimension();
            desc.colorFormat = active->GetColorFormat();
            if (active->IsDynamicallyScaled())
                desc.flags = 0x482;
            rect = RectInt(0, 0, desc.width, desc.height);
        }
        else
        {
            // The camera's own pixels: its viewport, which need not start at the target's corner.
            desc.width = camera.pixelViewport.width;
            desc.height = camera.pixelViewport.height;
            desc.colorFormat = camera.targetColorFormat;
            if (camera.allowDynamicResolution)
                desc.flags = 0x482;
            rect = camera.pixelViewport;
        }
        desc.depthFormat = 0;
        // Added with |= because the flags may already hold the dynamic scaling bits. Equal
        // formats, such as the struct's defaults 8 and 8, leave sRGB off.
        if (desc.colorFormat != camera.hdrTargetColorFormat)
            desc.flags |= kRTFlagSRGB;
        return desc;
    }

    RenderTexture* NewGrabTexture(RenderTextureDesc& desc)
    {
        RenderTexture* rt = GetRenderBufferManager().GetTempBufferFromDesc(desc);
        if (rt)
            rt->SetName("GrabPass Temp");
        return rt;
    }

    void SetGrabProperty(ShaderPropertySheet& sheet, int32_t id, uint32_t texture, int dimension)
    {
        sheet.SetTextureWithId(id, texture, dimension);
        sheet.SetTextureScaleOffset(id, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
    }
}

int32_t GetDefaultGrabTextureName()
{
    return s_DefaultGrabTextureName.index;
}

void SetGrabCurrentCameraFunction(GrabCurrentCameraFunction function)
{
    s_GrabCameraFunction = function;
}

GrabCurrentCameraFunction GetGrabCurrentCameraFunction()
{
    return s_GrabCameraFunction;
}

// Returns null when the pool gives no buffer. The caller passes alreadyGrabbed as 0: it is only
// ever raised here, and a non-zero value skips the creation and the copy below.
RenderTexture* GetGrabTexture(const GrabCameraState& camera, int32_t propertyID, bool isDefault, bool grabNow,
    uint8_t& alreadyGrabbed)
{
    RectInt rect;
    RenderTextureDesc desc = BuildGrabDesc(camera, rect);
    RenderTexture* rt = nullptr;
    if (isDefault)
    {
        if (s_DefaultGrab)
            GetRenderBufferManager().ReleaseTempBuffer(s_DefaultGrab);
        rt = s_DefaultGrab = NewGrabTexture(desc);
    }
    else
    {
        auto it = std::find_if(s_NamedGrabs.begin(), s_NamedGrabs.end(),
            [propertyID](const std::pair<int32_t, RenderTexture*>& e) { return e.first == propertyID; });
        if (it != s_NamedGrabs.end() && it->second)
        {
            alreadyGrabbed = 1;
            rt = it->second;
        }
        else
        {
            rt = NewGrabTexture(desc);
            s_NamedGrabs.emplace_back(propertyID, rt);
        }
    }
    if (rt && !alreadyGrabbed)
    {
        rt->Create(false);
        rt->SetTexelHeightSign(false);
        // Without grabNow the texture is created but holds no grabbed pixels yet; UsePreparedGrab
        // copies them when the pass is reached.
        if (grabNow)
            rt->GrabPixels(rect.x, rect.y, rect.width, rect.height);
        rt->SetFilterMode(kTexFilterBilinear);
    }
    return rt;
}

void GrabNow(int32_t propertyID, ShaderPassContext& context)
{
    GrabCameraState camera;
    if (!CurrentGrabCamera(camera))
        return;
    const bool isDefault = propertyID == kShaderPropertyIdUnset;
    const int32_t id = isDefault ? GetDefaultGrabTextureName() : propertyID;
    uint8_t alreadyGrabbed = 0;
    if (RenderTexture* rt = GetGrabTexture(camera, id, isDefault, true, alreadyGrabbed))
        rt->SetAsTextureProperty(id, context);
}

bool PrepareGrab(GrabRecordMap& records, int32_t grabTextureName, ShaderPassContext& context)
{
    GrabCameraState camera;
    if (!CurrentGrabCamera(camera))
        return false;
    const bool isDefault = grabTextureName == kShaderPropertyIdUnset;
    const int32_t id = isDefault ? GetDefaultGrabTextureName() : grabTextureName;
    auto found = records.find(id);
    if (found != records.end())
    {
        // A later pass with the same name keeps the first pass's texture, rectangle and sheet.
        // Only the sRGB flag can still be raised, and it is never cleared here.
        RectInt rect;
        if (BuildGrabDesc(camera, rect).flags & kRTFlagSRGB)
            found->second.desc.flags |= kRTFlagSRGB;
        return true;
    }
    uint8_t alreadyGrabbed = 0;
    RenderTexture* rt = GetGrabTexture(camera, id, isDefault, false, alreadyGrabbed);
    if (rt == nullptr)
        return false;
    // A multisampled texture is represented by its resolved surface, since the record's source is
    // what UsePreparedGrab copies into.
    RenderSurfaceBase* source = rt->GetAntiAliasing() > 1 ? rt->GetResolvedSurface() : rt->GetColorSurface();
    if (source == nullptr)
        return false;
    GrabRecord& record = records[id];
    record.source = source;
    const RectInt& area = camera.rendersVRStereo ? camera.eyeTextureRect : camera.pixelViewport;
    int x = area.x, y = area.y, w = area.width, h = area.height;
    rt->ClampRectToSize(x, y, w, h);
    record.rect = RectInt(x, y, w, h);
    record.textureID = rt->GetTextureID();
    record.dimension = rt->GetDimension();
    SetGrabProperty(record.sheet, id, record.textureID, record.dimension);
    // The default name starts at 1, because GetGrabTexture reports an earlier grab only for named
    // textures. A named one starts at 0, or at 2 if it was found in the list.
    record.flags = (isDefault ? 1u : 0u) | (alreadyGrabbed ? 2u : 0u);
    record.desc = rt->GetDesc();
    SetGrabProperty(context.properties, id, record.textureID, record.dimension);
    return true;
}

void UsePreparedGrab(int32_t grabTextureName, ShaderPassContext& context, GrabRecordMap& records)
{
    const int32_t id = grabTextureName == kShaderPropertyIdUnset ? GetDefaultGrabTextureName() : grabTextureName;
    auto found = records.find(id);
    if (found == records.end())
        return;
    GrabRecord& record = found->second;
    // The whole value is compared, not the bit. A named record goes from 0 to 2 and is copied
    // once; the default record goes from 1 to 3, which still differs from 2, so it is copied at
    // every use.
    if (record.flags != 2)
    {
        GrabPixelsIntoSurface(record.source, nullptr, record.rect.x, record.rect.y, record.rect.width,
            record.rect.height);
        record.flags |= 2;
    }
    SetGrabProperty(context.properties, id, record.textureID, record.dimension);
}

void ReleaseGrabTextures()
{
    RenderBufferManager* pool = GetRenderBufferManagerPtr();
    // With the pool gone there is nothing to return the textures to, so the pointers are only
    // forgotten.
    if (pool)
    {
        if (s_DefaultGrab)
            pool->ReleaseTempBuffer(s_DefaultGrab);
        for (const auto& entry : s_NamedGrabs)
            if (entry.second)
                pool->ReleaseTempBuffer(entry.second);
    }
    s_DefaultGrab = nullptr;
    s_NamedGrabs.clear();
}

void ResetGrabTextures()
{
    s_DefaultGrab = nullptr;
    s_NamedGrabs.clear();
}
