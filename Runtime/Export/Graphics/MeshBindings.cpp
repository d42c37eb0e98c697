// Internal calls of LudexEngine.Mesh that build a mesh from scripts and read it back (creation, channel
// and index writes and reads, counts, clearing and bounds), and of LudexEngine.MeshFilter.
#include <cstring>

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Profiler/ProfilerCategories.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"

namespace
{
    // Values of the format argument in the channel calls. The code compares with float only, so
    // for colours any other number is handled as four bytes per vertex.
    enum : int32_t
    {
        kChannelTypeFloat = 0,
        kChannelTypeColor = 2,
    };

    const ProfilerMarker s_HasChannelMarker(kProfilerScripts, "MeshScripting::HasChannel");
    const ProfilerMarker s_CantAccessChannelMarker(kProfilerScripts, "MeshScripting::PrintErrorCantAccessChannel");

    // Begins the marker on construction and ends it on destruction, so begin and end stay paired
    // on early returns too. It keeps a reference, so the marker must outlive the scope, as the
    // file-level ones above do.
    struct MarkerScope
    {
        explicit MarkerScope(const ProfilerMarker& m) : marker(m) { marker.Begin(); }
        ~MarkerScope() { marker.End(); }
        const ProfilerMarker& marker;
    };

    // Raises for a null or destroyed mesh, so the calls below can use the result without a check.
    Mesh& MeshSelf(ScriptingObjectPtr self)
    {
        return ManagedSelf<Mesh>(self).GetReference();
    }

