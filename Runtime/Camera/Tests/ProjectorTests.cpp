// Projectors: the stored form, the nodes a projector adds to a camera's queue (which nodes it
// affects, what the camera lets through), its drawing of the affected nodes, and where the forward
// loop runs callback nodes among the objects.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Projector.h"
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderLoopObjects.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Tests/LightTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/Tests/ShaderTestDevice.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/LogCapture.h"
#include "Tools/SerializedFileWriter/ShaderFixtureWriter.h"

namespace
{
    // An empty body is enough, since the tests look at recorded callbacks and device parameters
    // and not at pixels.
    const char* const kProjectorPassCode = "#version 300 es\nvoid main(){}\n";

    // The draw callbacks are plain function pointers without state of their own, so they share
    // this log. It outlives a single test, which is why SetUp clears it.
    std::vector<std::string>& ProjectorDraws()
    {
        static std::vector<std::string> draws;
        return draws;
    }

    // Logs a draw as node index and sub-mesh, so node 0 drawing sub-mesh 4 gives "0:4".
    void RecordProjectorTestSubMeshDraw(const RenderNode*, uint32_t nodeIndex, int32_t, int32_t subMesh)
    {
        ProjectorDraws().push_back(std::to_string(nodeIndex) + ":" + std::to_string(subMesh));
    }

    // Makes one subshader with the given number of passes, named P0, P1 and so on. Without the
    // flag the tag map stays empty, so the IgnoreProjector tag is absent and not merely set to
    // another value.
    Shader* MakeProjectorTestShader(const char* name, int passes, bool ignoreProjector)
    {
        ShaderFixtureWriter writer(name, 5);
        SerializedTagMap tags;
        if (ignoreProjector)
            tags = {{"IgnoreProjector", "True"}};
        SerializedSubShader& subShader = writer.SubShader(0, tags);
        for (int p = 0; p < passes; ++p)
            writer.Variant(writer.Pass(subShader, ("P" + std::to_string(p)).c_str()), kProjectorPassCode);
        return writer.CreateShader();
    }

    // Splits the forward loop's entries into the given number of render jobs.
    class ProjectorTestDevice : public ShaderTestDevice
    {
    public:
        int GetRenderJobCount(int) const override { return renderJobs; }
        int GetMinRenderJobSize() const override { return minJobSize; }
        // Notes how many entries each forward loop job covers, then lets the base class carry out
        // the jobs. Jobs of another kind fail the cast and are not logged; a job with an empty
        // range is logged as 0.
        void ExecuteRenderJobs(int count, GfxRenderJobSetupFunction setup, GfxRenderJob* const* jobs, void* userData,
            JobFence& fence) override
        {
            for (int i = 0; i < count; ++i)
                if (const auto* scratch = dynamic_cast<const ForwardShaderRenderLoopScratch*>(jobs[i]))
                    jobSizes.push_back(int(scratch->entryEnd - scratch->entryStart));
            ShaderTestDevice::ExecuteRenderJobs(count, setup, jobs, userData, fence);
        }
        int renderJobs = 1;
        int minJobSize = 128;
        std::vector<int> jobSizes;
    };

