// Mesh-like emission: the primitive table built from the source geometry, the per-update
// references, the texture copy, and the kernels that place four particles at a time.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Modules/ParticleSystem/Modules/ParticleModuleKernels.h"
#include "Modules/ParticleSystem/Modules/ShapeModule.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    const char* const kShapeInvalidMeshText =
        "Mesh used in Particle System Shape Module is not valid, possibly due to missing read/write flag";
    // White is neutral in ShapeMeshMulByte, so it stands for "no colour" wherever colours are
    // multiplied.
    const ColorRGBA32 kShapeWhite(255, 255, 255, 255);

    // Computes c * t / 255 to the nearest byte without a division. For 200 and 100, v is 20128,
    // adding its high byte 78 gives 20206, and the shift leaves 78, as 20000 / 255 = 78.4 rounds.
    // A factor of 255 returns the other one unchanged.
    uint8_t ShapeMeshMulByte(uint32_t c, uint32_t t)
    {
        const uint32_t v = c * t + 128u;
        return static_cast<uint8_t>((v + (v >> 8)) >> 8);
    }

    // Where element v of a channel lies in the vertex data, or null when the channel is absent, not
    // in a format this reads, or its data does not cover every vertex.
    struct ShapeStreamReader
    {
        const uint8_t* base = nullptr;
        uint32_t stride = 0;

        // Float channels of at least minDimension components; colours also as four bytes.
        static ShapeStreamReader For(const SharedMeshData& g, int channel, int minDimension)
        {
            // The base stays null until all checks have passed, so each early return hands back a
            // reader whose Present is false.
            ShapeStreamReader r;
            const VertexData& vd = g.vertexData;
            const ChannelInfo& c = vd.GetChannel(channel);
            const uint32_t vertexCount = vd.GetVertexCount();
            const int dimension = c.GetDimension();
            if (!vd.HasChannel(channel) || c.stream >= kVertexStreamCount || vertexCount == 0 ||
                vd.GetData() == nullptr || dimension < minDimension)
                return r;
            size_t bytes = size_t(minDimension) * 4;
            if (channel == kVertexColor && c.format != kVertexFormatFloat32)
            {
                if (c.format != kVertexFormatUNorm8 && c.format != kVertexFormatUInt8)
                    return r;
                bytes = 4;
            }
            else if (c.format != kVertexFormatFloat32)
                return r;
            const StreamInfo& s = vd.GetStream(c.stream);
            const size_t start = size_t(s.offset) + c.offset;
            // The last element needs only its own bytes, not a full stride: three positions with
            // stride 32 at offset 0 need 64 + 12 = 76 bytes. The subtraction relies on the zero
            // vertex count having been refused above.
            const size_t last = start + size_t(s.stride) * size_t(vertexCount - 1) + bytes;
            if (last > vd.GetDataSize())
                return r;
            r.base = vd.GetData() + start;
            r.stride = s.stride;
            return r;
        }
        bool Present() const { return base != nullptr; }
        // The index is not checked here: v must be below the vertex count that For tested, and
        // bytes must not exceed the size it allowed for. Copying bytes avoids any demand on the
        // alignment of the stream.
        void Read(uint32_t v, void* out, size_t bytes) const { std::memcpy(out, base + size_t(v) * stride, bytes); }
    };

    struct ShapeMeshVertex
    {
        float position[3];
        float normal[3];
        ColorRGBA32 color;
        float uv[2];
    };

    // Four particles' mesh points and colours.
    struct ShapeMeshLanes
    {
        ShapeMeshVertex vertex[4];
        // The colour FinishMeshParticles multiplies in. It is separate from the vertex colour
        // because it may come from the submesh or be blended from three corners.
        ColorRGBA32 color[4];
    };

    // Blend shapes, then the blended bone matrix, on four fetched vertices (normals not renormalised).
    void SkinShapeVertices(const SkinningSnapshot& snapshot, const uint32_t v[4], ShapeMeshVertex out[4])
    {
        // Blend shapes are applied first because the bone matrices must act on the already
        // deformed vertex.
        if (!snapshot.frames.empty())
        {
            BlendShapeVertices4 p, n;
            for (int i = 0; i < 4; ++i)
            {
                // The blend shape step takes one array per component, so the four vertices are
                // transposed on the way in and back again afterwards.
                p.x[i] = out[i].position[0], p.y[i] = out[i].position[1], p.z[i] = out[i].position[2];
                n.x[i] = out[i].normal[0], n.y[i] = out[i].normal[1], n.z[i] = out[i].normal[2];
            }
            ApplySnapshotBlendShapes(snapshot, v, p, &n);
            for (int i = 0; i < 4; ++i)
            {
                out[i].position[0] = p.x[i], out[i].position[1] = p.y[i], out[i].position[2] = p.z[i];
                out[i].normal[0] = n.x[i], out[i].normal[1] = n.y[i], out[i].normal[2] = n.z[i];
            }
        }
        const SkinningJobRecord& record = *snapshot.record;
        // Without bones or influences there is no matrix to blend, and the vertices keep the blend
        // shape result.
        if (record.boneCount <= 0 || record.influences == 0)
            return;
        Matrix4x4f m[4];
        // Gives one matrix per vertex, so a position and its normal go through the same blend of
        // bones.
        BlendBoneMatrices(record, v, m);
        for (int i = 0; i < 4; ++i)
        {
            const Vector3f p = m[i].MultiplyPoint3(
                Vector3f(out[i].position[0], out[i].position[1], out[i].position[2]));
            const Vector3f n = m[i].MultiplyVector3(Vector3f(out[i].normal[0], out[i].normal[1], out[i].normal[2]));
            out[i].position[0] = p.x, out[i].position[1] = p.y, out[i].position[2] = p.z;
            out[i].normal[0] = n.x, out[i].normal[1] = n.y, out[i].normal[2] = n.z;
        }
    }

    // The streams of one sampling call.
    struct ShapeMeshStreams
    {
        // A reader that SampleMesh leaves unset counts as absent, and Fetch then fills in a
        // default. That is how unused colours and UVs are switched off.
        ShapeStreamReader position, normal, color, uv;
        bool floatColors = false;
        // Set for a SkinnedMeshRenderer source whose snapshot skins this geometry.
        const SkinningSnapshot* skinning = nullptr;

        // Four vertices, skinned when there is a snapshot.
        void FetchMeshVertices(const uint32_t v[4], ShapeMeshVertex out[4]) const
        {
            for (int i = 0; i < 4; ++i)
                Fetch(v[i], out[i]);
            // Skinning works on whole groups of four, which is why callers gather four vertex
            // indices before fetching instead of reading one particle at a time.
            if (skinning != nullptr)
                SkinShapeVertices(*skinning, v, out);
        }

        void Fetch(uint32_t v, ShapeMeshVertex& out) const
        {
            position.Read(v, out.position, sizeof(out.position));
            if (normal.Present())
                normal.Read(v, out.normal, sizeof(out.normal));
            else
            {
                // The normal becomes both the emission direction and the axis of the normal
                // offset, so a mesh without normals emits along +Z.
                out.normal[0] = out.normal[1] = 0.0f;
                out.normal[2] = 1.0f;
            }
            if (!color.Present())
                out.color = kShapeWhite;
            else if (floatColors)
            {
                // Float colours are converted here, so the blending code deals with byte colours
                // alone.
                ColorRGBAf c;
                color.Read(v, &c, sizeof(c));
                out.color = c.ToColorRGBA32();
            }
            else
                color.Read(v, &out.color, sizeof(out.color));
            if (uv.Present())
                uv.Read(v, out.uv, sizeof(out.uv));
            else
                out.uv[0] = out.uv[1] = 0.0f;
        }
    };

    // Sum of the colours weighted in bytes, saturating.
    ColorRGBA32 ShapeBlendColors(const ColorRGBA32* colors, const float* weights, int n)
    {
        ColorRGBA32 out;
        for (int ch = 0; ch < 4; ++ch)
        {
            uint32_t sum = 0;
            // Weights are cut down to whole bytes before multiplying, so the sum can fall slightly
            // short: two whites at 0.5 use 127 each and give 254. The limit below stops a sum
            // above 255 from wrapping to a dark value.
            for (int k = 0; k < n; ++k)
                sum += ShapeMeshMulByte(colors[k][ch], static_cast<uint32_t>(weights[k] * 255.0f));
            out[ch] = static_cast<uint8_t>(std::min(sum, 255u));
        }
        return out;
    }

    float ShapeClamp01(float v)
    {
        return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    }
}

