// A shape whose source is a skinned mesh renderer: particles start on the mesh as its bones and
// blend shapes pose it, whatever the renderer's own transform, and a stored system finds its stored
// renderer.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Modules/ParticleSystem/Modules/ShapeModule.h"
#include "Modules/ParticleSystem/ParticleSystemModuleSet.h"
#include "Modules/ParticleSystem/Tests/ParticleTestSupport.h"
#include "Runtime/File/Tests/ReadManagerTestSupport.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/TypeTreeCache.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/LogCapture.h"
#include "Tools/SerializedFileWriter/ObjectFileSetWriter.h"

using namespace ParticleTests;

namespace
{
    // Checks that a particle shape samples a skinned mesh in its current pose, both for a system
    // built in memory and for one reloaded from a file. The fixture builds a six-vertex mesh, rigs
    // it to two bones, points a system's shape at the renderer by instance ID and runs one update,
    // returning the particle positions as a set of rounded integers. Helpers run in that order,
    // since each takes what the one before produced. Instance IDs of created assets are kept for
    // teardown, and the reload test refills those lists with the loaded objects.
    class ParticleSkinnedShapeTest : public SceneTest
    {
    protected:
        void TearDown() override
        {
            SceneTest::TearDown();
            // Assets are looked up by ID instead of held by pointer, so one that is already gone
            // is skipped and not destroyed twice.
            for (int32_t id : m_Assets)
                if (Object* object = Object::FindInstanceIDInMemory(id, false))
                    Object::DestroyObject(object);
        }

