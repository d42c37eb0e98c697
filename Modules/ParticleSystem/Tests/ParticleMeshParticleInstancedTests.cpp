// Mesh particles, continued: instanced mesh particles, texture-sheet sprites, and a destroyed mesh leaving the list.
#include <gtest/gtest.h>

#include "Modules/ParticleSystem/Tests/ParticleMeshParticleTestSupport.h"

using namespace ParticleMeshParticleTests;

namespace
{
    // Keeps the instance records uploaded and, per instanced draw, its range and base instance.
    class InstancedParticleDevice : public ShaderTestDevice
    {
    public:
        void SetComputeBufferData(GfxBuffer* buffer, const void* data, size_t size, size_t offset) override
        {
            // The records are copied because the caller's memory need not outlive the call; assign
            // also replaces an earlier upload, so only the latest one is kept.
            uploaded = buffer;
            records.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
            EXPECT_EQ(0u, offset);
        }
        void SetShaderPropertiesCopied(const ShaderPropertySheet& properties) override
        {
            ShaderTestDevice::SetShaderPropertiesCopied(properties);
            const int base = properties.Find(kShaderPropFloat, FastPropertyName("ludex_BaseInstanceID").index);
            // A sheet without the property gives -1, which no run can have as its base, so a draw
            // that was given no base stands out.
            lastBase = base >= 0 ? properties.GetFloatAt(base) : -1.0f;
            const int main = properties.Find(kShaderPropTexture, FastPropertyName("_MainTex").index);
            // Unlike the base, the texture and the mask switch keep their last value when a sheet
            // does not name them.
            if (main >= 0)
                mainTexture = properties.GetTexture(main).textureId;
            const int mask = properties.Find(kShaderPropFloat, FastPropertyName("_MaskInteractionEnabled").index);
            if (mask >= 0)
                maskEnabled = properties.GetFloatAt(mask);
        }
        void DrawBuffers(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const uint32_t* strides, int streams,
            const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration) override
        {
            ShaderTestDevice::DrawBuffers(indexBuffer, vertexBuffers, strides, streams, ranges, rangeCount,
                declaration);
            // The ranges of one call share the base from the property sheet set before it, so the
            // renderer has to set the properties ahead of each draw.
            for (int i = 0; i < rangeCount; ++i)
                draws.push_back({ranges[i], lastBase, indexBuffer});
        }
        struct Draw
        {
            DrawBuffersRange range;
            float base;
            GfxBuffer* indexBuffer;
        };
        GfxBuffer* uploaded = nullptr;
        std::vector<uint8_t> records;
        std::vector<Draw> draws;
        float lastBase = -1.0f;
        uint32_t mainTexture = 0;
        float maskEnabled = -1.0f;
    };

    // Mirrors the bytes of one uploaded record. The matrix holds three scaled axes of three floats
    // each and then the centre in floats 9 to 11; with 4 colour bytes and the frame this makes 48
    // + 4 + 4 = 56 bytes.
    struct InstancedRecord
    {
        float matrix[12];
        uint8_t color[4];
        float frame;
    };
    static_assert(sizeof(InstancedRecord) == 56, "matrix, colour, frame");

    // A shader whose only pass declares procedural instancing (or not).
    Shader* NewInstancingShader(bool procedural)
    {
        ShaderFixtureWriter writer(procedural ? "Lab/ParticleInstanced" : "Lab/ParticlePlain", 5);
        SerializedSubShader& sub = writer.SubShader();
        SerializedPass& pass = writer.Pass(sub, "Main");
        // Apart from the name, this flag is the only difference between the two shaders, so
        // whatever differs in the renderer's answer comes from it.
        pass.m_HasProceduralInstancingVariant = procedural;
        writer.Variant(pass, "#version 300 es\nvoid main(){}\n");
        return writer.CreateShader();
    }
}

