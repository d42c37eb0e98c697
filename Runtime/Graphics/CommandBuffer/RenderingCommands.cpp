// What each command of a rendering command buffer does when it runs.
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/GfxDevice/BuiltinShaderParamsNames.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBufferState.h"
#include "Runtime/Graphics/DrawUtil.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/VR/VRDevice.h"

namespace
{
    using CommandRun = RenderCommandRun;

    // The whole record is read before anything is applied, so a record cut short changes nothing.
    // A target that cannot be resolved is skipped with true, because its record has been consumed
    // and the next command can still be read.
    bool RunSetRenderTarget(CommandRun& run)
    {
        RenderTargetReference reference;
        int32_t mip, face, slice;
        uint8_t actions[4];
        if (!run.walk.Read(reference) || !run.walk.Read(mip) || !run.walk.Read(face) || !run.walk.Read(slice) ||
            !run.walk.Read(actions))
            return false;
        // The table entry goes in first, since GetAndCheckRT leaves it alone when the reference
        // has neither a built-in type nor a name.
        RenderTexture* target = run.state.GetRenderTexture(reference.tableIndex);
        if (run.state.GetAndCheckRT(reference.builtinType, reference.nameID, "SetRenderTarget", target))
        {
            // The surfaces the activation binds: the texture's, the back buffer's where it has none.
            const bool created = target != nullptr && target->Create();
            RenderSurfaceBase* color = created ? target->GetColorSurface() : nullptr;
            RenderSurfaceBase* depth = created ? target->GetDepthSurface() : nullptr;
            // Must span the SetActive call: the marks have to be there before the activation takes
            // them, and the destructor gives memoryless surfaces their own actions back only after
            // it.
            RenderCommandTargetActions targetActions;
            // Bytes 0 and 1 are the colour load and store actions, bytes 2 and 3 those of depth.
            // With a null target both go to the back buffer's surfaces; a texture without a depth
            // surface takes only that one from there.
            targetActions.Mark(color ? color : run.device.GetBackBufferColorSurface().object, actions[0], actions[1]);
            targetActions.Mark(depth ? depth : run.device.GetBackBufferDepthSurface().object, actions[2], actions[3]);
            RenderTexture::SetActive(target, mip, face, slice, 0);
            // Tells Execute to bind the saved targets again. A command that changes the targets
            // without setting this would leave its own bound after the run.
            run.effects.renderTargetsChanged = true;
        }
        return true;
    }

    bool RunRect(CommandRun& run, uint32_t type)
    {
        RectInt rect;
        if (!run.walk.Read(rect))
            return false;
        if (type == kRenderCommandSetViewport)
        {
            run.device.SetViewport(rect);
            return true;
        }
        run.device.SetScissorRect(rect);
        // Execute restores the scissor only when this is set; the viewport branch above records
        // nothing.
        run.effects.scissorChanged = true;
        return true;
    }

    bool RunClear(CommandRun& run)
    {
        ColorRGBAf color;
        int32_t flags;
        float depth;
        uint32_t stencil;
        if (!run.walk.Read(color) || !run.walk.Read(flags) || !run.walk.Read(depth) || !run.walk.Read(stencil))
            return false;
        // The stream holds the flags as a signed word, and the cast hands the same bits to the
        // device as unsigned.
        run.device.Clear(uint32_t(flags), color, depth, stencil);
        return true;
    }

    // Takes a texture from the pool, records it under the name and binds it as a global, so later
    // commands can use it as a target and shaders can sample it by the same name.
    bool RunGetTemporaryRT(CommandRun& run)
    {
        int32_t nameID, filterMode;
        RenderTextureDesc desc;
        uint8_t stereo;
        if (!run.walk.Read(nameID) || !run.walk.Read(desc) || !run.walk.Read(filterMode) || !run.walk.Read(stereo))
            return false;
        // Stereo usage follows what renders now: the VR device's eyes, else the device's single-pass mode.
        if (stereo != 0)
        {
            IVRDevice& vr = GetVRDevice();
            // An active VR device gives 3, otherwise single-pass stereo gives 2 and no stereo
            // gives 0. The 2 is what IsStereoArrayTarget looks for later. With a zero stereo byte
            // the usage in the description stays as recorded.
            desc.vrUsage = vr.IsRegistered() && vr.IsActive() ? 3 : (run.device.GetSinglePassStereo() != 0 ? 2 : 0);
        }
        RenderTexture* texture = GetRenderBufferManager().GetTempBufferFromDesc(desc);
        // Without a texture no pair is recorded, so a later use of the name as a target ends in
        // the GetAndCheckRT warning, unless an earlier pair has that name.
        if (texture == nullptr)
            return true;
        texture->Create();
        texture->SetFilterMode(filterMode);
        // No search for an existing pair is made, so asking twice for one name leaves two pairs,
        // and each needs its own release. Pairs still in the list at the end are left to the owner
        // of the list.
        run.state.GetTemporaries().push_back(RenderingCommandBuffer::TempRT{nameID, texture});
        run.context.properties.SetTextureWithId(nameID, texture->GetTextureID(), texture->GetDimension());
        return true;
    }

