/*
 * Keeps a text's quads in plain arrays of equal vertex length plus an index array, and copies them
 * into one engine mesh on demand. Create allocates everything anew; ResizeBuffers keeps what was
 * written and sets up the added quads only. The quad count is clamped in both, so indices always
 * match the arrays. Positions, normals and tangents are uploaded together, whereas UVs and colours
 * reach the mesh here in MoveTo alone. Unused quads are not removed but collapsed by zeroing their
 * positions, so the index array can stay as it is.
 */
#include "Managed/Fontrix/FontrixMeshInfo.h"

#include <algorithm>

namespace Fontrix
{
    namespace
    {
        using LudexEngine::Vector3;

        // Gives 16383 flat quads, or 8191 volumetric ones (65528 vertices), so every vertex index
        // fits in 16 bits.
        constexpr int32_t kMaxVertices = 65532;
        // Offsets from a quad's first vertex: two triangles sharing the diagonal 0-2, or twelve
        // over the eight corners of a box.
        constexpr int32_t kFlatPattern[6] = {0, 1, 2, 2, 3, 0};
        constexpr int32_t kVolumetricPattern[36] = {0, 1, 2, 2, 3, 0, 4, 5, 1, 1, 0, 4, 3, 2, 6, 6, 7, 3, 1, 5, 6, 6, 2,
            1, 4, 0, 3, 3, 7, 4, 7, 6, 5, 5, 4, 7};

        template<typename T>
        void Resize(ostrel::Ref<ostrel::Array<T>>& array, int32_t length)
        {
            // A new array is made even at an unchanged length, so a reference to the old one no
            // longer sees later writes. Shrinking cuts the tail off.
            auto* grown = ostrel::Array<T>::New(length);
            if (array.Get() != nullptr)
                std::copy_n(array->Data(), std::min<int64_t>(array->Length(), length), grown->Data());
            array = grown;
        }
    }

    void FNX_MeshInfo::SizeArrays(int32_t vertexTotal, int32_t indexTotal)
    {
        Resize(vertices, vertexTotal);
        Resize(normals, vertexTotal);
        Resize(tangents, vertexTotal);
        Resize(uv0, vertexTotal);
        Resize(uv2, vertexTotal);
        Resize(colors, vertexTotal);
        Resize(triangles, indexTotal);
    }

    void FNX_MeshInfo::SetUpQuads(int32_t first, int32_t last, int32_t verticesPerQuad)
    {
        const int32_t* pattern = verticesPerQuad == 8 ? kVolumetricPattern : kFlatPattern;
        const int32_t indicesPerQuad = verticesPerQuad == 8 ? 36 : 6;
        for (int32_t quad = first; quad < last; ++quad)
        {
            // Flat quad 2 starts at vertex 8 and fills indices 12 to 17 with 8, 9, 10, 10, 11, 8.
            const int32_t v = quad * verticesPerQuad;
            for (int32_t k = 0; k < verticesPerQuad; ++k)
            {
                (*normals)[v + k] = s_DefaultNormal;
                (*tangents)[v + k] = s_DefaultTangent;
            }
            for (int32_t k = 0; k < indicesPerQuad; ++k)
                (*triangles)[quad * indicesPerQuad + k] = v + pattern[k];
        }
    }

    void FNX_MeshInfo::UploadVertices()
    {
        mesh->set_vertices(vertices);
        mesh->set_normals(normals);
        mesh->set_tangents(tangents);
    }

    void FNX_MeshInfo::Create(LudexEngine::Mesh* target, int32_t quadCount, bool volumetric)
    {
        const int32_t perQuad = volumetric ? 8 : 4;
        const int32_t quads = std::clamp(quadCount, 0, kMaxVertices / perQuad);
        // A destroyed mesh counts as none.
        if (LudexEngine::Object::op_Implicit(target))
            target->Clear(true);
        else
            target = ostrel::New<LudexEngine::Mesh>();
        mesh = target;
        vertexCount = 0;
        // Dropped first, since SizeArrays would otherwise carry the previous contents over.
        vertices = normals = nullptr;
        tangents = nullptr;
        uv0 = uv2 = nullptr;
        colors = nullptr;
        triangles = nullptr;
        SizeArrays(quads * perQuad, quads * (volumetric ? 36 : 6));
        std::fill_n(colors->Data(), colors->Length(), s_DefaultColor);
        SetUpQuads(0, quads, perQuad);
        UploadVertices();
        mesh->set_triangles(triangles);
        mesh->set_bounds(DefaultBounds());
    }

    void FNX_MeshInfo::MoveTo(LudexEngine::Mesh* target)
    {
        mesh = target;
        UploadVertices();
        mesh->set_uv(uv0);
        mesh->set_uv2(uv2);
        mesh->set_colors32(colors);
        mesh->set_triangles(triangles);
    }