// First checks when instancing is allowed, then follows four particles from their mesh indices
// through the uploaded records to the draws, then how the instance buffer grows, and last the
// return to plain vertices.
TEST_F(ParticleMeshRendererTest, InstancedMeshParticlesUploadRecordsAndDrawEachMeshFromItsRun)
{
    // Installed as the global device and never deleted here; DestroyGfxDevice at the end disposes
    // of it.
    InstancedParticleDevice* device = LUDEX_NEW(InstancedParticleDevice, kMemGfxDevice)();
    SetGfxDevice(device);
    SetRealGfxDevice(device);
    GraphicsCaps& caps = GetGraphicsCaps();
    // The capabilities are global, so the original value is kept and put back for the tests that
    // follow.
    const bool hadInstancing = caps.hasInstancing;
    {
        ParticleSystem* system = nullptr;
        ParticleSystemRenderer& renderer = NewMeshRenderer(system);
        Mesh* meshes[2] = {NewMeshObject(m_Assets), NewMeshObject(m_Assets)};
        FillTriangleMesh(*meshes[0]);
        FillTriangleMesh(*meshes[1]);
        renderer.SetMesh(0, meshes[0]);
        renderer.SetMesh(1, meshes[1]);
        Shader* shaders[2] = {NewInstancingShader(true), NewInstancingShader(false)};
        m_Assets.push_back(shaders[0]->GetInstanceID());
        m_Assets.push_back(shaders[1]->GetInstanceID());
        Material* instancing = Material::CreateMaterial(shaders[0], 0);
        Material* plain = Material::CreateMaterial(shaders[1], 0);
        m_Assets.push_back(instancing->GetInstanceID());
        m_Assets.push_back(plain->GetInstanceID());

        // Every condition is needed: asked for, a device that instances, a procedural pass.
        struct Case
        {
            bool ask, caps;
            Material* material;
            bool expected;
        };
        // The first row meets all three conditions and each further row takes away exactly one.
        const Case cases[] = {{true, true, instancing, true}, {false, true, instancing, false},
            {true, false, instancing, false}, {true, true, plain, false}};
        for (const Case& c : cases)
        {
            renderer.SetEnableGPUInstancing(c.ask);
            caps.hasInstancing = c.caps;
            renderer.SetMaterial(c.material->GetInstanceID(), 0);
            EXPECT_EQ(c.expected, renderer.CanUseGPUInstancing());
        }

        // Explicit mesh indices 1, 0, 5, 1: mesh 0 draws one particle, mesh 1 (5 clamped) three.
        ParticleSystemParticles& ps = system->GetParticles();
        FillParticles(ps, 4);
        ps.EnableMeshIndex();
        const int32_t chosen[4] = {1, 0, 5, 1};
        for (int i = 0; i < 4; ++i)
        {
            ps.meshIndex.data()[i] = chosen[i];
            // Positions 0, 10, 20 and 30 together with red values 10 to 13 mark each particle, so
            // its record can be recognised after the reordering.
            ps.position[0].data()[i] = float(10 * i);
            ps.color.data()[i] = ColorRGBA32(uint8_t(10 + i), 20, 30, 40).AsUInt32();
        }
        renderer.SetEnableGPUInstancing(true);
        caps.hasInstancing = true;
        renderer.SetMaterial(instancing->GetInstanceID(), 0);
        RenderNodePrepareContext context;
        BaseRenderer* list[1] = {&renderer};
        ScheduleParticleGeometryJobs(list, 1, context);
        const ParticleRenderOutput& out = renderer.GetOutput();
        ASSERT_TRUE(out.instanced);
        EXPECT_EQ(4u, out.particleCount);
        EXPECT_EQ(2, out.meshCount);
        EXPECT_EQ(1u, out.instancedMeshes[0].particleCount);
        EXPECT_EQ(3u, out.instancedMeshes[1].particleCount);
        GfxBuffer* buffer = renderer.GetInstanceBuffer();
        ASSERT_NE(nullptr, buffer);
        EXPECT_EQ(56u, buffer->GetDesc().stride);
        // Room is made in steps of 32 particles, so four particles already get 32 x 56 = 1792
        // bytes.
        EXPECT_EQ(32u * 56u, buffer->GetDesc().size);
        // The per-particle frame lives in the instance record, not in the vertices.
        uint32_t formats[kVertexChannelCount];
        renderer.UpdateVertexStreams(true, formats);
        EXPECT_EQ(16, renderer.GetSettings().vertexStride);
        EXPECT_EQ(0u, formats[kVertexTexCoord0]);
        ASSERT_EQ(buffer, device->uploaded);
        // Only the four records in use are uploaded, 224 bytes, not the whole buffer.
        ASSERT_EQ(4u * 56u, device->records.size());

        // World alignment, size 2: the mesh axes scaled by 2 at each centre; each mesh's run is
        // contiguous in particle order.
        const uint32_t particleAtSlot[4] = {1, 0, 2, 3};
        for (uint32_t slot = 0; slot < 4; ++slot)
        {
            InstancedRecord r;
            // Copied out, because the byte vector holds raw data and not InstancedRecord objects.
            std::memcpy(&r, device->records.data() + slot * 56, 56);
            const uint32_t p = particleAtSlot[slot];
            // Size 2 scales each axis, and the last three floats are the centre; particle 3, for
            // example, ends with 30, 0, 0.
            const float expected[12] = {2, 0, 0, 0, 2, 0, 0, 0, 2, float(10 * p), 0, 0};
            for (int k = 0; k < 12; ++k)
                EXPECT_NEAR(expected[k], r.matrix[k], 1e-5f) << "slot " << slot << " float " << k;
            EXPECT_EQ(uint8_t(10 + p), r.color[0]);
            EXPECT_EQ(40, r.color[3]);
            EXPECT_EQ(0.0f, r.frame);
        }

        RenderNodeQueue queue;
        RenderNode& node = queue.Add();
        // The node's own data lives in the queue's scratch memory, so the node may be used only
        // until the queue is cleared.
        ParticleSystemRenderer::FillRenderNode(renderer, node, queue.AllocateScratch(sizeof(ParticleRenderNodeData)));
        EXPECT_EQ(13, node.batchWordB);
        DrawParticleRenderNode(queue.GetNodes(), 0, 0, 0);
        // One draw for each mesh that has particles, not one per particle.
        ASSERT_EQ(2u, device->draws.size());
        const uint32_t counts[2] = {1, 3};
        // Each base is the index of the run's first record plus a half: the runs start at records
        // 0 and 1, and 0.5 and 1.5 truncate back to those indices.
        const float bases[2] = {0.5f, 1.5f};
        for (int m = 0; m < 2; ++m)
        {
            EXPECT_EQ(counts[m], device->draws[m].range.instanceCount);
            // Both draws use the plain triangle; the repetition comes from the instance count
            // alone.
            EXPECT_EQ(3u, device->draws[m].range.indexCount);
            EXPECT_EQ(3u, device->draws[m].range.vertexCount);
            EXPECT_EQ(bases[m], device->draws[m].base);
            EXPECT_NE(nullptr, device->draws[m].indexBuffer);
        }
        queue.Clear();

        // The instance buffer is kept while it holds the particles: 33 -> 64, 64 kept, 65 -> 96.
        ParticleGeometryMeshList meshList;
        // Each pair is a particle count and the capacity expected for it, rounded up to a multiple
        // of 32. The middle step fills the capacity of 64 exactly and must not cause a new buffer.
        const uint32_t sizes[3][2] = {{33, 64}, {64, 64}, {65, 96}};
        GfxBuffer* previous = nullptr;
        for (const auto& step : sizes)
        {
            ParticleSystemParticles many(kMemParticles);
            FillParticles(many, step[0]);
            meshList.instanced = true;
            // Only the list and its buffer are set up; nothing is drawn or uploaded in these
            // steps.
            ASSERT_TRUE(renderer.SetupMeshList(meshList, many, step[0], renderer.GetSettings()));
            GfxBuffer* now = renderer.GetInstanceBuffer();
            EXPECT_EQ(uint64_t(step[1]) * 56u, now->GetDesc().size) << step[0] << " particles";
            if (step[0] == 64)
            {
                // The buffer from the step with 33 particles already holds 64, so the very same
                // object has to come back.
                EXPECT_EQ(previous, now);
            }
            previous = now;
            // Gives back what the list acquired before the next step fills it again.
            meshList.Release();
        }

        // Without instancing the same renderer writes vertices again.
        caps.hasInstancing = false;
        ScheduleParticleGeometryJobs(list, 1, context);
        EXPECT_FALSE(renderer.GetOutput().instanced);
        // Four particles with the three vertices of a triangle each.
        EXPECT_EQ(12u, renderer.GetOutput().meshVertexCount);
        // Finishes the geometry jobs before the objects of this block go out of scope.
        SyncParticleGeometryJobs();
    }
    caps.hasInstancing = hadInstancing;
    // Called by hand so that the scene's objects let go of their buffers while the device still
    // exists. The test framework calls TearDown once more after the test, so it has to bear
    // running twice.
    TearDown();
    // The pooled buffers belong to this device and have to be returned before it is destroyed.
    ParticleGeometryBufferPool::Shutdown(*device);
    DestroyGfxDevice();
}

