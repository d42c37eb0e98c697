// Per-draw built-in state and the draw batcher of the render jobs: small cached setters that write
// a built-in only when it changes (flushing the pending draws first), the rule that decides whether
// a pass must be applied again, and the batcher that merges consecutive compatible draws into one
// call of the nodes' batch callback or one instanced draw.
#pragma once

#include <cstdint>

#include "Runtime/Camera/ReflectionProbeRecords.h"
#include "Runtime/Camera/RenderLoops/ForwardInstancing.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/dynamic_array.h"

class GfxDevice;
class BuiltinShaderParamValues;
struct LightProbeContext;
class Shader;
class ShaderPass;
struct ShaderKeywordSet;
struct ShaderPassContext;
struct ShaderStateOverride;
struct SharedMaterialData;
class Material;

// Bits of the batcher's batch flags.
enum DrawBatchFlags : uint8_t
{
    // The applied pass is the instancing variant, laid out: pending entries draw instanced.
    kBatchInstancingReady = 1u << 3,
    // The last vertex-format word seen suits the applied pass (CanJoinBatch).
    kBatchLayoutCompatible = 1u << 6,
};

// Why a draw cannot join the pending batch without its pass applied again (0: it can).
enum DrawBatchJoinResult : int32_t
{
    kBatchJoins = 0,
    kBatchBreakNoPass = 12,
    kBatchBreakLayout = 13,
    kBatchBreakNodeWords = 29,
};

// Built-in indices the per-draw setters write.
enum PerDrawBuiltin
{
    kBuiltinVecLightColor0 = 35,
    kBuiltinVecWorldTransformParams = 37,
    kBuiltinVecProbesOcclusion = 47,
    kBuiltinVecLODFade = 64,
    kBuiltinVecLightmapST = 66,
    kBuiltinVecDynamicLightmapST = 67,
    kBuiltinVecSHAr = 68,
    kBuiltinVecSpecCube0HDR = 100,
    kBuiltinVecSpecCube1HDR = 104,
    kBuiltinVecProbeVolumeMin = 111,
    kBuiltinVecProbeVolumeSizeInv = 112,
    kBuiltinVecProbeVolumeParams = 113,
    kBuiltinMatLightmapMatrix = 10,
    kBuiltinMatProbeVolumeWorldToObject = 18,
    kBuiltinTexSpecCube0 = 23,
    kBuiltinTexSpecCube1 = 24,
    kBuiltinTexProbeVolumeSH = 25,
};

// Built-in keyword bits the render loops toggle.
enum RenderLoopKeyword
{
    kKeywordShadowsShadowmask = 15,
    kKeywordLightProbeSH = 16,
    kKeywordLODFadeCrossfade = 24,
    kKeywordStereoCubemapRenderOn = 31,
};

// The device's built-in block and the device, as the setters of one job keep them.
struct DeviceBuiltinsRef
{
    BuiltinShaderParamValues* builtins;
    GfxDevice* device;
    static DeviceBuiltinsRef FromCurrentDevice();
};

class DrawBatcher;

void SetWorldTransformSign(DeviceBuiltinsRef& device, bool oddNegativeScale);
void SetLODCrossfadeKeyword(ShaderKeywordSet& keywords, bool on);
void SetLODFadeDirect(DeviceBuiltinsRef& device, ShaderKeywordSet& keywords, uint16_t fade, uint8_t mode);
void SetLightmapMatrix(DeviceBuiltinsRef& device, const RenderNode& node);
// Writes the seven SH vectors ("ludex_SHAr" ... "ludex_SHC") as per-draw values of the batcher and
// sets the LIGHTPROBE_SH keyword bit per `on`; the direct form writes the device's block alone (for
// values an instanced draw takes per instance, and passes applied after it).
void SetProbeSH(DrawBatcher& batcher, ShaderKeywordSet& keywords, const Vector4f sh[7], bool on);
void SetProbeSHDirect(DeviceBuiltinsRef& device, ShaderKeywordSet& keywords, const Vector4f sh[7], bool on);

struct LODFadeState
{
    void Init(DrawBatcher& batcher);
    void Set(DrawBatcher& batcher, uint16_t fade, uint8_t mode);
    static Vector4f Value(uint16_t fade, uint8_t mode);

    uint16_t fade;
    uint8_t mode;
};

struct LightmapSTState
{
    void Init(DrawBatcher& batcher);
    // subMesh: the draw's sub-mesh, which picks the node's geometry.
    void Set(DrawBatcher& batcher, const RenderNode& node, uint32_t subMesh);

    Vector4f st;
    Vector4f dynamicST;
    bool isDefault;
};

// The SH lighting of a draw by the per-object lighting mode: 0 none, 1 the scene's ambient, 2-4
// the probes at the node's coordinates, 5 the node's custom sheet. A node lit by a valid proxy
// volume (probe usage 2) gets none.
struct ProbeSHState
{
    void Init(DrawBatcher& batcher, ShaderKeywordSet& keywords);
    void Set(DrawBatcher& batcher, ShaderKeywordSet& keywords, const LightProbeContext& context,
        int32_t proxyVolumeCount, int32_t lightingMode, const RenderNode& node, const ShaderPropertySheet* custom);