        // Two triangles, the left one (0, 1, 2) on bone 0 and the right one (3, 4, 5) on bone 1, bound
        // at the origin; channel "Sink" (full weight 100) moves vertex 0 by (0, 0, -4).
        Mesh& NewSkinnedMesh()
        {
            Mesh& mesh = *Physics2DTests::Produce<Mesh>();
            m_Assets.push_back(mesh.GetInstanceID());
            // The triangles span x 0 to 1 and x 2 to 3. The gap lets the triangle check tell them
            // apart by x alone.
            const Vector3f positions[6] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}, {3, 0, 0}, {2, 1, 0}};
            mesh.SetVertices(positions, 6);
            const int32_t triangles[6] = {0, 1, 2, 3, 4, 5};
            mesh.SetTriangles(triangles, 6);
            BoneWeights4 weights[6] = {};
            for (int v = 0; v < 6; ++v)
            {
                weights[v].weight[0] = 1.0f;
                weights[v].boneIndex[0] = v < 3 ? 0 : 1;
            }
            mesh.SetBoneWeights(weights, 6);
            // With identity bind poses a bone's position adds straight onto its vertices: (2, 0,
            // 0) on a bone at (0, 0, 5) lands at (2, 0, 5).
            mesh.GetBindPoses().resize_initialized(2, Matrix4x4f::identity);
            BlendShapeData& shapes = mesh.GetBlendShapeData();
            BlendShapeVertex sink;
            sink.vertex = Vector3f(0, 0, -4);
            shapes.vertices.push_back(sink);
            MeshBlendShape frame;
            // Counts the delta entries of this frame, not the mesh's vertices; only one vertex
            // moves.
            frame.vertexCount = 1;
            shapes.shapes.push_back(frame);
            // Runs parallel to the shapes list, one full weight per frame.
            shapes.fullWeights.push_back(100.0f);
            MeshBlendShapeChannel channel;
            channel.name = "Sink";
            channel.frameCount = 1;
            shapes.channels.push_back(channel);
            mesh.RecalculateBounds();
            return mesh;
        }

        // The renderer at (10, 0, 0), its bones at the origin and at (0, 0, 5), half sunk.
        SkinnedMeshRenderer& NewRig(Mesh& mesh)
        {
            m_Bone0 = NewRoot("bone0").QueryComponent<Transform>();
            m_Bone1 = NewRoot("bone1").QueryComponent<Transform>();
            m_Bone1->SetLocalPosition(Vector3f(0, 0, 5));
            GameObject& drawn = NewRoot("drawn", "SkinnedMeshRenderer");
            // An offset no expected position contains: if the renderer's transform were applied,
            // every x would be 10 too large and the sets would differ.
            drawn.QueryComponent<Transform>()->SetLocalPosition(Vector3f(10, 0, 0));
            SkinnedMeshRenderer& renderer = *drawn.QueryComponent<SkinnedMeshRenderer>();
            renderer.SetMesh(&mesh);
            dynamic_array<PPtr<Transform>> bones;
            bones.push_back(PPtr<Transform>(m_Bone0));
            bones.push_back(PPtr<Transform>(m_Bone1));
            renderer.SetBones(bones);
            // Half of the full weight 100, so vertex 0 moves by half of -4 and ends at z = -2.
            renderer.SetBlendShapeWeight(0, 50.0f);
            return renderer;
        }

        // Emits on the vertices of the renderer's mesh, in world space.
        void UseRenderer(ParticleSystem& system, int32_t rendererID)
        {
            ShapeModule& shape = system.GetModules().shape;
            shape.type = kShapeSkinnedMeshRenderer;
            shape.placementMode = kMeshPlacementVertex;
            shape.skinnedMeshRenderer.instanceID = rendererID;
            system.GetReadOnlyState().moveWithTransform = 1;
            // Zero speed keeps each particle where it was born, so its position after the update
            // is its spawn point.
            system.GetModules().initial.startSpeed.Reset(kMMCScalar, 0.0f);
            // Far longer than the 0.1 s step, so no particle dies before it is counted.
            system.GetModules().initial.startLifetime.Reset(kMMCScalar, 5.0f);
            // 4000 per second over a 0.1 s step gives the 400 particles that Step expects, plenty
            // to reach all six vertices.
            system.GetModules().emission.data.rateOverTime.Reset(kMMCScalar, 4000.0f);
        }

        // The distinct particle positions of one fresh step, rounded to 1e-3.
        static std::set<std::vector<int>> Step(ParticleSystem& system)
        {
            // Drops particles of earlier steps, which would still sit at the old pose and pollute
            // the set.
            system.Clear();
            ParticleSystem::ScheduleAllUpdates(0.1f, 0.1f);
            // Particles are read only after this call has ended the scheduled updates.
            ParticleSystem::EndUpdateAll();
            const ParticleSystemParticles& ps = system.GetParticles();
            // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function
            // that returns a value.
            EXPECT_EQ(400u, ps.array_size());
            std::set<std::vector<int>> at;
            for (size_t i = 0; i < ps.array_size(); ++i)
            {
                std::vector<int> p;
                // Whole thousandths absorb float noise and make exact set comparison possible; z =
                // -2 becomes -2000.
                for (int c = 0; c < 3; ++c)
                    p.push_back(int(std::lround(ps.position[c][i] * 1000.0f)));
                at.insert(p);
            }
            return at;
        }
        // Must use the same scale and rounding as Step, or expected and actual sets never match.
        static std::vector<int> Milli(float x, float y, float z)
        {
            return {int(std::lround(x * 1000)), int(std::lround(y * 1000)), int(std::lround(z * 1000))};
        }

        std::vector<int32_t> m_Assets;
        // Set by NewRig and valid only while the roots live; the reload test destroys those and
        // does not use the bones afterwards.
        Transform* m_Bone0 = nullptr;
        Transform* m_Bone1 = nullptr;
    };
}