// ---- Source geometry and tables ----

void ShapeModule::SetSourceGeometry(SharedMeshData* geometry, const AABB& bounds)
{
    // Zero IDs mark geometry that was handed over directly. When the type does not match,
    // ResolveMesh and ResolveSprite drop a source only if their own cached ID is nonzero, so they
    // leave this one in place.
    cachedSpriteID = 0;
    cachedMeshID = 0;
    SetSource(geometry, bounds);
}

void ShapeModule::SetSource(SharedMeshData* geometry, const AABB& bounds)
{
    // The new reference is taken before the old one is released, because both may be the same
    // block and the release could otherwise free it.
    if (geometry)
        geometry->AddRef();
    ReleaseShapeGeometry(sourceGeometry);
    sourceGeometry = geometry;
    cachedBounds = geometry ? bounds : AABB::zero;
    // The material index is clamped before the table is built, since BuildPrimitiveTable picks its
    // submesh with it. The build may also reject the geometry and leave sourceGeometry null.
    CheckConsistency();
    BuildPrimitiveTable();
}

// The sprite named by "m_Sprite", or drawn by the renderer in "m_SpriteRenderer", by type.
static Sprite* ShapeLookUpSprite(int32_t type, int32_t spriteID, int32_t rendererID)
{
    // Resolved as any object first: stored data may name an object of another class.
    if (type == kShapeSprite)
    {
        Object* object = PPtr<Object>::FromInstanceID(spriteID);
        return object && object->Is<Sprite>() ? static_cast<Sprite*>(object) : nullptr;
    }
    Object* object = PPtr<Object>::FromInstanceID(rendererID);
    return object && object->Is<SpriteRenderer>() ? static_cast<SpriteRenderer*>(object)->GetSprite() : nullptr;
}

void ShapeModule::ResolveSprite()
{
    if (type != kShapeSprite && type != kShapeSpriteRenderer)
    {
        // A sprite's mesh is no source for the other types.
        if (cachedSpriteID != 0)
        {
            // Only a source that came from a sprite is dropped; a mesh set by ResolveMesh earlier
            // in the same update has a zero sprite ID and is left alone.
            cachedSpriteID = 0;
            SetSource(nullptr, AABB::zero);
        }
        return;
    }
    Sprite* current = ShapeLookUpSprite(type, sprite.instanceID, spriteRenderer.instanceID);
    SharedMeshData* mesh = nullptr;
    if (current)
    {
        // UVs are brought up to date first; a rewrite gives the sprite a new mesh block, since the
        // module holds the old one.
        current->PrepareRenderData(false);
        mesh = current->GetRenderData().GetSharedMesh();
    }
    const int32_t id = current ? current->GetInstanceID() : 0;
    // Both are compared: the ID catches another sprite, the block pointer catches the same sprite
    // with a rewritten mesh. After a rejected build sourceGeometry is null, so the pointers differ
    // and the source is tried again.
    if (id == cachedSpriteID && mesh == sourceGeometry)
        return;
    // The source belongs to one of the two IDs at a time. A mesh ID left here would make the next
    // ResolveMesh drop the sprite's geometry as a stale mesh.
    cachedMeshID = 0;
    cachedSpriteID = id;
    SetSource(mesh, current ? current->GetBounds() : AABB::zero);
}

// The mesh named by "m_Mesh", or drawn by the renderer in "m_MeshRenderer" or
// "m_SkinnedMeshRenderer", by type.
static Mesh* ShapeLookUpMesh(int32_t type, int32_t meshID, int32_t rendererID)
{
    // Resolved as any object first: stored data may name an object of another class.
    if (type == kShapeMeshRenderer || type == kShapeSkinnedMeshRenderer)
    {
        Object* renderer = PPtr<Object>::FromInstanceID(rendererID);
        // A mesh renderer yields an instance ID, which goes through the checked lookup at the end;
        // a skinned renderer gives the mesh pointer directly and returns at once.
        if (renderer && type == kShapeMeshRenderer && renderer->Is<MeshRenderer>())
            meshID = static_cast<MeshRenderer*>(renderer)->GetMeshFromFilter();
        else if (renderer && type == kShapeSkinnedMeshRenderer && renderer->Is<SkinnedMeshRenderer>())
            return static_cast<SkinnedMeshRenderer*>(renderer)->GetMesh();
        else
            return nullptr;
    }
    Object* object = PPtr<Object>::FromInstanceID(meshID);
    return object && object->Is<Mesh>() ? static_cast<Mesh*>(object) : nullptr;
}

