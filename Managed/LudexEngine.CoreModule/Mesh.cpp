/*
 * Puts argument checks and packing in front of the engine's mesh calls; the vertex and index data
 * stay with the engine, and nothing is cached here. Vertex writers taking a list or an array end
 * in SetListForChannel, and vertex readers in GetAllocArrayFromChannel. Both test get_canAccess
 * before touching data, and the channel number, format and component count they receive must agree
 * with the element type. Index calls take a separate path, where CheckCanAccessSubmesh guards
 * those that name a sub-mesh. Access failures are logged rather than thrown. The tables at the end
 * register the classes and their methods with the runtime.
 */
#include "Managed/LudexEngine.CoreModule/Mesh.h"

#include "Managed/InternalCall.h"
#include "Managed/LudexEngine.CoreModule/Logging.h"

namespace LudexEngine
{
    namespace
    {
        // In each stub the first name is the one called below; the other two give the engine class
        // and the method it reaches.
        LUDEX_ICALL_STUB(s_MeshCreate, LudexEngine_Mesh, Internal_Create)
        LUDEX_ICALL_STUB(s_MeshCanAccess, LudexEngine_Mesh, get_canAccess)
        LUDEX_ICALL_STUB(s_MeshVertexCount, LudexEngine_Mesh, get_vertexCount)
        LUDEX_ICALL_STUB(s_MeshSetArray, LudexEngine_Mesh, SetArrayForChannelImpl)
        LUDEX_ICALL_STUB(s_MeshSetIndices, LudexEngine_Mesh, SetIndicesImpl)
        LUDEX_ICALL_STUB(s_MeshClear, LudexEngine_Mesh, ClearImpl)
        LUDEX_ICALL_STUB(s_MeshRecalculateBounds, LudexEngine_Mesh, RecalculateBoundsImpl)
        LUDEX_ICALL_STUB(s_MeshHasChannel, LudexEngine_Mesh, HasChannel)
        LUDEX_ICALL_STUB(s_MeshGetArray, LudexEngine_Mesh, GetAllocArrayFromChannelImpl)
        LUDEX_ICALL_STUB(s_MeshGetIndices, LudexEngine_Mesh, GetIndicesImpl)
        LUDEX_ICALL_STUB(s_MeshPrintErrorCantAccessChannel, LudexEngine_Mesh, PrintErrorCantAccessChannel)
        LUDEX_ICALL_STUB(s_MeshSubMeshCount, LudexEngine_Mesh, get_subMeshCount)
        LUDEX_ICALL_STUB(s_MeshGetBounds, LudexEngine_Mesh, get_bounds_Injected)
        LUDEX_ICALL_STUB(s_MeshSetBounds, LudexEngine_Mesh, set_bounds_Injected)
        LUDEX_ICALL_STUB(s_MeshMarkDynamic, LudexEngine_Mesh, MarkDynamicImpl)
        LUDEX_ICALL_STUB(s_MeshFilterGetSharedMesh, LudexEngine_MeshFilter, get_sharedMesh)
        LUDEX_ICALL_STUB(s_MeshFilterSetSharedMesh, LudexEngine_MeshFilter, set_sharedMesh)
        LUDEX_ICALL_STUB(s_MeshFilterGetMesh, LudexEngine_MeshFilter, get_mesh)
        LUDEX_ICALL_STUB(s_MeshFilterSetMesh, LudexEngine_MeshFilter, set_mesh)

        constexpr int32_t kFloat = 0;
        // Goes with Color32 elements, four components each; the other channels written or read
        // here use kFloat.
        constexpr int32_t kColor = 2;

        // Gives the list's backing array, which is usually longer than the list: a list of 3 items
        // may have room for 4. The result must therefore travel with CountOf, never with the
        // array's own length, or unused slots would be taken as vertices or indices.
        template<typename T>
        System::Array* ItemsOf(System::Collections::Generic::List<T>* list)
        {
            return list != nullptr ? static_cast<System::Array*>(list->_items.Get()) : nullptr;
        }
        // Pairs with ItemsOf: a null list gives a null array and a count of 0, so passing null is
        // not an error at this level.
        template<typename T>
        int32_t CountOf(System::Collections::Generic::List<T>* list)
        {
            return list != nullptr ? list->_size : 0;
        }
        // The array counterpart of CountOf. An array has no spare slots, so its length is the
        // count; null gives 0.
        template<typename T>
        int32_t LengthOrZero(ostrel::Array<T>* array)
        {
            return array != nullptr ? int32_t(array->Length()) : 0;
        }
        // Concat joins two strings at a time, hence the two steps. The name is read through mesh,
        // which must not be null.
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

    // The struct comes back through a pointer instead of a return value, so a local is zeroed,
    // filled by the engine and then returned by value.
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

    // Channels 4 to 11 are the eight texture coordinate sets, so 11 gives 2, while 12 and -1 reach
    // the throw. ThrowNew does not return, which is why no value follows it. This is only a
    // default: SetUVs with Vector3 writes the same channels with 3 components.
    int32_t Mesh::DefaultDimensionForChannel(int32_t channel)
    {
        if (channel == 0 || channel == 1)
            return 3;
        if (channel == 2 || channel == 3)
            return 4;
        if (channel >= 4 && channel < 12)
            return 2;
        ostrel::ThrowNew("System", "ArgumentException",
            "The channel is not a vertex attribute.\nParameter name: channel");
    }

