#include "Runtime/Graphics/InstancingBatcher.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Graphics/SharedPropertySheet.h"
#include "Runtime/Graphics/SpriteRendererJobs.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    const char* const kInstancingBatcherSource = "Runtime/GfxDevice/InstancingBatcher";
    const char* const kInstancingWriterSource = "Runtime/GfxDevice/InstancingProps";
    const uint32_t kNoInstancedBuffer = 0xFFFFFFFFu;
    const int kProceduralInstancingKeyword = 26;

    enum
    {
        kBuiltinRenderingLayer = 0,
        kBuiltinLODFade = 1,
        kBuiltinSpriteFlip = 2,
        kBuiltinSpriteColor = 3,
        kBuiltinSHAr = 4,
        kBuiltinSHC = 10,
        kBuiltinProbesOcclusion = 11,
        kBuiltinLightmapST = 12,
        kBuiltinDynamicLightmapST = 13,
        kBuiltinObjectToWorld = 14,
        kBuiltinWorldToObject = 15,
    };

    FastPropertyName s_BaseInstanceID;

    void UpdateInstancingGlobalsCallback()
    {
        UpdateInstancingGlobalsFromDevice();
    }

    void InitializeInstancingBatcher(void*)
    {
        s_BaseInstanceID.Init("ludex_BaseInstanceID");
        GlobalCallbacks::Get().didInitializeGraphics.Register(&UpdateInstancingGlobalsCallback);
    }

    void CleanupInstancingBatcher(void*)
    {
        GlobalCallbacks::Get().didInitializeGraphics.Unregister(&UpdateInstancingGlobalsCallback);
        SetInstancingGlobals(InstancingGlobals());
    }

    RegisterRuntimeInitializeAndCleanup s_InstancingBatcherRegistration(InitializeInstancingBatcher,
        CleanupInstancingBatcher, 2);

    uint32_t RoundUp(uint32_t value, uint32_t multiple)
    {
        return (value + multiple - 1) / multiple * multiple;
    }

    const int kKindFloatCount[3] = {1, 4, 16};

    int PropertyKind(const InstancedProperty& property)
    {
        const int kind = property.typeBits >> 4;
        return kind == 2 ? 2 : kind == 1 ? 1 : 0;
    }

    const char* NameOfProperty(int32_t nameId)
    {
        FastPropertyName name;
        name.index = nameId;
        return name.GetName();
    }

    // Writes count values of `floats` floats each into the property's slots, keeping the first
    // componentCount floats of each; a slot wider than the value is not supported.
    void WriteOrdinaryValues(uint8_t* buffer, const InstancedProperty& property, int floats, uint32_t count,
        dynamic_array<float>& values)
    {
        const int components = property.componentCount;
        if (components > floats)
        {
            LUDEX_LOG_AT(kLogModeScriptingWarning, kInstancingWriterSource, 0,
                "Instancing: Ignore property '%s' because the data type is not supported. Values are undefined.",
                NameOfProperty(property.nameId));
            return;
        }
        if (components < floats)
        {
            for (uint32_t i = 0; i < count; ++i)
                std::memmove(values.data() + size_t(i) * size_t(components), values.data() + size_t(i) * size_t(floats),
                    sizeof(float) * size_t(components));
        }
        WriteInstancedPropertyValues(buffer, property, components, count, values.data(),
            NameOfProperty(property.nameId));
    }

    // One built-in of the node writer for one instance; `base` is the instance's first entry.
    void NodeBuiltinValue(int builtin, const RenderNode& node, const InstanceEntry* base,
        const InstanceEntryLayout& layout, float* out)
    {
        switch (builtin)
        {
            case kBuiltinRenderingLayer: std::memcpy(out, &node.renderingLayerMask, sizeof(float)); return;
            case kBuiltinLODFade: InstancingLODFadeValue(node.lodFade, node.lodFadeMode, out); return;
            case kBuiltinSpriteFlip:
            case kBuiltinSpriteColor:
            {
                const SpriteRenderNodeData* data = static_cast<const SpriteRenderNodeData*>(node.customData);
                if (data == nullptr)
                {
                    std::memset(out, 0, sizeof(float) * (builtin == kBuiltinSpriteFlip ? 2 : 4));
                    return;
                }
                if (builtin == kBuiltinSpriteFlip)
                    InstancingSpriteFlipValue(data->flipX != 0, data->flipY != 0, out);
                else
                {
                    out[0] = data->color.r;
                    out[1] = data->color.g;
                    out[2] = data->color.b;
                    out[3] = data->color.a;
                }
                return;
            }
            case kBuiltinProbesOcclusion: std::memcpy(out, base[layout.occlusionSlot].value, sizeof(float) * 4); return;
            case kBuiltinLightmapST:
            case kBuiltinDynamicLightmapST:
                std::memcpy(out, base[layout.lightmapSlot + uint32_t(builtin - kBuiltinLightmapST)].value,
                    sizeof(float) * 4);
                return;
            case kBuiltinObjectToWorld: std::memcpy(out, node.worldMatrix.m_Data, sizeof(float) * 16); return;
            case kBuiltinWorldToObject:
            {
                Matrix4x4f inverse;
                InstancingWorldToObjectValue(node.worldMatrix, inverse);
                std::memcpy(out, inverse.m_Data, sizeof(float) * 16);
                return;
            }
            default:
                if (builtin >= kBuiltinSHAr && builtin <= kBuiltinSHC)
                    std::memcpy(out, base[layout.shSlot + uint32_t(builtin - kBuiltinSHAr)].value, sizeof(float) * 4);
                return;
        }
    }

    int BuiltinFloatCount(int builtin)
    {
        return GetBuiltinInstancedProperties()[builtin].GetFloatCount();
    }

    // What a writer job owns: copies of the layout and the chunk's pointers, and a counted reference
    // on the defaults.
    struct InstancingWriterJob
    {
        explicit InstancingWriterJob(MemLabelId label)
            : references(1)
            , properties(label)
            , bufferData(label)
            , groupedBuiltinMask(0)
            , firstInstance(0)
            , count(0)
            , defaults(nullptr)
            , nodes(nullptr)
            , entries(label)
            , coefficients(label)
            , indices(label)
            , hasBlock(false)
            , hasCoefficientsA(false)
            , hasCoefficientsB(false)
            , hasOcclusion(false)
            , hasLODFade(false)
            , occlusionChannel(-1)
        {
        }
        ~InstancingWriterJob()
        {
            if (defaults != nullptr)
                defaults->Release();
        }

        std::atomic<int32_t> references;
        dynamic_array<InstancedProperty> properties;
        dynamic_array<uint8_t*> bufferData;
        uint32_t groupedBuiltinMask;
        uint32_t firstInstance;
        uint32_t count;
        SharedMaterialData* defaults;
        // Node writer: the queue's nodes and the chunk's entries.
        const RenderNode* nodes;
        dynamic_array<InstanceEntry> entries;
        InstanceEntryLayout layout;
        // Block writer: a copy of the block and of the source's vectors and indices.
        ShaderPropertySheet block;
        dynamic_array<Vector4f> coefficients;  // 3 of A, 4 of B, 1 occlusion, 1 LOD fade
        dynamic_array<uint32_t> indices;
        bool hasBlock;
        bool hasCoefficientsA;
        bool hasCoefficientsB;
        bool hasOcclusion;
        bool hasLODFade;
        int32_t occlusionChannel;
    };

    void ReleaseWriterJob(InstancingWriterJob* job)
    {
        if (job->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
            LUDEX_DELETE(job, kMemRenderer);
    }

    const ShaderPropertySheet* DefaultsSheet(const SharedMaterialData* defaults)
    {
        return defaults != nullptr ? &defaults->properties : nullptr;
    }

    void NodeWriterJobBody(void* userData)
    {
        InstancingWriterJob* job = static_cast<InstancingWriterJob*>(userData);
        WriteInstancesFromNodes(job->properties.data(), job->properties.size(), job->groupedBuiltinMask,
            job->bufferData.data(), 0, job->count, DefaultsSheet(job->defaults), job->nodes, job->entries.data(),
            job->layout);
        ReleaseWriterJob(job);
    }

    // Without a job queue (tools, tests) the writer runs here and the fence stays empty.
    void ScheduleWriterJob(JobFence& fence, void (*body)(void*), InstancingWriterJob* job)
    {
        if (JobQueueExists())
            ScheduleJob(fence, body, job);
        else
            body(job);
    }

    void BlockWriterJobBody(void* userData)
    {
        InstancingWriterJob* job = static_cast<InstancingWriterJob*>(userData);
        InstancedDrawSource source;
        source.block = job->hasBlock ? &job->block : nullptr;
        size_t next = 0;
        if (job->hasCoefficientsA)
        {
            source.coefficientsA = job->coefficients.data() + next;
            next += 3;
        }
        if (job->hasCoefficientsB)
        {
            source.coefficientsB = job->coefficients.data() + next;
            next += 4;
        }
        if (job->hasOcclusion)
            source.occlusion = job->coefficients.data() + next++;
        if (job->hasLODFade)
            source.lodFade = job->coefficients.data() + next;
        source.occlusionChannel = job->occlusionChannel;
        if (!job->indices.empty())
        {
            source.indices = job->indices.data();
            source.indexCount = uint32_t(job->indices.size());
        }
        WriteInstancesFromBlock(job->properties.data(), job->properties.size(), job->groupedBuiltinMask,
            job->bufferData.data(), job->firstInstance, job->count, DefaultsSheet(job->defaults), source);
        ReleaseWriterJob(job);
    }

    InstancingWriterJob* NewWriterJob(const InstancingBatcher& batcher, void* const* blocks, uint32_t first,
        uint32_t count)
    {
        InstancingWriterJob* job = LUDEX_NEW(InstancingWriterJob, kMemRenderer)(kMemRenderer);
        job->properties.assign(batcher.GetProperties().begin(), batcher.GetProperties().end());
        job->groupedBuiltinMask = batcher.GetGroupedBuiltinMask();
        const size_t bufferCount = batcher.GetConstantBuffers().size();
        job->bufferData.resize_uninitialized(bufferCount);
        for (size_t b = 0; b < bufferCount; ++b)
            job->bufferData[b] = static_cast<uint8_t*>(blocks[b]);
        job->firstInstance = first;
        job->count = count;
        job->defaults = batcher.GetDefaults();
        if (job->defaults != nullptr)
            job->defaults->AddRef();
        return job;
    }
}

