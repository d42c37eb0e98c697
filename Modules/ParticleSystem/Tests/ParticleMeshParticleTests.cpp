// Mesh particles: hand-computed vertices per alignment, mirroring, pivot and expiry, the mesh
// choice, the vertex limit, a scheduled job drawn on the recording device, the renderer's bounds, and
// texture-sheet positions reaching the vertices.
#include <gtest/gtest.h>

#include "Modules/ParticleSystem/Tests/ParticleMeshParticleTestSupport.h"

using namespace ParticleMeshParticleTests;

TEST_F(ParticleMeshRendererTest, VerticesFollowSizeAlignmentMirroringPivotAndExpiry)
{
    MeshParticleFixture f(m_Assets);
    // World alignment: the mesh scaled by the size at each centre, indices shifted per particle.
    std::vector<MeshParticleVertex> v = f.Generate();
    ExpectAt(v[0], Vector3f(5, 0, 0));
    ExpectAt(v[1], Vector3f(7, 0, 0));
    ExpectAt(v[2], Vector3f(5, 2, 0));
    ExpectAt(v[4], Vector3f(2, 5, 0));
    const std::vector<uint16_t> shifted = {0, 1, 2, 3, 4, 5};
    EXPECT_EQ(shifted, f.indices);
    ExpectNormal(v[1], Vector3f(0, 0, 1));
    // Mesh colour times particle colour: white keeps it, grey 128 gives ((128 + 1) c) >> 8.
    EXPECT_EQ(0, std::memcmp(v[0].color, "\xC0\x40\x80\xFF", 4));
    EXPECT_EQ((129u * 0xC0u) >> 8, v[2].color[0]);
    EXPECT_EQ(255, v[2].color[3]);
    EXPECT_EQ(1.0f, v[2].uv[1]);

    // View alignment: the basis (right, up, -forward) mirrors z, so normals turn to -z.
    f.settings.renderAlignment = kParticleAlignView;
    v = f.Generate();
    ExpectAt(v[1], Vector3f(7, 0, 0));
    ExpectNormal(v[1], Vector3f(0, 0, -1));

    // Velocity alignment: at rest the mesh keeps its axes; moving along +x its x axis turns to -z.
    f.settings.renderAlignment = kParticleAlignVelocity;
    f.ps.velocity[0].data()[1] = 3.0f;
    v = f.Generate();
    ExpectAt(v[1], Vector3f(7, 0, 0));
    ExpectAt(v[4], Vector3f(0, 5, -2));
    ExpectAt(v[5], Vector3f(0, 7, 0));
    f.ps.velocity[0].data()[1] = 0.0f;

    // Facing: a particle straight ahead of a camera at (5, 0, -10) faces +z, as with World.
    f.settings.renderAlignment = kParticleAlignFacing;
    f.params = ParticleGeometryParams();
    f.params.cameraPosition = Vector3f(5, 0, -10);
    v = f.Generate();
    ExpectAt(v[1], Vector3f(7, 0, 0));
    ExpectAt(v[2], Vector3f(5, 2, 0));

    // A flip of 1 mirrors x on (practically) every particle; normals stay on the surface's side.
    f.settings.renderAlignment = kParticleAlignWorld;
    f.settings.flip = Vector3f(1, 0, 0);
    v = f.Generate();
    ExpectAt(v[1], Vector3f(3, 0, 0));
    ExpectNormal(v[1], Vector3f(0, 0, 1));
    f.settings.flip = Vector3f(0, 0, 0);

    // Pivot (1, 0, 0) over bounds 1 wide shifts by one mesh unit along the scaled x axis.
    f.settings.pivot = Vector3f(1, 0, 0);
    v = f.Generate();
    ExpectAt(v[0], Vector3f(7, 0, 0));
    f.settings.pivot = Vector3f(0, 0, 0);

    // An expired particle collapses onto its centre with zero normals.
    f.ps.agePercent.data()[0] = 100.0f;
    v = f.Generate();
    for (int k = 0; k < 3; ++k)
    {
        ExpectAt(v[k], Vector3f(5, 0, 0));
        ExpectNormal(v[k], Vector3f(0, 0, 0));
    }

    // A flat scale (z size 0) still gives usable normals.
    f.ps.agePercent.data()[0] = 50.0f;
    f.ps.Enable3DSize();
    for (size_t i = 0; i < 4; ++i)
    {
        f.ps.startSize[1].data()[i] = 2.0f;
        f.ps.startSize[2].data()[i] = 0.0f;
    }
    v = f.Generate();
    ExpectAt(v[1], Vector3f(7, 0, 0));
    const float len = std::sqrt(
        v[1].normal[0] * v[1].normal[0] + v[1].normal[1] * v[1].normal[1] + v[1].normal[2] * v[1].normal[2]);
    EXPECT_TRUE(std::isfinite(len));
    // Nearly flat (the scaled matrix's determinant below 1e-6): the pseudo-inverse drops the vanishing
    // axis as it does a flat one, so a normal along it has no image.
    for (size_t i = 0; i < 4; ++i)
        f.ps.startSize[2].data()[i] = 1e-6f;
    v = f.Generate();
    ExpectNormal(v[1], Vector3f(0, 0, 0));

    // Positions cut below the triangles' indices: the index past them falls on the particle's first
    // vertex instead of reaching the next particle's.
    // (The mesh refuses such positions, so the indices are set past them unchecked.)
    const Vector3f two[2] = {{0, 0, 0}, {1, 0, 0}};
    f.mesh->SetIndices(nullptr, 0, 0, Mesh::kTopologyTriangles, 0, 0);
    f.mesh->SetPositions(two, 2);
    const uint32_t triangle[3] = {0, 1, 2};
    f.mesh->SetIndices(triangle, 3, 0, Mesh::kTopologyTriangles, 0, Mesh::kIndicesSkipRangeCheck);
    f.Generate();
    const std::vector<uint16_t> kept = {0, 1, 0, 2, 3, 2};
    EXPECT_EQ(kept, f.indices);
}