    // Gives each test an installed recording device, a projector at the origin looking along +z,
    // and two materials: one with two passes that accepts projectors and one with a single pass
    // that ignores them.
    struct ProjectorFixture : ::testing::Test
    {
        void SetUp() override
        {
            ObjectModelTests::EnsureObjectModelStarted();
            // The device is installed before the shaders and materials are made, and TearDown
            // removes it only after they are destroyed.
            SetGfxDevice(&device);
            SetRealGfxDevice(&device);
            ProjectorDraws().clear();
            shader = MakeProjectorTestShader("Lab/Projector", 2, false);
            ignoring = MakeProjectorTestShader("Lab/Ignores Projectors", 1, true);
            material = Material::CreateMaterial(shader, 0);
            ignoringMaterial = Material::CreateMaterial(ignoring, 0);
            GameObject& go = CreateGameObject("Projector", "Transform", "Projector", nullptr);
            made.push_back(&go);
            projector = go.QueryComponent<Projector>();
            // A perspective frustum: at z 5 its half height is 5 * tan(30 degrees), about 2.89.
            // Tests place their boxes against this and the depth range 0.1 to 10.
            projector->SetFieldOfView(60.0f);
            projector->SetNearClipPlane(0.1f);
            projector->SetFarClipPlane(10.0f);
            projector->SetMaterial(material);
        }
        void TearDown() override
        {
            // Nodes hold references to shared material data, so the queue lets go of them before
            // the materials are destroyed. Materials in turn go before the shaders they were made
            // from.
            queue.Clear();
            for (GameObject* go : made)
                DestroyObjectHighLevel(go);
            for (Object* o : std::vector<Object*>{material, ignoringMaterial, shader, ignoring})
                Object::DestroyObject(o);
            SetGfxDevice(nullptr);
            SetRealGfxDevice(nullptr);
        }
        // Ordinary nodes as preparation leaves them, with room for one projector node after them.
        void MakeNodes(const std::vector<AABB>& bounds)
        {
            // The extra slot has index bounds.size(), which is the index the tests pass to
            // AddProjectorNode.
            queue.ResizeForPreparation(bounds.size() + 1);
            for (size_t i = 0; i < bounds.size(); ++i)
            {
                RenderNode& node = queue.GetNodes()[i];
                node.worldAABB = bounds[i];
                // The node's local origin becomes the centre of its box, so its world matrix is a
                // pure translation.
                node.worldMatrix.SetTranslate(bounds[i].GetCenter());
                node.drawCallback = &RecordProjectorTestSubMeshDraw;
            }
            // Only the ordinary nodes are counted here. A test that adds a projector node counts
            // it separately with SetExtraNodeCount.
            queue.SetNodeCount(int32_t(bounds.size()));
        }
        ProjectorTestDevice device;
        Shader* shader = nullptr;
        Shader* ignoring = nullptr;
        Material* material = nullptr;
        Material* ignoringMaterial = nullptr;
        Projector* projector = nullptr;
        RenderNodeQueue queue;
        // Game objects for TearDown to destroy. A test that destroys one itself must take it out
        // of this list first or it would be destroyed twice.
        std::vector<GameObject*> made;
    };

    // Spans z 4.5 to 5.5 on the projector's axis, well inside the fixture's frustum.
    const AABB kProjectorTestInFront(Vector3f(0, 0, 5), Vector3f(0.5f, 0.5f, 0.5f));
}

// Copies one projector into another through a serialized file. The numeric settings all differ
// from one another, so two fields swapped in the stored form would show up.
TEST_F(ProjectorFixture, StoredProjectorReadsBackThroughTheSerializedFileWriter)
{
    Projector* source = ObjectModelTests::NewTestObject<Projector>();
    source->SetNearClipPlane(0.5f);
    source->SetFarClipPlane(42.0f);
    source->SetFieldOfView(35.0f);
    source->SetAspectRatio(1.5f);
    source->SetOrthographic(true);
    source->SetOrthographicSize(3.0f);
    source->SetIgnoreLayers(0x100u);
    Projector* target = ObjectModelTests::NewTestObject<Projector>();
    LightTests::CopyThroughSerializedFile(*source, *target);
    EXPECT_EQ(1103, target->GetType()->GetPersistentTypeID());
    EXPECT_FLOAT_EQ(0.5f, target->GetNearClipPlane());
    EXPECT_FLOAT_EQ(42.0f, target->GetFarClipPlane());
    EXPECT_FLOAT_EQ(35.0f, target->GetFieldOfView());
    EXPECT_FLOAT_EQ(1.5f, target->GetAspectRatio());
    EXPECT_TRUE(target->GetOrthographic());
    EXPECT_FLOAT_EQ(3.0f, target->GetOrthographicSize());
    EXPECT_EQ(0x100u, target->GetIgnoreLayers());
    // These two are not among the fixture's members, so the test destroys them itself.
    Object::DestroyObject(source);
    Object::DestroyObject(target);
}

