/*
 * Builds the vertices of particle trails as one camera-facing strip, either from the point history
 * stored per particle or by linking particles into ribbons ordered by age.
 * InitParticleTrailJobData settles the spaces and camera data first, and GenerateParticleTrails
 * then evaluates width and colour per particle before it picks one of the two generators. Both
 * generators pass lists of points to WriteTrail, which emits through a writer that stops at the
 * buffer's capacity. CountParticleTrailVertices repeats the generators' arithmetic without
 * building anything, so a change in vertices per point or per trail must be made in both places.
 * What is left of the buffer is zeroed.
 */
#include "Modules/ParticleSystem/ParticleSystemTrails.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Modules/ParticleSystem/Modules/ColorModule.h"
#include "Modules/ParticleSystem/Modules/OtherModules.h"
#include "Modules/ParticleSystem/Modules/ParticleModuleKernels.h"
#include "Modules/ParticleSystem/ParticleSystemGeometryJob.h"
#include "Modules/ParticleSystem/ParticleSystemGradients.h"
#include "Modules/ParticleSystem/ParticleSystemModuleSet.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace
{
    // These offsets are added to a particle's seed to give width, trail colour and lifetime colour
    // separate random streams. The arithmetic is unsigned and wraps, so this one amounts to
    // subtracting 19123109 from the seed.
    constexpr uint32_t kTrailWidthRandom = 0u - 19123109u;
    constexpr uint32_t kTrailColorRandom = 1827843104u;
    constexpr uint32_t kTrailLifetimeColorRandom = 1494990940u;

    // Width, colour and the two random values of one particle's trail.
    struct TrailParticleAttributes
    {
        float width;
        ColorRGBA32 color;
        // Both random values come from the particle's seed, so they are the same for all points of
        // a trail and from one frame to the next. A value that changed per point would make the
        // width or colour jump along the strip.
        float widthRandom;
        float colorRandom;
    };

    float SizeAxis(const ParticleSystemParticles& ps, int axis, size_t i)
    {
        // The current sizes are used only when the arrays hold them; otherwise the start size
        // stands for the whole life.
        return ps.usesSize ? ps.size[axis][i] : ps.startSize[axis][i];
    }

    TrailParticleAttributes EvaluateTrailParticle(const ParticleSystemParticles& ps, size_t i, const TrailModule& trail,
        const ParticleTrailJobData& job, const ColorRGBA32* colors, float scale)
    {
        TrailParticleAttributes a;
        float width = 1.0f;
        if (trail.sizeAffectsWidth)
        {
            width = SizeAxis(ps, 0, i);
            if (ps.uses3DSize)
            {
                width *= SizeAxis(ps, 1, i);
                // Several sizes are reduced to one width by their geometric mean. Sizes 4 and 9
                // give the square root of 36, which is 6; in mesh mode 2, 4 and 8 give the cube
                // root of 64, which is 4. The square root needs the absolute value for negative
                // sizes, while the cube root accepts them.
                width = job.meshMode ? std::cbrt(width * SizeAxis(ps, 2, i)) : std::sqrt(std::fabs(width));
            }
        }
        a.width = width * scale;
        const uint32_t seed = ps.randomSeed[i];
        ColorRGBA32 color = trail.inheritParticleColor ? colors[i] : ColorRGBA32(255, 255, 255, 255);
        const float inverseLifetime = ps.invStartLifetime[i];
        // An inverse lifetime of zero marks a particle without a usable lifetime, and its colour
        // is taken from the start of the gradient. Otherwise the percentage becomes a fraction, so
        // 50 gives 0.5.
        const float age = inverseLifetime == 0.0f ? 0.0f : ps.agePercent[i] * 0.01f;
        color = MultiplyColorSingle(color,
            trail.colorOverLifetime.Evaluate(std::clamp(age, 0.0f, 1.0f),
                ParticleStreamRandom(seed + kTrailLifetimeColorRandom)));
        a.color = color;
        a.widthRandom = ParticleStreamRandom(seed + kTrailWidthRandom);
        a.colorRandom = ParticleStreamRandom(seed + kTrailColorRandom);
        return a;
    }

    // Writes the vertices of the strip, never past its end.
    struct TrailWriter
    {
        const ParticleTrailJobData& job;
        uint8_t* out;
        // Counted in vertices, not bytes, like written.
        uint32_t capacity;
        uint32_t written = 0;

        // Put fills 24 bytes per vertex, or 52 with normal and tangent, so the strides must agree
        // with the layout written there.
        uint32_t Stride() const { return job.lighting ? kParticleTrailLightingStride : kParticleTrailStride; }

        void Put(const Vector3f& world, const Vector3f& normal, const float tangent[4], ColorRGBA32 color, float u,
            float v)
        {
            // Vertices beyond the capacity are dropped silently, and written stays at the
            // capacity.
            if (written >= capacity)
                return;
            uint8_t* p = out + size_t(written) * Stride();
            std::memcpy(p, &world, 12);
            p += 12;
            if (job.lighting)
            {
                std::memcpy(p, &normal, 12);
                std::memcpy(p + 12, tangent, 16);
                p += 28;
            }
            std::memcpy(p, &color, 4);
            const float uv[2] = {u, v};
            std::memcpy(p + 4, uv, 8);
            ++written;
        }

        // All placeholder vertices share one position, so the triangles among them have no area
        // and draw nothing.
        void Placeholders(uint32_t count)
        {
            const float zeroTangent[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            for (uint32_t k = 0; k < count; ++k)
                Put(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f), zeroTangent,
                    ColorRGBA32(255, 255, 255, 255), 0.0f, 0.0f);
        }
    };

    // One trail point: where it is (in the space of the points) and whose width and colour it takes.
    struct TrailPoint
    {
        Vector3f position;
        // Borrowed from the attribute array built in GenerateParticleTrails, which must not be
        // resized while points refer to it.
        const TrailParticleAttributes* attributes;
    };

    // Brings camera-space coordinates back to world space by summing the camera axes from the
    // camera position. WriteTrail widens the trail in camera space and needs this for its final
    // vertices.
    Vector3f CameraToWorld(const ParticleTrailJobData& job, const Vector3f& c)
    {
        return job.cameraPosition + job.cameraAxisX * c.x + job.cameraAxisY * c.y + job.cameraAxisZ * c.z;
    }

    // Builds the camera-facing strip of one trail of at least two points: per point two vertices
    // (v = 1 and v = 0), the first and last vertex repeated.
    void WriteTrail(TrailWriter& writer, const TrailModule& trail, const TrailPoint* points, uint32_t count,
        float depthBias)
    {
        dynamic_array<Vector3f> camera(kMemTempAlloc);
        dynamic_array<float> along(kMemTempAlloc);
        camera.resize_initialized(count, Vector3f(0.0f, 0.0f, 0.0f));
        along.resize_uninitialized(count);
        float length = 0.0f;
        for (uint32_t i = 0; i < count; ++i)
        {
            camera[i] = writer.job.toCamera.MultiplyPoint3(points[i].position);
            // Distances are accumulated per point: segments of length 1 and 3 give 0, 1 and 4. The
            // total is known only after this pass, which is why the vertices are written in a
            // second one.
            if (i > 0)
                length += Magnitude(camera[i] - camera[i - 1]);
            along[i] = length;
        }
        // The caller guarantees at least two points, so the divisions by segments below are never
        // by zero.
        const uint32_t segments = count - 1;
        // Used until a segment with a visible screen direction is found, for example when the
        // first points coincide.
        float lastSide[2] = {0.0f, 1.0f};
        for (uint32_t i = 0; i < count; ++i)
        {
            float t, u;
            // Here t, from 0 to 1, drives width and colour, and u is the texture coordinate. For
            // the distances 0, 1 and 4, the middle point gets t 0.25 and u 1 in mode 1, 0.5 for
            // both in mode 2, t 0.5 and u 1 in mode 3, and 0.25 for both by default. Modes 1 and 3
            // therefore let u grow beyond 1 on long trails.
            switch (trail.textureMode)
            {
                case 1:
                    t = length > 0.0f ? along[i] / length : 0.0f;
                    u = along[i];
                    break;
                case 2:
                    t = float(i) / float(segments);
                    u = t;
                    break;
                case 3:
                    t = float(i) / float(segments);
                    u = float(i);
                    break;
                default:
                    t = length > 0.0f ? along[i] / length : 0.0f;
                    u = t;
                    break;
            }
            t = std::clamp(t, 0.0f, 1.0f);
            const TrailParticleAttributes& a = *points[i].attributes;
            const float width = trail.widthOverTrail.Evaluate(t, a.widthRandom) * a.width;
            const ColorRGBA32 color = MultiplyColorSingle(a.color, trail.colorOverTrail.Evaluate(t, a.colorRandom));

            // The side is across the screen-space direction through the neighbours.
            const Vector3f& before = camera[i == 0 ? 0 : i - 1];
            // Inner points use both neighbours, which averages the direction at a bend; the two
            // ends use their single segment.
            const Vector3f& after = camera[i == segments ? segments : i + 1];
            float dx = after.x - before.x, dy = after.y - before.y;
            const float d = std::sqrt(dx * dx + dy * dy);
            float side[2] = {lastSide[0], lastSide[1]};
            // Points that coincide or lie behind one another on screen have no direction. Keeping
            // the last side avoids a division by zero and a sudden twist of the strip.
            if (d > 1e-12f)
            {
                // The screen direction turned by a quarter: a step of (3, 4) has length 5 and
                // gives the side (-0.8, 0.6).
                side[0] = -dy / d;
                side[1] = dx / d;
                lastSide[0] = side[0];
                lastSide[1] = side[1];
            }
            Vector3f centre = camera[i];
            centre.z += depthBias * width;
            const Vector3f offset(side[0] * width * 0.5f, side[1] * width * 0.5f, 0.0f);
            const Vector3f top = CameraToWorld(writer.job, centre + offset);
            const Vector3f bottom = CameraToWorld(writer.job, centre - offset);
            // Turning the side back gives the direction along the trail, so a side of (-0.8, 0.6)
            // yields 0.6 on the camera's x axis and 0.8 on its y axis.
            const Vector3f tangent3 = writer.job.cameraAxisX * side[1] - writer.job.cameraAxisY * side[0];
            const float tangent[4] = {tangent3.x, tangent3.y, tangent3.z, 1.0f};
            // The doubled first and last vertices make triangles without area between one trail
            // and the next, so separate trails can share a strip. A trail of n points thus takes
            // 2n + 2 vertices.
            if (i == 0)
                writer.Put(top, writer.job.cameraAxisZ, tangent, color, u, 1.0f);
            writer.Put(top, writer.job.cameraAxisZ, tangent, color, u, 1.0f);
            writer.Put(bottom, writer.job.cameraAxisZ, tangent, color, u, 0.0f);
            if (i == segments)
                writer.Put(bottom, writer.job.cameraAxisZ, tangent, color, u, 0.0f);
        }
    }

    Vector3f ParticlePosition(const ParticleSystemParticles& ps, size_t i)
    {
        return Vector3f(ps.position[0][i], ps.position[1][i], ps.position[2][i]);
    }

    Vector3f TrailPointAt(const ParticleTrails& trails, size_t particle, uint64_t fromNewest, float* time)
    {
        const uint64_t count = trails.pointCount[particle];
        // The points of a particle form a ring of maxPoints slots that begins at startIndex. With
        // a start of 3, a count of 4 and 5 slots, the newest is in slot 6 % 5 = 1 and the oldest,
        // at fromNewest 3, in slot 3. fromNewest must be less than the count, or the unsigned
        // subtraction reaches slots outside the stored range.
        const uint64_t slot = (trails.startIndex[particle] + count - 1 - fromNewest) % trails.maxPoints;
        const ParticleTrailPoint& p = trails.points[particle * trails.maxPoints + slot];
        if (time)
            *time = p.time;
        return Vector3f(p.x, p.y, p.z);
    }

    void GeneratePerParticleTrails(TrailWriter& writer, const TrailModule& trail, const ParticleSystemParticles& ps,
        size_t count, const TrailParticleAttributes* attributes)
    {
        const ParticleTrails& trails = ps.trails;
        dynamic_array<TrailPoint> points(kMemTempAlloc);
        // The trail arrays may be shorter than the particle arrays, so both lengths bound the
        // loop, as they do in the vertex count.
        for (size_t i = 0; i < count && i < trails.pointCount.size(); ++i)
        {
            const uint64_t stored = std::min<uint64_t>(trails.pointCount[i], trails.maxPoints);
            if (stored == 0)
                continue;
            points.clear();
            Vector3f head = ParticlePosition(ps, i);
            // The stored points are in world space here while the particle is in local space, so
            // the head has to be converted. Once a particle is past its lifetime, the head stays
            // on the newest stored point instead of following the system's transform.
            if (writer.job.pointsToWorld)
                head = ps.agePercent[i] > 100.0f
                    ? TrailPointAt(trails, i, 0, nullptr)
                    : writer.job.systemMatrix.MultiplyPoint3(head);
            // The head comes first, followed by the stored points from newest to oldest, so t runs
            // from the particle towards the tail. With m stored points this makes m + 1 points and
            // 2m + 4 vertices.
            points.push_back(TrailPoint{head, &attributes[i]});
            for (uint64_t k = 0; k < stored; ++k)
                points.push_back(TrailPoint{TrailPointAt(trails, i, k, nullptr), &attributes[i]});
            // Three points mean the head and at least two stored ones, so stored - 2 can't wrap.
            if (points.size() >= 3)
            {
                // The tail shortens smoothly as its oldest point expires.
                float oldestTime = 0.0f, nextTime = 0.0f;
                const Vector3f oldest = TrailPointAt(trails, i, stored - 1, &oldestTime);
                const Vector3f next = TrailPointAt(trails, i, stored - 2, &nextTime);
                // The time before which points have expired. At trail time 10 with a lifetime of 1
                // the cut is 9; if the last two points were stored at 8.8 and 9.2, f is 0.5 and
                // the tail is drawn halfway between them.
                const float cut = trail.time - trail.ComputeTrailLifetime(ps, i);
                const float span = nextTime - oldestTime;
                const float f = span > 0.0f ? std::clamp((cut - oldestTime) / span, 0.0f, 1.0f) : 0.0f;
                points.back().position = oldest + (next - oldest) * f;
            }
            WriteTrail(writer, trail, points.data(), uint32_t(points.size()), writer.job.shadowBias);
        }
    }

    struct TrailSortRecord
    {
        uint32_t index;
        // The ribbon group is in the upper 32 bits and the bits of the age in the lower 32, so one
        // integer comparison sorts by group and then by age.
        uint64_t key;
    };

    void GenerateRibbons(TrailWriter& writer, const TrailModule& trail, const ParticleSystemParticles& ps, size_t count,
        const TrailParticleAttributes* attributes)
    {
        const bool split = trail.splitSubEmitterRibbons && ps.usesRibbonGroup;
        dynamic_array<TrailSortRecord> records(kMemTempAlloc);
        records.resize_uninitialized(count);
        for (size_t i = 0; i < count; ++i)
        {
            const float inverseLifetime = ps.invStartLifetime[i];
            // Dividing the percentage by the inverse lifetime gives a value proportional to the
            // time lived, so particles with different lifetimes compare correctly: 50 percent of a
            // lifetime of 4 gives 50 / 0.25 = 200.
            float key = inverseLifetime == 0.0f ? ps.agePercent[i] : ps.agePercent[i] / inverseLifetime;
            // Negative values and NaN become zero. The bits of non-negative floats sort like the
            // floats themselves, but a set sign bit would rank as the largest age.
            if (!(key > 0.0f))
                key = 0.0f;
            uint32_t bits;
            std::memcpy(&bits, &key, 4);
            const uint64_t ribbon = split ? ps.ribbonGroup[i] : 0u;
            records[i] = TrailSortRecord{uint32_t(i), (ribbon << 32) | bits};
        }
        // Grouped by ribbon, oldest first.
        std::stable_sort(records.begin(), records.end(), [](const TrailSortRecord& a, const TrailSortRecord& b) {
            // The order is descending in the whole key. Because the sort is stable, particles of
            // the same group and age keep their array order.
            return a.key > b.key;
        });

        // At least one strand is used, but not more than there are particles, so no strand is
        // empty. Without particles there are no strands and nothing is written.
        const size_t strands = std::min<size_t>(std::max(trail.ribbonCount, 1), count);
        dynamic_array<TrailPoint> points(kMemTempAlloc);
        const TrailParticleAttributes* lastAttributes = nullptr;
        auto finish = [&]() {
            if (trail.attachRibbonsToTransform && lastAttributes)
                points.push_back(TrailPoint{writer.job.systemOrigin, lastAttributes});
            // A lone point can't form a strip. Placeholders take the 2n + 2 vertices a trail of
            // that size would use, so the total still matches the count made beforehand.
            if (points.size() >= 2)
                WriteTrail(writer, trail, points.data(), uint32_t(points.size()), 0.0f);
            else
                writer.Placeholders(uint32_t(2 * points.size() + 2));
            points.clear();
            lastAttributes = nullptr;
        };
        for (size_t k = 0; k < strands; ++k)
        {
            // Strands take turns in the sorted order: with 7 particles and 3 strands, the first
            // gets records 0, 3 and 6, the second 1 and 4, the third 2 and 5.
            for (size_t r = k; r < count; r += strands)
            {
                // The previous point of this strand is strands records back, not one. A different
                // group there ends the current ribbon before the new particle is added.
                if (split && r >= k + strands && (records[r].key >> 32) != (records[r - strands].key >> 32))
                    finish();
                const uint32_t i = records[r].index;
                points.push_back(TrailPoint{ParticlePosition(ps, i), &attributes[i]});
                lastAttributes = &attributes[i];
            }
            finish();
        }
    }
}

