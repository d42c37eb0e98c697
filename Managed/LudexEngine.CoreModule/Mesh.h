// LudexEngine.Mesh: a mesh that scripts fill channel by channel (the lists' backing arrays cross
// to the engine without a copy) and read back as arrays.
#pragma once

#include "Managed/LudexEngine.CoreModule/Color.h"
#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.CoreModule/Vector.h"

namespace LudexEngine
{
    struct Mesh : Object
    {
        template<typename T>
        using List = System::Collections::Generic::List<T>;

        void _ctor();

        bool get_canAccess();
        int32_t get_vertexCount();
        void SetVertices(List<Vector3>* inVertices);
        void SetNormals(List<Vector3>* inNormals);
        void SetTangents(List<Vector4>* inTangents);
        void SetColors(List<Color32>* inColors);
        // Index 0 to 3; another index logs an error and writes nothing.
        void SetUVs(int32_t channel, List<Vector2>* uvs);
        void SetTriangles(List<int32_t>* triangles, int32_t submesh);
        void Clear(bool keepVertexLayout);
        void Clear() { Clear(true); }
        void RecalculateBounds();
        void SetListForChannel(int32_t channel, int32_t format, int32_t dimension, System::Object* items,
            int32_t count);

        // Copies of the mesh's channels; an empty array for a channel the mesh does not have.
        ostrel::Array<Vector3>* get_vertices();
        ostrel::Array<Vector3>* get_normals();
        ostrel::Array<Vector4>* get_tangents();
        ostrel::Array<Vector2>* get_uv();
        ostrel::Array<Vector2>* get_uv2();
        ostrel::Array<Vector2>* get_uv3();
        ostrel::Array<Vector2>* get_uv4();
        ostrel::Array<Color32>* get_colors32();
        // A copy of the sub-mesh's indices.
        ostrel::Array<int32_t>* GetIndices(int32_t submesh);
        bool HasChannel(int32_t channel);
        template<typename T>
        ostrel::Array<T>* GetAllocArrayFromChannel(int32_t channel, int32_t format, int32_t dimension);
    };
}