// The renderer in "m_SkinnedMeshRenderer", or null.
static SkinnedMeshRenderer* ShapeLookUpSkinnedRenderer(int32_t rendererID)
{
    Object* object = PPtr<Object>::FromInstanceID(rendererID);
    return object && object->Is<SkinnedMeshRenderer>() ? static_cast<SkinnedMeshRenderer*>(object) : nullptr;
}

Transform* ShapeModule::GetFollowedRendererTransform() const
{
    // Only the three renderer types have a transform to follow; for the others the ID is 0.
    const int32_t id = type == kShapeMeshRenderer ? meshRenderer.instanceID
        : type == kShapeSkinnedMeshRenderer       ? skinnedMeshRenderer.instanceID
        : type == kShapeSpriteRenderer
        ? spriteRenderer.instanceID
        : 0;
    Object* object = PPtr<Object>::FromInstanceID(id);
    // The class check has to come before the cast to Component, since the stored ID may name any
    // kind of object. Any of the three renderer classes is accepted, whichever one the type names.
    if (!object || !(object->Is<MeshRenderer>() || object->Is<SkinnedMeshRenderer>() || object->Is<SpriteRenderer>()))
        return nullptr;
    GameObject* go = static_cast<Component*>(object)->GetGameObjectPtr();
    return go ? go->QueryComponent<Transform>() : nullptr;
}

void ShapeModule::ResolveMesh()
{
    // Geometry handed over with SetSourceGeometry stays until the source names a mesh.
    const bool fromRenderer = type == kShapeMeshRenderer || type == kShapeSkinnedMeshRenderer;
    const int32_t rendererID = type == kShapeSkinnedMeshRenderer
        ? skinnedMeshRenderer.instanceID
        : meshRenderer.instanceID;
    const int32_t sourceID = fromRenderer ? rendererID : mesh.instanceID;
    // A zero source ID with a nonzero cached one goes on past this test: the lookup then finds no
    // mesh, the IDs differ, and the old geometry is released below.
    if ((type != kShapeMesh && !fromRenderer) || (sourceID == 0 && cachedMeshID == 0))
    {
        if (cachedMeshID != 0)
        {
            cachedMeshID = 0;
            SetSource(nullptr, AABB::zero);
        }
        return;
    }
    Mesh* current = ShapeLookUpMesh(type, mesh.instanceID, rendererID);
    if (current != nullptr && !current->GetIsReadable() && !current->GetKeepVertices())
    {
        // Its CPU geometry goes once it is uploaded: the reference that led to it is let go.
        LUDEX_LOG_WARNING(
            "Mesh %s requires Read/Write Enabled to be set in the importer to work on the particle system shape module",
            current->GetName());
        // Clearing the reference also keeps the warning from repeating, because the next update
        // finds both the source ID and the cached ID at zero and returns early.
        if (type == kShapeMesh)
            mesh.instanceID = 0;
        else if (type == kShapeMeshRenderer)
            meshRenderer.instanceID = 0;
        else
            skinnedMeshRenderer.instanceID = 0;
        cachedSpriteID = 0;
        cachedMeshID = 0;
        SetSource(nullptr, AABB::zero);
        return;
    }
    // A changed mesh builds a new block while the module still holds the old one, so the block
    // tells whether the tables are current.
    SharedMeshData* data = current ? current->AcquireSharedMeshData() : nullptr;
    const int32_t id = current ? current->GetInstanceID() : 0;
    if (id != cachedMeshID || data != sourceGeometry)
    {
        // The batching warning depends on the ID alone, so a mesh that merely rebuilt its block
        // does not repeat it.
        if (id != cachedMeshID && fromRenderer)
            WarnAboutStaticBatching(rendererID);
        // Both IDs are set before SetSource because BuildPrimitiveTable names one of them in its
        // warning, preferring the sprite's when it is nonzero.
        cachedSpriteID = 0;
        cachedMeshID = id;
        // The mesh's own bounds, also for a renderer's mesh: these shapes emit in the renderer's own space, so its
        // world bounds would apply its transform twice.
        SetSource(data, current ? current->GetBounds() : AABB::zero);
    }
    // Gives back the reference that AcquireSharedMeshData returned. SetSource has added its own if
    // it took the block, so the geometry stays alive through that one.
    ReleaseShapeGeometry(data);
}

void ShapeModule::WarnAboutStaticBatching(int32_t rendererID) const
{
    // A static batch takes the mesh away from emission. No game object is static on this platform.
    Object* renderer = PPtr<Object>::FromInstanceID(rendererID);
    GameObject* go = renderer && renderer->Is<Component>()
        ? static_cast<Component*>(renderer)->GetGameObjectPtr()
        : nullptr;
    if (go == nullptr || !go->GetIsStatic())
        return;
    if (type == kShapeMeshRenderer)
        LUDEX_LOG_WARNING_OBJECT(rendererID,
            "GameObject %s can be used for static batching. If the mesh becomes part of a static batch, it cannot be "
            "used for particle mesh emission. To prevent this, disable the static property for the GameObject.",
            renderer->GetName());
    else
        LUDEX_LOG_WARNING_OBJECT(rendererID,
            "GameObject %s may be used for static batching. If the mesh becomes part of a static batch, it cannot be "
            "used for particle mesh emission. To prevent this, disable the static property for the GameObject.",
            renderer->GetName());
}

void ShapeModule::CheckConsistency()
{
    // With three submeshes an index of 7 becomes 2. The inner maximum keeps the upper limit at 0
    // for a mesh without submeshes, as std::clamp requires limits in order. Without a source the
    // stored index is left as it is.
    if (sourceGeometry)
        meshMaterialIndex = std::clamp(meshMaterialIndex, 0,
            std::max(static_cast<int32_t>(sourceGeometry->subMeshes.size()) - 1, 0));
}

void ShapeModule::ClearTables()
{
    primitives.clear_dealloc();
    coarseLookup.clear_dealloc();
    subMeshColors.clear_dealloc();
    // A total of zero is also what TakeUpdateReferences tests before it warns about a missing
    // surface area.
    totalSize = 0.0f;
}