void InitParticleTrailJobData(ParticleTrailJobData& record, const TrailModule& trail,
    const ParticleGeometryParams& params, const Matrix4x4f& systemMatrix, bool worldSimulation, bool shadowPass,
    bool meshMode)
{
    const bool perParticle = trail.mode != 1;
    // Per-particle world-space trails store world points; everything else is in simulation space.
    const bool worldPoints = trail.worldSpace && perParticle;
    record.toCamera = params.viewMatrix;
    // Only world points stored by a locally simulated system skip the simulation matrix, since
    // they are in world space already.
    if (!worldPoints || worldSimulation)
        record.toCamera *= params.simulationMatrix;
    record.cameraAxisX = params.cameraAxisX;
    record.cameraAxisY = params.cameraAxisY;
    record.cameraAxisZ = params.cameraAxisZ;
    record.cameraPosition = params.cameraPosition;
    record.systemMatrix = systemMatrix;
    record.systemScale = params.systemScale;
    record.pointsToWorld = worldPoints && !worldSimulation;
    // The origin is given in the same space as the points, because an attached ribbon adds it to
    // its list without conversion.
    record.systemOrigin = worldSimulation || record.pointsToWorld
        ? systemMatrix.GetPosition()
        : Vector3f(0.0f, 0.0f, 0.0f);
    record.shadowBias = shadowPass ? trail.shadowBias : 0.0f;
    record.meshMode = meshMode;
    record.lighting = trail.generateLightingData;
}