// Writes a projector to memory once, then reads it back with one byte overwritten at each offset
// in turn, both at full length and cut short. After the consistency check the planes must be in
// order and all 16 matrix elements finite.
TEST_F(ProjectorFixture, DamagedStoredBytesNeverGiveANonFiniteProjection)
{
    Projector* source = ObjectModelTests::NewTestObject<Projector>();
    source->SetFarClipPlane(42.0f);
    TypeTree generated;
    // The type tree describes the layout of the written bytes; the reader below is set up with its
    // root.
    ASSERT_TRUE(GenerateTypeTree(source, 0, generated));
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter sink(bytes);
    StreamedWriteTransfer write(0);
    write.GetCachedWriter().InitWrite(sink);
    source->VirtualTransfer(write);
    // Writing is completed before the buffer's size is used as the loop bound, so that buffered
    // bytes are included.
    write.GetCachedWriter().CompleteWriting();
    Projector* target = ObjectModelTests::NewTestObject<Projector>();
    LogCapture log;
    // In the top byte of a float these change sign and exponent together. For example 42.0f is
    // 0x42280000, and 0x80 on top makes it a tiny negative number; 1.0f is 0x3F800000, and 0x7F on
    // top makes it infinity.
    const uint8_t fills[] = {0x00, 0x80, 0xFF, 0x7F};
    for (size_t offset = 0; offset < bytes.size(); ++offset)
        for (uint8_t fill : fills)
            for (bool truncate : {false, true})
            {
                // A fresh copy per run keeps the damage to the one byte at this offset.
                dynamic_array<uint8_t> damaged(bytes);
                damaged[offset] = fill;
                // Cutting at the offset keeps only the bytes before it; at offset 0 the reader
                // gets an empty stream.
                if (truncate)
                    damaged.resize_initialized(offset);
                // The target is reused, so without a reset a field that a short stream does not
                // reach would keep its value from the run before.
                target->Reset();
                MemoryCacheReader reader(damaged);
                SafeBinaryRead read;
                read.Setup(generated.Root(), 0, int64_t(damaged.size()), 0, kMemBaseObject);
                read.InitRead(reader);
                target->VirtualTransfer(read);
                // The check runs after the read and before the getters, since the assertions are
                // about the values it leaves behind.
                target->CheckConsistency();
                // Near strictly below far also keeps the depth range, a divisor in projection
                // matrices, above zero.
                ASSERT_LT(target->GetNearClipPlane(), target->GetFarClipPlane()) << offset;
                const Matrix4x4f projection = target->GetProjectionMatrix();
                for (int i = 0; i < 16; ++i)
                    ASSERT_TRUE(std::isfinite(projection[i])) << "offset " << offset << " fill " << int(fill);
            }
    Object::DestroyObject(source);
    Object::DestroyObject(target);
}

