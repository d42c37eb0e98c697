// Mesh particles: the per-particle transform, the mesh choice, the vertex writer and the generator
// that copies each particle's mesh with its indices.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Modules/ParticleSystem/ParticleSystemGeometryJob.h"
#include "Modules/ParticleSystem/ParticleSystemModuleSet.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Math/Random/rand.h"
#include "Runtime/Math/Simd/Float4.h"

namespace
{
    // A bound on squared length: 1e-30 corresponds to a length of 1e-15. At or below it
    // MeshNormalizeOr uses its fallback, and MeshNormalMatrix treats a smaller mean squared column
    // length as a vanished matrix.
    const float kMeshTiny = 1e-30f;

    // Half-angle cosine and sine by the fixed polynomial, so results match everywhere.
    void MeshHalfSinCos(float angle, float& sine, float& cosine)
    {
        // Rounds to the nearest integer by adding 2^23 with x's sign, where neighbouring floats
        // are 1 apart, then taking it off again: 0.75 becomes 8388609 and then 1. A compiler mode
        // that folds (x + big) - big to x would break the reduction below.
        auto rnd = [](float x) {
            const float big = std::copysign(8388608.0f, x);
            return (x + big) - big;
        };
        // An odd polynomial for sin(2 pi x) with x in turns. It is meant for -0.25 to 0.25, and
        // both calls below keep their argument in that range.
        auto poly = [](float x) {
            const float x2 = x * x;
            return x * (6.2831850f + x2 * (-41.341660f + x2 * (81.601822f + x2 * (-76.568619f + x2 * 39.657032f))));
        };
        // 0.15915494 is 1 / (2 pi), so h is the half angle in turns. Its distance to the nearest
        // whole turn lies in 0 to 0.5, which puts the cosine's argument in -0.25 to 0.25. For
        // angle = pi, h is 0.25 and the cosine is poly(0) = 0.
        const float h = angle * 0.5f * 0.15915494f;
        cosine = poly(0.25f - std::fabs(h - rnd(h)));
        // The sine is the cosine a quarter turn later. For angle = pi, g is 0 and the sine is
        // poly(0.25), about 1.
        const float g = h - 0.25f;
        sine = poly(0.25f - std::fabs(g - rnd(g)));
    }

    // The fallback is returned as given, so a caller that needs a unit vector must pass one; the
    // normal and tangent code passes zero on purpose. A NaN length fails the comparison and also
    // yields the fallback.
    Vector3f MeshNormalizeOr(const Vector3f& v, const Vector3f& fallback)
    {
        const float sq = SqrMagnitude(v);
        // The refined estimate, as every particle geometry normalisation.
        return sq > kMeshTiny ? v * math::rsqrt(sq) : fallback;
    }

    // Matrix times vector, with the three basis vectors as the matrix's columns.
    Vector3f MeshMul(const Vector3f basis[3], const Vector3f& v)
    {
        return basis[0] * v.x + basis[1] * v.y + basis[2] * v.z;
    }

    // The normal matrix N (columns): the inverse transpose of the vertex matrix's 3x3 part up to
    // scale, or for a flat matrix the transpose of its pseudo-inverse.
    void MeshNormalMatrix(const MeshParticleTransform& t, Vector3f out[3])
    {
        // The mean squared column length measures the matrix's overall scale, so the flatness test
        // below can judge shape rather than particle size.
        const float mean = (SqrMagnitude(t.vertex[0]) + SqrMagnitude(t.vertex[1]) + SqrMagnitude(t.vertex[2])) *
            0.33333299f;
        if (mean < kMeshTiny)
        {
            // Expired particles arrive here, since CalculateMeshParticleTransform gives them a
            // zero scale. Zero columns make each normal and tangent direction zero, and the
            // division by the determinant is avoided.
            out[0] = out[1] = out[2] = Vector3f(0.0f, 0.0f, 0.0f);
            return;
        }
        // The unrefined estimate: s only sets the scale of the intermediate matrix (and so which side
        // of the flatness bound it falls on).
        const float s = math::rsqrt_estimate(mean) * 1.0019569f;
        // Brings the columns to about unit length. Without it a uniformly scaled particle of size
        // 0.001 would have a determinant of 1e-9 and count as flat; with it the determinant is
        // about 1.
        const Vector3f m[3] = {t.vertex[0] * s, t.vertex[1] * s, t.vertex[2] * s};
        // The rows of the inverse are the columns of its transpose.
        const Vector3f rows[3] = {Cross(m[1], m[2]), Cross(m[2], m[0]), Cross(m[0], m[1])};
        // The scalar triple product, which is negative when an odd number of axes is mirrored. The
        // sign is kept for the division, so normals come out right for mirrored particles, while
        // the flatness test uses the magnitude.
        const float det = Dot(m[0], rows[0]);
        if (std::fabs(det) > 1e-6f)
        {
            // The inverse of the scaled matrix is 1 / s times the inverse wanted, so multiplying
            // by s undoes the scaling of m exactly, however rough the estimate of s was.
            for (int k = 0; k < 3; ++k)
                out[k] = rows[k] * (s / det);
            return;
        }
        // A flat matrix: the rows of its pseudo-inverse (given by columns) are N's columns.
        Vector3f columns[3];
        ParticlePseudoInverse3x3(m[0], m[1], m[2], columns);
        // Gathers component k of each column, which is row k of the pseudo-inverse, and multiplies
        // by s for the same reason as in the regular case.
        for (int k = 0; k < 3; ++k)
            out[k] = Vector3f(columns[0][k], columns[1][k], columns[2][k]) * s;
    }

    // A view of one vertex channel: element j lies at base + j * stride. It owns nothing, a null
    // base means absent, and a stride of 0 gives each vertex the same element.
    struct MeshChannel
    {
        const uint8_t* base = nullptr;
        uint32_t stride = 0;
    };

