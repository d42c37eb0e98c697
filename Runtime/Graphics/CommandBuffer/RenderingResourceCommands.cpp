// The resource commands of a command buffer: several targets at once, random-write targets,
// copies and conversions between textures, compute, stereo, shadow sampling, plug-in events, GPU
// fences and constant buffers.
#include <algorithm>
#include <cstdio>

#include "Runtime/GfxDevice/GPUFence.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/Graphics/AsyncGPUReadback.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBufferState.h"
#include "Runtime/Graphics/CopyTexture.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/VR/VRDevice.h"

namespace
{
    // The arrays are recorded with all eight entries whatever the count is. Entries past the count
    // are read to move the walk on and then ignored.
    struct MultiTargetRecord
    {
        int32_t count;
        int32_t indices[8], types[8], names[8];
        RenderTargetReference depth;
        int32_t mip, face, slice;
        uint8_t colorLoad[8], colorStore[8], depthLoad, depthStore;
    };

    // The work runs in stages: read, resolve each reference, create the textures and pick their
    // surfaces, mark the load and store actions, then set the targets. The whole record is read
    // first, so giving up at a later stage leaves the walk at the next command.
    bool RunSetRTBuffers(RenderCommandRun& run)
    {
        MultiTargetRecord r;
        RenderCommandWalk& w = run.walk;
        if (!w.Read(r.count) || !w.Read(r.indices) || !w.Read(r.types) || !w.Read(r.names) || !w.Read(r.depth) ||
            !w.Read(r.mip) || !w.Read(r.face) || !w.Read(r.slice) || !w.Read(r.colorLoad) || !w.Read(r.colorStore) ||
            !w.Read(r.depthLoad) || !w.Read(r.depthStore))
            return false;
        // The count indexes the eight-entry arrays, so it is forced into their range: 0 becomes 1
        // and 12 becomes 8.
        const int count = std::clamp(r.count, 1, 8);
        RenderTexture* textures[8] = {};
        bool resolved = true;
        for (int i = 0; i < count; ++i)
        {
            textures[i] = run.state.GetRenderTexture(r.indices[i]);
            // The check stands before "&& resolved" so that it runs for each target. The other way
            // round, the first failure would short-circuit the checks of the targets after it.
            resolved = run.state.GetAndCheckRT(r.types[i], r.names[i], "SetRenderTarget color buffer", textures[i]) &&
                resolved;
        }
        RenderTexture* depthTexture = run.state.GetRenderTexture(r.depth.tableIndex);
        resolved = run.state.GetAndCheckRT(r.depth.builtinType, r.depth.nameID, "SetRenderTarget depth buffer",
                       depthTexture) &&
            resolved;
        if (!resolved)
            return true;
        // Created only once every reference resolved: a command that sets nothing makes nothing.
        RenderSurfaceBase* colors[8] = {};
        // A slot without a texture, or with one that cannot be created, uses the back buffer's
        // color surface. The depth surface below follows the same rule.
        for (int i = 0; i < count; ++i)
            colors[i] = textures[i] != nullptr && textures[i]->Create()
                ? textures[i]->GetColorSurface()
                : run.device.GetBackBufferColorSurface().object;
        RenderTexture* first = textures[0];
        // This object puts changed actions back in its destructor, so it has to live until
        // SetActiveMRT has run. Limiting it to a smaller scope would restore them before the
        // targets are set.
        RenderCommandTargetActions actions;
        RenderSurfaceBase* depth = depthTexture != nullptr && depthTexture->Create()
            ? depthTexture->GetDepthSurface()
            : run.device.GetBackBufferDepthSurface().object;
        // The first color target alone decides the mip. With 5 levels a recorded 9 becomes 4, and
        // without a first texture or without mipmaps the level is 0.
        const int mip = first != nullptr && first->HasMipMap() ? std::clamp(r.mip, 0, first->GetMipmapCount() - 1) : 0;
        for (int i = 0; i < count; ++i)
            actions.Mark(colors[i], r.colorLoad[i], r.colorStore[i]);
        actions.Mark(depth, r.depthLoad, r.depthStore);
        RenderTexture::SetActiveMRT(count, colors, depth, first, mip, r.face, r.slice, 0);
        // Raised only once the targets have really been set. A command that ended early because a
        // reference did not resolve leaves the flag alone.
        run.effects.renderTargetsChanged = true;
        return true;
    }