namespace
{
    // Registers the texture in the assets list, which the fixture cleans up; the caller must not
    // destroy it as well.
    Texture2D* NewSheetTexture(std::vector<int32_t>& assets, int width, int height)
    {
        Texture2D* texture = static_cast<Texture2D*>(
            Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
        EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32, 0));
        assets.push_back(texture->GetInstanceID());
        return texture;
    }

    // The rect is in pixels of the texture and the pivot is a fraction of the rect, so (0.5, 0.5)
    // is its centre and (0, 0) its lower left corner.
    Sprite* NewSheetSprite(std::vector<int32_t>& assets, Texture2D* texture, const Rectf& rect, const Vector2f& pivot)
    {
        Sprite* sprite = static_cast<Sprite*>(
            Object::Produce(TypeOf<Sprite>(), TypeOf<Sprite>(), 0, kMemBaseObject, kCreateObjectDefault));
        sprite->Initialize(texture, rect, pivot, 0, Sprite::kSpriteMeshTypeFullRect, Vector4f(), false, 100.0f, -1.0f,
            nullptr, nullptr, false, nullptr);
        assets.push_back(sprite->GetInstanceID());
        return sprite;
    }

    // Replaces the whole list. It takes plain objects rather than sprites, so that a test can also
    // put a null or a texture into it.
    void SetSheetSprites(UVModule& uv, std::initializer_list<const Object*> objects)
    {
        uv.sprites.clear();
        for (const Object* object : objects)
        {
            SpriteData entry;
            entry.sprite = PPtr<Object>(object);
            uv.sprites.push_back(entry);
        }
    }
}

