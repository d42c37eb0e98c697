// The resource commands of a command buffer: several targets at once, random-write targets, and
// copies and conversions between textures.
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBufferState.h"
#include "Runtime/Graphics/CopyTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/ComputeBuffer.h"

namespace
{
    enum : uint8_t
    {
        kLoadDontCare = 2,
        kStoreDontCare = 3,
    };

    int TargetActionFlags(const uint8_t* colorLoad, const uint8_t* colorStore, int colorCount, uint8_t depthLoad,
        uint8_t depthStore)
    {
        int flags = 0;
        for (int i = 0; i < colorCount; ++i)
            if (colorLoad[i] == kLoadDontCare || colorStore[i] == kStoreDontCare)
                flags |= kRTActivateDontCareColor;
        if (depthLoad == kLoadDontCare || depthStore == kStoreDontCare)
            flags |= kRTActivateDontCareDepth;
        return flags;
    }

    struct MultiTargetRecord
    {
        int32_t count;
        int32_t indices[8], types[8], names[8];
        RenderTargetReference depth;
        int32_t mip, face, slice;
        uint8_t colorLoad[8], colorStore[8], depthLoad, depthStore;
    };

    bool RunSetRTBuffers(RenderCommandRun& run)
    {
        MultiTargetRecord r;
        RenderCommandWalk& w = run.walk;
        if (!w.Read(r.count) || !w.Read(r.indices) || !w.Read(r.types) || !w.Read(r.names) || !w.Read(r.depth) ||
            !w.Read(r.mip) || !w.Read(r.face) || !w.Read(r.slice) || !w.Read(r.colorLoad) || !w.Read(r.colorStore) ||
            !w.Read(r.depthLoad) || !w.Read(r.depthStore))
            return false;
        const int count = std::clamp(r.count, 1, 8);
        RenderSurfaceBase* colors[8] = {};
        RenderTexture* first = nullptr;
        bool resolved = true;
        for (int i = 0; i < count; ++i)
        {
            RenderTexture* texture = run.state.GetRenderTexture(r.indices[i]);
            resolved = run.state.GetAndCheckRT(r.types[i], r.names[i], "SetRenderTarget color buffer", texture) &&
                resolved;
            if (texture != nullptr && texture->Create())
                colors[i] = texture->GetColorSurface();
            else
                colors[i] = run.device.GetBackBufferColorSurface().object;
            if (i == 0)
                first = texture;
        }
        RenderTexture* depthTexture = run.state.GetRenderTexture(r.depth.tableIndex);
        resolved = run.state.GetAndCheckRT(r.depth.builtinType, r.depth.nameID, "SetRenderTarget depth buffer",
                       depthTexture) &&
            resolved;
        if (!resolved)
            return true;
        RenderSurfaceBase* depth = depthTexture != nullptr && depthTexture->Create()
            ? depthTexture->GetDepthSurface()
            : run.device.GetBackBufferDepthSurface().object;
        const int mip = first != nullptr && first->HasMipMap() ? std::clamp(r.mip, 0, first->GetMipmapCount() - 1) : 0;
        RenderTexture::SetActiveMRT(count, colors, depth, first, mip, r.face, r.slice,
            TargetActionFlags(r.colorLoad, r.colorStore, count, r.depthLoad, r.depthStore));
        run.effects.renderTargetsChanged = true;
        return true;
    }

    bool RunRandomWriteTexture(RenderCommandRun& run)
    {
        int32_t slot;
        RenderTargetReference reference;
        if (!run.walk.Read(slot) || !run.walk.Read(reference))
            return false;
        RenderTexture* texture = run.state.GetRenderTexture(reference.tableIndex);
        if (!run.state.GetAndCheckRT(reference.builtinType, reference.nameID, "SetRWTexture target", texture))
            texture = nullptr;
        TextureID id = 0;
        if (texture != nullptr && !texture->GetEnableRandomWrite())
        {
            char text[512];
            std::snprintf(text, sizeof(text),
                "CommandBuffer: RenderTexture '%s' cannot be used with SetRandomWriteTarget because it does not have "
                "random write enabled",
                texture->GetName());
            LogRenderCommandOnce(kLogModeError, texture->GetInstanceID(), core::string(text));
        }
        else if (texture != nullptr && texture->Create())
            id = texture->GetTextureID();
        run.device.SetRandomWriteTargetTexture(slot, id);
        return true;
    }