    // Once the record is read, the slot is set on every path. A texture that does not resolve,
    // lacks random write or cannot be created gives ID 0, so the device is still told about the
    // slot.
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
        // A texture without random write is reported and not created. Creation is tried only in
        // the other branch, just before the ID is needed.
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
        // The padding is part of the record. The slot takes 4 bytes, the flag 1 and the padding 3,
        // which puts the pointer at byte 8, in line with the alignment that
        // ApplyRenderResourceCommand makes before the call.
        uint8_t preserve, padding[3];
        ComputeBuffer* buffer;
        if (!run.walk.Read(slot) || !run.walk.Read(preserve) || !run.walk.Read(padding) || !run.walk.Read(buffer))
            return false;
        // The counter goes back to 0 unless the command asked to keep it, and this happens before
        // the buffer is bound to the slot.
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
        // This runs only when the table has no texture for the reference. True does not promise a
        // texture, as the check can pass and leave the target null, so callers still test the
        // result.
        RenderTexture* target = nullptr;
        if (!run.state.GetAndCheckRT(reference.builtinType, reference.nameID, context, target))
            return false;
        out = target;
        return true;
    }

    // The record has the same fields in each copy mode. The narrower ones, such as a whole-texture
    // copy, read the element, mip and region values and leave them unused.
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
        // A render texture's storage may not exist yet, so it is created before the copy writes
        // into it. Other kinds of texture fail the cast and are left as they are.
        if (RenderTexture* target = dynamic_ludex_cast<RenderTexture>(destination))
            target->Create();
        if (source == nullptr || destination == nullptr)
            return true;
        // The higher the mode, the more of the record is used: 1 copies the whole texture, 2 one
        // element, 3 one mip of an element and 4 a rectangle within a mip. Another value copies
        // nothing.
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
        // Reached only after one of the four copies, so an unknown mode does not count as an
        // update of the destination.
        destination->IncrementUpdateCount();
        return true;
    }

    // Both textures come from the buffer's table alone, with no built-in type or name to fall back
    // on. If either is missing, the command is passed over.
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

namespace
{
    // The text is cut to 511 characters and a terminator. The arguments go straight to snprintf,
    // so their types must match the format, and strings have to be passed as plain character
    // pointers.
    template<class... Args>
    core::string FormatText(const char* format, Args... args)
    {
        char text[512];
        std::snprintf(text, sizeof(text), format, args...);
        return core::string(text);
    }

    bool RunComputeParam(RenderCommandRun& run)
    {
        int32_t shaderID, nameID, byteCount;
        // The negative test has to come before the count is turned into a size_t, where -1 would
        // become an enormous allocation.
        if (!run.walk.Read(shaderID) || !run.walk.Read(nameID) || !run.walk.Read(byteCount) || byteCount < 0)
            return false;
        // The value's bytes follow the count in the stream, for example 16 of them for four
        // floats. They are read before the shader is looked up, so the walk moves past them even
        // when the shader is gone.
        dynamic_array<uint8_t> bytes(size_t(byteCount), kMemTempAlloc);
        if (!run.walk.Read(bytes.data(), bytes.size()))
            return false;
        if (ComputeShader* shader = ResolveRenderCommandObject<ComputeShader>(shaderID))
            shader->SetValueParam(nameID, bytes.size(), bytes.data(), false);
        return true;
    }