int32_t GetBaseInstanceIDPropertyId()
{
    if (!s_BaseInstanceID.IsValid())
        s_BaseInstanceID.Init("ludex_BaseInstanceID");
    return s_BaseInstanceID.index;
}

bool IsSpriteRenderNode(const RenderNode& node)
{
    return node.cleanup == &CleanupSpriteRenderNode;
}

namespace
{
    const ShaderPropertySheet* RendererSheetOf(const RenderNode& node, uint32_t subMeshIndex)
    {
        if (node.propertySheets == nullptr || node.propertySheetCount <= 0)
            return nullptr;
        const uint32_t slot = node.propertySheetCount > 1 ? subMeshIndex : 0;
        if (slot >= uint32_t(node.propertySheetCount) || node.propertySheets[slot] == nullptr)
            return nullptr;
        return &node.propertySheets[slot]->sheet;
    }

    const ShaderPropertySheet* SpriteSheetOf(const RenderNode& node)
    {
        if (IsSpriteRenderNode(node) && node.customData != nullptr)
            return static_cast<const SpriteRenderNodeData*>(node.customData)->properties;
        return nullptr;
    }

    // The instance's value of an ordinary property: its renderer's sheet, then a sprite's sheet, then
    // the defaults, else zeros.
    void NodePropertyValue(const ShaderPropertySheet* own, const ShaderPropertySheet* sprite,
        const ShaderPropertySheet* defaults, int32_t nameId, int kind, float* out)
    {
        const bool ownHasIt = own != nullptr && own->Find(static_cast<ShaderPropertyType>(kind), nameId) >= 0;
        InstancingBlockPropertyValue(ownHasIt ? own : sprite, defaults, nameId, kind, 0, out);
    }
}

