// Internal calls of LudexEngine.RenderTexture and the render-texture format queries of
// GraphicsFormatUtility.
#include <cstring>

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/RenderFormatSelection.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Scripting/Scripting.h"

namespace RenderTextureScripting
{
    // The managed object passed in becomes the wrapper of the new native texture, so no second
    // wrapper is made and nothing is returned. The steps run in a fixed order: produce, flag,
    // reset, connect, awake.
    void Create(ScriptingObjectPtr managed)
    {
        RenderTexture* rt = static_cast<RenderTexture*>(
            Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
        // Set ahead of Reset and AwakeFromLoad, so both already run with the flag in place.
        rt->SetDescFlag(kRTFlagCreatedFromScript, true);
        rt->Reset();
        // Connected before AwakeFromLoad, so the texture already has its managed counterpart when
        // it awakes.
        Scripting::ConnectScriptingWrapperToObject(managed, rt);
        rt->AwakeFromLoad(4);
    }

    // Reduces a bit count to one of three depth format values: zero or less gives 0, 1 to 16 gives
    // 1, and anything above gives 2. So 16 becomes 1, while 24 and 32 both become 2.
    void SetDepth(RenderTexture& rt, int32_t bits)
    {
        rt.SetDepthFormat(bits <= 0 ? 0 : (bits <= 16 ? 1 : 2));
    }
}

namespace
{
    int32_t RenderTexture_get_width(ScriptingObjectPtr self)
    {
        return ManagedSelf<RenderTexture>(self).GetReference().GetDesc().width;
    }
    void RenderTexture_set_width(ScriptingObjectPtr self, int32_t value)
    {
        ManagedSelf<RenderTexture>(self).GetReference().SetWidth(value);
    }
    int32_t RenderTexture_get_height(ScriptingObjectPtr self)
    {
        return ManagedSelf<RenderTexture>(self).GetReference().GetDesc().height;
    }
    void RenderTexture_set_height(ScriptingObjectPtr self, int32_t value)
    {
        ManagedSelf<RenderTexture>(self).GetReference().SetHeight(value);
    }
    void RenderTexture_set_graphicsFormat(ScriptingObjectPtr self, int32_t format)
    {
        ManagedSelf<RenderTexture>(self).GetReference().SetColorFormat(format);
    }
    // The flag arrives as a byte, and any nonzero value counts as true.
    void RenderTexture_SetSRGBReadWrite(ScriptingObjectPtr self, uint8_t srgb)
    {
        ManagedSelf<RenderTexture>(self).GetReference().SetSRGBReadWrite(srgb != 0);
    }
    void RenderTexture_Internal_Create(ScriptingObjectPtr managed)
    {
        // The holder stays in scope until Create has returned, and Create takes the object from
        // it.
        ScriptingObjectHolder holder(managed);
        RenderTextureScripting::Create(holder.Get());
    }
    void RenderTexture_SetRenderTextureDescriptor_Injected(ScriptingObjectPtr self, const RenderTextureDesc* desc)
    {
        // The receiver is resolved before the descriptor is read, so a bad receiver stops the call
        // before any copying.
        RenderTexture& rt = ManagedSelf<RenderTexture>(self).GetReference();
        RenderTextureDesc copy;
        // A plain byte copy, so the managed struct must have exactly the size and field layout of
        // RenderTextureDesc. The texture is then handed the local copy, not the caller's memory.
        std::memcpy(&copy, desc, sizeof(copy));
        rt.SetRenderTextureDescFromScript(copy);
    }
    void RenderTexture_GetDescriptor_Injected(ScriptingObjectPtr self, RenderTextureDesc* out)
    {
        const RenderTextureDesc& desc = ManagedSelf<RenderTexture>(self).GetReference().GetDesc();
        // Sizeof applied to a reference gives the size of the whole struct, not of a pointer. The
        // caller must provide room for a full RenderTextureDesc.
        std::memcpy(out, &desc, sizeof(desc));
    }
    void RenderTexture_set_depth(ScriptingObjectPtr self, int32_t bits)
    {
        RenderTextureScripting::SetDepth(ManagedSelf<RenderTexture>(self).GetReference(), bits);
    }

    int32_t GraphicsFormatUtility_GetGraphicsFormat_Native_RenderTextureFormat(int32_t format, uint8_t sRGB)
    {
        // An sRGB request counts only while the active color space is linear. In any other color
        // space, sRGB = 1 gives the same format as sRGB = 0.
        return int32_t(GetGraphicsFormat(format, sRGB != 0 && GetActiveColorSpace() == kColorSpaceLinear));
    }
    uint8_t GraphicsFormatUtility_IsSRGBFormat(int32_t format)
    {
        // A number outside the enum is replaced by format 0 before the query, so -1 and
        // kGraphicsFormatCount both get the answer for format 0.
        const GraphicsFormat graphicsFormat = format >= 0 && format < int32_t(kGraphicsFormatCount) ? format : 0;
        return IsSRGBFormat(graphicsFormat) ? 1 : 0;
    }
}

// The member name is used twice, as the managed name and as the suffix of the native function. A
// binding added here therefore needs a function called RenderTexture_ plus exactly that name.
#define LUDEX_RENDERTEXTURE_BINDING(member) \
    LUDEX_BINDING_REGISTRATION(LudexEngine_RenderTexture, member, &RenderTexture_##member)
LUDEX_RENDERTEXTURE_BINDING(get_width)
LUDEX_RENDERTEXTURE_BINDING(set_width)
LUDEX_RENDERTEXTURE_BINDING(get_height)
LUDEX_RENDERTEXTURE_BINDING(set_height)
LUDEX_RENDERTEXTURE_BINDING(set_graphicsFormat)
LUDEX_RENDERTEXTURE_BINDING(SetSRGBReadWrite)
LUDEX_RENDERTEXTURE_BINDING(Internal_Create)
LUDEX_RENDERTEXTURE_BINDING(SetRenderTextureDescriptor_Injected)
LUDEX_RENDERTEXTURE_BINDING(GetDescriptor_Injected)
LUDEX_RENDERTEXTURE_BINDING(set_depth)
#undef LUDEX_RENDERTEXTURE_BINDING
LUDEX_BINDING_REGISTRATION(LudexEngine_Experimental_Rendering_GraphicsFormatUtility,
    GetGraphicsFormat_Native_RenderTextureFormat, &GraphicsFormatUtility_GetGraphicsFormat_Native_RenderTextureFormat)
LUDEX_BINDING_REGISTRATION(LudexEngine_Experimental_Rendering_GraphicsFormatUtility, IsSRGBFormat,
    &GraphicsFormatUtility_IsSRGBFormat)