    // The channel in the layout the writer reads (floats of the default dimension or more; colours as
    // bytes or floats), else absent.
    MeshChannel MeshChannelOf(const VertexData& vd, int channel)
    {
        MeshChannel c;
        if (!vd.HasChannel(channel) || vd.GetData() == nullptr)
            return c;
        const ChannelInfo& info = vd.GetChannel(channel);
        // More components than the default are accepted because the writer copies a fixed number
        // of bytes per element and steps by the stride, so the extra ones are passed over.
        const bool floats = info.format == kVertexFormatFloat32 &&
            info.GetDimension() >= kDefaultChannelFormats.channels[channel].dimension;
        const bool bytes = channel == kVertexColor && info.format == kVertexFormatUNorm8 && info.GetDimension() == 4;
        if (!floats && !bytes)
            return c;
        const StreamInfo& stream = vd.GetStream(info.stream);
        // Channels may be interleaved within a stream, so the stride is that of the whole stream
        // and not the size of this channel's element.
        c.base = vd.GetData() + stream.offset + info.offset;
        c.stride = stream.stride;
        return c;
    }

    // One mesh's channels as the writer reads them, resolved once per job. A channel stored in another
    // format or dimension (half floats, 8-bit normalised values, as stored meshes may keep them) is read
    // from a converted copy rather than taken as absent. Without positions the vertices read zeros.
    struct MeshParticleSource
    {
        uint32_t vertexCount = 0;
        // The bases point into the mesh's vertex data, into the converted block or at a static
        // zero, so the vertex data must stay in place for as long as the source is used.
        MeshChannel position, normal, tangent, colour;
        // Tells the writer whether a colour element is 16 bytes of floats or 4 bytes.
        bool floatColors = false;
        MeshChannel uvs[8];
        uint32_t uvCount = 0;
        // One block holding the converted channels back to back. The source owns it, and it stays
        // null when nothing needed converting.
        uint8_t* converted = nullptr;
    };

    ChannelFormat MeshConvertedFormat(int channel)
    {
        return kDefaultChannelFormats.channels[channel];
    }

    // Bytes per vertex of a converted channel. The block size, the stride and the write position
    // in PrepareMeshParticleSource all use it and must agree.
    uint32_t MeshConvertedSize(int channel)
    {
        const ChannelFormat f = MeshConvertedFormat(channel);
        return GetChannelByteSize(ChannelInfo{0, 0, f.format, f.dimension});
    }

    // A channel the vertex data's conversion turns into the writer's format: half floats and 8-bit
    // normalised values (not signed ones into colour bytes). Others stay absent.
    bool MeshChannelConverts(const VertexData& vd, int channel)
    {
        if (vd.GetData() == nullptr || !vd.HasChannel(channel))
            return false;
        const uint8_t format = vd.GetChannel(channel).format;
        if (channel == kVertexColor && format == kVertexFormatSNorm8)
            return false;
        // The test goes by the order of the format enum: formats numbered after
        // kVertexFormatSNorm8 stay absent. Renumbering the enum would change which channels are
        // converted.
        return format <= kVertexFormatSNorm8;
    }

    // Works in two passes: the first resolves the channels that can be read in place and adds up
    // the room for the others, the second converts those into a single allocation. Defaults for
    // missing channels come last, so they apply only where neither pass found data. Pair each call
    // with ReleaseMeshParticleSource.
    void PrepareMeshParticleSource(MeshParticleSource& source, const VertexData& vd, uint32_t uvChannelCount)
    {
        source.vertexCount = vd.GetVertexCount();
        // The cap of eight matches the size of uvs and of the two tables below.
        source.uvCount = std::min<uint32_t>(uvChannelCount, 8);
        int channels[4 + 8] = {kVertexPosition, kVertexNormal, kVertexTangent, kVertexColor};
        // Runs parallel to channels: entry i receives the channel named by channels[i], so both
        // tables must keep the same order.
        MeshChannel* targets[4 + 8] = {&source.position, &source.normal, &source.tangent, &source.colour};
        const int count = 4 + int(source.uvCount);
        for (uint32_t k = 0; k < source.uvCount; ++k)
        {
            channels[4 + k] = kVertexTexCoord0 + int(k);
            targets[4 + k] = &source.uvs[k];
        }
        size_t convertedBytes = 0;
        for (int i = 0; i < count; ++i)
        {
            *targets[i] = MeshChannelOf(vd, channels[i]);
            // The size is widened before the product so that it cannot wrap at 32 bits. A channel
            // with 12-byte elements and 100 vertices adds 1200 bytes.
            if (targets[i]->base == nullptr && MeshChannelConverts(vd, channels[i]))
                convertedBytes += size_t(MeshConvertedSize(channels[i])) * source.vertexCount;
        }
        // Must be decided before the conversion below. A colour channel still without a base gives
        // false here, and once converted it is read as 4-byte colours.
        source.floatColors = source.colour.base != nullptr &&
            vd.GetChannel(kVertexColor).format == kVertexFormatFloat32;
        if (convertedBytes != 0)
        {
            source.converted = static_cast<uint8_t*>(LUDEX_MALLOC_ALIGNED(kMemTempJobAlloc, convertedBytes, 16));
            size_t at = 0;
            for (int i = 0; i < count; ++i)
            {
                // Repeats the first pass's condition. Each step fills in its own base and no
                // other, so the same channels qualify and the offset ends exactly at
                // convertedBytes.
                if (targets[i]->base != nullptr || !MeshChannelConverts(vd, channels[i]))
                    continue;
                ExtractChannel(vd, channels[i], MeshConvertedFormat(channels[i]), source.converted + at);
                targets[i]->base = source.converted + at;
                targets[i]->stride = MeshConvertedSize(channels[i]);
                at += size_t(MeshConvertedSize(channels[i])) * source.vertexCount;
            }
        }
        // Without positions every vertex sits at the particle's centre.
        static const float kNoPosition[3] = {0.0f, 0.0f, 0.0f};
        // With stride 0 each vertex reads the same three zeros. The array is static because the
        // source keeps pointing at it after this function returns.
        if (source.position.base == nullptr)
            source.position = MeshChannel{reinterpret_cast<const uint8_t*>(kNoPosition), 0};
        // A missing UV channel repeats the one before it; a missing first one reads (0, 0).
        for (uint32_t k = 1; k < source.uvCount; ++k)
            if (source.uvs[k].base == nullptr)
                source.uvs[k] = source.uvs[k - 1];
    }