const ShaderPropertySheet* GetRenderNodePropertyBlock(const RenderNode& node, uint32_t subMeshIndex)
{
    if (const ShaderPropertySheet* own = RendererSheetOf(node, subMeshIndex))
        return own;
    return SpriteSheetOf(node);
}

bool RenderNodeHasPropertyBlock(const RenderNode& node)
{
    for (int32_t slot = 0; slot < node.propertySheetCount; ++slot)
        if (node.propertySheets != nullptr && node.propertySheets[slot] != nullptr)
            return true;
    return SpriteSheetOf(node) != nullptr;
}

void WriteInstancesFromNodes(const InstancedProperty* properties, size_t propertyCount, uint32_t groupedBuiltinMask,
    uint8_t* const* bufferData, uint32_t firstInstance, uint32_t count, const ShaderPropertySheet* defaults,
    const RenderNode* nodes, const InstanceEntry* entries, const InstanceEntryLayout& layout)
{
    if (count == 0 || nodes == nullptr || entries == nullptr)
        return;
    const uint32_t perInstance = std::max<uint32_t>(1, layout.perInstance);
    dynamic_array<float> values(kMemTempAlloc);
    for (size_t p = 0; p < propertyCount; ++p)
    {
        const InstancedProperty& property = properties[p];
        uint8_t* buffer = bufferData[property.bufferIndex];
        if (buffer == nullptr)
            continue;
        const int builtin = property.builtinIndex;
        if (builtin >= kBuiltinInstancedPropertyCount)
        {
            const int kind = PropertyKind(property);
            const int floats = kKindFloatCount[kind];
            values.resize_uninitialized(size_t(count) * size_t(floats));
            // One lookup per run of instances that share their per-object sheets.
            const ShaderPropertySheet* lastOwn = nullptr;
            const ShaderPropertySheet* lastSprite = nullptr;
            const float* lastValue = nullptr;
            for (uint32_t i = 0; i < count; ++i)
            {
                const InstanceEntry& entry = entries[size_t(firstInstance + i) * perInstance];
                const RenderNode& node = nodes[entry.ids.nodeIndex];
                const ShaderPropertySheet* own = RendererSheetOf(node, entry.ids.subMeshIndex);
                const ShaderPropertySheet* sprite = SpriteSheetOf(node);
                float* out = values.data() + size_t(i) * size_t(floats);
                if (lastValue != nullptr && own == lastOwn && sprite == lastSprite)
                    std::memcpy(out, lastValue, sizeof(float) * size_t(floats));
                else
                    NodePropertyValue(own, sprite, defaults, property.nameId, kind, out);
                lastOwn = own;
                lastSprite = sprite;
                lastValue = out;
            }
            WriteOrdinaryValues(buffer, property, floats, count, values);
            continue;
        }
        const bool isGroup = (groupedBuiltinMask & (1u << builtin)) != 0;
        const int members = isGroup ? InstancedBuiltinGroupSize(builtin) : 1;
        const int floats = isGroup ? InstancedBuiltinGroupFloats(builtin) : BuiltinFloatCount(builtin);
        bool sprite = false;
        for (int member = builtin; member < builtin + members; ++member)
            sprite = sprite || member == kBuiltinSpriteFlip || member == kBuiltinSpriteColor;
        if (sprite)
        {
            const RenderNode& first = nodes[entries[size_t(firstInstance) * perInstance].ids.nodeIndex];
            if (!IsSpriteRenderNode(first))
            {
                LogFormattedWithMode(kLogModeScriptingWarning, kInstancingWriterSource, 0, first.instanceID,
                    "Instancing: Use SpriteColor or SpriteFlip for renderers that are not sprite renderers. Values are "
                    "undefined.");
                p += size_t(members - 1);
                continue;
            }
        }
        values.resize_uninitialized(size_t(count) * size_t(floats));
        for (uint32_t i = 0; i < count; ++i)
        {
            const InstanceEntry* base = entries + size_t(firstInstance + i) * perInstance;
            const RenderNode& node = nodes[base->ids.nodeIndex];
            float* out = values.data() + size_t(i) * size_t(floats);
            for (int member = builtin; member < builtin + members; ++member)
            {
                NodeBuiltinValue(member, node, base, layout, out);
                out += BuiltinFloatCount(member);
            }
        }
        if (!isGroup && property.componentCount != floats)
            LUDEX_LOG_AT(kLogModeScriptingWarning, kInstancingWriterSource, 0,
                "Instancing: Unhandled property '%s'. Values are undefined.", NameOfProperty(property.nameId));
        else
            WriteInstancedPropertyValues(buffer, property, floats, count, values.data(),
                NameOfProperty(property.nameId));
        p += size_t(members - 1);
    }
}