// The normal matrix scales the vertex matrix by the unrefined reciprocal square root estimate of its
// mean squared column length, times 1.0019569, before the flatness test. A matrix diag(2, 2, z) whose
// scaled determinant lies between the two forms shows which ran: with the estimate it is just above
// 1e-6 and the inverse carries a normal along z; an exact 1/sqrt puts it just below, where the
// pseudo-inverse drops that axis and the normal comes out zero.
TEST_F(ParticleMeshRendererTest, NormalMatrixScalesByTheUnrefinedReciprocalSquareRootEstimate)
{
    const float z = 1.086e-6f;
    const float mean = (4.0f + 4.0f + z * z) * 0.33333299f;
    auto scaledDet = [z](float s) { return (2.0f * s) * ((2.0f * s) * (z * s)); };
    ASSERT_GT(scaledDet(math::rsqrt_estimate(mean) * 1.0019569f), 1e-6f);
    ASSERT_LE(scaledDet(1.0f / std::sqrt(mean)), 1e-6f);

    MeshParticleFixture f(m_Assets);
    f.ps.Enable3DSize();
    for (size_t i = 0; i < 4; ++i)
    {
        f.ps.startSize[1].data()[i] = 2.0f;
        f.ps.startSize[2].data()[i] = z;
    }
    const std::vector<MeshParticleVertex> v = f.Generate();
    ExpectAt(v[1], Vector3f(7, 0, 0));
    for (int k = 0; k < 3; ++k)
        ExpectNormal(v[k], Vector3f(0, 0, 1));
}

// Facing and velocity bases normalise with the refined reciprocal square root estimate, not an exact
// division: vectors where the two differ show which one ran.
TEST(ParticleMeshTransform, FacingAndVelocityBasesUseTheRefinedReciprocalSquareRoot)
{
    ParticleSystemParticles ps(kMemParticles);
    FillParticles(ps, 1);
    const float* const sizes[3] = {ps.startSize[0].data(), ps.startSize[0].data(), ps.startSize[0].data()};
    const Vector3f given[3] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
    const Vector3f one(1, 1, 1);
    const Vector3f none(0, 0, 0);
    struct Case
    {
        int basis;
        Vector3f vector;  // the particle's velocity, or its position with the camera at the origin
    };
    const Case cases[] = {{kMeshBasisVelocity, Vector3f(0.37f, 1.5f, 1.25f)},
        {kMeshBasisFacing, Vector3f(0.74f, 1.0f, 1.25f)}};
    for (const Case& c : cases)
    {
        for (int k = 0; k < 3; ++k)
        {
            ps.velocity[k].data()[0] = c.basis == kMeshBasisVelocity ? c.vector[k] : 0.0f;
            ps.position[k].data()[0] = c.basis == kMeshBasisFacing ? c.vector[k] : 0.0f;
        }
        ParticleGeometryParams params;
        MeshParticleTransform t;
        CalculateMeshParticleTransform(t, c.basis, given, none, none, 0, params, one, ps, false, sizes, 0.0f);
        const float sq = SqrMagnitude(c.vector);
        const Vector3f refined = c.vector * math::rsqrt(sq);
        ASSERT_NE(refined, c.vector * (1.0f / std::sqrt(sq))) << "a vector where the methods differ";
        EXPECT_EQ(refined, t.direction[2]) << c.basis;
    }
}

