/*
 * Gathers draws that can share an applied pass into a pending run and submits the run once
 * something the draws cannot share changes. The expected order is Init, ApplyPass, the per-object
 * setters and then Add for an object, and End after the last one. The state structs remember what
 * they last wrote so that repeated values can be skipped; a change normally flushes the run first,
 * because pending draws read the device's built-in values when they are submitted. An instanced
 * draw that takes a value per instance needs no such flush, since Add copies the current values
 * for that instance. The batch flags and the channels of the applied pass decide which of these
 * paths is taken, and channels of -1 mean that there is no usable pass.
 */
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"

#include <cmath>
#include <cstring>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/BatchRendererGroup.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/LightProbeProxyVolume.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Camera/RenderLoops/RenderLoopBatching.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/InstancingBatcher.h"
#include "Runtime/Graphics/Mesh/MeshRenderNode.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace
{
    enum : uint32_t
    {
        kTextureDimension3D = 3,
        kTextureDimensionCube = 4,
    };

    // Without built-in values the write is dropped, so the setters that go through here need no
    // null check of their own.
    void WriteVector(DeviceBuiltinsRef& ref, int index, const Vector4f& value)
    {
        if (ref.builtins != nullptr)
            ref.builtins->SetVectorParam(index, value);
    }

    void WriteMatrix(DeviceBuiltinsRef& ref, int index, const Matrix4x4f& value)
    {
        if (ref.builtins != nullptr)
            ref.builtins->SetMatrixParam(index, value);
    }

    void WriteTexture(DeviceBuiltinsRef& ref, int index, int32_t textureID, uint32_t dimension)
    {
        if (ref.builtins == nullptr)
            return;
        BuiltinTextureRecord& record = ref.builtins->GetWritableTextureParam(index);
        // Widened through uint32_t so that a negative ID does not fill the upper half: -2 is
        // stored as 0x00000000FFFFFFFE.
        record.words[0] = uint64_t(uint32_t(textureID));
        record.words[1] = dimension;
        // The record was changed in place through a reference, so the values are marked dirty by
        // hand.
        ref.builtins->SetDirty(true);
    }

    // Byte for byte, as the records are compared (no padding in them).
    bool SameBytes(const ReflectionProbeRecord& a, const ReflectionProbeRecord& b)
    {
        // Comparing bytes instead of floats makes 0.0 and -0.0 differ and identical NaNs match.
        // The worst outcome is one redundant flush, not a missed change.
        const unsigned char* x = reinterpret_cast<const unsigned char*>(&a);
        const unsigned char* y = reinterpret_cast<const unsigned char*>(&b);
        for (size_t i = 0; i < sizeof(ReflectionProbeRecord); ++i)
            if (x[i] != y[i])
                return false;
        return true;
    }

    // An index up to 0xFFFD counts as a lightmap. A node with lightmap 0, dynamic lightmap 0xFFFF
    // and no static batch sub-meshes passes; the same node inside a static batch fails and is
    // given the default scale-offset.
    bool IsBakedOnly(const RenderNode& node)
    {
        return node.dynamicLightmapIndex > 0xFFFD && node.lightmapIndex <= 0xFFFD && node.staticBatchSubMeshCount == 0;
    }
}

// Both pointers are borrowed from the device, so the ref must not outlive it.
DeviceBuiltinsRef DeviceBuiltinsRef::FromCurrentDevice()
{
    GfxDevice& device = GetGfxDevice();
    return DeviceBuiltinsRef{&device.GetBuiltinParamValues(), &device};
}

void SetWorldTransformSign(DeviceBuiltinsRef& device, bool oddNegativeScale)
{
    if (device.builtins == nullptr)
        return;
    // Read, changed and written back because only w holds the sign; x, y and z must survive. This
    // neither flushes nor records a per-draw value, so a caller with pending draws has to consider
    // them first.
    Vector4f value = device.builtins->GetVectorParam(kBuiltinVecWorldTransformParams);
    value.w = oddNegativeScale ? -1.0f : 1.0f;
    device.builtins->SetVectorParam(kBuiltinVecWorldTransformParams, value);
}

void SetLODCrossfadeKeyword(ShaderKeywordSet& keywords, bool on)
{
    if (on)
        keywords.Enable(kKeywordLODFadeCrossfade);
    else
        keywords.Disable(kKeywordLODFadeCrossfade);
}

// The 16-bit fade becomes a fraction in x, and y keeps only its top four bits. Fade 0x9ABC gives x
// = 39612 / 65535, about 0.604, and y = 36864 / 65535, about 0.563. Mode 3 negates both.
Vector4f LODFadeState::Value(uint16_t fade, uint8_t mode)
{
    float x = float(fade) / 65535.0f;
    float y = float(fade & 0xF000u) / 65535.0f;
    if (mode == 3)
    {
        x = -x;
        y = -y;
    }
    return Vector4f(x, y, 0.0f, 0.0f);
}

// Writes at once, with no comparison and no flush, for callers that hold no LODFadeState. Unlike
// LODFadeState::Set it also switches the cross-fade keyword.
void SetLODFadeDirect(DeviceBuiltinsRef& device, ShaderKeywordSet& keywords, uint16_t fade, uint8_t mode)
{
    WriteVector(device, kBuiltinVecLODFade, LODFadeState::Value(fade, mode));
    // Masking out the lowest bit accepts modes 2 and 3 alike, while modes 0 and 1 give 0 and turn
    // the keyword off.
    SetLODCrossfadeKeyword(keywords, (mode & 0xFE) == 2);
}

