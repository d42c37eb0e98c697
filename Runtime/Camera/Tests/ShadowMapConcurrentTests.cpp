// Shadow map set-up with a fitting job on a worker thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderNodeSource.h"
#include "Runtime/Camera/Shadows.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/ShaderTestDevice.h"
#include "Tools/SerializedFileWriter/ShaderFixtureWriter.h"

namespace
{
    // One caster node of the given material at the origin.
    class OneCasterSource : public RenderNodeSource
    {
    public:
        explicit OneCasterSource(Material* material) : RenderNodeSource(1), m_Material(material) {}
        int32_t Append(RenderNodeQueue& queue, int32_t, const LightProbeContext*) override
        {
            RenderNode& node = queue.Add();
            node.worldAABB = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
            auto* slot = static_cast<RenderNodeMaterial*>(queue.AllocateScratch(sizeof(RenderNodeMaterial)));
            slot->sharedMaterialData = m_Material->GetSharedMaterialData();  // one reference
            slot->customRenderQueue = -1;
            node.materials = slot;
            node.materialCount = 1;
            return int32_t(queue.size());
        }
        // Does nothing because the source is a local of the test: `results` is given its address,
        // and `casters` is declared outside the block so that it outlives `results`.
        void Release() override {}

    private:
        Material* m_Material;
    };
}

// The fitting job runs on a worker after the caller has moved on: a directional light's close fit
// clips against the receiver box as it was given, not what the caller's box holds later.
TEST(PrepareShadowMapConcurrent, TheFitClipsAgainstTheReceiverBoxAsGiven)
{
    ObjectModelTests::EnsureObjectModelStarted();
    ShaderTestDevice device;
    SetGfxDevice(&device);
    SetRealGfxDevice(&device);
    ShaderFixtureWriter writer("Lab/Fit Caster", 5);
    writer.Variant(writer.Pass(writer.SubShader(), "Caster", "ShadowCaster"), "#version 300 es\nvoid main(){}\n");
    Shader* shader = writer.CreateShader();
    Material* material = Material::CreateMaterial(shader, 0);
    Object* previousQuality = GetManagerFromContext(kQualitySettings);
    QualitySettings* quality = ObjectModelTests::NewTestObject<QualitySettings>();
    quality->Reset();
    quality->GetLevels().resize(1);
    quality->GetLevels()[0].shadowProjection = 0;
    quality->SetCurrentIndex(0);
    SetManagerInContext(kQualitySettings, quality);
    const bool hadQueue = JobQueueExists();
    const int previousWorkers = hadQueue ? GetJobQueueWorkerThreadCount() : 0;
    if (hadQueue)
        DestroyJobQueue();
    // One worker is what the test rests on: while the spinning job holds it, the fitting job has
    // no other worker to run on. With two, the fit could finish before the box changes, and the
    // test would pass without proving anything.
    CreateJobQueue("Job", "Worker", 1);

    SharedLightData* sun = SharedLightData::Create(kMemRenderer);
    sun->m_Type = kLightDirectional;
    sun->m_Shadows.m_Type = 1;
    // A quarter turn about x takes the light's +z axis to (0, -1, 0), so the sun shines straight
    // down.
    sun->localToWorld.SetTRS(Vector3f(0, 0, 0), Quaternionf(0.70710678f, 0, 0, 0.70710678f), Vector3f(1, 1, 1));
    ActiveLight active;
    active.light = sun;
    active.shadowRecordIndex = 0;
    active.screenRects[0] = LightScreenRect{0, 0, 1, 1};
    OneCasterSource casters(material);
    {
        CullResults results;
        ShadowCullData& data = results.GetOrCreateShadowCullData();
        // A perspective camera at z = -10 looking along +z, shadows to 20.
        Matrix4x4f projection, view, worldToClip;
        projection.SetPerspective(60.0f, 1.0f, 1.0f, 30.0f);
        // View space looks along -z, so z is negated and then shifted: world z = -10 gives 10 - 10
        // = 0 at the eye, z = 0 gives -10, and z = 20 gives -30, the far plane.
        view.SetScale(Vector3f(1, 1, -1));
        view.Get(2, 3) = -10.0f;
        MultiplyMatrices4x4(projection, view, worldToClip);
        InvertMatrix4x4Full(worldToClip, data.cameraMatrices[1]);
        data.cameraMatrices[3] = worldToClip;
        data.cameraProjection = projection;
        data.cameraPosition = Vector3f(0, 0, -10);
        // Near, far and field of view repeat the numbers given to SetPerspective. Change them
        // together, or the cull data would describe a camera that differs from its own matrices.
        data.projectionNear = data.nearClipPlane = 1.0f;
        data.projectionFar = data.farClipPlane = 30.0f;
        data.shadowDistance = data.shadowFar = 20.0f;
        data.fieldOfView = 60.0f;
        // In fresh results this is the first record, the one that shadowRecordIndex 0 of `active`
        // names.
        AppendShadowedLight(results.shadowedLights);
        results.extraNodeSources.push_back(&casters);

        // The only worker is busy until the caller's box has changed.
        std::atomic<bool> go{false};
        JobFence busy;
        ScheduleJob(
            busy,
            [](void* flag) {
                // The time limit keeps a PrepareShadowMap that waits for its own job from hanging
                // the test: the flag is set after that call returns, so without a limit neither
                // side would move on.
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
                while (!static_cast<std::atomic<bool>*>(flag)->load() && std::chrono::steady_clock::now() < until)
                    std::this_thread::yield();
            },
            &go);
        MinMaxAABB receivers(Vector3f(-30, -1, -10), Vector3f(30, 1, 30));
        ShadowMapJobHeader* header = PrepareShadowMap(results, active, receivers);
        ASSERT_NE(nullptr, header);
        // At z = 100 this box is 110 units from the camera, well past the far plane at 30. A fit
        // that read it would find no receivers in view, which the check of `valid` is there to
        // catch.
        receivers = MinMaxAABB(Vector3f(100, 100, 100), Vector3f(101, 101, 101));  // outside the view
        go = true;
        // Both waits are needed: the first because the spinning job reads `go` from this stack
        // frame, the second because the cascades are the fitting job's result.
        SyncFence(busy);
        SyncFence(header->fence);
        EXPECT_TRUE(header->cascades[0].valid);
        header->Release();
    }
    active.light = nullptr;
    sun->Release();
    DestroyJobQueue();
    if (hadQueue)
        CreateJobQueue("Job", "Worker", previousWorkers);
    SetManagerInContext(kQualitySettings, previousQuality);
    Object::DestroyObject(quality);
    Object::DestroyObject(material);
    Object::DestroyObject(shader);
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
}
