/*
 * Builds one mesh out of a list of mesh instances, on the CPU. CombineMeshes first filters the
 * input down to the usable instances, then decides from all of them together which vertex channels
 * the result has. After that each instance's vertices are appended to a shared set of arrays, and
 * only then is the target cleared and filled from them. Indices come last, in the same instance
 * order, because each index is shifted by the number of vertices that earlier instances
 * contributed. Every step walks the same filtered list, so a change to its order or to the vertex
 * range of an instance has to reach both the vertex and the index side.
 */
#include "Runtime/Graphics/Mesh/MeshCombiner.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshSkinning.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix3x3.h"

namespace
{
    constexpr float kScaleEpsilon = 1e-5f;

    // The comparison is exact, with no tolerance: any other value counts as a real mapping.
    // ChooseChannels and AppendTextureCoordinates both ask here, so a set created for a
    // scale-offset also gets it applied.
    bool IsIdentityScaleOffset(const Vector4f& so)
    {
        return so.x == 1.0f && so.y == 1.0f && so.z == 0.0f && so.w == 0.0f;
    }

    // The 3x3 part of an instance matrix, sorted into no scale, uniform scale or any other.
    struct InstanceVectors
    {
        // Normals and tangents need separate matrices because under uneven scale a normal must
        // follow the inverse transpose to stay perpendicular to the surface, while a tangent lies
        // in the surface and follows the matrix itself.
        Matrix3x3f normals;
        Matrix3x3f tangents;
        // Tells AppendVectors that the tangent matrix still carries scale, so its results have to
        // be normalized.
        bool nonUniform = false;

        explicit InstanceVectors(const Matrix4x4f& m) : normals(m), tangents(m)
        {
            float lengths[3];
            // Measures the length of each column, which is the scale along that axis. A mirrored
            // axis still gives a positive length, so the reflection stays in the matrices.
            for (int c = 0; c < 3; ++c)
                lengths[c] = std::sqrt(m(0, c) * m(0, c) + m(1, c) * m(1, c) + m(2, c) * m(2, c));
            const float smallest = std::min(lengths[0], std::min(lengths[1], lengths[2]));
            const float largest = std::max(lengths[0], std::max(lengths[1], lengths[2]));
            bool unit = true;
            for (float l : lengths)
                unit = unit && std::fabs(l - 1.0f) <= kScaleEpsilon;
            if (unit)
                return;
            // Testing smallest first keeps the ratio and the reciprocals below from dividing by
            // zero.
            if (smallest > 0.0f && largest / smallest < 1.0f + kScaleEpsilon)
            {
                // One division removes the scale from all three axes. With scale 2 the lengths are
                // 2, 2, 2 and the factor is 0.5, which leaves unit columns.
                normals *= 1.0f / lengths[0];
                tangents *= 1.0f / lengths[0];
                return;
            }
            nonUniform = true;
            // For a scale of (2, 1, 1) this gives (0.5, 1, 1), so normals tilt away from the
            // stretched axis. The result is not unit length, which AppendVectors makes up for.
            normals.InvertTranspose();
        }
    };

    // Picks the mesh to read one channel from: the additional streams win, then the mesh itself,
    // and null means neither has it, so the caller must supply a default. The choice is made per
    // channel, so one instance can take normals from one mesh and colors from the other. Texture
    // coordinate sets need a set number, which this predicate cannot carry, hence
    // InstanceUVSource.
    Mesh* ChannelSource(const CombineInstance& instance, bool (*has)(const Mesh&))
    {
        if (instance.additionalStreams != nullptr && has(*instance.additionalStreams))
            return instance.additionalStreams;
        return has(*instance.mesh) ? instance.mesh : nullptr;
    }