InstancingBatcher::InstancingBatcher()
    : m_SizeFromBufferLimit(false)
    , m_MaxInstances(kNoInstancedBuffer)
    , m_BuiltinMask(0)
    , m_GroupedBuiltinMask(0)
    , m_Defaults(nullptr)
    , m_UsedProperties(kMemRenderer)
    , m_ConstantBuffers(kMemRenderer)
    , m_LastPropertyOfBuffer(kMemRenderer)
    , m_Properties(kMemRenderer)
{
}

InstancingBatcher::~InstancingBatcher() = default;

void InstancingBatcher::Reset()
{
    m_SizeFromBufferLimit = (GetInstancingGlobals().flags & kInstancingFlagSizeFromBufferLimit) != 0;
    m_MaxInstances = kNoInstancedBuffer;
    m_BuiltinMask = 0;
    m_GroupedBuiltinMask = 0;
    m_Defaults = nullptr;
    m_UsedProperties.clear();
    m_ConstantBuffers.clear();
    m_LastPropertyOfBuffer.clear();
    m_Properties.clear();
}

void InstancingBatcher::AddUsed(int32_t nameId, uint32_t kind)
{
    m_UsedProperties.push_back((uint64_t(uint32_t(nameId)) << 32) | kind);
}

int InstancingBatcher::FindUsedProperty(int32_t nameId) const
{
    // Sorted by the signed name id in the high half.
    size_t low = 0;
    size_t high = m_UsedProperties.size();
    while (low < high)
    {
        const size_t mid = (low + high) / 2;
        const int32_t id = int32_t(uint32_t(m_UsedProperties[mid] >> 32));
        if (id < nameId)
            low = mid + 1;
        else
            high = mid;
    }
    if (low < m_UsedProperties.size() && int32_t(uint32_t(m_UsedProperties[low] >> 32)) == nameId)
        return int(uint32_t(m_UsedProperties[low]));
    return -1;
}

void InstancingBatcher::AddProperty(int32_t nameId, int bufferIndex, int shaderType, int rows, int columns, int stride,
    int offset)
{
    size_t at = 0;
    while (at < m_Properties.size() &&
        (m_Properties[at].bufferIndex < bufferIndex ||
            (m_Properties[at].bufferIndex == bufferIndex && m_Properties[at].offset < offset)))
        ++at;
    if (at < m_Properties.size() && m_Properties[at].bufferIndex == bufferIndex && m_Properties[at].offset == offset)
        return;
    int dataType;
    if (shaderType == 0)
        dataType = kInstancedDataFloat;
    else if (shaderType == 1 || shaderType == 5)
        dataType = kInstancedDataInt;
    else if (shaderType == 3)
        dataType = kInstancedDataHalf;
    else
        return;
    InstancedProperty property;
    property.nameId = nameId;
    property.builtinIndex = kInstancedOrdinaryProperty;
    for (int b = 0; b < kBuiltinInstancedPropertyCount; ++b)
    {
        if (GetBuiltinInstancedProperties()[b].arrayId == nameId)
        {
            property.nameId = GetBuiltinInstancedProperties()[b].elementId;
            property.builtinIndex = uint8_t(b);
            break;
        }
    }
    property.bufferIndex = uint8_t(bufferIndex);
    property.typeBits = uint8_t(dataType +
        (rows >= 2             ? kInstancedTypeMatrix
                : columns != 1 ? kInstancedTypeVector
                               : 0));
    property.componentCount = uint8_t(std::max(0, rows) * std::max(0, columns));
    property.offset = uint16_t(offset);
    const uint32_t valueSize = InstancedValueSize(property);
    property.stride = uint16_t(stride != 0 ? uint32_t(stride) : valueSize);
    m_Properties.insert(m_Properties.begin() + at, property);
    if (property.builtinIndex != kInstancedOrdinaryProperty)
        m_BuiltinMask |= 1u << property.builtinIndex;
    else
        AddUsed(property.nameId, uint32_t(property.typeBits >> 4));
}

