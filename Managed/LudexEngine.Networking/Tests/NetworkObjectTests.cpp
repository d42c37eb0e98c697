// The spawned-object table, the spawn registry and the networked behaviour base.
#include <cmath>

#include "Managed/LudexEngine.Networking/ClientScene.h"
#include "Managed/LudexEngine.Networking/NetworkBehaviour.h"
#include "Managed/LudexEngine.Networking/NetworkScene.h"
#include "Managed/LudexEngine.Networking/NetworkServer.h"
#include "Managed/LudexEngine.Networking/Tests/NetworkTransportFake.h"

using namespace LudexEngine::Networking;
using CoreModuleTests::Engine;

namespace NetworkTests
{
    // Script classes of the tests: a behaviour with a channel of its own, and one derived from it.
    struct ChannelBehaviour : NetworkBehaviour
    {
        int32_t m_Channel;
        int32_t GetSendChannelImpl() { return m_Channel; }
    };
    struct DerivedBehaviour : ChannelBehaviour
    {
    };

    // Spawn and unspawn handlers and invoker functions that record their calls.
    struct ObjectTestCalls : System::Object
    {
        static inline std::vector<std::string> s_Calls;
        static inline ostrel::Ref<LudexEngine::GameObject> s_Spawned;

        static LudexEngine::GameObject* Spawn(LudexEngine::Vector3, NetworkAssetId) { return s_Spawned; }
        static void Unspawn(LudexEngine::GameObject* object)
        {
            s_Calls.push_back(std::string("unspawn ") + (object == s_Spawned.Get() ? "spawned" : "other"));
        }
        static void Run(NetworkBehaviour* behaviour, NetworkReader* reader)
        {
            s_Calls.push_back(
                std::string("run ") + behaviour->klass->name + " " + std::to_string(reader->ReadPackedUInt32()));
        }
        static void InvokeCmdFire(NetworkBehaviour* behaviour, NetworkReader* reader) { Run(behaviour, reader); }
        static void XInvokeRpcJump(NetworkBehaviour* behaviour, NetworkReader* reader) { Run(behaviour, reader); }
    };

    namespace
    {
        struct NetObject
        {
            LudexEngine::GameObject* gameObject;
            NetworkIdentity* identity;
        };

        NetworkAssetId Asset(uint8_t first)
        {
            NetworkAssetId id{};
            id.SetByte(0, first);
            return id;
        }

        class NetworkObjectTest : public NetworkTransportTest
        {
        protected:
            void SetUp() override
            {
                NetworkTransportTest::SetUp();
                NetworkScene::ClearSpawnRegistry();
                ObjectTestCalls::s_Calls.clear();
                ObjectTestCalls::s_Spawned = nullptr;
                m_Scene = ostrel::New<NetworkScene>();
            }
            void TearDown() override
            {
                NetworkScene::ClearSpawnRegistry();
                ObjectTestCalls::s_Spawned = nullptr;
                ClientScene::s_ReadyServerConnection = nullptr;
                NetworkServer::s_Active = false;
                NetworkTransportTest::TearDown();
            }

            // A bound game object and a bound component of class T on it.
            template<typename T>
            static T* BoundOn(LudexEngine::GameObject* gameObject)
            {
                auto* component = static_cast<T*>(ostrel_api_new_object(ostrel::DeclaredClassOf<T>()));
                Engine().Bind(component).gameObject = gameObject;
                return component;
            }
            static NetObject MakeObject(uint32_t sceneId = 0, NetworkAssetId assetId = {})
            {
                LudexEngine::GameObject* gameObject = CoreModuleTests::NewBound<LudexEngine::GameObject>();
                NetworkIdentity* identity = BoundOn<NetworkIdentity>(gameObject);
                identity->_ctor();
                identity->SetSceneId(NetworkSceneObjectId{sceneId});
                identity->AssignAssetId(assetId);
                return NetObject{gameObject, identity};
            }
            // The fake engine answers every component lookup with this one component.
            static void Answer(LudexEngine::Component* component) { Engine().fastPathResult = component; }
            static size_t Count(const std::string& call)
            {
                size_t count = 0;
                for (const std::string& seen : Engine().calls)
                    count += seen.rfind(call, 0) == 0 ? 1 : 0;
                return count;
            }
            static size_t LinesStarting(const char* prefix)
            {
                size_t count = 0;
                for (const std::string& line : Lines())
                    count += line.rfind(prefix, 0) == 0 ? 1 : 0;
                return count;
            }