uint32_t CountParticleTrailVertices(const TrailModule& trail, const ParticleSystemParticles& ps)
{
    if (!trail.enabled)
        return 0;
    const uint64_t n = ps.array_size();
    if (trail.mode == 1)
    {
        if (n == 0)
            return 0;
        // k is two vertices per strand, for the repeated first and last. With 10 particles and 2
        // strands k is 4 and the total 24; attached to the transform, each strand has one more
        // point and the total is 28.
        const uint64_t k = std::min<uint64_t>(n, uint64_t(std::max(trail.ribbonCount, 1))) * 2;
        uint64_t total = trail.attachRibbonsToTransform ? 2 * (n + k) : k + 2 * n;
        // Splitting can end a ribbon at any particle, so the result is then an upper bound rather
        // than an exact count.
        if (trail.splitSubEmitterRibbons)
            total *= 2;
        // Split ribbons attached to the transform each end at the origin: with one particle per ribbon
        // that is 6 vertices a particle, more than the doubled count once a strand splits over 4 times.
        if (trail.splitSubEmitterRibbons && trail.attachRibbonsToTransform)
            total = std::max<uint64_t>(total, 6 * n);
        // Summed in 64 bits and capped, because a wrapped count would be too small for the
        // vertices to come.
        return uint32_t(std::min<uint64_t>(total, UINT32_MAX));
    }
    const ParticleTrails& trails = ps.trails;
    uint64_t total = 0;
    for (size_t i = 0; i < n && i < trails.pointCount.size(); ++i)
    {
        const uint64_t m = std::min<uint64_t>(trails.pointCount[i], trails.maxPoints);
        if (m > 0)
            total += 2 * m + 4;
    }
    return uint32_t(std::min<uint64_t>(total, UINT32_MAX));
}