void ShapeModule::SetSubMeshColor(size_t k, ColorRGBA32 color)
{
    // k is the ordinal within the table, not the submesh number of the mesh: with a single chosen
    // submesh only 0 exists. Other values are ignored.
    if (k < subMeshColors.size())
        subMeshColors[k] = color;
}

void ShapeModule::BuildPrimitiveTable()
{
    // These three record the settings the table is built with. TakeUpdateReferences compares them
    // with the current ones and rebuilds on a difference, so a new setting that affects the table
    // needs a copy here too.
    tableMaterialIndex = meshMaterialIndex;
    tableOneSubMesh = useMeshMaterialIndex;
    tableMeshColors = useMeshColors;
    SharedMeshData* g = sourceGeometry;
    if (!g)
    {
        ClearTables();
        return;
    }
    // A reference of its own keeps the block alive while it is read, independent of
    // sourceGeometry. Each way out below has to release it.
    g->AddRef();
    size_t firstSub = 0, endSub = g->subMeshes.size();
    if (useMeshMaterialIndex)
    {
        // The range is half open: index 2 of five submeshes gives 2 to 3. An index past the end
        // gives an empty range instead of reading beyond the array.
        firstSub = std::min(size_t(meshMaterialIndex), endSub);
        endSub = std::min(firstSub + 1, endSub);
    }
    const ShapeStreamReader positions = ShapeStreamReader::For(*g, kVertexPosition, 3);
    // Everything is validated before the old table is touched, so a rejected mesh never leaves a
    // half-built one.
    bool valid = positions.Present();
    for (size_t s = firstSub; s < endSub && valid; ++s)
    {
        // A submesh without indices is a line strip through its vertices, whatever its topology.
        const int32_t topology = g->subMeshes[s].topology;
        // As the loops below read them, 0 is a triangle list, 1 a triangle strip, 3 separate line
        // segments and 4 a connected line. One submesh of another topology within the range
        // rejects the whole source.
        valid = g->subMeshes[s].indexCount == 0 || topology == 0 || topology == 1 || topology == 3 || topology == 4;
    }
    if (!valid)
    {
        LUDEX_LOG_WARNING_OBJECT(cachedSpriteID != 0 ? cachedSpriteID : cachedMeshID, "%s", kShapeInvalidMeshText);
        ClearTables();
        ReleaseShapeGeometry(g);
        // Nothing is kept of a source that cannot be read; a sprite is resolved again next update.
        ReleaseShapeGeometry(sourceGeometry);
        sourceGeometry = nullptr;
        cachedBounds = AABB::zero;
        return;
    }

    primitives.clear();
    totalSize = 0.0f;
    // The number of corners a primitive has, 3 for triangles and 2 for segments. It stays 0 when
    // no submesh is visited, and the samplers use it to choose corners and edge weights.
    primitiveKind = 0;
    const uint32_t vertexCount = g->vertexData.GetVertexCount();
    auto point = [&positions](uint32_t v, float out[3]) { positions.Read(v, out, 12); };
    auto addTriangle = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t k) {
        // Indices past the vertices are unusable data: such primitives are left out.
        if (a >= vertexCount || b >= vertexCount || c >= vertexCount)
            return;
        float pa[3], pb[3], pc[3];
        point(a, pa);
        point(b, pb);
        point(c, pc);
        const float e1[3] = {pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]};
        const float e2[3] = {pc[0] - pa[0], pc[1] - pa[1], pc[2] - pa[2]};
        const float x = e1[1] * e2[2] - e1[2] * e2[1], y = e1[2] * e2[0] - e1[0] * e2[2],
                    z = e1[0] * e2[1] - e1[1] * e2[0];
        // Half the length of the edges' cross product: legs of 3 and 4 at a right angle give 12
        // and an area of 6.
        const float area = 0.5f * std::sqrt(x * x + y * y + z * z);
        // Triangles of zero area are kept. They add nothing to the total, and LocateMeshPrimitive
        // avoids dividing by their size.
        primitives.push_back(ShapePrimitive{area, a, b, c, k});
        totalSize += area;
    };
    auto addSegment = [&](uint32_t a, uint32_t b, uint32_t k) {
        if (a >= vertexCount || b >= vertexCount)
            return;
        float pa[3], pb[3];
        point(a, pa);
        point(b, pb);
        const float d[3] = {pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]};
        const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // The third corner repeats the second, so SampleMeshSurface can fetch three valid corners
        // for segments and triangles alike.
        primitives.push_back(ShapePrimitive{len, a, b, b, k});
        totalSize += len;
    };

    uint32_t ordinal = 0;
    // The ordinal advances for skipped submeshes too, which keeps it in step with the colour list.
    // It starts at 0 even when the range starts at a later submesh; ApplySubMeshColors adds the
    // offset back.
    for (size_t s = firstSub; s < endSub; ++s, ++ordinal)
    {
        const SubMesh& sub = g->subMeshes[s];
        const int32_t topology = sub.topology;
        if (sub.indexCount == 0)
        {
            // Four vertices give three segments. Comparing v + 1 avoids subtracting from an
            // unsigned count that may be zero.
            for (uint32_t v = 0; v + 1 < vertexCount; ++v)
                addSegment(v, v + 1, ordinal);
            primitiveKind = 2;
            continue;
        }
        primitiveKind = topology <= 1 ? 3 : 2;
        // Index data that is missing or of an unknown width makes the submesh empty.
        const size_t width = g->indexFormat == 0 ? 2 : (g->indexFormat == 1 ? 4 : 0);
        // This test covers each index the loops below read, so the index reader needs no check of
        // its own. Six two-byte indices starting at byte 100 need a buffer of at least 112 bytes.
        if (width == 0 || size_t(sub.firstByte) + size_t(sub.indexCount) * width > g->indexBuffer.size())
            continue;
        const uint8_t* base = g->indexBuffer.data() + sub.firstByte;
        // Reads one index widened to 32 bits. The bytes are copied because firstByte need not be
        // aligned to the index width.
        auto index = [base, width](uint32_t i) -> uint32_t {
            if (width == 2)
            {
                uint16_t v;
                std::memcpy(&v, base + size_t(i) * 2, 2);
                return v;
            }
            uint32_t v;
            std::memcpy(&v, base + size_t(i) * 4, 4);
            return v;
        };
        const uint32_t n = sub.indexCount;
        // Indices left over at the end are ignored: eight indices make two triangles.
        if (topology == 0)
            for (uint32_t i = 0; i + 3 <= n; i += 3)
                addTriangle(index(i), index(i + 1), index(i + 2), ordinal);
        else if (topology == 1)
        {
            for (uint32_t i = 0; i + 2 < n; ++i)
            {
                uint32_t a = index(i), b = index(i + 1);
                const uint32_t c = index(i + 2);
                // Repeated indices are the usual way to join strips and cover no area. The
                // position i still advances past them, so the winding of later triangles stays
                // right.
                if (a == b || b == c || a == c)
                    continue;
                // Every second triangle of a strip runs the other way round. Swapping its first
                // two corners restores the order: indices 0, 1, 2, 3 give (0, 1, 2) and (2, 1, 3).
                if (i & 1u)
                    std::swap(a, b);
                addTriangle(a, b, c, ordinal);
            }
        }
        else if (topology == 3)
            for (uint32_t i = 0; i + 2 <= n; i += 2)
                addSegment(index(i), index(i + 1), ordinal);
        else
            for (uint32_t i = 0; i + 1 < n; ++i)
            {
                const uint32_t a = index(i), b = index(i + 1);
                if (a != b)
                    addSegment(a, b, ordinal);
            }
    }

    subMeshColors.clear();
    // One white entry per visited submesh; ApplySubMeshColors replaces them with material colours
    // once the update takes its references.
    subMeshColors.resize_initialized(ordinal, kShapeWhite);

    // Vertex placement chooses by index and never searches by size, so it needs no lookup.
    if (placementMode != kMeshPlacementVertex)
    {
        const size_t count = primitives.size();
        const size_t entries = std::min<size_t>(count, 50);
        coarseLookup.resize_uninitialized(entries);
        const float step = entries > 0 ? totalSize / static_cast<float>(entries) : 0.0f;
        float sum = 0.0f;
        size_t v = 0;
        // Entry i holds the primitive in which i * step falls and the summed size before it, so a
        // search can start nearby. Sizes 1, 2, 3, 4 have a total of 10 and a step of 2.5; the
        // targets 0, 2.5, 5, 7.5 give the entries (0, 0), (1, 1), (3, 2), (6, 3). Because v and
        // sum carry over, the primitives are passed just once.
        for (size_t i = 0; i < entries; ++i)
        {
            const float target = step * static_cast<float>(i);
            while (v < count && sum + primitives[v].size <= target)
                sum += primitives[v++].size;
            coarseLookup[i] = ShapeCoarseEntry{sum, static_cast<uint32_t>(v)};
        }
    }
    ReleaseShapeGeometry(g);
}

