// The multiplayer package's components through the engine's script-field serializer, as a bundle
// stores them: every setting comes back into a fresh component, and run-time state is not stored.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Managed/LudexEngine.Networking/LogFilter.h"
#include "Managed/LudexEngine.Networking/NetworkAnimator.h"
#include "Managed/LudexEngine.Networking/NetworkIdentity.h"
#include "Managed/LudexEngine.Networking/NetworkManager.h"
#include "Managed/LudexEngine.Networking/NetworkTransformChild.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/Tests/ScriptFieldTestSupport.h"

using namespace LudexEngine::Networking;

namespace
{
    // Builds a script manager for each test, so that the networking classes can be found by name.
    // Each test fills a component, passes it through Store into a fresh one and compares the two.
    class NetworkComponentSettingsTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { Physics2DTests::EnsureManagedRuntimeStarted(); }
        void SetUp() override
        {
            m_Mono = Physics2DTests::Produce<MonoManager>();
            dynamic_array<core::string> names(kMemTempAlloc);
            dynamic_array<int32_t> types(kMemTempAlloc);
            for (const char* name : {"LudexEngine.dll", "LudexEngine.CoreModule.dll", "LudexEngine.Networking.dll"})
            {
                names.push_back(core::string(name));
                // The name was added just before, so the first assembly gets 0 and the other two
                // get 2.
                types.push_back(names.size() == 1 ? 0 : 2);
            }
            m_Mono->SetAssemblyList(names, types);
            m_Mono->AwakeFromLoad(0);
        }
        void TearDown() override { Object::DestroyObject(m_Mono); }

        // Looks only in the networking assembly and its main namespace, so a class from a nested
        // namespace such as Match is not found by its short name.
        static ScriptingClassPtr NetworkingClass(const char* name)
        {
            return ScriptingApi::FindClassInImage(
                ScriptingApi::FindAssemblyImage(GetScriptingDomain(), "LudexEngine.Networking.dll"),
                "LudexEngine.Networking", name);
        }

        // Writes the source's script fields and reads them into the copy; the written bytes.
        template<typename T>
        static std::vector<uint8_t> Store(T* source, T* copy, const char* className)
        {
            // The class name has to be that of T: it decides which fields are written and read,
            // while both objects are passed as untyped script objects.
            ScriptingClassPtr klass = NetworkingClass(className);
            // EXPECT and not ASSERT, because a function that returns a value cannot use ASSERT.
            EXPECT_NE(nullptr, klass) << className;
            std::vector<uint8_t> bytes = ScriptFieldTests::WriteScriptFields(
                reinterpret_cast<ScriptingObjectPtr>(source), klass);
            // Reads with the same class that wrote the bytes, so both sides go through the same
            // fields.
            const ScriptFieldTests::ReadResult read = ScriptFieldTests::ReadScriptFields(
                reinterpret_cast<ScriptingObjectPtr>(copy), klass, bytes.data(), bytes.size());
            // Reading must not run past the bytes that were written. They are returned so that a
            // test can also check their number.
            EXPECT_FALSE(read.outOfBounds) << className;
            return bytes;
        }

        MonoManager* m_Mono = nullptr;
    };
}