    // The channel with its bytes on the CPU.
    bool HasChannelData(const Mesh& m, int channel)
    {
        return m.GetVertexData().HasChannel(channel) && m.GetVertexData().GetData() != nullptr;
    }
    bool HasPositions(const Mesh& m)
    {
        return HasChannelData(m, kVertexPosition);
    }
    bool HasNormals(const Mesh& m)
    {
        return HasChannelData(m, kVertexNormal);
    }
    bool HasTangents(const Mesh& m)
    {
        return HasChannelData(m, kVertexTangent);
    }
    bool HasColors(const Mesh& m)
    {
        return HasChannelData(m, kVertexColor);
    }
    // Skin weights: the blend-weight channel or variable-count weights.
    bool HasSkin(const Mesh& m)
    {
        return HasChannelData(m, kVertexBlendWeight) || !m.GetVariableBoneCountWeights().IsEmpty();
    }
    bool HasUV(const Mesh& m, int set)
    {
        return HasChannelData(m, kVertexTexCoord0 + set);
    }
    bool InstanceHasUV(const CombineInstance& instance, int set)
    {
        return HasUV(*instance.mesh, set) ||
            (instance.additionalStreams != nullptr && HasUV(*instance.additionalStreams, set));
    }
    // The mesh that holds an instance's set, or null when neither has it.
    const Mesh* InstanceUVSource(const CombineInstance& instance, int set)
    {
        if (instance.additionalStreams != nullptr && HasUV(*instance.additionalStreams, set))
            return instance.additionalStreams;
        return HasUV(*instance.mesh, set) ? instance.mesh : nullptr;
    }
    int InstanceUVDimension(const CombineInstance& instance, int set)
    {
        const Mesh* source = InstanceUVSource(instance, set);
        return source != nullptr ? source->GetVertexData().GetChannel(kVertexTexCoord0 + set).GetDimension() : 0;
    }

    // The combined arrays, filled instance by instance.
    struct CombinedVertices
    {
        std::vector<Vector3f> positions, normals;
        std::vector<Vector4f> tangents;
        std::vector<ColorRGBA32> colors;
        // Each set's floats, uvDimensions[set] a vertex.
        std::vector<float> uvs[Mesh::kUVChannelCount];
        int uvDimensions[Mesh::kUVChannelCount] = {};
        std::vector<BoneWeights4> weights;
        std::vector<Matrix4x4f> bindPoses;
        std::vector<uint32_t> boneHashes;
        bool hasNormals = false, hasTangents = false, hasColors = false, hasSkin = false;
        bool hasUV[Mesh::kUVChannelCount] = {};
    };

    // Takes the union over all kept instances, so a channel found in a single one exists for the
    // whole result. This has to finish before the first append, since a flag that turned on
    // halfway would leave its array shorter than positions.
    void ChooseChannels(const std::vector<const CombineInstance*>& kept, CombinedVertices& out)
    {
        for (const CombineInstance* instance : kept)
        {
            out.hasNormals = out.hasNormals || ChannelSource(*instance, &HasNormals) != nullptr;
            out.hasTangents = out.hasTangents || ChannelSource(*instance, &HasTangents) != nullptr;
            out.hasColors = out.hasColors || ChannelSource(*instance, &HasColors) != nullptr;
            out.hasSkin = out.hasSkin || ChannelSource(*instance, &HasSkin) != nullptr;
            for (int set = 0; set < Mesh::kUVChannelCount; ++set)
                out.hasUV[set] = out.hasUV[set] || InstanceHasUV(*instance, set);
            // A lightmap scale-offset on a source with only set 0 makes set 1 (and 2) exist.
            if (InstanceHasUV(*instance, 0) && !InstanceHasUV(*instance, 1) &&
                !IsIdentityScaleOffset(instance->lightmapScaleOffset))
                out.hasUV[1] = true;
            if (InstanceHasUV(*instance, 0) && !InstanceHasUV(*instance, 2) &&
                !IsIdentityScaleOffset(instance->realtimeLightmapScaleOffset))
                out.hasUV[2] = true;
            for (int set = 0; set < Mesh::kUVChannelCount; ++set)
                out.uvDimensions[set] = std::max(out.uvDimensions[set], InstanceUVDimension(*instance, set));
        }
        // A set is at least as wide as every set below it.
        for (int set = 1; set < Mesh::kUVChannelCount; ++set)
            out.uvDimensions[set] = std::max(out.uvDimensions[set], out.uvDimensions[set - 1]);
    }

