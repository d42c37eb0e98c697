/*
 * Turns renderer settings and particle system state into the inputs for building and drawing
 * particle geometry. UpdateVertexStreams picks the active streams and derives stride, layout and a
 * cached hash from them. FillJobSettings copies those settings and adds the camera, size limit and
 * texture sheet values, so the streams must be current before the copy. SetupMeshList gathers up
 * to four meshes and either totals their merged geometry or passes to SetupInstancing, which sizes
 * per-particle records from the same streams and decodes the flags FillJobSettings packs.
 * PrepareInstancedMeshes then turns the mesh list into cached GPU buffers.
 */
#include "Modules/ParticleSystem/ParticleSystemRenderer.h"

#include <xxhash.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLabShader.h"

namespace
{
    constexpr uint32_t kParticleLayoutHashSeed = 0x8F37154Bu;

    // Gives the number of floats in a stream. Ids 0 to 3 have their own sizes and would fall into
    // the default of 1, so both callers deal with them before asking.
    int ParticleStreamComponentCount(int id)
    {
        switch (id)
        {
            case 10:
            case 14:
            case 16:
            case 18:
            case 19:
            case 25:
            case 29:
            case 33:
            case 37:
            case 41:
            case 44: return 3;
            case 13:
            case 24:
            case 28:
            case 32:
            case 36:
            case 40:
            case 43:
            case 4:
            case 5:
            case 6:
            case 7: return 2;
            case 26:
            case 30:
            case 34:
            case 38: return 4;
            default: return 1;
        }
    }
}

// Adds up the bytes one particle takes in the instance buffer. The list must hold the end marker:
// a cleared list would read as a run of id 0, at 48 bytes for each slot. The built-in instanced
// list 0, 3, 9 gives 48 + 4 + 4 = 56 bytes, of which customBytes is 4.
uint32_t ParticleInstanceRecordSize(const uint8_t* list, uint32_t& customBytes)
{
    uint32_t size = 0;
    customBytes = 0;
    // The last slot is reserved for the end marker, so it is never read as a stream.
    for (int i = 0; i < kParticleStreamListSize - 1; ++i)
    {
        const int id = list[i];
        if (id == kParticleStreamEnd)
            break;
        if (id > kParticleStreamEnd)
        {
            LUDEX_LOG_ERROR("Unexpected Particle System vertex stream (%d)", id);
            continue;
        }
        if (id == 0)
            size += 48;
        else if (id == 3)
            size += 4;
        else if (id == 1 || id == 2 || (id >= 4 && id <= 7))
            continue;
        else
        {
            const uint32_t bytes = 4u * uint32_t(ParticleStreamComponentCount(id));
            size += bytes;
            customBytes += bytes;
        }
    }
    return size;
}

namespace
{
    // Bits: 1 normals, 2 tangents, 4 colours, the UV count from bit 4; 0 for no usable mesh.
    uint32_t ParticleMeshLayoutKey(const Mesh* mesh)
    {
        if (mesh == nullptr || mesh->GetVertexCount() == 0)
            return 0;
        // Bit 0x100 below is set for every usable mesh, which keeps the key of a mesh with
        // positions alone apart from 0. Normals plus two UV sets give 0x100 | 1 | 0x20 = 0x121.
        const uint32_t channels = mesh->GetChannelMask();
        const auto has = [channels](int channel) { return (channels >> channel) & 1u; };
        // The layout takes the first four UV sets; later ones are not drawn.
        uint32_t uvCount = 0;
        // The count runs to the highest set present, so a gap is counted too: a mesh with sets 0
        // and 2 gives 3.
        for (int k = 0; k < 4; ++k)
            if (has(kVertexTexCoord0 + k))
                uvCount = uint32_t(k + 1);
        return 0x100u | has(kVertexNormal) | (has(kVertexTangent) << 1) | (has(kVertexColor) << 2) | (uvCount << 4);
    }
}