            ostrel::Ref<NetworkScene> m_Scene;
        };
    }

    TEST_F(NetworkObjectTest, ObjectTableKeepsTheFirstIdentityAndOnlyRaisesFlags)
    {
        m_Scene->SetObject(NetworkObjectId{4}, nullptr, true, true);
        NetworkIdentity* found = nullptr;
        EXPECT_FALSE(m_Scene->TryGetIdentity(NetworkObjectId{4}, found));
        EXPECT_EQ(nullptr, m_Scene->FindGameObject(NetworkObjectId{4}));
        EXPECT_TRUE(m_Scene->RemoveObject(NetworkObjectId{4}));
        EXPECT_FALSE(m_Scene->RemoveObject(NetworkObjectId{4}));

        NetObject first = MakeObject();
        NetObject second = MakeObject();
        Answer(first.identity);
        m_Scene->SetObject(NetworkObjectId{1}, first.gameObject, false, true);
        Answer(second.identity);
        m_Scene->SetObject(NetworkObjectId{1}, second.gameObject, true, false);
        ASSERT_TRUE(m_Scene->TryGetIdentity(NetworkObjectId{1}, found));
        EXPECT_EQ(first.identity, found);
        EXPECT_EQ(first.gameObject, m_Scene->FindGameObject(NetworkObjectId{1}));
        EXPECT_TRUE(first.identity->get_IsClient());
        EXPECT_TRUE(first.identity->m_IsServer);
        EXPECT_FALSE(second.identity->get_IsClient());

        // A destroyed identity counts as absent, and a new object then takes the id.
        CoreModuleTests::FakeEngine::DestroyNative(first.identity);
        EXPECT_FALSE(m_Scene->TryGetIdentity(NetworkObjectId{1}, found));
        m_Scene->SetObject(NetworkObjectId{1}, second.gameObject, true, false);
        EXPECT_EQ(second.gameObject, m_Scene->FindGameObject(NetworkObjectId{1}));
        EXPECT_EQ(1, m_Scene->get_objectsById()->get_Count());

        EXPECT_TRUE(m_Scene->RemoveAndDestroyObject(NetworkObjectId{1}));
        EXPECT_EQ(1u, Count("Destroy("));
        EXPECT_FALSE(m_Scene->RemoveAndDestroyObject(NetworkObjectId{1}));
    }

    TEST_F(NetworkObjectTest, ObjectTableFindsEveryIdAfterGrowthAndRemovals)
    {
        std::vector<NetObject> objects;
        auto idOf = [](size_t i) { return NetworkObjectId{uint32_t(i * 64 + 1)}; };  // ids that share slots
        for (size_t i = 0; i < 300; ++i)
        {
            objects.push_back(MakeObject());
            Answer(objects.back().identity);
            m_Scene->SetObject(idOf(i), objects.back().gameObject, false, true);
        }
        for (size_t i = 0; i < 300; i += 3)
            EXPECT_TRUE(m_Scene->RemoveObject(idOf(i)));
        SpawnedObjectTable* table = m_Scene->get_objectsById();
        ASSERT_EQ(200, table->get_Count());
        EXPECT_EQ(idOf(1).m_Value, table->get_Item(0).Id.m_Value);  // insertion order stays
        for (size_t i = 0; i < 300; ++i)
            EXPECT_EQ(i % 3 == 0 ? nullptr : objects[i].gameObject, m_Scene->FindGameObject(idOf(i))) << i;
        EXPECT_EQ(nullptr, m_Scene->FindGameObject(NetworkObjectId{2}));
        m_Scene->ClearObjects();
        EXPECT_EQ(nullptr, m_Scene->FindGameObject(idOf(1)));
        Answer(objects[1].identity);
        m_Scene->SetObject(idOf(1), objects[1].gameObject, false, true);
        EXPECT_EQ(objects[1].gameObject, m_Scene->FindGameObject(idOf(1)));
    }

