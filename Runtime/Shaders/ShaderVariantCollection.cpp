/*
 * Keeps shader variants grouped by shader instance id and warms them up on the graphics device.
 * Add builds the list without duplicates. WarmUp opens a frame if none is open, fills a dynamic
 * vertex chunk with one zeroed triangle, sets its own view and projection, and hands each shader
 * it can find to WarmUpShader. That applies the passes matching each variant under the variant's
 * keywords and draws the same chunk for those that apply, with a vertex declaration limited to the
 * channels the pass asks for. Keywords and matrices are put back afterwards.
 */
#include "Runtime/Shaders/ShaderVariantCollection.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Graphics/InstancingBatcher.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/ProgramVariant.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace
{
    // The six standard channels of the warm-up vertex: position, normal, tangent, colour and two
    // texture coordinates, 60 bytes in all.
    const uint32_t kWarmUpVertexStride = 60;
    const uint32_t kWarmUpVertexCount = 3;
    const uint32_t kWarmUpChannelMask = 63;
    // The second number of a row is its byte offset. The sizes 12 + 12 + 16 + 4 + 8 + 8 add up to
    // the stride of 60, so a changed row must be matched there and in the offsets after it.
    const ChannelInfo kWarmUpChannels[6] = {
        {0, 0, 0, 3},   // position, float3
        {0, 12, 0, 3},  // normal, float3
        {0, 24, 0, 4},  // tangent, float4
        {0, 40, 2, 4},  // colour, UNorm8 x4
        {0, 44, 0, 2},  // texture coordinate 0, float2
        {0, 52, 0, 2},  // texture coordinate 1, float2
    };

    // Copies the rows whose mask bits are set: mask 9, for example, describes position and colour.
    // The offsets do not close up over missing channels, since the chunk keeps its full 60-byte
    // vertex. Mask bits above the six channels are dropped.
    VertexDeclaration* WarmUpDeclaration(GfxDevice& device, int channelMask)
    {
        VertexChannelsInfo layout = {};
        const uint32_t mask = uint32_t(channelMask) & kWarmUpChannelMask;
        for (int channel = 0; channel < 6; ++channel)
            if ((mask >> channel) & 1u)
                layout.channels[channel] = kWarmUpChannels[channel];
        return device.GetVertexDeclaration(layout);
    }

    // An instancing variant draws once per bound instance count, 32, 64, ... up to the largest chunk
    // (the last count clamped to it), so that the device makes the program of every count; answers
    // false when the variant cannot be set up for that (then it draws once like the others).
    bool WarmUpInstancedCounts(GfxDevice& device, ProgramVariant* const* variants, VertexDeclaration* declaration)
    {
        const GpuProgramParameters* stages[InstancingBatcher::kStageCount] = {};
        for (int s = 0; s < InstancingBatcher::kStageCount && s < kShaderPassStageCount; ++s)
            stages[s] = variants[s] != nullptr ? &variants[s]->GetParameters() : nullptr;
        InstancingBatcher batcher;
        batcher.Build(stages);
        if (batcher.GetSizeFromBufferLimit() && batcher.GetMaxInstances() == 0)
            return true;  // no instance fits: nothing to draw
        if (!batcher.PrepareDefaults())
            return false;
        const uint64_t maxInstances = batcher.GetMaxInstances();
        // A maximum of 100 gives the counts 32, 64, 96 and 100; a maximum of 64 gives 32 and 64.
        // The 64-bit sum cannot wrap for a maximum near the top of 32 bits.
        for (uint64_t count = 32; count < maxInstances + 32; count += 32)
        {
            batcher.BindInstanceCount(uint32_t(std::min(count, maxInstances)));
            device.GetDynamicVBO().DrawChunk(declaration);
        }
        // Replaces the last chunk's count, so that it does not stay bound after the loop.
        batcher.BindInstanceCount(0);
        return true;
    }

    bool SameKeywords(const ShaderKeywordSet& a, const ShaderKeywordSet& b)
    {
        return std::memcmp(a.words, b.words, sizeof(a.words)) == 0;
    }

    void WarmUpShader(GfxDevice& device, Shader& shader, const ShaderVariantCollection::ShaderEntry& entry,
        bool haveChunk)
    {
        ShaderLabShader* compiled = shader.GetShaderLabShader();
        if (compiled == nullptr)
            return;
        const int maximumLOD = GetGlobalMaximumShaderLOD();
        dynamic_array<const ShaderPass*> passes(kMemTempAlloc);
        for (const ShaderVariantCollection::Variant& variant : entry.variants)
        {
            if (variant.passType > 14)
                continue;
            passes.resize_uninitialized(0);
            // Each subshader within the LOD limit contributes its matching passes, not just the
            // first one that qualifies.
            for (int s = 0; s < compiled->GetSubShaderCount(); ++s)
            {
                const SubShader& subShader = compiled->GetSubShader(s);
                if (subShader.lod > maximumLOD)
                    continue;
                for (int p = 0; p < subShader.GetPassCount(); ++p)
                {
                    const ShaderPass* pass = subShader.GetPass(p);
                    if (pass != nullptr && pass->passType == variant.passType && pass->kind == kShaderPassKindNormal)
                        passes.push_back(pass);
                }
            }
            // The current context with the listed keyword set in place of its own, for these passes only.
            ShaderPassContext& context = GetGlobalPassContext();
            // ApplyPass is given this shared context, so the saved keywords must go back before
            // anything else uses it.
            const ShaderKeywordSet currentKeywords = context.keywords;
            context.keywords = variant.keywords;
            const bool instancing = variant.keywords.IsEnabled(kShaderKeywordInstancingOn) && IsInstancingSupported();
            for (size_t i = 0; i < passes.size(); ++i)
            {
                ProgramVariant* variants[kShaderPassStageCount] = {};
                const int channels = passes[i]->ApplyPass(0, compiled->defaultProperties, context, &shader, int(i),
                    variants, nullptr);
                // A negative channel mask gets no draw. Without a chunk the passes are still
                // applied and only the draw falls away.
                if (channels < 0 || !haveChunk)
                    continue;
                VertexDeclaration* declaration = WarmUpDeclaration(device, channels);
                // The plain draw is the fallback: it runs for passes without instancing, and when
                // WarmUpInstancedCounts answers false.
                if (!(instancing && passes[i]->hasInstancingVariant &&
                        WarmUpInstancedCounts(device, variants, declaration)))
                    device.GetDynamicVBO().DrawChunk(declaration);
            }
            context.keywords = currentKeywords;
        }
    }
}