    // Frees the converted block but leaves the channel pointers as they are, so a released source
    // must not be read. A source that was never prepared, or is released twice, has a null block
    // and is left alone.
    void ReleaseMeshParticleSource(MeshParticleSource& source)
    {
        if (source.converted)
            LUDEX_FREE(kMemTempJobAlloc, source.converted);
        source.converted = nullptr;
    }

    // Texture-sheet grid cell of a UV pair; channel k above 0 shows the next frame.
    void MeshRemapGridUV(float& u, float& v, uint32_t index, uint32_t flags)
    {
        // Both tile counts are unpacked from the flags. A count of zero leaves the UVs unchanged
        // and avoids the divisions by zero below.
        const int32_t tilesX = int32_t(flags & kParticleFlagTilesXMask);
        const int32_t tilesY = int32_t((flags >> kParticleFlagTilesYShift) & kParticleFlagTilesYMask);
        if (tilesX <= 0 || tilesY <= 0)
            return;
        // q is the row and r the column. With 4 x 2 tiles, index 5 gives q = 1 and r = 1.
        const int32_t q = int32_t(index) / tilesX;
        const int32_t r = int32_t(index) - q * tilesX;
        const float ix = 1.0f / float(tilesX), iy = 1.0f / float(tilesY);
        // Frame 0 is in the row with the highest v, and later rows step down. For 4 x 2 tiles,
        // index 5 and a UV of (0.5, 0.5), u is 0.25 + 0.125 = 0.375 and v is 0.5 - 0.5 + 0.25 =
        // 0.25. The index is not wrapped: index 8 starts at v = -0.5.
        u = float(r) * ix + u * ix;
        v = (1.0f - iy) - float(q) * iy + v * iy;
    }

