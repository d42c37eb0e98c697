#include "Runtime/Camera/RenderLoops/DrawBatcher.h"

#include <cmath>
#include <cstring>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Camera/RenderLoops/RenderLoopBatching.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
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
        record.words[0] = uint64_t(uint32_t(textureID));
        record.words[1] = dimension;
        ref.builtins->SetDirty(true);
    }

    // Byte for byte, as the records are compared (no padding in them).
    bool SameBytes(const ReflectionProbeRecord& a, const ReflectionProbeRecord& b)
    {
        const unsigned char* x = reinterpret_cast<const unsigned char*>(&a);
        const unsigned char* y = reinterpret_cast<const unsigned char*>(&b);
        for (size_t i = 0; i < sizeof(ReflectionProbeRecord); ++i)
            if (x[i] != y[i])
                return false;
        return true;
    }

    bool IsBakedOnly(const RenderNode& node)
    {
        return node.dynamicLightmapIndex > 0xFFFD && node.lightmapIndex <= 0xFFFD && node.staticBatchSubMeshCount == 0;
    }
}

DeviceBuiltinsRef DeviceBuiltinsRef::FromCurrentDevice()
{
    GfxDevice& device = GetGfxDevice();
    return DeviceBuiltinsRef{&device.GetBuiltinParamValues(), &device};
}