void InstancingBatcher::Build(const GpuProgramParameters* const* stages)
{
    Reset();
    for (int s = 0; s < kStageCount; ++s)
    {
        if (stages == nullptr || stages[s] == nullptr)
            continue;
        for (const GpuProgramConstantBuffer& cb : stages[s]->GetConstantBuffers())
        {
            if (cb.kind != 1)
                continue;
            const char* bufferName = NameOfProperty(cb.nameID);
            if (!cb.values.empty())
            {
                LUDEX_LOG_AT(kLogModeScriptingWarning, kInstancingBatcherSource, 0,
                    "Instancing: CB '%s' has non-struct arrays. Ignoring.", bufferName);
                continue;
            }
            if (cb.structs.empty())
                continue;
            if (m_SizeFromBufferLimit && !(cb.structs.size() == 1 && cb.structs[0].arraySize == 2))
                m_SizeFromBufferLimit = false;
            const uint64_t key = uint64_t(uint32_t(cb.nameID)) | (uint64_t(uint32_t(cb.size)) << 32);
            size_t bufferIndex = 0;
            while (bufferIndex < m_ConstantBuffers.size() && m_ConstantBuffers[bufferIndex] != key)
                ++bufferIndex;
            if (bufferIndex == m_ConstantBuffers.size())
                m_ConstantBuffers.push_back(key);
            for (const GpuProgramStructParam& array : cb.structs)
            {
                if (array.arraySize < 1)
                {
                    LUDEX_LOG_AT(kLogModeScriptingWarning, kInstancingBatcherSource, 0,
                        "Instancing: Ignore non-array property '%s' declared in CB '%s'.", NameOfProperty(array.nameID),
                        bufferName);
                    continue;
                }
                m_MaxInstances = std::min(m_MaxInstances, uint32_t(array.arraySize));
                for (const GpuProgramStructMember& member : array.members)
                    AddProperty(member.nameID, int(bufferIndex), member.type, member.rows, member.columns, array.stride,
                        array.offset + member.offset);
            }
        }
    }
    if (m_MaxInstances == kNoInstancedBuffer)
        return;
    if (m_BuiltinMask != 0)
        m_GroupedBuiltinMask = ComputeGroupedBuiltinMask(m_Properties.data(), m_Properties.size());
    m_LastPropertyOfBuffer.resize(m_ConstantBuffers.size(), kNoInstancedBuffer);
    for (size_t p = 0; p < m_Properties.size(); ++p)
    {
        const InstancedProperty& property = m_Properties[p];
        uint32_t& last = m_LastPropertyOfBuffer[property.bufferIndex];
        if (last == kNoInstancedBuffer)
            last = uint32_t(p);
        else
        {
            const InstancedProperty& candidate = m_Properties[last];
            if (property.offset + InstancedValueSize(property) > candidate.offset + InstancedValueSize(candidate))
                last = uint32_t(p);
        }
    }
    if (m_SizeFromBufferLimit)
    {
        m_MaxInstances = GetInstancingGlobals().defaultMaxInstances;
        const uint32_t limit = GetInstancingGlobals().maxConstantBufferSize;
        for (uint32_t last : m_LastPropertyOfBuffer)
        {
            if (last == kNoInstancedBuffer)
                continue;
            const InstancedProperty& property = m_Properties[last];
            const uint32_t room = limit > property.offset ? limit - property.offset : 0;
            m_MaxInstances = std::min(m_MaxInstances, property.stride != 0 ? room / property.stride : 0u);
        }
    }
    for (int s = 0; s < kStageCount; ++s)
    {
        if (stages == nullptr || stages[s] == nullptr)
            continue;
        for (const GpuProgramValueParam& value : stages[s]->GetGlobalValues())
            AddUsed(value.nameID, kUsedShared);
        for (const GpuProgramConstantBuffer& cb : stages[s]->GetConstantBuffers())
        {
            if (cb.kind == 1)
                continue;
            for (const GpuProgramValueParam& value : cb.values)
                AddUsed(value.nameID, kUsedShared);
        }
    }
    // Sorted by name id, one pair per name: the first added wins.
    std::stable_sort(m_UsedProperties.begin(), m_UsedProperties.end(), [](uint64_t a, uint64_t b) {
        return int32_t(uint32_t(a >> 32)) < int32_t(uint32_t(b >> 32));
    });
    m_UsedProperties.erase(
        std::unique(m_UsedProperties.begin(), m_UsedProperties.end(),
            [](uint64_t a, uint64_t b) { return (a >> 32) == (b >> 32); }),
        m_UsedProperties.end());
}