    // Copies one particle's mesh into the vertex output in the renderer's layout.
    uint8_t* WriteMeshParticleVertices(uint8_t* out, const MeshParticleSource& mesh, uint32_t particle,
        ColorRGBA32 color, const ParticleRendererSettings& settings, const MeshParticleTransform& t,
        const ParticleSystemParticles& ps, const int32_t* streamOffsets, uint8_t* record, uint32_t recordSize,
        const ParticleGeometryParams& params, float frame, const UVModule::SpriteFrame* sprites, uint32_t spriteCount)
    {
        // The fixed layout has a position whether or not the list names it. The other three
        // attributes depend on the stream list in both layouts, and the list ends early at
        // kParticleStreamEnd.
        bool wantPosition = !settings.useCustomVertexStreams;
        bool wantNormal = false, wantTangent = false, wantColor = false;
        for (int i = 0; i < kParticleStreamListSize && settings.activeStreams[i] != kParticleStreamEnd; ++i)
        {
            wantPosition |= settings.activeStreams[i] == 0;
            wantNormal |= settings.activeStreams[i] == 1;
            wantTangent |= settings.activeStreams[i] == 2;
            wantColor |= settings.activeStreams[i] == 3;
        }
        Vector3f normalMatrix[3];
        MeshNormalMatrix(t, normalMatrix);
        const MeshChannel& position = mesh.position;
        const MeshChannel& normal = mesh.normal;
        const MeshChannel& tangent = mesh.tangent;
        const MeshChannel& colour = mesh.colour;
        const bool floatColors = mesh.floatColors;
        const uint32_t uvCount = mesh.uvCount;
        const MeshChannel* uvs = mesh.uvs;
        const bool custom = settings.useCustomVertexStreams;
        const bool animated = (params.flags & kParticleFlagUVAnimation) != 0;
        // Bit k turns on frame remapping for UV channel k. The mask has six bits, so channels 6
        // and 7 keep the mesh's own UVs.
        const uint32_t uvMask = (params.flags >> kParticleFlagUVMaskShift) & 0x3F;
        // The whole part of f is the current frame and the fraction is the blend towards the next:
        // 16 frames at 0.4 give 6.4, so frame 6.
        const float f = params.frameCount * frame;
        // Converting a negative or NaN float to unsigned is undefined, so both are sent to frame 0
        // by the comparison.
        const uint32_t frameIndex = f > 0.0f ? uint32_t(f) : 0u;

        // These values need the particle's transform or its summed velocity and are the same for
        // all its vertices, so they go into the record once, before the vertex loop. A negative
        // offset marks a stream that the record does not hold.
        if (custom && record)
        {
            Vector3f v(ps.velocity[0][particle] + ps.animatedVelocity[0][particle],
                ps.velocity[1][particle] + ps.animatedVelocity[1][particle],
                ps.velocity[2][particle] + ps.animatedVelocity[2][particle]);
            if (ps.usesSpeedModifier)
                v = v * ps.speedModifier[particle];
            if (streamOffsets[19] >= 0)
            {
                // The direction matrix carries rotation without the particle's size or mirroring,
                // so neither affects the velocity written here.
                const Vector3f w = MeshMul(t.direction, v);
                std::memcpy(record + streamOffsets[19], &w, 12);
            }
            if (streamOffsets[20] >= 0)
            {
                const float speed = std::sqrt(SqrMagnitude(v));
                std::memcpy(record + streamOffsets[20], &speed, 4);
            }
            // Takes the transform's translation, which already includes the pivot shift, rather
            // than the particle's raw position.
            if (streamOffsets[10] >= 0)
                std::memcpy(record + streamOffsets[10], &t.vertex[3], 12);
        }

        const uint32_t vertexCount = mesh.vertexCount;
        for (uint32_t j = 0; j < vertexCount; ++j)
        {
            // Each vertex takes exactly the renderer's stride, holding only the streams its list names.
            VertexCursor cursor{out, out + settings.vertexStride};
            if (wantPosition)
            {
                Vector3f p;
                // Copied bytewise because a vertex stream need not align its elements for a
                // Vector3f.
                std::memcpy(&p, position.base + size_t(j) * position.stride, 12);
                const Vector3f wp = MeshMul(t.vertex, p) + t.vertex[3];
                cursor.Put(&wp, 12);
            }
            if (wantNormal)
            {
                Vector3f n(0.0f, 0.0f, 0.0f);
                if (normal.base)
                    std::memcpy(&n, normal.base + size_t(j) * normal.stride, 12);
                // Normalised again because the normal matrix does not preserve length. A mesh
                // without normals stays at zero through the fallback.
                n = MeshNormalizeOr(MeshMul(normalMatrix, n), Vector3f(0.0f, 0.0f, 0.0f));
                cursor.Put(&n, 12);
            }
            if (wantTangent)
            {
                float tan[4] = {0.0f, 0.0f, 0.0f, 0.0f};
                if (tangent.base)
                    std::memcpy(tan, tangent.base + size_t(j) * tangent.stride, 16);
                const Vector3f d = MeshNormalizeOr(MeshMul(normalMatrix, Vector3f(tan[0], tan[1], tan[2])),
                    Vector3f(0.0f, 0.0f, 0.0f));
                cursor.Put(&d, 12);
                // The fourth tangent component skips the matrix and is written as the mesh stores
                // it.
                cursor.Put(&tan[3], 4);
            }
            if (wantColor)
            {
                // White is the neutral value for a mesh without colours: (255 + 1) * c >> 8 is
                // exactly c, so the particle's colour passes through unchanged.
                ColorRGBA32 m(255, 255, 255, 255);
                if (colour.base && floatColors)
                {
                    ColorRGBAf c;
                    std::memcpy(&c, colour.base + size_t(j) * colour.stride, 16);
                    m = c.ToColorRGBA32();
                }
                else if (colour.base)
                    std::memcpy(&m, colour.base + size_t(j) * colour.stride, 4);
                ColorRGBA32 o;
                // Adding 1 to the mesh channel lets a shift replace the division by 255. Mesh 127
                // with particle 200 gives 128 * 200 >> 8 = 100.
                for (int ch = 0; ch < 4; ++ch)
                    o[ch] = uint8_t(((uint32_t(m[ch]) + 1u) * uint32_t(color[ch])) >> 8);
                cursor.Put(&o, 4);
            }
            for (uint32_t k = 0; k < uvCount; ++k)
            {
                float uv[2] = {0.0f, 0.0f};
                if (uvs[k].base)
                    std::memcpy(uv, uvs[k].base + size_t(j) * uvs[k].stride, 8);
                const bool remap = animated && ((uvMask >> k) & 1u) != 0;
                if (remap && sprites && spriteCount > 0)
                {
                    // Sprite mode: the UVs into the frame's sprite rectangle (the next frame held at the last).
                    const uint32_t last = std::min(spriteCount, std::max(uint32_t(params.frameCount), 1u)) - 1;
                    // Channel 0 takes the current frame and the higher channels the next one. With
                    // 10 sprites and a frame count of 4, last is 3, so at frame 3 both read sprite
                    // 3.
                    const float* r = sprites[std::min(frameIndex + (k >= 1 ? 1u : 0u), last)].uvRect;
                    // The rectangle holds the low corner in r[0], r[1] and the high corner in
                    // r[2], r[3], and the mesh's 0 to 1 range is stretched between them.
                    uv[0] = r[0] + (r[2] - r[0]) * uv[0];
                    uv[1] = r[1] + (r[3] - r[1]) * uv[1];
                }
                else if (remap)
                    MeshRemapGridUV(uv[0], uv[1], frameIndex + (k >= 1 ? 1u : 0u), params.flags);
                // In a custom layout the UVs go into the record, which is written whole once this
                // loop is done. Channels 0 to 3 have a place there; higher ones are dropped.
                if (custom)
                {
                    if (record && k < 4 && streamOffsets[4 + k] >= 0)
                        std::memcpy(record + streamOffsets[4 + k], uv, 8);
                    continue;
                }
                cursor.Put(uv, 8);
                // The fixed layout follows the second UV pair with the blend fraction and the
                // unwrapped frame position: 6.4 gives (0.4, 6.4), and (0, 0) when the channel is
                // not remapped. With fewer than two UV channels the pair is not written.
                if (k == 1)
                {
                    const float extra[2] = {remap ? f - std::trunc(f) : 0.0f, remap ? f : 0.0f};
                    cursor.Put(extra, 8);
                }
            }
            // The record is shared by the particle's vertices, and its UVs and vertex number are
            // overwritten for each one. It must therefore be copied out here, after both are set
            // and before the next vertex.
            if (custom && record)
            {
                if (streamOffsets[11] >= 0)
                {
                    const float id = float(j);
                    std::memcpy(record + streamOffsets[11], &id, 4);
                }
                cursor.Put(record, recordSize);
            }
            // Advances by the full stride however many bytes were put, so the vertices stay
            // aligned with the renderer's layout.
            out += settings.vertexStride;
        }
        return out;
    }

    // Index i of an output of 16-bit (format 0, the low 16 bits) or 32-bit indices (format 1).
    void MeshWriteIndex(uint8_t* out, int32_t format, uint32_t i, uint32_t value)
    {
        if (format == 1)
            std::memcpy(out + size_t(i) * 4, &value, 4);
        else
        {
            const uint16_t low = uint16_t(value);
            std::memcpy(out + size_t(i) * 2, &low, 2);
        }
    }