TEST_F(ParticleMeshRendererTest, MeshModeGivesParticlesTheirAxisOfRotation)
{
    // Emitted from a script and stepped by the frame: mesh mode turns the axis array on (the cone gives
    // each particle its own axis), other modes leave it off.
    for (bool mesh : {true, false})
    {
        ParticleSystem* system = nullptr;
        ParticleSystemRenderer& renderer = NewMeshRenderer(system);
        if (!mesh)
            renderer.SetRenderMode(kParticleRenderBillboard);
        system->Emit(8);
        EXPECT_EQ(mesh, system->GetParticles().usesAxisOfRotation);

        ParticleSystem* stepped = nullptr;
        ParticleSystemRenderer& steppedRenderer = NewMeshRenderer(stepped);
        if (!mesh)
            steppedRenderer.SetRenderMode(kParticleRenderBillboard);
        stepped->GetModules().emission.data.rateOverTime.Reset(kMMCScalar, 100.0f);
        stepped->Play(false);
        ParticleSystem::ScheduleAllUpdates(0.1f, 0.1f);
        ParticleSystem::EndUpdateAll();
        const ParticleSystemParticles& ps = stepped->GetParticles();
        ASSERT_GT(ps.array_size(), 0u);
        EXPECT_EQ(mesh, ps.usesAxisOfRotation);
        if (mesh)
        {
            bool shaped = false;
            for (size_t i = 0; i < ps.array_size(); ++i)
                shaped = shaped || ps.axisOfRotation[1][i] != 1.0f;
            EXPECT_TRUE(shaped);
        }
        DestroyRoots();
    }
}