// Checks the frame table on a module of its own, then the vertices a billboard renderer makes from
// such a table, and finally what reaches the device when the node is drawn.
TEST_F(ParticleMeshRendererTest, TextureSheetSpritesGiveFramesSizesPivotsAndTheTexture)
{
    InstancedParticleDevice* device = LUDEX_NEW(InstancedParticleDevice, kMemGfxDevice)();
    SetGfxDevice(device);
    SetRealGfxDevice(device);
    {
        Texture2D* sheet = NewSheetTexture(m_Assets, 200, 100);
        Texture2D* other = NewSheetTexture(m_Assets, 64, 64);
        // 100 of the sheet's 200 pixels across and its full height: u 0 to 0.5 and v 0 to 1.
        Sprite* square = NewSheetSprite(m_Assets, sheet, Rectf(0, 0, 100, 100), Vector2f(0.5f, 0.5f));
        // The lower half of the sheet's right side, with the pivot at a corner: u 0.5 to 1 and v 0
        // to 0.5.
        Sprite* flat = NewSheetSprite(m_Assets, sheet, Rectf(100, 0, 100, 50), Vector2f(0.0f, 0.0f));
        Sprite* elsewhere = NewSheetSprite(m_Assets, other, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f));

        // The table: empty and non-sprite entries are skipped; sizes relative to the first width.
        UVModule uv(kMemParticles);
        uv.enabled = true;
        uv.mode = UVModule::kSprites;
        // A null and a texture stand between the two sprites, so a skipped entry that still took
        // up a frame would shift the second one.
        SetSheetSprites(uv, {square, nullptr, other, flat});
        dynamic_array<UVModule::SpriteFrame> frames(kMemTempAlloc);
        EXPECT_EQ(uint32_t(sheet->GetTextureID()), uv.BuildSpriteFrames(frames));
        ASSERT_EQ(2u, frames.size());
        // Each frame holds its UV corners, the pivot's offset and the size scale. The second is
        // 100 x 50 pixels against a first width of 100, hence (1, 0.5), and its corner pivot lies
        // 0.5 from the centre on both axes.
        const UVModule::SpriteFrame expected[2] = {{{0, 0, 0.5f, 1}, {0, 0}, {1, 1}},
            {{0.5f, 0, 1, 0.5f}, {0.5f, 0.5f}, {1, 0.5f}}};
        for (int i = 0; i < 2; ++i)
            EXPECT_TRUE(expected[i] == frames[i]) << "frame " << i;
        // Sprites on two textures: every frame shows the first.
        SetSheetSprites(uv, {square, flat, elsewhere});
        uv.BuildSpriteFrames(frames);
        ASSERT_EQ(3u, frames.size());
        EXPECT_TRUE(frames[0] == frames[2]);
        // Nothing usable: one empty frame, no texture; grid mode leaves the table alone.
        SetSheetSprites(uv, {nullptr});
        EXPECT_EQ(0u, uv.BuildSpriteFrames(frames));
        ASSERT_EQ(1u, frames.size());
        // The empty frame keeps the particle's size and has a UV rect without extent, so there is
        // always a frame to index.
        EXPECT_EQ(1.0f, frames[0].sizeScale[0]);
        EXPECT_EQ(0.0f, frames[0].uvRect[2]);
        uv.mode = UVModule::kGrid;
        EXPECT_EQ(0u, uv.BuildSpriteFrames(frames));
        EXPECT_EQ(1u, frames.size());

        // A billboard renderer in sprite mode: frames 0 and 1 of the two sheet sprites.
        GameObject& go = NewRoot("sprite fx");
        ParticleSystemRenderer& renderer = *static_cast<ParticleSystemRenderer*>(
            AddComponent(go, TypeOf<ParticleSystemRenderer>()));
        ParticleSystem& system = *static_cast<ParticleSystem*>(AddComponent(go, TypeOf<ParticleSystem>()));
        system.GetReadOnlyState().moveWithTransform = 1;
        UVModule& module = system.GetModules().uv;
        module.enabled = true;
        module.mode = UVModule::kSprites;
        // The frame follows the particle's age: with two frames 0.25 x 2 = 0.5 falls on frame 0
        // and 0.75 x 2 = 1.5 on frame 1.
        module.timeMode = UVModule::kLifetime;
        SetSheetSprites(module, {square, flat});
        ParticleSystemParticles& ps = system.GetParticles();
        FillParticles(ps, 2);
        // Size 1, in front of the camera; ages 25 % and 75 % fall on frames 0 and 1 of the sheet.
        for (int i = 0; i < 4; ++i)
        {
            ps.startSize[0].data()[i] = 1.0f;
            ps.position[2].data()[i] = -10.0f;
            ps.agePercent.data()[i] = i == 0 ? 25.0f : 75.0f;
        }
        RenderNodePrepareContext context;
        BaseRenderer* list[1] = {&renderer};
        ScheduleParticleGeometryJobs(list, 1, context);
        const ParticleRenderOutput& out = renderer.GetOutput();
        EXPECT_EQ(int32_t(sheet->GetTextureID()), out.spriteTexture);
        ASSERT_EQ(2u, module.spriteFrames.size());
        ASSERT_EQ(2u, out.particleCount);
        // The test device hands back the buffer's own memory, so the vertices the geometry jobs
        // wrote can be read through the same call.
        const MeshParticleVertex* v = static_cast<const MeshParticleVertex*>(
            device->BeginBufferWrite(out.vertexBuffer, 0, 0));
        // The offset is in bytes and a vertex takes 36, so the division turns it into a count of
        // vertices for the pointer.
        v += out.vertexOffset / 36;
        // Frame 0 (the square, centred pivot): the unit quad over the sheet's left half.
        const float quad0[4][4] = {{-0.5f, 0.5f, 0.0f, 1.0f}, {0.5f, 0.5f, 0.5f, 1.0f}, {0.5f, -0.5f, 0.5f, 0.0f},
            {-0.5f, -0.5f, 0.0f, 0.0f}};
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_NEAR(quad0[k][0], v[k].position[0], 1e-4f) << "corner " << k;
            EXPECT_NEAR(quad0[k][1], v[k].position[1], 1e-4f) << "corner " << k;
            EXPECT_NEAR(quad0[k][2], v[k].uv[0], 1e-5f) << "corner " << k;
            EXPECT_NEAR(quad0[k][3], v[k].uv[1], 1e-5f) << "corner " << k;
        }
        // Frame 1 (half as tall, pivot at its corner): the quad shifted so the corner sits on the particle.
        const float quad1[4][4] = {{0.0f, 0.5f, 0.5f, 0.5f}, {1.0f, 0.5f, 1.0f, 0.5f}, {1.0f, 0.0f, 1.0f, 0.0f},
            {0.0f, 0.0f, 0.5f, 0.0f}};
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_NEAR(quad1[k][0], v[4 + k].position[0], 1e-4f) << "corner " << k;
            EXPECT_NEAR(quad1[k][1], v[4 + k].position[1], 1e-4f) << "corner " << k;
            EXPECT_NEAR(quad1[k][2], v[4 + k].uv[0], 1e-5f) << "corner " << k;
            EXPECT_NEAR(quad1[k][3], v[4 + k].uv[1], 1e-5f) << "corner " << k;
        }

        // The draw binds the sprites' texture, and the batch key tells it apart.
        RenderNodeQueue queue;
        RenderNode& node = queue.Add();
        ParticleSystemRenderer::FillRenderNode(renderer, node, queue.AllocateScratch(sizeof(ParticleRenderNodeData)));
        DrawParticleRenderNode(queue.GetNodes(), 0, 0, 0);
        EXPECT_EQ(uint32_t(sheet->GetTextureID()), device->mainTexture);
        EXPECT_EQ(0.0f, device->maskEnabled);
        // A mask interaction turns the renderer's "_MaskInteractionEnabled" on for its draws.
        ParticleRenderNodeData* data = static_cast<ParticleRenderNodeData*>(node.customData);
        renderer.SetMaskInteraction(2);
        renderer.AwakeFromLoad(0);
        // The node holds what was read from the renderer at fill time, so a later change reaches
        // the draw only by filling it again.
        ParticleSystemRenderer::FillRenderNode(renderer, node, data);
        DrawParticleRenderNode(queue.GetNodes(), 0, 0, 0);
        EXPECT_EQ(1.0f, device->maskEnabled);
        // A copy that differs in the texture alone. The key is computed from the same settings, so
        // a different result shows that the texture is part of it and that renderers with
        // different sheets do not share a batch.
        ParticleRenderOutput plain = out;
        plain.spriteTexture = 0;
        EXPECT_NE(ParticleRenderBatchKey(renderer.GetSettings(), plain), uint32_t(node.batchWordA));
        queue.Clear();
        SyncParticleGeometryJobs();
    }
    // The same order as in the instancing test: objects first, then the pooled buffers, then the
    // device they were made on.
    TearDown();
    ParticleGeometryBufferPool::Shutdown(*device);
    DestroyGfxDevice();
}