    TEST_F(NetworkObjectTest, DestroyAllObjectsLeavesHandlerObjectsAndSceneObjectsToTheGame)
    {
        NetObject instance = MakeObject(0, Asset(1));
        NetObject pooled = MakeObject(0, Asset(2));
        NetObject placed = MakeObject(9, Asset(3));
        ObjectTestCalls::s_Spawned = pooled.gameObject;
        NetworkScene::AddSpawnHandlers(Asset(2), ostrel::NewDelegate<SpawnHandler, &ObjectTestCalls::Spawn>(),
            ostrel::NewDelegate<UnspawnHandler, &ObjectTestCalls::Unspawn>());
        for (const auto& [id, object] : {std::pair{1u, instance}, {2u, pooled}, {3u, placed}})
        {
            Answer(object.identity);
            m_Scene->SetObject(NetworkObjectId{id}, object.gameObject, true, false);
        }
        m_Scene->SetObject(NetworkObjectId{4}, nullptr, true, false);
        Engine().calls.clear();

        m_Scene->DestroyAllObjects();
        EXPECT_EQ((std::vector<std::string>{"unspawn spawned"}), ObjectTestCalls::s_Calls);
        EXPECT_EQ(1u, Count("Destroy("));
        EXPECT_EQ(1u, Count("SetActive(false)"));
        EXPECT_TRUE(placed.identity->IsFlaggedForReset());
        EXPECT_FALSE(instance.identity->IsFlaggedForReset());
        EXPECT_EQ(0, m_Scene->get_objectsById()->get_Count());
    }

    TEST_F(NetworkObjectTest, SpawnRegistry)
    {
        NetObject unset = MakeObject();
        Answer(unset.identity);
        NetworkScene::AddPrefab(unset.gameObject);
        EXPECT_EQ(1, NetworkScene::get_prefabsByAssetId()->get_Count());  // stored under the zero id
        LudexEngine::GameObject* prefab = nullptr;
        EXPECT_FALSE(NetworkScene::TryGetPrefab(NetworkAssetId{}, prefab));

        NetObject valid = MakeObject(0, Asset(7));
        Answer(valid.identity);
        NetworkScene::AddPrefab(valid.gameObject);
        ASSERT_TRUE(NetworkScene::TryGetPrefab(Asset(7), prefab));
        EXPECT_EQ(valid.gameObject, prefab);
        NetworkScene::RemovePrefabHandlers(valid.gameObject);
        EXPECT_TRUE(NetworkScene::TryGetPrefab(Asset(7), prefab));

        // A prefab asking for another asset id keeps its own, with a warning.
        NetworkScene::AddPrefabWithAssetId(valid.gameObject, Asset(8));
        EXPECT_EQ(1u, LinesStarting("warning:"));
        EXPECT_FALSE(NetworkScene::TryGetPrefab(Asset(8), prefab));

        SpawnHandler* spawn = ostrel::NewDelegate<SpawnHandler, &ObjectTestCalls::Spawn>();
        UnspawnHandler* unspawn = ostrel::NewDelegate<UnspawnHandler, &ObjectTestCalls::Unspawn>();
        NetworkScene::AddSpawnHandlers(NetworkAssetId{}, spawn, unspawn);
        SpawnHandler* found = nullptr;
        EXPECT_TRUE(NetworkScene::TryGetSpawnHandler(NetworkAssetId{}, found));
        EXPECT_EQ(spawn, found);
        EXPECT_FALSE(NetworkScene::TryUnspawn(Asset(9), valid.gameObject));
        EXPECT_TRUE(ObjectTestCalls::s_Calls.empty());
        NetworkScene::RemoveSpawnHandlers(NetworkAssetId{});
        EXPECT_FALSE(NetworkScene::TryGetSpawnHandler(NetworkAssetId{}, found));

        // A destroyed prefab is not handed out.
        CoreModuleTests::FakeEngine::DestroyNative(valid.gameObject);
        EXPECT_FALSE(NetworkScene::TryGetPrefab(Asset(7), prefab));
        m_Scene->Shutdown();
        EXPECT_EQ(0, NetworkScene::get_prefabsByAssetId()->get_Count());
    }