// Seven boxes each try one reason to be affected or left out: node 1 is behind the projector, node
// 4 starts at z 14.5 beyond the far plane, and node 5 lies off to the side. Node 6 spans z 9.3 to
// 10.3, so it crosses the far plane at 10 and still counts.
TEST_F(ProjectorFixture, OnlyNodesInsideTheFrustumAndOffIgnoredLayersAreAffected)
{
    projector->SetIgnoreLayers(1u << 8);
    MakeNodes({kProjectorTestInFront, AABB(Vector3f(0, 0, -5), Vector3f(0.5f, 0.5f, 0.5f)), kProjectorTestInFront,
        kProjectorTestInFront, AABB(Vector3f(0, 0, 15), Vector3f(0.5f, 0.5f, 0.5f)),
        AABB(Vector3f(4, 0, 5), Vector3f(0.5f, 0.5f, 0.5f)), AABB(Vector3f(0, 0, 9.8f), Vector3f(0.5f, 0.5f, 0.5f))});
    queue.GetNodes()[2].layer = 8;                // ignored layer
    queue.GetNodes()[3].rendererFlags = 3u << 6;  // shadows only
    // Taken before the node is added, so the later checks see exactly the one reference that the
    // projector node takes and gives back.
    const int32_t before = material->PeekSharedMaterialData()->refCount.load();

    // 3000 is the render queue and 7 the slot after the seven ordinary nodes. The null filter
    // means that no camera restricts the projector.
    ASSERT_TRUE(AddProjectorNode(3000, 7, *projector, queue, nullptr));
    const RenderNode& node = queue.GetNodes()[7];
    EXPECT_EQ(2, node.nodeKind);
    // On a callback node the layer field carries the render queue, which is how the forward loop
    // places it among the objects.
    EXPECT_EQ(3000u, node.layer);
    EXPECT_EQ(&RenderProjectorNode, node.draw);
    // The record lists the affected nodes by index in the queue, in ascending order here: 0 and 6.
    const ProjectorNodeRecord& record = *static_cast<const ProjectorNodeRecord*>(node.customData);
    ASSERT_EQ(2, record.affectedCount);
    EXPECT_EQ(0u, record.affected[0]);
    EXPECT_EQ(6u, record.affected[1]);
    EXPECT_EQ(material, record.matrices.material);
    EXPECT_EQ(before + 1, material->PeekSharedMaterialData()->refCount.load());
    // The new node has to be counted as an extra node so that clearing the queue covers it and
    // releases its material reference.
    queue.SetExtraNodeCount(1);
    queue.Clear();
    EXPECT_EQ(before, material->PeekSharedMaterialData()->refCount.load()) << "clearing drops the reference";
}

// Each row changes one condition against an accepted case. The filter holds a layer mask, a scene
// mask and a replacement shader flag, in that order; it is passed only when useFilter is set, so
// the empty filters in the other rows have no effect.
TEST_F(ProjectorFixture, TheCameraAndTheMaterialDecideWhetherANodeIsAdded)
{
    struct Case
    {
        const char* what;
        ProjectorCameraFilter filter;
        bool useFilter;
        bool withMaterial;
        AABB bounds;
        bool added;
    } cases[] = {
        {"no camera", {}, false, true, kProjectorTestInFront, true},
        {"the camera sees the projector", {1u, ~uint64_t(0), false}, true, true, kProjectorTestInFront, true},
        {"projector layer culled", {~1u, ~uint64_t(0), false}, true, true, kProjectorTestInFront, false},
        {"another scene", {1u, 1u, false}, true, true, kProjectorTestInFront, false},
        {"replacement shader", {1u, ~uint64_t(0), true}, true, true, kProjectorTestInFront, false},
        {"no material", {}, false, false, kProjectorTestInFront, false},
        {"nothing in the frustum", {}, false, true, AABB(Vector3f(0, 0, -5), Vector3f(1, 1, 1)), false},
    };
    for (const Case& c : cases)
    {
        // Drops the nodes of the previous case, with the material reference of a projector node
        // that was added.
        queue.Clear();
        MakeNodes({c.bounds});
        projector->SetMaterial(c.withMaterial ? material : nullptr);
        EXPECT_EQ(c.added, AddProjectorNode(2000, 1, *projector, queue, c.useFilter ? &c.filter : nullptr)) << c.what;
        // When nothing was added, slot 1 holds no projector node and must stay uncounted.
        if (c.added)
            queue.SetExtraNodeCount(1);
    }
}