TEST_F(ParticleSkinnedShapeTest, ParticlesStartOnTheVerticesAsTheBonesAndBlendShapesPoseThem)
{
    Mesh& mesh = NewSkinnedMesh();
    SkinnedMeshRenderer& renderer = NewRig(mesh);
    ParticleSystem& system = NewSeededSystem("fx", 11);
    UseRenderer(system, renderer.GetInstanceID());
    system.Play(false);
    LogCapture log;
    // Vertex 0 half sunk, the right triangle lifted with bone 1; the renderer's own place does not
    // move them.
    const std::set<std::vector<int>> posed = {Milli(0, 0, -2), Milli(1, 0, 0), Milli(0, 1, 0), Milli(2, 0, 5),
        Milli(3, 0, 5), Milli(2, 1, 5)};
    EXPECT_EQ(posed, Step(system));
    // The shape was given only the renderer's ID, so this shows it went through the renderer to
    // its mesh.
    EXPECT_EQ(mesh.GetInstanceID(), system.GetModules().shape.cachedMeshID);

    // Each step reads the bones and weights anew.
    m_Bone1->SetLocalPosition(Vector3f(0, 0, 7));
    // At weight 0 vertex 0 returns to z = 0, while the bone move takes the right triangle from z =
    // 5 to z = 7.
    renderer.SetBlendShapeWeight(0, 0.0f);
    const std::set<std::vector<int>> moved = {Milli(0, 0, 0), Milli(1, 0, 0), Milli(0, 1, 0), Milli(2, 0, 7),
        Milli(3, 0, 7), Milli(2, 1, 7)};
    EXPECT_EQ(moved, Step(system));

    // Triangles: every particle lies in the plane of its posed triangle.
    system.GetModules().shape.placementMode = kMeshPlacementTriangle;
    // Triangle placement yields points anywhere on a face, so there is no finite set to compare
    // and the update is run by hand instead of through Step.
    system.Clear();
    ParticleSystem::ScheduleAllUpdates(0.1f, 0.1f);
    ParticleSystem::EndUpdateAll();
    const ParticleSystemParticles& ps = system.GetParticles();
    size_t off = 0;
    for (size_t i = 0; i < ps.array_size(); ++i)
    {
        const float x = ps.position[0][i], z = ps.position[2][i];
        // x = 1.5 lies in the gap between the triangles: below it z must be 0, above it 7, each
        // within 1e-4.
        off += (x < 1.5f ? std::fabs(z) : std::fabs(z - 7.0f)) < 1e-4f ? 0 : 1;
    }
    EXPECT_EQ(0u, off);
    EXPECT_EQ(0u, log.Count()) << (log.Count() ? log.Messages()[0] : "");

    // Another class's object in "m_SkinnedMeshRenderer" resolves nothing.
    system.GetModules().shape.skinnedMeshRenderer.instanceID = mesh.GetInstanceID();
    ParticleSystem::ScheduleAllUpdates(0.1f, 0.1f);
    ParticleSystem::EndUpdateAll();
    EXPECT_TRUE(system.GetModules().shape.primitives.empty());
}