TEST_F(ParticleMeshRendererTest, MeshChoiceByIndexOrSeed)
{
    ParticleSystemParticles ps(kMemParticles);
    FillParticles(ps, 4);
    ps.EnableMeshIndex();
    const int32_t stored[4] = {7, -5, -1, 1};
    for (int i = 0; i < 4; ++i)
        ps.meshIndex.data()[i] = stored[i];
    EXPECT_EQ(2, SelectMeshIndex(3, ps, 0));
    EXPECT_EQ(0, SelectMeshIndex(3, ps, 1));
    EXPECT_EQ(1, SelectMeshIndex(3, ps, 3));
    // -1 falls back to the seed's draw, the same every time.
    const int32_t seeded = SelectMeshIndex(3, ps, 2);
    EXPECT_GE(seeded, 0);
    EXPECT_LT(seeded, 3);
    Rand r(ps.randomSeed[2] + 0xBC524E5Fu);
    EXPECT_EQ(int32_t(r.Get() % 3u), seeded);

    // The mesh index stream carries the same choice, and 0 without a mesh list.
    const uint8_t streams[] = {45, kParticleStreamEnd};
    ParticleGeometryParams params;
    ParticleGeometryScratch scratch;
    ParticleGeometryMeshList meshes;
    meshes.meshCount = 3;
    int32_t offsets[kParticleStreamListSize];
    const ParticleGeometryMeshList* lists[2] = {&meshes, nullptr};
    for (const ParticleGeometryMeshList* list : lists)
    {
        float written[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
        WriteParticleVertexStreams(streams, reinterpret_cast<uint8_t*>(written), 4, false, params, ps, 4, scratch,
            offsets, false, list);
        EXPECT_EQ(0, offsets[45]);
        const float expected[4] = {2.0f, 0.0f, float(seeded), 1.0f};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(list ? expected[i] : 0.0f, written[i]) << "particle " << i;
    }
}

TEST_F(ParticleMeshRendererTest, MeshListStopsAtTheVertexLimitAndWarns)
{
    ParticleSystem* system = nullptr;
    ParticleSystemRenderer& renderer = NewMeshRenderer(system);
    Mesh* mesh = NewMeshObject(m_Assets);
    std::vector<Vector3f> positions(24);
    for (int i = 0; i < 24; ++i)
        positions[size_t(i)] = Vector3f(float(i % 2), float(i >> 1), 0.0f);
    std::vector<int32_t> triangles(36);
    for (int i = 0; i < 36; ++i)
        triangles[size_t(i)] = i % 24;
    mesh->SetPositions(positions.data(), 24);
    mesh->SetTriangles(triangles.data(), 36);
    renderer.SetMesh(0, mesh);
    ParticleSystemParticles ps(kMemParticles);
    FillParticles(ps, 3000);
    ParticleGeometryMeshList list;
    ParticleRendererSettings settings = renderer.GetSettings();
    GraphicsCaps& caps = GetGraphicsCaps();
    const bool had32 = caps.has32BitIndices;
    // 16-bit indices only: 2,730 particles fit; with 32-bit indices all 3,000 do, in 32-bit output.
    struct Case
    {
        bool wide;
        uint32_t vertices, indices;
        int32_t format;
        size_t warnings;
    };
    const Case cases[] = {{false, 65520, 98280, 0, 1}, {true, 72000, 108000, 1, 0}};
    for (const Case& c : cases)
    {
        caps.has32BitIndices = c.wide;
        LogCapture log;
        ASSERT_TRUE(renderer.SetupMeshList(list, ps, 3000, settings));
        EXPECT_EQ(1, list.meshCount);
        EXPECT_EQ(c.vertices, list.totalVertices);
        EXPECT_EQ(c.indices, list.totalIndices);
        EXPECT_EQ(c.format, list.indexFormat);
        EXPECT_EQ(c.warnings, log.Count());
        if (c.warnings)
        {
            EXPECT_TRUE(log.Contains(
                "Mesh particle system has too many vertices - some particles will be ignored "
                "(72000 exceeds limit of 65535)"));
        }
        list.Release();
    }
    caps.has32BitIndices = had32;
    EXPECT_EQ(nullptr, list.meshes[0].data);

    // A reference naming no mesh leaves no gap in the list; an empty first mesh gives nothing to draw.
    renderer.SetMesh(2, mesh);
    ASSERT_TRUE(renderer.SetupMeshList(list, ps, 2, settings));
    EXPECT_EQ(2, list.meshCount);
    list.Release();
    mesh->Clear(false);
    EXPECT_FALSE(renderer.SetupMeshList(list, ps, 2, settings));
}

TEST_F(ParticleMeshRendererTest, TheMeshListDropsMeshesWithoutDataRefusesSeveralSubMeshesAndConvertsStrips)
{
    ParticleSystem* system = nullptr;
    ParticleSystemRenderer& renderer = NewMeshRenderer(system);
    // A stored mesh that is not readable lets its CPU geometry go once uploaded.
    Mesh* unreadable = NewMeshObject(m_Assets);
    unreadable->SetName("Rock");
    FillTriangleMesh(*unreadable);
    unreadable->SetIsReadable(false);
    Mesh* split = NewMeshObject(m_Assets);
    FillTriangleMesh(*split);
    split->SetSubMeshCount(2, false);
    Mesh* strip = NewMeshObject(m_Assets);
    const Vector3f positions[5] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}};
    const uint32_t indices[6] = {0, 1, 2, 3, 3, 4};
    strip->SetPositions(positions, 5);
    ASSERT_TRUE(strip->SetIndices(indices, 6, 0, Mesh::kTopologyTriangleStrip, 0, 0));
    renderer.SetMesh(0, strip);
    renderer.SetMesh(1, split);
    renderer.SetMesh(2, unreadable);
    {
        ScopedRecordingGfxDevice device;
        unreadable->AwakeFromLoad(0);
    }
    ASSERT_EQ(nullptr, unreadable->GetVertexData().GetData());

    // As on load: one warning, the reference cleared; one error, the mesh skipped.
    LogCapture log;
    renderer.RebuildMeshList();
    ASSERT_EQ(2u, log.Count());
    EXPECT_TRUE(log.Contains(
        "No mesh data available for mesh Rock on particle system mesh fx. Make sure Read/Write "
        "Enabled is set in the importer to work on the particle system renderer"));
    EXPECT_EQ(1u, log.CountOfType(LogType_Warning));
    EXPECT_TRUE(log.Contains("Particle system meshes will only work with exactly one (1) sub mesh"));
    EXPECT_EQ(1u, log.CountOfType(LogType_Error));
    EXPECT_EQ(nullptr, renderer.GetMesh(2));
    EXPECT_EQ(split, renderer.GetMesh(1)) << "refused, but kept";
    ASSERT_EQ(1, renderer.GetListedMeshCount());
    EXPECT_EQ(strip, renderer.GetListedMesh(0));

    // The strip as triangles: the windows (2, 3, 3) and (3, 3, 4) are degenerate, (1, 2, 3) is odd.
    const dynamic_array<uint32_t>& converted = renderer.GetConvertedIndices(0);
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 2, 1, 3}), std::vector<uint32_t>(converted.begin(), converted.end()));
    ParticleSystemParticles ps(kMemParticles);
    FillParticles(ps, 2);
    ParticleGeometryMeshList list;
    ParticleRendererSettings settings = renderer.GetSettings();
    // The converted list is 32-bit, so is the output: a platform with 16-bit indices only refuses it.
    GraphicsCaps& caps = GetGraphicsCaps();
    const bool had32 = caps.has32BitIndices;
    caps.has32BitIndices = false;
    EXPECT_FALSE(renderer.SetupMeshList(list, ps, 2, settings));
    list.Release();
    caps.has32BitIndices = true;
    ASSERT_TRUE(renderer.SetupMeshList(list, ps, 2, settings));
    caps.has32BitIndices = had32;
    EXPECT_EQ(1, list.meshes[0].indexFormat);
    EXPECT_EQ(1, list.indexFormat);
    EXPECT_EQ(6u, list.meshes[0].indexCount);
    EXPECT_EQ(12u, list.totalIndices);
    list.Release();

    // A mesh changed into a list is drawn as it is.
    const uint32_t triangle[3] = {0, 1, 2};
    ASSERT_TRUE(strip->SetIndices(triangle, 3, 0, 0, 0, 0));
    EXPECT_TRUE(renderer.GetConvertedIndices(0).empty());
}