// Tells the mesh references, which may have gaps, from the listed meshes, which are closed up. The
// mesh's user count has to follow the list entries, one for each.
TEST_F(ParticleMeshRendererTest, ADestroyedMeshLeavesTheMeshListAndTheOthersCloseUp)
{
    ParticleSystem* system = nullptr;
    ParticleSystemRenderer& renderer = NewMeshRenderer(system);
    Mesh* meshes[3];
    for (Mesh*& mesh : meshes)
    {
        mesh = NewMeshObject(m_Assets);
        FillTriangleMesh(*mesh);
    }
    // Set references 0, 2 and 3, and mesh 2 a second time at 1.
    renderer.SetMesh(0, meshes[0]);
    renderer.SetMesh(2, meshes[1]);
    renderer.SetMesh(3, meshes[2]);
    ASSERT_EQ(3, renderer.GetListedMeshCount());
    // Reference 1 is still empty, so the mesh set at reference 2 is second in the list.
    EXPECT_EQ(meshes[1], renderer.GetListedMesh(1));
    renderer.SetMesh(1, meshes[2]);
    ASSERT_EQ(4, renderer.GetListedMeshCount());
    // One user per entry, although both entries belong to the same renderer.
    EXPECT_EQ(2u, meshes[2]->GetUserCount());

    // The list is now meshes 0, 2, 1, 2; taking out the third entry must close the gap and leave
    // 0, 2, 2.
    Object::DestroyObject(meshes[1]);
    ASSERT_EQ(3, renderer.GetListedMeshCount());
    EXPECT_EQ(meshes[0], renderer.GetListedMesh(0));
    EXPECT_EQ(meshes[2], renderer.GetListedMesh(1));
    EXPECT_EQ(meshes[2], renderer.GetListedMesh(2));
    // An index past the last listed mesh gives null rather than the entry that used to be there.
    EXPECT_EQ(nullptr, renderer.GetListedMesh(3));
    ParticleSystemParticles ps(kMemParticles);
    FillParticles(ps, 4);
    ParticleGeometryMeshList list;
    ParticleRendererSettings settings = renderer.GetSettings();
    // Setting up the geometry right after the destruction shows that the list used for drawing has
    // no stale pointer left.
    ASSERT_TRUE(renderer.SetupMeshList(list, ps, 4, settings));
    EXPECT_EQ(3, list.meshCount);
    list.Release();

    // Both entries of a mesh named twice go with it; the renderer going leaves no user behind.
    Object::DestroyObject(meshes[2]);
    EXPECT_EQ(1, renderer.GetListedMeshCount());
    EXPECT_EQ(1u, meshes[0]->GetUserCount());
    DestroyObjectHighLevel(renderer.GetGameObjectPtr());
    // The object was destroyed just above, so the fixture must not find it among its roots and
    // destroy it again.
    m_Roots.clear();
    EXPECT_EQ(0u, meshes[0]->GetUserCount());
}

