/*
 * Finds which cell of a tetrahedral probe mesh holds a point and blends the lighting and occlusion
 * of that cell's probes. FindTetrahedron walks between neighbouring cells, steered by the weights
 * GetBarycentricCoordinates computes. The cell and weights, or one named probe, travel in
 * LightProbeCoords; ProbesOfCoords turns either form into probes and weights for the sampling
 * functions. A LightProbeContext only borrows its tables, so they must outlive it.
 */
#include "Runtime/Camera/LightProbes.h"

#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/RenderNode.h"

#include <cmath>
#include <limits>

namespace
{
    Vector3f ProbePosition(const LightProbeMesh& mesh, int32_t index)
    {
        if (index < 0 || uint64_t(index) >= mesh.positionCount || mesh.positions == nullptr)
            return Vector3f(0.0f, 0.0f, 0.0f);
        return mesh.positions[index];
    }

    // The rays have no count of their own, so the array needs one entry per position. A missing
    // ray reads as zero, which leaves its corner in place when the face is extruded.
    Vector3f HullRay(const LightProbeMesh& mesh, int32_t index)
    {
        if (index < 0 || uint64_t(index) >= mesh.positionCount || mesh.hullRays == nullptr)
            return Vector3f(0.0f, 0.0f, 0.0f);
        return mesh.hullRays[index];
    }

    // std::pow returns NaN for a negative base with a fractional exponent, so the sign is handled
    // apart: -8 gives -2.
    float RealCubeRoot(float value)
    {
        return value < 0.0f ? -std::pow(-value, 1.0f / 3.0f) : std::pow(value, 1.0f / 3.0f);
    }

    // The extrusion parameter: a root of t^3 + h t^2 + l t + e, the smallest non-negative one, else
    // the largest.
    float SolveCubic(float h, float l, float e)
    {
        // Putting t = s - o removes the square term and leaves s^3 + 3qs + 2r = 0; a positive d
        // means one real root, otherwise all of them are real.
        const float o = h / 3.0f;
        const float q = l / 3.0f - o * o;
        const float r = o * o * o - o * l / 2.0f + e / 2.0f;
        const float d = q * q * q + r * r;
        if (d > 0.0f)
        {
            const float w = RealCubeRoot(std::sqrt(d) - r);
            // w is 0 only when q is too: a triple root.
            return w != 0.0f ? w - o - q / w : -o;
        }
        const float m = std::sqrt(-q * q * q);
        // Negated so that NaN takes this exit as well as 0, before m and root are divided by.
        if (!(m > 0.0f))
            return -o;
        // The clamp keeps rounding from taking acos out of its domain. For t^3 - 6t^2 + 11t - 6, o
        // = -2, q = -1/3 and r = 0, so theta is pi/2 and the loop yields 3, 1 and 2; the result is
        // 1.
        const float theta = std::acos(std::fmax(-1.0f, std::fmin(1.0f, -r / m)));
        const float root = std::cbrt(m);
        const float k = root - q / root;
        float best = -1.0f;
        float largest = -std::numeric_limits<float>::infinity();
        bool found = false;
        for (int j = 0; j < 3; ++j)
        {
            const float t = k * std::cos((theta + 2.0f * 3.14159265358979f * float(j)) / 3.0f) - o;
            largest = std::fmax(largest, t);
            if (t >= 0.0f && (!found || t < best))
            {
                best = t;
                found = true;
            }
        }
        return found ? best : largest;
    }

    float SolveQuadratic(float h, float l, float e)
    {
        // Dividing by a vanishing h would blow up, so the equation is solved as the line l t + e =
        // 0, or given up as 0 when l vanishes too.
        if (std::fabs(h) < 1e-5f)
            return std::fabs(l) > 1e-5f ? -e / l : 0.0f;
        const float discriminant = l * l - 4.0f * h * e;
        if (discriminant < 0.0f)
            return 0.0f;
        return (std::sqrt(discriminant) - l) / (2.0f * h);
    }

