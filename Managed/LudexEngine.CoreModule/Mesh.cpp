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
        OSTREL_ICALL(s_MeshPrintErrorCantAccessChannel,
            "LudexEngine.Mesh::PrintErrorCantAccessChannel(LudexEngine.Rendering.VertexAttribute)",
            void(Mesh*, int32_t))
        OSTREL_ICALL(s_MeshSubMeshCount, "LudexEngine.Mesh::get_subMeshCount()", int32_t(Mesh*))
        OSTREL_ICALL(s_MeshGetBounds, "LudexEngine.Mesh::get_bounds_Injected(LudexEngine.Bounds&)",
            void(Mesh*, Bounds*))
        OSTREL_ICALL(s_MeshSetBounds, "LudexEngine.Mesh::set_bounds_Injected(LudexEngine.Bounds&)",
            void(Mesh*, Bounds*))
        OSTREL_ICALL(s_MeshMarkDynamic, "LudexEngine.Mesh::MarkDynamicImpl()", void(Mesh*))
        OSTREL_ICALL(s_MeshFilterGetSharedMesh, "LudexEngine.MeshFilter::get_sharedMesh()", Mesh*(MeshFilter*))
        OSTREL_ICALL(s_MeshFilterSetSharedMesh, "LudexEngine.MeshFilter::set_sharedMesh(LudexEngine.Mesh)",
            void(MeshFilter*, Mesh*))
        OSTREL_ICALL(s_MeshFilterGetMesh, "LudexEngine.MeshFilter::get_mesh()", Mesh*(MeshFilter*))
        OSTREL_ICALL(s_MeshFilterSetMesh, "LudexEngine.MeshFilter::set_mesh(LudexEngine.Mesh)",
            void(MeshFilter*, Mesh*))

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
        template<typename T>
        int32_t LengthOrZero(ostrel::Array<T>* array)
        {
            return array != nullptr ? int32_t(array->Length()) : 0;
        }
        System::String* WithMeshName(const char* before, Mesh* mesh, const char* after)
        {
            System::String* text = System::String::Concat(ostrel::NewString(before), mesh->get_name());
            return System::String::Concat(text, ostrel::NewString(after));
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

    int32_t Mesh::get_subMeshCount()
    {
        return s_MeshSubMeshCount(this);
    }

    Bounds Mesh::get_bounds()
    {
        Bounds bounds{};
        s_MeshGetBounds(this, &bounds);
        return bounds;
    }

    void Mesh::set_bounds(Bounds value)
    {
        s_MeshSetBounds(this, &value);
    }

    int32_t Mesh::DefaultDimensionForChannel(int32_t channel)
    {
        if (channel == 0 || channel == 1)
            return 3;
        if (channel == 2 || channel == 3)
            return 4;
        if (channel >= 4 && channel < 12)
            return 2;
        ostrel::ThrowNew("System", "ArgumentException", "The channel is not a vertex attribute.");
    }

    int32_t Mesh::GetUVChannel(int32_t uvIndex)
    {
        if (uint32_t(uvIndex) > 7u)
            ostrel::ThrowNew("System", "ArgumentException", "The uv index must be between 0 and 7.");
        return 4 + uvIndex;
    }

    void Mesh::SetListForChannel(int32_t channel, int32_t format, int32_t dimension, System::Object* items,
        int32_t count)
    {
        if (!get_canAccess())
        {
            s_MeshPrintErrorCantAccessChannel(this, channel);
            return;
        }
        s_MeshSetArray(this, channel, format, dimension, items, count);
    }

    template<typename T>
    void Mesh::SetArrayForChannel(int32_t channel, int32_t format, int32_t dimension, ostrel::Array<T>* values)
    {
        SetListForChannel(channel, format, dimension, values, LengthOrZero(values));
    }
    void Mesh::set_vertices(ostrel::Array<Vector3>* value)
    {
        SetArrayForChannel(0, kFloat, 3, value);
    }
    void Mesh::set_normals(ostrel::Array<Vector3>* value)
    {
        SetArrayForChannel(1, kFloat, 3, value);
    }
    void Mesh::set_tangents(ostrel::Array<Vector4>* value)
    {
        SetArrayForChannel(2, kFloat, 4, value);
    }
    void Mesh::set_colors32(ostrel::Array<Color32>* value)
    {
        SetArrayForChannel(3, kColor, 4, value);
    }
    void Mesh::set_uv(ostrel::Array<Vector2>* value)
    {
        SetArrayForChannel(4, kFloat, 2, value);
    }
    void Mesh::set_uv2(ostrel::Array<Vector2>* value)
    {
        SetArrayForChannel(5, kFloat, 2, value);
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
    void Mesh::SetUVList(int32_t channel, int32_t dimension, System::Object* items, int32_t count)
    {
        if (uint32_t(channel) > 7u)
        {
            Debug::LogError(ostrel::NewString("The uv index is invalid. Use a value between 0 and 7."));
            return;
        }
        SetListForChannel(4 + channel, kFloat, dimension, items, count);
    }
    void Mesh::SetUVs(int32_t channel, List<Vector2>* uvs)
    {
        SetUVList(channel, 2, ItemsOf(uvs), CountOf(uvs));
    }
    void Mesh::SetUVs(int32_t channel, List<Vector3>* uvs)
    {
        SetUVList(channel, 3, ItemsOf(uvs), CountOf(uvs));
    }
    void Mesh::SetUVs(int32_t channel, List<Vector4>* uvs)
    {
        SetUVList(channel, 4, ItemsOf(uvs), CountOf(uvs));
    }

    void Mesh::PrintErrorCantAccessIndices()
    {
        Debug::LogError(WithMeshName("Not allowed to access triangles/indices on mesh '", this,
            "' (isReadable is false; Read/Write must be enabled in import settings)"));
    }

    bool Mesh::CheckCanAccessSubmesh(int32_t submesh, bool errorAboutTriangles)
    {
        if (!get_canAccess())
        {
            PrintErrorCantAccessIndices();
            return false;
        }
        if (submesh >= 0 && submesh < get_subMeshCount())
            return true;
        Debug::LogError(
            ostrel::NewString(errorAboutTriangles
                    ? "Failed setting triangles. Submesh index is out of bounds."
                    : "Failed getting indices. Submesh index is out of bounds."),
            this);
        return false;
    }

    void Mesh::set_triangles(ostrel::Array<int32_t>* triangles)
    {
        if (!get_canAccess())
        {
            PrintErrorCantAccessIndices();
            return;
        }
        s_MeshSetIndices(this, -1, 0, triangles, LengthOrZero(triangles), 1, 0);
    }

    void Mesh::SetTriangles(List<int32_t>* triangles, int32_t submesh, bool calculateBounds, int32_t baseVertex)
    {
        if (CheckCanAccessSubmesh(submesh, true))
            s_MeshSetIndices(this, submesh, 0, ItemsOf(triangles), CountOf(triangles), calculateBounds ? 1 : 0,
                baseVertex);
    }
    bool Mesh::HasChannel(int32_t channel)
    {
        return s_MeshHasChannel(this, channel) != 0;
    }
    template<typename T>
    ostrel::Array<T>* Mesh::GetAllocArrayFromChannel(int32_t channel, int32_t format, int32_t dimension)
    {
        if (!get_canAccess())
        {
            s_MeshPrintErrorCantAccessChannel(this, channel);
            return ostrel::Array<T>::New(0);
        }
        if (HasChannel(channel))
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
    ostrel::Array<int32_t>* Mesh::GetIndices(int32_t submesh, bool applyBaseVertex)
    {
        if (!CheckCanAccessSubmesh(submesh, false))
            return ostrel::Array<int32_t>::New(0);
        return static_cast<ostrel::Array<int32_t>*>(s_MeshGetIndices(this, submesh, applyBaseVertex ? 1 : 0));
    }
    void Mesh::Clear(bool keepVertexLayout)
    {
        s_MeshClear(this, keepVertexLayout ? 1 : 0);
    }
    void Mesh::RecalculateBounds()
    {
        if (get_canAccess())
            s_MeshRecalculateBounds(this);
        else
            Debug::LogError(WithMeshName("Not allowed to call RecalculateBounds() on mesh '", this, "'"));
    }
    void Mesh::MarkDynamic()
    {
        if (get_canAccess())
            s_MeshMarkDynamic(this);
    }

    Mesh* MeshFilter::get_sharedMesh()
    {
        return s_MeshFilterGetSharedMesh(this);
    }
    void MeshFilter::set_sharedMesh(Mesh* value)
    {
        s_MeshFilterSetSharedMesh(this, value);
    }
    Mesh* MeshFilter::get_mesh()
    {
        return s_MeshFilterGetMesh(this);
    }
    void MeshFilter::set_mesh(Mesh* value)
    {
        s_MeshFilterSetMesh(this, value);
    }
}

// clang-format off
OSTREL_CLASS(LudexEngine::Mesh, LudexEngine::Object, Sealed)
{
    OSTREL_CTOR()
    OSTREL_METHODS(get_canAccess, get_vertexCount, get_subMeshCount, get_bounds, set_bounds, SetVertices, SetNormals,
        SetTangents, SetColors, RecalculateBounds, MarkDynamic, get_vertices, get_normals, get_tangents, get_uv,
        get_uv2, get_uv3, get_uv4, get_colors32)
    OSTREL_METHODS(set_vertices, set_normals, set_tangents, set_uv, set_uv2, set_colors32, set_triangles)
    OSTREL_OVERLOAD(SetUVs, void(int32_t, System::Collections::Generic::List<LudexEngine::Vector2>*))
    OSTREL_OVERLOAD(SetUVs, void(int32_t, System::Collections::Generic::List<LudexEngine::Vector3>*))
    OSTREL_OVERLOAD(SetUVs, void(int32_t, System::Collections::Generic::List<LudexEngine::Vector4>*))
    OSTREL_OVERLOAD(SetTriangles, void(System::Collections::Generic::List<int32_t>*, int32_t))
    OSTREL_OVERLOAD(SetTriangles, void(System::Collections::Generic::List<int32_t>*, int32_t, bool, int32_t))
    OSTREL_OVERLOAD(GetIndices, ostrel::Array<int32_t>*(int32_t))
    OSTREL_OVERLOAD(GetIndices, ostrel::Array<int32_t>*(int32_t, bool))
    OSTREL_METHOD(HasChannel, Private)
    OSTREL_METHOD(CheckCanAccessSubmesh, Private)
    OSTREL_METHOD(PrintErrorCantAccessIndices, Private)
    OSTREL_METHOD(DefaultDimensionForChannel, Private)
    OSTREL_METHOD(GetUVChannel, Private)
    OSTREL_OVERLOAD(Clear, void(bool))
    OSTREL_OVERLOAD(Clear, void())
    OSTREL_METHOD(SetListForChannel, Private)
    OSTREL_METHOD(SetUVList, Private)
}

OSTREL_CLASS(LudexEngine::MeshFilter, LudexEngine::Component, Sealed)
{
    OSTREL_CTOR()
    OSTREL_METHODS(get_sharedMesh, set_sharedMesh, get_mesh, set_mesh, DontStripMeshFilter)
}

OSTREL_CLASS(LudexEngine::MeshRenderer, LudexEngine::Renderer)
{
    OSTREL_CTOR()
    OSTREL_METHODS(DontStripMeshRenderer)
}