    // Normals and tangents stored in any format are read converted to floats: leaving a half-float or
    // byte source's vectors at zero would lose them.
    void AppendVectors(const CombineInstance& instance, uint32_t first, uint32_t count, bool useMatrices,
        CombinedVertices& out)
    {
        const InstanceVectors vectors(instance.transform);
        if (out.hasNormals)
        {
            const Mesh* source = ChannelSource(instance, &HasNormals);
            const dynamic_array<Vector3f> normals = source != nullptr
                ? source->GetNormals()
                : dynamic_array<Vector3f>();
            for (uint32_t v = first; v < first + count; ++v)
            {
                // An instance without normals gets straight up in its own space, which the matrix
                // below then turns like any other normal.
                Vector3f n = source != nullptr ? normals[v] : Vector3f(0, 1, 0);
                if (useMatrices)
                    n = NormalizeSafe(vectors.normals.MultiplyVector3(n));
                out.normals.push_back(n);
            }
        }
        if (out.hasTangents)
        {
            const Mesh* source = ChannelSource(instance, &HasTangents);
            const dynamic_array<Vector4f> tangents = source != nullptr
                ? source->GetTangents()
                : dynamic_array<Vector4f>();
            for (uint32_t v = first; v < first + count; ++v)
            {
                Vector4f t = source != nullptr ? tangents[v] : Vector4f(1, 0, 0, 1);
                if (useMatrices)
                {
                    Vector3f d = vectors.tangents.MultiplyVector3(Vector3f(t.x, t.y, t.z));
                    // In the unit and uniform cases the matrix columns already have length one, so
                    // only the remaining case is normalized.
                    if (vectors.nonUniform)
                        d = NormalizeSafe(d);
                    // The matrix applies to the direction alone; w is carried over unchanged.
                    t = Vector4f(d.x, d.y, d.z, t.w);
                }
                out.tangents.push_back(t);
            }
        }
    }

    // Fills each set that the result has. The whole source channel is converted to floats at the
    // combined width, and then only the instance's vertex range is copied out.
    void AppendTextureCoordinates(const CombineInstance& instance, uint32_t first, uint32_t count,
        CombinedVertices& out)
    {
        for (int set = 0; set < Mesh::kUVChannelCount; ++set)
        {
            if (!out.hasUV[set])
                continue;
            // The highest set at most this one that the source has, widened with zeros.
            const int dimension = out.uvDimensions[set];
            int from = set;
            // The search can end at set 0 with nothing found; source is then null and the vertices
            // get zeros. For an instance with only sets 0 and 1, set 3 is filled from set 1.
            while (from > 0 && InstanceUVSource(instance, from) == nullptr)
                --from;
            const Mesh* source = InstanceUVSource(instance, from);
            dynamic_array<float> values(kMemTempAlloc);
            if (source != nullptr)
            {
                values.resize_uninitialized(size_t(source->GetVertexCount()) * size_t(dimension));
                source->ExtractChannel(kVertexTexCoord0 + from, ChannelFormat{kVertexFormatFloat32, uint8_t(dimension)},
                    values.data());
            }
            const Vector4f* so = set == 1 ? &instance.lightmapScaleOffset
                : set == 2
                ? &instance.realtimeLightmapScaleOffset
                : nullptr;
            // Only sets 1 and 2 have a scale-offset, and it needs two components to work on. It
            // applies equally when the values were borrowed from a lower set.
            const bool map = so != nullptr && !IsIdentityScaleOffset(*so) && dimension >= 2;
            for (uint32_t v = first; v < first + count; ++v)
            {
                // Remembers where this vertex starts, so that the mapping below can edit the first
                // two floats in place.
                const size_t at = out.uvs[set].size();
                if (source != nullptr)
                    out.uvs[set].insert(out.uvs[set].end(), values.begin() + v * dimension,
                        values.begin() + (v + 1) * dimension);
                else
                    out.uvs[set].resize(at + size_t(dimension), 0.0f);
                if (map)
                {
                    // Scale first, then offset: with scale 0.5 and offset 0.25, a coordinate of 1
                    // becomes 0.75.
                    out.uvs[set][at] = so->z + so->x * out.uvs[set][at];
                    out.uvs[set][at + 1] = so->w + so->y * out.uvs[set][at + 1];
                }
            }
        }
    }