    Vector4f vectors[7];
    bool on;
};

// "ludex_ProbesOcclusion": 1 unless shadow-mask applies and the lighting mode reads probes.
struct ProbesOcclusionState
{
    void Init(DrawBatcher& batcher);
    void Set(DrawBatcher& batcher, const LightProbeContext& context, bool shadowMaskApplies, int32_t lightingMode,
        const RenderNode& node, const ShaderPropertySheet* custom);
    // Writes the value when it differs from the last (a value computed ahead by Value).
    void SetValue(DrawBatcher& batcher, const Vector4f& value);
    static Vector4f Value(const LightProbeContext& context, bool shadowMaskApplies, int32_t lightingMode,
        const RenderNode& node, const ShaderPropertySheet* custom);

    Vector4f occlusion;
};

// The light a pass draws with and its intensity scale.
struct LightColorEntry
{
    bool hasLight;
    ColorRGBAf shaderColor;
    float scale;
};

// "_LightColor0" = the light's shader colour times the scale, zero without a light. While the
// pending instanced draw takes the SH per instance, the scale goes into w of "ludex_SHC" instead
// (each instance its own) and SetForInstancing writes the colour unscaled.
struct LightColorState
{
    void Init(DrawBatcher& batcher);
    void Set(DrawBatcher& batcher, const LightColorEntry& entry);
    void SetForInstancing(DrawBatcher& batcher, const LightColorEntry& entry);

    ColorRGBAf color;
    float scale;
    bool hasValue;
};

struct ReflectionProbeState
{
    void Init(DrawBatcher& batcher);
    // Writes the record's vectors and textures; callers call it when the record changed.
    void Set(DrawBatcher& batcher, const ReflectionProbeRecord& record);
    // Sets the record only when it differs byte for byte from the last one; whether it did.
    bool SetIfChanged(DrawBatcher& batcher, const ReflectionProbeRecord& record);

    ReflectionProbeRecord last;
    bool hasLast;
};

struct LightProbeProxyVolumeRecord
{
    int32_t textureID;
    int32_t secondTextureID;
    float texelSize;
    float center[3];
    float extents[3];
    float worldToObject[16];
    uint8_t localSpace;
    uint8_t quality;
};

struct ProbeVolumeState
{
    void Set(DrawBatcher& batcher, const LightProbeProxyVolumeRecord& record, int32_t lightingMode, bool hasVolume);
    // Binds the node's volume among `volumes` (the default binding for a node without one) when the
    // volume or the lighting mode differ from the last bound; nothing while no volumes are active
    // (null).
    void SetForNode(DrawBatcher& batcher, const RenderNode& node,
        const dynamic_array<LightProbeProxyVolumeRecord>* volumes, int32_t lightingMode);

    int32_t boundIndex = -2;
    int32_t boundMode = -1;
};

// The key a pass is applied under; PerDrawStateChange compares all but the shader.
struct PerDrawPassKey
{
    const SharedMaterialData* materialData;
    const Shader* shader;
    const ShaderPass* pass;
    // Bits 0-14 the sub-shader, bit 15 odd negative scale, bit 16 LOD cross-fade.
    uint32_t keyWord;
    uint32_t lightmapWord;
    uint32_t stencilWord;
};

// True when the pass must be applied again.
bool PerDrawStateChange(const PerDrawPassKey& current, const PerDrawPassKey& previous);
// The same without the stencil word.
bool PerDrawPassChange(const PerDrawPassKey& current, const PerDrawPassKey& previous);

class DrawBatcher
{
public:
    DrawBatcher();
    DrawBatcher(const DrawBatcher&) = delete;
    DrawBatcher& operator=(const DrawBatcher&) = delete;