// Covers the three components that synchronise motion and animation, each with its settings and
// one piece of run-time state.
TEST_F(NetworkComponentSettingsTest, TransformSettingsAreStoredAndTheirRunTimeStateIsNot)
{
    NetworkTransform* transform = ostrel::New<NetworkTransform>();
    // A setting proves its round trip only if its value differs from what a fresh component starts
    // with; keep this in mind when changing these values.
    transform->set_SyncKind(TransformSyncKind::Rigidbody2D);
    transform->set_SendInterval(0.25f);
    transform->set_SyncedAxes(RotationAxes::Z);
    transform->set_Compression(AngleCompression::Level1);
    transform->set_SendSpin(true);
    transform->set_MoveThreshold(0.5f);
    transform->set_SpeedChangeThreshold(0.75f);
    transform->set_SnapDistance(7);
    transform->set_RotationSmoothing(0.3f);
    transform->set_MovementSmoothing(0.4f);
    transform->set_OnGround(false);
    // Run-time state, set on the source only. It must come back as 0, and if it were stored it
    // would also raise the byte count above 44.
    transform->m_LastClientUpdateTime = 9;
    NetworkTransform* copy = ostrel::New<NetworkTransform>();
    // Eleven 4-byte settings, the two flags each padded to 4.
    EXPECT_EQ(44u, Store(transform, copy, "NetworkTransform").size());
    // The 44 bytes are three enumerations, six floats and two flags, 11 times 4. A new stored
    // setting changes that sum and needs a check of its own here.
    EXPECT_EQ(TransformSyncKind::Rigidbody2D, copy->get_SyncKind());
    EXPECT_EQ(0.25f, copy->get_SendInterval());
    EXPECT_EQ(RotationAxes::Z, copy->get_SyncedAxes());
    EXPECT_EQ(AngleCompression::Level1, copy->get_Compression());
    EXPECT_TRUE(copy->get_SendSpin());
    EXPECT_EQ(0.5f, copy->get_MoveThreshold());
    EXPECT_EQ(0.75f, copy->get_SpeedChangeThreshold());
    EXPECT_EQ(7.0f, copy->get_SnapDistance());
    // 0.3 has no exact binary form, but the four bytes are carried over unchanged, so an exact
    // comparison holds.
    EXPECT_EQ(0.3f, copy->get_RotationSmoothing());
    EXPECT_EQ(0.4f, copy->get_MovementSmoothing());
    EXPECT_FALSE(copy->get_OnGround());
    EXPECT_EQ(0.0f, copy->get_LastClientUpdateTime());

    NetworkTransformChild* child = ostrel::New<NetworkTransformChild>();
    child->set_SendInterval(0.5f);
    child->set_SyncedAxes(RotationAxes::Y);
    child->set_Compression(AngleCompression::Level2);
    child->set_MoveThreshold(0.125f);
    child->set_RotationSmoothing(0.75f);
    child->set_MovementSmoothing(0.625f);
    // Also run-time state: the copy's slot has to stay 0.
    child->m_ChildSlot = 3;
    // The six settings take 24 of the 36 bytes and the target's reference the other 12, so the
    // child slot has no room among them.
    NetworkTransformChild* childCopy = ostrel::New<NetworkTransformChild>();
    // The target's reference (file and path ids) and six 4-byte settings.
    EXPECT_EQ(36u, Store(child, childCopy, "NetworkTransformChild").size());
    EXPECT_EQ(0.5f, childCopy->get_SendInterval());
    EXPECT_EQ(RotationAxes::Y, childCopy->get_SyncedAxes());
    EXPECT_EQ(AngleCompression::Level2, childCopy->get_Compression());
    EXPECT_EQ(0.125f, childCopy->get_MoveThreshold());
    EXPECT_EQ(0.75f, childCopy->get_RotationSmoothing());
    EXPECT_EQ(0.625f, childCopy->get_MovementSmoothing());
    EXPECT_EQ(0u, childCopy->get_ChildSlot());

    NetworkAnimator* animator = ostrel::New<NetworkAnimator>();
    // 0x15 has bits 0, 2 and 4 set, so a lost or shifted bit would show in the copy.
    animator->m_ParameterSendMask = 0x15;
    animator->m_CurrentStateHash = 77;
    NetworkAnimator* animatorCopy = ostrel::New<NetworkAnimator>();
    Store(animator, animatorCopy, "NetworkAnimator");
    EXPECT_EQ(0x15u, animatorCopy->get_ParameterSendMask());
    // The source held 77; the state hash belongs to the running animation and stays out of the
    // stored fields.
    EXPECT_EQ(0, animatorCopy->m_CurrentStateHash);
}

