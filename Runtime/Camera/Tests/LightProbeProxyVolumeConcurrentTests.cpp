// Proxy volumes sampled on worker threads hold the same texels as those sampled without workers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Camera/Tests/LightProbeProxyVolumeTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/Jobs.h"

using namespace ProxyVolumeTests;

namespace
{
    // Forces one resample with real-time GI on and returns the texels of the current combined
    // texture followed by those of the current real-time one, as one flat array that can be
    // compared between runs.
    std::vector<float> SampleOnce(ProxyVolumeScene& scene, LightProbeProxyVolume& volume, const LinearProbeSet& probes)
    {
        // An unchanged box and grid would not be sampled again, and the old texels would then be
        // compared with themselves.
        volume.SetDirty();
        scene.manager->UpdateVolumes(probes.context, true);
        std::vector<float> texels;
        // Slots 0 and 1 are the combined pair, 2 and 3 the real-time pair; the same current half
        // applies to both.
        for (int slot : {volume.GetCurrentTexture(), 2 + volume.GetCurrentTexture()})
        {
            Texture3D* texture = volume.GetTexture(slot);
            EXPECT_NE(nullptr, texture);
            if (texture == nullptr)
                return texels;
            const float* pixels = reinterpret_cast<const float*>(texture->GetPixelData());
            const size_t count = size_t(texture->GetDataWidth()) * texture->GetDataHeight() * texture->GetLayerCount();
            texels.insert(texels.end(), pixels, pixels + 4 * count);
        }
        return texels;
    }
}

TEST(ProxyVolumeConcurrent, SameTexelsWithAnyWorkerCount)
{
    const bool had3DTextures = GetGraphicsCaps().has3DTextures;
    GetGraphicsCaps().has3DTextures = true;
    std::vector<float> serial;
    {
        ProxyVolumeScene scene;
        LinearProbeSet probes;
        LightProbeProxyVolume& volume = scene.AddVolume(Vector3f(3, 1, 2));
        volume.SetBoundingBoxMode(LightProbeProxyVolume::kBoundingBoxCustom);
        volume.SetBoundingBoxSize(Vector3f(32, 8, 8));
        scene.manager->enabled = true;

        const bool hadQueue = JobQueueExists();
        const int previousWorkers = hadQueue ? GetJobQueueWorkerThreadCount() : 0;
        // The reference run needs no job queue at all, so an existing one is torn down first and
        // rebuilt at the end with its old worker count.
        if (hadQueue)
            DestroyJobQueue();
        serial = SampleOnce(scene, volume, probes);
        // At the default density of 1 the box gives a 32 x 8 x 8 grid: 2048 points x 4 blocks x 4
        // floats x 2 textures = 65536 floats.
        ASSERT_EQ(size_t(32 * 8 * 8 * 4 * 4 * 2), serial.size());
        for (int workers : {1, 7})
        {
            CreateJobQueue("Job", "Worker", workers);
            for (int round = 0; round < 3; ++round)
            {
                const std::vector<float> threaded = SampleOnce(scene, volume, probes);
                ASSERT_EQ(serial.size(), threaded.size());
                // Compares bits, not values: even a different rounding of one float counts as a
                // mismatch.
                ASSERT_EQ(0, std::memcmp(serial.data(), threaded.data(), serial.size() * sizeof(float)))
                    << workers << " workers, round " << round;
            }
            DestroyJobQueue();
        }
        if (hadQueue)
            CreateJobQueue("Job", "Worker", previousWorkers);
        scene.manager->enabled = false;
    }
    GetGraphicsCaps().has3DTextures = had3DTextures;
}
