// A small 3D scene written with the serialized-file writer and loaded back from its file: a mesh
// floor, a box with a material of its own and a character controller.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Modules/Physics/CharacterController.h"
#include "Modules/Physics/MeshCollider.h"
#include "Modules/Physics/PhysicMaterial.h"
#include "Modules/Physics/Tests/PhysicsMeshFixtures.h"
#include "Runtime/File/Tests/ReadManagerTestSupport.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/TypeTreeCache.h"
#include "Tools/SerializedFileWriter/ObjectFileSetWriter.h"

namespace PhysicsTests
{
    // The loaded scene's game objects; null where loading failed.
    struct LoadedPhysicsScene
    {
        // Borrowed pointers: the fixture's TearDown destroys these objects, so don't keep them
        // past the test.
        GameObject* floor = nullptr;
        GameObject* box = nullptr;
        GameObject* player = nullptr;
        PhysicMaterial* material = nullptr;
    };

    // Gives each test its own persistent manager and a temporary folder as current directory. A
    // test calls WriteAndLoadScene at most once, because m_Loaded is appended to and its whole
    // size is compared with the number of objects written.
    class PhysicsSceneFileTest : public PhysicsMeshTest
    {
    protected:
        void SetUp() override
        {
            PhysicsMeshTest::SetUp();
            // Remembers whether the file system was created here, so that TearDown destroys only
            // its own and leaves one that already existed.
            m_CreatedFileSystem = GetVirtualFileSystem() == nullptr;
            if (m_CreatedFileSystem)
                CreateVirtualFileSystem();
            // The scene is loaded by the bare name "scene.assets", which has to resolve inside the
            // temporary folder. The previous directory is copied into a string so it can be
            // restored later.
            m_PreviousDirectory = SetCurrentDirectory(m_Folder.Path().c_str()).c_str();
            m_Previous = GetPersistentManagerPtr();
            // The current manager is set aside, not destroyed, so that the new one starts with no
            // knowledge of files loaded by others.
            SetPersistentManager(nullptr);
            InitPersistentManager();
        }
        void TearDown() override
        {
            // Game objects take their components with them; meshes go on their own.
            std::vector<int32_t> meshes;
            std::vector<GameObject*> objects;
            // All casts happen before anything is destroyed, as m_Loaded holds raw pointers. For
            // the same reason a test must not destroy a loaded object itself. Meshes and materials
            // are kept by ID and go last, after the colliders that refer to them.
            for (Object* object : m_Loaded)
                if (dynamic_cast<Mesh*>(object) || dynamic_cast<PhysicMaterial*>(object))
                    meshes.push_back(object->GetInstanceID());
                else if (GameObject* go = dynamic_cast<GameObject*>(object))
                    objects.push_back(go);
            for (GameObject* go : objects)
                DestroyObjectHighLevel(go);
            // The loaded objects are no longer persistent: look them up in memory, not in the file.
            for (int32_t id : meshes)
                if (Object* asset = Object::FindInstanceIDInMemory(id, true))
                    Object::DestroyObject(asset);
            // The base class cleans up while this fixture's manager is still installed. The
            // manager must then be cleaned up before the previous one is put back, or the cleanup
            // would hit the wrong one.
            PhysicsMeshTest::TearDown();
            CleanupPersistentManager();
            SetPersistentManager(m_Previous);
            SetCurrentDirectory(m_PreviousDirectory.c_str());
            if (m_CreatedFileSystem)
                DestroyVirtualFileSystem();
        }