// ---- Per-update references ----

void ShapeModule::PrepareForUpdate(int32_t systemInstanceID, const Matrix4x4f& skinningRoot)
{
    // Sources, snapshot and colours must be settled before the references are taken, since taking
    // them fixes the geometry for sampling and copies the material colours into the table.
    ResolveObjects(skinningRoot);
    TakeUpdateReferences(systemInstanceID);
}

void ShapeModule::ResolveObjects(const Matrix4x4f& skinningRoot)
{
    // The mesh comes first because ResolveSkinning makes a snapshot only when cachedMeshID is set.
    ResolveMesh();
    ResolveSkinning(skinningRoot);
    ResolveSprite();
    ResolveTexture();
    ResolveMaterialColors();
}

void ShapeModule::ResolveSkinning(const Matrix4x4f& root)
{
    // One snapshot an update: a step that ended early left its own.
    FreeSkinningSnapshot(skinningSnapshot);
    skinningSnapshot = nullptr;
    if (type != kShapeSkinnedMeshRenderer || cachedMeshID == 0)
        return;
    // The module owns the snapshot until ReleaseUpdateData or the next call here frees it.
    if (SkinnedMeshRenderer* renderer = ShapeLookUpSkinnedRenderer(skinnedMeshRenderer.instanceID))
        skinningSnapshot = CreateSkinningSnapshot(*renderer, root);
}

void ShapeModule::ResolveMaterialColors()
{
    // Cleared before any early return, so colours of a previous renderer cannot linger; submeshes
    // without an entry become white.
    materialColors.clear();
    if (!useMeshColors || (type != kShapeMeshRenderer && type != kShapeSkinnedMeshRenderer))
        return;
    const bool skinned = type == kShapeSkinnedMeshRenderer;
    Object* object = PPtr<Object>::FromInstanceID(skinned ? skinnedMeshRenderer.instanceID : meshRenderer.instanceID);
    if (!object || !(skinned ? object->Is<SkinnedMeshRenderer>() : object->Is<MeshRenderer>()))
        return;
    // The property indices are looked up once and kept for the life of the program.
    static const int32_t colorID = FastPropertyName("_Color").index;
    static const int32_t tintID = FastPropertyName("_TintColor").index;
    const Renderer& renderer = *static_cast<Renderer*>(object);
    for (int32_t j = 0; j < renderer.GetMaterialCount(); ++j)
    {
        // Resolved as any object first: stored data may name an object of another class.
        Object* found = PPtr<Object>::FromInstanceID(renderer.GetMaterial(j));
        Material* material = found && found->Is<Material>() ? static_cast<Material*>(found) : nullptr;
        // Each slot adds an entry, white if its material is missing or has neither property, so
        // that entry j stays matched to submesh j. "_Color" wins when a material has both.
        ColorRGBA32 color = kShapeWhite;
        if (material && material->HasProperty(colorID))
            color = material->GetColor(colorID).ToColorRGBA32();
        else if (material && material->HasProperty(tintID))
            color = material->GetColor(tintID).ToColorRGBA32();
        materialColors.push_back(color);
    }
}

void ShapeModule::ApplySubMeshColors()
{
    // With mesh colours off the table keeps the white it was built with. Switching them off forces
    // a rebuild through tableMeshColors, which removes colours applied earlier.
    if (!useMeshColors || subMeshColors.empty())
        return;
    // Ordinal k is submesh k, or the one submesh of the material index.
    const size_t first = useMeshMaterialIndex ? size_t(std::max(meshMaterialIndex, 0)) : 0;
    // With material index 2 in use, ordinal 0 takes material colour 2. Submeshes beyond the last
    // material turn white.
    for (size_t k = 0; k < subMeshColors.size(); ++k)
        subMeshColors[k] = first + k < materialColors.size() ? materialColors[first + k] : kShapeWhite;
}