    TEST_F(NetworkObjectTest, RefusedRegistrationsLeaveTheRegistryUnchanged)
    {
        SpawnHandler* spawn = ostrel::NewDelegate<SpawnHandler, &ObjectTestCalls::Spawn>();
        UnspawnHandler* unspawn = ostrel::NewDelegate<UnspawnHandler, &ObjectTestCalls::Unspawn>();
        NetObject zero = MakeObject();
        NetObject valid = MakeObject(0, Asset(5));
        LudexEngine::GameObject* bare = CoreModuleTests::NewBound<LudexEngine::GameObject>();

        Answer(nullptr);
        NetworkScene::AddPrefab(bare);
        NetworkScene::AddPrefabWithHandlers(bare, spawn, unspawn);
        Answer(valid.identity);
        NetworkScene::AddPrefabWithHandlers(valid.gameObject, spawn, nullptr);
        NetworkScene::AddSpawnHandlers(Asset(5), nullptr, unspawn);
        Answer(zero.identity);
        NetworkScene::AddPrefabWithHandlers(zero.gameObject, spawn, unspawn);
        EXPECT_EQ(5u, LinesStarting("error:"));
        EXPECT_EQ(0, NetworkScene::get_prefabsByAssetId()->get_Count());
        EXPECT_EQ(0, NetworkScene::get_spawnHandlersByAssetId()->get_Count());
        EXPECT_EQ(0, NetworkScene::get_unspawnHandlersByAssetId()->get_Count());

        // A prefab with a second identity below its root stays registered, with a warning.
        auto* all = ostrel::Array<ostrel::Ref<NetworkIdentity>>::New(2);
        (*all)[0] = valid.identity;
        (*all)[1] = zero.identity;
        Engine().componentsResult = reinterpret_cast<System::Array*>(all);
        Answer(valid.identity);
        NetworkScene::AddPrefab(valid.gameObject);
        EXPECT_EQ(1u, LinesStarting("warning:"));
        EXPECT_EQ(1, NetworkScene::get_prefabsByAssetId()->get_Count());
        Engine().componentsResult = nullptr;
    }