    bool RunReleaseTemporaryRT(CommandRun& run)
    {
        int32_t nameID;
        if (!run.walk.Read(nameID))
            return false;
        dynamic_array<RenderingCommandBuffer::TempRT>& pairs = run.state.GetTemporaries();
        RenderingCommandBuffer::TempRT* pair = run.state.FindTempRTPair(nameID);
        // Releasing a name that has no pair does nothing and is not reported.
        if (pair == nullptr)
            return true;
        if (pair->texture)
            GetRenderBufferManager().ReleaseTempBuffer(pair->texture);
        *pair = pairs.back();
        // The last pair has been copied into the freed slot, so nothing needs shifting; if the
        // released pair was the last, it was copied onto itself. The array's order can change:
        // releasing A from A, B, C leaves C, B.
        pairs.pop_back();
        return true;
    }

    // The value's size depends on the type, so each branch reads its own: 4 bytes for a float, 16
    // for a vector, 64 for a matrix. The matrix is the fall-through case, because
    // ApplyRenderCommand sends only these three types here.
    bool RunGlobalValue(CommandRun& run, uint32_t type)
    {
        int32_t nameID;
        if (!run.walk.Read(nameID))
            return false;
        ShaderPropertySheet& sheet = run.context.properties;
        if (type == kRenderCommandSetGlobalFloat)
        {
            float value;
            if (!run.walk.Read(value))
                return false;
            sheet.SetFloat(nameID, value);
            return true;
        }
        if (type == kRenderCommandSetGlobalVector)
        {
            Vector4f value;
            if (!run.walk.Read(value))
                return false;
            // A built-in vector lives in the device's parameter block and not in the property
            // sheet, so the name's kind picks the destination. An index at or past the built-in
            // count is dropped without a message.
            const int32_t index = FastPropertyName::BuiltinIndexOf(nameID);
            if (FastPropertyName::KindOf(nameID) != kShaderPropertyBuiltinVector)
                sheet.SetVector(nameID, value);
            else if (index < kBuiltinVectorCount)
                run.device.GetBuiltinParamValues().SetVectorParam(index, value);
            return true;
        }
        Matrix4x4f value;
        if (!run.walk.Read(value))
            return false;
        const int32_t index = FastPropertyName::BuiltinIndexOf(nameID);
        // Same choice as for vectors: ordinary names go to the sheet, built-in matrices to the
        // device's block.
        if (FastPropertyName::KindOf(nameID) != kShaderPropertyBuiltinMatrix)
            sheet.SetMatrix(nameID, value);
        else if (index < kBuiltinMatrixCount)
            run.device.GetBuiltinParamValues().SetMatrixParam(index, value);
        return true;
    }

    bool RunGlobalTexture(CommandRun& run)
    {
        int32_t nameID;
        RenderTargetReference reference;
        if (!run.walk.Read(nameID) || !run.walk.Read(reference))
            return false;
        Texture* texture = run.state.GetTexture(reference.tableIndex);
        // With type -1 the table entry is used directly and may be any kind of texture. Other
        // types go through GetAndCheckRT, which works on render textures only, hence the cast.
        if (reference.builtinType != -1)
        {
            RenderTexture* target = dynamic_ludex_cast<RenderTexture>(texture);
            // A target that is not there leaves the name's earlier binding in place, unlike a null
            // texture, which clears it below.
            if (!run.state.GetAndCheckRT(reference.builtinType, reference.nameID, "SetGlobalTexture", target))
                return true;
            texture = target;
        }
        // The entry as it is: a null texture (gone, or the back buffer) unbinds the name.
        if (texture != nullptr)
            run.context.properties.SetTextureWithId(nameID, texture->GetTextureID(), texture->GetDimension());
        else
            run.context.properties.SetTexture(nameID, nullptr);
        return true;
    }