    void Mesh_Internal_Create(ScriptingObjectPtr managed)
    {
        // The managed object is held while the native mesh is made, and is read back through the
        // holder afterwards.
        ScriptingObjectHolder holder(managed);
        Mesh* mesh = static_cast<Mesh*>(
            Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
        // Connected before AwakeFromLoad, so the mesh already belongs to the script's object when
        // it wakes. Swapping the two would wake a mesh that has no wrapper yet.
        Scripting::ConnectScriptingWrapperToObject(holder.Get(), mesh);
        mesh->AwakeFromLoad(4);
    }

    // Flags cross to managed code as a byte, 1 or 0, rather than as a C++ bool.
    uint8_t Mesh_get_canAccess(ScriptingObjectPtr self)
    {
        return MeshSelf(self).GetIsReadable() ? 1 : 0;
    }

    void Mesh_PrintErrorCantAccessChannel(ScriptingObjectPtr self, int32_t channel)
    {
        const MarkerScope scope(s_CantAccessChannelMarker);
        // Indexed by channel number, so the order matters: 0 is vertices, 4 is the first uv set
        // and 13 is blend indices.
        static const char* const kChannelNames[] = {"vertices", "normals", "tangents", "colors", "uv", "uv2", "uv3",
            "uv4", "uv5", "uv6", "uv7", "uv8", "blend weights", "blend indices"};
        const Mesh& mesh = MeshSelf(self);
        // The bound 14 is the length of the table, and the two must change together. A number
        // outside it still produces a message, with the general words instead of a name.
        const char* name = channel >= 0 && channel < 14 ? kChannelNames[channel] : "vertex data";
        LUDEX_LOG_ERROR_OBJECT(mesh.GetInstanceID(),
            "Not allowed to access %s on mesh '%s' (isReadable is false; Read/Write must be enabled in import "
            "settings)",
            name, mesh.GetName());
    }

    int32_t Mesh_get_subMeshCount(ScriptingObjectPtr self)
    {
        return int32_t(MeshSelf(self).GetSubMeshCount());
    }

    // The box is copied into the caller's struct, so later changes to the mesh do not show in it.
    void Mesh_get_bounds_Injected(ScriptingObjectPtr self, AABB* out)
    {
        *out = MeshSelf(self).GetBounds();
    }

    void Mesh_set_bounds_Injected(ScriptingObjectPtr self, const AABB* value)
    {
        MeshSelf(self).SetBounds(*value);
    }

    void Mesh_MarkDynamicImpl(ScriptingObjectPtr self)
    {
        MeshSelf(self).MarkDynamic();
    }

    int32_t Mesh_get_vertexCount(ScriptingObjectPtr self)
    {
        return int32_t(MeshSelf(self).GetVertexCount());
    }

    // Takes count elements of the array for one channel; the format and dimension must be the ones
    // the channel keeps, so that elements are read at their own size. Channels without a setter (the
    // skin channels) are logged and left alone.
    void Mesh_SetArrayForChannelImpl(ScriptingObjectPtr self, int32_t channel, int32_t format, int32_t dimension,
        ScriptingArrayPtr values, int32_t count)
    {
        Mesh& mesh = MeshSelf(self);
        // Channels 0 to 3 are positions, normals, tangents and colours, and the texture coordinate
        // sets follow from 4. The test comes before any look at the array, so an unsupported
        // channel is logged whatever the array holds.
        if (channel < 0 || channel >= 4 + Mesh::kUVChannelCount)
        {
            LUDEX_LOG_ERROR_OBJECT(mesh.GetInstanceID(), "Mesh component setting not implemented");
            return;
        }
        // A null array counts as empty: with count 0 it passes and clears nothing by itself here,
        // while count 1 raises below.
        const intptr_t length = values != nullptr ? ScriptingApi::ArrayLength(values) : 0;
        // The count may be smaller than the array: 60 of 100 elements takes the first 60. A larger
        // one raises, since the setters would read past the end.
        if (count < 0 || count > length)
            Scripting::RaiseArgumentException("The number of elements to take (%d) is outside the array.", count);
        const bool isFloat = format == kChannelTypeFloat;
        // With nothing to take, no element address is asked for, as a null or empty array has
        // none. Element size 1 is enough because index 0 lies at the start whatever the real size.
        const void* data = count != 0 ? ScriptingArrayElementPtr(values, 1, 0) : nullptr;
        const uint32_t n = uint32_t(count);
        // Each branch fixes the type the raw pointer is read as, so all three conditions matter.
        // Channel 3, for example, reads 4 bytes per element for byte colours but 16 for float
        // colours. A combination that matches no branch raises at the end.
        if (channel == 0 && isFloat && dimension == 3)
            mesh.SetPositions(static_cast<const Vector3f*>(data), n);
        else if (channel == 1 && isFloat && dimension == 3)
            mesh.SetNormals(static_cast<const Vector3f*>(data), n);
        else if (channel == 2 && isFloat && dimension == 4)
            mesh.SetTangents(static_cast<const Vector4f*>(data), n);
        else if (channel == 3 && !isFloat && dimension == 4)
            mesh.SetColors(static_cast<const ColorRGBA32*>(data), n);
        else if (channel == 3 && isFloat && dimension == 4)
            mesh.SetColors(static_cast<const ColorRGBAf*>(data), n);
        else if (channel >= 4 && isFloat)
        {
            // Texture coordinates of 2, 3 or 4 components; another dimension does nothing.
            if (dimension >= 2 && dimension <= 4)
                mesh.SetUVs(channel - 4, static_cast<const float*>(data), dimension, n);
        }
        else
            Scripting::RaiseArgumentException("Vertex channel %d with format %d and dimension %d is not supported.",
                channel, format, dimension);
    }

    // One sub-mesh's indices in any topology (-1: the whole mesh's); bad indices and sub-meshes are logged
    // and change nothing, and so is a negative base vertex (as unsigned it puts every index past the
    // vertices). The bounds flag asks for the sub-mesh's bounds only: the mesh's own follow its vertices
    // (or an explicit RecalculateBounds).
    void Mesh_SetIndicesImpl(ScriptingObjectPtr self, int32_t subMesh, int32_t topology, ScriptingArrayPtr indices,
        int32_t count, uint8_t calculateBounds, int32_t baseVertex)
    {
        Mesh& mesh = MeshSelf(self);
        const intptr_t length = indices != nullptr ? ScriptingApi::ArrayLength(indices) : 0;
        // The count is checked before the sub-mesh count is touched below, so a rejected call
        // leaves the mesh as it was.
        if (count < 0 || count > length)
            Scripting::RaiseArgumentException("The number of indices to take (%d) is outside the array.", count);
        // Indices arrive as 4-byte ints.
        const void* data = count != 0 ? ScriptingArrayElementPtr(indices, 4, 0) : nullptr;
        // -1: the indices become the mesh's only sub-mesh.
        if (subMesh == -1)
        {
            // Reduces the mesh to one sub-mesh, then continues as if sub-mesh 0 had been asked
            // for.
            mesh.SetSubMeshCount(1, false);
            subMesh = 0;
        }
        // The bounds flag is inverted on the way: the script asks to calculate, the mesh is told
        // when not to. Collision data is invalidated in both cases, since it depends on the
        // indices.
        const uint32_t flags = Mesh::kIndicesInvalidateCollision |
            (calculateBounds != 0 ? 0u : uint32_t(Mesh::kIndicesDontRecalculateBounds));
        // Negative values wrap in these casts: sub-mesh -2 becomes 4294967294, which the mesh
        // treats as out of range.
        mesh.SetIndices(data, uint32_t(count), uint32_t(subMesh), topology, uint32_t(baseVertex), flags);
    }

    uint8_t Mesh_HasChannel(ScriptingObjectPtr self, int32_t channel)
    {
        const MarkerScope scope(s_HasChannelMarker);
        const Mesh& mesh = MeshSelf(self);
        // Tested before the vertex data is asked, so an unknown channel simply answers 0. The mesh
        // itself is resolved earlier, so a null mesh still raises.
        if (channel < 0 || channel >= kVertexChannelCount)
            return 0;
        return mesh.GetVertexData().HasChannel(channel) ? 1 : 0;
    }

    // Makes a managed array of a core type found by name. The element size must equal that type's
    // size, as callers write raw data into it: 12 for Vector3, 16 for Color.
    ScriptingArrayPtr NewCoreArray(const char* className, int32_t elementSize, uint32_t count)
    {
        ScriptingClassPtr klass = Scripting::FindClassInAssembly("LudexEngine.CoreModule.dll", "LudexEngine",
            className);
        return ScriptingApi::NewArray(klass, elementSize, intptr_t(count));
    }

    // A new array of vertex-count elements: colours as Color32 or Color by the format, any other channel
    // as Vector2, Vector3 or Vector4 by the dimension, converted from what the mesh keeps (missing
    // components and channels read 0); null for another dimension.
    ScriptingArrayPtr Mesh_GetAllocArrayFromChannelImpl(ScriptingObjectPtr self, int32_t channel, int32_t format,
        int32_t dimension)
    {
        const Mesh& mesh = MeshSelf(self);
        const uint32_t count = mesh.GetVertexCount();
        if (channel < 0 || channel >= kVertexChannelCount)
            return nullptr;
        if (channel == kVertexColor)
        {
            // The dimension is ignored for colours, which have four components in either form. For
            // 100 vertices that means 400 bytes as Color32 or 1600 as Color, and the extraction
            // format below must agree with the class chosen here.
            const bool bytes = format != kChannelTypeFloat;
            ScriptingArrayPtr array = NewCoreArray(bytes ? "Color32" : "Color", bytes ? 4 : 16, count);
            if (array != nullptr && count != 0)
                mesh.ExtractChannel(kVertexColor,
                    bytes ? ChannelFormat{kVertexFormatUNorm8, 4} : ChannelFormat{kVertexFormatFloat32, 4},
                    ScriptingArrayElementPtr(array, bytes ? 4 : 16, 0));
            return array;
        }
        static const char* const kVectorClasses[] = {"Vector2", "Vector3", "Vector4"};
        // Must come before the table is indexed by dimension - 2. Dimension 3 picks entry 1,
        // Vector3, with 12 bytes per element.
        if (dimension < 2 || dimension > 4)
            return nullptr;
        const int32_t elementSize = dimension * 4;
        ScriptingArrayPtr array = NewCoreArray(kVectorClasses[dimension - 2], elementSize, count);
        // A mesh without vertices gives an empty array, not null. It has no element 0, so the
        // address below must not be taken.
        if (array == nullptr || count == 0)
            return array;
        float* out = static_cast<float*>(ScriptingArrayElementPtr(array, elementSize, 0));
        if (channel != kVertexBlendIndices)
        {
            // The mesh writes straight into the managed array's memory, with no copy in between.
            mesh.ExtractChannel(channel, ChannelFormat{kVertexFormatFloat32, uint8_t(dimension)}, out);
            return array;
        }
        // Bone indices are integers: read as such, handed out as floats.
        dynamic_array<int32_t> indices(size_t(count) * dimension, 0, kMemTempAlloc);
        // The scratch array has one int per component: 100 vertices with 4 components make 400
        // entries, in the same order as the floats of the result.
        mesh.ExtractChannel(channel, ChannelFormat{kVertexFormatSInt32, uint8_t(dimension)}, indices.data());
        // Both arrays are walked as flat lists of components, so vertex 2 with 4 components fills
        // entries 8 to 11. Floats hold integers exactly up to 16777216.
        for (size_t i = 0; i < indices.size(); ++i)
            out[i] = float(indices[i]);
        return array;
    }

    // A sub-mesh's indices as a new int array (empty, with a message, for a sub-mesh out of range).
    ScriptingArrayPtr Mesh_GetIndicesImpl(ScriptingObjectPtr self, int32_t subMesh, uint8_t applyBaseVertex)
    {
        const Mesh& mesh = MeshSelf(self);
        dynamic_array<uint32_t> indices(kMemTempAlloc);
        // The list is filled before the managed array is made, because its length is known only
        // afterwards.
        mesh.GetIndices(uint32_t(subMesh), indices, applyBaseVertex != 0);
        ScriptingClassPtr int32Class = GetCommonScriptingClasses().int32;
        if (int32Class == nullptr)
            Scripting::RaiseArgumentException("Cannot unmarshal. No scripting class type for element!");
        // An empty list still gives an array, of length 0, so scripts can read its length without
        // a null test.
        ScriptingArrayPtr array = ScriptingApi::NewArray(int32Class, 4, intptr_t(indices.size()));
        // Unsigned and signed ints have the same size, so the bytes are copied as they are. An
        // empty array is skipped because it has no first element to point to.
        if (array != nullptr && !indices.empty())
            std::memcpy(ScriptingArrayElementPtr(array, 4, 0), indices.data(), indices.size() * 4);
        return array;
    }

    // The flag decides only whether the vertex layout is kept.
    void Mesh_ClearImpl(ScriptingObjectPtr self, uint8_t keepVertexLayout)
    {
        MeshSelf(self).Clear(keepVertexLayout != 0);
    }

    void Mesh_RecalculateBoundsImpl(ScriptingObjectPtr self)
    {
        MeshSelf(self).RecalculateBounds();
    }

    // The same check as MeshSelf, for the filter calls.
    MeshFilter& MeshFilterSelf(ScriptingObjectPtr self)
    {
        return ManagedSelf<MeshFilter>(self).GetReference();
    }

    ScriptingObjectPtr MeshFilter_get_sharedMesh(ScriptingObjectPtr self)
    {
        // The filter keeps its shared mesh as an instance ID, so it is turned back into an object
        // on each read.
        Mesh* mesh = PPtr<Mesh>::FromInstanceID(MeshFilterSelf(self).GetSharedMesh());
        return Scripting::GetManagedWrapper(mesh);
    }

    void MeshFilter_set_sharedMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh)
    {
        // The filter is resolved before the mesh, so a bad filter raises whatever mesh was passed.
        MeshFilter& filter = MeshFilterSelf(self);
        const Mesh* native = ManagedSelf<Mesh>(mesh).GetPtr();
        // A null or destroyed mesh is stored as ID 0, which clears the filter's mesh instead of
        // raising.
        filter.SetSharedMesh(native != nullptr ? native->GetInstanceID() : 0);
    }