    TEST_F(NetworkObjectTest, InvokersDispatchByHashKindAndType)
    {
        System::Type* base = ostrel::TypeObjectOf<ChannelBehaviour>();
        InvokerFunction* run = ostrel::NewDelegate<InvokerFunction, &ObjectTestCalls::InvokeCmdFire>();
        LogFilter::currentLogLevel = LogFilter::kDeveloper;
        NetworkBehaviour::RegisterCommandInvoker(base, 9001, run);
        NetworkBehaviour::RegisterRpcInvoker(base, 9002,
            ostrel::NewDelegate<InvokerFunction, &ObjectTestCalls::XInvokeRpcJump>());
        NetworkBehaviour::RegisterSyncEventInvoker(base, 9003, run);
        NetworkBehaviour::RegisterSyncListInvoker(base, 9004, run);
        EXPECT_EQ(1u, LinesStarting("log:RegisterDelegate hash:9002 XInvokeRpcJump"))
            << "the function is named by its delegate's method";
        const size_t registered = Lines().size();
        NetworkBehaviour::RegisterSyncListInvoker(ostrel::TypeObjectOf<DerivedBehaviour>(), 9001, run);
        EXPECT_EQ(registered, Lines().size());  // the first registration stays, silently
        LogFilter::currentLogLevel = LogFilter::kInfo;

        LudexEngine::GameObject* gameObject = CoreModuleTests::NewBound<LudexEngine::GameObject>();
        ChannelBehaviour* own = BoundOn<ChannelBehaviour>(gameObject);
        DerivedBehaviour* derived = BoundOn<DerivedBehaviour>(gameObject);
        NetworkBehaviour* other = BoundOn<NetworkBehaviour>(gameObject);
        struct Case
        {
            NetworkBehaviour* behaviour;
            int32_t hash;
            bool (NetworkBehaviour::*invoke)(int32_t, NetworkReader*);
            bool ran;
        };
        const Case cases[] = {
            {derived, 9001, &NetworkBehaviour::InvokeCommand, true},
            {other, 9001, &NetworkBehaviour::InvokeCommand, false},
            {own, 9001, &NetworkBehaviour::InvokeRpc, false},
            {derived, 9002, &NetworkBehaviour::InvokeRpc, true},
            {other, 9003, &NetworkBehaviour::InvokeSyncEvent, true},
            {own, 9004, &NetworkBehaviour::InvokeSyncList, true},
            {derived, 9004, &NetworkBehaviour::InvokeSyncList, false},
            {own, 9999, &NetworkBehaviour::InvokeCommand, false},
        };
        for (const Case& c : cases)
        {
            ObjectTestCalls::s_Calls.clear();
            EXPECT_EQ(c.ran, (c.behaviour->*c.invoke)(c.hash, ReaderOver({5}))) << c.hash;
            EXPECT_EQ(c.ran ? 1u : 0u, ObjectTestCalls::s_Calls.size()) << c.hash;
        }
        ObjectTestCalls::s_Calls.clear();
        derived->InvokeCommand(9001, ReaderOver({5}));
        EXPECT_EQ((std::vector<std::string>{"run DerivedBehaviour 5"}), ObjectTestCalls::s_Calls);

        System::Type* type = base;
        InvokerFunction* function = run;
        EXPECT_FALSE(NetworkBehaviour::FindRpcInvoker(9001, type, function));
        EXPECT_EQ(nullptr, type);
        EXPECT_EQ(nullptr, function);
        EXPECT_EQ(1u, LinesStarting("error:"));
        EXPECT_TRUE(NetworkBehaviour::FindCommandInvoker(9001, type, function));
        EXPECT_EQ(run, function);

        EXPECT_EQ("Command:ChannelBehaviour:InvokeCmdFire", Utf8(NetworkBehaviour::DescribeInvoker(9001)));
        EXPECT_EQ(nullptr, NetworkBehaviour::DescribeInvoker(9999));
        EXPECT_EQ("ClientRpc:XInvokeRpcJump", Utf8(NetworkBehaviour::InvokerHandlerName(9002)));
        EXPECT_EQ("9999", Utf8(NetworkBehaviour::InvokerHandlerName(9999)));
        EXPECT_EQ("Fire", Utf8(NetworkBehaviour::CommandShortName(9001)));
        EXPECT_EQ("cJump", Utf8(NetworkBehaviour::RpcShortName(9002)));  // the prefix's length, from the start
        EXPECT_EQ("XInvokeRpcJump", Utf8(NetworkBehaviour::CommandShortName(9002)));
    }

    TEST_F(NetworkObjectTest, DirtyBitsAreDueAfterTheSendInterval)
    {
        LudexEngine::GameObject* gameObject = CoreModuleTests::NewBound<LudexEngine::GameObject>();
        ChannelBehaviour* behaviour = BoundOn<ChannelBehaviour>(gameObject);
        behaviour->m_Channel = 2;
        Advance(10);
        behaviour->ClearDirty();
        behaviour->MarkDirty(0x4);
        behaviour->MarkDirty(0x1);
        EXPECT_EQ(0x5u, behaviour->get_DirtyBits());
        Advance(0.05f);
        EXPECT_EQ(-1, behaviour->GetDueChannel());
        Advance(0.06f);
        EXPECT_EQ(2, behaviour->GetDueChannel());
        behaviour->ClearDirty();
        EXPECT_EQ(0u, behaviour->get_DirtyBits());
        Advance(1000);
        EXPECT_EQ(-1, behaviour->GetDueChannel());  // nothing dirty
        behaviour->MarkDirty(1);
        s_Now = std::nanf("");
        EXPECT_EQ(-1, behaviour->GetDueChannel());
    }