    bool RunGlobalBuffer(CommandRun& run)
    {
        int32_t nameID;
        uint32_t handle;
        if (!run.walk.Read(nameID) || !run.walk.Read(handle))
            return false;
        // The stream carries the buffer's handle itself, so there is no table look-up and no
        // resolved object here.
        run.context.properties.SetBuffer(nameID, handle);
        return true;
    }

    bool RunGlobalArray(CommandRun& run, uint32_t type)
    {
        int32_t nameID, count;
        if (!run.walk.Read(nameID) || !run.walk.Read(count) || count < 0)
            return false;
        const ShaderPropertyType kind = type == kRenderCommandSetGlobalFloatArray ? kShaderPropFloat
            : type == kRenderCommandSetGlobalVectorArray
            ? kShaderPropVector
            : kShaderPropMatrix;
        // Gives the payload size: 3 vectors are 3 * 4 = 12 floats, or 48 bytes, and 3 matrices are
        // 48 floats, or 192 bytes. A wrong factor would leave the walk in the middle of the record
        // and turn data into command types.
        const size_t floatsEach = kind == kShaderPropFloat ? 1 : kind == kShaderPropVector ? 4 : 16;
        dynamic_array<float> values(size_t(count) * floatsEach, kMemTempAlloc);
        if (!run.walk.Read(values.data(), values.size() * sizeof(float)))
            return false;
        // An empty array sets nothing, so values set earlier under the name remain.
        if (count > 0)
            run.context.properties.SetArray(kind, nameID, values.data(), count);
        return true;
    }

    bool RunKeyword(CommandRun& run)
    {
        int32_t index;
        uint8_t enable;
        if (!run.walk.Read(index) || !run.walk.Read(enable))
            return false;
        // Indices past the keyword set's words name no keyword.
        if (index < 0 || index >= ShaderKeywordSet::kWordCount * 64)
            return true;
        if (enable)
            run.context.keywords.Enable(index);
        else
            run.context.keywords.Disable(index);
        return true;
    }

    // Both matrices are stored in the record whatever the two flags say, so both are read even
    // when only one is applied.
    bool RunViewProjection(CommandRun& run)
    {
        Matrix4x4f projection, view;
        uint8_t setProjection, setView;
        if (!run.walk.Read(projection) || !run.walk.Read(view) || !run.walk.Read(setProjection) ||
            !run.walk.Read(setView))
            return false;
        // Projection is set before view. When no view follows, the combined matrix is updated
        // explicitly, so that it does not keep the old projection.
        if (setProjection)
        {
            run.device.SetProjectionMatrix(projection);
            if (setView)
                run.device.SetViewMatrix(view);
            else
                run.device.UpdateViewProjectionMatrix();
        }
        else if (setView)
            run.device.SetViewMatrix(view);
        // Clip planes and billboard values derive from the matrices, so they are refreshed after
        // both are in place.
        UpdateCameraClipPlanes(run.device);
        UpdateBillboardBuiltins(run.device, run.context.keywords);
        return true;
    }

    bool RunDepthBias(CommandRun& run)
    {
        float bias, slopeBias;
        if (!run.walk.Read(bias) || !run.walk.Read(slopeBias))
            return false;
        // Needs no entry in the effects, since Execute puts the depth bias back whenever it
        // restores.
        run.device.SetGlobalDepthBias(bias, slopeBias);
        return true;
    }

    bool RunSample(CommandRun& run)
    {
        const void* sampler;
        // The pointer was written at an 8-byte boundary. After a type word at offset 16 the cursor
        // is at 20, and aligning moves it to 24; without that the read would begin in the padding.
        // The value is consumed just to keep the walk in step.
        run.walk.Align(8);
        return run.walk.Read(sampler);
    }

    // Filled field by field, so padding in this struct does not matter to the stream.
    struct BlitRecord
    {
        RenderTargetReference source, destination;
        int32_t material;
        int16_t pass, unused;
        Vector2f scale, offset;
        int32_t sourceSlice, destinationSlice;
    };

    // The && chain reads from left to right and stops at the first short read, so this order is
    // the record's layout and must change together with the code that writes it.
    bool ReadBlit(RenderCommandWalk& walk, BlitRecord& r)
    {
        return walk.Read(r.source) && walk.Read(r.destination) && walk.Read(r.material) && walk.Read(r.pass) &&
            walk.Read(r.unused) && walk.Read(r.scale) && walk.Read(r.offset) && walk.Read(r.sourceSlice) &&
            walk.Read(r.destinationSlice);
    }