    // The texture is searched for in three steps: the recorded object, then a render texture by
    // type and name, then the black texture. The kernel is thus given a texture to bind even when
    // the intended one is gone.
    bool RunComputeTexture(RenderCommandRun& run)
    {
        int32_t shaderID, kernel, nameID, textureID, builtinType, textureName, mip;
        RenderCommandWalk& w = run.walk;
        if (!w.Read(shaderID) || !w.Read(kernel) || !w.Read(nameID) || !w.Read(textureID) || !w.Read(builtinType) ||
            !w.Read(textureName) || !w.Read(mip))
            return false;
        ComputeShader* shader = ResolveRenderCommandObject<ComputeShader>(shaderID);
        if (shader == nullptr)
            return true;
        Texture* texture = ResolveRenderCommandObject<Texture>(textureID);
        if (texture == nullptr)
        {
            // The render texture found by name is taken only if it can be created. Otherwise
            // texture stays null and the black texture below steps in.
            RenderTexture* target = nullptr;
            if (run.state.GetAndCheckRT(builtinType, textureName, "SetComputeTextureParam", target) && target &&
                target->Create())
                texture = target;
        }
        if (texture == nullptr)
            texture = GetBlackTexture();
        if (texture == nullptr)
            return true;
        // Levels count from 0, so a texture with 1 level accepts only mip 0. Asking for mip 1 logs
        // the error and then binds level 0, and the dispatch can still go on.
        if (mip < 0 || mip >= texture->GetMipmapCount())
        {
            LogMessageWithMode(
                FormatText("Attempting to bind MIP %d of Texture ID %d as an UAV, but the texture only "
                           "has %d MIP levels!",
                    mip, texture->GetInstanceID(), texture->GetMipmapCount())
                    .c_str(),
                kLogModeError, __FILE__, __LINE__, texture->GetInstanceID());
            mip = 0;
        }
        shader->SetTextureParam(kernel, nameID, texture->GetTextureID(), texture->GetDimension(), mip, false, false);
        return true;
    }

    // The buffer is passed on by its recorded handle and is not looked up here. Only the shader is
    // resolved, and a missing one turns the command into a no-op.
    bool RunComputeBuffer(RenderCommandRun& run)
    {
        int32_t shaderID, kernel, nameID;
        uint32_t handle;
        if (!run.walk.Read(shaderID) || !run.walk.Read(kernel) || !run.walk.Read(nameID) || !run.walk.Read(handle))
            return false;
        if (ComputeShader* shader = ResolveRenderCommandObject<ComputeShader>(shaderID))
            shader->SetBufferParam(kernel, nameID, handle, false);
        return true;
    }

    bool RunDispatch(RenderCommandRun& run)
    {
        int32_t shaderID, kernel, x, y, z;
        uint32_t arguments, offset;
        RenderCommandWalk& w = run.walk;
        if (!w.Read(shaderID) || !w.Read(kernel) || !w.Read(x) || !w.Read(y) || !w.Read(z) || !w.Read(arguments) ||
            !w.Read(offset))
            return false;
        ComputeShader* shader = ResolveRenderCommandObject<ComputeShader>(shaderID);
        if (shader == nullptr)
            return true;
        // A non-zero arguments handle selects the indirect form, which takes its group counts from
        // that buffer, so x, y and z are read and ignored. With handle 0 the recorded counts are
        // used.
        if (arguments != 0)
            shader->DispatchIndirect(kernel, arguments, offset, &run.context);
        else
            shader->Dispatch(kernel, x, y, z, &run.context);
        return true;
    }

    bool RunCopyCounter(RenderCommandRun& run)
    {
        ComputeBuffer *source, *destination;
        uint32_t offset;
        // The record starts with two pointers, so the walk is aligned to 8 before the first. The
        // offset after them needs no step of its own.
        run.walk.Align(8);
        if (!run.walk.Read(source) || !run.walk.Read(destination) || !run.walk.Read(offset))
            return false;
        ComputeBuffer::CopyCount(source, destination, offset);
        return true;
    }

    bool RunOcclusionMesh(RenderCommandRun& run)
    {
        // The rectangle is not used for drawing. It is read because it is part of the record, and
        // leaving it out would make the walk take its bytes for the next command.
        RectInt rect;
        if (!run.walk.Read(rect))
            return false;
        // The VR device draws its mesh for the eye being rendered, within the viewport it set.
        IVRDevice& vr = GetVRDevice();
        if (vr.IsActive())
            vr.DrawOcclusionMesh(run.device.GetStereoActiveEye());
        return true;
    }