// A custom list without the position stream has no transform in its instance records: a record holds
// what the list gives room for and nothing is written past the last one.
TEST_F(ParticleMeshRendererTest, InstanceRecordsHoldOnlyTheListedStreams)
{
    MeshParticleFixture f(m_Assets);
    f.ps.agePercent.data()[0] = 25.0f;
    f.ps.color.data()[1] = ColorRGBA32(1, 2, 3, 4).AsUInt32();
    struct Case
    {
        // Stream 0 is the position, stream 3 the colour and stream 21 the age as a fraction from 0
        // to 1.
        std::vector<uint8_t> streams;
        uint32_t recordSize;
        bool matrix, colour;
    };
    // The position brings the whole 48-byte transform, the colour and the age 4 bytes each: 4 + 4
    // = 8, 4, 48 + 4 = 52 and 48 + 4 + 4 = 56. The last list names the streams in another order,
    // yet its record is still read as transform, colour, age.
    const Case cases[] = {{{3, 21}, 8, false, true}, {{21}, 4, false, false}, {{0, 21}, 52, true, false},
        {{21, 0, 3}, 56, true, true}};
    for (const Case& c : cases)
    {
        f.SetCustomStreams(c.streams, 0, 0, 0);
        uint32_t customBytes = 0;
        ASSERT_EQ(c.recordSize, ParticleInstanceRecordSize(f.settings.activeStreams, customBytes));
        // The size function reports the custom bytes through its second argument; the settings
        // need them before the records are generated.
        f.settings.customByteCount = uint16_t(customBytes);
        ParticleGeometryMeshList list;
        list.instanced = true;
        list.instanceStride = c.recordSize;
        list.meshCount = 1;
        // Acquires a reference to the mesh data, which the list gives back in Release.
        list.meshes[0].data = f.mesh->AcquireSharedMeshData();
        list.meshes[0].particleCount = 2;
        ParticleGeometryScratch scratch;
        scratch.Allocate(2, false, false);
        PrepareJobParams(f.params, f.settings, f.ps, nullptr, scratch);
        // The record's colours come from the scratch copy, not from the particles, so it has to be
        // filled by hand here.
        std::memcpy(static_cast<void*>(scratch.colors), f.ps.color.data(), 2 * 4);
        const size_t used = 2 * c.recordSize;
        // The 64 extra bytes carry a fill pattern; a record written too long would change it.
        std::vector<uint8_t> out(used + 64, 0xCD);
        GenerateMeshParticles(list, f.params, f.ps, 2, scratch, f.settings, nullptr, out.data(), nullptr);
        // Freed before the checks, because a failing ASSERT leaves the function at once.
        scratch.Free();
        list.Release();
        for (size_t b = used; b < out.size(); ++b)
            ASSERT_EQ(0xCD, out[b]) << "byte " << b << " past the records, list of " << c.streams.size();
        for (uint32_t p = 0; p < 2; ++p)
        {
            const uint8_t* record = out.data() + p * c.recordSize;
            // The read position within the record: it starts behind the transform, if there is
            // one, and moves on past the colour.
            size_t o = c.matrix ? 48 : 0;
            if (c.matrix)
            {
                float x;
                // Byte 36 is float 9, the x of the centre, after nine floats of axes.
                std::memcpy(&x, record + 36, 4);
                EXPECT_NEAR(f.ps.position[0].data()[p], x, 1e-5f) << "the centre closes the transform";
            }
            if (c.colour)
            {
                EXPECT_EQ(0, std::memcmp(record + o, f.ps.color.data() + p, 4));
                o += 4;
            }
            float age;
            std::memcpy(&age, record + o, 4);
            // Ages are kept in percent, so 25 has to arrive as 0.25.
            EXPECT_FLOAT_EQ(f.ps.agePercent.data()[p] * 0.01f, age) << "particle " << p;
        }
    }
}

