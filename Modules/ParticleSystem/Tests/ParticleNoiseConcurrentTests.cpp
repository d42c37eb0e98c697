// Noise jobs on worker threads give the same particles as the inline pass.
#include <gtest/gtest.h>

#include <vector>

#include "Modules/ParticleSystem/Modules/NoiseModule.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/ParticleSystemReadOnlyState.h"
#include "Modules/ParticleSystem/Tests/ParticleTestSupport.h"
#include "Runtime/Jobs/JobQueue.h"

namespace
{
    // 4,999 particles (ten jobs) through `steps` noise passes in the given mode; the velocities and
    // rotations after each.
    std::vector<float> RunNoise(int quality, int octaves, bool separate, int steps)
    {
        // The module and the particles live across the steps, so the scroll offset and velocities
        // that one step leaves are the start of the next.
        NoiseModule module(kMemParticles);
        module.enabled = true;
        module.quality = quality;
        module.octaves = octaves;
        module.separateAxes = separate;
        module.rotationAmount.Reset(kMMCScalar, 1.0f);
        module.scrollSpeed.Reset(kMMCScalar, 0.3f);
        module.strengthY.Reset(kMMCTwoConstants, 2.0f);
        ParticleSystemParticles ps(kMemParticles);
        ParticleSystemReadOnlyState settings(kMemParticles);
        settings.randomSeed = 4242u;
        ParticleTests::AddTestParticles(ps, 4999, [&ps](size_t i) {
            for (int c = 0; c < 3; ++c)
            {
                ps.position[c].data()[i] = 0.011f * float(i) * float(c + 1);
                ps.animatedVelocity[c].data()[i] = 0.0f;
            }
            ps.rotation[2].data()[i] = 0.0f;
            ps.agePercent.data()[i] = float(i % 100);
            ps.invStartLifetime.data()[i] = 1.0f;
            // The product wraps modulo 2^32, and because the multiplier is odd each index still
            // gets a seed of its own.
            ps.randomSeed.data()[i] = uint32_t(i) * 2654435761u;
        });
        const float dt[4] = {0.02f, 0.02f, 0.02f, 0.02f};
        std::vector<float> out;
        for (int s = 0; s < steps; ++s)
        {
            module.Update(settings, ps, 0, ps.array_size(), dt, true, 0.1f * float(s));
            // A stride of 7 shares no factor with 4, so the samples fall on all four lane
            // positions, and 714 * 7 = 4998 reaches the last particle. That gives 715 particles of
            // four floats per step.
            for (size_t i = 0; i < ps.array_size(); i += 7)
            {
                for (int c = 0; c < 3; ++c)
                    out.push_back(ps.animatedVelocity[c][i]);
                out.push_back(ps.rotation[2][i]);
            }
        }
        return out;
    }
}

TEST(ParticleNoiseConcurrent, JobsMatchTheInlinePassWithTwoAndSevenWorkers)
{
    struct Mode
    {
        int quality, octaves;
        bool separate;
    };
    const Mode modes[] = {{0, 1, false}, {1, 3, true}, {2, 1, true}, {2, 4, false}};
    // The reference runs must come before CreateJobQueue, while the noise still runs inline.
    std::vector<std::vector<float>> serial;
    for (const Mode& m : modes)
        serial.push_back(RunNoise(m.quality, m.octaves, m.separate, 3));
    for (int workers : {2, 7})
    {
        // The queue has to exist before RunNoise for the jobs to reach workers, and it is
        // destroyed at the end of the pass so that the next worker count starts with a new one.
        CreateJobQueue("Job", "Worker", workers);
        // The vectors are compared with ==, without a tolerance, so a job split that changed even
        // one rounding would fail.
        for (size_t k = 0; k < std::size(modes); ++k)
            EXPECT_TRUE(serial[k] == RunNoise(modes[k].quality, modes[k].octaves, modes[k].separate, 3))
                << "workers " << workers << " mode " << k;
        DestroyJobQueue();
    }
}