    // Only dot products with the two edges enter, so a p off the plane is weighted as its
    // projection: with a at the origin, b = (1, 0, 0), c = (0, 1, 0) and p = (0.25, 0.5, 7) the
    // weights are 0.25, 0.25 and 0.5. A projection outside the triangle gets a negative weight.
    void TriangleBarycentric(const Vector3f& p, const Vector3f& a, const Vector3f& b, const Vector3f& c,
        float weights[4])
    {
        const Vector3f ab = b - a;
        const Vector3f ac = c - a;
        const Vector3f ap = p - a;
        const float d00 = Dot(ab, ab);
        const float d01 = Dot(ab, ac);
        const float d11 = Dot(ac, ac);
        const float d20 = Dot(ap, ab);
        const float d21 = Dot(ap, ac);
        const float denominator = d00 * d11 - d01 * d01;
        if (!(std::fabs(denominator) > 0.0f))
        {
            // A collapsed face: the point belongs to its first vertex.
            weights[0] = 1.0f;
            weights[1] = weights[2] = weights[3] = 0.0f;
            return;
        }
        const float w1 = (d11 * d20 - d01 * d21) / denominator;
        const float w2 = (d00 * d21 - d01 * d20) / denominator;
        weights[0] = 1.0f - w1 - w2;
        weights[1] = w1;
        weights[2] = w2;
        weights[3] = 0.0f;
    }
}

void LightProbes::GetBarycentricCoordinates(const LightProbeMesh& mesh, const Vector3f& p, int32_t cell,
    float weights[4])
{
    // The index is not checked here; FindTetrahedron keeps it inside the mesh.
    const ProbeTetrahedron& tet = mesh.tetrahedra[cell];
    const float* m = tet.matrix;
    const Vector3f v0 = ProbePosition(mesh, tet.vertices[0]);
    const Vector3f v1 = ProbePosition(mesh, tet.vertices[1]);
    const Vector3f v2 = ProbePosition(mesh, tet.vertices[2]);
    if (tet.vertices[3] >= 0)
    {
        const Vector3f d = p - ProbePosition(mesh, tet.vertices[3]);
        weights[0] = d.x * m[0] + d.y * m[3] + d.z * m[6];
        weights[1] = d.x * m[1] + d.y * m[4] + d.z * m[7];
        weights[2] = d.x * m[2] + d.y * m[5] + d.z * m[8];
        weights[3] = 1.0f - weights[0] - weights[1] - weights[2];
        return;
    }
    // A point behind the hull face belongs to the interior. Making the fourth weight the only
    // negative one sends the walk through face 3, back across the hull.
    if (Dot(p - v0, Cross(v1 - v0, v2 - v0)) < 0.0f)
    {
        weights[0] = weights[1] = weights[2] = 0.0f;
        weights[3] = -1.0f;
        return;
    }
    const float h = m[9] + p.x * m[0] + p.y * m[3] + p.z * m[6];
    const float l = m[10] + p.x * m[1] + p.y * m[4] + p.z * m[7];
    const float e = m[11] + p.x * m[2] + p.y * m[5] + p.z * m[8];
    const float t = tet.vertices[3] == -1 ? SolveCubic(h, l, e) : SolveQuadratic(h, l, e);
    // All three corners slide along their rays by one t, which brings the extruded face level with
    // p so that p can be weighted within that triangle.
    const Vector3f q0 = v0 + HullRay(mesh, tet.vertices[0]) * t;
    const Vector3f q1 = v1 + HullRay(mesh, tet.vertices[1]) * t;
    const Vector3f q2 = v2 + HullRay(mesh, tet.vertices[2]) * t;
    TriangleBarycentric(p, q0, q1, q2, weights);
}