void ShapeModule::TakeUpdateReferences(int32_t systemInstanceID)
{
    // A reference still held from an earlier step is kept; taking another would overwrite the
    // pointer and leave one count unreleased.
    if (IsSurfaceShape(type) && !geometryReference)
    {
        // The source can stay the same while these settings change, and SetSource would not run
        // then, so the table is rebuilt here.
        if (sourceGeometry &&
            (tableOneSubMesh != useMeshMaterialIndex || tableMaterialIndex != meshMaterialIndex ||
                tableMeshColors != useMeshColors))
            BuildPrimitiveTable();
        // Tested again because the rebuild can reject the geometry and clear sourceGeometry.
        if (sourceGeometry)
        {
            // This second reference keeps the sampled block alive until ReleaseUpdateData, even if
            // the module's source is replaced in the meantime.
            sourceGeometry->AddRef();
            geometryReference = sourceGeometry;
            ApplySubMeshColors();
        }
        if (totalSize == 0.0f && placementMode != kMeshPlacementVertex)
            LUDEX_LOG_WARNING_OBJECT(systemInstanceID,
                "Particle System is trying to spawn on a mesh with zero surface area");
    }
}

void ShapeModule::ResolveTexture()
{
    // Resolved as any object first: stored data may name an object of another class.
    Object* object = PPtr<Object>::FromInstanceID(texture.GetInstanceID());
    Texture2D* current = object && object->Is<Texture2D>() ? static_cast<Texture2D*>(object) : nullptr;
    // By instance ID: a texture made where a destroyed one was is another texture.
    const int32_t currentID = current ? current->GetInstanceID() : 0;
    if (currentID != cachedTextureID)
    {
        // Stored before the copy is tried, so a texture that cannot be read reports its error once
        // and not on every update.
        cachedTextureID = currentID;
        texturePixels.clear_dealloc();
        textureWidth = textureHeight = 0;
        if (current)
        {
            Texture2D* t = current;
            if (!t->IsReadable())
                LUDEX_LOG_ERROR_OBJECT(t->GetInstanceID(),
                    "Ensure Read/Write is enabled on the Particle System's Texture.");
            const int w = t->GetDataWidth(), h = t->GetDataHeight();
            if (w > 0 && h > 0)
            {
                texturePixels.resize_initialized(size_t(w) * size_t(h));
                // The size stays zero until the pixels have arrived, so a nonzero width and height
                // imply a filled buffer. If the copy fails, the buffer is given back.
                if (t->GetPixels32(0, texturePixels.data(), w * h))
                {
                    textureWidth = w;
                    textureHeight = h;
                }
                else
                    texturePixels.clear_dealloc();
            }
        }
    }
}

void ShapeModule::ReleaseUpdateData()
{
    // Ends what TakeUpdateReferences and ResolveSkinning began. The pointer must be cleared as
    // well, because the next update takes a new reference only when it is null.
    ReleaseShapeGeometry(geometryReference);
    geometryReference = nullptr;
    FreeSkinningSnapshot(skinningSnapshot);
    skinningSnapshot = nullptr;
}

// ---- Sampling ----

void ShapeModule::LocateMeshPrimitive(float t, uint32_t& primitive, float& fraction) const
{
    const size_t primitiveCount = primitives.size();
    // Phases driven by speeds that are not numbers give positions that are not either.
    t = t >= 0.0f ? std::min(t, 1.0f) : 0.0f;
    // Imagine the primitives laid end to end: T is a point on that line, so larger primitives are
    // hit in proportion to their size. S tracks the summed size up to the current one.
    const float T = t * totalSize;
    float S = 0.0f;
    size_t j = 0;
    if (!coarseLookup.empty())
    {
        const size_t n = coarseLookup.size();
        // Rounding to the nearest entry may land before or after T, hence the two walks below. The
        // limit handles t near 1, which would round to n.
        const size_t e = std::min(static_cast<size_t>(std::nearbyint(t * static_cast<float>(n))), n - 1);
        S = coarseLookup[e].cumulativeSize;
        j = coarseLookup[e].firstPrimitive;
    }
    // These values remain when neither walk finds a match, for example when adding the sizes one
    // by one ends just short of T.
    primitive = 0;
    fraction = 0.0f;
    // With sizes 1, 2, 3, 4 and t = 0.45, T is 4.5 and entry 2 starts at S = 3. Adding size 3
    // gives 6, which reaches T, so primitive 2 is found with fraction (4.5 - 3) / 3 = 0.5.
    if (S <= T)
    {
        for (; j < primitiveCount; ++j)
        {
            const float size = primitives[j].size;
            S += size;
            if (T <= S)
            {
                primitive = static_cast<uint32_t>(j);
                fraction = size > 0.0f ? (T - (S - size)) / size : 0.0f;
                return;
            }
        }
    }
    else
    {
        // The entry lies past T, so sizes are taken off again. With four primitives of size 1 and
        // t = 0.4, T is 1.6 and the entry starts at 2; removing primitive 1 gives S = 1 and a
        // fraction of 0.6. The loop form lets the unsigned k stop after 0.
        for (size_t k = j; k-- > 0;)
        {
            const float size = primitives[k].size;
            S -= size;
            if (S < T)
            {
                primitive = static_cast<uint32_t>(k);
                fraction = size > 0.0f ? (T - S) / size : 0.0f;
                return;
            }
        }
    }
}