// The system and the renderer written into one file and loaded: the stored "m_SkinnedMeshRenderer"
// names the loaded renderer, and the loaded system emits on its posed mesh.
TEST_F(ParticleSkinnedShapeTest, AStoredSystemEmitsFromItsStoredRenderer)
{
    Mesh& mesh = NewSkinnedMesh();
    SkinnedMeshRenderer& renderer = NewRig(mesh);
    ParticleSystem& system = NewSeededSystem("fx", 11);
    UseRenderer(system, renderer.GetInstanceID());

    const bool ownFileSystem = GetVirtualFileSystem() == nullptr;
    // Created only when none exists, and the same flag decides whether it is destroyed at the end.
    if (ownFileSystem)
        CreateVirtualFileSystem();
    TestTempFolder folder;
    // The file is later opened by the bare name "scene.assets", so the temp folder must be the
    // current directory. The old one is copied for restoring.
    const std::string previousDirectory = SetCurrentDirectory(folder.Path().c_str()).c_str();
    PersistentManager* previous = GetPersistentManagerPtr();
    // The slot is emptied so that a fresh manager can be installed; the previous pointer is put
    // back after loading.
    SetPersistentManager(nullptr);
    InitPersistentManager();

    TypeTreeCache::Clear();
    ObjectFileSetWriter writer;
    int64_t localID = 1;
    // Local IDs run without gaps from 1: the mesh, then each root followed by its components.
    // localID ends one past the last, which the loading loop and the count check rely on.
    writer.Place(mesh, "scene.assets", localID++);
    for (int32_t id : m_Roots)
    {
        GameObject& go = *PPtr<GameObject>::FromInstanceID(id);
        writer.Place(go, "scene.assets", localID++);
        for (int i = 0; i < go.GetComponentCount(); ++i)
            writer.Place(*go.GetComponentAtIndex(i), "scene.assets", localID++);
    }
    // Both IDs are taken now because the renderer and system references dangle once the roots are
    // destroyed.
    const int64_t rendererLocalID = writer.LocalIDOf(renderer);
    const int64_t systemLocalID = writer.LocalIDOf(system);
    ASSERT_TRUE(writer.WriteToFolder(folder.Path()));
    // With the originals gone, what is found later can come only from the file.
    DestroyRoots();
    Object::DestroyObject(&mesh);
    m_Assets.clear();

    LogCapture log;
    PersistentManager& pm = GetPersistentManager();
    EXPECT_FALSE(pm.LoadFileCompletely(core::string("scene.assets")));
    std::vector<Object*> loaded;
    for (int64_t id = 1; id < localID; ++id)
        if (Object* object = Object::FindInstanceIDInMemory(pm.InstanceIDFromPathAndLocalID("scene.assets", id), false))
            loaded.push_back(object);
    EXPECT_EQ(size_t(localID - 1), loaded.size());
    // The casts give null for a missing object or a wrong class. The fatal checks wait until the
    // manager and directory are restored, since they leave the test at once.
    auto* loadedRenderer = dynamic_cast<SkinnedMeshRenderer*>(
        Object::FindInstanceIDInMemory(pm.InstanceIDFromPathAndLocalID("scene.assets", rendererLocalID), false));
    auto* loadedSystem = dynamic_cast<ParticleSystem*>(
        Object::FindInstanceIDInMemory(pm.InstanceIDFromPathAndLocalID("scene.assets", systemLocalID), false));
    for (Object* object : loaded)
    {
        // Detaches each object from the manager before that is cleaned up, then hands it to the
        // fixture's lists so teardown destroys it.
        pm.MakeObjectUnpersistent(object->GetInstanceID(), 0);
        if (GameObject* go = dynamic_cast<GameObject*>(object))
            m_Roots.push_back(go->GetInstanceID());
        else if (dynamic_cast<Mesh*>(object) != nullptr)
            m_Assets.push_back(object->GetInstanceID());
    }
    for (Object* object : loaded)
        if (GameObject* go = dynamic_cast<GameObject*>(object))
            go->Activate();
    // Undoes the setup in reverse: manager, directory, then file system.
    CleanupPersistentManager();
    SetPersistentManager(previous);
    SetCurrentDirectory(previousDirectory.c_str());
    if (ownFileSystem)
        DestroyVirtualFileSystem();

    ASSERT_NE(nullptr, loadedRenderer);
    ASSERT_NE(nullptr, loadedSystem);
    // Only errors count here, whereas the first test allows no message at all.
    EXPECT_EQ(0u, log.CountOfType(LogType_Error)) << (log.Count() ? log.Messages()[0] : "");
    // Instance IDs differ from those at writing time, so equality shows the stored reference was
    // mapped to the loaded object.
    EXPECT_EQ(loadedRenderer->GetInstanceID(), loadedSystem->GetModules().shape.skinnedMeshRenderer.instanceID);
    ASSERT_NE(nullptr, loadedRenderer->GetMesh());
    EXPECT_EQ(2u, loadedRenderer->GetBones().size());
    EXPECT_FLOAT_EQ(50.0f, loadedRenderer->GetBlendShapeWeight(0));
    // Restarts playback whatever state the system was loaded in.
    loadedSystem->Stop(0);
    loadedSystem->Play(false);
    // The same set as for the unsaved rig, since bone 1 at z = 5 and weight 50 came back from the
    // file.
    const std::set<std::vector<int>> posed = {Milli(0, 0, -2), Milli(1, 0, 0), Milli(0, 1, 0), Milli(2, 0, 5),
        Milli(3, 0, 5), Milli(2, 1, 5)};
    EXPECT_EQ(posed, Step(*loadedSystem));
}
