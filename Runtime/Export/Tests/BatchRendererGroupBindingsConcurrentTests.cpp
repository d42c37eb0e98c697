// A batch renderer group through the managed layer: its culling reaches the managed group's
// InvokeOnPerformCulling, whose callback sees the engine's planes, batches and visible indices as
// native arrays over the engine's memory and writes the instances it keeps into them.
#include <gtest/gtest.h>

#include <vector>

#include "Managed/LudexEngine.CoreModule/BatchRendererGroup.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/BatchRendererGroup.h"
#include "Runtime/Export/Tests/BindingsTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/ShaderTestDevice.h"
#include "Tools/SerializedFileWriter/ShaderFixtureWriter.h"

using namespace BindingsTests;
namespace Managed = LudexEngine::Rendering;

namespace BatchRendererGroupBindingsTests
{
    // Keeps what the context showed and keeps instance 1 of each batch.
    struct CullingRecorder : System::Object
    {
        // Static, so the test can read the record without going through the recorder object. It
        // outlives a single run and has to be cleared before culling.
        static inline std::vector<int32_t> seen;
        Ludex::Jobs::JobHandle Cull(LudexEngine::Rendering::BatchRendererGroup*, Managed::BatchCullingContext context)
        {
            // In order: plane count, batch count, total visible index slots, the distance of plane
            // 1 and the field of view. The two floats are cut to integers so that one vector holds
            // them all.
            seen = {context.cullingPlanes.get_Length(), context.batchVisibility.get_Length(),
                context.visibleIndices.get_Length(), int32_t(context.cullingPlanes.get_Item(1).distance),
                int32_t(context.lodParameters.m_FieldOfView)};
            for (int32_t b = 0; b < context.batchVisibility.get_Length(); ++b)
            {
                // This is a local copy, so changing visibleCount has no effect on the engine's
                // array until set_Item stores the struct back.
                Managed::BatchVisibility batch = context.batchVisibility.get_Item(b);
                // A batch's indices start at its offset in the shared index array. Writing 1 there
                // with a count of 1 keeps just the second instance of the batch.
                context.visibleIndices.set_Item(batch.offset, 1);
                batch.visibleCount = 1;
                context.batchVisibility.set_Item(b, batch);
            }
            // The culling is finished by now, so the default handle stands for no outstanding
            // work.
            return Ludex::Jobs::JobHandle{};
        }
    };

    class BatchRendererGroupBindingsConcurrent : public BindingsTest
    {
    };
}

OSTREL_NAMESPACE(BatchRendererGroupBindingsTests, "LudexBindingsTests.dll")
OSTREL_CLASS(BatchRendererGroupBindingsTests::CullingRecorder, System::Object)
{
    // Makes the method known to the runtime, as the delegate built in the test is bound to it.
    OSTREL_METHOD(Cull)
}

using namespace BatchRendererGroupBindingsTests;

TEST_F(BatchRendererGroupBindingsConcurrent, TheManagedCallbackCullsTheGroupsBatches)
{
    ObjectModelTests::EnsureObjectModelStarted();
    ShaderTestDevice device;
    // The device is a local of this test, and both globals point at it. They are reset at the end,
    // after the mesh, material and shader have been destroyed.
    SetGfxDevice(&device);
    SetRealGfxDevice(&device);
    ShaderFixtureWriter writer("Lab/Managed Batches", 5);
    writer.Variant(writer.Pass(writer.SubShader(), "Main"), "#version 300 es\nvoid main(){}\n");
    Shader* shader = writer.CreateShader();
    Material* material = Material::CreateMaterial(shader, 0);
    Mesh* mesh = ObjectModelTests::NewTestObject<Mesh>();
    const Vector3f corners[3] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0, 0.5f, 0}};
    const uint32_t triangle[3] = {0, 1, 2};
    mesh->SetVertices(corners, 3);
    mesh->SetIndices(triangle, 3, 0, Mesh::kTopologyTriangles, 0, 0);
    mesh->RecalculateBounds();

    auto* managed = ostrel::New<LudexEngine::Rendering::BatchRendererGroup>();
    auto* recorder = ostrel::New<CullingRecorder>();
    managed->m_PerformCulling =
        ostrel::NewDelegate<LudexEngine::Rendering::BatchRendererGroup::OnPerformCulling, &CullingRecorder::Cull>(
            recorder);
    CullingRecorder::seen.clear();
    {
        ::BatchRendererGroup group(nullptr);
        // Culling goes from the native group to the managed one through this link, and from there
        // to the delegate set above.
        group.SetManagedObject(reinterpret_cast<ScriptingObjectPtr>(managed));
        const AABB box(Vector3f(0, 0, 5), Vector3f(1, 1, 1));
        // AddBatch returns the batch's index, 0 and then 1. The last argument is the instance
        // count: 3 and 2 give the 5 index slots the callback reports.
        ASSERT_EQ(0, group.AddBatch(mesh->GetInstanceID(), 0, material->GetInstanceID(), 0, box, 3));
        ASSERT_EQ(1, group.AddBatch(mesh->GetInstanceID(), 0, material->GetInstanceID(), 0, box, 2));
        // The second plane's distance of -2 is the one the recorder keeps; it differs from the
        // first plane's 1, so a mixed-up order would show.
        const Plane planes[2] = {Plane(1, 0, 0, 1), Plane(0, 0, 1, -2)};
        BatchLODParameters lod{};
        lod.fieldOfView = 60.0f;
        BatchRendererCullingOutput* output = CullBatchRendererGroups(2, planes, &lod, 1);
        ASSERT_NE(nullptr, output);
        // Two planes, two batches, 3 + 2 = 5 index slots, distance -2 and field of view 60.
        EXPECT_EQ((std::vector<int32_t>{2, 2, 5, -2, 60}), CullingRecorder::seen);
        // The output holds a context per registered group, found by the group's registry index.
        // Reading it here shows that the callback wrote into the engine's own memory.
        const BatchCullingContext& context = output->contexts[group.GetRegistryIndex()];
        for (int32_t b = 0; b < 2; ++b)
        {
            EXPECT_EQ(1, context.batchVisibility[b].visibleCount) << b;
            EXPECT_EQ(1, context.visibleIndices[context.batchVisibility[b].offset]) << b;
        }
        // The context above refers into this output, so it must not be used after this call.
        ReleaseBatchRendererCullingOutput(output);
    }
    // Called directly with nulls, the managed entry point has to raise a managed exception instead
    // of crashing.
    EXPECT_NE(nullptr, Raised([] {
        LudexEngine::Rendering::BatchRendererGroup::InvokeOnPerformCulling(nullptr, nullptr, nullptr);
    }));
    for (Object* object : std::vector<Object*>{mesh, material, shader})
        Object::DestroyObject(object);
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
}
