/*
 * Turns each particle's age, seed and position into a noise vector and applies it in two stages.
 * Update advances the scroll, picks a kernel for the settings, and ScheduleNoiseJobs splits the
 * range and waits until the kernels have finished. The kernel adds to animated velocity and, if
 * wanted, rotation, and can store the vector in noiseValue. ApplyToSize reads that stored vector
 * afterwards, so it has to follow Update in the same frame. Random values come from particle seeds
 * and the system seed, which keeps them stable from one pass to the next.
 */
#include "Modules/ParticleSystem/Modules/NoiseModule.h"

#include <algorithm>

#include "Modules/ParticleSystem/Modules/NoiseField.h"
#include "Modules/ParticleSystem/Modules/ParticleModuleKernels.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/ParticleSystemReadOnlyState.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    // Being a multiple of four, this stays the upper bound even after NoiseJobPartition rounds a
    // job's share up to whole groups.
    constexpr size_t kParticlesPerJob = 500;

    // One job's share of the pass; the settings are only read while jobs run.
    struct NoiseJob
    {
        const NoiseModule* module;
        ParticleSystemParticles* ps;
        size_t begin;
        size_t end;
        float random[4];
        float dt[4];
    };

    void SetRemapLine(MinMaxCurve& curve)
    {
        curve.Reset(kMMCCurve, 1.0f);
        Keyframe keys[2] = {Keyframe(0.0f, -1.0f), Keyframe(1.0f, 1.0f)};
        for (Keyframe& key : keys)
        {
            key.inSlope = key.outSlope = 0.0f;
            key.inWeight = key.outWeight = 1.0f / 3.0f;
        }
        keys[0].outSlope = 2.0f;
        keys[1].inSlope = 2.0f;
        curve.GetOrCreateMaxCurve().curve.SetKeys(keys, 2);
        curve.RebuildPolynomial();
    }

    void Evaluate(const MinMaxCurve& curve, const float t[4], const float r[4], float out[4])
    {
        EvaluateMinMaxCurveLanes(curve, t, r, out);
    }

    // Handles particles in groups of four, so the last group may touch up to three entries past
    // job.end; the arrays must extend to the next multiple of four. The template flags settle
    // octaves and per-axis settings outside the loop.
    template<int Dimensions, bool Octaves, bool Separate>
    void NoiseKernel(void* userData)
    {
        const NoiseJob& job = *static_cast<const NoiseJob*>(userData);
        const NoiseModule& m = *job.module;
        ParticleSystemParticles& ps = *job.ps;
        // The floor keeps the division below finite if the frequency was set to zero without
        // passing through Transfer, which clamps it.
        const float f = std::max(m.frequency, 0.000001f);
        const float inverse = 1.0f / f;
        // The remap step takes the noise to span -2f to 2f, so dividing by f keeps the strength
        // comparable when the frequency changes. At frequency 0.5 the factor is 2.
        const float dampingFactor = m.damping ? inverse : 1.0f;
        // One shift for the whole system: neighbouring particles still sample a continuous field,
        // while systems with other seeds see another part of it.
        const float offset[3] = {100.0f * job.random[0], 100.0f * job.random[1], 100.0f * job.random[2]};
        float rotationFactor[4];
        for (int lane = 0; lane < 4; ++lane)
            rotationFactor[lane] = job.dt[lane] * 0.008726646f;
        const NoiseOctaveSettings octaves{m.octaves, m.octaveScale, m.octaveMultiplier};
        const MinMaxCurve* strengths[3] = {&m.strength, Separate ? &m.strengthY : &m.strength,
            Separate ? &m.strengthZ : &m.strength};
        const MinMaxCurve* remaps[3] = {&m.remap, Separate ? &m.remapY : &m.remap, Separate ? &m.remapZ : &m.remap};
        const float one[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        const bool rotates = m.rotationAmount.scalar != 0.0f;
        for (size_t i = job.begin; i < job.end; i += 4)
        {
            float age[4], draws[3][4], p[3][4], n[3][4], v[3][4];
            for (int lane = 0; lane < 4; ++lane)
            {
                age[lane] = ps.agePercent.data()[i + lane] * 0.01f;
                // Reseeding from the particle's own seed repeats the same three draws every pass,
                // so a strength picked between two values does not flicker.
                SeededRandomStream stream(ps.randomSeed.data()[i + lane], ParticleRandomOffset::kNoiseStrength);
                for (auto& d : draws)
                    d[lane] = stream.DrawFloat();
                for (int c = 0; c < 3; ++c)
                    p[c][lane] = ps.position[c].data()[i + lane] + offset[c];
            }
            SampleCurlNoise(Dimensions, p, m.scrollOffset, f, Octaves ? &octaves : nullptr, n);
            for (int c = 0; c < 3; ++c)
            {
                if (m.remapEnabled)
                {
                    float in[4], mapped[4];
                    // Maps noise from -2f..2f onto the curve's 0..1 time and clamps the rest. With
                    // f = 0.5, noise 0.6 becomes time 0.8; the default line gives 0.6, and scaling
                    // by 2f returns 0.6.
                    for (int lane = 0; lane < 4; ++lane)
                        in[lane] = std::clamp(n[c][lane] * (0.5f * inverse) * 0.5f + 0.5f, 0.0f, 1.0f);
                    Evaluate(*remaps[c], in, one, mapped);
                    for (int lane = 0; lane < 4; ++lane)
                        n[c][lane] = 2.0f * f * mapped[lane];
                }
                float s[4];
                // Without separate axes, all three components share the first draw as well as the
                // curve, so the strength scales the vector without turning it.
                Evaluate(*strengths[c], age, draws[Separate ? c : 0], s);
                for (int lane = 0; lane < 4; ++lane)
                    v[c][lane] = n[c][lane] * s[lane] * dampingFactor;
            }
            float r[4], a[4];
            for (int lane = 0; lane < 4; ++lane)
                r[lane] = SeededRandom01(ps.randomSeed.data()[i + lane], ParticleRandomOffset::kNoisePosition);
            Evaluate(m.positionAmount, age, r, a);
            // Added without dt because this is a velocity, and accumulated so that contributions
            // already there survive.
            for (int c = 0; c < 3; ++c)
                for (int lane = 0; lane < 4; ++lane)
                    ps.animatedVelocity[c].data()[i + lane] += a[lane] * v[c][lane];
            if (rotates)
            {
                for (int lane = 0; lane < 4; ++lane)
                    r[lane] = SeededRandom01(ps.randomSeed.data()[i + lane], ParticleRandomOffset::kNoiseRotation);
                Evaluate(m.rotationAmount, age, r, a);
                // Particles without 3D rotation turn about z only, which is index 2.
                for (int c = ps.uses3DRotation ? 0 : 2; c < 3; ++c)
                    for (int lane = 0; lane < 4; ++lane)
                        ps.rotation[c].data()[i + lane] += a[lane] * rotationFactor[lane] * v[c][lane];
            }
            for (int c = 0; c < 3; ++c)
                for (int lane = 0; lane < 4; ++lane)
                {
                    // The sum integrates the noise over time, while noiseValue holds only the
                    // latest vector. Both include strength and damping but not the position
                    // amount.
                    if (ps.usesNoiseSum)
                        ps.noiseSum[c].data()[i + lane] += v[c][lane] * job.dt[lane];
                    if (ps.usesNoiseValue)
                        ps.noiseValue[c].data()[i + lane] = v[c][lane];
                }
        }
    }

    typedef void (*NoiseKernelFunc)(void*);

    // As many jobs as fit in about 2 KB of stack (records and table entries).
    constexpr size_t kStackJobs = 1999 / (sizeof(NoiseJob) + sizeof(JobFunctionAndUserData));

    // Turns the two run-time flags into template arguments, so the choice is made once per pass
    // rather than per particle.
    template<int Dimensions>
    NoiseKernelFunc SelectKernel(bool octaves, bool separate)
    {
        if (octaves)
            return separate ? &NoiseKernel<Dimensions, true, true> : &NoiseKernel<Dimensions, true, false>;
        return separate ? &NoiseKernel<Dimensions, false, true> : &NoiseKernel<Dimensions, false, false>;
    }

    void ScheduleNoiseJobs(NoiseKernelFunc kernel, const NoiseModule& module, ParticleSystemParticles& ps,
        const ParticleSystemReadOnlyState& settings, size_t first, size_t end, const float dt[4])
    {
        size_t jobCount = 0, perJob = 0;
        NoiseJobPartition(first, end, jobCount, perJob);
        // The stream restarts from the system seed on every pass. Carrying its state over would
        // make the field jump between passes.
        SeededRandomStream stream(settings.randomSeed, 0);
        float random[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (int k = 0; k < 3; ++k)
            random[k] = stream.DrawFloat();
        // Records and job table on the stack for the usual counts, else temporary job memory.
        NoiseJob localJobs[kStackJobs];
        JobFunctionAndUserData localTable[kStackJobs];
        dynamic_array<NoiseJob> heapJobs(kMemTempJobAlloc);
        dynamic_array<JobFunctionAndUserData> heapTable(kMemTempJobAlloc);
        NoiseJob* jobs = localJobs;
        JobFunctionAndUserData* table = localTable;
        // The arrays get their full size before the loop below stores record addresses in the
        // table; resizing later could leave those addresses dangling.
        if (jobCount > kStackJobs)
        {
            heapJobs.resize_uninitialized(jobCount);
            heapTable.resize_uninitialized(jobCount);
            jobs = heapJobs.data();
            table = heapTable.data();
        }
        for (size_t j = 0; j < jobCount; ++j)
        {
            NoiseJob& job = jobs[j];
            job.module = &module;
            job.ps = &ps;
            // Clamping to end shortens the last job: 501 particles from 0 at 252 per job give [0,
            // 252) and [252, 501).
            job.begin = std::min(first + j * perJob, end);
            job.end = std::min(first + (j + 1) * perJob, end);
            std::copy(random, random + 4, job.random);
            std::copy(dt, dt + 4, job.dt);
            table[j] = JobFunctionAndUserData{kernel, &job};
        }
        if (jobCount == 1 || !JobQueueExists())
        {
            for (size_t j = 0; j < jobCount; ++j)
                kernel(&jobs[j]);
            return;
        }
        JobFence fence;
        ScheduleDifferentJobs(fence, table, static_cast<int>(jobCount));
        // The jobs point into this function's local records, so it must not return before they
        // finish.
        SyncFence(fence);
    }
}

// Shares the particles evenly instead of filling jobs to the limit. For 1001 particles, three jobs
// need 334 each, rounded up to 336, so the last takes 329. Whole groups per job keep two jobs from
// writing the same four entries. An empty or reversed range gives zero for both results.
void NoiseJobPartition(size_t first, size_t end, size_t& jobCount, size_t& perJob)
{
    const size_t n = end > first ? end - first : 0;
    jobCount = (n + kParticlesPerJob - 1) / kParticlesPerJob;
    perJob = jobCount == 0 ? 0 : RoundUpToFour((n + jobCount - 1) / jobCount);
    // Rounding up can leave the last jobs empty; they are not made.
    if (perJob > 0)
        jobCount = (n + perJob - 1) / perJob;
}

// Also run by the constructor, so it has to set every plain field. With rotation and size amounts
// at zero, an enabled module affects only velocity at first.
void NoiseModule::ResetDefaults()
{
    enabled = false;
    frequency = 0.5f;
    separateAxes = false;
    damping = true;
    octaves = 1;
    octaveMultiplier = 0.5f;
    octaveScale = 2.0f;
    quality = 2;
    scrollOffset = 0.0f;
    scrollSpeed.Reset(kMMCScalar, 0.0f);
    remapEnabled = false;
    positionAmount.Reset(kMMCScalar, 1.0f);
    rotationAmount.Reset(kMMCScalar, 0.0f);
    sizeAmount.Reset(kMMCScalar, 0.0f);
    for (MinMaxCurve* s : {&strength, &strengthY, &strengthZ})
        s->Reset(kMMCScalar, 1.0f);
    for (MinMaxCurve* r : {&remap, &remapY, &remapZ})
        SetRemapLine(*r);
}

void NoiseModule::Update(const ParticleSystemReadOnlyState& settings, ParticleSystemParticles& ps, size_t first,
    size_t end, const float dt[4], bool advance, float playbackTime)
{
    // Comes before the early returns, so the field scrolls even when the range is empty.
    // RunBeforeIntegration passes firstCall here, so later calls of a step do not scroll again.
    // Only lane 0 carries a value.
    if (advance)
    {
        const float t[4] = {playbackTime / settings.lengthInSec, 0.0f, 0.0f, 0.0f};
        const float one[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        float speed[4];
        EvaluateMinMaxCurveLanes(scrollSpeed, t, one, speed);
        scrollOffset += dt[0] * speed[0];
    }
    if (quality < 0 || quality > 2)
    {
        LUDEX_LOG_AT(kLogModeError, "./Modules/ParticleSystem/Modules/NoiseModule", 0,
            "Unexpected number of dimensions passed to particle noise");
        return;
    }
    if (first >= end)
        return;
    const bool multi = octaves >= 2;
    // Quality 0, 1 and 2 select one-, two- and three-dimensional noise.
    const NoiseKernelFunc kernel = quality == 0 ? SelectKernel<1>(multi, separateAxes)
        : quality == 1
        ? SelectKernel<2>(multi, separateAxes)
        : SelectKernel<3>(multi, separateAxes);
    ScheduleNoiseJobs(kernel, *this, ps, settings, first, end, dt);
}

void NoiseModule::ApplyToSize(ParticleSystemParticles& ps, bool sizeComputed, size_t first, size_t end) const
{
    // Without noiseValue there is no stored vector to scale by, and sizes are left as they were.
    if (sizeAmount.scalar == 0.0f || !ps.usesNoiseValue || !ps.usesSize)
        return;
    // Uniform sizes live in the first component alone, so they follow the noise's x value.
    const int axes = ps.uses3DSize ? 3 : 1;
    for (size_t i = first; i < end; i += 4)
    {
        float t[4], r[4], a[4];
        for (int lane = 0; lane < 4; ++lane)
        {
            t[lane] = ps.agePercent.data()[i + lane] * 0.01f;
            r[lane] = SeededRandom01(ps.randomSeed.data()[i + lane], ParticleRandomOffset::kNoiseSize);
        }
        EvaluateMinMaxCurveLanes(sizeAmount, t, r, a);
        for (int c = 0; c < axes; ++c)
            for (int lane = 0; lane < 4; ++lane)
            {
                const size_t k = i + static_cast<size_t>(lane);
                const float source = sizeComputed ? ps.size[c].data()[k] : ps.startSize[c].data()[k];
                // Half the weighted noise is added to 1: amount 1 and noise 0.5 give 1.25. Noise
                // of -3 would give -0.5, which the floor turns into 0 so that a size cannot change
                // sign.
                ps.size[c].data()[k] = source * std::max(0.5f * a[lane] * ps.noiseValue[c].data()[k] + 1.0f, 0.0f);
            }
    }
}
