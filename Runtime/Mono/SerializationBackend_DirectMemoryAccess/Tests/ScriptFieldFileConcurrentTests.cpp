// A managed field layout stored in a serialized file by the project's writer (bytes and type tree
// from the script-field executors) and loaded back on demand through the persistent manager.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/File/Tests/ReadManagerTestSupport.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/Tests/ScriptFieldTestClasses.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/Tests/ScriptFieldTestDeclarations.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/Tests/ScriptFieldTestSupport.h"
#include "Runtime/Scripting/Tests/ScriptingBridgeTestSupport.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTreeCache.h"
#include "Testing/LogCapture.h"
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
        ~ScriptFieldHost() override { m_Instance.Release(); }

        ScriptingObjectPtr Instance()
        {
            if (!m_Instance.HasTarget())
                m_Instance.AcquireStrong(ScriptingApi::NewObject(TestClass("Rich")));
            return m_Instance.Resolve();
        }

        ScriptingGCHandle m_Instance;
    };

    LUDEX_IMPLEMENT_CLASS(ScriptFieldHost, Object, 933301, "")
    LUDEX_IMPLEMENT_OBJECT_SERIALIZE(ScriptFieldHost)

    template<class TransferFunction>
    void ScriptFieldHost::Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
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
    class ScriptFieldFileTest : public ReadManagerTest
    {
    protected:
        static void SetUpTestSuite() { BridgeTests::EnsureRuntimeStarted(); }
        void SetUp() override
        {
            ReadManagerTest::SetUp();
            m_Manager = NewScriptFieldMonoManager();
            m_Previous = GetPersistentManagerPtr();
            SetPersistentManager(nullptr);
            InitPersistentManager();
        }
        void TearDown() override
        {
            dynamic_array<Object*> hosts(kMemTempAlloc);
            Object::FindObjectsOfType(TypeOf<ScriptFieldHost>(), hosts);
            for (Object* o : hosts)
                Object::DestroyObject(o);
            CleanupPersistentManager();
            SetPersistentManager(m_Previous);
            Object::DestroyObject(m_Manager);
            ReadManagerTest::TearDown();
        }

        MonoManager* m_Manager = nullptr;
        PersistentManager* m_Previous = nullptr;
    };
}

TEST_F(ScriptFieldFileTest, FieldsRoundTripThroughAFileLoadedOnDemand)
{
    ScriptFieldHost* stored = static_cast<ScriptFieldHost*>(
        Object::Produce(TypeOf<ScriptFieldHost>(), TypeOf<ScriptFieldHost>(), 0, kMemBaseObject, kCreateObjectDefault));
    Rich* rich = reinterpret_cast<Rich*>(stored->Instance());
    rich->i32 = 1234;
    rich->text = ostrel::NewString("stored");
    rich->ints = ostrel::Array<int32_t>::New(3);
    (*rich->ints)[2] = 9;
    rich->point = {4, 5};
    rich->fixed.values.e3 = 77;

    TypeTreeCache::Clear();
    SerializedFileWriter writer;
    writer.AddObject(*stored, 1);
    Object::DestroyObject(stored);
    const std::string path = Path("scripts.assets");
    ASSERT_TRUE(writer.WriteToFile(path.c_str()));

    LogCapture log;
    PersistentManager& pm = GetPersistentManager();
    const int32_t id = pm.InstanceIDFromPathAndLocalID(path.c_str(), 1);
    ScriptFieldHost* loaded = static_cast<ScriptFieldHost*>(static_cast<Object*>(PPtr<Object>::FromInstanceID(id)));
    ASSERT_NE(nullptr, loaded);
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