    void FNX_MeshInfo::ResizeBuffers(int32_t quadCount, bool volumetric)
    {
        const int32_t perQuad = volumetric ? 8 : 4;
        const int32_t quads = std::clamp(quadCount, 0, kMaxVertices / perQuad);
        // The old quad count is derived from the array length, so the volumetric flag must be the
        // one the buffers were made with: 64 vertices are 16 flat quads.
        const int32_t previous = vertices.Get() == nullptr ? 0 : int32_t(vertices->Length()) / perQuad;
        SizeArrays(quads * perQuad, quads * (volumetric ? 36 : 6));
        if (quads > previous)
            SetUpQuads(previous, quads, perQuad);
        // A destroyed mesh is left alone: the buffers move whole to the one made after it.
        if (!LudexEngine::Object::op_Implicit(mesh))
            return;
        // When growing, vertices go first, because the new indices point at vertices the mesh does
        // not have yet.
        if (quads > previous)
        {
            UploadVertices();
            mesh->set_triangles(triangles);
            return;
        }
        // Indices first, so that the mesh never holds indices past its vertices.
        mesh->set_triangles(triangles);
        UploadVertices();
    }

    void FNX_MeshInfo::ClearVertices(bool upload)
    {
        if (vertices.Get() != nullptr)
        {
            // With all corners at one point the triangles cover no area, so nothing is drawn
            // although the indices remain.
            std::fill_n(vertices->Data(), vertices->Length(), Vector3{0, 0, 0});
            vertexCount = 0;
        }
        const bool haveMesh = LudexEngine::Object::op_Implicit(mesh);
        if (upload && haveMesh)
            mesh->set_vertices(vertices);
        if (haveMesh)
            mesh->set_bounds(DefaultBounds());
    }

    // Clears what a longer earlier text left behind: with 12 of 32 vertices written, 12 to 31
    // become zero. Nothing is uploaded.
    void FNX_MeshInfo::ZeroVerticesFrom()
    {
        const int64_t length = vertices->Length();
        if (vertexCount < length)
            std::fill(vertices->Data() + std::max(vertexCount, 0), vertices->Data() + length, Vector3{0, 0, 0});
    }

    void FNX_MeshInfo::ZeroVerticesFrom(int32_t first, bool upload)
    {
        const int64_t length = vertices->Length();
        if (first < length)
            std::fill(vertices->Data() + std::max(first, 0), vertices->Data() + length, Vector3{0, 0, 0});
        if (upload && LudexEngine::Object::op_Implicit(mesh))
            mesh->set_vertices(vertices);
    }

    void FNX_MeshInfo::SortQuads(int32_t order)
    {
        const int32_t quads = vertexCount / 4;
        if (order != 1 || quads < 1)
            return;
        // Indices stay fixed, so moving vertex data changes the drawing order. Of five quads, 0
        // and 4 then 1 and 3 trade places, and 2 stays.
        for (int32_t i = 0; i < quads / 2; ++i)
            SwapQuads(i * 4, (quads - 1 - i) * 4);
    }

    // Takes first-vertex indices, not quad numbers. Normals and tangents stay put, as SetUpQuads
    // gives them the same values in every quad.
    void FNX_MeshInfo::SwapQuads(int32_t a, int32_t b)
    {
        for (int32_t k = 0; k < 4; ++k)
        {
            std::swap((*vertices)[a + k], (*vertices)[b + k]);
            std::swap((*uv0)[a + k], (*uv0)[b + k]);
            std::swap((*uv2)[a + k], (*uv2)[b + k]);
            std::swap((*colors)[a + k], (*colors)[b + k]);
        }
    }
}

// clang-format off
OSTREL_CLASS(Fontrix::FNX_MathUtilities, System::Object, Sealed)
{
    OSTREL_METHODS(Approximately)
}

OSTREL_STRUCT(Fontrix::FNX_MeshInfo)
{
    OSTREL_FIELDS(mesh, vertexCount, vertices, normals, tangents, uv0, uv2, colors, triangles)
    OSTREL_OVERLOAD(Create, void(LudexEngine::Mesh*, int32_t))
    OSTREL_OVERLOAD(Create, void(LudexEngine::Mesh*, int32_t, bool))
    OSTREL_OVERLOAD(ResizeBuffers, void(int32_t))
    OSTREL_OVERLOAD(ResizeBuffers, void(int32_t, bool))
    OSTREL_METHODS(ClearVertices)
    OSTREL_OVERLOAD(ZeroVerticesFrom, void())
    OSTREL_OVERLOAD(ZeroVerticesFrom, void(int32_t, bool))
    OSTREL_METHODS(SortQuads, SwapQuads)
}
// clang-format on