// Builds a UV transform with the scale on the diagonal and the offset in the last column. With
// lightmapST (0.5, 0.5, 0.25, 0) the point (1, 1) maps to (0.75, 0.5). Nodes without a lightmap,
// and nodes in a static batch, get the identity, so a previous node's matrix does not linger.
void SetLightmapMatrix(DeviceBuiltinsRef& device, const RenderNode& node)
{
    Matrix4x4f matrix = Matrix4x4f::identity;
    const bool anyLightmap = node.lightmapIndex <= 0xFFFD || node.dynamicLightmapIndex <= 0xFFFD;
    if (anyLightmap && node.staticBatchSubMeshCount == 0)
    {
        matrix.Get(0, 0) = node.lightmapST[0];
        matrix.Get(1, 1) = node.lightmapST[1];
        matrix.Get(0, 3) = node.lightmapST[2];
        matrix.Get(1, 3) = node.lightmapST[3];
    }
    WriteMatrix(device, kBuiltinMatLightmapMatrix, matrix);
}

void LODFadeState::Init(DrawBatcher& batcher)
{
    fade = 0;
    mode = 0;
    // Written straight to the device so that the remembered fade and the device agree before the
    // first Set compares against them.
    WriteVector(batcher.GetBuiltins(), kBuiltinVecLODFade, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
}

void LODFadeState::Set(DrawBatcher& batcher, uint16_t newFade, uint8_t newMode)
{
    // Only differences that matter to the mode count. Modes 2 and 3 compare the top four bits, so
    // going from 0x9000 to 0x9ABC changes nothing and the device keeps the older x; mode 1 drops
    // just the low four bits and sees 0x900 against 0x9AB as a change. In mode 0 the fade is
    // ignored.
    bool changed = newMode != mode;
    if (!changed)
    {
        if (mode == 2 || mode == 3)
            changed = (newFade >> 12) != (fade >> 12);
        else if (mode == 1)
            changed = (newFade >> 4) != (fade >> 4);
    }
    if (!changed)
        return;
    // An instanced draw reads each instance's fade from its node.
    const bool perInstance = batcher.TakesPerInstance(kForwardInstanceLODFade);
    // The flush has to come before the new value is written, or the pending draws would be
    // submitted with this object's fade.
    if (!perInstance)
        batcher.Flush();
    fade = newFade;
    mode = newMode;
    batcher.SetPerDrawVector(kBuiltinVecLODFade, Value(newFade, newMode), perInstance);
}

void LightmapSTState::Init(DrawBatcher& batcher)
{
    st = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    dynamicST = st;
    isDefault = true;
    WriteVector(batcher.GetBuiltins(), kBuiltinVecLightmapST, st);
    WriteVector(batcher.GetBuiltins(), kBuiltinVecDynamicLightmapST, dynamicST);
}

// Picks the node's own scale-offsets when it is baked only, else the default, and writes both
// vectors if either changed. Skipping the flush needs the same geometry as the pending run,
// compared without the lowest bit of the ID: 6 and 7 both give 3.
void LightmapSTState::Set(DrawBatcher& batcher, const RenderNode& node, uint32_t subMesh)
{
    // The pending instanced draw of this geometry takes each instance's scale-offsets.
    const bool perInstance = batcher.TakesPerInstance(kForwardInstanceLightmapST) &&
        (GetRenderNodeGeometry(node, subMesh).geometryID >> 1) == (batcher.GetBatchGeometry() >> 1);
    const bool baked = IsBakedOnly(node);
    const Vector4f newST = baked
        ? Vector4f(node.lightmapST[0], node.lightmapST[1], node.lightmapST[2], node.lightmapST[3])
        : Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    const Vector4f newDynamic = baked
        ? Vector4f(node.dynamicLightmapST[0], node.dynamicLightmapST[1], node.dynamicLightmapST[2],
              node.dynamicLightmapST[3])
        : newST;
    // The default is written once while it stays.
    if (baked ? (!isDefault && newST == st && newDynamic == dynamicST) : isDefault)
        return;
    if (!perInstance)
        batcher.Flush();
    st = newST;
    dynamicST = newDynamic;
    // Follows the kind of node rather than the value. A baked node whose scale-offset happens to
    // be (1, 1, 0, 0) still clears it, so the next node that is not baked only writes the default
    // again.
    isDefault = !baked;
    batcher.SetPerDrawVector(kBuiltinVecLightmapST, st, perInstance);
    batcher.SetPerDrawVector(kBuiltinVecDynamicLightmapST, dynamicST, perInstance);
}

void ReflectionProbeState::Init(DrawBatcher& /*batcher*/)
{
    last = ReflectionProbeRecord();
    // Nothing is written to the device here; clearing this flag makes the first SetIfChanged write
    // whatever record it gets.
    hasLast = false;
}

// Flushes and writes unconditionally; SetIfChanged is the variant that compares first.
void ReflectionProbeState::Set(DrawBatcher& batcher, const ReflectionProbeRecord& record)
{
    batcher.Flush();
    for (int i = 0; i < 2; ++i)
    {
        const ReflectionProbeEntry& probe = record.probes[i];
        // The code relies on four consecutive built-in vectors per probe: the HDR decode values,
        // the box maximum, the box minimum and the position. Inserting another ID between them
        // would send values to the wrong slots.
        const int base = i == 0 ? kBuiltinVecSpecCube0HDR : kBuiltinVecSpecCube1HDR;
        batcher.SetPerDrawVector(base, probe.hdrDecode);
        batcher.SetPerDrawVector(base + 1, Vector4f(probe.boxCenter + probe.boxExtents, 1.0f));
        // The w of the first probe's minimum corner carries the blend factor, while the second
        // probe's is fixed at 1. A box centred at (0, 1, 0) with extents (5, 1, 5) runs from (-5,
        // 0, -5) to (5, 2, 5).
        batcher.SetPerDrawVector(base + 2,
            Vector4f(probe.boxCenter - probe.boxExtents, i == 0 ? record.blendFactor : 1.0f));
        batcher.SetPerDrawVector(base + 3, probe.position);
        batcher.SetPerDrawTexture(i == 0 ? kBuiltinTexSpecCube0 : kBuiltinTexSpecCube1, probe.textureID,
            kTextureDimensionCube);
    }
    // Remembered here rather than in SetIfChanged, so that a later comparison also sees records
    // written by a direct Set.
    last = record;
    hasLast = true;
}

bool ReflectionProbeState::SetIfChanged(DrawBatcher& batcher, const ReflectionProbeRecord& record)
{
    if (hasLast && SameBytes(last, record))
        return false;
    Set(batcher, record);
    return true;
}

// Writes the whole volume binding without comparing; SetForNode decides whether it is needed. With
// `hasVolume` false the scale stays neutral and the x flag of the parameters is 0.
void ProbeVolumeState::Set(DrawBatcher& batcher, const LightProbeProxyVolumeRecord& record, int32_t lightingMode,
    bool hasVolume)
{
    batcher.Flush();
    const Vector3f center(record.center[0], record.center[1], record.center[2]);
    const Vector3f extents(record.extents[0], record.extents[1], record.extents[2]);
    batcher.SetPerDrawVector(kBuiltinVecProbeVolumeMin, Vector4f(center - extents, 0.0f));
    // A volume flat along an axis keeps the neutral scale rather than an infinite one.
    Vector4f sizeInv(1.0f, 1.0f, 1.0f, 0.0f);
    // Half over the extent is one over the full size: extents (2, 1, 4) span (4, 2, 8) and give
    // (0.25, 0.5, 0.125).
    if (hasVolume && Dot(extents, extents) > 1e-10f && extents.x != 0.0f && extents.y != 0.0f && extents.z != 0.0f)
        sizeInv = Vector4f(0.5f / extents.x, 0.5f / extents.y, 0.5f / extents.z, 0.0f);
    batcher.SetPerDrawVector(kBuiltinVecProbeVolumeSizeInv, sizeInv);
    batcher.SetPerDrawVector(kBuiltinVecProbeVolumeParams,
        Vector4f(hasVolume ? 1.0f : 0.0f, record.localSpace ? 1.0f : 0.0f, record.texelSize, 0.0f));
    Matrix4x4f worldToObject;
    std::memcpy(worldToObject.GetPtr(), record.worldToObject, sizeof(record.worldToObject));
    batcher.SetPerDrawMatrix(kBuiltinMatProbeVolumeWorldToObject, worldToObject);
    // Mode 3 reads the record's second texture, which is why SetForNode treats a change of mode as
    // a new binding even for the same volume.
    batcher.SetPerDrawTexture(kBuiltinTexProbeVolumeSH, lightingMode == 3 ? record.secondTextureID : record.textureID,
        kTextureDimension3D);
}

void ProbeVolumeState::SetForNode(DrawBatcher& batcher, const RenderNode& node,
    const dynamic_array<LightProbeProxyVolumeRecord>* volumes, int32_t lightingMode)
{
    // Without a volume list the device and the remembered binding both stay as they are.
    if (volumes == nullptr)
        return;
    // Nodes that use no volume all map to -1, so a row of them binds the empty state just once.
    // Only the index and mode are compared, not the record, so the list's contents must not change
    // while this state is in use.
    const int32_t index = NodeUsesProxyVolume(node, volumes->size()) ? node.lightProbeProxyVolumeIndex : -1;
    if (index == boundIndex && lightingMode == boundMode)
        return;
    boundIndex = index;
    boundMode = lightingMode;
    LightProbeProxyVolumeBinding binding;
    binding.SetForNode(node, *volumes);
    Set(batcher, binding.record, lightingMode, binding.hasVolume);
}

void SetProbeSH(DrawBatcher& batcher, ShaderKeywordSet& keywords, const Vector4f sh[7], bool on)
{
    // Sets the keyword and the device values; the loop below writes the vectors again through the
    // batcher so that they also join the per-draw values sent by the next Add. There is no flush
    // here, so the caller must flush first, as ProbeSHState::Set does.
    SetProbeSHDirect(batcher.GetBuiltins(), keywords, sh, on);
    for (int i = 0; i < 7; ++i)
        batcher.SetPerDrawVector(kBuiltinVecSHAr + i, sh[i]);
}

void SetProbeSHDirect(DeviceBuiltinsRef& device, ShaderKeywordSet& keywords, const Vector4f sh[7], bool on)
{
    if (on)
        keywords.Enable(kKeywordLightProbeSH);
    else
        keywords.Disable(kKeywordLightProbeSH);
    for (int i = 0; i < 7; ++i)
        WriteVector(device, kBuiltinVecSHAr + i, sh[i]);
}

namespace
{
    // The custom sheet's value of a built-in vector, when it has one.
    bool CustomBuiltinVector(const ShaderPropertySheet* custom, int builtin, Vector4f& value)
    {
        if (custom == nullptr)
            return false;
        const int entry = custom->Find(kShaderPropVector, ShaderPropertySheet::BuiltinNameCode(builtin));
        // A missing entry leaves `value` untouched. ProbeSHState::Set relies on this to keep its
        // zeros, and ProbesOcclusionState::Value uses the false result to fall back to the probes.
        if (entry < 0)
            return false;
        value = custom->GetVectorAt(entry);
        return true;
    }

    uint32_t NodeLightProbeUsage(const RenderNode& node)
    {
        return (node.rendererFlags & BaseRenderer::kLightProbeMask) >> BaseRenderer::kLightProbeShift;
    }
}

void ProbeSHState::Init(DrawBatcher& batcher, ShaderKeywordSet& keywords)
{
    for (Vector4f& v : vectors)
        v = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    on = false;
    SetProbeSHDirect(batcher.GetBuiltins(), keywords, vectors, false);
}

// Works out the seven vectors for the node's lighting mode: ambient for 1, interpolated probes for
// 2 to 4, the custom sheet for 5 and zeros otherwise. They are written only if a vector or the on
// state differs from the last ones.
void ProbeSHState::Set(DrawBatcher& batcher, ShaderKeywordSet& keywords, const LightProbeContext& context,
    int32_t proxyVolumeCount, int32_t lightingMode, const RenderNode& node, const ShaderPropertySheet* custom)
{
    Vector4f next[7];
    for (Vector4f& v : next)
        v = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    const bool proxyVolume = NodeLightProbeUsage(node) == 2 && node.lightProbeProxyVolumeIndex >= 0 &&
        node.lightProbeProxyVolumeIndex < proxyVolumeCount;
    // A node with a valid proxy volume is treated as mode 0, which gives zero vectors and turns
    // the probe keyword off. With three volumes, index 2 qualifies and index 3 does not.
    const int32_t mode = proxyVolume ? 0 : lightingMode;
    if (mode == 1)
    {
        for (int i = 0; i < 7; ++i)
            next[i] = context.ambientSH[i];
    }
    else if (mode >= 2 && mode <= 4)
    {
        SphericalHarmonicsL2 sh;
        InterpolateProbeSH(context, node.lightProbeCoords, mode, sh);
        sh.GetShaderConstants(next);
    }
    else if (mode == 5)
    {
        for (int i = 0; i < 7; ++i)
            CustomBuiltinVector(custom, kBuiltinVecSHAr + i, next[i]);
    }
    // Depends on the mode alone, so mode 5 without a custom sheet turns the keyword on with zero
    // vectors.
    const bool nextOn = mode > 0;
    bool changed = nextOn != on;
    for (int i = 0; i < 7 && !changed; ++i)
        changed = next[i] != vectors[i];
    if (!changed)
        return;
    for (int i = 0; i < 7; ++i)
        vectors[i] = next[i];
    on = nextOn;
    // The new vectors go to the device only. Instances already pending hold their own copies, and
    // the next Add reads these for the instance it appends, so the run can go on.
    if (batcher.TakesPerInstance(kForwardInstanceSH))
    {
        SetProbeSHDirect(batcher.GetBuiltins(), keywords, vectors, on);
        return;
    }
    batcher.Flush();
    SetProbeSH(batcher, keywords, vectors, on);
}

void ProbesOcclusionState::Init(DrawBatcher& batcher)
{
    occlusion = Vector4f(1.0f, 1.0f, 1.0f, 1.0f);
    WriteVector(batcher.GetBuiltins(), kBuiltinVecProbesOcclusion, occlusion);
}

Vector4f ProbesOcclusionState::Value(const LightProbeContext& context, bool shadowMaskApplies, int32_t lightingMode,
    const RenderNode& node, const ShaderPropertySheet* custom)
{
    Vector4f value(1.0f, 1.0f, 1.0f, 1.0f);
    // Below mode 2, or where the shadow mask does not apply, the result stays at one in every
    // channel.
    if (lightingMode >= 2 && shadowMaskApplies)
    {
        // Only mode 5 asks the custom sheet; if the sheet is null or lacks the vector, the probe
        // value is used as in the other modes.
        if (lightingMode != 5 || !CustomBuiltinVector(custom, kBuiltinVecProbesOcclusion, value))
            value = GetProbesOcclusion(context, node.lightProbeCoords);
    }
    return value;
}

void ProbesOcclusionState::Set(DrawBatcher& batcher, const LightProbeContext& context, bool shadowMaskApplies,
    int32_t lightingMode, const RenderNode& node, const ShaderPropertySheet* custom)
{
    SetValue(batcher, Value(context, shadowMaskApplies, lightingMode, node, custom));
}

void ProbesOcclusionState::SetValue(DrawBatcher& batcher, const Vector4f& next)
{
    const Vector4f d = next - occlusion;
    // The squared distance is tested, so the threshold is a length of 0.00001: a step of 0.001 in
    // one channel gives 1e-6 and is written. Written as a negated comparison, the test also
    // returns for NaN, which therefore does not reach the device.
    if (!(d.x * d.x + d.y * d.y + d.z * d.z + d.w * d.w > 1e-10f))
        return;
    const bool perInstance = batcher.TakesPerInstance(kForwardInstanceOcclusion);
    if (!perInstance)
        batcher.Flush();
    // Updated only along with a write, so small steps add up against the last written value until
    // they pass the threshold.
    occlusion = next;
    batcher.SetPerDrawVector(kBuiltinVecProbesOcclusion, occlusion, perInstance);
}

void LightColorState::Init(DrawBatcher& batcher)
{
    color = ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
    scale = 0.0f;
    hasValue = false;
    WriteVector(batcher.GetBuiltins(), kBuiltinVecLightColor0, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
}

namespace
{
    void SetSHCScale(DeviceBuiltinsRef& ref, float scale)
    {
        if (ref.builtins == nullptr)
            return;
        // The light scale travels in w of the seventh SH vector, and x, y and z are kept.
        // ProbeSHState::Set replaces that whole vector when the SH changes, so for an instance the
        // scale has to be set after the SH and before Add copies the values.
        Vector4f shc = ref.builtins->GetVectorParam(kBuiltinVecSHAr + 6);
        shc.w = scale;
        ref.builtins->SetVectorParam(kBuiltinVecSHAr + 6, shc);
    }
}

void LightColorState::Set(DrawBatcher& batcher, const LightColorEntry& entry)
{
    if (batcher.TakesPerInstance(kForwardInstanceSH))
    {
        // Each instance carries its scale in its SH; the colour stays as SetForInstancing wrote it.
        scale = entry.scale;
        hasValue = false;
        SetSHCScale(batcher.GetBuiltins(), scale);
        return;
    }
    const ColorRGBAf lightColor = entry.hasLight ? entry.shaderColor : ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
    // Another light counts as a change too, so its colour is never hidden by an equal scale.
    if (hasValue && std::fabs(entry.scale - scale) <= 1e-6f && lightColor == color)
        return;
    batcher.Flush();
    hasValue = true;
    scale = entry.scale;
    // Colour and scale are kept apart and multiplied only for the write, alpha included: (1, 0.5,
    // 0, 1) at scale 0.5 is sent as (0.5, 0.25, 0, 0.5).
    color = lightColor;
    batcher.SetPerDrawVector(kBuiltinVecLightColor0,
        Vector4f(color.r * scale, color.g * scale, color.b * scale, color.a * scale));
}

// Writes the colour unscaled for the whole instanced draw, because each instance multiplies in its
// own scale. It has to follow ApplyPass, since whether the draw takes SH per instance is known
// only once the pass is prepared.
void LightColorState::SetForInstancing(DrawBatcher& batcher, const LightColorEntry& entry)
{
    if (!batcher.TakesPerInstance(kForwardInstanceSH))
        return;
    color = entry.hasLight ? entry.shaderColor : ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
    // The next Set outside an instanced draw writes the scaled colour again.
    hasValue = false;
    batcher.SetPerDrawVector(kBuiltinVecLightColor0, Vector4f(color.r, color.g, color.b, color.a));
    SetSHCScale(batcher.GetBuiltins(), scale);
}

bool PerDrawPassChange(const PerDrawPassKey& current, const PerDrawPassKey& previous)
{
    return current.materialData != previous.materialData || current.pass != previous.pass ||
        current.keyWord != previous.keyWord || current.lightmapWord != previous.lightmapWord;
}

// A difference in the stencil word alone is a state change but not a pass change, so callers can
// tell the two apart.
bool PerDrawStateChange(const PerDrawPassKey& current, const PerDrawPassKey& previous)
{
    return PerDrawPassChange(current, previous) || current.stencilWord != previous.stencilWord;
}

DrawBatcher::DrawBatcher()
    : m_Builtins{nullptr, nullptr}
    , m_Pending(kMemTempAlloc)
    , m_PendingValues(kMemTempAlloc)
    , m_InstanceValues(kMemTempAlloc)
    , m_AppliedPass{nullptr, nullptr, nullptr, nullptr, 0}
    , m_DynamicBatchingAllowed(false)
    , m_InstancingAllowed(false)
    , m_BatchingDisabled(false)
    , m_Nodes(nullptr)
    , m_NodeData(nullptr)
    , m_DrawCallback(nullptr)
    , m_BatchCallback(nullptr)
    , m_BatchWordA(0)
    , m_BatchWordB(0)
    , m_Channels(-1)
    , m_PassFlags(0)
    , m_BatchGeometry(0)
    , m_LayoutWord(0)
    , m_BatchFlags(0)
{
    if (m_Pending.capacity() < 128)
        m_Pending.reserve(128);
}

// Resets the batcher for a new loop. Entries still pending are discarded, not drawn, so End must
// come before another Init. The node array and node data are borrowed and must stay valid until
// the last flush.
void DrawBatcher::Init(const RenderNode* nodes, const void* nodeData, bool dynamicBatchingAllowed,
    bool instancingRequested, bool batchingDisabled)
{
    m_Builtins = DeviceBuiltinsRef::FromCurrentDevice();
    m_Nodes = nodes;
    m_NodeData = nodeData;
    m_DynamicBatchingAllowed = dynamicBatchingAllowed;
    m_InstancingAllowed = instancingRequested && !batchingDisabled && IsInstancingSupported();
    m_BatchingDisabled = batchingDisabled;
    m_Pending.clear();
    m_PendingValues.clear();
    m_PerDraw.Clear();
    m_Channels = -1;
    m_PassFlags = 0;
    m_BatchFlags = 0;
    m_AppliedPass = AppliedPass{nullptr, nullptr, nullptr, nullptr, 0};
}

// Overwrites all the batch flags, including the instancing one, so a caller that wants instancing
// must set that flag afterwards.
void DrawBatcher::SetAppliedPass(int32_t channels, uint32_t passFlags)
{
    m_Channels = channels;
    m_PassFlags = passFlags;
    // The applied pass suits the geometry it was applied for.
    m_BatchFlags = channels != -1 ? kBatchLayoutCompatible : 0;
}

void DrawBatcher::ApplyPass(ShaderPassContext& passContext, const SharedMaterialData& material, Shader* shader,
    const ShaderPass& pass, int passIndex, int32_t batchWordA)
{
    // The pending run was gathered for the previous pass and its channels, so it must be drawn
    // before either is replaced.
    Flush();
    // Add uses this record to apply the pass again without instancing. It holds plain pointers, so
    // the context, material, shader and pass must outlive the draws made with them.
    m_AppliedPass = AppliedPass{&passContext, &material, shader, &pass, passIndex};
    // The variants are those of the pass context's keywords and the material's.
    const ShaderKeywordSet saved = passContext.keywords;
    // The material's keywords are merged in only while the variants are chosen; the saved set is
    // put back further down.
    for (int w = 0; w < ShaderKeywordSet::kWordCount; ++w)
        passContext.keywords.words[w] |= material.keywords.words[w];
    int mode = 0;
    // If any condition fails, Prepare's included, the ordinary path below applies the pass
    // instead.
    if (m_InstancingAllowed && (batchWordA & kBatchWordInstanceable) != 0 && material.instancingEnabled &&
        m_Instanced.Prepare(material, shader, pass, passIndex, passContext))
    {
        mode = 1;
        SetAppliedPass(m_Instanced.GetChannels(), pass.passFlags);
        m_BatchFlags |= kBatchInstancingReady;
    }
    else
    {
        // A node that draws its own instances takes the pass's procedural variant.
        mode = (batchWordA & kBatchWordProcedural) != 0 && pass.hasProceduralInstancingVariant ? 2 : 0;
        if (m_InstancingAllowed)
            InstancingBatcher::SetInstancingKeywordMode(passContext.keywords, mode);
        ProgramVariant* variants[kShaderPassStageCount] = {};
        const int channels = ApplyMaterialPass(material, passContext, shader, passIndex, pass, variants);
        SetAppliedPass(channels, pass.passFlags);
    }
    // The keyword state keeps the instancing mode of the pass until the loop turns it off.
    passContext.keywords = saved;
    // Needed a second time because restoring the saved keywords also undid the mode set while
    // applying.
    if (m_InstancingAllowed)
        InstancingBatcher::SetInstancingKeywordMode(passContext.keywords, mode);
}

// Tells whether the node can extend the run, or why not. This is more than a query: meeting a new
// vertex format updates the remembered format and the compatibility flag, so the order of calls
// matters.
int32_t DrawBatcher::CanJoinBatch(const RenderNode& node, uint32_t subMesh)
{
    if (node.drawCallback != m_DrawCallback || node.customCallback != m_BatchCallback ||
        node.batchWordA != m_BatchWordA || node.batchWordB != m_BatchWordB)
        return kBatchBreakNodeWords;
    const RenderNodeGeometry geometry = GetRenderNodeGeometry(node, subMesh);
    if ((geometry.geometryID >> 1) == (m_BatchGeometry >> 1))
        return kBatchJoins;
    if (m_Channels == -1)
        return kBatchBreakNoPass;
    // Read before the flag is updated below, because joining needs compatibility both before and
    // after. Once a format has cleared the flag, the next node of that same format also breaks,
    // until a pass is applied again.
    const bool compatibleBefore = (m_BatchFlags & kBatchLayoutCompatible) != 0;
    if (geometry.geometryFormat == m_LayoutWord)
        return compatibleBefore ? kBatchJoins : kBatchBreakLayout;
    m_LayoutWord = geometry.geometryFormat;
    // Another vertex format keeps the pass unless it cannot join the pending instanced draw.
    const bool compatible = geometry.geometryFormat == 0 || (m_BatchFlags & kBatchInstancingReady) == 0 ||
        JoinsInstancedDraw(node);
    m_BatchFlags = uint8_t(
        compatible ? (m_BatchFlags | kBatchLayoutCompatible) : (m_BatchFlags & ~kBatchLayoutCompatible));
    return compatible && compatibleBefore ? kBatchJoins : kBatchBreakLayout;
}

bool DrawBatcher::TakesPerInstance(uint32_t values) const
{
    // Every requested bit has to be taken: asking for 0b110 when the draw takes 0b010 gives false.
    return (m_BatchFlags & kBatchInstancingReady) != 0 && (m_Instanced.GetPerInstanceValues() & values) == values;
}

void DrawBatcher::SetPerDrawVector(int builtin, const Vector4f& value, bool perInstance)
{
    WriteVector(m_Builtins, builtin, value);
    // A per-instance value stays out of the sheet that Add sends for the whole draw; it reaches
    // its instance through the device values that Add copies.
    if (!perInstance)
        m_PerDraw.SetVector(kShaderPropertyBuiltinVectorTag | builtin, value);
}

void DrawBatcher::SetPerDrawMatrix(int builtin, const Matrix4x4f& value)
{
    WriteMatrix(m_Builtins, builtin, value);
    m_PerDraw.SetMatrix(kShaderPropertyBuiltinMatrixTag | builtin, value);
}

void DrawBatcher::SetPerDrawTexture(int builtin, int32_t textureID, uint32_t dimension)
{
    WriteTexture(m_Builtins, builtin, textureID, dimension);
    m_PerDraw.SetTextureWithId(kShaderPropertyBuiltinTextureTag | builtin, TextureID(textureID), int(dimension));
}

// Draws one node immediately instead of queueing it. ApplyPass has already flushed, so earlier
// entries keep their place in the order.
void DrawBatcher::ApplyPassAndDraw(ShaderPassContext& passContext, const SharedMaterialData& material, Shader* shader,
    const ShaderPass& pass, int passIndex, uint32_t nodeIndex, uint32_t subMesh)
{
    ApplyPass(passContext, material, shader, pass, passIndex, m_Nodes[nodeIndex].batchWordA);
    if (m_Channels == -1)
        return;
    const BatchRenderEntry entry{nodeIndex, subMesh, {0, 0}};
    DrawBatch(&entry, 1, m_Channels);
}

namespace
{
    bool IsInstanceableNode(const RenderNode& node)
    {
        return (node.batchWordA & kBatchWordInstanceable) != 0 && IsBatchedMeshNode(node);
    }
}

bool DrawBatcher::JoinsInstancedDraw(const RenderNode& node) const
{
    // The first pending entry can stand for the whole run, since later ones were admitted by this
    // same test. With nothing pending, being instanceable is enough.
    return IsInstanceableNode(node) &&
        (m_Pending.empty() || RenderNodesShareDrawState(m_Nodes[m_Pending[0].nodeIndex], node));
}

// Queues the entry or draws it at once, ending the pending run first if the two cannot share a
// draw. The per-object setters must already have run for this entry, as its values are sent or
// copied here.
void DrawBatcher::Add(const BatchRenderEntry& entry)
{
    if (m_Channels == -1)
    {
        // Without a pass the entry is dropped, and its per-draw values with it, so they do not
        // leak into the next draw.
        m_PerDraw.Clear();
        return;
    }
    // The per-draw values set since the last draw reach the applied pass's programs.
    if (m_PerDraw.GetPropertyCount() != 0)
    {
        if (m_Builtins.device != nullptr)
            m_Builtins.device->SetShaderPropertiesShared(m_PerDraw);
        // Emptied after sending, so the sheet holds only what has changed since the previous Add.
        m_PerDraw.Clear();
    }
    const RenderNode& node = m_Nodes[entry.nodeIndex];
    if ((m_BatchFlags & kBatchInstancingReady) != 0 && (node.batchWordA & kBatchWordInstanceable) != 0 &&
        IsBatchRendererGroupNode(node))
    {
        DrawOwnInstances(entry);
        return;
    }
    if ((m_BatchFlags & kBatchInstancingReady) != 0 && !JoinsInstancedDraw(node))
    {
        // Another draw state starts an instanced draw of its own; a node that cannot draw instanced
        // gets the pass applied without instancing.
        Flush();
        if (!IsInstanceableNode(node))
        {
            const AppliedPass applied = m_AppliedPass;
            // A batch word of 0 has neither the instanceable nor the procedural bit, so ApplyPass
            // takes its plain path with mode 0. Instanceable nodes added afterwards are also drawn
            // without instancing until the next ApplyPass.
            ApplyPass(*applied.passContext, *applied.material, applied.shader, *applied.pass, applied.passIndex, 0);
            if (m_Channels == -1)
                return;
        }
    }
    // DrawBatch hands a whole run to the first node's custom callback, so every entry in it must
    // share the callbacks and batch words.
    if (node.drawCallback != m_DrawCallback || node.customCallback != m_BatchCallback ||
        node.batchWordA != m_BatchWordA || node.batchWordB != m_BatchWordB)
    {
        Flush();
        m_DrawCallback = node.drawCallback;
        m_BatchCallback = node.customCallback;
        m_BatchWordA = node.batchWordA;
        m_BatchWordB = node.batchWordB;
    }
    // Bits 2 and 3 of the pass flags: flags of 9 (binary 1001) give 2.
    const uint32_t lodHandling = (m_PassFlags >> 2) & 3u;
    // Without instancing, a node joins a run only if bit 0 is set in both the pass flags and its
    // batch word, and LOD handling is 0, or 2 with no fade. Under pass flags 9 a node with fade
    // mode 0 can be batched, while one with mode 2 is drawn alone.
    const bool alone = m_BatchingDisabled ||
        ((m_BatchFlags & kBatchInstancingReady) == 0 &&
            ((m_PassFlags & 1u) == 0 || (node.batchWordA & 1) == 0 || (lodHandling != 0 && lodHandling != 2) ||
                (lodHandling == 2 && node.lodFadeMode != 0)));
    if (alone)
    {
        Flush();
        m_BatchGeometry = GetRenderNodeGeometry(node, entry.subMeshIndex).geometryID;
        DrawBatch(&entry, 1, m_Channels);
        return;
    }
    // The first entry fixes the geometry that CanJoinBatch and LightmapSTState::Set compare
    // against.
    if (m_Pending.empty())
        m_BatchGeometry = GetRenderNodeGeometry(node, entry.subMeshIndex).geometryID;
    m_Pending.push_back(entry);
    // Each instance keeps the per-object values set for it; the setters change them without
    // ending the batch where the draw takes them per instance.
    if ((m_BatchFlags & kBatchInstancingReady) != 0)
        m_PendingValues.push_back(m_Builtins.builtins != nullptr
                ? CurrentForwardInstanceValues(*m_Builtins.builtins)
                : ForwardInstanceValues{});
}

// Submits a batch renderer group node by itself with the prepared instanced pass. The node's words
// and geometry are recorded as in Add, so the next CanJoinBatch compares against this node.
void DrawBatcher::DrawOwnInstances(const BatchRenderEntry& entry)
{
    Flush();
    const RenderNode& node = m_Nodes[entry.nodeIndex];
    m_DrawCallback = node.drawCallback;
    m_BatchCallback = node.customCallback;
    m_BatchWordA = node.batchWordA;
    m_BatchWordB = node.batchWordB;
    m_BatchGeometry = GetRenderNodeGeometry(node, entry.subMeshIndex).geometryID;
    if (m_NodeData == nullptr)
        return;
    // One node at a time: the device holds the per-object values the loop set for it.
    const BatchRenderData batch{&m_Instanced.GetBatcher(), false, false, m_NodeData,
        (m_Instanced.GetPerInstanceValues() & kForwardInstanceLODFade) != 0, true, &entry, 1};
    node.customCallback(m_Nodes, batch, m_Instanced.GetChannels());
}

void DrawBatcher::Flush()
{
    if (m_Pending.empty())
        return;
    // The copied values pair with the entries by index, so they are used only if there is one for
    // each entry. Otherwise DrawBatch takes over, and when instancing is ready it gives every
    // instance the device's current values.
    if ((m_BatchFlags & kBatchInstancingReady) != 0 && m_PendingValues.size() == m_Pending.size())
        DrawInstanced(m_Pending.data(), m_Pending.size(), m_PendingValues.data());
    else
        DrawBatch(m_Pending.data(), int32_t(m_Pending.size()), m_Channels);
    m_Pending.clear();
    m_PendingValues.clear();
}

void DrawBatcher::End()
{
    // Add leaves the last run pending, so without this call it would not be drawn.
    Flush();
}

// Draws a run by one of three routes: instanced when the pass is prepared for it, node by node for
// a single entry or when there is no custom callback, and otherwise through one custom callback
// for the whole run.
void DrawBatcher::DrawBatch(const BatchRenderEntry* entries, int32_t count, int32_t channels)
{
    if (count <= 0)
        return;
    if ((m_BatchFlags & kBatchInstancingReady) != 0)
    {
        DrawInstanced(entries, size_t(count), nullptr);
        return;
    }
    const RenderNode& first = m_Nodes[entries[0].nodeIndex];
    if (count == 1 || first.customCallback == nullptr)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            const RenderNode& node = m_Nodes[entries[i].nodeIndex];
            RenderNodeDrawCallback draw = node.drawCallback;
            // With batching disabled, nodes that carry the last-position bit draw through their
            // motion vector callback instead.
            if (m_BatchingDisabled && (node.rendererFlags & BaseRenderer::kHasLastPositionBit) != 0)
                draw = node.motionVectorDrawCallback;
            if (draw == nullptr)
                continue;
            // The matrix is set for each node just before its own callback, since these draws
            // share no object transform.
            SetupObjectMatrix(node.worldMatrix, uint32_t(node.transformType));
            draw(m_Nodes, entries[i].nodeIndex, channels, int32_t(entries[i].subMeshIndex));
        }
        return;
    }
    // Bit 1 of the pass flags rules out dynamic batching for the pass, even where Init allowed it.
    const bool dynamic = (m_PassFlags & 2u) == 0;
    const BatchRenderData batch{nullptr, m_DynamicBatchingAllowed && dynamic, dynamic, m_NodeData, false, false,
        entries, count};
    first.customCallback(m_Nodes, batch, channels);
}