    bool IsStereoArrayTarget(const Texture* texture)
    {
        // The type test must come before the static_cast, because a blit source can be a texture
        // that is not a render texture.
        if (texture == nullptr || !texture->Is<RenderTexture>())
            return false;
        const RenderTexture& target = static_cast<const RenderTexture&>(*texture);
        return target.GetDimension() == kTexDim2DArray && target.GetVRUsage() == 2;
    }

    // The active target's slice for type 1; every slice (-1) between two stereo eye arrays, so both
    // eyes are drawn; else the record's.
    int32_t BlitDestinationSlice(const BlitRecord& r, const Texture* source, const RenderTexture* destination)
    {
        if (r.destination.builtinType == kBuiltinRTCurrentActive)
            return GetActiveRenderTargetDepthSlice();
        if (IsStereoArrayTarget(source) && IsStereoArrayTarget(destination))
            return -1;
        return r.destinationSlice;
    }

    bool RunBlit(CommandRun& run)
    {
        BlitRecord r;
        if (!ReadBlit(run.walk, r))
            return false;
        Texture* source = run.state.GetTexture(r.source.tableIndex);
        // An absent table entry has three outcomes: the active target for the current-active type,
        // the built-in or temporary texture if found, and otherwise null. A missing source does
        // not stop the blit.
        if (source == nullptr && r.source.builtinType != kBuiltinRTCurrentActive)
        {
            RenderTexture* target = nullptr;
            if (run.state.GetAndCheckRT(r.source.builtinType, r.source.nameID, "Blit source", target))
                source = target;
        }
        else if (source == nullptr)
            source = RenderTexture::GetActiveFromDevice(0);
        Material* material = run.state.GetMaterial(r.material);
        static const int32_t kMainTex = PropertyIdFromName("_MainTex");
        // When the destination is the target already bound, the flag stays off so that the blit
        // does not bind one itself.
        uint32_t flags = r.destination.builtinType != kBuiltinRTCurrentActive ? kBlitFlagSetRenderTarget : 0u;
        // The main texture is set only if the material has such a property and there is a source
        // to put there.
        if (material != nullptr && source != nullptr && material->HasProperty(kMainTex))
            flags |= kBlitFlagSetMainTexture;
        RenderTexture* destination = run.state.GetRenderTexture(r.destination.tableIndex);
        // Unlike a missing source, a missing destination drops the blit, as there is nowhere to
        // draw. A null destination with a true result is the back buffer and goes on.
        if (!run.state.GetAndCheckRT(r.destination.builtinType, r.destination.nameID, "Blit destination", destination))
            return true;
        const int32_t destinationSlice = BlitDestinationSlice(r, source, destination);
        // The record's source slice, scale and offset go to the plain copy; its pass number goes
        // to the material blit.
        if (material == nullptr)
            ImageFilters::Blit(run.context, source, destination, r.sourceSlice, destinationSlice, r.scale, r.offset,
                flags);
        else
            ImageFilters::BlitMaterial(run.context, source, destination, destinationSlice, *material, r.pass, flags, -1,
                Vector2f(1, 1), Vector2f(0, 0), "(Unknown material)");
        // The texture's content has changed, so its update count moves on. The back buffer has no
        // texture to count for.
        if (destination != nullptr)
            destination->IncrementUpdateCount();
        // Set for every completed blit, even one into the current target, so Execute binds the
        // saved targets again.
        run.effects.renderTargetsChanged = true;
        return true;
    }

    bool RunMipsOrResolve(CommandRun& run, uint32_t type)
    {
        int32_t textureID, targetID = 0;
        // Only the resolve record holds a second ID. Reading one for mip generation would swallow
        // the word after the record, so the type is tested first.
        if (!run.walk.Read(textureID) || (type == kRenderCommandResolveAntiAliasedSurface && !run.walk.Read(targetID)))
            return false;
        RenderTexture* texture = ResolveRenderCommandObject<RenderTexture>(textureID);
        if (texture == nullptr)
            return true;
        // These IDs are resolved when the command runs and not from the tables. If the second ID
        // gives no render texture, the source is resolved into itself.
        if (type == kRenderCommandGenerateMips)
            texture->GenerateMips();
        else if (RenderTexture* target = ResolveRenderCommandObject<RenderTexture>(targetID))
            texture->ResolveAntiAliasedSurface(target);
        else
            texture->ResolveAntiAliasedSurface(texture);
        return true;
    }