    // Appends one weight record per vertex and then the instance's bind poses. The offset must be
    // read before those poses are added, since it is the number of bones that earlier instances
    // brought in.
    void AppendSkin(const CombineInstance& instance, uint32_t first, uint32_t count, CombinedVertices& out)
    {
        const Mesh& mesh = *instance.mesh;
        // The weights come from the second source when it has them; the bind poses stay the mesh's.
        Mesh* source = ChannelSource(instance, &HasSkin);
        // A source without weights gets all-zero records: an offset index could point past the bind poses.
        const int32_t boneOffset = source != nullptr ? int32_t(out.bindPoses.size()) : 0;
        // Starts as zeros for the full mesh, so vertices still get a record when there is no
        // source or the size check below fails.
        std::vector<BoneWeights4> weights(mesh.GetVertexCount(), BoneWeights4{});
        if (source != nullptr)
        {
            // The four-influence weights skinning reads: converted from variable-count weights, and a
            // weight channel without bone indices keeps its weights on bone 0.
            SharedMeshData* data = source->AcquireSharedMeshData();
            size_t bytes = 0;
            const auto* four = static_cast<const BoneWeights4*>(GetBoneWeights(*data, 4, bytes));
            if (four != nullptr && bytes == size_t(mesh.GetVertexCount()) * sizeof(BoneWeights4))
                std::copy(four, four + mesh.GetVertexCount(), weights.begin());
            // The weights have been copied out by now, and the pointer obtained from the shared
            // data is not used after this.
            data->Release();
        }
        for (uint32_t v = first; v < first + count; ++v)
        {
            BoneWeights4 w = weights[v];
            // All four indices move, including those of influences with zero weight. If earlier
            // instances brought 3 bind poses, bone 1 of this one becomes bone 4.
            for (int32_t& bone : w.boneIndex)
                bone += boneOffset;
            out.weights.push_back(w);
        }
        // Only the bind poses of sources with skin weights are concatenated.
        if (source == nullptr)
            return;
        const dynamic_array<Matrix4x4f>& bindPoses = mesh.GetBindPoses();
        const dynamic_array<uint32_t>& hashes = instance.mesh->GetBoneNameHashes();
        for (size_t b = 0; b < bindPoses.size(); ++b)
        {
            out.bindPoses.push_back(bindPoses[b]);
            // Hashes are used only when there is one for each bind pose; otherwise zeros keep both
            // arrays the same length.
            out.boneHashes.push_back(hashes.size() == bindPoses.size() ? hashes[b] : 0u);
        }
    }

    // The source vertices an instance contributes: its submesh's range, kept within the mesh.
    void InstanceVertexRange(const CombineInstance& instance, uint32_t& first, uint32_t& count)
    {
        const SubMesh& subMesh = instance.mesh->GetSubMesh(uint32_t(instance.subMeshIndex));
        const uint32_t vertices = instance.mesh->GetVertexCount();
        first = std::min(subMesh.firstVertex, vertices);
        // Because first is already capped, the subtraction cannot wrap. With 100 vertices, a range
        // of 20 starting at 90 is cut to 10, and one starting at 120 becomes empty at 100.
        count = std::min(subMesh.vertexCount, vertices - first);
    }

    // Appends a single instance to every active array. Vertices are not shared between instances,
    // so a mesh listed twice is copied twice. Indexing the additional streams with the mesh's
    // range relies on their equal vertex counts, which IsValidCombineInstance checks.
    void AppendInstance(const CombineInstance& instance, bool useMatrices, CombinedVertices& out)
    {
        uint32_t first = 0, count = 0;
        InstanceVertexRange(instance, first, count);
        const Mesh* source = ChannelSource(instance, &HasPositions);
        const dynamic_array<Vector3f> positions = (source != nullptr ? source : instance.mesh)->GetPositions();
        // Vertices freed after the upload contribute nothing.
        if (positions.empty())
            count = 0;
        for (uint32_t v = first; v < first + count; ++v)
        {
            const Vector3f& p = positions[v];
            out.positions.push_back(useMatrices ? instance.transform.MultiplyPoint3(p) : p);
        }
        AppendVectors(instance, first, count, useMatrices, out);
        if (out.hasColors)
        {
            const Mesh* source = ChannelSource(instance, &HasColors);
            const dynamic_array<ColorRGBA32> colors = source != nullptr
                ? source->GetColors()
                : dynamic_array<ColorRGBA32>();
            for (uint32_t v = first; v < first + count; ++v)
                out.colors.push_back(source != nullptr ? colors[v] : ColorRGBA32(255, 255, 255, 255));
        }
        AppendTextureCoordinates(instance, first, count, out);
        if (out.hasSkin)
            AppendSkin(instance, first, count, out);
    }