// Random mode picks a primitive and then one of its corners, regardless of size, so a vertex
// shared by many primitives comes up more often. The other modes walk the vertex buffer in order
// and do not use the table.
template<class Streams, class Lanes>
void ShapeModule::SampleMeshVertices(const Frame& f, size_t index, const Streams& streams, uint32_t vertexCount,
    Lanes& lanes)
{
    const int32_t kind = primitiveKind;
    const int32_t mode = meshSpawn.mode;
    uint32_t v[4];
    if (mode == kMultiModeRandom)
    {
        uint32_t pick[4], corner[4] = {0, 0, 0, 0};
        StepRand4(random, pick);
        // The corner draw happens only when primitives have corners to choose from, so the state
        // of the random generator afterwards depends on the kind.
        if (kind > 0)
            StepRand4(random, corner);
        const ShapePrimitive* p[4];
        for (int lane = 0; lane < 4; ++lane)
        {
            p[lane] = &primitives[pick[lane] % primitives.size()];
            // The lower limit of 1 avoids a modulo by zero. Segments yield 0 or 1, so their
            // repeated third corner is not chosen.
            const uint32_t c = corner[lane] % static_cast<uint32_t>(std::max(kind, 1));
            v[lane] = c == 0 ? p[lane]->a : (c == 1 ? p[lane]->b : p[lane]->c);
        }
        streams.FetchMeshVertices(v, lanes.vertex);
        // A colour stream in the mesh takes precedence over the submesh colour. If neither exists,
        // the fetched vertex colour is the white default.
        for (int lane = 0; lane < 4; ++lane)
            lanes.color[lane] = streams.color.Present() || p[lane]->subMesh >= subMeshColors.size()
                ? lanes.vertex[lane].color
                : subMeshColors[p[lane]->subMesh];
        return;
    }
    for (int lane = 0; lane < 4; ++lane)
    {
        // A running number that continues from the particles emitted before this batch, so the
        // walk over the vertices does not restart with each batch.
        const uint32_t k = emittedParticleCount + static_cast<uint32_t>(index - f.first + size_t(lane));
        if (mode == kMultiModeLoop)
            v[lane] = k % vertexCount;
        else
        {
            // The walk goes forth and back over twice the vertex count: four vertices give 0, 1,
            // 2, 3, 3, 2, 1, 0. The period is computed in 64 bits because doubling the count could
            // overflow 32.
            const uint32_t m = static_cast<uint32_t>(uint64_t(k) % (2ull * vertexCount));
            v[lane] = m < vertexCount ? m : 2u * vertexCount - 1u - m;
        }
    }
    streams.FetchMeshVertices(v, lanes.vertex);
    // A vertex reached in order belongs to no particular primitive, so no submesh colour applies
    // here.
    for (int lane = 0; lane < 4; ++lane)
        lanes.color[lane] = lanes.vertex[lane].color;
}

// In random mode t comes in holding random numbers and is only snapped to steps; in the other
// modes it is pure output.
void ShapeModule::MeshEdgePositions(const Frame& f, size_t index, float t[4]) const
{
    const int32_t mode = meshSpawn.mode;
    const float spread = meshSpawn.spread;
    for (int lane = 0; lane < 4; ++lane)
    {
        // A spread of 0.25 turns 0.6 into 0.5. Zero spread means no steps and must be kept out of
        // the division.
        if (mode == kMultiModeRandom)
            t[lane] = spread > 0.0f ? spread * std::floor(t[lane] / spread) : t[lane];
        else
        {
            const size_t i = index + size_t(lane);
            // Spreads the particles of one update along the phase travelled in it: an emit
            // fraction of 0 gives the current phase, 1 the previous one.
            float L = meshSpawnPhase + f.EmitFraction(i) * (previousMeshSpawnPhase - meshSpawnPhase);
            if (spread > 0.0f)
                L = spread * std::floor(L / spread);
            if (mode == kMultiModeLoop)
            {
                // Keeps the fractional part and lifts negative phases into range: 2.3 becomes 0.3
                // and -0.3 becomes 0.7.
                const float g0 = L - std::trunc(L);
                t[lane] = g0 < 0.0f ? g0 + 1.0f : g0;
            }
            else
            {
                // Folds the phase with a period of 2, so 1.25 runs back to about 0.75. The small
                // amount taken off keeps a phase of exactly 1 just below 1; otherwise the floor
                // below would send it to 0, the opposite end.
                float fold = std::fabs(L - 2.0f * std::trunc(L / 2.0f));
                if (fold >= 1.0f)
                    fold = 2.0f - fold - 0.000001f;
                t[lane] = fold - std::floor(fold);
            }
        }
    }
}

template<class Streams, class Lanes>
void ShapeModule::SampleMeshSurface(const Frame& f, size_t index, const Streams& streams, Lanes& lanes)
{
    const int32_t kind = primitiveKind;
    float t[4];
    // Edge placement in an ordered mode draws no random numbers, since MeshEdgePositions
    // overwrites t without reading it.
    if (placementMode == kMeshPlacementTriangle || meshSpawn.mode == kMultiModeRandom)
        UnitRand4(random, t);
    if (placementMode == kMeshPlacementEdge)
        MeshEdgePositions(f, index, t);
    uint32_t A[4], B[4];
    if (placementMode == kMeshPlacementTriangle)
    {
        // Two more numbers per particle place it inside its triangle. The order of the draws is
        // part of the result: swapping them changes the positions that a given random state
        // produces.
        StepRand4(random, A);
        StepRand4(random, B);
    }
    const ShapePrimitive* p[4];
    float laneWeights[4][3];
    for (int lane = 0; lane < 4; ++lane)
    {
        uint32_t primitive;
        float fraction;
        LocateMeshPrimitive(t[lane], primitive, fraction);
        p[lane] = &primitives[primitive];
        float* weights = laneWeights[lane];
        if (placementMode == kMeshPlacementEdge)
        {
            // For a triangle, o runs from 0 to 3 around a, b, c and back to a, each edge taking a
            // third whatever its length. At o = 1.5 the weights are 0, 0.5, 0.5, the middle of
            // edge bc. For a segment o stays within 0 to 1, so the third weight is 0.
            const float o = kind == 3 ? fraction * 3.0f : fraction;
            weights[0] = ShapeClamp01(1.0f - o) + ShapeClamp01(o - 2.0f);
            weights[1] = ShapeClamp01(o) - ShapeClamp01(o - 1.0f);
            weights[2] = ShapeClamp01(o - 1.0f) - ShapeClamp01(o - 2.0f);
        }
        else
        {
            float u = Rand::GetFloatFromInt(A[lane]), v = Rand::GetFloatFromInt(B[lane]);
            // Pairs beyond the diagonal of the unit square are mirrored back into the triangle,
            // which keeps the spread even: 0.8 and 0.6 become 0.2 and 0.4, leaving 0.4 for the
            // third corner.
            if (u + v > 1.0f)
            {
                u = 1.0f - u;
                v = 1.0f - v;
            }
            weights[0] = u;
            weights[1] = v;
            weights[2] = 1.0f - u - v;
        }
    }
    // Three fetches of four: the corners a, b and c of each particle's primitive.
    ShapeMeshVertex corners[3][4];
    uint32_t cornerIndices[3][4];
    // Indices are regrouped by corner so that each fetch handles the same corner of all four
    // particles.
    for (int lane = 0; lane < 4; ++lane)
    {
        cornerIndices[0][lane] = p[lane]->a;
        cornerIndices[1][lane] = p[lane]->b;
        cornerIndices[2][lane] = p[lane]->c;
    }
    for (int k = 0; k < 3; ++k)
        streams.FetchMeshVertices(cornerIndices[k], corners[k]);
    for (int lane = 0; lane < 4; ++lane)
    {
        const float* w = laneWeights[lane];
        const ShapeMeshVertex corner[3] = {corners[0][lane], corners[1][lane], corners[2][lane]};
        ShapeMeshVertex& r = lanes.vertex[lane];
        for (int c = 0; c < 3; ++c)
        {
            r.position[c] = w[0] * corner[0].position[c] + w[1] * corner[1].position[c] + w[2] * corner[2].position[c];
            r.normal[c] = w[0] * corner[0].normal[c] + w[1] * corner[1].normal[c] + w[2] * corner[2].normal[c];
        }
        for (int c = 0; c < 2; ++c)
            r.uv[c] = w[0] * corner[0].uv[c] + w[1] * corner[1].uv[c] + w[2] * corner[2].uv[c];
        // The corners are blended only when the mesh has colours; otherwise the whole primitive
        // takes the one colour of its submesh.
        if (streams.color.Present())
        {
            const ColorRGBA32 cs[3] = {corner[0].color, corner[1].color, corner[2].color};
            lanes.color[lane] = ShapeBlendColors(cs, w, 3);
        }
        else
            lanes.color[lane] = p[lane]->subMesh < subMeshColors.size() ? subMeshColors[p[lane]->subMesh] : kShapeWhite;
    }
}

