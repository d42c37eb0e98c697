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
        SetTriangles, RecalculateBounds)
    OSTREL_OVERLOAD(Clear, void(bool))
    OSTREL_OVERLOAD(Clear, void())
    OSTREL_METHOD(SetListForChannel, Private)
}
