// Internal calls of LudexEngine.Mesh that build a mesh from scripts: creation, channel and index
// writes, clearing and bounds.
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"

namespace
{
    enum : int32_t
    {
        kChannelTypeFloat = 0,
        kChannelTypeColor = 2,
    };

    Mesh& MeshSelf(ScriptingObjectPtr self)
    {
        return ManagedSelf<Mesh>(self).GetReference();
    }

    void Mesh_Internal_Create(ScriptingObjectPtr managed)
    {
        ScriptingObjectHolder holder(managed);
        Mesh* mesh = static_cast<Mesh*>(
            Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
        Scripting::ConnectScriptingWrapperToObject(holder.Get(), mesh);
        mesh->AwakeFromLoad(4);
    }

    uint8_t Mesh_get_canAccess(ScriptingObjectPtr self)
    {
        MeshSelf(self);
        return 1;
    }

    int32_t Mesh_get_vertexCount(ScriptingObjectPtr self)
    {
        return int32_t(MeshSelf(self).GetVertexCount());
    }

    // Takes count elements of the array for one channel; the format and dimension must be the ones
    // the channel keeps.
    void Mesh_SetArrayForChannelImpl(ScriptingObjectPtr self, int32_t channel, int32_t format, int32_t dimension,
        ScriptingArrayPtr values, int32_t count)
    {
        Mesh& mesh = MeshSelf(self);
        const intptr_t length = values != nullptr ? ScriptingApi::ArrayLength(values) : 0;
        if (count < 0 || count > length)
            Scripting::RaiseArgumentException("The number of elements to take (%d) is outside the array.", count);
        const bool isFloat = format == kChannelTypeFloat;
        const void* data = count != 0 ? ScriptingArrayElementPtr(values, 1, 0) : nullptr;
        const uint32_t n = uint32_t(count);
        if (channel == 0 && isFloat && dimension == 3)
            mesh.SetPositions(static_cast<const Vector3f*>(data), n);
        else if (channel == 1 && isFloat && dimension == 3)
            mesh.SetNormals(static_cast<const Vector3f*>(data), n);
        else if (channel == 2 && isFloat && dimension == 4)
            mesh.SetTangents(static_cast<const Vector4f*>(data), n);
        else if (channel == 3 && format == kChannelTypeColor && dimension == 4)
            mesh.SetColors(static_cast<const ColorRGBA32*>(data), n);
        else if (channel >= 4 && channel < 4 + Mesh::kUVChannelCount && isFloat && dimension == 2)
            mesh.SetUVs(channel - 4, static_cast<const Vector2f*>(data), n);
        else
            Scripting::RaiseArgumentException("Vertex channel %d with format %d and dimension %d is not supported.",
                channel, format, dimension);
    }

    // Sub-mesh 0 (or -1, the same here) of triangles without a base vertex.
    void Mesh_SetIndicesImpl(ScriptingObjectPtr self, int32_t subMesh, int32_t topology, ScriptingArrayPtr indices,
        int32_t count, uint8_t calculateBounds, int32_t baseVertex)
    {
        Mesh& mesh = MeshSelf(self);
        const intptr_t length = indices != nullptr ? ScriptingApi::ArrayLength(indices) : 0;
        if (count < 0 || count > length)
            Scripting::RaiseArgumentException("The number of indices to take (%d) is outside the array.", count);
        if (subMesh < -1 || subMesh > 0)
            Scripting::RaiseArgumentException("Only sub-mesh 0 is supported (got %d).", subMesh);
        if (topology != 0 || baseVertex != 0 || count % 3 != 0)
            Scripting::RaiseArgumentException("Only triangle lists without a base vertex are supported.");
        const int32_t* data = count != 0
            ? static_cast<const int32_t*>(ScriptingArrayElementPtr(indices, 4, 0))
            : nullptr;
        if (!mesh.SetTriangles(data, uint32_t(count)))
        {
            LUDEX_LOG_ERROR("Failed setting triangles. Some indices are referencing out of bounds vertices.");
            return;
        }
        if (calculateBounds != 0)
            mesh.RecalculateBounds();
    }

    void Mesh_ClearImpl(ScriptingObjectPtr self, uint8_t keepVertexLayout)
    {
        MeshSelf(self).Clear(keepVertexLayout != 0);
    }

    void Mesh_RecalculateBoundsImpl(ScriptingObjectPtr self)
    {
        MeshSelf(self).RecalculateBounds();
    }
}

#define LUDEX_MESH_BINDING(member) \
    LUDEX_BINDING_REGISTRATION(LudexEngine_Mesh, "LudexEngine.Mesh", member, &Mesh_##member)
LUDEX_MESH_BINDING(Internal_Create)
LUDEX_MESH_BINDING(get_canAccess)
LUDEX_MESH_BINDING(get_vertexCount)
LUDEX_MESH_BINDING(SetArrayForChannelImpl)
LUDEX_MESH_BINDING(SetIndicesImpl)
LUDEX_MESH_BINDING(ClearImpl)
LUDEX_MESH_BINDING(RecalculateBoundsImpl)
#undef LUDEX_MESH_BINDING