    bool RunIncrementUpdateCount(CommandRun& run)
    {
        RenderTargetReference reference;
        if (!run.walk.Read(reference))
            return false;
        Texture* texture = run.state.GetTexture(reference.tableIndex);
        // For the current-active type with no table entry nothing is looked up and nothing is
        // counted. The other types are resolved as for a blit source.
        if (texture == nullptr && reference.builtinType != kBuiltinRTCurrentActive)
        {
            RenderTexture* target = nullptr;
            if (run.state.GetAndCheckRT(reference.builtinType, reference.nameID, "Blit source", target))
                texture = target;
        }
        if (texture != nullptr)
            texture->IncrementUpdateCount();
        return true;
    }

    bool RunInvertCulling(CommandRun& run)
    {
        uint8_t invert;
        if (!run.walk.Read(invert))
            return false;
        // Any nonzero byte counts as inverted.
        run.device.SetBackfaceMode(invert != 0);
        return true;
    }
}

const char* RenderCommandPropertyName(int32_t nameID)
{
    FastPropertyName name;
    // The ID is stored directly as the name's index, so no string has to be looked up to get from
    // ID to text.
    name.index = nameID;
    return name.GetName();
}

// The result says whether the walk can go on, not whether the command had an effect: a command
// skipped for a missing object still returns true. Each case must consume exactly its own record,
// or the next type is read from the wrong place.
bool ApplyRenderCommand(uint32_t type, RenderCommandWalk& walk, RenderingCommandBufferState& state,
    ShaderPassContext& context, GfxDevice& device, RenderCommandEffects& effects)
{
    // Holds references only, so what a handler changes in the walk or the effects is seen by
    // Execute at once.
    CommandRun run{walk, state, context, device, effects};
    switch (type)
    {
        case kRenderCommandDrawRenderer:
        case kRenderCommandDrawMesh:
        case kRenderCommandDrawProcedural:
        case kRenderCommandDrawProceduralIndexed:
        case kRenderCommandDrawProceduralIndirect:
        case kRenderCommandDrawProceduralIndexedIndirect:
        case kRenderCommandDrawMeshInstanced:
        case kRenderCommandDrawMeshInstancedIndirect: return ApplyRenderDrawCommand(type, run);
        case kRenderCommandSetRenderTarget: return RunSetRenderTarget(run);
        case kRenderCommandClearRandomWriteTargets: device.ClearRandomWriteTargets(); return true;
        case kRenderCommandSetViewport:
        case kRenderCommandEnableScissor: return RunRect(run, type);
        case kRenderCommandDisableScissor:
            device.DisableScissor();
            // Switching the scissor off is a change as well; without the mark a scissor that was
            // on before the run would stay off.
            effects.scissorChanged = true;
            return true;
        case kRenderCommandBlit: return RunBlit(run);
        case kRenderCommandClearRenderTarget: return RunClear(run);
        case kRenderCommandGetTemporaryRT: return RunGetTemporaryRT(run);
        case kRenderCommandReleaseTemporaryRT: return RunReleaseTemporaryRT(run);
        case kRenderCommandSetGlobalFloat:
        case kRenderCommandSetGlobalVector:
        case kRenderCommandSetGlobalMatrix: return RunGlobalValue(run, type);
        case kRenderCommandSetGlobalTexture: return RunGlobalTexture(run);
        case kRenderCommandSetGlobalBuffer: return RunGlobalBuffer(run);
        case kRenderCommandSetGlobalFloatArray:
        case kRenderCommandSetGlobalVectorArray:
        case kRenderCommandSetGlobalMatrixArray: return RunGlobalArray(run, type);
        case kRenderCommandSetShaderKeyword: return RunKeyword(run);
        case kRenderCommandSetViewProjectionMatrices: return RunViewProjection(run);
        case kRenderCommandSetGlobalDepthBias: return RunDepthBias(run);
        case kRenderCommandBeginSample:
        case kRenderCommandEndSample: return RunSample(run);
        case kRenderCommandGenerateMips:
        case kRenderCommandResolveAntiAliasedSurface: return RunMipsOrResolve(run, type);
        case kRenderCommandSetInvertCulling: return RunInvertCulling(run);
        case kRenderCommandIncrementUpdateCount: return RunIncrementUpdateCount(run);
        // Types without a case above end here. The resource handler returns false for a type that
        // is not its own, which ends the walk in Execute.
        default: return ApplyRenderResourceCommand(type, run);
    }
}