bool InstancingBatcher::IsCompatible(const ShaderPropertySheet* block) const
{
    if (block == nullptr)
        return true;
    if (block->GetRangeEnd(kShaderPropTexture) > block->GetRangeBegin(kShaderPropTexture) ||
        block->GetRangeEnd(kShaderPropBuffer) > block->GetRangeBegin(kShaderPropBuffer))
        return false;
    const ShaderPropertyType kinds[] = {kShaderPropFloat, kShaderPropVector, kShaderPropMatrix, kShaderPropInt};
    for (ShaderPropertyType type : kinds)
    {
        const int valueKind = type == kShaderPropInt ? 0 : int(type);
        for (int i = block->GetRangeBegin(type); i < block->GetRangeEnd(type); ++i)
        {
            if (ShaderPropertySheet::ElementCountOf(block->GetOffsetWord(i)) != 1)
                return false;
            const int used = FindUsedProperty(block->GetNameCode(i));
            if (used >= 0 && used != valueKind)
                return false;
        }
    }
    return true;
}

uint32_t InstancingBatcher::GetInstanceDataLayout(uint32_t entryCount, InstanceEntryLayout* outLayout) const
{
    InstanceEntryLayout layout;
    uint32_t next = 1;
    if (m_BuiltinMask & 0x7F0u)
    {
        layout.shSlot = next;
        next += 7;
    }
    if (m_BuiltinMask & (1u << kBuiltinProbesOcclusion))
    {
        layout.occlusionSlot = next;
        next += 1;
    }
    if (m_BuiltinMask & ((1u << kBuiltinLightmapST) | (1u << kBuiltinDynamicLightmapST)))
    {
        layout.lightmapSlot = next;
        next += 2;
    }
    layout.perInstance = next;
    if (outLayout != nullptr)
        *outLayout = layout;
    return entryCount / layout.perInstance;
}

uint32_t InstancingBatcher::ComputeChunkKeys(uint32_t n, uint32_t* sizes, uint64_t* boundKeys) const
{
    const InstancingGlobals& globals = GetInstancingGlobals();
    uint32_t bound = n;
    if (m_SizeFromBufferLimit && (globals.flags & kInstancingFlagRoundInstanceCount))
        bound = std::min(m_MaxInstances, RoundUp(n, 32));
    const size_t count = m_ConstantBuffers.size();
    for (size_t b = 0; b < count; ++b)
    {
        const uint32_t last = m_LastPropertyOfBuffer[b];
        boundKeys[b] = m_ConstantBuffers[b];
        if (last == kNoInstancedBuffer)
        {
            sizes[b] = 0;
            continue;
        }
        const InstancedProperty& property = m_Properties[last];
        const uint32_t valueEnd = property.offset + InstancedValueSize(property);
        sizes[b] = (n - 1) * property.stride + valueEnd;
        if (m_SizeFromBufferLimit)
        {
            const uint32_t boundSize = (globals.flags & kInstancingFlagExactBufferSize)
                ? sizes[b]
                : RoundUp((bound - 1) * property.stride + valueEnd, 2048);
            boundKeys[b] = (m_ConstantBuffers[b] & 0xFFFFFFFFull) | (uint64_t(boundSize) << 32);
        }
    }
    return bound;
}

void InstancingBatcher::PrepareChunkBuffers(uint32_t n, void** blocks, uint32_t* sizes, uint64_t* boundKeys)
{
    const uint32_t bound = ComputeChunkKeys(n, sizes, boundKeys);
    const size_t count = m_ConstantBuffers.size();
    GfxDevice& device = GetGfxDevice();
    if (m_SizeFromBufferLimit)
        device.BindConstantBuffers(m_ConstantBuffers.data(), boundKeys, int(count), bound);
    device.AllocateConstantBufferScratch(blocks, sizes, int(count));
}

void InstancingBatcher::UnbindChunkBuffers(const uint64_t* boundKeys)
{
    if (m_SizeFromBufferLimit)
        GetGfxDevice().BindConstantBuffers(boundKeys, m_ConstantBuffers.data(), int(m_ConstantBuffers.size()), 0);
}

