// The light probe tetrahedron walk: where it starts, where it stops, and the outer cells past the
// hull.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Camera/Tests/LightProbeTestSupport.h"
#include "Runtime/Graphics/RenderNode.h"

namespace
{
    using LightProbeTests::InnerTetrahedron;

    struct LightProbeMeshFixture : ::testing::Test
    {
        LightProbeMeshFixture()
        {
            // Two tetrahedra sharing the face (1, 2, 3); an outer cell on the hull face z = 0.
            positions = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1), Vector3f(1, 1, 1)};
            rays = std::vector<Vector3f>(positions.size(), Vector3f(0, 0, -1));
            cells.push_back(InnerTetrahedron(positions, 0, 1, 2, 3));
            cells.push_back(InnerTetrahedron(positions, 4, 1, 2, 3));
            // Across the face opposite vertex 0 of cell 0 lies cell 1, and back.
            cells[0].neighbours[0] = 1;
            cells[1].neighbours[0] = 0;
            // Outer cell over the face (0, 2, 1) facing -z (quadratic, zero coefficients: t = 0).
            ProbeTetrahedron outer{{0, 2, 1, -2}, {0, 0, 0, 0}, {}};
            cells.push_back(outer);
            cells[0].neighbours[3] = 2;
            Rebuild();
        }
        void Rebuild()
        {
            mesh.tetrahedra = cells.data();
            mesh.tetrahedronCount = int32_t(cells.size());
            mesh.positions = positions.data();
            mesh.positionCount = positions.size();
            mesh.hullRays = rays.data();
        }

        std::vector<Vector3f> positions;
        std::vector<Vector3f> rays;
        std::vector<ProbeTetrahedron> cells;
        LightProbeMesh mesh;
    };
}

TEST_F(LightProbeMeshFixture, WalksFromTheStoredCellToTheOneHoldingThePoint)
{
    struct
    {
        int32_t start;
        Vector3f point;
        int32_t cell;
    } cases[] = {
        {-1, Vector3f(0.1f, 0.1f, 0.1f), 0},
        {7, Vector3f(0.1f, 0.1f, 0.1f), 0},  // beyond the mesh: starts at 0
        {0, Vector3f(0.6f, 0.6f, 0.6f), 1},  // one step across the shared face
        {1, Vector3f(0.1f, 0.2f, 0.3f), 0},
        // On the face the two tetrahedra share: the first cell whose weights are all >= 0.
        {0, Vector3f(0.25f, 0.25f, 0.5f), 0},
        {1, Vector3f(0.25f, 0.25f, 0.5f), 1},
    };
    for (const auto& c : cases)
    {
        int32_t index = c.start;
        float w[4];
        LightProbes::FindTetrahedron(mesh, c.point, index, w);
        EXPECT_EQ(c.cell, index) << c.start;
        for (float weight : w)
            EXPECT_GE(weight, 0.0f) << c.start;
        EXPECT_NEAR(1.0f, w[0] + w[1] + w[2] + w[3], 1e-5f);
    }
    // The weights rebuild the point.
    int32_t index = 0;
    float w[4];
    const Vector3f p(0.1f, 0.2f, 0.3f);
    LightProbes::FindTetrahedron(mesh, p, index, w);
    const Vector3f rebuilt = positions[0] * w[0] + positions[1] * w[1] + positions[2] * w[2] + positions[3] * w[3];
    EXPECT_NEAR(p.x, rebuilt.x, 1e-5f);
    EXPECT_NEAR(p.y, rebuilt.y, 1e-5f);
    EXPECT_NEAR(p.z, rebuilt.z, 1e-5f);
}

TEST_F(LightProbeMeshFixture, FarOutsideTheHullEndsInAnOuterCell)
{
    int32_t index = 0;
    float w[4];
    LightProbes::FindTetrahedron(mesh, Vector3f(0.2f, 0.3f, -50.0f), index, w);
    EXPECT_EQ(2, index);
    EXPECT_NEAR(0.5f, w[0], 1e-5f);
    EXPECT_NEAR(0.3f, w[1], 1e-5f);
    EXPECT_NEAR(0.2f, w[2], 1e-5f);
    EXPECT_EQ(0.0f, w[3]);
    // A point on the inner side of an outer cell's face is sent back in.
    LightProbes::GetBarycentricCoordinates(mesh, Vector3f(0.1f, 0.1f, 0.1f), 2, w);
    EXPECT_EQ(-1.0f, w[3]);
}

TEST_F(LightProbeMeshFixture, AWalkBouncingBetweenTwoCellsStops)
{
    // Cell 1 sends points below the plane x + y + z = 1 back to cell 0, and cell 0 sends points
    // beyond it to cell 1: a point outside both, to the side, bounces.
    cells[0].neighbours[1] = 1;
    cells[0].neighbours[2] = 1;
    cells[1].neighbours[1] = 0;
    cells[1].neighbours[2] = 0;
    cells[1].neighbours[3] = 0;
    cells[0].neighbours[3] = 1;
    Rebuild();
    int32_t index = 0;
    float w[4];
    LightProbes::FindTetrahedron(mesh, Vector3f(-3.0f, 4.0f, 0.5f), index, w);
    EXPECT_EQ(0, index);
    // A damaged neighbour index ends the walk in the cell that points at it.
    cells[0].neighbours[0] = 99;
    cells[0].neighbours[1] = 99;
    cells[0].neighbours[2] = 99;
    cells[0].neighbours[3] = 99;
    Rebuild();
    index = 0;
    LightProbes::FindTetrahedron(mesh, Vector3f(5, 5, 5), index, w);
    EXPECT_EQ(0, index);
    // An empty mesh gives no cell.
    LightProbeMesh empty;
    index = 3;
    LightProbes::FindTetrahedron(empty, Vector3f(0, 0, 0), index, w);
    EXPECT_EQ(-1, index);
}