// Fills the list with the meshes to draw and writes their joint bounds into settings. Returns
// false when no mesh is usable or when the output needs 32-bit indices the platform lacks; in the
// second case the list has already been filled and holds mesh data.
bool ParticleSystemRenderer::SetupMeshList(ParticleGeometryMeshList& list, const ParticleSystemParticles& particles,
    uint32_t particleCount, ParticleRendererSettings& settings, uint32_t flags)
{
    list.Release();
    Mesh* meshes[4] = {};
    int32_t meshCount = 0;
    // Gathering stops at the first unusable mesh, so the entries stay contiguous and mesh indices
    // from 0 to meshCount - 1 are valid. A usable mesh listed after an unusable one is left out.
    while (meshCount < 4)
    {
        Mesh* mesh = GetListedMesh(meshCount);
        // A mesh that let its CPU geometry go after it was listed has nothing to copy either.
        if (mesh == nullptr || mesh->GetVertexCount() == 0 || mesh->GetVertexData().GetData() == nullptr)
            break;
        meshes[meshCount++] = mesh;
    }
    if (meshCount == 0)
        return false;
    MinMaxAABB bounds;
    for (int32_t m = 0; m < meshCount; ++m)
    {
        ParticleGeometryMeshEntry& entry = list.meshes[m];
        entry.data = meshes[m]->AcquireSharedMeshData();
        entry.indexFormat = entry.data->indexFormat;
        entry.indexCount = entry.data->GetIndexCount();
        // The index pointers are borrowed, either from the shared mesh data or from
        // m_ConvertedIndices. Neither array may be resized while the list is in use.
        entry.indices = entry.data->indexBuffer.data();
        // A strip is drawn through its triangle-list form (32-bit indices).
        const dynamic_array<uint32_t>& converted = m_ConvertedIndices[m];
        if (!converted.empty())
        {
            entry.indexFormat = 1;
            entry.indexCount = uint32_t(converted.size());
            entry.indices = reinterpret_cast<const uint8_t*>(converted.data());
        }
        bounds.Encapsulate(meshes[m]->GetBounds().GetMin());
        bounds.Encapsulate(meshes[m]->GetBounds().GetMax());
    }
    list.meshCount = meshCount;
    settings.meshBoundsMin = bounds.GetMin();
    settings.meshBoundsMax = bounds.GetMax();
    // Instanced meshes are drawn from their own buffers, so the index width and vertex limits
    // below concern merged geometry only.
    if (list.instanced)
    {
        SetupInstancing(list, particles, particleCount, settings, flags);
        return true;
    }
    // The output takes 32-bit indices for a 32-bit or converted mesh, or when the particles' copies
    // pass 16-bit reach and the platform has 32-bit indices.
    const bool wideIndices = GetGraphicsCaps().has32BitIndices;
    list.indexFormat = 0;
    for (int32_t m = 0; m < meshCount && list.indexFormat == 0; ++m)
    {
        list.indexFormat = list.meshes[m].indexFormat;
        // Each mesh is multiplied by the full particle count, which is an upper bound for any mix
        // of meshes. With 24 vertices and 3000 particles the product is 72000, past 65535, so
        // 32-bit indices are chosen. The product is taken in 64 bits so that it cannot wrap.
        if (wideIndices && uint64_t(list.meshes[m].data->vertexData.GetVertexCount()) * particleCount > 0xFFFFu)
            list.indexFormat = 1;
        if (!m_ConvertedIndices[m].empty())
            list.indexFormat = 1;
    }
    const uint64_t limit = wideIndices ? 0xFFFFFFFFull : 0xFFFFull;
    uint64_t vertices = 0, indices = 0;
    uint32_t fitted = 0;
    // Only the leading particles that fit are counted, and the loop ends at the first that does
    // not, even if a later one has a smaller mesh. With a limit of 65535 and 24 vertices each,
    // 2730 particles fit (65520 vertices) and the next would reach 65544.
    for (uint32_t p = 0; p < particleCount; ++p)
    {
        const int32_t m = meshCount == 1 ? 0 : SelectMeshIndex(meshCount, particles, p);
        const uint32_t v = list.meshes[m].data->vertexData.GetVertexCount();
        if (vertices + v >= limit)
            break;
        vertices += v;
        indices += list.meshes[m].indexCount;
        ++fitted;
    }
    list.totalVertices = uint32_t(vertices);
    list.totalIndices = uint32_t(std::min<uint64_t>(indices, 0xFFFFFFFFull));
    if (fitted < particleCount && fitted > 0)
    {
        const size_t wanted = std::max<size_t>(size_t(particleCount) * list.meshes[0].data->vertexData.GetVertexCount(),
            size_t(limit) + 1);
        LUDEX_LOG_WARNING_OBJECT(GetInstanceID(),
            "Mesh particle system has too many vertices - some particles will be ignored (%zu exceeds limit of %d)",
            wanted, int(limit));
    }
    // Without 32-bit index support, indexFormat is 1 only because a mesh itself has 32-bit indices
    // or was converted from a strip; the vertex count alone does not set it.
    return !(list.indexFormat == 1 && !wideIndices);
}

