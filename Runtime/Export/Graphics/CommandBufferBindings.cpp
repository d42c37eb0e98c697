// The internal calls of LudexEngine.Rendering.CommandBuffer: the managed wrapper holds the address
// of a native buffer and one reference on it.
#include <cmath>

#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Shaders/Material.h"

namespace CommandBuffer_Bindings
{
    // Turns the address kept by the managed wrapper into the buffer. Only null is detected, so the
    // address must be one that InitBuffer or Light_GetCommandBuffer handed out and whose reference
    // is still held.
    RenderingCommandBuffer& Self(void* self)
    {
        if (self == nullptr)
            Scripting::RaiseArgumentNullException("_ludex_self");
        return *static_cast<RenderingCommandBuffer*>(self);
    }

    // A script's pixel rectangle, rounded to whole pixels.
    RectInt PixelRect(const Rectf* rect)
    {
        // lround rounds halves away from zero: 10.5 becomes 11 and -0.5 becomes -1. Position and
        // size are rounded separately, so x 0.4 with width 10.4 gives 0 and 10.
        return RectInt(int32_t(std::lround(rect->x)), int32_t(std::lround(rect->y)), int32_t(std::lround(rect->width)),
            int32_t(std::lround(rect->height)));
    }

    // The returned pointer carries the wrapper's reference, which ReleaseBuffer must give back
    // exactly once.
    void* InitBuffer()
    {
        return RenderingCommandBuffer::Create(kMemRenderer);
    }
    // Null is accepted here, unlike in the calls that go through Self, so a wrapper that holds no
    // buffer can be released without an exception. Only one reference is dropped; the buffer lives
    // on while others remain.
    void ReleaseBuffer(void* buffer)
    {
        if (buffer != nullptr)
            static_cast<RenderingCommandBuffer*>(buffer)->Release();
    }
    ScriptingStringPtr get_name(void* self)
    {
        const core::string& name = Self(self).GetName();
        // The length is passed along, so the managed string does not depend on finding a
        // terminator.
        return ScriptingApi::NewStringWithLength(name.c_str(), int32_t(name.size()));
    }
    void set_name(void* self, ScriptingStringPtr value)
    {
        // The marshaller is a local so that the converted characters stay valid until SetName
        // returns. A null string sets an empty name.
        StringArgumentMarshaller name(value);
        Self(self).SetName(name.GetCStringOrEmpty());
    }
    int32_t get_sizeInBytes(void* self)
    {
        return int32_t(Self(self).GetStreamSize());
    }
    // Empties the recorded commands but keeps the buffer and its reference, so the wrapper can go
    // on recording into it.
    void Clear(void* self)
    {
        Self(self).ClearCommands();
    }
    void SetViewport_Injected(void* self, const Rectf* rect)
    {
        Self(self).SetViewport(PixelRect(rect));
    }
    void EnableScissorRect_Injected(void* self, const Rectf* rect)
    {
        Self(self).EnableScissor(PixelRect(rect));
    }
    void DisableScissorRect(void* self)
    {
        Self(self).DisableScissor();
    }
    void ClearRenderTarget_Injected(void* self, bool clearDepth, bool clearColor, const ColorRGBAf* color, float depth)
    {
        // The two switches become one mask: colour alone gives kGfxClearColor, and both false give
        // 0, with the call still made. Depth and stencil share a flag, so scripts cannot clear one
        // without the other here.
        const uint32_t flags = (clearColor ? uint32_t(kGfxClearColor) : 0u) |
            (clearDepth ? uint32_t(kGfxClearDepthStencil) : 0u);
        Self(self).ClearRenderTarget(flags, *color, depth, 0);
    }
    void SetGlobalFloat(void* self, int32_t nameID, float value)
    {
        Self(self).SetGlobalFloat(nameID, value);
    }
    void SetGlobalVector_Injected(void* self, int32_t nameID, const Vector4f* value)
    {
        Self(self).SetGlobalVector(nameID, *value);
    }
    void SetGlobalDepthBias(void* self, float bias, float slopeBias)
    {
        Self(self).SetGlobalDepthBias(bias, slopeBias);
    }
    void SetInvertCulling(void* self, bool invert)
    {
        Self(self).SetInvertCulling(invert);
    }
    void ReleaseTemporaryRT(void* self, int32_t nameID)
    {
        Self(self).ReleaseTemporaryRT(nameID);
    }

    // The instance ID of an object argument; ArgumentNullException for none.
    template<class T>
    int32_t ArgumentID(ScriptingObjectPtr object, const char* name)
    {
        return ManagedSelf<T>(object).GetReferenceOrArgumentNull(name).GetInstanceID();
    }