// Draws a projector node by hand and checks three things: which sub-meshes are redrawn, the matrix
// handed to the device, and the matrices kept in the node's record.
TEST_F(ProjectorFixture, EachPassRedrawsTheSubMeshesOfSlotsThatDoNotIgnoreProjectors)
{
    MakeNodes({kProjectorTestInFront});
    RenderNode& target = queue.GetNodes()[0];
    // Three slots over a static batch of two sub-meshes: the third slot draws the last sub-mesh; the
    // second slot's shader ignores projectors.
    target.staticBatchFirstSubMesh = 4;
    // The batch holds sub-meshes 4 and 5. Slot 0 draws 4, slot 1 draws 5, and slot 2 would be 6
    // but is held at the last one, 5.
    target.staticBatchSubMeshCount = 2;
    target.materialCount = 3;
    // The slot array comes from the queue's scratch memory, so the test does not free it.
    target.materials = static_cast<RenderNodeMaterial*>(queue.AllocateScratch(3 * sizeof(RenderNodeMaterial)));
    target.materials[0] = RenderNodeMaterial{material->GetSharedMaterialData(), -1};
    target.materials[1] = RenderNodeMaterial{ignoringMaterial->GetSharedMaterialData(), -1};
    target.materials[2] = RenderNodeMaterial{material->GetSharedMaterialData(), -1};
    ASSERT_TRUE(AddProjectorNode(2000, 1, *projector, queue, nullptr));
    queue.SetExtraNodeCount(1);

    RenderProjectorNode(queue, 1, GetGlobalPassContext());
    // The two passes are the outer loop: slots 0 and 2 give 4 and 5 in the first pass and again in
    // the second. Slot 1 is skipped; otherwise 5 would appear twice per pass.
    EXPECT_EQ((std::vector<std::string>{"0:4", "0:5", "0:4", "0:5"}), ProjectorDraws());
    const ProjectorNodeRecord& record = *static_cast<const ProjectorNodeRecord*>(queue.GetNodes()[1].customData);
    Matrix4x4f expected;
    // The world matrix is applied first and the projector second, so a shader can take an
    // object-space position straight into projector space.
    MultiplyMatrices4x4(record.matrices.projector, target.worldMatrix, expected);
    EXPECT_TRUE(Matrix4x4f::CompareApproximately(expected, device.GetBuiltinParamValues().GetMatrixParam(11)));
    // The node's centre lies on the projector's axis: the middle of projector texture space.
    Vector4f centre;
    const Vector3f p = kProjectorTestInFront.GetCenter();
    // Multiplies the matrix by (p, 1) row by row. The division by w follows in the checks because
    // the projection is a perspective one.
    for (int row = 0; row < 4; ++row)
        centre[row] = record.matrices.projector.Get(row, 0) * p.x + record.matrices.projector.Get(row, 1) * p.y +
            record.matrices.projector.Get(row, 2) * p.z + record.matrices.projector.Get(row, 3);
    EXPECT_NEAR(0.5f, centre.x / centre.w, 1e-5f);
    EXPECT_NEAR(0.5f, centre.y / centre.w, 1e-5f);
    // Distance and clip matrices: local z over far, and (z - near) / (far - near).
    EXPECT_NEAR(0.5f, record.matrices.distance.Get(0, 2) * 5.0f + record.matrices.distance.Get(0, 3), 1e-5f);
    // Both ramps deliver their result in row 0. At z 5 the distance is 5 / 10 = 0.5 and the clip
    // value 4.9 / 9.9, about 0.495.
    EXPECT_NEAR((5.0f - 0.1f) / 9.9f, record.matrices.clip.Get(0, 2) * 5.0f + record.matrices.clip.Get(0, 3), 1e-5f);
}

namespace
{
    // Stands in for a projector's draw and logs its render queue, read from the layer field, so
    // the expected order can be written as text.
    void RecordProjectorTestCallbackNode(const RenderNodeQueue& queue, uint32_t nodeIndex, ShaderPassContext&)
    {
        ProjectorDraws().push_back("projector " + std::to_string(queue[nodeIndex].layer));
    }