// Only the first material is asked, and one pass with a procedural instancing variant is enough.
// UpdateVertexStreams calls this for both the layout key and the stream walk, so the answer
// decides which data goes into vertices and which into instance records.
bool ParticleSystemRenderer::CanUseGPUInstancing() const
{
    if (!m_Settings.enableGPUInstancing || !GetGraphicsCaps().hasInstancing || GetMaterialCount() == 0)
        return false;
    Material* material = PPtr<Material>::FromInstanceID(GetMaterial(0));
    Shader* shader = material ? material->GetShader() : nullptr;
    const ShaderLabShader* lab = shader ? shader->GetShaderLabShader() : nullptr;
    // The index is checked against the subshader count before GetActiveSubShader is used.
    if (lab == nullptr || lab->firstUsableSubShader < 0 || lab->firstUsableSubShader >= lab->GetSubShaderCount())
        return false;
    const SubShader& sub = lab->GetActiveSubShader();
    for (int i = 0; i < sub.GetPassCount(); ++i)
        if (sub.GetPass(i) && sub.GetPass(i)->hasProceduralInstancingVariant)
            return true;
    return false;
}

void ParticleSystemRenderer::SetupInstancing(ParticleGeometryMeshList& list, const ParticleSystemParticles& particles,
    uint32_t particleCount, ParticleRendererSettings& settings, uint32_t flags)
{
    // Every entry is cleared first, because the single-mesh case sets entry 0 alone and the other
    // case only increments.
    for (ParticleGeometryMeshEntry& entry : list.meshes)
        entry.particleCount = 0;
    if (list.meshCount == 1)
        list.meshes[0].particleCount = particleCount;
    else
        for (uint32_t p = 0; p < particleCount; ++p)
            ++list.meshes[SelectMeshIndex(list.meshCount, particles, p)].particleCount;

    uint32_t customBytes = 0;
    const uint32_t recordSize = ParticleInstanceRecordSize(settings.activeStreams, customBytes);
    GfxDevice& device = GetGfxDevice();
    if (m_InstanceBuffer)
    {
        const GfxBufferDesc& desc = m_InstanceBuffer->GetDesc();
        const uint64_t capacity = desc.stride ? desc.size / desc.stride : 0;
        // A larger buffer is kept when the particle count drops. A different stride always means a
        // new buffer, as the records would no longer line up.
        if (capacity < particleCount || desc.stride != recordSize)
        {
            // Device work issued earlier may still use the old buffer, so the wait has to come
            // before the delete.
            device.WaitOnCPUFence(device.InsertCPUFence());
            device.DeleteBuffer(m_InstanceBuffer);
            m_InstanceBuffer = nullptr;
        }
    }
    if (m_InstanceBuffer == nullptr && recordSize > 0 && particleCount > 0)
    {
        GfxBufferDesc desc;
        desc.stride = recordSize;
        // Capacity is rounded up to a multiple of 32 records, so small growth does not recreate
        // the buffer each time: 33 particles get 64 records, which at 56 bytes each is 3584 bytes.
        desc.size = uint64_t((particleCount + 31) / 32 * 32) * recordSize;
        desc.target = 0x10;  // structured
        desc.usage = 2;
        desc.bufferID = device.CreateBufferID();
        m_InstanceBuffer = device.CreateBuffer(desc);
    }
    // A stride of 0 marks that there is no instance buffer, be it for want of streams or particles
    // or because creation failed.
    list.instanceStride = m_InstanceBuffer ? recordSize : 0;
    // This replaces the count from UpdateVertexStreams, which for instanced meshes covers UV sets
    // only, with the bytes each instance record carries.
    settings.customByteCount = uint16_t(customBytes);
    list.meshHasColors = list.meshes[0].data && list.meshes[0].data->vertexData.HasChannel(kVertexColor);
    // The values 0, 1, 1, 1 describe a single tile without animation. A sheet of 4 by 2 tiles
    // changes the last three to 4, 0.25 and 0.5.
    list.uvShift[0] = 0.0f;
    list.uvShift[1] = list.uvShift[2] = list.uvShift[3] = 1.0f;
    if (flags & kParticleFlagUVAnimation)
    {
        const float tilesX = float(flags & kParticleFlagTilesXMask);
        const float tilesY = float((flags >> kParticleFlagTilesYShift) & kParticleFlagTilesYMask);
        list.uvShift[1] = tilesX;
        list.uvShift[2] = tilesX > 0.0f ? 1.0f / tilesX : 1.0f;
        list.uvShift[3] = tilesY > 0.0f ? 1.0f / tilesY : 1.0f;
        // The first value turns on only when bit 0 of the UV mask is set and the mesh has at least
        // one UV set.
        list.uvShift[0] = (flags & (1u << kParticleFlagUVMaskShift)) && settings.uvChannelCount != 0 ? 1.0f : 0.0f;
    }
    list.totalVertices = list.totalIndices = 0;
}