TEST_F(ParticleMeshRendererTest, AScheduledMeshJobIsDrawnAfterItFinishes)
{
    MeshParticleDrawDevice* device = LUDEX_NEW(MeshParticleDrawDevice, kMemGfxDevice)();
    SetGfxDevice(device);
    SetRealGfxDevice(device);
    {
        ParticleSystem* system = nullptr;
        ParticleSystemRenderer& renderer = NewMeshRenderer(system);
        Mesh* mesh = NewMeshObject(m_Assets);
        FillTriangleMesh(*mesh);
        RenderNodePrepareContext context;
        BaseRenderer* list[1] = {&renderer};

        // No mesh: mesh mode schedules nothing.
        FillParticles(system->GetParticles(), 3);
        ScheduleParticleGeometryJobs(list, 1, context);
        EXPECT_EQ(0u, renderer.GetOutput().particleCount);

        renderer.SetMesh(0, mesh);
        for (int i = 0; i < 3; ++i)
            system->GetParticles().position[0].data()[i] = float(3 * i);
        ScheduleParticleGeometryJobs(list, 1, context);
        const ParticleRenderOutput& out = renderer.GetOutput();
        EXPECT_EQ(36u, out.vertexStride);
        EXPECT_EQ(9u, out.meshVertexCount);
        EXPECT_EQ(9u, out.meshIndexCount);

        // A script's property block on the renderer reaches the draw.
        static FastPropertyName tintName("_Tint");
        SharedPropertySheet* block = renderer.GetOrCreateCustomProperties();
        block->sheet.SetFloat(tintName.index, 0.5f);
        RenderNodeQueue queue;
        ASSERT_EQ(0, renderer.AddAsRenderNode(queue));
        const RenderNode& node = queue.GetNodes()[0];
        EXPECT_EQ(13, node.batchWordB);
        DrawParticleRenderNode(queue.GetNodes(), 0, 0, 0);
        ASSERT_EQ(1u, device->sharedSheets.size());
        EXPECT_EQ(&block->sheet, device->sharedSheets[0]);
        ASSERT_EQ(1u, device->drawnRanges.size());
        EXPECT_EQ(9u, device->drawnRanges[0].indexCount);
        EXPECT_EQ(9u, device->drawnRanges[0].vertexCount);
        EXPECT_EQ(uint32_t(out.indexOffset), device->drawnRanges[0].firstIndexByte);
        EXPECT_EQ(36u, device->drawnStride);
        const MeshParticleVertex* vertices = static_cast<const MeshParticleVertex*>(
            device->BeginBufferWrite(device->drawnVertex, 0, 0));
        const uint8_t* indexBytes = static_cast<const uint8_t*>(device->BeginBufferWrite(device->drawnIndex, 0, 0));
        const MeshParticleVertex* mine = vertices + out.vertexOffset / 36;
        ExpectAt(mine[0], Vector3f(0, 0, 0));
        ExpectAt(mine[4], Vector3f(3 + 2, 0, 0));
        ExpectAt(mine[8], Vector3f(6, 2, 0));
        uint16_t indices[9];
        std::memcpy(indices, indexBytes + out.indexOffset, sizeof(indices));
        const uint16_t expected[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
        EXPECT_EQ(0, std::memcmp(expected, indices, sizeof(indices)));
        queue.Clear();
        SyncParticleGeometryJobs();

        // Copies past 16-bit reach on a platform with 32-bit indices: 32-bit output, drawn from a
        // buffer of 32-bit indices, the last particle's indices intact.
        GraphicsCaps& caps = GetGraphicsCaps();
        const bool had32 = caps.has32BitIndices;
        caps.has32BitIndices = true;
        const uint32_t many = 21846;  // 65,538 vertices
        FillParticles(system->GetParticles(), many);
        ScheduleParticleGeometryJobs(list, 1, context);
        EXPECT_EQ(1, out.meshIndexFormat);
        EXPECT_EQ(3u * many, out.meshIndexCount);
        RenderNode& wideNode = queue.Add();
        ParticleSystemRenderer::FillRenderNode(renderer, wideNode,
            queue.AllocateScratch(sizeof(ParticleRenderNodeData)));
        EXPECT_EQ(12, wideNode.batchWordB);
        DrawParticleRenderNode(queue.GetNodes(), 0, 0, 0);
        ASSERT_EQ(1u, device->drawnRanges.size());
        EXPECT_EQ(3u * many, device->drawnRanges[0].indexCount);
        ASSERT_NE(nullptr, device->drawnIndex);
        EXPECT_EQ(4u, device->drawnIndex->GetDesc().stride);
        const uint8_t* wideBytes = static_cast<const uint8_t*>(device->BeginBufferWrite(device->drawnIndex, 0, 0));
        uint32_t last[3];
        std::memcpy(last, wideBytes + out.indexOffset + size_t(3 * many - 3) * 4, sizeof(last));
        EXPECT_EQ(65535u, last[0]);
        EXPECT_EQ(65537u, last[2]);
        queue.Clear();
        renderer.SetEnableGPUInstancing(false);
        RenderNode& plainNode = queue.Add();
        ParticleSystemRenderer::FillRenderNode(renderer, plainNode,
            queue.AllocateScratch(sizeof(ParticleRenderNodeData)));
        EXPECT_EQ(0, plainNode.batchWordB);
        queue.Clear();
        SyncParticleGeometryJobs();

        // A mesh of 32-bit indices on a platform without them is refused with a warning.
        caps.has32BitIndices = false;
        ASSERT_TRUE(mesh->SetIndexFormat(1));
        LogCapture log;
        ScheduleParticleGeometryJobs(list, 1, context);
        EXPECT_TRUE(log.Contains(
            "Trying to render a mesh with 32 bit indices, but only 16 bit indices are supported on this platform."));
        EXPECT_EQ(0u, out.particleCount);
        EXPECT_EQ(0u, out.meshIndexCount);
        caps.has32BitIndices = had32;
        SyncParticleGeometryJobs();
    }
    TearDown();
    ParticleGeometryBufferPool::Shutdown(*device);
    DestroyGfxDevice();
}

TEST_F(ParticleMeshRendererTest, BoundsFollowTheSimulationSpace)
{
    EXPECT_TRUE(GetRendererUpdateManager().GetEntry(kRendererParticleSystem).registered);
    ParticleSystem* system = nullptr;
    ParticleSystemRenderer& renderer = NewMeshRenderer(system);
    const Matrix4x4f world = Matrix4x4f::identity;
    AABB local, worldBounds;
    // No particles (a stepped system cleared has empty bounds): zero extents at the renderer.
    system->Clear();
    ParticleRendererBounds(renderer, world, local, worldBounds);
    EXPECT_EQ(Vector3f(0, 0, 0), worldBounds.GetExtent());

    ParticleSystemState& state = system->GetState();
    state.boundsMin = Vector3f(-1, -1, -1);
    state.boundsMax = Vector3f(1, 1, 1);
    state.localToWorld.SetTRS(Vector3f(10, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 2, 1));
    InvertMatrix4x4Full(state.localToWorld, state.worldToLocal);

    // World simulation: the bounds are in world space already; the local ones go through the inverse.
    ParticleRendererBounds(renderer, world, local, worldBounds);
    EXPECT_EQ(Vector3f(0, 0, 0), worldBounds.GetCenter());
    EXPECT_NEAR(-10.0f, local.GetCenter().x, 1e-5f);
    EXPECT_NEAR(0.5f, local.GetExtent().y, 1e-5f);

    // Local simulation: out through the system's matrix; view-facing particles take the largest scale.
    system->GetReadOnlyState().moveWithTransform = 0;
    ParticleRendererBounds(renderer, world, local, worldBounds);
    EXPECT_EQ(Vector3f(1, 1, 1), local.GetExtent());
    EXPECT_NEAR(10.0f, worldBounds.GetCenter().x, 1e-5f);
    EXPECT_NEAR(1.0f, worldBounds.GetExtent().x, 1e-5f);
    EXPECT_NEAR(2.0f, worldBounds.GetExtent().y, 1e-5f);
    renderer.GetSettings().renderAlignment = kParticleAlignView;
    ParticleRendererBounds(renderer, world, local, worldBounds);
    EXPECT_NEAR(2.0f, worldBounds.GetExtent().x, 1e-5f);
    EXPECT_NEAR(2.0f, worldBounds.GetExtent().z, 1e-5f);
}

TEST(ParticleTextureSheet, SheetPositionsOverLifetimeSpeedAndFrameRate)
{
    ParticleSystemParticles ps(kMemParticles);
    FillParticles(ps, 5);
    const float ages[5] = {0.0f, 50.0f, 100.0f, 75.0f, 50.0f};
    for (int i = 0; i < 5; ++i)
        ps.agePercent.data()[i] = ages[i];
    UVModule uv(kMemParticles);
    uv.enabled = true;
    uv.tilesX = uv.tilesY = 4;
    float p[8];
    std::fill(p, p + 8, -1.0f);
    // The default ramp times 0.9999: the last frame at the end of life, not a wrap to the first.
    uv.Update(ps, p, 0);
    EXPECT_FLOAT_EQ(0.0f, p[0]);
    EXPECT_NEAR(0.49995f, p[1], 1e-6f);
    EXPECT_NEAR(0.9999f, p[2], 1e-6f);
    EXPECT_EQ(0.0f, p[5]);
    EXPECT_EQ(0.0f, p[7]);
    // Two cycles wrap; a negative start frame wraps to the end of the sheet.
    uv.cycles = 2.0f;
    uv.Update(ps, p, 0);
    EXPECT_NEAR(0.49985f, p[3], 1e-5f);
    uv.cycles = 1.0f;
    uv.frameOverTime.Reset(kMMCScalar, 0.0f);
    uv.startFrame.Reset(kMMCScalar, -0.25f);
    uv.Update(ps, p, 0);
    EXPECT_FLOAT_EQ(0.75f, p[4]);

    // One row: F = 0.5 in row 1 of 4 is 0.375; rows outside are clamped.
    uv.startFrame.Reset(kMMCScalar, 0.5f);
    uv.animationType = UVModule::kSingleRow;
    uv.rowMode = UVModule::kCustom;
    const struct
    {
        int32_t row;
        float expected;
    } rows[] = {{1, 0.375f}, {9, 0.875f}, {-2, 0.125f}};
    for (const auto& c : rows)
    {
        uv.rowIndex = c.row;
        uv.Update(ps, p, 0);
        EXPECT_FLOAT_EQ(c.expected, p[0]) << c.row;
    }
    // Rows by mesh index: mesh 1 of 2 starts at row 2; 7 is clamped to mesh 1; no meshes is row 0.
    uv.rowMode = UVModule::kMeshIndex;
    ps.EnableMeshIndex();
    ps.meshIndex.data()[0] = 1;
    ps.meshIndex.data()[1] = 7;
    uv.Update(ps, p, 2);
    EXPECT_FLOAT_EQ(0.625f, p[0]);
    EXPECT_FLOAT_EQ(0.625f, p[1]);
    uv.Update(ps, p, 0);
    EXPECT_FLOAT_EQ(0.125f, p[0]);

    // Frame rate: 30 fps over 4 x 4 tiles; half a second of a 1 s life is frame 15, of a 2 s life
    // one second has wrapped to frame 14.
    uv.animationType = UVModule::kWholeSheet;
    uv.timeMode = UVModule::kFPS;
    uv.startFrame.Reset(kMMCScalar, 0.0f);
    ps.invStartLifetime.data()[4] = 0.5f;
    uv.Update(ps, p, 0);
    EXPECT_FLOAT_EQ(0.9375f, p[1]);
    EXPECT_FLOAT_EQ(0.875f, p[4]);
    // By speed: at the top of the range the last frame, at rest the first.
    uv.timeMode = UVModule::kSpeed;
    uv.speedRange = Vector2f(0.0f, 2.0f);
    ps.velocity[0].data()[0] = 2.0f;
    uv.Update(ps, p, 0);
    EXPECT_NEAR(0.999999f, p[0], 1e-6f);
    EXPECT_EQ(0.0f, p[1]);
}

TEST_F(ParticleMeshRendererTest, TextureSheetFramesReachTheMeshUVs)
{
    MeshParticleFixture f(m_Assets);
    // A 4 x 4 grid at frame 0.5 of 16: channel 0 shows cell 8 (column 0, third row from the top).
    f.params.flags = 4u | (4u << kParticleFlagTilesYShift) | (1u << kParticleFlagUVMaskShift) |
        kParticleFlagUVAnimation;
    f.params.frameCount = 16.0f;
    const uint32_t n = uint32_t(f.ps.array_size());
    ParticleGeometryMeshList list;
    list.meshCount = 1;
    list.meshes[0].data = f.mesh->AcquireSharedMeshData();
    list.meshes[0].indexFormat = list.meshes[0].data->indexFormat;
    list.meshes[0].indexCount = 3;
    list.meshes[0].indices = list.meshes[0].data->indexBuffer.data();
    list.totalVertices = list.totalIndices = 3 * n;
    std::vector<MeshParticleVertex> out(list.totalVertices);
    std::vector<uint16_t> indices(list.totalIndices);
    ParticleGeometryScratch scratch;
    scratch.Allocate(n, true, false);
    std::memcpy(static_cast<void*>(scratch.colors), f.ps.color.data(), RoundUpToFour(n) * 4);
    scratch.frames[0] = scratch.frames[1] = 0.5f;
    GenerateMeshParticles(list, f.params, f.ps, n, scratch, f.settings, nullptr, reinterpret_cast<uint8_t*>(out.data()),
        reinterpret_cast<uint8_t*>(indices.data()));
    scratch.Free();
    list.Release();
    // Mesh UVs (0, 0), (1, 0), (0, 1) within the cell u in [0, 0.25], v in [0.25, 0.5].
    EXPECT_FLOAT_EQ(0.0f, out[0].uv[0]);
    EXPECT_FLOAT_EQ(0.25f, out[0].uv[1]);
    EXPECT_FLOAT_EQ(0.25f, out[1].uv[0]);
    EXPECT_FLOAT_EQ(0.5f, out[2].uv[1]);

    // Sprite mode, two sprites: frame 0.5 of 2 maps the mesh UVs into the second sprite's rectangle.
    ParticleSystemModuleSet modules(kMemParticles);
    modules.uv.enabled = true;
    modules.uv.mode = UVModule::kSprites;
    modules.uv.spriteFrames.push_back(UVModule::SpriteFrame{{0, 0, 0.5f, 1}, {0, 0}, {1, 1}});
    modules.uv.spriteFrames.push_back(UVModule::SpriteFrame{{0.5f, 0.25f, 1, 0.75f}, {0, 0}, {1, 1}});
    f.params.flags = 1u | (1u << kParticleFlagTilesYShift) | (1u << kParticleFlagUVMaskShift) |
        kParticleFlagUVAnimation;
    f.params.frameCount = 2.0f;
    list.meshCount = 1;
    list.meshes[0].data = f.mesh->AcquireSharedMeshData();
    list.meshes[0].indexFormat = list.meshes[0].data->indexFormat;
    list.meshes[0].indexCount = 3;
    list.meshes[0].indices = list.meshes[0].data->indexBuffer.data();
    list.totalVertices = list.totalIndices = 3 * n;
    scratch.Allocate(n, true, false);
    std::memcpy(static_cast<void*>(scratch.colors), f.ps.color.data(), RoundUpToFour(n) * 4);
    scratch.frames[0] = scratch.frames[1] = 0.5f;
    GenerateMeshParticles(list, f.params, f.ps, n, scratch, f.settings, &modules,
        reinterpret_cast<uint8_t*>(out.data()), reinterpret_cast<uint8_t*>(indices.data()));
    scratch.Free();
    list.Release();
    EXPECT_FLOAT_EQ(0.5f, out[0].uv[0]);
    EXPECT_FLOAT_EQ(0.25f, out[0].uv[1]);
    EXPECT_FLOAT_EQ(1.0f, out[1].uv[0]);
    EXPECT_FLOAT_EQ(0.75f, out[2].uv[1]);
}

// The layout of a mesh renderer follows its first mesh's normals, tangents and first four UV sets:
// with normals and two UV sets 52 bytes (UV set 1 carries the blend and frame floats); a UV set past
// the fourth changes nothing.
TEST_F(ParticleMeshRendererTest, MeshLayoutFollowsTheFirstFourUVSets)
{
    ParticleSystem* system = nullptr;
    ParticleSystemRenderer& renderer = NewMeshRenderer(system);
    Mesh* mesh = NewMeshObject(m_Assets);
    FillTriangleMesh(*mesh);
    const Vector2f uvs[3] = {{0, 0}, {1, 0}, {0, 1}};
    mesh->SetUVs(1, uvs, 3);
    renderer.SetMesh(0, mesh);
    const uint8_t expected[] = {0, 1, 3, 4, 5, kParticleStreamEnd};
    for (int extra : {-1, 4, 6})
    {
        SCOPED_TRACE(extra);
        if (extra >= 0)
            mesh->SetUVs(extra, uvs, 3);
        uint32_t formats[kVertexChannelCount];
        renderer.UpdateVertexStreams(true, formats);
        const ParticleRendererSettings& s = renderer.GetSettings();
        EXPECT_EQ(0, std::memcmp(expected, s.activeStreams, sizeof(expected)));
        EXPECT_EQ(52, s.vertexStride);
        EXPECT_EQ(2, s.uvChannelCount);
        EXPECT_EQ(0x200u, formats[kVertexTexCoord0]);
        EXPECT_EQ(0x400u, formats[kVertexTexCoord0 + 1]);
        EXPECT_EQ(0u, formats[kVertexTexCoord0 + 2]);
    }
}