// Finds or creates the shader's entry, then compares pass type and keyword words with its
// variants. The warmed-up flag is left alone, so a variant added after a warm-up is reached by a
// forced WarmUp, or after Clear.
void ShaderVariantCollection::Add(Shader& shader, const ShaderKeywordSet& keywords, int passType)
{
    const int32_t id = shader.GetInstanceID();
    ShaderEntry* entry = nullptr;
    for (ShaderEntry& candidate : m_Shaders)
        if (candidate.shaderInstanceID == id)
            entry = &candidate;
    if (entry == nullptr)
    {
        m_Shaders.emplace_back();
        // The pointer is taken only after the append, which may move the entries.
        entry = &m_Shaders.back();
        entry->shaderInstanceID = id;
    }
    for (const Variant& variant : entry->variants)
        if (variant.passType == passType && SameKeywords(variant.keywords, keywords))
            return;
    Variant added;
    added.keywords = keywords;
    added.passType = passType;
    entry->variants.push_back(added);
}

void ShaderVariantCollection::Clear()
{
    m_Shaders.clear();
    m_WarmedUp = false;
}

bool ShaderVariantCollection::IsEmpty() const
{
    for (const ShaderEntry& entry : m_Shaders)
        if (!entry.variants.empty())
            return false;
    return true;
}

void ShaderVariantCollection::WarmUp(ShaderVariantCollection& collection, bool force)
{
    if (collection.m_WarmedUp && !force)
        return;
    // Set before any work, so an empty collection, or one whose frame did not reach a valid state,
    // also counts as warmed up until Clear.
    collection.m_WarmedUp = true;
    if (collection.IsEmpty())
        return;
    GfxDevice& device = GetGfxDevice();
    // Remembers who opened the frame: EndFrame below must run only for a frame begun here, or the
    // caller's frame would be closed under it.
    const bool beganFrame = !device.IsInsideFrame();
    if (beganFrame)
    {
        device.BeginFrame();
        if (!device.IsValidState())
        {
            device.EndFrame();
            return;
        }
    }

    // Three zero vertices; the null device gives no chunk and nothing is drawn.
    DynamicVBO& vbo = device.GetDynamicVBO();
    void* vertices = nullptr;
    void* indices = nullptr;
    // One chunk of 3 * 60 = 180 bytes without indices serves all the draws below. If the call
    // fails but still handed out memory, the chunk is released with zero vertices.
    const bool haveChunk =
        vbo.GetChunk(kWarmUpVertexStride, kWarmUpVertexCount, 0, 0, kPrimitiveTriangles, &vertices, &indices) &&
        vertices != nullptr;
    if (haveChunk)
    {
        std::memset(vertices, 0, kWarmUpVertexStride * kWarmUpVertexCount);
        vbo.ReleaseChunk(kWarmUpVertexCount, 0);
    }
    else if (vertices != nullptr)
        vbo.ReleaseChunk(0, 0);

    const Matrix4x4f world = device.GetWorldMatrix();
    const Matrix4x4f view = device.GetViewMatrix();
    const Matrix4x4f projection = device.GetProjectionMatrix();
    Matrix4x4f ortho;
    ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetProjectionMatrix(ortho);
    device.SetViewMatrix(identity);

    for (const ShaderEntry& entry : collection.m_Shaders)
    {
        // The list holds ids rather than pointers, so a shader that no longer resolves is skipped.
        if (Shader* shader = ShaderFromInstanceID(entry.shaderInstanceID))
            WarmUpShader(device, *shader, entry, haveChunk);
    }

    device.SetViewMatrix(view);
    device.SetProjectionMatrix(projection);
    device.SetWorldMatrix(world);
    if (beganFrame)
        device.EndFrame();
}