    void RecordProjectorTestObjectDraw(const RenderNode*, uint32_t nodeIndex, int32_t, int32_t)
    {
        ProjectorDraws().push_back("object " + std::to_string(nodeIndex));
    }

    // An ordinary node that draws through its callback with the material's one pass; the node keeps the
    // material's shared data as prepared renderers do.
    RenderObjectData MakeProjectorTestObject(RenderNodeQueue& queue, uint32_t index, Material& material,
        int16_t renderQueue)
    {
        RenderNode& node = queue.GetNodes()[index];
        node.drawCallback = &RecordProjectorTestObjectDraw;
        node.materialCount = 1;
        // One slot is allocated to match the material count of 1.
        node.materials = static_cast<RenderNodeMaterial*>(queue.AllocateScratch(sizeof(RenderNodeMaterial)));
        node.materials[0] = RenderNodeMaterial{material.GetSharedMaterialData(), -1};
        RenderObjectData object{};
        object.shader = material.GetShader();
        // The object refers to its node by index, so the node must already sit at that position in
        // the same queue.
        object.nodeIndex = index;
        object.renderQueue = renderQueue;
        object.subShaderIndex = -1;
        return object;
    }
}

// A callback node runs after the objects of its own render queue, before those of a later one, in
// whichever render job that falls; the transparent list runs the nodes above the opaque range.
TEST_F(ProjectorFixture, TheForwardLoopRunsCallbackNodesAfterTheObjectsOfTheirQueue)
{
    // 150 objects at 2000 and 150 at 2450 (three jobs of 128 split the second run), one at 3000.
    const uint32_t objectCount = 301;
    // Objects 0 to 149 are in queue 2000, 150 to 299 in 2450, and object 300 alone in 3000.
    auto queueOf = [](uint32_t i) { return i < 150 ? 2000 : i < 300 ? 2450 : 3000; };
    // The values cover a queue below all objects, three that objects share, 2500 with no object of
    // its own, and 4000 above all objects.
    const int32_t callbackQueues[] = {1000, 2000, 2450, 2500, 3000, 4000};
    std::vector<std::string> expected{"projector 1000"};
    for (uint32_t i = 0; i < objectCount; ++i)
    {
        if (i == 150)
            expected.push_back("projector 2000");
        // Node 2500 follows 2450 directly: no object has that queue, but it still belongs to the
        // opaque range and so runs before object 300.
        if (i == 300)
            expected.insert(expected.end(), {"projector 2450", "projector 2500"});
        expected.push_back("object " + std::to_string(i));
    }
    expected.insert(expected.end(), {"projector 3000", "projector 4000"});
    // With three jobs the opaque entries split as 0 to 127, 128 to 255 and 256 to 299. Node 2000
    // then falls inside the second job and nodes 2450 and 2500 at the end of the third, yet the
    // log must equal that of a single job.
    for (int jobs : {1, 3})
    {
        device.renderJobs = jobs;
        ProjectorDraws().clear();
        CullResults* cull = CullResults::Create();
        // Room for the 301 objects and the six callback nodes stored after them.
        cull->nodes.ResizeForPreparation(objectCount + 6);
        dynamic_array<RenderObjectData> opaque(kMemTempAlloc);
        dynamic_array<RenderObjectData> transparent(kMemTempAlloc);
        // The limit of 2500 puts objects 0 to 299 in the opaque list and object 300 in the
        // transparent one. Node indices run on across both lists.
        for (uint32_t i = 0; i < objectCount; ++i)
            (queueOf(i) <= 2500 ? opaque : transparent)
                .push_back(MakeProjectorTestObject(cull->nodes, i, *ignoringMaterial, int16_t(queueOf(i))));
        cull->nodes.SetNodeCount(int32_t(objectCount));
        for (uint32_t i = 0; i < 6; ++i)
        {
            RenderNode& node = cull->nodes.GetNodes()[objectCount + i];
            node.nodeKind = 2;
            node.layer = uint32_t(callbackQueues[i]);
            node.draw = &RecordProjectorTestCallbackNode;
        }
        cull->nodes.SetExtraNodeCount(6);
        RenderLoopContext* context = RenderLoopContext::Create(nullptr, cull, nullptr);
        // The two calls share one context and so see the same six callback nodes. The opaque flag
        // decides which of them a call runs, and the expected list has each node once.
        RunForwardShaderRenderLoop(*context, opaque, true, false, false, 0);
        RunForwardShaderRenderLoop(*context, transparent, false, false, false, 0);
        // The context was created over the cull results, so it is released before them.
        RenderLoopContext::Release(&context);
        cull->Release();
        EXPECT_EQ(expected, ProjectorDraws()) << jobs << " jobs";
    }
}