    // Asks the filter for its instantiated mesh, not for the stored ID that get_sharedMesh
    // resolves. The two getters are separate paths and cannot stand in for each other.
    ScriptingObjectPtr MeshFilter_get_mesh(ScriptingObjectPtr self)
    {
        return Scripting::GetManagedWrapper(MeshFilterSelf(self).GetInstantiatedMesh());
    }

    void MeshFilter_set_mesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh)
    {
        MeshFilter& filter = MeshFilterSelf(self);
        // Takes the native pointer, not an ID as set_sharedMesh does. A missing mesh arrives as
        // null.
        filter.SetInstantiatedMesh(ManagedSelf<Mesh>(mesh).GetPtr());
    }
}

// Pastes the Mesh_ prefix, so HasChannel binds Mesh_HasChannel. It is undefined after the list,
// which keeps it from being used by mistake for the MeshFilter calls that follow.
#define LUDEX_MESH_BINDING(member) LUDEX_BINDING_REGISTRATION(LudexEngine_Mesh, member, &Mesh_##member)
LUDEX_MESH_BINDING(Internal_Create)
LUDEX_MESH_BINDING(get_canAccess)
LUDEX_MESH_BINDING(get_vertexCount)
LUDEX_MESH_BINDING(SetArrayForChannelImpl)
LUDEX_MESH_BINDING(SetIndicesImpl)
LUDEX_MESH_BINDING(ClearImpl)
LUDEX_MESH_BINDING(RecalculateBoundsImpl)
LUDEX_MESH_BINDING(HasChannel)
LUDEX_MESH_BINDING(GetAllocArrayFromChannelImpl)
LUDEX_MESH_BINDING(GetIndicesImpl)
LUDEX_MESH_BINDING(PrintErrorCantAccessChannel)
LUDEX_MESH_BINDING(get_subMeshCount)
LUDEX_MESH_BINDING(get_bounds_Injected)
LUDEX_MESH_BINDING(set_bounds_Injected)
LUDEX_MESH_BINDING(MarkDynamicImpl)
#undef LUDEX_MESH_BINDING

#define LUDEX_MESH_FILTER_BINDING(member) \
    LUDEX_BINDING_REGISTRATION(LudexEngine_MeshFilter, member, &MeshFilter_##member)
LUDEX_MESH_FILTER_BINDING(get_sharedMesh)
LUDEX_MESH_FILTER_BINDING(set_sharedMesh)
LUDEX_MESH_FILTER_BINDING(get_mesh)
LUDEX_MESH_FILTER_BINDING(set_mesh)
#undef LUDEX_MESH_FILTER_BINDING