    bool RunRandomWriteBuffer(RenderCommandRun& run)
    {
        int32_t slot;
        uint8_t preserve, padding[3];
        ComputeBuffer* buffer;
        if (!run.walk.Read(slot) || !run.walk.Read(preserve) || !run.walk.Read(padding) || !run.walk.Read(buffer))
            return false;
        if (buffer != nullptr && !preserve)
            buffer->SetCounterValue(0);
        run.device.SetRandomWriteTargetBuffer(slot, buffer != nullptr ? buffer->GetBufferID() : 0);
        return true;
    }

    // The table texture, else the reference resolved as a render texture; false when it does not resolve.
    bool ResolveTexture(RenderCommandRun& run, const RenderTargetReference& reference, const char* context,
        Texture*& out)
    {
        out = run.state.GetTexture(reference.tableIndex);
        if (out != nullptr)
            return true;
        RenderTexture* target = nullptr;
        if (!run.state.GetAndCheckRT(reference.builtinType, reference.nameID, context, target))
            return false;
        out = target;
        return true;
    }

    struct CopyRecord
    {
        RenderTargetReference source;
        int32_t sourceElement, sourceMip, sourceX, sourceY, width, height;
        RenderTargetReference destination;
        int32_t destinationElement, destinationMip, destinationX, destinationY, mode;
    };

    bool RunCopyTexture(RenderCommandRun& run)
    {
        CopyRecord r;
        RenderCommandWalk& w = run.walk;
        if (!w.Read(r.source) || !w.Read(r.sourceElement) || !w.Read(r.sourceMip) || !w.Read(r.sourceX) ||
            !w.Read(r.sourceY) || !w.Read(r.width) || !w.Read(r.height) || !w.Read(r.destination) ||
            !w.Read(r.destinationElement) || !w.Read(r.destinationMip) || !w.Read(r.destinationX) ||
            !w.Read(r.destinationY) || !w.Read(r.mode))
            return false;
        Texture* source = nullptr;
        Texture* destination = nullptr;
        if (!ResolveTexture(run, r.source, "Copy source", source) ||
            !ResolveTexture(run, r.destination, "Copy destination", destination))
            return true;
        if (RenderTexture* target = dynamic_ludex_cast<RenderTexture>(destination))
            target->Create();
        if (source == nullptr || destination == nullptr)
            return true;
        switch (r.mode)
        {
            case 1: CopyTexture(source, destination); break;
            case 2: CopyTextureElement(source, r.sourceElement, destination, r.destinationElement); break;
            case 3:
                CopyTextureElementMip(source, r.sourceElement, r.sourceMip, destination, r.destinationElement,
                    r.destinationMip);
                break;
            case 4:
                CopyTextureRegion(source, r.sourceElement, r.sourceMip, r.sourceX, r.sourceY, r.width, r.height,
                    destination, r.destinationElement, r.destinationMip, r.destinationX, r.destinationY);
                break;
            default: return true;
        }
        destination->IncrementUpdateCount();
        return true;
    }

    bool RunConvertTexture(RenderCommandRun& run)
    {
        int32_t source, sourceElement, destination, destinationElement;
        if (!run.walk.Read(source) || !run.walk.Read(sourceElement) || !run.walk.Read(destination) ||
            !run.walk.Read(destinationElement))
            return false;
        Texture* from = run.state.GetTexture(source);
        Texture* to = run.state.GetTexture(destination);
        if (from != nullptr && to != nullptr)
            ConvertTexture(from, sourceElement, to, destinationElement);
        return true;
    }
}

bool ApplyRenderResourceCommand(uint32_t type, RenderCommandRun& run)
{
    switch (type)
    {
        case kRenderCommandSetRTBuffers: return RunSetRTBuffers(run);
        case kRenderCommandSetRandomWriteTexture: return RunRandomWriteTexture(run);
        case kRenderCommandSetRandomWriteBuffer: run.walk.Align(8); return RunRandomWriteBuffer(run);
        case kRenderCommandCopyTexture: return RunCopyTexture(run);
        case kRenderCommandConvertTexture: return RunConvertTexture(run);
        default: return false;  // no recording call writes the other types
    }
}