    // Widens a 16-bit index to 32 bits so callers need not care about the mesh's format. The copy
    // also allows for unaligned index data.
    uint32_t MeshReadIndex(const uint8_t* data, int32_t format, uint32_t i)
    {
        if (format == 1)
        {
            uint32_t v;
            std::memcpy(&v, data + size_t(i) * 4, 4);
            return v;
        }
        uint16_t v;
        std::memcpy(&v, data + size_t(i) * 2, 2);
        return v;
    }
}

int32_t SelectMeshIndex(int32_t meshCount, const ParticleSystemParticles& ps, uint32_t index)
{
    // A stored index of -1 means none was assigned and leads to the seeded choice below. Other
    // values are clamped to the list: 7 with 3 meshes gives 2.
    if (ps.usesMeshIndex && index < ps.meshIndex.size() && ps.meshIndex[index] != -1)
        return std::clamp(ps.meshIndex[index], 0, std::max(meshCount - 1, 0));
    // The draw depends on the particle's seed alone, so a particle keeps its mesh from call to
    // call. The added constant differs from the one used for mirroring, which starts that choice
    // from another seed.
    Rand random(ps.randomSeed[index] + 0xBC524E5Fu);
    const uint32_t r = random.Get();
    // With no meshes the raw draw is returned, which is not a usable index; GenerateMeshParticles
    // returns early in that case.
    return meshCount > 0 ? int32_t(r % uint32_t(meshCount)) : int32_t(r);
}

// Fills two matrices by columns: direction holds basis times rotation without scale, and vertex
// adds system scale, particle size, mirroring, expiry and the translation. sizes[1] and sizes[2]
// may be null unless the particles use 3D size.
void CalculateMeshParticleTransform(MeshParticleTransform& out, int basisKind, const Vector3f basis[3],
    const Vector3f& pivotOffset, const Vector3f& flip, uint32_t i, const ParticleGeometryParams& params,
    const Vector3f& axisScale, const ParticleSystemParticles& ps, bool alignToDirection, const float* const sizes[3],
    float rollOffset)
{
    // Mirroring fixed by the particle's seed.
    Rand random(ps.randomSeed[i] + 0xEE4F2BC1u);
    float sign[3];
    for (int k = 0; k < 3; ++k)
    {
        // The low 23 bits times 2^-23 give a value from 0 up to but not including 1. A flip of 0
        // therefore never mirrors and a flip of 1 always does. One draw is taken per axis in a
        // fixed order, so changing one axis's flip leaves the others' results alone.
        const float u = float(random.Get() & 0x7FFFFFu) * 1.1920930e-7f;
        sign[k] = flip[k] > u ? -1.0f : 1.0f;
    }
    const float sx = sizes[0][i];
    Vector3f scale(sign[0] * sx, sign[1] * (ps.uses3DSize ? sizes[1][i] : sx),
        sign[2] * (ps.uses3DSize ? sizes[2][i] : sx));
    // An expired particle still takes up its vertices or instance record. Zero scale collapses it
    // to a point, so it covers no area.
    if (ps.agePercent[i] >= 100.0f)
        scale = Vector3f(0.0f, 0.0f, 0.0f);
    const Vector3f centre = params.simulationMatrix.MultiplyPoint3(
        Vector3f(ps.position[0][i], ps.position[1][i], ps.position[2][i]));

    float qx, qy, qz, qw;
    if (ps.uses3DRotation)
    {
        float a[3] = {ps.rotation[0][i], ps.rotation[1][i], ps.rotation[2][i] - rollOffset};
        // The negation comes after the roll has been taken off, so it reverses the roll's sign as
        // well.
        if (alignToDirection)
            for (float& v : a)
                v = -v;
        float s[3], c[3];
        for (int k = 0; k < 3; ++k)
            MeshHalfSinCos(a[k], s[k], c[k]);
        // The quaternion product Y * X * Z: the mesh turns about Z first, then X, then Y. Changing
        // the order would turn any particle with more than one non-zero angle differently.
        qx = c[1] * s[0] * c[2] + s[1] * c[0] * s[2];
        qy = s[1] * c[0] * c[2] - c[1] * s[0] * s[2];
        qz = c[1] * c[0] * s[2] - s[1] * s[0] * c[2];
        qw = c[1] * c[0] * c[2] + s[1] * s[0] * s[2];
    }
    else
    {
        // With a single angle the mesh turns about its own axis of rotation, or about Y when none
        // is stored or the stored one is near zero.
        Vector3f axis(0.0f, 1.0f, 0.0f);
        if (ps.usesAxisOfRotation && i < ps.axisOfRotation[0].size())
            axis = MeshNormalizeOr(Vector3f(ps.axisOfRotation[0][i], ps.axisOfRotation[1][i], ps.axisOfRotation[2][i]),
                axis);
        float s1, c1, s2, c2;
        MeshHalfSinCos(ps.rotation[2][i], s1, c1);
        // The roll always turns about Z, which may differ from the particle's axis, so it needs a
        // quaternion of its own. In the product q1 q2 it is applied first.
        MeshHalfSinCos(-rollOffset, s2, c2);
        // q1 = (axis s1, c1), q2 = (0, 0, s2, c2); q = q1 q2.
        const float ax = axis.x * s1, ay = axis.y * s1, az = axis.z * s1;
        qx = c1 * 0.0f + ax * c2 + ay * s2 - az * 0.0f;
        qy = c1 * 0.0f - ax * s2 + ay * c2 + az * 0.0f;
        qz = c1 * s2 + ax * 0.0f - ay * 0.0f + az * c2;
        qw = c1 * c2 - ax * 0.0f - ay * 0.0f - az * s2;
    }
    // The rotation matrix by columns. The formula assumes a unit quaternion, which holds because
    // the axis is of unit length and each sine and cosine pair comes from one angle.
    const Vector3f R[3] = {
        Vector3f(1.0f - 2.0f * qy * qy - 2.0f * qz * qz, 2.0f * qx * qy + 2.0f * qw * qz,
            2.0f * qx * qz - 2.0f * qw * qy),
        Vector3f(2.0f * qx * qy - 2.0f * qw * qz, 1.0f - 2.0f * qx * qx - 2.0f * qz * qz,
            2.0f * qy * qz + 2.0f * qw * qx),
        Vector3f(2.0f * qx * qz + 2.0f * qw * qy, 2.0f * qy * qz - 2.0f * qw * qx,
            1.0f - 2.0f * qx * qx - 2.0f * qy * qy)};

    Vector3f B[3];
    if (basisKind == kMeshBasisFacing)
    {
        // Each particle gets its own basis, pointing from the camera to the particle. A particle
        // at the camera position has no such direction and takes +Z.
        const Vector3f forward = MeshNormalizeOr(centre - params.cameraPosition, Vector3f(0.0f, 0.0f, 1.0f));
        const Vector3f right = MeshNormalizeOr(Cross(params.cameraAxisY, forward), Vector3f(1.0f, 0.0f, 0.0f));
        B[0] = right;
        B[1] = Cross(forward, right);
        B[2] = forward;
    }
    else if (basisKind == kMeshBasisVelocity)
    {
        // The velocity is transformed as a direction, so the matrix's translation does not enter.
        const Vector3f v = params.simulationMatrix.MultiplyVector3(Vector3f(
            ps.velocity[0][i] + ps.animatedVelocity[0][i], ps.velocity[1][i] + ps.animatedVelocity[1][i],
            ps.velocity[2][i] + ps.animatedVelocity[2][i]));
        // A particle at rest points along +Z, which makes right = X and up = Y, the identity
        // basis.
        const Vector3f forward = MeshNormalizeOr(v, Vector3f(0.0f, 0.0f, 1.0f));
        // A particle moving straight up is parallel to the Y axis, so the cross product vanishes
        // and X is used. The basis is then X, -Z, Y, still orthonormal.
        const Vector3f right = MeshNormalizeOr(Cross(Vector3f(0.0f, 1.0f, 0.0f), forward), Vector3f(1.0f, 0.0f, 0.0f));
        B[0] = right;
        B[1] = Cross(forward, right);
        B[2] = forward;
    }
    else
    {
        B[0] = basis[0];
        B[1] = basis[1];
        B[2] = basis[2];
    }
    for (int k = 0; k < 3; ++k)
    {
        out.direction[k] = MeshMul(B, R[k]);
        // axisScale works along the basis axes after the particle's rotation, and scale[k] along
        // the mesh's own axes before it. An uneven axisScale can thus shear a rotated mesh, which
        // is why normals need the inverse transpose.
        out.vertex[k] = MeshMul(B, Scale(axisScale, R[k])) * scale[k];
    }
    // The pivot shift goes through the finished vertex columns, so it follows the particle's size,
    // mirroring and rotation. The three columns must be complete before this line.
    out.vertex[3] = centre + out.vertex[0] * pivotOffset.x + out.vertex[1] * pivotOffset.y +
        out.vertex[2] * pivotOffset.z;
}