    // `nodeData` is the nodes' queue (instanced draws fence it); instancing is allowed when
    // requested, batching is not disabled and the device instances.
    void Init(const RenderNode* nodes, const void* nodeData, bool dynamicBatchingAllowed, bool instancingRequested,
        bool batchingDisabled);
    // Applies the pass (the vertex channel mask, -1 on failure, is kept with the pass flags) with
    // the instancing keyword mode left on the keyword state: 1, its instancing variant, when
    // instancing is allowed, `batchWordA` has kBatchWordInstanceable, the material enables
    // instancing and the variant has a per-instance buffer; else 2, the procedural variant, when
    // instancing is allowed, `batchWordA` has kBatchWordProcedural and the pass has one; else 0.
    void ApplyPass(ShaderPassContext& passContext, const SharedMaterialData& material, Shader* shader,
        const ShaderPass& pass, int passIndex, int32_t batchWordA);
    // Whether the node's draw may join the pending batch under the pass applied now, without the
    // pass applied again (a DrawBatchJoinResult).
    int32_t CanJoinBatch(const RenderNode& node, uint32_t subMesh);
    // Whether the pending instanced draw takes all of `values` (ForwardInstanceValueBits) per
    // instance: the setters then write the device's value without ending the batch, and Add keeps
    // each entry's own.
    bool TakesPerInstance(uint32_t values) const;
    // Whether the applied pass draws instanced, each instance with its renderer's own properties.
    bool IsInstancedDrawReady() const { return (m_BatchFlags & kBatchInstancingReady) != 0; }
    // A per-draw built-in value: written into the device's block and, unless the pending instanced
    // draw takes it per instance, into the per-draw sheet the next Add hands to the device, so the
    // draws after it read it without their pass applied again.
    void SetPerDrawVector(int builtin, const Vector4f& value, bool perInstance = false);
    void SetPerDrawMatrix(int builtin, const Matrix4x4f& value);
    void SetPerDrawTexture(int builtin, int32_t textureID, uint32_t dimension);
    // Records an applied pass without applying one (channels -1: none).
    void SetAppliedPass(int32_t channels, uint32_t passFlags);
    void ApplyPassAndDraw(ShaderPassContext& passContext, const SharedMaterialData& material, Shader* shader,
        const ShaderPass& pass, int passIndex, uint32_t nodeIndex, uint32_t subMesh);
    void Add(const BatchRenderEntry& entry);
    void Flush();
    void End();
    void DrawBatch(const BatchRenderEntry* entries, int32_t count, int32_t channels);

    // Instanced runs the loops form themselves (forward, G-buffer, depth jobs): ApplyInstancedPass
    // applies the pass's instancing variant (false, with nothing to draw instanced, when instancing
    // is not allowed, the pass does not apply or its variant has no per-instance buffer), then
    // DrawInstanced draws the run with values[i] for entry i (null: each instance's values as the
    // device holds them). Entries added after ApplyInstancedPass are dropped until ApplyPass.
    bool IsInstancingAllowed() const { return m_InstancingAllowed; }
    bool ApplyInstancedPass(ShaderPassContext& passContext, Material& material, int passIndex, int subShaderIndex,
        const ShaderStateOverride* state = nullptr);
    bool ApplyInstancedPass(ShaderPassContext& passContext, Material& material, Shader* shader, const ShaderPass& pass,
        int passIndex);
    // The same from a material's shared data alone, its keywords added to the context's for the call.
    bool ApplyInstancedPass(ShaderPassContext& passContext, const SharedMaterialData& material, Shader* shader,
        const ShaderPass& pass, int passIndex);
    // The ForwardInstanceValueBits the applied instancing variant reads per instance.
    uint32_t GetPerInstanceValues() const { return m_Instanced.GetPerInstanceValues(); }
    void DrawInstanced(const BatchRenderEntry* run, size_t count, const ForwardInstanceValues* values);
    // After an instanced pass: a batch renderer group node draws its instances with the pass's
    // instancing layout, reading the per-object values the device holds now.
    void DrawOwnInstances(const BatchRenderEntry& entry);

    uint8_t GetBatchFlags() const { return m_BatchFlags; }
    // The geometry identifier of the pending batch's first draw (of the last draw once none is pending).
    uint32_t GetBatchGeometry() const { return m_BatchGeometry; }
    DeviceBuiltinsRef& GetBuiltins() { return m_Builtins; }
    int32_t GetChannels() const { return m_Channels; }
    size_t GetPendingCount() const { return m_Pending.size(); }

private:
    // The pass last applied by ApplyPass, applied again without instancing for a node that cannot
    // join an instanced draw.
    struct AppliedPass
    {
        ShaderPassContext* passContext;
        const SharedMaterialData* material;
        Shader* shader;
        const ShaderPass* pass;
        int passIndex;
    };

    // Whether the node may join the pending instanced draw.
    bool JoinsInstancedDraw(const RenderNode& node) const;

    DeviceBuiltinsRef m_Builtins;
    dynamic_array<BatchRenderEntry> m_Pending;
    // While instanced: each pending entry's per-object values as the device held them at its Add.
    dynamic_array<ForwardInstanceValues> m_PendingValues;
    dynamic_array<ForwardInstanceValues> m_InstanceValues;
    ShaderPropertySheet m_PerDraw;
    ForwardInstancedDraw m_Instanced;
    AppliedPass m_AppliedPass;
    bool m_DynamicBatchingAllowed;
    bool m_InstancingAllowed;
    bool m_BatchingDisabled;
    const RenderNode* m_Nodes;
    const void* m_NodeData;
    RenderNodeDrawCallback m_DrawCallback;
    RenderNodeBatchCallback m_BatchCallback;
    int32_t m_BatchWordA;
    int32_t m_BatchWordB;
    int32_t m_Channels;
    uint32_t m_PassFlags;
    uint32_t m_BatchGeometry;
    // The vertex-format word CanJoinBatch saw last.
    uint32_t m_LayoutWord;
    uint8_t m_BatchFlags;
};
