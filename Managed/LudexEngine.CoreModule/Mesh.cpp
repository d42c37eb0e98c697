#include "Managed/LudexEngine.CoreModule/Mesh.h"

#include "Managed/LudexEngine.CoreModule/Logging.h"

namespace LudexEngine
{
    namespace
    {
        OSTREL_ICALL(s_MeshCreate, "LudexEngine.Mesh::Internal_Create(LudexEngine.Mesh)", void(Mesh*))
        OSTREL_ICALL(s_MeshCanAccess, "LudexEngine.Mesh::get_canAccess()", uint8_t(Mesh*))
        OSTREL_ICALL(s_MeshVertexCount, "LudexEngine.Mesh::get_vertexCount()", int32_t(Mesh*))
        OSTREL_ICALL(s_MeshSetArray,
            "LudexEngine.Mesh::SetArrayForChannelImpl(LudexEngine.Rendering.VertexAttribute,"
            "LudexEngine.Mesh/InternalVertexChannelType,System.Int32,System.Array,System.Int32)",
            void(Mesh*, int32_t, int32_t, int32_t, System::Object*, int32_t))
        OSTREL_ICALL(s_MeshSetIndices,
            "LudexEngine.Mesh::SetIndicesImpl(System.Int32,LudexEngine.MeshTopology,System.Array,System.Int32,"
            "System.Boolean,System.Int32)",
            void(Mesh*, int32_t, int32_t, System::Object*, int32_t, uint8_t, int32_t))
        OSTREL_ICALL(s_MeshClear, "LudexEngine.Mesh::ClearImpl(System.Boolean)", void(Mesh*, uint8_t))
        OSTREL_ICALL(s_MeshRecalculateBounds, "LudexEngine.Mesh::RecalculateBoundsImpl()", void(Mesh*))
        OSTREL_ICALL(s_MeshHasChannel, "LudexEngine.Mesh::HasChannel(LudexEngine.Rendering.VertexAttribute)",
            uint8_t(Mesh*, int32_t))
        OSTREL_ICALL(s_MeshGetArray,
            "LudexEngine.Mesh::GetAllocArrayFromChannelImpl(LudexEngine.Rendering.VertexAttribute,"
            "LudexEngine.Mesh/InternalVertexChannelType,System.Int32)",
            System::Object*(Mesh*, int32_t, int32_t, int32_t))
        OSTREL_ICALL(s_MeshGetIndices, "LudexEngine.Mesh::GetIndicesImpl(System.Int32,System.Boolean)",
            System::Object*(Mesh*, int32_t, uint8_t))

        constexpr int32_t kFloat = 0;
        constexpr int32_t kColor = 2;

        template<typename T>
        System::Object* ItemsOf(System::Collections::Generic::List<T>* list)
        {
            return list != nullptr ? static_cast<System::Object*>(list->_items.Get()) : nullptr;
        }
        template<typename T>
        int32_t CountOf(System::Collections::Generic::List<T>* list)
        {
            return list != nullptr ? list->_size : 0;
        }
    }

    void Mesh::_ctor()
    {
        s_MeshCreate(this);
    }

    bool Mesh::get_canAccess()
    {
        return s_MeshCanAccess(this) != 0;
    }

    int32_t Mesh::get_vertexCount()
    {
        return s_MeshVertexCount(this);
    }

    void Mesh::SetListForChannel(int32_t channel, int32_t format, int32_t dimension, System::Object* items,
        int32_t count)
    {
        s_MeshSetArray(this, channel, format, dimension, items, count);
    }