namespace
{
    // One record per particle into the instance staging: the vertex matrix, the colour, then the
    // frame (fixed layout) or the particle's custom record; each mesh's instances are contiguous.
    void WriteMeshParticleInstances(const ParticleGeometryMeshList& meshes, const ParticleGeometryParams& params,
        const ParticleSystemParticles& ps, uint32_t count, const ParticleGeometryScratch& scratch,
        const ParticleRendererSettings& settings, int basisKind, const Vector3f basis[3], const Vector3f& pivotOffset,
        const Vector3f& axisScale, bool alignToDirection, const float* const sizes[3], float roll,
        const int32_t* offsets, uint8_t* records, uint32_t recordSize, uint8_t* out)
    {
        const uint32_t stride = meshes.instanceStride;
        if (stride == 0)
            return;
        // A custom list gives the transform and the colour their places only when it lists them (the
        // record size counts them the same way), so no record runs into the next.
        bool transformListed = !settings.useCustomVertexStreams;
        bool colourListed = !settings.useCustomVertexStreams;
        for (int i = 0; i < kParticleStreamListSize && settings.activeStreams[i] != kParticleStreamEnd; ++i)
        {
            transformListed |= settings.activeStreams[i] == 0;
            colourListed |= settings.activeStreams[i] == 3;
        }
        // The first slot of each mesh is the sum of the counts before it: counts of 5, 3 and 2
        // give 0, 5 and 8. Particles can then be visited in sorted order while each mesh's
        // instances stay together and keep that order.
        uint32_t slots[4] = {0, 0, 0, 0};
        for (int32_t m = 1; m < meshes.meshCount && m < 4; ++m)
            slots[m] = slots[m - 1] + meshes.meshes[m - 1].particleCount;
        uint32_t capacity = 0;
        for (int32_t m = 0; m < meshes.meshCount && m < 4; ++m)
            capacity += meshes.meshes[m].particleCount;
        for (uint32_t n = 0; n < count; ++n)
        {
            const uint32_t p = scratch.sortRecords ? scratch.sortRecords[n].index : n;
            const int32_t m = meshes.meshCount == 1 ? 0 : SelectMeshIndex(meshes.meshCount, ps, p);
            const uint32_t slot = slots[m]++;
            // The particle counts were fixed before this call. A slot beyond their sum is skipped,
            // so no record is written past the reserved room.
            if (slot >= capacity)
                continue;
            MeshParticleTransform t;
            CalculateMeshParticleTransform(t, basisKind, basis, pivotOffset, settings.flip, p, params, axisScale, ps,
                alignToDirection, sizes, roll);
            uint8_t* record = out + size_t(slot) * stride;
            uint32_t o = 0;
            if (transformListed)
            {
                // Twelve floats, the four columns with three components each. The constant bottom
                // row of the matrix is left out.
                float matrix[12];
                for (int c = 0; c < 4; ++c)
                {
                    matrix[3 * c + 0] = t.vertex[c].x;
                    matrix[3 * c + 1] = t.vertex[c].y;
                    matrix[3 * c + 2] = t.vertex[c].z;
                }
                std::memcpy(record, matrix, sizeof(matrix));
                o = sizeof(matrix);
            }
            if (colourListed)
            {
                const ColorRGBA32 colour = scratch.colors ? scratch.colors[p] : ColorRGBA32(255, 255, 255, 255);
                std::memcpy(record + o, &colour, 4);
                o += 4;
            }
            if (!settings.useCustomVertexStreams)
            {
                const float frame = scratch.frames ? scratch.frames[p] * params.frameCount : 0.0f;
                std::memcpy(record + o, &frame, 4);
                continue;
            }
            if (records == nullptr || recordSize < 4)
                continue;
            // Custom records are indexed by particle, while the output is indexed by slot; the two
            // differ as soon as the particles are sorted or split between meshes.
            uint8_t* own = records + size_t(p) * recordSize;
            const Vector3f v(ps.velocity[0].data()[p] + ps.animatedVelocity[0].data()[p],
                ps.velocity[1].data()[p] + ps.animatedVelocity[1].data()[p],
                ps.velocity[2].data()[p] + ps.animatedVelocity[2].data()[p]);
            const Vector3f velocity = t.direction[0] * v.x + t.direction[1] * v.y + t.direction[2] * v.z;
            if (offsets[19] >= 0)
                std::memcpy(own + offsets[19], &velocity, 12);
            if (offsets[20] >= 0)
            {
                const float speed = Magnitude(velocity);
                std::memcpy(own + offsets[20], &speed, 4);
            }
            if (offsets[10] >= 0)
                std::memcpy(own + offsets[10], &t.vertex[3], 12);
            // The record is copied only if it fits in what the stride leaves after the transform
            // and colour, and in whole 4-byte words, so it cannot reach the next instance.
            if (o + recordSize <= stride)
                std::memcpy(record + o, own, recordSize / 4 * 4);
        }
    }
}