bool DrawBatcher::ApplyInstancedPass(ShaderPassContext& passContext, Material& material, int passIndex,
    int subShaderIndex, const ShaderStateOverride* state)
{
    Flush();
    // Entries added now would draw with a pass this batcher did not record: they are dropped.
    SetAppliedPass(-1, 0);
    // False means that instancing is off or Prepare refused, and the caller then has no instanced
    // pass to draw with.
    return m_InstancingAllowed && m_Instanced.Prepare(material, passIndex, subShaderIndex, passContext, state);
}

bool DrawBatcher::ApplyInstancedPass(ShaderPassContext& passContext, Material& material, Shader* shader,
    const ShaderPass& pass, int passIndex)
{
    Flush();
    SetAppliedPass(-1, 0);
    return m_InstancingAllowed && m_Instanced.Prepare(material, shader, pass, passIndex, passContext);
}

bool DrawBatcher::ApplyInstancedPass(ShaderPassContext& passContext, const SharedMaterialData& material, Shader* shader,
    const ShaderPass& pass, int passIndex)
{
    Flush();
    SetAppliedPass(-1, 0);
    // Returns before the keywords are touched; past this point they are restored whether or not
    // Prepare succeeds.
    if (!m_InstancingAllowed)
        return false;
    const ShaderKeywordSet saved = passContext.keywords;
    for (int w = 0; w < ShaderKeywordSet::kWordCount; ++w)
        passContext.keywords.words[w] |= material.keywords.words[w];
    const bool prepared = m_Instanced.Prepare(material, shader, pass, passIndex, passContext);
    passContext.keywords = saved;
    return prepared;
}

// Expects one value record per entry in `values`, in the same order. With null, every instance
// gets a copy of the device's current values. Nothing is drawn for an empty run or without node
// data.
void DrawBatcher::DrawInstanced(const BatchRenderEntry* run, size_t count, const ForwardInstanceValues* values)
{
    if (count == 0 || m_NodeData == nullptr)
        return;
    if (values == nullptr)
    {
        const ForwardInstanceValues current = m_Builtins.builtins != nullptr
            ? CurrentForwardInstanceValues(*m_Builtins.builtins)
            : ForwardInstanceValues{};
        // The copies live in a member array, so `values` stays valid through the draw below and is
        // overwritten by the next call that passes null.
        m_InstanceValues.resize_initialized(count);
        for (size_t i = 0; i < count; ++i)
            m_InstanceValues[i] = current;
        values = m_InstanceValues.data();
    }
    // The queue belongs to the job that draws; the instanced draw fences it.
    RenderNodeQueue& queue = *static_cast<RenderNodeQueue*>(const_cast<void*>(m_NodeData));
    m_Instanced.Draw(queue, run, count, values);
}