void ParticleSystemRenderer::PrepareInstancedMeshes(const ParticleGeometryMeshList& list, ParticleRenderOutput& output)
{
    GfxDevice& device = GetGfxDevice();
    // All four slots are visited, not just meshCount of them, so slots that are no longer used
    // give up their buffers and their mesh data.
    for (int32_t m = 0; m < 4; ++m)
    {
        InstancedMeshBuffers& cached = m_InstancedMeshes[m];
        SharedMeshData* data = m < list.meshCount ? list.meshes[m].data : nullptr;
        // Comparing pointers is enough to spot a change: the cache holds a reference to its data,
        // so the address cannot pass to another mesh while it is cached.
        if (cached.data != data)
        {
            for (GfxBuffer* buffer : cached.draw.vertexBuffers)
                if (buffer)
                    device.DeleteBuffer(buffer);
            if (cached.draw.indexBuffer)
                device.DeleteBuffer(cached.draw.indexBuffer);
            if (cached.data)
                cached.data->Release();
            cached = InstancedMeshBuffers();
            if (data)
            {
                data->AddRef();
                cached.data = data;
                const VertexData& vertices = data->vertexData;
                ParticleInstancedMesh& draw = cached.draw;
                for (int stream = 0; stream < 4; ++stream)
                {
                    const StreamInfo& info = vertices.GetStream(stream);
                    if (info.stride == 0 || info.channelMask == 0)
                        continue;
                    const uint64_t bytes = uint64_t(info.stride) * vertices.GetVertexCount();
                    // Streams whose bytes are absent or reach past the vertex data are skipped,
                    // which keeps the upload from reading beyond the block.
                    if (vertices.GetData() == nullptr || info.offset + bytes > vertices.GetDataSize())
                        continue;
                    GfxBufferDesc desc;
                    desc.size = bytes;
                    desc.stride = info.stride;
                    desc.target = kGfxBufferTargetVertex;
                    GfxBuffer* buffer = device.CreateBuffer(desc);
                    if (buffer)
                        device.UpdateBuffer(buffer, vertices.GetData() + info.offset, 0);
                    draw.vertexBuffers[draw.streamCount] = buffer;
                    draw.strides[draw.streamCount] = info.stride;
                    ++draw.streamCount;
                }
                GfxBufferDesc desc;
                // The buffer takes the mesh's own indices, and the topology comes from the
                // submesh, so a strip is drawn as a strip here and its converted indices are not
                // needed.
                desc.size = data->indexBuffer.size();
                desc.stride = data->indexFormat == kIndexFormat16 ? 2 : 4;
                desc.target = kGfxBufferTargetIndex;
                draw.indexBuffer = desc.size ? device.CreateBuffer(desc) : nullptr;
                if (draw.indexBuffer)
                    device.UpdateBuffer(draw.indexBuffer, data->indexBuffer.data(), 0);
                draw.declaration = device.GetVertexDeclaration(vertices.GetChannels());
                draw.vertexCount = vertices.GetVertexCount();
                // Only the first submesh is drawn. A mesh without submeshes uses its whole index
                // buffer.
                if (!data->subMeshes.empty())
                {
                    const SubMesh& sub = data->subMeshes[0];
                    draw.topology = sub.topology;
                    draw.firstIndexByte = sub.firstByte;
                    draw.indexCount = sub.indexCount;
                }
                else
                    draw.indexCount = data->GetIndexCount();
            }
        }
        // The output receives copies of the buffer pointers; m_InstancedMeshes remains the owner
        // and deletes them when the mesh data changes. The particle count is set on each call
        // because it can change while the buffers stay cached.
        output.instancedMeshes[m] = cached.draw;
        output.instancedMeshes[m].particleCount = m < list.meshCount ? list.meshes[m].particleCount : 0;
    }
}