template<class Lanes>
void ShapeModule::FinishMeshParticles(const Frame& f, size_t index, Lanes& lanes, bool textured)
{
    ParticleSystemParticles& ps = *f.ps;
    if (textured)
    {
        float u[4], v[4];
        for (int lane = 0; lane < 4; ++lane)
        {
            // The scaling keeps a coordinate of exactly 1 at 0.9999 instead of letting it wrap to
            // 0. Removing the floor then repeats the texture: -0.25 ends at about 0.75.
            u[lane] = lanes.vertex[lane].uv[0] * 0.9999f;
            v[lane] = lanes.vertex[lane].uv[1] * 0.9999f;
            u[lane] -= std::floor(u[lane]);
            v[lane] -= std::floor(v[lane]);
        }
        ColorRGBA32 texel[4];
        f.sampler.Sample(u, v, texel);
        // The texture tints the mesh colour, alpha included, so a transparent texel can remove a
        // particle further down.
        for (int lane = 0; lane < 4; ++lane)
            for (int ch = 0; ch < 4; ++ch)
                lanes.color[lane][ch] = ShapeMeshMulByte(lanes.color[lane][ch], texel[lane][ch]);
    }
    // Component first and lane second, the layout FinishParticles takes. The normal serves as
    // direction, and the offset moves the start point along it.
    float P[3][4], D[3][4];
    for (int lane = 0; lane < 4; ++lane)
        for (int c = 0; c < 3; ++c)
        {
            D[c][lane] = lanes.vertex[lane].normal[c];
            P[c][lane] = lanes.vertex[lane].position[c] + lanes.vertex[lane].normal[c] * meshNormalOffset;
        }
    FinishParticles(f, index, P, D, randomDirectionAmount, f.computeAxis);
    for (int lane = 0; lane < 4; ++lane)
    {
        uint32_t& packed = ps.color.data()[index + size_t(lane)];
        // The colour already stored for the particle is multiplied, not replaced, so what earlier
        // steps put there still counts.
        ColorRGBA32 c = UnpackParticleColor32(packed);
        for (int ch = 0; ch < 4; ++ch)
            c[ch] = ShapeMeshMulByte(c[ch], lanes.color[lane][ch]);
        packed = PackParticleColor32(c);
        // A particle that ends up fully transparent has its age set just past 100 percent, the end
        // of its life.
        if (c.a == 0)
            ps.agePercent.data()[index + size_t(lane)] = 100.00001f;
    }
}

void ShapeModule::SampleMesh(const Frame& f)
{
    // Reads the reference taken for this update, not sourceGeometry, so TakeUpdateReferences must
    // have succeeded before this runs.
    const SharedMeshData& g = *geometryReference;
    ShapeMeshStreams streams;
    streams.position = ShapeStreamReader::For(g, kVertexPosition, 3);
    if (!streams.position.Present())
        return;
    streams.normal = ShapeStreamReader::For(g, kVertexNormal, 3);
    streams.floatColors = g.vertexData.GetChannel(kVertexColor).format == kVertexFormatFloat32;
    // With mesh colours off the reader stays absent, and the samplers fall back to the submesh
    // colours, which are then white.
    if (useMeshColors)
        streams.color = ShapeStreamReader::For(g, kVertexColor, 4);
    const bool textured = f.sampler.Active();
    if (textured)
        streams.uv = ShapeStreamReader::For(g, kVertexTexCoord0 + textureUVChannel, 2);
    const uint32_t vertexCount = g.vertexData.GetVertexCount();
    // Ordered vertex placement divides by the vertex count, so it must not be zero here.
    if (placementMode < 0 || placementMode > 2 || vertexCount == 0)
        return;
    // The snapshot's weights belong to the geometry block it was made with.
    if (type == kShapeSkinnedMeshRenderer && skinningSnapshot != nullptr &&
        skinningSnapshot->record->sharedMeshData == geometryReference)
        streams.skinning = skinningSnapshot;

    // Particles are written in whole groups of four. From 0 to a count of 6 the second group also
    // writes slots 6 and 7, so the particle arrays need room up to the end of the last group.
    for (size_t j = f.first; j < f.count; j += 4)
    {
        ShapeMeshLanes lanes;
        if (placementMode == kMeshPlacementVertex)
            SampleMeshVertices(f, j, streams, vertexCount, lanes);
        else
            SampleMeshSurface(f, j, streams, lanes);
        FinishMeshParticles(f, j, lanes, textured);
    }
}