    void Internal_DrawRenderer(void* self, ScriptingObjectPtr renderer, ScriptingObjectPtr material, int32_t subMesh,
        int32_t pass)
    {
        // The buffer is resolved first, so a null buffer is reported ahead of any bad object
        // argument.
        RenderingCommandBuffer& buffer = Self(self);
        // Kept as a statement of its own because C++ does not fix the order in which function
        // arguments are evaluated. With both objects missing, the exception always names the
        // renderer and not the material.
        const int32_t rendererID = ArgumentID<Renderer>(renderer, "renderer");
        buffer.DrawRenderer(rendererID, ArgumentID<Material>(material, "material"), subMesh, pass);
    }
    void Internal_DrawMesh_Injected(void* self, ScriptingObjectPtr mesh, const Matrix4x4f* matrix,
        ScriptingObjectPtr material, int32_t subMesh, int32_t pass)
    {
        RenderingCommandBuffer& buffer = Self(self);
        // Resolved ahead of the call for the same reason as in Internal_DrawRenderer: a missing
        // mesh is reported before a missing material.
        const int32_t meshID = ArgumentID<Mesh>(mesh, "mesh");
        buffer.DrawMesh(meshID, *matrix, ArgumentID<Material>(material, "material"), subMesh, pass, nullptr);
    }
    void Internal_DrawProcedural_Injected(void* self, const Matrix4x4f* matrix, ScriptingObjectPtr material,
        int32_t pass, int32_t topology, int32_t vertexCount, int32_t instanceCount)
    {
        RenderingCommandBuffer& buffer = Self(self);
        // The material is the only object to resolve, so it can stay inside the call. Topology and
        // both counts pass through as the script gave them.
        buffer.DrawProcedural(*matrix, ArgumentID<Material>(material, "material"), pass, topology, vertexCount,
            instanceCount);
    }
    void SetSinglePassStereo(void* self, int32_t mode)
    {
        Self(self).SetSinglePassStereo(mode);
    }
    void IssuePluginEventInternal(void* self, void* callback, int32_t eventID)
    {
        // The callback crosses from scripts as a plain address. It must point to a function with
        // the signature of GfxPluginEventCallback, because the cast cannot check that.
        Self(self).IssuePluginEvent(reinterpret_cast<GfxPluginEventCallback>(callback), eventID);
    }
}

// The member name is also the function's name in CommandBuffer_Bindings, so overloads cannot share
// a name here: taking the address by name alone would be ambiguous.
#define LUDEX_COMMAND_BUFFER_BINDING(member) \
    LUDEX_BINDING_REGISTRATION(LudexEngine_Rendering_CommandBuffer, member, &CommandBuffer_Bindings::member)

LUDEX_COMMAND_BUFFER_BINDING(InitBuffer)
LUDEX_COMMAND_BUFFER_BINDING(ReleaseBuffer)
LUDEX_COMMAND_BUFFER_BINDING(get_name)
LUDEX_COMMAND_BUFFER_BINDING(set_name)
LUDEX_COMMAND_BUFFER_BINDING(get_sizeInBytes)
LUDEX_COMMAND_BUFFER_BINDING(Clear)
LUDEX_COMMAND_BUFFER_BINDING(SetViewport_Injected)
LUDEX_COMMAND_BUFFER_BINDING(EnableScissorRect_Injected)
LUDEX_COMMAND_BUFFER_BINDING(DisableScissorRect)
LUDEX_COMMAND_BUFFER_BINDING(ClearRenderTarget_Injected)
LUDEX_COMMAND_BUFFER_BINDING(SetGlobalFloat)
LUDEX_COMMAND_BUFFER_BINDING(SetGlobalVector_Injected)
LUDEX_COMMAND_BUFFER_BINDING(SetGlobalDepthBias)
LUDEX_COMMAND_BUFFER_BINDING(SetInvertCulling)
LUDEX_COMMAND_BUFFER_BINDING(ReleaseTemporaryRT)
LUDEX_COMMAND_BUFFER_BINDING(Internal_DrawRenderer)
LUDEX_COMMAND_BUFFER_BINDING(Internal_DrawMesh_Injected)
LUDEX_COMMAND_BUFFER_BINDING(Internal_DrawProcedural_Injected)
LUDEX_COMMAND_BUFFER_BINDING(SetSinglePassStereo)
LUDEX_COMMAND_BUFFER_BINDING(IssuePluginEventInternal)
