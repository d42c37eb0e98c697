// A small 3D scene written with the serialized-file writer and loaded back: a mesh floor, a box and
// a character controller, which then walks over the floor into the box and reports both.
#include <algorithm>
#include <string>
#include <vector>

#include "Modules/Physics/CharacterController.h"
#include "Modules/Physics/MeshCollider.h"
#include "Modules/Physics/Tests/PhysicsMeshFixtures.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/File/Tests/ReadManagerTestSupport.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/TypeTreeCache.h"
#include "Tools/SerializedFileWriter/ObjectFileSetWriter.h"

using namespace PhysicsTests;

namespace
{
    // Names the colliders of "OnControllerColliderHit".
    class SceneHitProbe : public Component
    {
        LUDEX_DECLARE_OBJECT(SceneHitProbe, Component)
    public:
        SceneHitProbe(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}
        static void InitializeClass()
        {
            GetMessageHandler().RegisterMessageCallback(TypeOf<SceneHitProbe>(), kOnControllerColliderHit, &OnHit,
                kOnControllerColliderHit.parameterType);
        }
        static std::vector<std::string> s_Hits;

    private:
        static void OnHit(void*, int32_t, MessageArgument& argument)
        {
            const ControllerColliderHit* hit = argument.GetData<ControllerColliderHit*>();
            const std::string name = hit->collider ? hit->collider->GetGameObject().GetName() : "";
            if (std::find(s_Hits.begin(), s_Hits.end(), name) == s_Hits.end())
                s_Hits.push_back(name);
        }
    };
    std::vector<std::string> SceneHitProbe::s_Hits;

    LUDEX_IMPLEMENT_CLASS_FULL(SceneHitProbe, Component, 955304, "", &ProduceObjectOfType<SceneHitProbe>, false, false,
        &SceneHitProbe::InitializeClass, nullptr, nullptr)

    class PhysicsSceneFileTest : public PhysicsMeshTest
    {
    protected:
        void SetUp() override
        {
            PhysicsMeshTest::SetUp();
            m_CreatedFileSystem = GetVirtualFileSystem() == nullptr;
            if (m_CreatedFileSystem)
                CreateVirtualFileSystem();
            m_PreviousDirectory = SetCurrentDirectory(m_Folder.Path().c_str()).c_str();
            m_Previous = GetPersistentManagerPtr();
            SetPersistentManager(nullptr);
            InitPersistentManager();
            SceneHitProbe::s_Hits.clear();
        }
        void TearDown() override
        {
            // Game objects take their components with them; meshes go on their own.
            std::vector<int32_t> meshes;
            std::vector<GameObject*> objects;
            for (Object* object : m_Loaded)
                if (dynamic_cast<Mesh*>(object))
                    meshes.push_back(object->GetInstanceID());
                else if (GameObject* go = dynamic_cast<GameObject*>(object))
                    objects.push_back(go);
            for (GameObject* go : objects)
                DestroyObjectHighLevel(go);
            for (int32_t id : meshes)
                if (Mesh* mesh = PPtr<Mesh>::FromInstanceID(id))
                    Object::DestroyObject(mesh);
            PhysicsMeshTest::TearDown();
            CleanupPersistentManager();
            SetPersistentManager(m_Previous);
            SetCurrentDirectory(m_PreviousDirectory.c_str());
            if (m_CreatedFileSystem)
                DestroyVirtualFileSystem();
        }
        // Places the object and its components.
        void PlaceObject(ObjectFileSetWriter& writer, GameObject& go, int64_t& localID)
        {
            writer.Place(go, "scene.assets", localID++);
            for (int i = 0; i < go.GetComponentCount(); ++i)
                writer.Place(*go.GetComponentAtIndex(i), "scene.assets", localID++);
        }
        Object* Loaded(int64_t localID)
        {
            PersistentManager& pm = GetPersistentManager();
            return Object::FindInstanceIDInMemory(pm.InstanceIDFromPathAndLocalID("scene.assets", localID), false);
        }

        TestTempFolder m_Folder;
        std::vector<Object*> m_Loaded;
        PersistentManager* m_Previous = nullptr;
        std::string m_PreviousDirectory;
        bool m_CreatedFileSystem = false;
    };
}

