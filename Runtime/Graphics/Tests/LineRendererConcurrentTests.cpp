// Line and trail ribbons written by job workers: the same bytes with no workers and with seven, and
// main-thread edits during a running job go to a private copy.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/LineParameters.h"
#include "Runtime/Graphics/LineRenderer.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Graphics/Tests/LineTestDevice.h"
#include "Runtime/Graphics/TrailRenderer.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    // The trails read time through a plain function pointer, which carries no state of its own, so
    // the clock is a variable at file scope that BuildScene sets before each update.
    float s_TrailNow = 0.0f;
    float TrailNow()
    {
        return s_TrailNow;
    }

    // Twenty lines of assorted shapes and looks and five trails, prepared in one camera pass each;
    // the bytes of every ribbon in order.
    std::vector<std::vector<uint8_t>> BuildScene(int workers)
    {
        // The queue is created for the threaded run alone and taken down again at the end, so
        // neither call of BuildScene leaves workers behind for the next.
        if (workers > 0)
        {
            CreateJobQueue("Job", "Worker", workers);
            CreateBatchedJobs();
        }
        LineTestDevice& device = LineTestDevice::Install();
        std::vector<GameObject*> made;
        std::vector<LineRenderer*> lines;
        std::vector<TrailRenderer*> trails;
        for (int i = 0; i < 20; ++i)
        {
            GameObject& go = CreateGameObject("line", "Transform", "LineRenderer", nullptr);
            made.push_back(&go);
            LineRenderer& line = *go.QueryComponent<LineRenderer>();
            std::vector<Vector3f> points;
            for (int k = 0; k < 3 + i; ++k)
                points.push_back(Vector3f(float(k), float((k * 7 + i) % 5) * 0.5f, float(k % 3)));
            line.SetPositions(points.data(), points.size());
            line.SetLoop(i % 3 == 0);
            line.SetUseWorldSpace(i % 2 == 0);
            go.QueryComponent<Transform>()->SetPosition(Vector3f(float(i), 0, -5));
            LineParameters& p = line.GetWritableParameters();
            p.numCornerVertices = i % 4;
            p.numCapVertices = i % 5;
            p.alignment = i % 2;
            p.textureMode = i % 4;
            p.generateLightingData = i % 6 == 1;
            lines.push_back(&line);
        }
        TrailRenderer::SetTimeSource(&TrailNow);
        for (int i = 0; i < 5; ++i)
        {
            GameObject& go = CreateGameObject("trail", "Transform", "TrailRenderer", nullptr);
            made.push_back(&go);
            TrailRenderer& trail = *go.QueryComponent<TrailRenderer>();
            trail.GetWritableParameters().numCornerVertices = i;
            trail.SetTimeToLive(2.0f + float(i) * 0.3f);
            trail.GetWritableParameters().alignment = i % 2;
            for (int k = 0; k < 4 + i; ++k)
            {
                // The clock starts again at 0 for each trail and moves in half seconds. Both runs
                // step through the same values, which the comparison of bytes depends on.
                s_TrailNow = float(k) * 0.5f;
                go.QueryComponent<Transform>()->SetPosition(Vector3f(float(k), float(k * k) * 0.1f, float(i)));
                GetRendererUpdateManager().UpdateAll(GetRendererScene());
            }
            trails.push_back(&trail);
        }
        // At 3.2 the first trail, which lives for 2 seconds, has points from 0, 0.5 and 1.0 that
        // are past their life.
        s_TrailNow = 3.2f;
        GetRendererUpdateManager().UpdateAll(GetRendererScene());
        std::vector<BaseRenderer*> lineList(lines.begin(), lines.end());
        std::vector<BaseRenderer*> trailList(trails.begin(), trails.end());
        CullingCallbackViewInfo view = LineTestCameraView();
        // A view moved off the origin, so that the viewer-facing lines and trails get offsets that
        // depend on where the eye is.
        view.worldToView.SetTranslate(Vector3f(0.5f, -1.0f, -10.0f));
        InvokeRendererTypeCullingCallbacks(kRendererLine, lineList.data(), int32_t(lineList.size()), view);
        InvokeRendererTypeCullingCallbacks(kRendererTrail, trailList.data(), int32_t(trailList.size()), view);

        // An edit while the jobs may still run goes to a copy: the ribbons keep what was prepared.
        lines[3]->GetWritableParameters().widthMultiplier = 40.0f;
        // The new points lie far from the old ones. If a job read the live positions, the run with
        // workers could give other bytes than the run without.
        const Vector3f moved[2] = {Vector3f(100, 100, 100), Vector3f(200, 200, 200)};
        lines[4]->SetPositions(moved, 2);

        std::vector<std::vector<uint8_t>> out;
        auto collect = [&](const LineGeometryRecord& record) {
            // The wait comes before the bytes are read, since a worker may still be writing the
            // ribbon until then.
            int32_t token = record.jobToken;
            device.SyncAsyncJob(token);
            // The record tells which of the two vertex sizes its bytes were written with; the
            // wrong one would read a range of the wrong length.
            out.push_back(device.Bytes(record, record.lightingData ? kLitLineVertexSize : kLineVertexSize));
        };
        // Lines are collected before trails, so results 0 to 19 are lines and 20 to 24 trails in
        // both runs.
        for (LineRenderer* line : lines)
            collect(line->GetGeometryRecord());
        for (TrailRenderer* trail : trails)
            collect(trail->GetGeometryRecord());
        // Teardown runs opposite to set-up, with the workers last. The second call installs a new
        // device and makes its objects afresh.
        for (GameObject* go : made)
            DestroyObjectHighLevel(go);
        TrailRenderer::SetTimeSource(nullptr);
        DestroyGfxDevice();
        if (workers > 0)
        {
            StopJobSystem();
            DestroyJobSystem();
        }
        return out;
    }
}

TEST(LineRendererConcurrent, RibbonsAreTheSameWithoutAndWithWorkers)
{
    ObjectModelTests::EnsureObjectModelStarted();
    GetRendererUpdateManager().UpdateAll(GetRendererScene());
    const std::vector<std::vector<uint8_t>> inline0 = BuildScene(0);
    const std::vector<std::vector<uint8_t>> workers7 = BuildScene(7);
    ASSERT_EQ(25u, inline0.size());
    ASSERT_EQ(inline0.size(), workers7.size());
    for (size_t i = 0; i < inline0.size(); ++i)
    {
        // Two empty ribbons would compare equal, so each must hold bytes for the comparison to
        // mean something.
        EXPECT_FALSE(inline0[i].empty()) << i;
        // The bytes must agree exactly, floats included. Comparing inside EXPECT_TRUE keeps a
        // failure from printing two whole buffers.
        EXPECT_TRUE(inline0[i] == workers7[i]) << "ribbon " << i;
    }
}