    // The unsigned cast covers both ends with one comparison: -1 becomes 4294967295 and fails like
    // 8 does. Set 0 maps to channel 4 and set 7 to channel 11.
    int32_t Mesh::GetUVChannel(int32_t uvIndex)
    {
        if (uint32_t(uvIndex) > 7u)
            ostrel::ThrowNew("System", "ArgumentException",
                "The uv index must be between 0 and 7.\nParameter name: uvIndex");
        return 4 + uvIndex;
    }

    // The common end of the vertex writers. An unreadable mesh logs an error naming the channel
    // and stays unchanged. The items arrive as a plain Object and are cast without a test, so
    // callers must pass an array or null, with a count no larger than the array and a dimension
    // equal to the floats (or colour bytes) of one element.
    void Mesh::SetListForChannel(int32_t channel, int32_t format, int32_t dimension, System::Object* items,
        int32_t count)
    {
        if (!get_canAccess())
        {
            s_MeshPrintErrorCantAccessChannel(this, channel);
            return;
        }
        s_MeshSetArray(this, channel, format, dimension, static_cast<System::Array*>(items), count);
    }

    // T serves only to read the length; it does not choose the format or dimension, so each caller
    // has to give values that fit its element type.
    template<typename T>
    void Mesh::SetArrayForChannel(int32_t channel, int32_t format, int32_t dimension, ostrel::Array<T>* values)
    {
        SetListForChannel(channel, format, dimension, values, LengthOrZero(values));
    }
    // The channel numbers used by the setters and getters are 0 for positions, 1 for normals, 2
    // for tangents, 3 for colours and 4 upwards for texture coordinates. A setter and its getter
    // must use the same number, format and dimension.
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
    // Here channel is a texture coordinate set, not yet a mesh channel: set 2 becomes channel 6 in
    // the call below. The range is tested before readability, so a bad index on an unreadable mesh
    // logs only the index error. GetUVChannel does the same mapping but throws on a bad index.
    void Mesh::SetUVList(int32_t channel, int32_t dimension, System::Object* items, int32_t count)
    {
        if (uint32_t(channel) > 7u)
        {
            Debug::LogError(ostrel::NewString("The uv index is invalid. Use a value between 0 and 7."));
            return;
        }
        SetListForChannel(4 + channel, kFloat, dimension, items, count);
    }
    // The element type picks the overload, and the dimension passed must match it: 2 floats for
    // Vector2, 3 for Vector3, 4 for Vector4.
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

    // Readability is tested first, so a failure logs one error and not two. With two sub-meshes, 0
    // and 1 pass, while 2 and -1 fail. The flag changes only the message, not the test.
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

    // Passes -1 in place of a sub-mesh index, so there is no index to check and only readability
    // is tested. The last two arguments ask for the bounds to be recalculated and for a base
    // vertex of 0, as in the two-argument SetTriangles.
    void Mesh::set_triangles(ostrel::Array<int32_t>* triangles)
    {
        if (!get_canAccess())
        {
            PrintErrorCantAccessIndices();
            return;
        }
        s_MeshSetIndices(this, -1, 0, triangles, LengthOrZero(triangles), 1, 0);
    }

    // The sub-mesh must already exist, because this call does not raise the sub-mesh count. A null
    // list passes the check and is sent as a null array with count 0.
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
    // An unreadable mesh gives an empty array and an error; a readable mesh without the channel
    // gives an empty array silently. Testing readability first keeps those two cases apart. Only
    // the engine's own result can be null, and it is then returned as null.
    template<typename T>
    ostrel::Array<T>* Mesh::GetAllocArrayFromChannel(int32_t channel, int32_t format, int32_t dimension)
    {
        if (!get_canAccess())
        {
            s_MeshPrintErrorCantAccessChannel(this, channel);
            return ostrel::Array<T>::New(0);
        }
        if (!HasChannel(channel))
            return ostrel::Array<T>::New(0);
        System::Array* values = s_MeshGetArray(this, channel, format, dimension);
        // The engine builds the array from format and dimension, while the caller chose T
        // separately. This test stops a mismatch, such as a Vector3 array returned where Vector2
        // was asked for, from being read with the wrong element size.
        if (values != nullptr && ostrel_aot_isinst(values, ostrel::ClassOf<ostrel::Array<T>>()) == nullptr)
            ostrel::ThrowNew("System", "InvalidCastException", "Specified cast is not valid.");
        return static_cast<ostrel::Array<T>*>(values);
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
    // The names count from one but the sets from zero: uv2 is set 1, channel 5, the data that
    // SetUVs(1, ...) writes.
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
    // Failing the check gives an empty array instead of null, so a caller may loop over the result
    // without testing it.
    ostrel::Array<int32_t>* Mesh::GetIndices(int32_t submesh, bool applyBaseVertex)
    {
        if (!CheckCanAccessSubmesh(submesh, false))
            return ostrel::Array<int32_t>::New(0);
        return static_cast<ostrel::Array<int32_t>*>(s_MeshGetIndices(this, submesh, applyBaseVertex ? 1 : 0));
    }
    // No readability test is made here, unlike in the setters; the request goes straight to the
    // engine.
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
    // An unreadable mesh is skipped without a message, whereas RecalculateBounds logs an error in
    // the same case.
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
    // Reading this can create a mesh, so code that only wants to look at the mesh should use
    // get_sharedMesh.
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
    // Overloaded methods are listed one by one with their signatures, because a name alone cannot
    // select one; a changed signature has to be changed here too. The two member templates have no
    // entry. Private describes the access given to the runtime, since in C++ these members are
    // public.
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

// Registered as Sealed, unlike MeshRenderer below.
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