namespace
{
    // Probe i lights its red constant term with i + 1; its real-time red term is 10 (i + 1).
    struct LightProbeContextFixture : LightProbeMeshFixture
    {
        LightProbeContextFixture()
        {
            baked.resize(positions.size());
            realtime.resize(2);
            for (size_t i = 0; i < baked.size(); ++i)
            {
                baked[i].SetZero();
                baked[i].GetCoefficient(0, 0) = float(i + 1);
            }
            for (size_t i = 0; i < realtime.size(); ++i)
            {
                realtime[i].SetZero();
                realtime[i].GetCoefficient(0, 0) = 10.0f * float(i + 1);
            }
            occlusion.resize(positions.size());
            for (size_t i = 0; i < occlusion.size(); ++i)
                // Light 7 on channel 2 with occlusion 0.1 i; slots 1-3 unused.
                occlusion[i] = LightProbeOcclusion{{7, -1, -1, -1}, {0.1f * float(i), 0, 0, 0}, {2, -1, -1, -1}};
            context.mesh = mesh;
            context.bakedSH = baked.data();
            context.realtimeSH = realtime.data();
            context.realtimeCount = realtime.size();
            context.realtimeWeight = 0.5f;
            context.occlusion = occlusion.data();
        }
        std::vector<SphericalHarmonicsL2> baked;
        std::vector<SphericalHarmonicsL2> realtime;
        std::vector<LightProbeOcclusion> occlusion;
        LightProbeContext context;
    };
}

TEST_F(LightProbeContextFixture, CoordinatesInterpolateShAndOcclusionOverTheCellsProbes)
{
    LightProbeCoords coords;
    // Weights (0.1, 0.2, 0.3, 0.4) over probes 0, 1, 2, 3.
    ASSERT_TRUE(FindLightProbeCoords(context, Vector3f(0.2f, 0.3f, 0.4f), 1, coords));
    EXPECT_EQ(0, coords.tetrahedronIndex);
    EXPECT_EQ(1, coords.interpolated);
    struct
    {
        int32_t mode;
        float red;
    } modes[] = {
        {0, 0.0f},
        {2, 0.1f * 1 + 0.2f * 2 + 0.3f * 3 + 0.4f * 4},
        // Real-time probes exist for probes 0 and 1 only, at half weight.
        {3, 0.5f * (0.1f * 10 + 0.2f * 20)},
        {4, 3.0f + 0.5f * (0.1f * 10 + 0.2f * 20)},
    };
    for (const auto& m : modes)
    {
        SphericalHarmonicsL2 sh;
        InterpolateProbeSH(context, coords, m.mode, sh);
        EXPECT_NEAR(m.red, sh.GetCoefficient(0, 0), 1e-5f) << m.mode;
        EXPECT_EQ(0.0f, sh.GetCoefficient(1, 0)) << m.mode;
    }
    EXPECT_NEAR(0.1f * 0.0f + 0.2f * 0.1f + 0.3f * 0.2f + 0.4f * 0.3f, GetProbeOcclusionForLight(context, coords, 7),
        1e-6f);
    EXPECT_NEAR(1.0f, GetProbeOcclusionForLight(context, coords, 3), 1e-6f);  // no probe lists light 3
    EXPECT_EQ(1.0f, GetProbeOcclusionForLight(context, coords, -1));
    const Vector4f channels = GetProbesOcclusion(context, coords);
    EXPECT_EQ(1.0f, channels.x);
    EXPECT_NEAR(0.2f, channels.z, 1e-6f);
    EXPECT_EQ(1.0f, channels.w);

    // One named probe, out-of-range probes and cells, and a context without data.
    SetExplicitProbeCoords(4, coords);
    SphericalHarmonicsL2 sh;
    InterpolateProbeSH(context, coords, 2, sh);
    EXPECT_EQ(5.0f, sh.GetCoefficient(0, 0));
    EXPECT_NEAR(0.4f, GetProbesOcclusion(context, coords).z, 1e-6f);
    for (LightProbeCoords bad :
        {LightProbeCoords{{1, 0, 0, 0}, 99, 1}, LightProbeCoords{{}, 99, 0}, LightProbeCoords{{}, -5, 0}})
    {
        InterpolateProbeSH(context, bad, 4, sh);
        EXPECT_EQ(0.0f, sh.GetCoefficient(0, 0));
        EXPECT_EQ(1.0f, GetProbeOcclusionForLight(context, bad, 7));
        EXPECT_EQ(1.0f, GetProbesOcclusion(context, bad).z);
    }
    LightProbeContext empty;
    EXPECT_FALSE(FindLightProbeCoords(empty, Vector3f(0, 0, 0), 0, coords));
    EXPECT_EQ(-1, coords.tetrahedronIndex);
    EXPECT_EQ(Vector4f(1, 1, 1, 1), GetProbesOcclusion(empty, coords));
}