// Entries per job are at least the device's minimum: 300 entries over four jobs give 76 each, unless the
// minimum is larger.
TEST_F(ProjectorFixture, TheForwardLoopGivesEachJobAtLeastTheDevicesMinimumOfEntries)
{
    const uint32_t objectCount = 300;
    struct Case
    {
        int minimum;
        std::vector<int> sizes;
    };
    // A minimum of 128 leaves 300 - 256 = 44 for the third job and nothing for the fourth; 250
    // leaves 50 for the second. With a minimum of 1 the even share applies: 3 * 76 = 228, and the
    // last job takes 72. Empty jobs still reach the device and are logged as 0.
    for (const Case& c : {Case{128, {128, 128, 44, 0}}, Case{250, {250, 50, 0, 0}}, Case{1, {76, 76, 76, 72}}})
    {
        device.renderJobs = 4;
        device.minJobSize = c.minimum;
        // The log belongs to the device and would otherwise carry over from the previous case.
        device.jobSizes.clear();
        CullResults* cull = CullResults::Create();
        cull->nodes.ResizeForPreparation(objectCount);
        dynamic_array<RenderObjectData> opaque(kMemTempAlloc);
        for (uint32_t i = 0; i < objectCount; ++i)
            opaque.push_back(MakeProjectorTestObject(cull->nodes, i, *ignoringMaterial, 2000));
        cull->nodes.SetNodeCount(int32_t(objectCount));
        RenderLoopContext* context = RenderLoopContext::Create(nullptr, cull, nullptr);
        RunForwardShaderRenderLoop(*context, opaque, true, false, false, 0);
        RenderLoopContext::Release(&context);
        cull->Release();
        EXPECT_EQ(c.sizes, device.jobSizes) << "minimum " << c.minimum;
    }
}

// Follows the render manager's list while a second projector changes its material's queue, is
// disabled and is destroyed. The fixture's material sets no custom queue and is listed at 2000.
TEST_F(ProjectorFixture, TheRenderManagerListsEnabledProjectorsByTheirMaterialsQueue)
{
    Material* late = Material::CreateMaterial(shader, 0);
    late->SetCustomRenderQueue(3000);
    GameObject& second = CreateGameObject("Second", "Transform", "Projector", nullptr);
    made.push_back(&second);
    Projector& other = *second.QueryComponent<Projector>();
    other.SetMaterial(late);
    projector->SetMaterial(material);
    // Asks the manager anew on each call, so a check sees the list as it stands after the latest
    // change.
    auto listed = [] {
        std::vector<int32_t> queues;
        for (const RenderManager::ProjectorEntry& entry : GetRenderManager().GetProjectors())
            queues.push_back(entry.queue);
        return queues;
    };
    EXPECT_EQ((std::vector<int32_t>{2000, 3000}), listed());
    late->SetCustomRenderQueue(1000);
    // Setting the same material again after its queue changed brings the entry to 1000, which
    // moves this projector ahead of the one at 2000.
    other.SetMaterial(late);
    EXPECT_EQ(&other, GetRenderManager().GetProjectors()[0].projector);
    EXPECT_EQ((std::vector<int32_t>{1000, 2000}), listed());
    other.SetEnabled(false);
    EXPECT_EQ((std::vector<int32_t>{2000}), listed());
    DestroyObjectHighLevel(&second);
    // The object is already destroyed, so it leaves the list before TearDown walks it. The
    // material goes last, once no projector uses it.
    made.pop_back();
    Object::DestroyObject(late);
}