// Rebuilds the active streams, stride and vertex layout when forced, when nothing was built yet or
// when the mesh layout key changed. The returned hash is never 0.
uint32_t ParticleSystemRenderer::UpdateVertexStreams(bool force, uint32_t* outFormats)
{
    ParticleRendererSettings& s = m_Settings;
    if (s.renderMode == kParticleRenderMesh)
    {
        // The layout follows the first mesh's channels and whether it is drawn instanced.
        uint32_t key = ParticleMeshLayoutKey(GetListedMesh(0));
        if (key != 0 && CanUseGPUInstancing())
            key |= 0x200u;
        if (key != m_MeshLayoutKey)
        {
            m_MeshLayoutKey = key;
            force = true;
        }
    }
    // A hash of 0 means no layout was built. This return leaves outFormats untouched, so a caller
    // that needs the formats has to pass force.
    if (s.layoutHash != 0 && !force)
        return s.layoutHash;
    s.vertexStride = 0;
    s.customByteCount = 0;
    s.uvChannelCount = 0;
    // The hash covers the whole array, so leftovers behind the end marker would make equal lists
    // hash differently.
    std::memset(s.activeStreams, 0, sizeof(s.activeStreams));
    const bool custom = s.useCustomVertexStreams;
    if (custom)
    {
        for (int i = 0; i < kParticleStreamListSize; ++i)
        {
            s.activeStreams[i] = s.vertexStreams[i];
            if (s.vertexStreams[i] == kParticleStreamEnd)
                break;
        }
        // A custom list that fills every slot without an end marker is closed here.
        s.activeStreams[kParticleStreamListSize - 1] = kParticleStreamEnd;
    }
    else if (s.renderMode != kParticleRenderMesh)
    {
        const uint8_t quad[] = {0, 1, 3, 4, kParticleStreamEnd};
        std::memcpy(s.activeStreams, quad, sizeof(quad));
    }
    else if (m_MeshLayoutKey & 0x200u)
    {
        // Instanced: a transform, the colour and the sheet frame per particle.
        const uint8_t instanced[] = {0, 3, 9, kParticleStreamEnd};
        std::memcpy(s.activeStreams, instanced, sizeof(instanced));
    }
    else if (m_MeshLayoutKey != 0)
    {
        // Position, the mesh's normals and tangents, colour and its UV sets.
        int n = 0;
        s.activeStreams[n++] = 0;
        if (m_MeshLayoutKey & 1u)
            s.activeStreams[n++] = 1;
        if (m_MeshLayoutKey & 2u)
            s.activeStreams[n++] = 2;
        s.activeStreams[n++] = 3;
        const uint32_t uvCount = (m_MeshLayoutKey >> 4) & 0xFu;
        for (uint32_t k = 0; k < uvCount; ++k)
            s.activeStreams[n++] = uint8_t(4 + k);
        s.activeStreams[n] = kParticleStreamEnd;
    }
    // Mesh mode without a usable mesh: the list stays cleared and nothing is drawn.
    s.usesNoiseSum = s.usesNoiseImpulse = false;

    VertexChannelsInfo layout{};
    uint32_t formats[kVertexChannelCount] = {};
    uint32_t stride = 0, customBytes = 0;
    int tc = 0, pending = 0;
    // Packs custom streams into four-float texture coordinates and carries the rest over. Streams
    // of 3 and 2 floats make 5: one full set is written and 1 float stays pending. One check per
    // stream is enough, as at most 3 floats wait and a stream adds at most 4. In a format word the
    // high byte is the component count and the low byte the format.
    auto emit = [&]() {
        if (pending >= 4)
        {
            // Built-in layouts add 4 for each stream, so every UV set gets its own slot: two
            // floats, or four for set 1.
            const uint32_t word = (custom || std::min(tc, 7) == 1) ? 0x400u : 0x200u;
            formats[kVertexTexCoord0 + std::min(tc, 7)] = word;
            ++tc;
            pending -= 4;
        }
    };
    // Instanced mesh particles carry their per-particle data in instance records.
    const bool instanced = s.renderMode == kParticleRenderMesh && CanUseGPUInstancing();
    // Only a cleared list (mesh mode without a mesh) lacks the end marker.
    const bool listed = std::memchr(s.activeStreams, kParticleStreamEnd, sizeof(s.activeStreams)) != nullptr;
    for (int i = 0; listed && i < kParticleStreamListSize - 1; ++i)
    {
        const int id = s.activeStreams[i];
        if (id == kParticleStreamEnd)
            break;
        // The continue statements in this switch act on the loop, so these four streams never
        // reach the custom byte count below.
        switch (id)
        {
            case 0:
                stride += 12;
                formats[kVertexPosition] = 0x300;
                continue;
            case 1:
                stride += 12;
                formats[kVertexNormal] = 0x300;
                continue;
            case 2:
                stride += 16;
                formats[kVertexTangent] = 0x400;
                continue;
            case 3:
                stride += 4;
                formats[kVertexColor] = 0x402;
                continue;
            default: break;
        }
        if (id > kParticleStreamEnd)
        {
            LUDEX_LOG_ERROR("Unexpected Particle System vertex stream (%d)", id);
            continue;
        }
        // The noise flags are set before the instanced skip, so they also hold for streams that
        // live in the instance records.
        if (id >= 39 && id <= 41)
            s.usesNoiseSum = true;
        if (id >= 42 && id <= 44)
            s.usesNoiseImpulse = true;
        if (instanced && !(id >= 4 && id <= 7))
            continue;
        const int c = ParticleStreamComponentCount(id);
        customBytes += uint32_t(4 * c);
        pending += custom ? c : 4;
        emit();
        if (id >= 4 && id <= 7)
            ++s.uvChannelCount;
    }
    // Writes the incomplete last set of a custom list, such as 0x100 for one float. Built-in
    // layouts have nothing pending by now.
    if (pending > 0)
        formats[kVertexTexCoord0 + std::min(tc, 7)] = uint32_t(pending) << 8;
    stride += customBytes;
    // Mesh UV set 1 is written with two more floats (blend and frame).
    if (!custom && s.renderMode == kParticleRenderMesh && s.uvChannelCount >= 2)
        stride += 8;
    // The built-in instanced list names no UV stream, so the count comes from the layout key.
    // Setting it before the stride test above would add 8 bytes that this layout does not have.
    if (!custom && s.renderMode == kParticleRenderMesh && (m_MeshLayoutKey & 0x200u))
        s.uvChannelCount = uint16_t((m_MeshLayoutKey >> 4) & 0xFu);
    s.vertexStride = uint16_t(stride);
    s.customByteCount = uint16_t(customBytes);

    // Offsets follow channel order, not the order of the stream list. Eight four-float sets plus
    // 44 bytes for the other channels make 172, so an offset fits in uint8_t.
    uint32_t offset = 0;
    for (int channel = 0; channel < kVertexTexCoord0 + 8; ++channel)
    {
        if (formats[channel] == 0)
            continue;
        const uint8_t format = uint8_t(formats[channel] & 0xFF);
        const uint8_t dimension = uint8_t(formats[channel] >> 8);
        layout.channels[channel] = ChannelInfo{0, uint8_t(offset), format, dimension};
        offset += format == kVertexFormatUNorm8 ? dimension : 4u * dimension;
    }
    m_VertexLayout = layout;
    if (outFormats)
        std::memcpy(outFormats, formats, sizeof(formats));
    s.layoutHash = uint32_t(XXH32(s.activeStreams, kParticleStreamListSize, kParticleLayoutHashSeed));
    // 0 is kept for a layout that was not built, so a real hash of 0 is stored as 1.
    if (s.layoutHash == 0)
        s.layoutHash = 1;
    return s.layoutHash;
}