void GenerateParticleTrails(const ParticleTrailJobData& job, uint8_t* vertexOut, uint32_t vertexCount)
{
    TrailWriter writer{job, vertexOut, vertexCount};
    if (job.particles && job.moduleData && vertexOut)
    {
        const ParticleSystemParticles& ps = *job.particles;
        const ParticleSystemModuleSet& modules = *job.moduleData;
        const TrailModule& trail = modules.trail;
        const size_t count = ps.array_size();

        // Particle colours with the colour modules applied, in whole groups of four.
        const size_t rounded = (count + 3) & ~size_t(3);
        dynamic_array<ColorRGBA32> colors(kMemTempAlloc);
        colors.resize_initialized(rounded, ColorRGBA32(255, 255, 255, 255));
        for (size_t i = 0; i < count; ++i)
            std::memcpy(static_cast<void*>(&colors[i]), &ps.color[i], 4);
        // The order matches that of inherited sub-emitter colours: colour over lifetime first,
        // colour by speed on its result.
        if (trail.inheritParticleColor && modules.color.enabled && count > 0)
            modules.color.Update(ps, colors.data());
        if (trail.inheritParticleColor && modules.colorBySpeed.enabled && count > 0)
            modules.colorBySpeed.Update(ps, colors.data());

        const Vector3f s = job.systemScale;
        // One factor stands for the three axes, by their geometric mean: a scale of (1, 2, 4)
        // gives 2. The absolute value keeps a mirrored system from getting a negative factor.
        const float scale = std::cbrt(std::fabs(s.x * s.y * s.z));
        dynamic_array<TrailParticleAttributes> attributes(kMemTempAlloc);
        attributes.resize_initialized(count, TrailParticleAttributes{});
        for (size_t i = 0; i < count; ++i)
            attributes[i] = EvaluateTrailParticle(ps, i, trail, job, colors.data(), scale);

        if (trail.mode == 1)
            GenerateRibbons(writer, trail, ps, count, attributes.data());
        else
            GeneratePerParticleTrails(writer, trail, ps, count, attributes.data());
    }
    // The vertex count can be higher than what was written, and with missing input nothing is
    // written at all. Zeroing the rest collapses those vertices to one point instead of leaving
    // old memory in the strip.
    if (writer.written < vertexCount && vertexOut)
        std::memset(vertexOut + size_t(writer.written) * writer.Stride(), 0,
            size_t(vertexCount - writer.written) * writer.Stride());
}