    void Mesh::SetVertices(List<Vector3>* inVertices)
    {
        SetListForChannel(0, kFloat, 3, ItemsOf(inVertices), CountOf(inVertices));
    }
    void Mesh::SetNormals(List<Vector3>* inNormals)
    {
        SetListForChannel(1, kFloat, 3, ItemsOf(inNormals), CountOf(inNormals));
    }
    void Mesh::SetTangents(List<Vector4>* inTangents)
    {
        SetListForChannel(2, kFloat, 4, ItemsOf(inTangents), CountOf(inTangents));
    }
    void Mesh::SetColors(List<Color32>* inColors)
    {
        SetListForChannel(3, kColor, 4, ItemsOf(inColors), CountOf(inColors));
    }
    void Mesh::SetUVs(int32_t channel, List<Vector2>* uvs)
    {
        if (uint32_t(channel) > 3u)
        {
            Debug::LogError(ostrel::NewString("The uv index is invalid. Use a value between 0 and 3."));
            return;
        }
        SetListForChannel(4 + channel, kFloat, 2, ItemsOf(uvs), CountOf(uvs));
    }
    void Mesh::SetTriangles(List<int32_t>* triangles, int32_t submesh)
    {
        s_MeshSetIndices(this, submesh, 0, ItemsOf(triangles), CountOf(triangles), 1, 0);
    }
    bool Mesh::HasChannel(int32_t channel)
    {
        return s_MeshHasChannel(this, channel) != 0;
    }
    template<typename T>
    ostrel::Array<T>* Mesh::GetAllocArrayFromChannel(int32_t channel, int32_t format, int32_t dimension)
    {
        if (get_canAccess() && HasChannel(channel))
            return static_cast<ostrel::Array<T>*>(s_MeshGetArray(this, channel, format, dimension));
        return ostrel::Array<T>::New(0);
    }
    ostrel::Array<Vector3>* Mesh::get_vertices()
    {
        return GetAllocArrayFromChannel<Vector3>(0, kFloat, 3);
    }
    ostrel::Array<Vector3>* Mesh::get_normals()
    {
        return GetAllocArrayFromChannel<Vector3>(1, kFloat, 3);
    }
    ostrel::Array<Vector4>* Mesh::get_tangents()
    {
        return GetAllocArrayFromChannel<Vector4>(2, kFloat, 4);
    }
    ostrel::Array<Color32>* Mesh::get_colors32()
    {
        return GetAllocArrayFromChannel<Color32>(3, kColor, 4);
    }
    ostrel::Array<Vector2>* Mesh::get_uv()
    {
        return GetAllocArrayFromChannel<Vector2>(4, kFloat, 2);
    }
    ostrel::Array<Vector2>* Mesh::get_uv2()
    {
        return GetAllocArrayFromChannel<Vector2>(5, kFloat, 2);
    }
    ostrel::Array<Vector2>* Mesh::get_uv3()
    {
        return GetAllocArrayFromChannel<Vector2>(6, kFloat, 2);
    }
    ostrel::Array<Vector2>* Mesh::get_uv4()
    {
        return GetAllocArrayFromChannel<Vector2>(7, kFloat, 2);
    }
    ostrel::Array<int32_t>* Mesh::GetIndices(int32_t submesh)
    {
        return static_cast<ostrel::Array<int32_t>*>(s_MeshGetIndices(this, submesh, 1));
    }
    void Mesh::Clear(bool keepVertexLayout)
    {
        s_MeshClear(this, keepVertexLayout ? 1 : 0);
    }
    void Mesh::RecalculateBounds()
    {
        s_MeshRecalculateBounds(this);
    }
}

// clang-format off
OSTREL_CLASS(LudexEngine::Mesh, LudexEngine::Object, Sealed)
{
    OSTREL_CTOR()
    OSTREL_METHODS(get_canAccess, get_vertexCount, SetVertices, SetNormals, SetTangents, SetColors, SetUVs,
        SetTriangles, RecalculateBounds, get_vertices, get_normals, get_tangents, get_uv, get_uv2, get_uv3, get_uv4,
        get_colors32, GetIndices)
    OSTREL_METHOD(HasChannel, Private)
    OSTREL_OVERLOAD(Clear, void(bool))
    OSTREL_OVERLOAD(Clear, void())
    OSTREL_METHOD(SetListForChannel, Private)
}