    bool RunShadowSampling(RenderCommandRun& run)
    {
        RenderTargetReference reference;
        int32_t mode;
        if (!run.walk.Read(reference) || !run.walk.Read(mode))
            return false;
        RenderTexture* texture = run.state.GetRenderTexture(reference.tableIndex);
        // Only a render texture with a depth format can be sampled as a shadow map. Any other
        // target is passed over without changing the remembered texture or its filter mode.
        if (!run.state.GetAndCheckRT(reference.builtinType, reference.nameID, "Shadowmap", texture) ||
            texture == nullptr || !IsDepthFormat(GraphicsFormat(texture->GetColorFormat())))
            return true;
        // A texture set again keeps the filter mode it had before the first change.
        if (run.effects.shadowSampled != texture)
            run.effects.shadowFilterMode = texture->GetSettings().m_FilterMode;
        // The filter mode has to be remembered before it is changed below. If a texture with
        // filter mode 1 is set twice with mode 1, the first call keeps 1 and sets 0. The second
        // finds the same texture and leaves the kept 1 alone, where it would otherwise store 0.
        run.effects.shadowSampled = texture;
        texture->SetShadowSamplingMode(mode);
        if (mode == 1)
            texture->SetFilterMode(0);
        return true;
    }

    // The plain event has no data, so its callback gets null. The form with data has 4 bytes of
    // padding after the 4-byte event ID, which brings the pointer that follows back to a multiple
    // of 8.
    bool RunPluginEvent(RenderCommandRun& run, uint32_t type)
    {
        GfxPluginEventCallback callback;
        int32_t eventID;
        void* data = nullptr;
        uint8_t padding[4];
        run.walk.Align(8);
        if (!run.walk.Read(callback) || !run.walk.Read(eventID))
            return false;
        if (type == kRenderCommandIssuePluginEventAndData && (!run.walk.Read(padding) || !run.walk.Read(data)))
            return false;
        // The record is read in full first, so a null callback skips the event and not the
        // commands after it.
        if (callback != nullptr)
            run.device.InsertCustomMarkerCallback(callback, eventID, data, 0);
        return true;
    }

    // A custom-blit target in its recorded form {built-in type, name ID, render texture's instance ID}.
    // A non-zero instance ID names the texture alone (null when it is gone); else the type and name.
    RenderTexture* ResolveCustomBlitTarget(RenderCommandRun& run, const int32_t (&reference)[3], const char* context)
    {
        if (reference[2] != 0)
            return ResolveRenderCommandObject<RenderTexture>(reference[2]);
        // Reached when no instance ID was recorded. The check may succeed and still leave the
        // texture null, so null here covers both a failed and an empty reference.
        RenderTexture* texture = nullptr;
        if (!run.state.GetAndCheckRT(reference[0], reference[1], context, texture))
            return nullptr;
        return texture;
    }

    bool RunPluginCustomBlit(RenderCommandRun& run)
    {
        GfxPluginEventCallback callback;
        uint32_t command, arguments[2];
        int32_t source[3], destination[3];
        run.walk.Align(8);
        if (!run.walk.Read(callback) || !run.walk.Read(command) || !run.walk.Read(source) ||
            !run.walk.Read(destination) || !run.walk.Read(arguments))
            return false;
        RenderTexture* from = ResolveCustomBlitTarget(run, source, "Plugin Custom Blit Source");
        RenderTexture* to = ResolveCustomBlitTarget(run, destination, "Plugin Custom Blit Destination");
        // The parameters start zeroed, so a blit without a destination hands the callback a null
        // surface and not a stray pointer.
        PluginCustomBlitParams params{};
        params.sourceTextureID = from != nullptr ? from->GetTextureID() : 0;
        if (to != nullptr)
        {
            // The texture is created before its surface is asked for. A depth texture offers its
            // depth surface as the destination, any other its color surface.
            to->Create();
            params.destination = to->IsDepthTexture() ? to->GetDepthSurface() : to->GetColorSurface();
        }
        params.command = command;
        params.arguments[0] = arguments[0];
        params.arguments[1] = arguments[1];
        // The plug-in's callback gets (command, parameters) where the device's work runs, in order.
        if (callback != nullptr)
            run.device.InsertCustomMarkerCallback(callback, int(command), &params, sizeof(params));
        return true;
    }