// Adds what the other components lack: texts, a list and nested records. It leaves the byte count
// unchecked and compares the values alone.
TEST_F(NetworkComponentSettingsTest, ManagerSettingsAreStoredWithTheirTextsAndLists)
{
    NetworkManager* manager = ostrel::New<NetworkManager>();
    manager->set_ServerPort(9123);
    manager->set_BindToAddress(true);
    manager->set_BindAddress(ostrel::NewString("127.0.0.2"));
    manager->set_ServerAddress(ostrel::NewString("127.0.0.3"));
    manager->set_PersistAcrossScenes(false);
    manager->set_MaxSendDelay(0.05f);
    manager->set_AutoAddPlayer(false);
    manager->set_SpawnPositionRule(SpawnPositionRule::RoundRobin);
    manager->set_StoppedSceneName(ostrel::NewString("Lobby"));
    manager->set_ConnectionLimit(12);
    // Two different kinds, so that the copy's second entry, 5, also shows that the order is kept.
    manager->get_ChannelKinds()->Add(3);
    manager->get_ChannelKinds()->Add(5);
    manager->set_SimulatedLossPercent(2.5f);
    manager->MaxPendingPackets = 32;
    manager->FragmentLargeMessages = false;
    manager->set_MatchServiceHost(ostrel::NewString("match.test"));
    manager->set_MatchServicePort(1337);
    // The settings are changed inside the nested records, so they come back only if the serializer
    // follows the manager's fields into those records.
    manager->get_ConnectionSettings()->set_PacketSize(1200);
    manager->get_ConnectionSettings()->AddChannel(2);
    manager->get_ConnectionSettings()->AddChannel(4);
    manager->get_TransportSettings()->set_ThreadAwakeTimeout(7);
    // Marks the source as running; a manager loaded from a bundle must not believe that its
    // network is already active.
    manager->m_NetworkActive = true;
    NetworkManager* copy = ostrel::New<NetworkManager>();
    Store(manager, copy, "NetworkManager");
    EXPECT_EQ(9123, copy->get_ServerPort());
    EXPECT_TRUE(copy->get_BindToAddress());
    EXPECT_EQ("127.0.0.2", NetTextOf(copy->get_BindAddress()));
    EXPECT_EQ("127.0.0.3", NetTextOf(copy->get_ServerAddress()));
    EXPECT_FALSE(copy->get_PersistAcrossScenes());
    EXPECT_EQ(0.05f, copy->get_MaxSendDelay());
    EXPECT_FALSE(copy->get_AutoAddPlayer());
    EXPECT_EQ(SpawnPositionRule::RoundRobin, copy->get_SpawnPositionRule());
    EXPECT_EQ("Lobby", NetTextOf(copy->get_StoppedSceneName()));
    EXPECT_EQ(12, copy->get_ConnectionLimit());
    // ASSERT, because the entry at index 1 is read next and needs both entries to be there.
    ASSERT_EQ(2, copy->get_ChannelKinds()->get_Count());
    EXPECT_EQ(5, copy->get_ChannelKinds()->get_Item(1));
    EXPECT_EQ(2.5f, copy->get_SimulatedLossPercent());
    EXPECT_EQ(32, copy->MaxPendingPackets);
    EXPECT_FALSE(copy->FragmentLargeMessages);
    EXPECT_EQ("match.test", NetTextOf(copy->get_MatchServiceHost()));
    EXPECT_EQ(1337, copy->get_MatchServicePort());
    // The connection and transport records come back as they were set, channels included.
    ConnectionConfig* connection = copy->m_ConnectionSettings;
    // Taken from the field and not through the getter used above, so the check sees what reading
    // left in the component itself.
    ASSERT_NE(nullptr, connection);
    EXPECT_EQ(1200, connection->get_PacketSize());
    ASSERT_EQ(2, connection->get_ChannelCount());
    EXPECT_EQ(4, connection->GetChannel(1));
    ASSERT_NE(nullptr, copy->m_TransportSettings.Get());
    EXPECT_EQ(7u, copy->m_TransportSettings->get_ThreadAwakeTimeout());
    EXPECT_FALSE(copy->m_NetworkActive);
}

// A prefab's asset id and a scene object's scene id are what a client finds them by after loading.
TEST_F(NetworkComponentSettingsTest, IdentitySettingsAreStoredAndItsRunTimeStateIsNot)
{
    NetworkIdentity* identity = ostrel::New<NetworkIdentity>();
    // Above 2147483647, the largest signed 32-bit number, so a scene id handled as signed would
    // show.
    identity->SetSceneId(NetworkSceneObjectId{4000000000u});
    // 32 hexadecimal digits, two for each of 16 bytes. The copy's id has to print the same digits
    // in the same order.
    identity->AssignAssetId(NetworkAssetId::ParseUtf8("0123456789abcdef0123456789abcdef"));
    identity->set_ServerOnly(true);
    identity->set_LocalPlayerAuthority(true);
    // The object id and the role flags exist only while the game runs; they are set here so that
    // the checks can show the copy without them.
    identity->SetObjectId(NetworkObjectId{9});
    identity->MergeRoleFlags(true, true);
    NetworkIdentity* copy = ostrel::New<NetworkIdentity>();
    Store(identity, copy, "NetworkIdentity");
    EXPECT_EQ(4000000000u, copy->get_SceneId().get_Value());
    EXPECT_EQ("0123456789abcdef0123456789abcdef", NetTextOf(copy->get_AssetId().ToString()));
    EXPECT_TRUE(copy->get_ServerOnly());
    EXPECT_TRUE(copy->get_LocalPlayerAuthority());
    // The source had 9. A loaded identity starts without it and with the client role off, whatever
    // the stored object was doing at the time.
    EXPECT_EQ(0u, copy->get_ObjectId().get_Value());
    EXPECT_FALSE(copy->get_IsClient());
    EXPECT_EQ(-1, copy->get_PlayerControllerId());
}