// The same list drawn as vertices: each of a mesh's vertices holds the colour and the age fraction
// within the renderer's stride.
TEST_F(ParticleMeshRendererTest, MeshVerticesHoldOnlyTheListedStreams)
{
    MeshParticleFixture f(m_Assets);
    // Generated in the fixed layout before the custom streams are set, as the reference for the
    // colours.
    const std::vector<MeshParticleVertex> fixed = f.Generate();
    f.SetCustomStreams({3, 21}, 4, 8, 0);
    f.ps.agePercent.data()[1] = 20.0f;
    const std::vector<uint8_t> out = f.GenerateBytes(6 * 8 + 64, 0xCD);
    for (uint32_t v = 0; v < 6; ++v)
    {
        EXPECT_EQ(0, std::memcmp(out.data() + 8 * v, fixed[v].color, 4)) << "vertex " << v;
        float age;
        std::memcpy(&age, out.data() + 8 * v + 4, 4);
        // Three vertices in a row belong to one particle, so v / 3 picks the particle whose age is
        // expected.
        EXPECT_FLOAT_EQ(f.ps.agePercent.data()[v / 3] * 0.01f, age) << "vertex " << v;
    }
    for (size_t b = 48; b < out.size(); ++b)
        ASSERT_EQ(0xCD, out[b]) << "byte " << b;
}

