// A managed field layout stored in a serialized file by the project's writer (bytes and type tree
// from the script-field executors) and loaded back on demand through the persistent manager.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <type_traits>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/File/Tests/ReadManagerTestSupport.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/Tests/ScriptFieldTestClasses.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/Tests/ScriptFieldTestDeclarations.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/Tests/ScriptFieldTestSupport.h"
#include "Runtime/Scripting/Tests/ScriptingBridgeTestSupport.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTreeCache.h"
#include "Testing/LogCapture.h"
#include "Tools/SerializedFileWriter/ObjectFileSetWriter.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace ScriptFieldTests
{
    // A native object whose stored data is the script fields of its managed instance.
    class ScriptFieldHost : public Object
    {
        LUDEX_DECLARE_OBJECT(ScriptFieldHost, Object)
        LUDEX_DECLARE_OBJECT_SERIALIZE()
    public:
        ScriptFieldHost(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
        // The handle taken in Instance() is strong, so it must be released here; otherwise the
        // managed object would stay reachable after its native host is gone.
        ~ScriptFieldHost() override { m_Instance.Release(); }

        // Creates the managed Rich object on the first call and returns that same object
        // afterwards. A host produced by the loader starts with no instance, so the call inside
        // Transfer makes one just before the stored fields are read into it.
        ScriptingObjectPtr Instance()
        {
            if (!m_Instance.HasTarget())
                m_Instance.AcquireStrong(ScriptingApi::NewObject(TestClass("Rich")));
            return m_Instance.Resolve();
        }

        // Empty until Instance() is first called, then a strong handle that keeps the managed
        // object alive for as long as the host exists.
        ScriptingGCHandle m_Instance;
    };

    LUDEX_IMPLEMENT_CLASS(ScriptFieldHost, Object, 933301, "")
    LUDEX_IMPLEMENT_OBJECT_SERIALIZE(ScriptFieldHost)

    template<class TransferFunction>
    void ScriptFieldHost::Transfer(TransferFunction& transfer)
    {
        // The base data goes first in each kind of transfer, so the bytes and the type tree agree
        // on where the script fields begin.
        Super::Transfer(transfer);
        // For the other transfer types the branch is discarded at compile time, so
        // TransferScriptFields is not instantiated for them from here. Such a pass over a host
        // handles the base data only and leaves the managed instance alone.
        if constexpr (std::is_same_v<TransferFunction, StreamedReadTransfer> ||
            std::is_same_v<TransferFunction, StreamedWriteTransfer> ||
            std::is_same_v<TransferFunction, TypeTreeBuilder>)
            TransferScriptFields(transfer, Instance(), TestClass("Rich"));
    }

    LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(ScriptFieldHost)
}

using namespace ScriptFieldTests;

namespace
{
    // Gives each test its own MonoManager and its own persistent manager, so file paths and
    // instance IDs registered by one test do not reach the next. The manager that was current
    // before is parked in m_Previous and put back at the end.
    class ScriptFieldFileTest : public ReadManagerTest
    {
    protected:
        static void SetUpTestSuite() { BridgeTests::EnsureRuntimeStarted(); }
        void SetUp() override
        {
            ReadManagerTest::SetUp();
            m_Manager = NewScriptFieldMonoManager();
            m_Previous = GetPersistentManagerPtr();
            // The global pointer is cleared before the init call, so that the init does not meet
            // the earlier manager, which is still alive and is needed again in TearDown.
            SetPersistentManager(nullptr);
            InitPersistentManager();
        }
        void TearDown() override
        {
            dynamic_array<Object*> hosts(kMemTempAlloc);
            // Catches hosts that a test leaves behind, such as the loaded one in the first test,
            // and those that remain when an ASSERT ends a test early. The objects are gathered
            // into an array first, so destroying them does not disturb the search.
            Object::FindObjectsOfType(TypeOf<ScriptFieldHost>(), hosts);
            for (Object* o : hosts)
                Object::DestroyObject(o);
            // Scripts read from the tests' files go with their persistent manager.
            dynamic_array<Object*> scripts(kMemTempAlloc);
            Object::FindObjectsOfType(TypeOf<MonoScript>(), scripts);
            // Scripts made in memory by CreateMonoScriptForClass are destroyed by the tests
            // themselves, so only those that belong to a file are taken here. The question is
            // asked while the test's persistent manager is still the current one.
            for (Object* o : scripts)
                if (o->IsPersistent())
                    Object::DestroyObject(o);
            // The objects that came from files are gone by now. The test's manager is cleaned up
            // before the pointer is overwritten, since no other reference to it is kept here.
            CleanupPersistentManager();
            SetPersistentManager(m_Previous);
            Object::DestroyObject(m_Manager);
            ReadManagerTest::TearDown();
        }

        MonoManager* m_Manager = nullptr;
        PersistentManager* m_Previous = nullptr;
    };
}

// Stores one host under local ID 1, destroys it, and then reaches the stored data through a PPtr
// alone. Since the source object no longer exists, the values checked at the end can only have
// come from the file.
TEST_F(ScriptFieldFileTest, FieldsRoundTripThroughAFileLoadedOnDemand)
{
    ScriptFieldHost* stored = static_cast<ScriptFieldHost*>(
        Object::Produce(TypeOf<ScriptFieldHost>(), TypeOf<ScriptFieldHost>(), 0, kMemBaseObject, kCreateObjectDefault));
    // The managed object is viewed through the C++ struct that declares its class, so the cast
    // holds only because Instance() creates exactly the class "Rich".
    Rich* rich = reinterpret_cast<Rich*>(stored->Instance());
    rich->i32 = 1234;
    rich->text = ostrel::NewString("stored");
    // Only the last of three elements is set. Reading 9 back at index 2 therefore shows that the
    // length and the two zero elements before it were consumed at the right width.
    rich->ints = ostrel::Array<int32_t>::New(3);
    (*rich->ints)[2] = 9;
    rich->point = {4, 5};
    rich->fixed.values.e3 = 77;

    // Drops trees cached by earlier work, so the tree written to the file is built from the script
    // fields as they are now.
    TypeTreeCache::Clear();
    SerializedFileWriter writer;
    // The object is destroyed right after this call and before WriteToFile, so the test relies on
    // AddObject having taken the data already. The 1 is the local ID used for the lookup below.
    writer.AddObject(*stored, 1);
    Object::DestroyObject(stored);
    const std::string path = Path("scripts.assets");
    ASSERT_TRUE(writer.WriteToFile(path.c_str()));

    // Capturing starts after the writing, so the error count at the end concerns the load and the
    // reads that follow it.
    LogCapture log;
    PersistentManager& pm = GetPersistentManager();
    // This only turns the path and local ID into an instance ID. The object is produced and read
    // when the PPtr on the next line is converted to a pointer.
    const int32_t id = pm.InstanceIDFromPathAndLocalID(path.c_str(), 1);
    ScriptFieldHost* loaded = static_cast<ScriptFieldHost*>(static_cast<Object*>(PPtr<Object>::FromInstanceID(id)));
    ASSERT_NE(nullptr, loaded);
    // Instance() would create an empty object if the load had not made one, so a non-null result
    // proves nothing here. It is the stored values, beginning with 1234, that show the fields were
    // read.
    Rich* read = reinterpret_cast<Rich*>(loaded->Instance());
    EXPECT_EQ(1234, read->i32);
    EXPECT_EQ("stored", ScriptingApi::StringToUTF8(reinterpret_cast<ScriptingStringPtr>(read->text.Get())));
    ASSERT_NE(nullptr, read->ints.Get());
    EXPECT_EQ(3, read->ints->Length());
    EXPECT_EQ(9, (*read->ints)[2]);
    EXPECT_EQ(5, read->point.y);
    EXPECT_EQ(77, read->fixed.values.e3);
    EXPECT_EQ(0u, log.CountOfType(LogType_Error)) << (log.Count() ? log.Messages()[0] : "");
}

// Behaviours of two scripts with different field layouts in one file (the first starting with a
// Vector3), loaded as a scene loads them: each reads its own script's fields, and references to
// objects earlier and later in the file resolve.
TEST_F(ScriptFieldFileTest, BehavioursOfTwoScriptsReadTheirOwnFieldsFromAFile)
{
    MonoScript* vectorScript = CreateMonoScriptForClass(TestClass("VectorFirst"));
    MonoScript* countScript = CreateMonoScriptForClass(TestClass("CountFirst"));
    ASSERT_NE(nullptr, vectorScript);
    ASSERT_NE(nullptr, countScript);
    // These behaviours are not attached to the game object, which is why they are placed, and
    // later destroyed, one by one.
    MonoBehaviour* first = BridgeTests::NewNative<MonoBehaviour>();
    MonoBehaviour* second = BridgeTests::NewNative<MonoBehaviour>();
    GameObject* holder = &CreateGameObject("Holder", "Transform", nullptr);
    // The script is set before GetInstance() is called, because the script decides the class of
    // the managed instance and the casts below depend on it.
    first->SetScript(vectorScript);
    second->SetScript(countScript);
    VectorFirst* a = reinterpret_cast<VectorFirst*>(first->GetInstance());
    CountFirst* b = reinterpret_cast<CountFirst*>(second->GetInstance());
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    // The float values in this test are exact in binary, for example 3.25 and 0.25, so they can be
    // compared with EXPECT_EQ after the round trip without a tolerance.
    a->position = {1.5f, -2.0f, 3.25f};
    a->count = 7;
    a->label = ostrel::NewString("first");
    a->ratio = 0.25f;
    // A script field points at the managed wrapper, not at the native object. In the file the
    // reference leads to the holder's local ID 5, which comes after this behaviour's 3.
    a->holder = reinterpret_cast<LudexEngine::GameObject*>(Scripting::GetManagedWrapper(holder));
    b->amount = -41;
    b->scale = 8.5f;
    b->title = ostrel::NewString("second");
    b->offset = {-4.0f, 5.5f, 6.0f};
    // The backward case: local ID 4 refers to local ID 3.
    b->link = reinterpret_cast<LudexEngine::MonoBehaviour*>(first->GetInstance());

    TypeTreeCache::Clear();
    ObjectFileSetWriter writer;
    writer.Place(*vectorScript, "behaviours.assets", 1);
    writer.Place(*countScript, "behaviours.assets", 2);
    writer.Place(*first, "behaviours.assets", 3);
    writer.Place(*second, "behaviours.assets", 4);
    writer.Place(*holder, "behaviours.assets", 5);
    // Component 0 is the Transform that CreateGameObject was asked for. It needs a place of its
    // own because the game object refers to it.
    writer.Place(*holder->GetComponentAtIndex(0), "behaviours.assets", 6);
    // The names given to Place are relative to this folder, so the file ends up at the same path
    // that Path("behaviours.assets") gives below.
    ASSERT_TRUE(writer.WriteToFolder(Path("")));
    // Destroying the holder takes its Transform along. The originals go only after the files are
    // written, and before the load, so a reference cannot be satisfied by an object left in
    // memory.
    DestroyObjectHighLevel(holder);
    for (Object* o : std::initializer_list<Object*>{first, second, vectorScript, countScript})
        Object::DestroyObject(o);

    LogCapture log;
    PersistentManager& pm = GetPersistentManager();
    const std::string path = Path("behaviours.assets");
    // The whole file in one batch, as a scene loads (false: nothing failed).
    ASSERT_FALSE(pm.LoadFileCompletely(core::string(path.c_str())));
    MonoBehaviour* readFirst = PPtr<MonoBehaviour>::FromInstanceID(pm.InstanceIDFromPathAndLocalID(path.c_str(), 3));
    MonoBehaviour* readSecond = PPtr<MonoBehaviour>::FromInstanceID(pm.InstanceIDFromPathAndLocalID(path.c_str(), 4));
    GameObject* readHolder = PPtr<GameObject>::FromInstanceID(pm.InstanceIDFromPathAndLocalID(path.c_str(), 5));
    ASSERT_NE(nullptr, readFirst);
    ASSERT_NE(nullptr, readSecond);
    ASSERT_NE(nullptr, readHolder);
    VectorFirst* ra = reinterpret_cast<VectorFirst*>(readFirst->GetInstance());
    CountFirst* rb = reinterpret_cast<CountFirst*>(readSecond->GetInstance());
    ASSERT_NE(nullptr, ra);
    ASSERT_NE(nullptr, rb);
    EXPECT_EQ(1.5f, ra->position.x);
    EXPECT_EQ(-2.0f, ra->position.y);
    EXPECT_EQ(3.25f, ra->position.z);
    EXPECT_EQ(7, ra->count);
    ASSERT_NE(nullptr, ra->label.Get());
    EXPECT_EQ("first", ScriptingApi::StringToUTF8(reinterpret_cast<ScriptingStringPtr>(ra->label.Get())));
    EXPECT_EQ(0.25f, ra->ratio);
    // Identity is compared, not content: the field must hold the very wrapper that belongs to the
    // loaded game object.
    EXPECT_EQ(reinterpret_cast<void*>(Scripting::GetManagedWrapper(readHolder)),
        reinterpret_cast<void*>(ra->holder.Get()));
    EXPECT_EQ(-41, rb->amount);
    EXPECT_EQ(8.5f, rb->scale);
    ASSERT_NE(nullptr, rb->title.Get());
    EXPECT_EQ("second", ScriptingApi::StringToUTF8(reinterpret_cast<ScriptingStringPtr>(rb->title.Get())));
    EXPECT_EQ(-4.0f, rb->offset.x);
    EXPECT_EQ(5.5f, rb->offset.y);
    EXPECT_EQ(6.0f, rb->offset.z);
    EXPECT_EQ(reinterpret_cast<void*>(readFirst->GetInstance()), reinterpret_cast<void*>(rb->link.Get()));
    EXPECT_EQ(0u, log.CountOfType(LogType_Error)) << (log.Count() ? log.Messages()[0] : "");
    DestroyObjectHighLevel(readHolder);
    for (Object* o : std::initializer_list<Object*>{readFirst, readSecond})
        Object::DestroyObject(o);
}

// The same two scripts referring to each other, read one object at a time: the first object read is
// the second script's, whose layout differs from the first's, and each reference meets a behaviour
// that is not read yet. Each record keeps its own script's type, and a behaviour produced for a
// reference already holds its script's instance.
TEST_F(ScriptFieldFileTest, BehavioursOfTwoScriptsReferringToEachOtherLoadOnDemand)
{
    MonoScript* vectorScript = CreateMonoScriptForClass(TestClass("VectorFirst"));
    MonoScript* countScript = CreateMonoScriptForClass(TestClass("CountFirst"));
    ASSERT_NE(nullptr, vectorScript);
    ASSERT_NE(nullptr, countScript);
    MonoBehaviour* first = BridgeTests::NewNative<MonoBehaviour>();
    MonoBehaviour* second = BridgeTests::NewNative<MonoBehaviour>();
    GameObject* holder = &CreateGameObject("Holder", "Transform", nullptr);
    first->SetScript(vectorScript);
    second->SetScript(countScript);
    VectorFirst* a = reinterpret_cast<VectorFirst*>(first->GetInstance());
    CountFirst* b = reinterpret_cast<CountFirst*>(second->GetInstance());
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    a->count = 12;
    a->ratio = 0.5f;
    a->holder = reinterpret_cast<LudexEngine::GameObject*>(Scripting::GetManagedWrapper(holder));
    // Together with link below this forms a cycle, 3 to 4 and 4 to 3, so whichever behaviour is
    // read first refers to one that has not been read.
    a->partner = reinterpret_cast<LudexEngine::MonoBehaviour*>(second->GetInstance());
    b->amount = 99;
    b->title = ostrel::NewString("linked");
    b->offset = {1.0f, 2.0f, 3.0f};
    b->link = reinterpret_cast<LudexEngine::MonoBehaviour*>(first->GetInstance());

    TypeTreeCache::Clear();
    ObjectFileSetWriter writer;
    writer.Place(*vectorScript, "linked.assets", 1);
    writer.Place(*countScript, "linked.assets", 2);
    writer.Place(*first, "linked.assets", 3);
    writer.Place(*second, "linked.assets", 4);
    writer.Place(*holder, "linked.assets", 5);
    writer.Place(*holder->GetComponentAtIndex(0), "linked.assets", 6);
    ASSERT_TRUE(writer.WriteToFolder(Path("")));
    DestroyObjectHighLevel(holder);
    for (Object* o : std::initializer_list<Object*>{first, second, vectorScript, countScript})
        Object::DestroyObject(o);

    LogCapture log;
    PersistentManager& pm = GetPersistentManager();
    const std::string path = Path("linked.assets");
    // The scripts are loaded before the behaviours, as the player loads its managers first.
    for (int64_t script : {1, 2})
        ASSERT_NE(nullptr,
            static_cast<MonoScript*>(
                PPtr<MonoScript>::FromInstanceID(pm.InstanceIDFromPathAndLocalID(path.c_str(), script))));
    // Starts with local ID 4. Its link leads to local ID 3, which nothing has asked for so far.
    MonoBehaviour* readSecond = PPtr<MonoBehaviour>::FromInstanceID(pm.InstanceIDFromPathAndLocalID(path.c_str(), 4));
    ASSERT_NE(nullptr, readSecond);
    CountFirst* rb = reinterpret_cast<CountFirst*>(readSecond->GetInstance());
    ASSERT_NE(nullptr, rb);
    EXPECT_EQ(99, rb->amount);
    ASSERT_NE(nullptr, rb->title.Get());
    EXPECT_EQ("linked", ScriptingApi::StringToUTF8(reinterpret_cast<ScriptingStringPtr>(rb->title.Get())));
    EXPECT_EQ(3.0f, rb->offset.z);
    // Checked before local ID 3 is requested: the reference must already hold a managed object,
    // not stay null until the other behaviour is read.
    ASSERT_NE(nullptr, rb->link.Get());

    MonoBehaviour* readFirst = PPtr<MonoBehaviour>::FromInstanceID(pm.InstanceIDFromPathAndLocalID(path.c_str(), 3));
    ASSERT_NE(nullptr, readFirst);
    VectorFirst* ra = reinterpret_cast<VectorFirst*>(readFirst->GetInstance());
    // Reading the first behaviour must fill the instance that link already points at. Had the read
    // replaced it with a new one, link would still hold the old object and this comparison would
    // fail. As link is known to be non-null, equality also rules out a null instance.
    EXPECT_EQ(reinterpret_cast<void*>(ra), reinterpret_cast<void*>(rb->link.Get()));
    ASSERT_NE(nullptr, ra);
    EXPECT_EQ(12, ra->count);
    EXPECT_EQ(0.5f, ra->ratio);
    EXPECT_EQ(reinterpret_cast<void*>(rb), reinterpret_cast<void*>(ra->partner.Get()));
    GameObject* readHolder = PPtr<GameObject>::FromInstanceID(pm.InstanceIDFromPathAndLocalID(path.c_str(), 5));
    ASSERT_NE(nullptr, readHolder);
    EXPECT_EQ(reinterpret_cast<void*>(Scripting::GetManagedWrapper(readHolder)),
        reinterpret_cast<void*>(ra->holder.Get()));
    EXPECT_EQ(0u, log.CountOfType(LogType_Error)) << (log.Count() ? log.Messages()[0] : "");
    DestroyObjectHighLevel(readHolder);
    for (Object* o : std::initializer_list<Object*>{readFirst, readSecond})
        Object::DestroyObject(o);
}

// One game object with two script components, the first referring to the second, which comes later
// in the file; the scripts are in a file of their own, loaded first as the player loads its
// managers. The reference comes back from a scene-style load, and a copy of the loaded object (as a
// spawner makes of a prefab) refers to its own second component: loaded objects take rising IDs, so
// the copy meets the referring component first.
TEST_F(ScriptFieldFileTest, ComponentReferringToALaterComponentOfItsGameObjectKeepsTheReference)
{
    MonoScript* vectorScript = CreateMonoScriptForClass(TestClass("VectorFirst"));
    MonoScript* countScript = CreateMonoScriptForClass(TestClass("CountFirst"));
    ASSERT_NE(nullptr, vectorScript);
    ASSERT_NE(nullptr, countScript);
    GameObject* holder = &CreateGameObject("Holder", "Transform", nullptr);
    // The order of adding fixes the component indices: Transform 0, first 1, second 2. The checks
    // on the copy rely on it.
    auto* first = static_cast<MonoBehaviour*>(AddComponent(*holder, TypeOf<MonoBehaviour>()));
    auto* second = static_cast<MonoBehaviour*>(AddComponent(*holder, TypeOf<MonoBehaviour>()));
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    first->SetScript(vectorScript);
    second->SetScript(countScript);
    VectorFirst* a = reinterpret_cast<VectorFirst*>(first->GetInstance());
    CountFirst* b = reinterpret_cast<CountFirst*>(second->GetInstance());
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    a->count = 5;
    a->partner = reinterpret_cast<LudexEngine::MonoBehaviour*>(second->GetInstance());
    b->amount = 17;
    b->link = reinterpret_cast<LudexEngine::MonoBehaviour*>(first->GetInstance());

    TypeTreeCache::Clear();
    ObjectFileSetWriter writer;
    const std::string scripts = Path("scripts.assets");
    const std::string scene = Path("scene.assets");
    writer.Place(*vectorScript, scripts, 1);
    writer.Place(*countScript, scripts, 2);
    writer.Place(*holder, scene, 3);
    writer.Place(*holder->GetComponentAtIndex(0), scene, 4);
    writer.Place(*first, scene, 5);
    writer.Place(*second, scene, 6);
    // The paths given to Place are already complete, so the folder is left empty here, unlike in
    // the tests above.
    ASSERT_TRUE(writer.WriteToFolder(""));
    // Both behaviours are components of the holder and go with it, which leaves only the two
    // scripts to destroy by hand.
    DestroyObjectHighLevel(holder);
    for (Object* o : std::initializer_list<Object*>{vectorScript, countScript})
        Object::DestroyObject(o);

    LogCapture log;
    PersistentManager& pm = GetPersistentManager();
    ASSERT_FALSE(pm.LoadFileCompletely(core::string(scripts.c_str())));
    // As a scene loads: the listed objects in one batch with IDs of the load's own range.
    const int64_t locals[] = {3, 4, 5, 6};
    // Filled in the order of locals, so ids[0] is the holder (3), ids[1] the Transform (4), ids[2]
    // the first behaviour (5) and ids[3] the second (6).
    int32_t ids[4] = {};
    LoadProgress progress;
    ASSERT_FALSE(pm.LoadFileThreaded(core::string(scene.c_str()), locals, ids, 4, 1, &progress, 0));
    // Completes the threaded load on this side; the lookups by ID come after it.
    pm.IntegrateAllThreadedObjects(0);
    GameObject* readHolder = PPtr<GameObject>::FromInstanceID(ids[0]);
    MonoBehaviour* readFirst = PPtr<MonoBehaviour>::FromInstanceID(ids[2]);
    MonoBehaviour* readSecond = PPtr<MonoBehaviour>::FromInstanceID(ids[3]);
    ASSERT_NE(nullptr, readFirst);
    ASSERT_NE(nullptr, readSecond);
    ASSERT_NE(nullptr, readHolder);
    VectorFirst* ra = reinterpret_cast<VectorFirst*>(readFirst->GetInstance());
    CountFirst* rb = reinterpret_cast<CountFirst*>(readSecond->GetInstance());
    ASSERT_NE(nullptr, ra);
    ASSERT_NE(nullptr, rb);
    EXPECT_EQ(5, ra->count);
    EXPECT_EQ(17, rb->amount);
    EXPECT_EQ(reinterpret_cast<void*>(rb), reinterpret_cast<void*>(ra->partner.Get()));
    EXPECT_EQ(reinterpret_cast<void*>(ra), reinterpret_cast<void*>(rb->link.Get()));

    GameObject* copy = dynamic_ludex_cast<GameObject>(CloneObject(*readHolder));
    ASSERT_NE(nullptr, copy);
    // An ASSERT, because the unchecked casts below index components 1 and 2. The three are the
    // Transform and the two behaviours.
    ASSERT_EQ(3, copy->GetComponentCount());
    auto* ca = reinterpret_cast<VectorFirst*>(static_cast<MonoBehaviour*>(copy->GetComponentAtIndex(1))->GetInstance());
    auto* cb = reinterpret_cast<CountFirst*>(static_cast<MonoBehaviour*>(copy->GetComponentAtIndex(2))->GetInstance());
    ASSERT_NE(nullptr, ca);
    ASSERT_NE(nullptr, cb);
    EXPECT_EQ(5, ca->count);
    // The copy's reference must lead to the copy's own second component. Pointing at rb, the
    // second component of the object it was cloned from, would mean the reference was not
    // redirected.
    EXPECT_EQ(reinterpret_cast<void*>(cb), reinterpret_cast<void*>(ca->partner.Get()));
    EXPECT_EQ(reinterpret_cast<void*>(ca), reinterpret_cast<void*>(cb->link.Get()));
    EXPECT_EQ(0u, log.CountOfType(LogType_Error)) << (log.Count() ? log.Messages()[0] : "");
    DestroyObjectHighLevel(copy);
    DestroyObjectHighLevel(readHolder);
}