namespace
{
    // Logs one line per batch with its node indices, so objects 0 and 1 drawn together give "batch
    // 0 1" while separate draws would give two lines.
    void RecordProjectorTestBatch(const RenderNode*, const BatchRenderData& batch, int32_t)
    {
        std::string text = "batch";
        for (int32_t i = 0; i < batch.count; ++i)
            text += " " + std::to_string(batch.entries[i].nodeIndex);
        ProjectorDraws().push_back(text);
    }

    void RecordProjectorTestInstancingKeyword(const RenderNodeQueue& queue, uint32_t nodeIndex,
        ShaderPassContext& context)
    {
        // Either of the two instancing keywords counts, since the callback should run with neither
        // enabled.
        const bool instancing = context.keywords.IsEnabled(kShaderKeywordInstancingOn) ||
            context.keywords.IsEnabled(kShaderKeywordProceduralInstancingOn);
        ProjectorDraws().push_back(
            "projector " + std::to_string(queue[nodeIndex].layer) + (instancing ? " instancing" : ""));
    }
}

// Objects of one batch callback and material in consecutive queues do not share a draw across the
// callback node between them, and callback nodes draw without an instancing keyword mode left on
// the pass context.
TEST_F(ProjectorFixture, CallbackNodesEndTheBatchOfTheirQueueAndDrawWithoutInstancing)
{
    ProjectorDraws().clear();
    CullResults* cull = CullResults::Create();
    cull->nodes.ResizeForPreparation(5);
    dynamic_array<RenderObjectData> opaque(kMemTempAlloc);
    // Objects 0 and 1 share a queue and can form a batch. Object 2 has the same callback and
    // material, but the callback node at 2000 has to run before it.
    const int16_t queues[] = {2000, 2000, 2001};
    for (uint32_t i = 0; i < 3; ++i)
    {
        opaque.push_back(MakeProjectorTestObject(cull->nodes, i, *ignoringMaterial, queues[i]));
        cull->nodes.GetNodes()[i].customCallback = &RecordProjectorTestBatch;
    }
    cull->nodes.SetNodeCount(3);
    for (uint32_t i = 0; i < 2; ++i)
    {
        RenderNode& node = cull->nodes.GetNodes()[3 + i];
        node.nodeKind = 2;
        // The first node falls between the queues 2000 and 2001; the second lies above all the
        // objects and runs at the end.
        node.layer = i == 0 ? 2000u : 2400u;
        node.draw = &RecordProjectorTestInstancingKeyword;
    }
    cull->nodes.SetExtraNodeCount(2);
    // This refers to the global pass context itself, while the saved set is a copy. Enabling the
    // keyword imitates a state left over from earlier drawing, and the copy is put back afterwards
    // because the context outlives the test.
    ShaderKeywordSet& keywords = GetGlobalPassContext().keywords;
    const ShaderKeywordSet saved = keywords;
    keywords.Enable(kShaderKeywordInstancingOn);
    RenderLoopContext* context = RenderLoopContext::Create(nullptr, cull, nullptr);
    RunForwardShaderRenderLoop(*context, opaque, true, false, false, 0);
    RenderLoopContext::Release(&context);
    keywords = saved;
    cull->Release();
    EXPECT_EQ((std::vector<std::string>{"batch 0 1", "projector 2000", "batch 2", "projector 2400"}), ProjectorDraws());
}