// A custom list naming UV1 five times counts five UV channels, yet only ids 4 to 7 are UV streams: the
// fifth never lands on the place of the stream after them (here the animation blend, 0 without frames).
TEST_F(ParticleMeshRendererTest, RepeatedUVStreamsStayInTheirPlaces)
{
    MeshParticleFixture f(m_Assets);
    // Five UV places of 8 bytes and one float for the blend make the stride of 44.
    f.SetCustomStreams({4, 4, 4, 4, 4, 8}, 44, 44, 5);
    const std::vector<uint8_t> out = f.GenerateBytes(6 * 44);
    const float meshUVs[3][2] = {{0, 0}, {1, 0}, {0, 1}};
    for (uint32_t v = 0; v < 6; ++v)
    {
        // Floats 0 to 9 are the five UV places and float 10 is the blend.
        float values[11];
        std::memcpy(values, out.data() + 44 * v, sizeof(values));
        // The fifth place starts at 4 x 2 = 8. The pattern repeats per particle, so v % 3 picks
        // the mesh vertex.
        EXPECT_EQ(meshUVs[v % 3][0], values[8]) << "vertex " << v << ": UV set 0 at the last UV1 place";
        EXPECT_EQ(meshUVs[v % 3][1], values[9]) << "vertex " << v;
        EXPECT_EQ(0.0f, values[10]) << "vertex " << v << ": the blend stream";
    }
}