void InstancingBatcher::RenderNodes(RenderNodeQueue& queue, const InstanceEntry* entries, uint32_t entryCount,
    InstancingSetupCallback setup, void* userData)
{
    InstanceEntryLayout layout;
    const uint32_t instanceCount = GetInstanceDataLayout(entryCount, &layout);
    if (instanceCount == 0 || entries == nullptr || m_MaxInstances == kNoInstancedBuffer || m_MaxInstances == 0 ||
        setup == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    const RenderNode* nodes = queue.GetNodes();
    const RenderNode& firstNode = nodes[entries[0].ids.nodeIndex];
    const uint32_t matrixBits = (1u << kBuiltinObjectToWorld) | (1u << kBuiltinWorldToObject);
    if ((m_BuiltinMask & matrixBits) == 0)
        device.SetWorldMatrixAndType(firstNode.worldMatrix, uint32_t(firstNode.transformType));
    device.SetOddNegativeScale((uint32_t(firstNode.transformType) & kOddNegativeScaleTransform) != 0);

    const size_t bufferCount = m_ConstantBuffers.size();
    dynamic_array<void*> blocks(bufferCount, kMemTempAlloc);
    dynamic_array<uint32_t> sizes(bufferCount, kMemTempAlloc);
    dynamic_array<uint64_t> boundKeys(bufferCount, kMemTempAlloc);
    ShaderPropertySheet baseSheet(kMemTempAlloc);
    const int32_t baseId = GetBaseInstanceIDPropertyId();

    auto sameMesh = [&](uint32_t a, uint32_t b) {
        const InstanceEntryIds& ea = entries[size_t(a) * layout.perInstance].ids;
        const InstanceEntryIds& eb = entries[size_t(b) * layout.perInstance].ids;
        return GetRenderNodeGeometry(nodes[ea.nodeIndex], ea.subMeshIndex).geometryID ==
            GetRenderNodeGeometry(nodes[eb.nodeIndex], eb.subMeshIndex).geometryID &&
            ea.subMeshIndex == eb.subMeshIndex;
    };

    InstancedMeshDraw mesh;
    bool meshReady = false;
    bool needsSetup = true;
    uint32_t offset = 0;
    uint32_t instance = 0;
    while (instance < instanceCount)
    {
        if (offset == 0)
        {
            const uint32_t chunk = std::min(m_MaxInstances, instanceCount - instance);
            PrepareChunkBuffers(chunk, blocks.data(), sizes.data(), boundKeys.data());
            InstancingWriterJob* job = NewWriterJob(*this, blocks.data(), 0, chunk);
            job->nodes = nodes;
            job->entries.assign(entries + size_t(instance) * layout.perInstance,
                entries + size_t(instance + chunk) * layout.perInstance);
            job->layout = layout;
            JobFence fence;
            ScheduleWriterJob(fence, &NodeWriterJobBody, job);
            queue.AddFence(fence);
            device.UpdateAndFreeConstantBuffers(fence, boundKeys.data(), blocks.data(), sizes.data(), int(bufferCount));
        }
        uint32_t length = 1;
        while (instance + length < instanceCount && offset + length < m_MaxInstances &&
            sameMesh(instance + length, instance))
            ++length;
        const bool cutByMesh = instance + length < instanceCount && !sameMesh(instance + length, instance);
        if (needsSetup)
        {
            const InstanceEntryIds& ids = entries[size_t(instance) * layout.perInstance].ids;
            mesh = InstancedMeshDraw();
            meshReady = setup(nodes, ids.nodeIndex, ids.subMeshIndex, userData, mesh);
        }
        if (meshReady)
        {
            baseSheet.Clear();
            baseSheet.SetFloat(baseId, float(offset) + 0.5f);
            device.SetShaderPropertiesCopied(baseSheet);
            DrawBuffersRange range = mesh.range;
            range.instanceCount = length;
            range.firstInstance = offset;
            device.DrawBuffers(mesh.indexBuffer, mesh.vertexBuffers, mesh.strides, mesh.streamCount, &range, 1,
                mesh.declaration);
        }
        instance += length;
        offset += length;
        needsSetup = cutByMesh;
        if (!cutByMesh || offset >= m_MaxInstances)
            offset = 0;
    }
    UnbindChunkBuffers(boundKeys.data());
}

void InstancingBatcher::DrawInstancedFromBlock(RenderNodeQueue& queue, const ShaderPropertySheet& block,
    const InstancedBlockDrawDesc& desc, const InstancedMeshDraw* mesh, const uint32_t* indices, int32_t indexCount)
{
    GfxDevice& device = GetGfxDevice();
    device.SetOddNegativeScale(desc.oddNegativeScale);
    if (mesh == nullptr || m_MaxInstances == kNoInstancedBuffer || m_MaxInstances == 0)
        return;
    uint32_t instanceCount = 0;
    const bool useIndices = indices != nullptr && indexCount >= 0;
    if (useIndices)
        instanceCount = uint32_t(indexCount);
    else
    {
        const int entry = block.Find(kShaderPropMatrix,
            GetBuiltinInstancedProperties()[kBuiltinObjectToWorld].elementId);
        if (entry >= 0)
            instanceCount = uint32_t(ShaderPropertySheet::ElementCountOf(block.GetOffsetWord(entry)));
    }
    if (instanceCount == 0)
        return;

    ShaderPropertySheet shared(kMemTempAlloc);
    shared.SetFloat(GetBaseInstanceIDPropertyId(), 0.0f);
    const ShaderPropertyType valueTypes[] = {kShaderPropFloat, kShaderPropVector, kShaderPropMatrix};
    for (ShaderPropertyType type : valueTypes)
    {
        for (int i = block.GetRangeBegin(type); i < block.GetRangeEnd(type); ++i)
        {
            if (FindUsedProperty(block.GetNameCode(i)) != kUsedShared)
                continue;
            const int32_t word = block.GetOffsetWord(i);
            const float* data = static_cast<const float*>(block.GetValueData(word));
            if (data != nullptr)
                shared.SetArray(type, block.GetNameCode(i), data, ShaderPropertySheet::ElementCountOf(word));
        }
    }
    for (int i = block.GetRangeBegin(kShaderPropTexture); i < block.GetRangeEnd(kShaderPropTexture); ++i)
    {
        // The binding alone: its companion vectors are copied with the values above when used.
        ShaderTextureProperty texture = block.GetTexture(i);
        texture.scaleOffsetIndex = texture.texelSizeIndex = texture.decodeIndex = -1;
        shared.SetTextureWithId(block.GetNameCode(i), texture.textureId, texture.textureDimension);
        shared.SetTextureBinding(block.GetNameCode(i), texture);
    }
    for (int i = block.GetRangeBegin(kShaderPropBuffer); i < block.GetRangeEnd(kShaderPropBuffer); ++i)
    {
        const ShaderPropertyBuffer buffer = block.GetBuffer(i);
        shared.SetBuffer(block.GetNameCode(i), buffer.bufferID, buffer.offset, buffer.size);
    }
    device.SetShaderPropertiesCopied(shared);

    const size_t bufferCount = m_ConstantBuffers.size();
    dynamic_array<void*> blocks(bufferCount, kMemTempAlloc);
    dynamic_array<uint32_t> sizes(bufferCount, kMemTempAlloc);
    dynamic_array<uint64_t> boundKeys(bufferCount, kMemTempAlloc);
    for (uint32_t first = 0; first < instanceCount; first += m_MaxInstances)
    {
        const uint32_t chunk = std::min(m_MaxInstances, instanceCount - first);
        PrepareChunkBuffers(chunk, blocks.data(), sizes.data(), boundKeys.data());
        InstancingWriterJob* job = NewWriterJob(*this, blocks.data(), first, chunk);
        job->block = block;
        job->hasBlock = true;
        if (desc.coefficientsA != nullptr)
        {
            job->coefficients.insert(job->coefficients.end(), desc.coefficientsA, desc.coefficientsA + 3);
            job->hasCoefficientsA = true;
        }
        if (desc.coefficientsB != nullptr)
        {
            job->coefficients.insert(job->coefficients.end(), desc.coefficientsB, desc.coefficientsB + 4);
            job->hasCoefficientsB = true;
        }
        if (desc.occlusion != nullptr)
        {
            job->coefficients.push_back(*desc.occlusion);
            job->hasOcclusion = true;
        }
        if (desc.lodFade != nullptr)
        {
            job->coefficients.push_back(*desc.lodFade);
            job->hasLODFade = true;
        }
        job->occlusionChannel = desc.occlusionChannel;
        if (useIndices)
            job->indices.assign(indices, indices + instanceCount);
        JobFence fence;
        ScheduleWriterJob(fence, &BlockWriterJobBody, job);
        queue.AddFence(fence);
        device.UpdateAndFreeConstantBuffers(fence, boundKeys.data(), blocks.data(), sizes.data(), int(bufferCount));
        DrawBuffersRange range = mesh->range;
        range.instanceCount = chunk;
        range.firstInstance = 0;
        device.DrawBuffers(mesh->indexBuffer, mesh->vertexBuffers, mesh->strides, mesh->streamCount, &range, 1,
            mesh->declaration);
    }
    UnbindChunkBuffers(boundKeys.data());
}

bool InstancingBatcher::PrepareDefaults()
{
    if (!m_SizeFromBufferLimit || m_MaxInstances == kNoInstancedBuffer || m_MaxInstances == 0)
        return false;
    const size_t bufferCount = m_ConstantBuffers.size();
    dynamic_array<void*> blocks(bufferCount, kMemTempAlloc);
    dynamic_array<uint32_t> sizes(bufferCount, kMemTempAlloc);
    dynamic_array<uint64_t> boundKeys(bufferCount, kMemTempAlloc);
    PrepareChunkBuffers(m_MaxInstances, blocks.data(), sizes.data(), boundKeys.data());
    dynamic_array<uint8_t*> data(bufferCount, kMemTempAlloc);
    for (size_t b = 0; b < bufferCount; ++b)
        data[b] = static_cast<uint8_t*>(blocks[b]);
    ShaderPropertySheet empty(kMemTempAlloc);
    InstancedDrawSource source;
    source.block = &empty;
    WriteInstancesFromBlock(m_Properties.data(), m_Properties.size(), m_GroupedBuiltinMask, data.data(), 0, 1,
        DefaultsSheet(m_Defaults), source);
    JobFence none;
    GetGfxDevice().UpdateAndFreeConstantBuffers(none, boundKeys.data(), blocks.data(), sizes.data(), int(bufferCount));
    return true;
}

void InstancingBatcher::BindInstanceCount(uint32_t count)
{
    if (!m_SizeFromBufferLimit || m_MaxInstances == kNoInstancedBuffer || m_MaxInstances == 0)
        return;
    const size_t bufferCount = m_ConstantBuffers.size();
    dynamic_array<uint32_t> sizes(bufferCount, kMemTempAlloc);
    dynamic_array<uint64_t> boundKeys(bufferCount, kMemTempAlloc);
    ComputeChunkKeys(m_MaxInstances, sizes.data(), boundKeys.data());
    if (count == 0)
        UnbindChunkBuffers(boundKeys.data());
    else
        GetGfxDevice().BindConstantBuffers(boundKeys.data(), boundKeys.data(), int(bufferCount), count);
}

void InstancingBatcher::SetInstancingKeywordMode(ShaderKeywordSet& keywords, int mode)
{
    keywords.Disable(kShaderKeywordInstancingOn);
    keywords.Disable(kProceduralInstancingKeyword);
    if (mode == 1)
        keywords.Enable(kShaderKeywordInstancingOn);
    else if (mode == 2)
        keywords.Enable(kProceduralInstancingKeyword);
}
