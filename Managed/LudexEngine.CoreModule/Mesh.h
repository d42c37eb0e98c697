// LudexEngine.Mesh: a mesh that scripts fill channel by channel (the lists' backing arrays cross
// to the engine without a copy) and read back as arrays, while the mesh is readable; and the
// mesh filter and mesh renderer components.
#pragma once

#include "Managed/LudexEngine.CoreModule/Color.h"
#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.CoreModule/Rect.h"
#include "Managed/LudexEngine.CoreModule/Renderer.h"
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
        int32_t get_subMeshCount();
        Bounds get_bounds();
        void set_bounds(Bounds value);
        void SetVertices(List<Vector3>* inVertices);
        void SetNormals(List<Vector3>* inNormals);
        void SetTangents(List<Vector4>* inTangents);
        void SetColors(List<Color32>* inColors);
        // Index 0 to 7; another index logs an error and writes nothing.
        // Two, three or four components a vertex.
        void SetUVs(int32_t channel, List<Vector2>* uvs);
        void SetUVs(int32_t channel, List<Vector3>* uvs);
        void SetUVs(int32_t channel, List<Vector4>* uvs);
        void set_vertices(ostrel::Array<Vector3>* value);
        void set_normals(ostrel::Array<Vector3>* value);
        void set_tangents(ostrel::Array<Vector4>* value);
        void set_uv(ostrel::Array<Vector2>* value);
        void set_uv2(ostrel::Array<Vector2>* value);
        void set_colors32(ostrel::Array<Color32>* value);
        // The whole mesh becomes one sub-mesh of these triangles.
        void set_triangles(ostrel::Array<int32_t>* triangles);
        // Sub-mesh 0 to subMeshCount - 1; another one logs an error and changes nothing.
        void SetTriangles(List<int32_t>* triangles, int32_t submesh, bool calculateBounds, int32_t baseVertex);
        void SetTriangles(List<int32_t>* triangles, int32_t submesh) { SetTriangles(triangles, submesh, true, 0); }
        void Clear(bool keepVertexLayout);
        void Clear() { Clear(true); }
        void RecalculateBounds();
        void MarkDynamic();
        void SetListForChannel(int32_t channel, int32_t format, int32_t dimension, System::Object* items,
            int32_t count);
        // Texture coordinate set 0 to 7 (another logs an error) of `dimension` floats a vertex.
        void SetUVList(int32_t channel, int32_t dimension, System::Object* items, int32_t count);
        // Channel 0 and 1: 3, 2 and 3: 4, texture coordinates: 2; another channel raises ArgumentException.
        static int32_t DefaultDimensionForChannel(int32_t channel);
        // Texture coordinate set 0 to 7 to its channel; another index raises ArgumentException.
        static int32_t GetUVChannel(int32_t uvIndex);

        // Copies of the mesh's channels; an empty array for a channel the mesh does not have.
        ostrel::Array<Vector3>* get_vertices();
        ostrel::Array<Vector3>* get_normals();
        ostrel::Array<Vector4>* get_tangents();
        ostrel::Array<Vector2>* get_uv();
        ostrel::Array<Vector2>* get_uv2();
        ostrel::Array<Vector2>* get_uv3();
        ostrel::Array<Vector2>* get_uv4();
        ostrel::Array<Color32>* get_colors32();
        // A copy of the sub-mesh's indices (empty, with an error, for a sub-mesh out of range).
        ostrel::Array<int32_t>* GetIndices(int32_t submesh, bool applyBaseVertex);
        ostrel::Array<int32_t>* GetIndices(int32_t submesh) { return GetIndices(submesh, true); }
        bool HasChannel(int32_t channel);
        // Readable and the sub-mesh in range, else false with an error (triangles or indices named).
        bool CheckCanAccessSubmesh(int32_t submesh, bool errorAboutTriangles);
        void PrintErrorCantAccessIndices();
        template<typename T>
        ostrel::Array<T>* GetAllocArrayFromChannel(int32_t channel, int32_t format, int32_t dimension);
        template<typename T>
        void SetArrayForChannel(int32_t channel, int32_t format, int32_t dimension, ostrel::Array<T>* values);
    };

    struct MeshFilter : Component
    {
        void _ctor() {}

        Mesh* get_sharedMesh();
        void set_sharedMesh(Mesh* value);
        // The filter's own copy of its shared mesh, made on first access.
        Mesh* get_mesh();
        void set_mesh(Mesh* value);
        static void DontStripMeshFilter() {}
    };

    struct MeshRenderer : Renderer
    {
        void _ctor() {}

        static void DontStripMeshRenderer() {}
    };
}