void SetWorldTransformSign(DeviceBuiltinsRef& device, bool oddNegativeScale)
{
    if (device.builtins == nullptr)
        return;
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

void SetLODFadeDirect(DeviceBuiltinsRef& device, ShaderKeywordSet& keywords, uint16_t fade, uint8_t mode)
{
    WriteVector(device, kBuiltinVecLODFade, LODFadeState::Value(fade, mode));
    SetLODCrossfadeKeyword(keywords, (mode & 0xFE) == 2);
}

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
    WriteVector(batcher.GetBuiltins(), kBuiltinVecLODFade, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
}

void LODFadeState::Set(DrawBatcher& batcher, uint16_t newFade, uint8_t newMode)
{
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
    batcher.Flush();
    fade = newFade;
    mode = newMode;
    WriteVector(batcher.GetBuiltins(), kBuiltinVecLODFade, Value(newFade, newMode));
}

void LightmapSTState::Init(DrawBatcher& batcher)
{
    st = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    dynamicST = st;
    isDefault = true;
    WriteVector(batcher.GetBuiltins(), kBuiltinVecLightmapST, st);
    WriteVector(batcher.GetBuiltins(), kBuiltinVecDynamicLightmapST, dynamicST);
}

void LightmapSTState::Set(DrawBatcher& batcher, const RenderNode& node)
{
    if (!IsBakedOnly(node))
    {
        if (isDefault)
            return;
        batcher.Flush();
        Init(batcher);
        return;
    }
    const Vector4f newST(node.lightmapST[0], node.lightmapST[1], node.lightmapST[2], node.lightmapST[3]);
    const Vector4f newDynamic(node.dynamicLightmapST[0], node.dynamicLightmapST[1], node.dynamicLightmapST[2],
        node.dynamicLightmapST[3]);
    if (!isDefault && newST == st && newDynamic == dynamicST)
        return;
    batcher.Flush();
    st = newST;
    dynamicST = newDynamic;
    isDefault = false;
    WriteVector(batcher.GetBuiltins(), kBuiltinVecLightmapST, st);
    WriteVector(batcher.GetBuiltins(), kBuiltinVecDynamicLightmapST, dynamicST);
}

void ReflectionProbeState::Init(DrawBatcher& /*batcher*/)
{
    last = ReflectionProbeRecord();
    hasLast = false;
}

void ReflectionProbeState::Set(DrawBatcher& batcher, const ReflectionProbeRecord& record)
{
    batcher.Flush();
    DeviceBuiltinsRef& ref = batcher.GetBuiltins();
    for (int i = 0; i < 2; ++i)
    {
        const ReflectionProbeEntry& probe = record.probes[i];
        const int base = i == 0 ? kBuiltinVecSpecCube0HDR : kBuiltinVecSpecCube1HDR;
        WriteVector(ref, base, probe.hdrDecode);
        WriteVector(ref, base + 1, Vector4f(probe.boxCenter + probe.boxExtents, 1.0f));
        WriteVector(ref, base + 2, Vector4f(probe.boxCenter - probe.boxExtents, i == 0 ? record.blendFactor : 1.0f));
        WriteVector(ref, base + 3, probe.position);
        WriteTexture(ref, i == 0 ? kBuiltinTexSpecCube0 : kBuiltinTexSpecCube1, probe.textureID, kTextureDimensionCube);
    }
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

void ProbeVolumeState::Set(DrawBatcher& batcher, const LightProbeProxyVolumeRecord& record, int32_t lightingMode,
    bool hasVolume)
{
    batcher.Flush();
    DeviceBuiltinsRef& ref = batcher.GetBuiltins();
    const Vector3f center(record.center[0], record.center[1], record.center[2]);
    const Vector3f extents(record.extents[0], record.extents[1], record.extents[2]);
    WriteVector(ref, kBuiltinVecProbeVolumeMin, Vector4f(center - extents, 0.0f));
    Vector4f sizeInv(1.0f, 1.0f, 1.0f, 0.0f);
    if (hasVolume && Dot(extents, extents) > 1e-10f && extents.x != 0.0f && extents.y != 0.0f && extents.z != 0.0f)
        sizeInv = Vector4f(0.5f / extents.x, 0.5f / extents.y, 0.5f / extents.z, 0.0f);
    WriteVector(ref, kBuiltinVecProbeVolumeSizeInv, sizeInv);
    WriteVector(ref, kBuiltinVecProbeVolumeParams,
        Vector4f(hasVolume ? 1.0f : 0.0f, record.localSpace ? 1.0f : 0.0f, record.texelSize, 0.0f));
    Matrix4x4f worldToObject;
    std::memcpy(worldToObject.GetPtr(), record.worldToObject, sizeof(record.worldToObject));
    WriteMatrix(ref, kBuiltinMatProbeVolumeWorldToObject, worldToObject);
    WriteTexture(ref, kBuiltinTexProbeVolumeSH, lightingMode == 3 ? record.secondTextureID : record.textureID,
        kTextureDimension3D);
}

void SetProbeSH(DeviceBuiltinsRef& device, ShaderKeywordSet& keywords, const Vector4f sh[7], bool on)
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
    SetProbeSH(batcher.GetBuiltins(), keywords, vectors, false);
}

void ProbeSHState::Set(DrawBatcher& batcher, ShaderKeywordSet& keywords, const LightProbeContext& context,
    int32_t proxyVolumeCount, int32_t lightingMode, const RenderNode& node, const ShaderPropertySheet* custom)
{
    Vector4f next[7];
    for (Vector4f& v : next)
        v = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    const bool proxyVolume = NodeLightProbeUsage(node) == 2 && node.lightProbeProxyVolumeIndex >= 0 &&
        node.lightProbeProxyVolumeIndex < proxyVolumeCount;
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
    const bool nextOn = mode > 0;
    bool changed = nextOn != on;
    for (int i = 0; i < 7 && !changed; ++i)
        changed = next[i] != vectors[i];
    if (!changed)
        return;
    batcher.Flush();
    for (int i = 0; i < 7; ++i)
        vectors[i] = next[i];
    on = nextOn;
    SetProbeSH(batcher.GetBuiltins(), keywords, vectors, on);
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
    if (lightingMode >= 2 && shadowMaskApplies)
    {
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
    if (!(d.x * d.x + d.y * d.y + d.z * d.z + d.w * d.w > 1e-10f))
        return;
    batcher.Flush();
    occlusion = next;
    WriteVector(batcher.GetBuiltins(), kBuiltinVecProbesOcclusion, occlusion);
}

void LightColorState::Init(DrawBatcher& batcher)
{
    color = ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
    scale = 0.0f;
    hasValue = false;
    WriteVector(batcher.GetBuiltins(), kBuiltinVecLightColor0, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
}

void LightColorState::Set(DrawBatcher& batcher, const LightColorEntry& entry)
{
    const ColorRGBAf lightColor = entry.hasLight ? entry.shaderColor : ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
    // Another light counts as a change too, so its colour is never hidden by an equal scale.
    if (hasValue && std::fabs(entry.scale - scale) <= 1e-6f && lightColor == color)
        return;
    batcher.Flush();
    hasValue = true;
    scale = entry.scale;
    color = lightColor;
    WriteVector(batcher.GetBuiltins(), kBuiltinVecLightColor0,
        Vector4f(color.r * scale, color.g * scale, color.b * scale, color.a * scale));
}

bool PerDrawPassChange(const PerDrawPassKey& current, const PerDrawPassKey& previous)
{
    return current.materialData != previous.materialData || current.pass != previous.pass ||
        current.keyWord != previous.keyWord || current.lightmapWord != previous.lightmapWord;
}

bool PerDrawStateChange(const PerDrawPassKey& current, const PerDrawPassKey& previous)
{
    return PerDrawPassChange(current, previous) || current.stencilWord != previous.stencilWord;
}

DrawBatcher::DrawBatcher()
    : m_Builtins{nullptr, nullptr}
    , m_Pending(kMemTempAlloc)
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
    , m_BatchFlags(0)
{
    if (m_Pending.capacity() < 128)
        m_Pending.reserve(128);
}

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
    m_Channels = -1;
    m_PassFlags = 0;
    m_BatchFlags = 0;
    m_AppliedPass = AppliedPass{nullptr, nullptr, nullptr, nullptr, 0};
}

void DrawBatcher::SetAppliedPass(int32_t channels, uint32_t passFlags)
{
    m_Channels = channels;
    m_PassFlags = passFlags;
    m_BatchFlags = 0;
}

void DrawBatcher::ApplyPass(ShaderPassContext& passContext, const SharedMaterialData& material, Shader* shader,
    const ShaderPass& pass, int passIndex, int32_t batchWordA)
{
    Flush();
    m_AppliedPass = AppliedPass{&passContext, &material, shader, &pass, passIndex};
    if (m_InstancingAllowed && (batchWordA & kBatchWordInstanceable) != 0 && material.instancingEnabled &&
        m_Instanced.Prepare(material, shader, pass, passIndex, passContext))
    {
        SetAppliedPass(m_Instanced.GetChannels(), pass.passFlags);
        m_BatchFlags = kBatchInstancingReady;
        return;
    }
    ProgramVariant* variants[kShaderPassStageCount] = {};
    const int channels = pass.ApplyPass(material.passStateKey, &material.properties, passContext, shader, passIndex,
        variants, nullptr);
    SetAppliedPass(channels, pass.passFlags);
}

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
    return IsInstanceableNode(node) &&
        (m_Pending.empty() || RenderNodesShareDrawState(m_Nodes[m_Pending[0].nodeIndex], node));
}

void DrawBatcher::Add(const BatchRenderEntry& entry)
{
    if (m_Channels == -1)
        return;
    const RenderNode& node = m_Nodes[entry.nodeIndex];
    if ((m_BatchFlags & kBatchInstancingReady) != 0 && !JoinsInstancedDraw(node))
    {
        // Another draw state starts an instanced draw of its own; a node that cannot draw instanced
        // gets the pass applied without instancing.
        Flush();
        if (!IsInstanceableNode(node))
        {
            const AppliedPass applied = m_AppliedPass;
            ApplyPass(*applied.passContext, *applied.material, applied.shader, *applied.pass, applied.passIndex, 0);
            if (m_Channels == -1)
                return;
        }
    }
    if (node.drawCallback != m_DrawCallback || node.customCallback != m_BatchCallback ||
        node.batchWordA != m_BatchWordA || node.batchWordB != m_BatchWordB)
    {
        Flush();
        m_DrawCallback = node.drawCallback;
        m_BatchCallback = node.customCallback;
        m_BatchWordA = node.batchWordA;
        m_BatchWordB = node.batchWordB;
    }
    const uint32_t lodHandling = (m_PassFlags >> 2) & 3u;
    const bool alone = m_BatchingDisabled ||
        ((m_BatchFlags & kBatchInstancingReady) == 0 &&
            ((m_PassFlags & 1u) == 0 || (node.batchWordA & 1) == 0 || (lodHandling != 0 && lodHandling != 2) ||
                (lodHandling == 2 && node.lodFadeMode != 0)));
    if (alone)
    {
        Flush();
        m_BatchGeometry = node.geometryID;
        DrawBatch(&entry, 1, m_Channels);
        return;
    }
    if (m_Pending.empty())
        m_BatchGeometry = node.geometryID;
    m_Pending.push_back(entry);
}

void DrawBatcher::Flush()
{
    if (m_Pending.empty())
        return;
    DrawBatch(m_Pending.data(), int32_t(m_Pending.size()), m_Channels);
    m_Pending.clear();
}

void DrawBatcher::End()
{
    Flush();
}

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
            if (m_BatchingDisabled && (node.rendererFlags & BaseRenderer::kHasLastPositionBit) != 0)
                draw = node.motionVectorDrawCallback;
            if (draw == nullptr)
                continue;
            SetupObjectMatrix(node.worldMatrix, uint32_t(node.transformType));
            draw(m_Nodes, entries[i].nodeIndex, channels, int32_t(entries[i].subMeshIndex));
        }
        return;
    }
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
    return m_InstancingAllowed && m_Instanced.Prepare(material, passIndex, subShaderIndex, passContext, state);
}

bool DrawBatcher::ApplyInstancedPass(ShaderPassContext& passContext, Material& material, Shader* shader,
    const ShaderPass& pass, int passIndex)
{
    Flush();
    SetAppliedPass(-1, 0);
    return m_InstancingAllowed && m_Instanced.Prepare(material, shader, pass, passIndex, passContext);
}

void DrawBatcher::DrawInstanced(const BatchRenderEntry* run, size_t count, const ForwardInstanceValues* values)
{
    if (count == 0 || m_NodeData == nullptr)
        return;
    if (values == nullptr)
    {
        const ForwardInstanceValues current = m_Builtins.builtins != nullptr
            ? CurrentForwardInstanceValues(*m_Builtins.builtins)
            : ForwardInstanceValues{};
        m_InstanceValues.resize_initialized(count);
        for (size_t i = 0; i < count; ++i)
            m_InstanceValues[i] = current;
        values = m_InstanceValues.data();
    }
    // The queue belongs to the job that draws; the instanced draw fences it.
    RenderNodeQueue& queue = *static_cast<RenderNodeQueue*>(const_cast<void*>(m_NodeData));
    m_Instanced.Draw(queue, run, count, values);
}
