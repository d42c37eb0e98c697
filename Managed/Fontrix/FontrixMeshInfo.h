// "Fontrix.dll", namespace Fontrix: the vertex buffers of one material of a text, preallocated in
// whole quads and uploaded to one engine mesh.
#pragma once

#include "Managed/LudexEngine.CoreModule/Mesh.h"

namespace Fontrix
{
    struct FNX_MathUtilities : System::Object
    {
        static constexpr LudexEngine::Vector2 largePositiveVector2{32767.0f, 32767.0f};
        static constexpr LudexEngine::Vector2 largeNegativeVector2{-32767.0f, -32767.0f};

        // Within 0.0001 of each other, strictly.
        static bool Approximately(float a, float b) { return a < b + 0.0001f && b - 0.0001f < a; }
    };

    struct FNX_MeshInfo
    {
        static constexpr LudexEngine::Color32 s_DefaultColor{255, 255, 255, 255};
        static constexpr LudexEngine::Vector3 s_DefaultNormal{0.0f, 0.0f, -1.0f};
        static constexpr LudexEngine::Vector4 s_DefaultTangent{-1.0f, 0.0f, 0.0f, 1.0f};

        ostrel::Ref<LudexEngine::Mesh> mesh;
        int32_t vertexCount;
        ostrel::Ref<ostrel::Array<LudexEngine::Vector3>> vertices;
        ostrel::Ref<ostrel::Array<LudexEngine::Vector3>> normals;
        ostrel::Ref<ostrel::Array<LudexEngine::Vector4>> tangents;
        ostrel::Ref<ostrel::Array<LudexEngine::Vector2>> uv0;
        ostrel::Ref<ostrel::Array<LudexEngine::Vector2>> uv2;
        ostrel::Ref<ostrel::Array<LudexEngine::Color32>> colors;
        ostrel::Ref<ostrel::Array<int32_t>> triangles;

        static LudexEngine::Bounds DefaultBounds() { return LudexEngine::Bounds{{0, 0, 0}, {0, 0, 0}}; }

        // Buffers for the quads on the mesh (cleared), or on a new mesh when none is given.
        void Create(LudexEngine::Mesh* target, int32_t quadCount) { Create(target, quadCount, false); }
        void Create(LudexEngine::Mesh* target, int32_t quadCount, bool volumetric);
        // The buffers, indices included, uploaded whole into another mesh, which they use from then on.
        void MoveTo(LudexEngine::Mesh* target);
        void ResizeBuffers(int32_t quadCount) { ResizeBuffers(quadCount, false); }
        void ResizeBuffers(int32_t quadCount, bool volumetric);
        void ClearVertices(bool upload);
        void ZeroVerticesFrom();
        void ZeroVerticesFrom(int32_t first, bool upload);
        // Order 1 reverses the drawing order of the written quads.
        void SortQuads(int32_t order);
        void SwapQuads(int32_t a, int32_t b);

    private:
        // Normals, tangents and the index pattern of quads first .. last - 1.
        void SetUpQuads(int32_t first, int32_t last, int32_t verticesPerQuad);
        void UploadVertices();
        // The vertex arrays at the length, keeping their contents.
        void SizeArrays(int32_t vertexTotal, int32_t indexTotal);
    };
}