    TEST_F(NetworkObjectTest, SyncSettersMarkOnlyRealChanges)
    {
        LudexEngine::GameObject* gameObject = CoreModuleTests::NewBound<LudexEngine::GameObject>();
        ChannelBehaviour* behaviour = BoundOn<ChannelBehaviour>(gameObject);
        int32_t health = 5;
        behaviour->SetSyncValue(5, health, 0x1);
        EXPECT_EQ(0u, behaviour->get_DirtyBits());
        behaviour->SetSyncValue(6, health, 0x1);
        EXPECT_EQ(6, health);
        System::String* name = nullptr;
        behaviour->SetSyncValue<System::String*>(nullptr, name, 0x2);
        EXPECT_EQ(0x1u, behaviour->get_DirtyBits());
        behaviour->SetSyncValue(Str("a"), name, 0x2);
        EXPECT_EQ(0x3u, behaviour->get_DirtyBits());
        System::String* same = Str("a");
        behaviour->SetSyncValue(same, name, 0x4);
        EXPECT_EQ(0x3u, behaviour->get_DirtyBits());
        EXPECT_NE(same, name);

        NetObject unspawned = MakeObject();
        NetObject spawned = MakeObject();
        spawned.identity->SetObjectId(NetworkObjectId{7});
        ostrel::Ref<LudexEngine::GameObject> target;
        NetworkObjectId targetId{0};
        behaviour->ClearDirty();
        Answer(unspawned.identity);
        behaviour->SetSyncGameObject(unspawned.gameObject, target, 0x8, targetId);
        EXPECT_EQ(nullptr, target.Get());
        EXPECT_EQ(1u, LinesStarting("warning:"));
        Answer(spawned.identity);
        behaviour->set_SyncGuard(true);
        behaviour->SetSyncGameObject(spawned.gameObject, target, 0x8, targetId);
        EXPECT_EQ(nullptr, target.Get());
        behaviour->set_SyncGuard(false);
        behaviour->SetSyncGameObject(spawned.gameObject, target, 0x8, targetId);
        EXPECT_EQ(spawned.gameObject, target.Get());
        EXPECT_EQ(7u, targetId.m_Value);
        EXPECT_EQ(0x8u, behaviour->get_DirtyBits());
    }

    TEST_F(NetworkObjectTest, SyncSettersUseTheValuesOwnEqualityAndTheAliveTest)
    {
        LudexEngine::GameObject* gameObject = CoreModuleTests::NewBound<LudexEngine::GameObject>();
        ChannelBehaviour* behaviour = BoundOn<ChannelBehaviour>(gameObject);
        // A change below the vectors' approximate == is still a change, and is kept.
        LudexEngine::Vector3 position{1.0f, 2.0f, 3.0f};
        behaviour->SetSyncValue(LudexEngine::Vector3{1.0f, 2.0f, 3.000001f}, position, 0x1);
        EXPECT_EQ(0x1u, behaviour->get_DirtyBits());
        EXPECT_EQ(3.000001f, position.z);
        // Not-a-number equals itself.
        float speed = std::nanf("");
        behaviour->SetSyncValue(std::nanf(""), speed, 0x2);
        EXPECT_EQ(0x1u, behaviour->get_DirtyBits());

        // A destroyed object counts as none: clearing a field whose object is gone changes nothing.
        NetObject spawned = MakeObject();
        spawned.identity->SetObjectId(NetworkObjectId{7});
        Answer(spawned.identity);
        ostrel::Ref<LudexEngine::GameObject> target;
        NetworkObjectId targetId{0};
        behaviour->SetSyncGameObject(spawned.gameObject, target, 0x4, targetId);
        EXPECT_EQ(7u, targetId.m_Value);
        behaviour->ClearDirty();
        CoreModuleTests::FakeEngine::DestroyNative(spawned.gameObject);
        behaviour->SetSyncGameObject(nullptr, target, 0x4, targetId);
        EXPECT_EQ(0u, behaviour->get_DirtyBits());
        EXPECT_EQ(7u, targetId.m_Value);
        // Nor does setting the destroyed object itself on an empty field.
        ostrel::Ref<LudexEngine::GameObject> other;
        NetworkObjectId otherId{0};
        behaviour->SetSyncGameObject(spawned.gameObject, other, 0x8, otherId);
        EXPECT_EQ(0u, behaviour->get_DirtyBits());
        EXPECT_EQ(nullptr, other.Get());
    }

