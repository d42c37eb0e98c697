// Halo geometry and flare fading and geometry run as jobs: the same values and vertices with no
// workers and with several.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Camera/Tests/LightGlowTestSupport.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace
{
    // Renders the halos and flares of 150 lights for four frames without workers, then again with
    // one and with seven workers, and compares the results exactly. RenderGlowFrame draws through
    // both managers into a recording device and gathers the flare visibilities and the raw bytes
    // of all vertices, in draw order. Flare fading carries over from frame to frame, so each frame
    // is compared with the serial frame of the same number, and the fade state must start afresh
    // before each run.
    struct GlowFrame
    {
        std::vector<float> visibility;
        std::vector<uint8_t> bytes;

        bool operator==(const GlowFrame& other) const { return visibility == other.visibility && bytes == other.bytes; }
    };

    GlowFrame RenderGlowFrame(LightGlowFixture& f)
    {
        // The device keeps adding to its draws, so those of the previous frame have to go first.
        f.device.draws.clear();
        GetHaloManagerPtr()->RenderHalos(GetGlobalPassContext(), f.camera->GetWorldToCameraMatrix());
        GetFlareManagerPtr()->RenderFlares(f.camera->GetWorldToCameraMatrix());
        GlowFrame frame;
        frame.visibility = *GetFlareManagerPtr()->GetVisibility(*f.camera);
        for (const LightGlowTestDevice::Draw& draw : f.device.draws)
        {
            // Comparing bytes makes the smallest difference in a vertex count, where a tolerance
            // would hide it.
            const uint8_t* first = reinterpret_cast<const uint8_t*>(draw.vertices.data());
            frame.bytes.insert(frame.bytes.end(), first, first + draw.vertices.size() * sizeof(LightGlowVertex));
        }
        return frame;
    }
}

TEST_F(LightGlowFixture, SameHalosAndFlaresWithAnyWorkerCountConcurrent)
{
    AddFlareLayer();
    raycast.blockRightwardRays = true;
    Texture2D& texture = MakeTexture(8);
    Flare& asset = MakeFlare(texture, 3);
    asset.m_Elements[1].position = 1.5f;
    asset.m_Elements[2].rotate = true;
    for (int i = 0; i < 150; ++i)
    {
        // A grid of 15 columns and 10 rows: x runs from -7 to 7 and y from -5 to 4, all at z = 20.
        Light& light = MakeLight(Vector3f(float(i % 15) - 7.0f, float(int(i / 15)) - 5.0f, 20.0f));
        light.SetFlare(asset.GetInstanceID());
        light.GetWritableData().m_DrawHalo = true;
        light.Precalc();
        // Slow fading, so that the frames differ.
        GetFlareManagerPtr()->UpdateFlare(light.GetFlareHandle(), &asset, light.GetGameObject().QueryTransform(), false,
            ColorRGBAf(1, 0.5f, 0.25f, 1), 1, 6, 1.0f, 0.1f + 0.001f * float(i));
    }
    const bool hadQueue = JobQueueExists();
    const int previousWorkers = hadQueue ? GetJobQueueWorkerThreadCount() : 0;
    if (hadQueue)
        DestroyJobQueue();
    std::vector<GlowFrame> serial;
    for (int frame = 0; frame < 4; ++frame)
        serial.push_back(RenderGlowFrame(*this));
    // Two empty frames would be equal too, so make sure something was drawn.
    ASSERT_FALSE(serial.back().bytes.empty());
    for (int workers : {1, 7})
    {
        // Fresh fade values for the camera.
        camera->GetGameObject().QueryComponent<FlareLayer>()->SetEnabled(false);
        camera->GetGameObject().QueryComponent<FlareLayer>()->SetEnabled(true);
        CreateJobQueue("Job", "Worker", workers);
        // Frame 0 here starts from the same unfaded state as serial frame 0, because the flare
        // layer was switched off and on.
        for (int frame = 0; frame < 4; ++frame)
            EXPECT_TRUE(serial[size_t(frame)] == RenderGlowFrame(*this)) << workers << " workers, frame " << frame;
        DestroyJobQueue();
    }
    if (hadQueue)
        CreateJobQueue("Job", "Worker", previousWorkers);
}