    bool RunPluginTextureUpdate(RenderCommandRun& run)
    {
        GfxPluginEventCallback callback;
        PluginTextureUpdateParams params{};
        // The layout version takes a single byte in the record and is widened when it goes into
        // the parameters. Reading it straight into a wider field would take in bytes that follow
        // it.
        uint8_t version;
        run.walk.Align(8);
        if (!run.walk.Read(callback) || !run.walk.Read(params.textureID) || !run.walk.Read(params.userData) ||
            !run.walk.Read(version))
            return false;
        params.layoutVersion = version;
        if (callback != nullptr)
            run.device.IssuePluginCustomTextureUpdate(callback, &params);
        return true;
    }

    // Both commands share one record of a fence and two numbers. The first number is read only to
    // reach the second, which the wait hands to the device and the creation leaves unused.
    bool RunFence(RenderCommandRun& run, uint32_t type)
    {
        GPUFence* fence;
        uint32_t first;
        int32_t second;
        run.walk.Align(8);
        if (!run.walk.Read(fence) || !run.walk.Read(first) || !run.walk.Read(second))
            return false;
        if (type == kRenderCommandWaitOnGPUFence)
        {
            run.device.WaitOnGPUFence(fence, second);
            return true;
        }
        // The device fills the fence's frame where its work runs; the fence manager polls it.
        if (fence != nullptr)
            run.device.SetFrameFenceBase(fence);
        return true;
    }

    // The callback waits for a valid request, or is called at once with an invalid one.
    void AttachReadbackCallback(RenderCommandRun& run, AsyncGPUReadbackManaged* manager,
        const AsyncGPUReadbackRequest& request, int32_t callback)
    {
        // The callback is recorded as an index, and its object is fetched from the command buffer
        // when the command runs.
        ScriptingObjectPtr target = run.state.GetBuffer().GetReadbackCallback(callback);
        if (request.IsValid())
            manager->SetCallback(request.record, target);
        else
            CallAsyncGPUReadbackCompletion(target, request);
    }

    bool RunBufferReadback(RenderCommandRun& run)
    {
        ComputeBuffer* buffer;
        int32_t size, offset, callback;
        run.walk.Align(8);
        if (!run.walk.Read(buffer) || !run.walk.Read(size) || !run.walk.Read(offset) || !run.walk.Read(callback))
            return false;
        AsyncGPUReadbackManaged* manager = GetAsyncGPUReadbackManaged();
        // Without a manager the request has a null record. The callback is still looked up and
        // handled, so the script side is not dropped without notice.
        const AsyncGPUReadbackRequest request = manager != nullptr
            ? manager->RequestBuffer(buffer, size, offset)
            : AsyncGPUReadbackRequest{nullptr, 0};
        AttachReadbackCallback(run, manager, request, callback);
        return true;
    }

    bool RunTextureReadback(RenderCommandRun& run)
    {
        Texture* texture;
        int32_t mip, x, y, z, width, height, depth, format, callback;
        RenderCommandWalk& w = run.walk;
        w.Align(8);
        if (!w.Read(texture) || !w.Read(mip) || !w.Read(x) || !w.Read(y) || !w.Read(z) || !w.Read(width) ||
            !w.Read(height) || !w.Read(depth) || !w.Read(format) || !w.Read(callback))
            return false;
        AsyncGPUReadbackManaged* manager = GetAsyncGPUReadbackManaged();
        // The record keeps the three offsets together and then the three sizes, while
        // RequestTexture takes them in pairs by axis: x with width, y with height, z with depth.
        // Passing them in recorded order would mix offsets and sizes.
        const AsyncGPUReadbackRequest request = manager != nullptr
            ? manager->RequestTexture(texture, mip, x, width, y, height, z, depth, GraphicsFormat(format))
            : AsyncGPUReadbackRequest{nullptr, 0};
        AttachReadbackCallback(run, manager, request, callback);
        return true;
    }

    // The binding goes into the context's properties and not straight to the device, so it is
    // there for the draws and dispatches that use this context afterwards.
    bool RunConstantBuffer(RenderCommandRun& run)
    {
        uint32_t handle;
        int32_t nameID, offset, size;
        if (!run.walk.Read(handle) || !run.walk.Read(nameID) || !run.walk.Read(offset) || !run.walk.Read(size))
            return false;
        run.context.properties.SetConstantBuffer(nameID, handle, offset, size);
        return true;
    }
}