    void StoreVertices(Mesh& target, CombinedVertices& c)
    {
        // The same count is passed for every per-vertex channel, so each array must hold exactly
        // one entry (or one group of floats) per position.
        const uint32_t n = uint32_t(c.positions.size());
        target.SetVertices(c.positions.data(), n);
        if (c.hasNormals)
            target.SetNormals(c.normals.data(), n);
        if (c.hasTangents)
            target.SetTangents(c.tangents.data(), n);
        if (c.hasColors)
            target.SetColors(c.colors.data(), n);
        for (int set = 0; set < Mesh::kUVChannelCount; ++set)
            if (c.hasUV[set])
                target.SetUVs(set, c.uvs[set].data(), c.uvDimensions[set], n);
        dynamic_array<Matrix4x4f>& bindPoses = target.GetBindPoses();
        // Assigned even without skin, so the target ends up with empty lists in that case.
        bindPoses.assign(c.bindPoses.begin(), c.bindPoses.end());
        target.GetBoneNameHashes().assign(c.boneHashes.begin(), c.boneHashes.end());
        if (c.hasSkin)
            target.SetBoneWeights(c.weights.data(), n);
    }

    // Each instance's triangles rebased to its vertices in the target, reversed under a mirroring matrix.
    void CombineIndices(const std::vector<const CombineInstance*>& kept, Mesh& target, bool merge)
    {
        std::vector<dynamic_array<uint32_t>> lists;
        uint32_t offset = 0;
        for (const CombineInstance* instance : kept)
        {
            uint32_t first = 0, count = 0;
            InstanceVertexRange(*instance, first, count);
            dynamic_array<uint32_t> triangles(kMemTempAlloc);
            instance->mesh->AppendTriangles(triangles, uint32_t(instance->subMeshIndex), true);
            // The difference may wrap below zero, but unsigned arithmetic brings the sum back.
            // With first 10 and offset 4, index 12 becomes 6.
            for (uint32_t& index : triangles)
                index += offset - first;
            if (Matrix3x3f(instance->transform).GetDeterminant() < 0.0f)
                std::reverse(triangles.begin(), triangles.end());
            lists.push_back(std::move(triangles));
            // Advances by the vertex count even if the instance had no triangles, because its
            // vertices still take up room in the target.
            offset += count;
        }
        if (merge)
        {
            dynamic_array<uint32_t> all(kMemTempAlloc);
            for (const dynamic_array<uint32_t>& list : lists)
                all.insert(all.end(), list.begin(), list.end());
            target.SetSubMeshCount(1, false);
            // The one submesh spans every combined vertex (also without triangles); its bounds follow
            // from its indices.
            target.SetIndices(all.data(), uint32_t(all.size()), 0, Mesh::kTopologyTriangles, 0,
                Mesh::kIndicesSpanWholeMesh | Mesh::kIndicesDontRecalculateBounds | Mesh::kIndicesSkipRangeCheck);
            target.RecalculateSubMeshBounds(0);
            return;
        }
        // One submesh per kept instance, none when nothing was kept.
        target.SetSubMeshCount(uint32_t(lists.size()), false);
        for (size_t j = 0; j < lists.size(); ++j)
            if (!lists[j].empty())
                target.SetIndices(lists[j].data(), uint32_t(lists[j].size()), uint32_t(j), Mesh::kTopologyTriangles, 0,
                    Mesh::kIndicesSkipRangeCheck);
    }

