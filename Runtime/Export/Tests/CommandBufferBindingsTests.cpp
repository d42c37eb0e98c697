// Draw and device commands scripts record into a command buffer: what each call puts in the
// buffer, and the arguments a script must give.
#include <gtest/gtest.h>

#include <string>

#include "Managed/LudexEngine.CoreModule/CommandBuffer.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Export/Tests/BindingsTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"

using namespace BindingsTests;

namespace
{
    // Looks up the command buffer's internal calls by their managed signatures and calls them
    // through plain function pointers, the way a script's call arrives. The opaque pointer from
    // InitBuffer is the first argument of the later calls and, cast to RenderingCommandBuffer, the
    // object whose draw requests, material table and stream size are checked. Valid commands are
    // recorded and measured first, then the null arguments are tried, and ReleaseBuffer ends the
    // buffer's life.
    class CommandBufferBindingsTest : public BindingsTest
    {
    protected:
        SceneTests::SceneBuilder m_Scene;
    };

    // Only its address is used: the plug-in event records the pointer, and the test never executes
    // the buffer.
    void PluginCallback(int, void*) {}
}

TEST_F(CommandBufferBindingsTest, ScriptsRecordRendererMeshAndDeviceCommands)
{
    GameObject& go = m_Scene.Add("Drawn");
    m_Scene.ActivateRoots();
    auto* renderer = static_cast<MeshRenderer*>(AddComponentByName(go, "MeshRenderer"));
    ASSERT_NE(nullptr, renderer);
    Mesh* mesh = ObjectModelTests::NewTestObject<Mesh>();
    Material* material = ObjectModelTests::NewTestObject<Material>();

    // The pointer type and the signature string are given separately, so each typedef has to match
    // its string by hand: a managed object is a ScriptingObjectPtr, and a matrix marked with & is
    // passed by address.
    typedef void* (*InitCall)();
    typedef void (*BufferCall)(void*);
    typedef void (*DrawRendererCall)(void*, ScriptingObjectPtr, ScriptingObjectPtr, int32_t, int32_t);
    typedef void (*DrawMeshCall)(void*, ScriptingObjectPtr, const Matrix4x4f*, ScriptingObjectPtr, int32_t, int32_t);
    typedef void (
        *DrawProceduralCall)(void*, const Matrix4x4f*, ScriptingObjectPtr, int32_t, int32_t, int32_t, int32_t);
    typedef void (*IntCall)(void*, int32_t);
    typedef void (*PluginCall)(void*, void*, int32_t);
    const std::string cb = "LudexEngine.Rendering.CommandBuffer::";
    void* buffer = ICall<InitCall>((cb + "InitBuffer()").c_str())();
    auto* record = static_cast<RenderingCommandBuffer*>(buffer);
    auto drawRenderer = ICall<DrawRendererCall>(
        (cb + "Internal_DrawRenderer(LudexEngine.Renderer,LudexEngine.Material,System.Int32,System.Int32)").c_str());
    auto drawMesh = ICall<DrawMeshCall>(
        (cb +
            "Internal_DrawMesh_Injected(LudexEngine.Mesh,LudexEngine.Matrix4x4&,"
            "LudexEngine.Material,System.Int32,System.Int32)")
            .c_str());
    auto drawProcedural = ICall<DrawProceduralCall>(
        (cb +
            "Internal_DrawProcedural_Injected(LudexEngine.Matrix4x4&,LudexEngine.Material,System.Int32,"
            "System.Int32,System.Int32,System.Int32)")
            .c_str());
    const Matrix4x4f matrix = Matrix4x4f::identity;
    drawRenderer(buffer, Wrap(renderer), Wrap(material), 1, -1);
    drawMesh(buffer, Wrap(mesh), &matrix, Wrap(material), 0, 0);
    drawProcedural(buffer, &matrix, Wrap(material), 0, 0, 3, 1);
    ICall<IntCall>((cb + "SetSinglePassStereo(System.Int32)").c_str())(buffer, 2);
    ICall<PluginCall>((cb + "IssuePluginEventInternal(System.IntPtr,System.Int32)").c_str())(buffer,
        reinterpret_cast<void*>(&PluginCallback), 4);

    // Five commands were recorded but only two draw requests exist: the procedural draw has
    // neither renderer nor mesh, and the two device commands draw nothing.
    ASSERT_EQ(2u, record->GetDrawRequests().size());
    EXPECT_EQ(renderer->GetInstanceID(), record->GetDrawRequests()[0].rendererID);
    EXPECT_EQ(mesh->GetInstanceID(), record->GetDrawRequests()[1].meshID);
    // Three draws name the same material, and the table holds it once.
    ASSERT_EQ(1u, record->GetMaterialTable().size());
    EXPECT_EQ(material->GetInstanceID(), record->GetMaterialTable()[0]);
    // DrawRenderer 16 bytes, DrawMesh 84, DrawProcedural 92, SetSinglePassStereo 8, the plug-in event 20 (its
    // record 8-aligned).
    EXPECT_EQ(220u, record->GetStreamSize());

    // Each call leaves out one object and supplies the other, so the parameter name in the message
    // shows which check raised.
    EXPECT_EQ("ArgumentNullException: Value cannot be null.\nParameter name: renderer",
        Describe(Raised([&] { drawRenderer(buffer, nullptr, Wrap(material), 0, 0); })));
    EXPECT_EQ("ArgumentNullException: Value cannot be null.\nParameter name: material",
        Describe(Raised([&] { drawMesh(buffer, Wrap(mesh), &matrix, nullptr, 0, 0); })));
    ICall<BufferCall>((cb + "ReleaseBuffer(System.IntPtr)").c_str())(buffer);
    // Mesh and material belong to no game object, so the test destroys them itself.
    Object::DestroyObject(mesh);
    Object::DestroyObject(material);
}