void LightProbes::FindTetrahedron(const LightProbeMesh& mesh, const Vector3f& position, int32_t& tetrahedronIndex,
    float weights[4])
{
    weights[0] = weights[1] = weights[2] = weights[3] = 0.0f;
    if (mesh.tetrahedra == nullptr || mesh.tetrahedronCount <= 0)
    {
        tetrahedronIndex = -1;
        return;
    }
    if (tetrahedronIndex < 0 || tetrahedronIndex >= mesh.tetrahedronCount)
        tetrahedronIndex = 0;
    int32_t previous = -1;
    int32_t beforePrevious = -1;
    // A walk that does not settle ends after as many steps as there are cells.
    for (int32_t step = 0; step < mesh.tetrahedronCount; ++step)
    {
        const int32_t current = tetrahedronIndex;
        GetBarycentricCoordinates(mesh, position, current, weights);
        if (weights[0] >= 0.0f && weights[1] >= 0.0f && weights[2] >= 0.0f && weights[3] >= 0.0f)
            return;
        // The walk went A, B, A: both cells reject the point, as rounding near their shared face
        // can cause. It stops at A, whose weights were just computed and may be slightly negative.
        if (current == beforePrevious)
            return;
        // The smallest weight names the face to cross: (-0.1, 0.6, -0.4, 0.9) leaves through face
        // 2. A tie for the smallest goes to the later face.
        int face = 3;
        if (weights[0] < weights[1] && weights[0] < weights[2] && weights[0] < weights[3])
            face = 0;
        else if (weights[1] < weights[2] && weights[1] < weights[3])
            face = 1;
        else if (weights[2] < weights[3])
            face = 2;
        const int32_t next = mesh.tetrahedra[current].neighbours[face];
        // A damaged mesh that points outside itself ends the walk here.
        if (next < 0 || next >= mesh.tetrahedronCount)
            return;
        beforePrevious = previous;
        previous = current;
        tetrahedronIndex = next;
    }
}

namespace
{
    // The probes of the coordinates with their weights: the cell's three or four probes, or the one
    // named probe with weight 1. None for a cell out of range.
    int ProbesOfCoords(const LightProbeContext& context, const LightProbeCoords& coords, int32_t probes[4],
        float weights[4])
    {
        if (!coords.interpolated)
        {
            probes[0] = coords.tetrahedronIndex;
            weights[0] = 1.0f;
            return 1;
        }
        const LightProbeMesh& mesh = context.mesh;
        if (mesh.tetrahedra == nullptr || coords.tetrahedronIndex < 0 ||
            coords.tetrahedronIndex >= mesh.tetrahedronCount)
            return 0;
        const ProbeTetrahedron& cell = mesh.tetrahedra[coords.tetrahedronIndex];
        // An outer cell's fourth weight is dropped along with its missing vertex. Entries past the
        // returned count stay unset.
        const int count = cell.vertices[3] < 0 ? 3 : 4;
        for (int i = 0; i < count; ++i)
        {
            probes[i] = cell.vertices[i];
            weights[i] = coords.weights[i];
        }
        return count;
    }

    bool ProbeInMesh(const LightProbeContext& context, int32_t probe)
    {
        // The baked and occlusion tables carry no count, so this test is their only bounds check.
        return probe >= 0 && uint64_t(probe) < context.mesh.positionCount;
    }

    void AddProbeSH(const LightProbeContext& context, int32_t probe, int32_t lightingMode, float weight,
        SphericalHarmonicsL2& sh)
    {
        if (!ProbeInMesh(context, probe))
            return;
        if ((lightingMode == 2 || lightingMode == 4) && context.bakedSH != nullptr)
            sh.AddWeighted(context.bakedSH[probe], weight);
        if ((lightingMode == 3 || lightingMode == 4) && context.realtimeSH != nullptr &&
            uint64_t(probe) < context.realtimeCount)
            sh.AddWeighted(context.realtimeSH[probe], weight * context.realtimeWeight);
    }
}

bool SnapshotSceneLightProbes(LightProbeContext& out)
{
    out = LightProbeContext();
    const LightmapSettings* lightmaps = GetLightmapSettingsIfExists();
    const LightProbeContext* probes = lightmaps != nullptr ? lightmaps->GetLightProbeContext() : nullptr;
    if (probes != nullptr)
        out = *probes;
    if (probes != nullptr && out.realtimeSH == nullptr && lightmaps->GetRealtimeProbeCoefficients() != nullptr)
    {
        // The cast reads a plain float array as records, which works only while a record is
        // exactly 27 packed floats.
        static_assert(sizeof(SphericalHarmonicsL2) == 27 * sizeof(float), "one realtime record a probe");
        out.realtimeSH = reinterpret_cast<const SphericalHarmonicsL2*>(lightmaps->GetRealtimeProbeCoefficients());
        out.realtimeCount = lightmaps->GetRealtimeProbeCount();
    }
    // Written after the copy above, which would otherwise overwrite the ambient.
    if (const RenderSettings* settings = GetRenderSettingsPtr())
        settings->GetFinalAmbientProbe().GetShaderConstants(out.ambientSH);
    return probes != nullptr;
}