void ParticleSystemRenderer::FillJobSettings(ParticleSystem& system, const RenderNodePrepareContext& context,
    ParticleGeometryParams& params, ParticleRendererSettings& settings)
{
    ParticleSystemModuleSet& modules = system.GetModules();
    ParticleSystemReadOnlyState& main = system.GetReadOnlyState();
    UVModule& uv = modules.uv;
    // The module's flip values move into the renderer settings once and are then cleared. Jobs are
    // finished before the clearing because they may still read the module, and the move comes
    // before the copy below so that the copy has the new flip.
    if (uv.flipU != 0.0f || uv.flipV != 0.0f)
    {
        m_Settings.flip.x = uv.flipU;
        m_Settings.flip.y = uv.flipV;
        ParticleSystem::SyncJobs(system, true);
        uv.flipU = uv.flipV = 0.0f;
    }
    settings = m_Settings;
    const bool alignToDirection = modules.shape.enabled && modules.shape.alignToDirection;
    // Only the copy is changed; the alignment stored in m_Settings stays as it was.
    if (alignToDirection)
        settings.renderAlignment = kParticleAlignLocal;

    Transform* transform = GetGameObjectPtr() ? GetGameObjectPtr()->QueryTransform() : nullptr;
    const bool worldSimulation = main.moveWithTransform == 1;
    params = ParticleGeometryParams();
    params.simulationMatrix = worldSimulation ? Matrix4x4f::identity : system.GetState().localToWorld;
    // Row 2 of the combined matrix is enough to get a particle's z with one dot product instead of
    // a full transform.
    Matrix4x4f depth = context.inverseCameraMatrix;
    depth *= params.simulationMatrix;
    params.depthRow[0] = depth.Get(2, 0);
    params.depthRow[1] = depth.Get(2, 1);
    params.depthRow[2] = depth.Get(2, 2);
    params.depthRow[3] = depth.Get(2, 3);

    params.viewMatrix = context.viewMatrix;
    const Vector3f c0 = context.viewMatrix.GetAxisX(), c1 = context.viewMatrix.GetAxisY(),
                   c2 = context.viewMatrix.GetAxisZ();
    // Camera axes: the columns of the inverse of the view rotation, on normalised columns.
    const float mean = (SqrMagnitude(c0) + SqrMagnitude(c1) + SqrMagnitude(c2)) / 3.0f;
    // Scaling the columns by k first makes the determinant test independent of the view matrix's
    // scale, and multiplying by k again at the end restores it. With a uniform scale of 2, mean is
    // 4, k is 0.5, det is 1 and the axes get length 0.5. A matrix near zero has no usable scale
    // and yields zero axes.
    if (mean >= 1e-30f)
    {
        const float k = 1.0f / std::sqrt(mean);
        const Vector3f a = c0 * k, b = c1 * k, c = c2 * k;
        const Vector3f r0 = Cross(b, c), r1 = Cross(c, a), r2 = Cross(a, b);
        const float det = Dot(a, r0);
        if (std::fabs(det) > 1e-6f)
        {
            const float inv = k / det;
            params.cameraAxisX = Vector3f(r0.x, r1.x, r2.x) * inv;
            params.cameraAxisY = Vector3f(r0.y, r1.y, r2.y) * inv;
            params.cameraAxisZ = Vector3f(r0.z, r1.z, r2.z) * inv;
        }
        else
        {
            // Columns that lie almost in one plane have no usable inverse, so a pseudo-inverse is
            // taken instead of dividing by a tiny determinant.
            Vector3f axes[3];
            ParticlePseudoInverse3x3(a, b, c, axes);
            params.cameraAxisX = axes[0] * k;
            params.cameraAxisY = axes[1] * k;
            params.cameraAxisZ = axes[2] * k;
        }
    }
    else
        params.cameraAxisX = params.cameraAxisY = params.cameraAxisZ = Vector3f(0.0f, 0.0f, 0.0f);
    // The camera sits where the view transform gives zero, so its position is the negated
    // translation taken through the inverse axes. The axes must be ready by now.
    const Vector3f t = context.viewMatrix.GetPosition();
    params.cameraPosition = (params.cameraAxisX * t.x + params.cameraAxisY * t.y + params.cameraAxisZ * t.z) * -1.0f;
    params.cameraRotation = context.cameraRotation;
    params.systemRotation = transform ? transform->GetRotation() : Quaternionf();
    params.cameraVelocity = context.cameraVelocity;
    params.systemScale = transform ? transform->GetLossyScale() : Vector3f(1.0f, 1.0f, 1.0f);

    uint32_t flags = 0;
    if (settings.applyActiveColorSpace && GetActiveColorSpace() == kColorSpaceLinear)
        flags |= kParticleFlagLinearColors;
    if (context.orthographic)
        flags |= kParticleFlagOrthographic;
    if (alignToDirection)
        flags |= kParticleFlagAlignToDirection;
    params.orthographicSortOffset = context.orthographicSortOffset;

    // Size limits are divided by the system's scale, held above zero so that a flat or mirrored x
    // scale neither divides by zero nor flips the sign. With scale 2, maxParticleSize 0.5,
    // screenSizeScale 1 and screenSizeDivisor 0.5 in perspective, hi is 0.25, the factor is -2 and
    // the upper slope is -0.5. The pair that is not the target stays 0.
    const float s = std::max(params.systemScale.x, 1e-5f);
    const float lo = settings.minParticleSize / s, hi = settings.maxParticleSize / s;
    params.sizeLimitSlope[0] = params.sizeLimitSlope[1] = 0.0f;
    params.sizeLimitBase[0] = params.sizeLimitBase[1] = 0.0f;
    float* target = context.orthographic ? params.sizeLimitBase : params.sizeLimitSlope;
    const float factor = context.orthographic
        ? context.screenSizeScale
        : -context.screenSizeScale / context.screenSizeDivisor;
    target[0] = lo * factor;
    target[1] = hi * factor;
    // A divisor of 0 gives infinity or NaN; such a minimum becomes 0 and such a maximum becomes
    // -1.
    if (!std::isfinite(target[0]))
        target[0] = 0.0f;
    if (!std::isfinite(target[1]))
        target[1] = -1.0f;
    if (context.shadowBias)
        flags |= kParticleFlagShadowBias;

    const bool spriteMode = uv.enabled && uv.mode == 1;
    m_Output.spriteTexture = 0;
    if (spriteMode)
    {
        // Frames are built into a temporary array and compared first, so an unchanged table costs
        // no wait for geometry jobs.
        dynamic_array<UVModule::SpriteFrame> frames(kMemTempAlloc);
        m_Output.spriteTexture = int32_t(uv.BuildSpriteFrames(frames));
        dynamic_array<UVModule::SpriteFrame>& table = system.GetModules().uv.spriteFrames;
        const bool same = frames.size() == table.size() && std::equal(frames.begin(), frames.end(), table.begin());
        if (!same)
        {
            // Geometry jobs of an earlier pass may still read the table.
            SyncParticleGeometryJobs();
            table.assign(frames.begin(), frames.end());
        }
    }
    // Tile counts are clamped to fit the bits they are packed into, and a count of 0 becomes 1. A
    // 4 by 2 sheet gives a frameCount of 8. In sprite mode the count is the table size, so it has
    // to be read after the table was updated above.
    const uint32_t tilesX = uv.enabled ? uint32_t(std::clamp(uv.tilesX, 1, 0x3FF)) : 1u;
    const uint32_t tilesY = uv.enabled ? uint32_t(std::clamp(uv.tilesY, 1, 0x1FF)) : 1u;
    flags |= tilesX | (tilesY << kParticleFlagTilesYShift);
    params.frameCount = spriteMode ? float(uv.spriteFrames.size()) : float(tilesX * tilesY);
    const uint32_t uvMask = uint32_t(uv.uvChannelMask) & 0x3F;
    flags |= uvMask << kParticleFlagUVMaskShift;
    // Animation is flagged only when some UV channel is chosen and there is more than one tile or
    // a sprite table. Without the flag SetupInstancing keeps its single-tile values.
    if (uvMask != 0 && uv.enabled && (tilesX > 1 || tilesY > 1 || spriteMode))
        flags |= kParticleFlagUVAnimation;
    if (settings.flip.x != 0.0f || settings.flip.y != 0.0f || settings.flip.z != 0.0f)
        flags |= kParticleFlagFlip;
    // simulationMatrix is localToWorld in this case, since identity is used only when
    // moveWithTransform is 1.
    if (main.moveWithTransform == 0 && main.scalingMode == 0)
        flags |= kParticleFlagLocalMatrix;
    params.flags = flags;
}