        // Builds the scene from live objects made inactive, writes it, destroys the originals and
        // loads the file. The loaded objects leave their file and become active, as the scene loader
        // makes them; beforeWake sees the player first, still asleep.
        LoadedPhysicsScene WriteAndLoadScene(const std::function<void(GameObject&)>& beforeWake = nullptr)
        {
            // The numbers set from here on are checked again as literals by the tests that load
            // the scene, so change both together.
            Mesh& floorMesh = FloorMesh(20.0f);
            floorMesh.SetName("floor mesh");
            GameObject& floor = NewObject("floor");
            MeshCollider& floorCollider = Add<MeshCollider>(floor);
            floorCollider.SetSharedMesh(&floorMesh);
            floorCollider.SetCookingOptions(14);
            GameObject& box = NewObject("box", nullptr, Vector3f(4, 1, 0));
            PhysicMaterial& material = *Produce<PhysicMaterial>();
            material.Reset();
            material.SetName("box material");
            material.SetDynamicFriction(0.2f);
            material.SetBounciness(0.5f);
            material.SetBounceCombine(physx::PxCombineMode::eMAX);
            // Centred at x 4 and 1 wide, the box has its near face at x 3.5. The player starts at
            // x 0 with radius 0.4, which leaves it 3.1 units to walk before contact.
            AddBox(box, Vector3f(1, 2, 4)).SetMaterial(material.GetInstanceID());
            GameObject& player = NewObject("player", nullptr, Vector3f(0, 1.05f, 0));
            CharacterController& controller = Add<CharacterController>(player);
            controller.SetRadius(0.4f);
            controller.SetStepOffset(0.25f);
            controller.SetSlopeLimit(50.0f);
            controller.SetCenter(Vector3f(0, 0.1f, 0));
            // Done before the writer sees the objects, so the file records them in this state.
            for (GameObject* go : {&floor, &box, &player})
                go->SetActive(true);

            TypeTreeCache::Clear();
            ObjectFileSetWriter writer;
            // Local IDs run from 1 without gaps, and the loading loop relies on that. With a
            // Transform and one collider per object, the mesh is 1, the material 2, the floor 3 to
            // 5, the box 6 to 8 and the player 9 to 11, leaving localID at 12.
            int64_t localID = 1;
            writer.Place(floorMesh, "scene.assets", localID++);
            const int64_t materialID = localID;
            writer.Place(material, "scene.assets", localID++);
            const int64_t floorID = localID;
            PlaceObject(writer, floor, localID);
            const int64_t boxID = localID;
            PlaceObject(writer, box, localID);
            const int64_t playerID = localID;
            PlaceObject(writer, player, localID);
            const bool written = writer.WriteToFolder(m_Folder.Path());
            // The originals go before the load, so what is found afterwards can only come from the
            // file. This also precedes the early return, so a failed write leaves no scene objects
            // behind. The material sits on no game object and is destroyed separately.
            DestroyRoots();
            Object::DestroyObject(&material);
            EXPECT_TRUE(written);
            // An ASSERT can't be used in a function that returns a value, hence the EXPECT
            // followed by a return of all null pointers.
            if (!written)
                return {};

            LogCapture log;
            // False is the result expected from a load that worked.
            EXPECT_FALSE(GetPersistentManager().LoadFileCompletely(core::string("scene.assets")));
            for (int64_t id = 1; id < localID; ++id)
                if (Object* object = Loaded(id))
                    m_Loaded.push_back(object);
            // An object that did not load was skipped by the loop above and shows up here as a
            // smaller count.
            EXPECT_EQ(size_t(localID - 1), m_Loaded.size());
            // Counted before the objects are woken, so this covers errors from loading only.
            EXPECT_EQ(0u, log.CountOfType(LogType_Error)) << (log.Count() ? log.Messages()[0] : "");
            LoadedPhysicsScene scene;
            scene.floor = dynamic_cast<GameObject*>(Loaded(floorID));
            scene.box = dynamic_cast<GameObject*>(Loaded(boxID));
            scene.player = dynamic_cast<GameObject*>(Loaded(playerID));
            scene.material = dynamic_cast<PhysicMaterial*>(Loaded(materialID));
            // Cuts the tie to the file, so every lookup by local ID has to come before this loop.
            for (Object* object : m_Loaded)
                GetPersistentManager().MakeObjectUnpersistent(object->GetInstanceID(), 0);
            if (beforeWake && scene.player)
                beforeWake(*scene.player);
            // m_Loaded is in local ID order, so the floor and the box wake before the player.
            for (Object* object : m_Loaded)
                if (GameObject* go = dynamic_cast<GameObject*>(object))
                    go->Activate();
            return scene;
        }

        // Not owning as a container; TearDown destroys what it points to.
        std::vector<Object*> m_Loaded;
        // Destroyed with the fixture, after TearDown has switched back to the previous directory.
        TestTempFolder m_Folder;

    private:
        // Places the object and its components.
        void PlaceObject(ObjectFileSetWriter& writer, GameObject& go, int64_t& localID)
        {
            // The object takes the current ID and its components the ones after it. A caller that
            // wants to find the object again must therefore note localID before the call.
            writer.Place(go, "scene.assets", localID++);
            for (int i = 0; i < go.GetComponentCount(); ++i)
                writer.Place(*go.GetComponentAtIndex(i), "scene.assets", localID++);
        }
        Object* Loaded(int64_t localID)
        {
            PersistentManager& pm = GetPersistentManager();
            // Looks only in memory and never triggers a load, so null means the load did not
            // produce that object.
            return Object::FindInstanceIDInMemory(pm.InstanceIDFromPathAndLocalID("scene.assets", localID), false);
        }

        // May be null if no manager existed, and null is then what TearDown restores.
        PersistentManager* m_Previous = nullptr;
        std::string m_PreviousDirectory;
        bool m_CreatedFileSystem = false;
    };
}