bool FindLightProbeCoords(const LightProbeContext& context, const Vector3f& position, int32_t startTetrahedron,
    LightProbeCoords& coords)
{
    coords = LightProbeCoords();
    if (context.mesh.tetrahedra == nullptr || context.mesh.tetrahedronCount <= 0)
    {
        coords.tetrahedronIndex = -1;
        return false;
    }
    // The start is a copy, so a caller that wants the next search to begin at the found cell has
    // to take it from coords. True means that a search ran, not that the cell surely contains the
    // position.
    int32_t cell = startTetrahedron;
    LightProbes::FindTetrahedron(context.mesh, position, cell, coords.weights);
    coords.tetrahedronIndex = cell;
    coords.interpolated = 1;
    return true;
}

void SetExplicitProbeCoords(int32_t probeIndex, LightProbeCoords& coords)
{
    coords = LightProbeCoords();
    coords.tetrahedronIndex = probeIndex;
    coords.interpolated = 0;
}

void InterpolateProbeSH(const LightProbeContext& context, const LightProbeCoords& coords, int32_t lightingMode,
    SphericalHarmonicsL2& sh)
{
    // Starting from zero, skipped probes simply add nothing; the remaining weights are not
    // rescaled.
    sh.SetZero();
    int32_t probes[4];
    float weights[4];
    const int count = ProbesOfCoords(context, coords, probes, weights);
    for (int i = 0; i < count; ++i)
        AddProbeSH(context, probes[i], lightingMode, weights[i], sh);
}

float GetProbeOcclusionForLight(const LightProbeContext& context, const LightProbeCoords& coords, int32_t lightIndex)
{
    // A negative index must stop here, as it could match a record slot holding the same negative
    // number.
    if (context.occlusion == nullptr || lightIndex < 0)
        return 1.0f;
    int32_t probes[4];
    float weights[4];
    const int count = ProbesOfCoords(context, coords, probes, weights);
    if (count == 0)
        return 1.0f;
    float value = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        // Weights 0.5, 0.5 and 0 with a value of 0.2 in the first probe and the light unlisted in
        // the others give 0.1 + 0.5 = 0.6.
        float probeValue = 1.0f;
        if (ProbeInMesh(context, probes[i]))
        {
            const LightProbeOcclusion& record = context.occlusion[probes[i]];
            for (int k = 0; k < 4; ++k)
                if (record.lightIndex[k] == lightIndex)
                {
                    probeValue = record.occlusion[k];
                    break;
                }
        }
        value += weights[i] * probeValue;
    }
    return value;
}

Vector4f GetProbesOcclusion(const LightProbeContext& context, const LightProbeCoords& coords)
{
    if (context.occlusion == nullptr)
        return Vector4f(1.0f, 1.0f, 1.0f, 1.0f);
    float channels[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Tells a channel summed to 0 by full shadow from one that no probe wrote; only the latter
    // becomes 1.
    bool written[4] = {false, false, false, false};
    int32_t probes[4];
    float weights[4];
    const int count = ProbesOfCoords(context, coords, probes, weights);
    for (int i = 0; i < count; ++i)
    {
        if (!ProbeInMesh(context, probes[i]))
            continue;
        const LightProbeOcclusion& record = context.occlusion[probes[i]];
        for (int k = 0; k < 4; ++k)
        {
            const int channel = record.channel[k];
            if (channel < 0 || channel > 3)
                continue;
            channels[channel] += weights[i] * record.occlusion[k];
            written[channel] = true;
        }
    }
    for (int c = 0; c < 4; ++c)
        if (!written[c])
            channels[c] = 1.0f;
    return Vector4f(channels[0], channels[1], channels[2], channels[3]);
}