// Writes back the actions that Mark set aside. Each surface is held at most once, so the order of
// the entries does not matter.
RenderCommandTargetActions::~RenderCommandTargetActions()
{
    for (int i = 0; i < m_Count; ++i)
    {
        m_Kept[i].surface->loadAction = m_Kept[i].load;
        m_Kept[i].surface->storeAction = m_Kept[i].store;
    }
}

// Only the two "don't care" values are ever applied. With a "don't care" load and some other
// store, the load action changes and the surface's own store action stays. A null surface, or a
// pair without either value, is left alone.
void RenderCommandTargetActions::Mark(RenderSurfaceBase* surface, uint8_t load, uint8_t store)
{
    if (surface == nullptr || (load != kRenderBufferDontCare && store != kRenderBufferStoreDontCare))
        return;
    if (surface->flags & kRTSurfaceMemoryless)
    {
        // The same surface can be marked twice, for instance when two color slots fall back to the
        // back buffer. Keeping it again would save the already changed actions, and the destructor
        // would then write those back in place of the first ones.
        bool kept = false;
        for (int i = 0; i < m_Count; ++i)
            kept = kept || m_Kept[i].surface == surface;
        // The limit leaves room for each color target plus one depth surface. The actions are
        // copied before the assignments below overwrite them.
        if (!kept && m_Count < int(kMaxSupportedRenderTargets) + 1)
            m_Kept[m_Count++] = Kept{surface, surface->loadAction, surface->storeAction};
    }
    if (load == kRenderBufferDontCare)
        surface->loadAction = kRenderBufferDontCare;
    if (store == kRenderBufferStoreDontCare)
        surface->storeAction = kRenderBufferStoreDontCare;
}

bool ApplyRenderResourceCommand(uint32_t type, RenderCommandRun& run)
{
    switch (type)
    {
        case kRenderCommandSetRTBuffers: return RunSetRTBuffers(run);
        case kRenderCommandSetRandomWriteTexture: return RunRandomWriteTexture(run);
        // The alignment is done here and not in the handler, unlike the other commands whose
        // records hold pointers. A new call to RunRandomWriteBuffer has to align the walk first as
        // well.
        case kRenderCommandSetRandomWriteBuffer: run.walk.Align(8); return RunRandomWriteBuffer(run);
        case kRenderCommandCopyTexture: return RunCopyTexture(run);
        case kRenderCommandConvertTexture: return RunConvertTexture(run);
        case kRenderCommandSetComputeParam: return RunComputeParam(run);
        case kRenderCommandSetComputeTextureParam: return RunComputeTexture(run);
        case kRenderCommandSetComputeBufferParam: return RunComputeBuffer(run);
        case kRenderCommandDispatchCompute: return RunDispatch(run);
        case kRenderCommandCopyCounterValue: return RunCopyCounter(run);
        case kRenderCommandDrawOcclusionMesh: return RunOcclusionMesh(run);
        case kRenderCommandSetSinglePassStereo:
        {
            int32_t mode;
            if (!run.walk.Read(mode))
                return false;
            run.device.SetSinglePassStereo(mode);
            return true;
        }
        case kRenderCommandSetShadowSamplingMode: return RunShadowSampling(run);
        case kRenderCommandIssuePluginEvent:
        case kRenderCommandIssuePluginEventAndData: return RunPluginEvent(run, type);
        case kRenderCommandIssuePluginCustomBlit: return RunPluginCustomBlit(run);
        case kRenderCommandIssuePluginTextureUpdate: return RunPluginTextureUpdate(run);
        case kRenderCommandCreateGPUFence:
        case kRenderCommandWaitOnGPUFence: return RunFence(run, type);
        case kRenderCommandSetGlobalConstantBuffer: return RunConstantBuffer(run);
        case kRenderCommandRequestBufferAsyncReadback: return RunBufferReadback(run);
        case kRenderCommandRequestTextureAsyncReadback: return RunTextureReadback(run);
        default: return false;  // no recording call writes the other types
    }
}