// Chooses the basis and scale shared by the particles, fills the custom records, then either
// writes one instance record per particle or copies each mesh with its indices. In the second case
// the reserved room that is left over is cleared. Temporary memory is released before either path
// returns.
void GenerateMeshParticles(const ParticleGeometryMeshList& meshes, const ParticleGeometryParams& params,
    const ParticleSystemParticles& ps, uint32_t count, const ParticleGeometryScratch& scratch,
    const ParticleRendererSettings& settings, const ParticleSystemModuleSet* modules, uint8_t* vertexOut,
    uint8_t* indexOut)
{
    const bool spriteMode = modules && modules->uv.enabled && modules->uv.mode == UVModule::kSprites;
    const UVModule::SpriteFrame* sprites = spriteMode ? modules->uv.spriteFrames.data() : nullptr;
    const uint32_t spriteCount = spriteMode ? uint32_t(modules->uv.spriteFrames.size()) : 0u;
    // Instancing writes no indices, so a missing index output is acceptable there and nowhere
    // else.
    if (meshes.meshCount <= 0 || count == 0 || vertexOut == nullptr || (indexOut == nullptr && !meshes.instanced))
        return;
    const Vector3f extent = settings.meshBoundsMax - settings.meshBoundsMin;
    // Unbounded or undefined extents count as zero. Otherwise an infinite size times a zero pivot
    // would give NaN and spoil each vertex position.
    const Vector3f boundsSize(std::isfinite(extent.x) ? extent.x : 0.0f, std::isfinite(extent.y) ? extent.y : 0.0f,
        std::isfinite(extent.z) ? extent.z : 0.0f);
    // The pivot is given as a fraction of the mesh's bounds: 0.5 on an axis of size 2 shifts by 1
    // unit. Z has the opposite sign.
    const Vector3f pivotOffset(settings.pivot.x * boundsSize.x, settings.pivot.y * boundsSize.y,
        -settings.pivot.z * boundsSize.z);
    const bool alignToDirection = (params.flags & kParticleFlagAlignToDirection) != 0;
    int basisKind = kMeshBasisGiven;
    Vector3f basis[3] = {Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f)};
    Vector3f axisScale = params.systemScale;
    float roll = 0.0f;
    // With rolling disallowed, the camera's roll angle is passed on and taken off each particle's
    // rotation. Only the facing and camera-aligned cases below use it.
    const float viewRoll = settings.allowRoll ? 0.0f : CameraRollAngle(params.cameraRotation);
    const int32_t alignment = settings.renderAlignment;
    const bool shadowBias = (params.flags & kParticleFlagShadowBias) != 0;
    // World alignment keeps the defaults set above: the identity basis, the system's scale and no
    // roll.
    if (alignment == kParticleAlignWorld)
    {
    }
    else if (alignment == kParticleAlignLocal)
    {
        if (params.flags & kParticleFlagLocalMatrix)
        {
            for (int k = 0; k < 3; ++k)
                basis[k] = params.simulationMatrix.GetAxis(k);
            // The simulation matrix's axes are used with whatever length they have, so applying
            // the system's scale as well would count it twice.
            axisScale = Vector3f(1.0f, 1.0f, 1.0f);
        }
        else
        {
            const Quaternionf& q = params.systemRotation;
            basis[0] = RotateVectorByQuat(q, Vector3f(1.0f, 0.0f, 0.0f));
            basis[1] = RotateVectorByQuat(q, Vector3f(0.0f, 1.0f, 0.0f));
            basis[2] = RotateVectorByQuat(q, Vector3f(0.0f, 0.0f, 1.0f));
        }
    }
    else if (alignment == kParticleAlignFacing && !shadowBias)
    {
        // The basis is left for CalculateMeshParticleTransform to build per particle. With the
        // shadow bias flag set, facing alignment takes the last branch and shares the camera's
        // axes instead.
        basisKind = kMeshBasisFacing;
        roll = viewRoll;
    }
    else if (alignment == kParticleAlignVelocity)
        basisKind = kMeshBasisVelocity;
    else
    {
        basis[0] = params.cameraAxisX;
        basis[1] = params.cameraAxisY;
        basis[2] = params.cameraAxisZ * -1.0f;
        roll = viewRoll;
    }
    const ParticleFloatArray* sizeArrays = ps.usesSize ? ps.size : ps.startSize;
    // The second and third size arrays are passed only with 3D size; otherwise the transform uses
    // the first for all three axes.
    const float* const sizes[3] = {sizeArrays[0].data(), ps.uses3DSize ? sizeArrays[1].data() : nullptr,
        ps.uses3DSize ? sizeArrays[2].data() : nullptr};

    // Per-particle custom records when the renderer lists custom streams.
    const uint32_t recordSize = settings.useCustomVertexStreams ? settings.customByteCount : 0;
    // Both paths read -1 as not listed. The offsets must be set before any writer looks at them,
    // even when no records are allocated.
    int32_t offsets[kParticleStreamListSize];
    for (int32_t& o : offsets)
        o = -1;
    uint8_t* records = nullptr;
    if (recordSize > 0)
    {
        records = static_cast<uint8_t*>(
            LUDEX_MALLOC_ALIGNED(kMemTempJobAlloc, RoundUpToFour(count) * size_t(recordSize), 16));
        // Must run before the particles are written: it supplies the offsets and the per-particle
        // part of the records, to which the writers below add what depends on the transform, the
        // UVs or the vertex.
        WriteParticleVertexStreams(settings.activeStreams, records, recordSize, ps.uses3DRotation, params, ps, count,
            scratch, offsets, meshes.instanced, &meshes);
    }

    if (meshes.instanced)
    {
        WriteMeshParticleInstances(meshes, params, ps, count, scratch, settings, basisKind, basis, pivotOffset,
            axisScale, alignToDirection, sizes, roll, offsets, records, recordSize, vertexOut);
        if (records)
            LUDEX_FREE(kMemTempJobAlloc, records);
        return;
    }

    MeshParticleSource sources[4];
    // The meshes are resolved once here, not per particle, so any conversion is paid for once
    // however many particles share a mesh.
    for (int32_t m = 0; m < meshes.meshCount && m < 4; ++m)
        PrepareMeshParticleSource(sources[m], meshes.meshes[m].data->vertexData, settings.uvChannelCount);
    uint8_t* out = vertexOut;
    uint32_t base = 0, indicesWritten = 0;
    for (uint32_t n = 0; n < count; ++n)
    {
        const uint32_t p = scratch.sortRecords ? scratch.sortRecords[n].index : n;
        const int32_t m = meshes.meshCount == 1 ? 0 : SelectMeshIndex(meshes.meshCount, ps, p);
        const ParticleGeometryMeshEntry& entry = meshes.meshes[m];
        const uint32_t vertexCount = sources[m].vertexCount;
        // Stops at the first particle whose mesh would not fit in the reserved vertices or
        // indices. Nothing is written for it, so base, out and indicesWritten stay consistent for
        // the clearing below.
        if (base + vertexCount > meshes.totalVertices || indicesWritten + entry.indexCount > meshes.totalIndices)
            break;
        MeshParticleTransform t;
        CalculateMeshParticleTransform(t, basisKind, basis, pivotOffset, settings.flip, p, params, axisScale, ps,
            alignToDirection, sizes, roll);
        const ColorRGBA32 colour = scratch.colors ? scratch.colors[p] : ColorRGBA32(255, 255, 255, 255);
        out = WriteMeshParticleVertices(out, sources[m], p, colour, settings, t, ps, offsets,
            records ? records + size_t(p) * recordSize : nullptr, recordSize, params,
            scratch.frames ? scratch.frames[p] : 0.0f, sprites, spriteCount);
        // Drops an incomplete last triangle: 8 indices give 6 whole ones, and the other 2 become
        // the particle's first vertex.
        const uint32_t whole = entry.indexCount - entry.indexCount % 3;
        for (uint32_t k = 0; k < entry.indexCount; ++k)
        {
            // An index past the mesh's vertices (positions cut after the triangles were set) would
            // reach another particle's vertices or past the buffer: it falls on the first vertex. An
            // incomplete last triangle is left out, and its slots collapse onto the first vertex too.
            const uint32_t index = k < whole ? MeshReadIndex(entry.indices, entry.indexFormat, k) : 0u;
            // Mesh indices start at 0 for each copy, so the vertices already written are added:
            // with base 24, index 3 becomes 27.
            MeshWriteIndex(indexOut, meshes.indexFormat, indicesWritten + k, base + (index < vertexCount ? index : 0u));
        }
        indicesWritten += entry.indexCount;
        base += vertexCount;
    }
    // Room reserved but not reached (particles that died since) draws nothing.
    const size_t stride = settings.vertexStride;
    // out stands just past the last vertex written, so this clears exactly the vertices that were
    // reserved but not filled.
    if (base < meshes.totalVertices)
        std::memset(out, 0, size_t(meshes.totalVertices - base) * stride);
    const size_t indexSize = meshes.indexFormat == 1 ? 4 : 2;
    // Zeroed indices all name vertex 0, which makes triangles without area.
    if (indicesWritten < meshes.totalIndices)
        std::memset(indexOut + size_t(indicesWritten) * indexSize, 0,
            size_t(meshes.totalIndices - indicesWritten) * indexSize);
    // All four sources are released, though fewer may have been prepared; the unused ones have a
    // null block. This must come after the last particle is written, since the writer reads from
    // those blocks.
    for (MeshParticleSource& source : sources)
        ReleaseMeshParticleSource(source);
    if (records)
        LUDEX_FREE(kMemTempJobAlloc, records);
}