TEST_F(PhysicsSceneFileTest, AWrittenSceneLoadsAndTheControllerWalksIntoTheBox)
{
    // The scene as the writer stores it, built from live objects made inactive.
    Mesh& floorMesh = FloorMesh(20.0f);
    floorMesh.SetName("floor mesh");
    GameObject& floor = NewObject("floor");
    MeshCollider& floorCollider = Add<MeshCollider>(floor);
    floorCollider.SetSharedMesh(&floorMesh);
    floorCollider.SetCookingOptions(14);
    GameObject& box = NewObject("box", nullptr, Vector3f(4, 1, 0));
    AddBox(box, Vector3f(1, 2, 4));
    GameObject& player = NewObject("player", nullptr, Vector3f(0, 1.05f, 0));
    CharacterController& controller = Add<CharacterController>(player);
    controller.SetRadius(0.4f);
    controller.SetStepOffset(0.25f);
    controller.SetSlopeLimit(50.0f);
    controller.SetCenter(Vector3f(0, 0.1f, 0));
    for (GameObject* go : {&floor, &box, &player})
        go->SetActive(true);

    TypeTreeCache::Clear();
    ObjectFileSetWriter writer;
    int64_t localID = 1;
    writer.Place(floorMesh, "scene.assets", localID++);
    const int64_t floorID = localID;
    PlaceObject(writer, floor, localID);
    PlaceObject(writer, box, localID);
    const int64_t playerID = localID;
    PlaceObject(writer, player, localID);
    ASSERT_TRUE(writer.WriteToFolder(m_Folder.Path()));
    DestroyRoots();

    LogCapture log;
    ASSERT_FALSE(GetPersistentManager().LoadFileCompletely(core::string("scene.assets")));
    for (int64_t id = 1; id < localID; ++id)
        if (Object* object = Loaded(id))
            m_Loaded.push_back(object);
    EXPECT_EQ(size_t(localID - 1), m_Loaded.size());
    EXPECT_EQ(0u, log.CountOfType(LogType_Error)) << (log.Count() ? log.Messages()[0] : "");
    GameObject* loadedFloor = dynamic_cast<GameObject*>(Loaded(floorID));
    GameObject* loadedPlayer = dynamic_cast<GameObject*>(Loaded(playerID));
    // A scene's objects leave their file and become active, as the scene loader makes them.
    for (Object* object : m_Loaded)
        GetPersistentManager().MakeObjectUnpersistent(object->GetInstanceID(), 0);
    for (Object* object : m_Loaded)
        if (GameObject* go = dynamic_cast<GameObject*>(object))
            go->Activate();

    ASSERT_NE(nullptr, loadedFloor);
    ASSERT_NE(nullptr, loadedPlayer);
    MeshCollider* mesh = loadedFloor->QueryComponent<MeshCollider>();
    ASSERT_NE(nullptr, mesh);
    ASSERT_NE(nullptr, mesh->GetSharedMesh());
    EXPECT_STREQ("floor mesh", mesh->GetSharedMesh()->GetName());
    ASSERT_NE(nullptr, mesh->GetShape());
    CharacterController* walker = loadedPlayer->QueryComponent<CharacterController>();
    ASSERT_NE(nullptr, walker);
    EXPECT_FLOAT_EQ(0.4f, walker->GetRadius());
    EXPECT_FLOAT_EQ(0.25f, walker->GetStepOffset());
    EXPECT_FLOAT_EQ(50.0f, walker->GetSlopeLimit());
    EXPECT_EQ(Vector3f(0, 0.1f, 0), walker->GetCenter());
    ASSERT_NE(nullptr, walker->GetKitController());

    AddComponent(*loadedPlayer, TypeOf<SceneHitProbe>());
    int32_t flags = 0;
    for (int i = 0; i < 100; ++i)
        flags |= walker->Move(Vector3f(0.05f, -0.05f, 0));
    EXPECT_TRUE(flags & CharacterController::kCollidedBelow);
    EXPECT_TRUE(flags & CharacterController::kCollidedSides);
    const Vector3f at = loadedPlayer->QueryTransform()->GetPosition();
    EXPECT_NEAR(4.0f - 0.5f - 0.4f, at.x, 0.1f);
    EXPECT_EQ((std::vector<std::string>{"floor", "box"}), SceneHitProbe::s_Hits);
}