    TEST_F(NetworkObjectTest, DefaultStateKeepsBothSidesSymmetric)
    {
        LudexEngine::GameObject* gameObject = CoreModuleTests::NewBound<LudexEngine::GameObject>();
        NetworkBehaviour* behaviour = BoundOn<NetworkBehaviour>(gameObject);
        NetworkWriter* writer = NewWriter();
        EXPECT_FALSE(behaviour->SerializeState(writer, true));
        EXPECT_EQ(Bytes{}, Written(writer));
        EXPECT_FALSE(behaviour->SerializeState(writer, false));
        writer->WriteByte(0x2A);
        EXPECT_EQ((Bytes{0x00, 0x2A}), Written(writer));
        NetworkReader* reader = ReaderOver({0x00, 0x2A});
        behaviour->DeserializeState(reader, true);
        behaviour->DeserializeState(reader, false);
        EXPECT_EQ(0x2A, reader->ReadByte());
    }

    TEST_F(NetworkObjectTest, CommandsAndTargetedCallsNeedTheirSide)
    {
        ostrel::Ref<MessageHandlerTable> table = ostrel::New<MessageHandlerTable>();
        NetworkConnection* connection = NewConnection(Topology({5, 0}), table);
        connection->SetMaxDelay(0);
        NetObject object = MakeObject();
        NetworkBehaviour* behaviour = BoundOn<NetworkBehaviour>(object.gameObject);
        Answer(object.identity);
        auto begin = [] {
            NetworkWriter* writer = NewWriter();
            writer->BeginMessage(NetworkMessageType::Command);
            writer->WritePackedUInt32(77);
            return writer;
        };

        behaviour->SendCommand(begin(), 0);
        EXPECT_EQ(1u, LinesStarting("warning:"));
        object.identity->m_HasAuthority = true;
        behaviour->SendCommand(begin(), 0);
        EXPECT_EQ(1u, LinesStarting("error:"));
        ClientScene::s_ReadyServerConnection = connection;
        behaviour->SendCommand(begin(), 0);
        behaviour->SendTargetRpc(connection, begin(), 0);
        EXPECT_EQ(2u, LinesStarting("warning:"));
        object.identity->m_IsServer = true;
        NetworkServer::s_Active = true;
        behaviour->SendTargetRpc(connection, begin(), 1);
        connection->FlushChannels();
        const Bytes frame = Frame(NetworkMessageType::Command, {77});
        ASSERT_EQ(2u, FakeTransport().sent.size());
        EXPECT_EQ(frame, FakeTransport().sent[0].bytes);
        EXPECT_EQ(1, FakeTransport().sent[1].channelId);

        // Without an identity the properties fail after an error line.
        NetworkBehaviour* lone = BoundOn<NetworkBehaviour>(CoreModuleTests::NewBound<LudexEngine::GameObject>());
        Answer(nullptr);
        EXPECT_EQ("NullReferenceException", Raised([&] { lone->get_HasAuthority(); }).substr(0, 22));
        EXPECT_EQ(2u, LinesStarting("error:"));
    }
}

OSTREL_CLASS(NetworkTests::ChannelBehaviour, LudexEngine::Networking::NetworkBehaviour)
{
    OSTREL_FIELD(m_Channel, Private)
    OSTREL_OVERRIDE(GetSendChannel)
}
OSTREL_CLASS(NetworkTests::DerivedBehaviour, NetworkTests::ChannelBehaviour)
{}
OSTREL_CLASS(NetworkTests::ObjectTestCalls, System::Object)
{
    OSTREL_FIELD(s_Spawned, Private)
}