    // The instances to combine, in input order; false when the target is among them (logged).
    bool KeepValidInstances(const CombineInstance* instances, size_t count, const Mesh& target,
        std::vector<const CombineInstance*>& kept)
    {
        // Stores pointers into the caller's array, so that array must outlive the kept list. The
        // checks run from specific to general, so that each refusal gets the most precise message.
        for (size_t i = 0; i < count; ++i)
        {
            const CombineInstance& instance = instances[i];
            Mesh* mesh = instance.mesh;
            if (mesh == nullptr)
                LUDEX_LOG_ERROR("Combine mesh instance %zu is null.", i);
            else if (mesh == &target)
            {
                LUDEX_LOG_ERROR_OBJECT(target.GetInstanceID(),
                    "Cannot combine into a mesh that is also in the CombineInstances input: %s", target.GetName());
                return false;
            }
            else if (instance.subMeshIndex < 0 || uint32_t(instance.subMeshIndex) >= mesh->GetSubMeshCount())
                LUDEX_LOG_ERROR_OBJECT(mesh->GetInstanceID(), "Submesh index %d is invalid for mesh %s.",
                    instance.subMeshIndex, mesh->GetName());
            else if (!mesh->GetIsReadable())
                LUDEX_LOG_ERROR_OBJECT(mesh->GetInstanceID(), "Cannot combine mesh that does not allow access: %s",
                    mesh->GetName());
            else if (mesh->GetVertexCount() == 0)
                continue;
            else if (!IsValidCombineInstance(instance))
                LUDEX_LOG_ERROR_OBJECT(mesh->GetInstanceID(), "Cannot combine mesh: %s", mesh->GetName());
            else
                kept.push_back(&instance);
        }
        return true;
    }
}

// Reports the result without logging. It repeats checks that KeepValidInstances makes itself, so
// it also holds up when called on its own, including with a null mesh.
bool IsValidCombineInstance(const CombineInstance& instance)
{
    const Mesh* mesh = instance.mesh;
    // Vertices freed after the upload cannot be combined.
    if (mesh == nullptr || mesh->GetVertexCount() == 0 || mesh->GetVertexData().GetData() == nullptr)
        return false;
    if (instance.subMeshIndex < 0 || uint32_t(instance.subMeshIndex) >= mesh->GetSubMeshCount())
        return false;
    return instance.additionalStreams == nullptr ||
        instance.additionalStreams->GetVertexCount() == mesh->GetVertexCount();
}

void CombineMeshes(const CombineInstance* instances, size_t count, Mesh& target, bool mergeSubMeshes, bool useMatrices)
{
    if (!target.GetIsReadable())
    {
        LUDEX_LOG_ERROR_OBJECT(target.GetInstanceID(), "Cannot combine into mesh that does not allow access: %s",
            target.GetName());
        return;
    }
    std::vector<const CombineInstance*> kept;
    if (!KeepValidInstances(instances, count, target, kept))
        return;
    // Starts from the target's format and can only go up to 32 bits. It is worked out before Clear
    // and set again after it, so the result does not depend on what Clear does to the format.
    int32_t format = target.GetIndexFormat();
    for (const CombineInstance* instance : kept)
        if (instance->mesh->GetIndexFormat() == kIndexFormat32)
            format = kIndexFormat32;

    CombinedVertices combined;
    ChooseChannels(kept, combined);
    for (const CombineInstance* instance : kept)
        AppendInstance(*instance, useMatrices, combined);
    // All vertex data has been gathered into the arrays by this point. CombineIndices still reads
    // the source meshes afterwards, which works because the target was refused as a source mesh.
    target.Clear(false);
    target.SetIndexFormat(format);
    StoreVertices(target, combined);
    // There is room for just one root bone, so the first kept instance decides it; with nothing
    // kept it is 0.
    target.SetRootBoneNameHash(kept.empty() ? 0u : kept[0]->mesh->GetRootBoneNameHash());
    CombineIndices(kept, target, mergeSubMeshes);
    target.RecalculateBounds();
    target.ConvertToSupportedFormats();
}
