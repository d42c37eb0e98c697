// The animator's parameter blocks, the state changes a sending side announces, and the server's
// handling of a client's animator messages, over a fake animator.
#include <map>
#include <string>
#include <vector>

#include "Managed/LudexEngine.Networking/NetworkAnimator.h"
#include "Managed/LudexEngine.Networking/Tests/NetworkServerTestSupport.h"

using namespace LudexEngine;
using namespace LudexEngine::Networking;
using AnimationModule::Animator;
using AnimationModule::AnimatorControllerParameter;
using CoreModuleTests::Engine;

namespace NetworkTests
{
    namespace
    {
        // Values are keyed by the hash of the parameter's name. The getters below use operator[],
        // so a value no test has set reads as 0 or false and gains an entry.
        struct FakeAnimatorState
        {
            std::map<int32_t, int32_t> integers;
            std::map<int32_t, float> floats;
            std::map<int32_t, bool> bools;
            int32_t stateHash = 0;
            float normalizedTime = 0;
            bool inTransition = false;
            int32_t transitionHash = 0;
            // Triggers and plays in the order they arrive, as text such as "trigger 77". The value
            // setters add nothing here, so a test can compare the whole vector without counting
            // parameter writes.
            std::vector<std::string> calls;
        };
        // Statics, because the fakes are plain functions that receive no fixture. Both are null
        // outside a test, and a fake that reads an animator's values would then dereference null.
        std::map<Animator*, FakeAnimatorState>* s_Animators = nullptr;
        ostrel::Array<AnimatorControllerParameter*>* s_Parameters = nullptr;

        // The mask keeps the hash within 31 bits, so it is not negative as an int32_t. The number
        // comes from std::hash and can differ between standard libraries, which is why the tests
        // get ids through Hash() and write none down.
        int32_t FakeStringToHash(System::String* name)
        {
            return int32_t(std::hash<std::string>()(NetTextOf(name)) & 0x7FFFFFFF);
        }
        float FakeGetFloat(Animator* self, int32_t id)
        {
            return (*s_Animators)[self].floats[id];
        }
        void FakeSetFloat(Animator* self, int32_t id, float value)
        {
            (*s_Animators)[self].floats[id] = value;
        }
        int32_t FakeGetInteger(Animator* self, int32_t id)
        {
            return (*s_Animators)[self].integers[id];
        }
        void FakeSetInteger(Animator* self, int32_t id, int32_t value)
        {
            (*s_Animators)[self].integers[id] = value;
        }
        bool FakeGetBool(Animator* self, int32_t id)
        {
            return (*s_Animators)[self].bools[id];
        }
        void FakeSetBool(Animator* self, int32_t id, bool value)
        {
            (*s_Animators)[self].bools[id] = value;
        }
        void FakeSetTrigger(Animator* self, int32_t id)
        {
            (*s_Animators)[self].calls.push_back("trigger " + std::to_string(id));
        }
        // One list serves every animator, so a sender and a receiver in the same test agree on the
        // order of parameters. The blocks depend on that order.
        ostrel::Array<AnimatorControllerParameter*>* FakeParameters(Animator*)
        {
            return s_Parameters;
        }
        bool FakeIsInTransition(Animator* self, int32_t)
        {
            return (*s_Animators)[self].inTransition;
        }
        // The layer and the state index are ignored: the same hash and time come back whichever is
        // asked for.
        bool FakeStateInfo(Animator* self, int32_t, int32_t, AnimationModule::AnimatorStateInfo* info)
        {
            info->m_FullPath = (*s_Animators)[self].stateHash;
            info->m_NormalizedTime = (*s_Animators)[self].normalizedTime;
            return true;
        }
        bool FakeTransitionInfo(Animator* self, int32_t, AnimationModule::AnimatorTransitionInfo* info)
        {
            info->m_FullPath = (*s_Animators)[self].transitionHash;
            return true;
        }
        // std::to_string prints a float with six decimals, so a time of 0.5 is recorded as
        // "0.500000" and expected strings must be spelled that way.
        void FakePlay(Animator* self, int32_t hash, int32_t, float time)
        {
            (*s_Animators)[self].calls.push_back("play " + std::to_string(hash) + " " + std::to_string(time));
        }

        // The cast drops the function's type, so the compiler cannot compare a fake with the
        // signature in its name string. The two have to be changed together.
        template<typename F>
        void RegisterAnimatorFake(const char* name, F function)
        {
            ostrel_api_add_internal_call(name, reinterpret_cast<const void*>(function));
        }

        // The type numbers that SetUp passes are 3 for the integer, 1 for the float, 9 for the
        // trigger and 4 for the bool.
        AnimatorControllerParameter* Parameter(const char* name, int32_t type)
        {
            AnimatorControllerParameter* parameter = ostrel::New<AnimatorControllerParameter>();
            parameter->m_Name = ostrel::NewString(name);
            parameter->m_Type = type;
            return parameter;
        }
        int32_t Hash(const char* name)
        {
            return FakeStringToHash(ostrel::NewString(name));
        }
    }

    class NetworkAnimatorTest : public NetworkServerTest
    {
    protected:
        // This static method hides the base class's, and the test framework calls the one it finds
        // on the fixture, so the base's set-up has to be called by hand.
        static void SetUpTestSuite()
        {
            NetworkServerTest::SetUpTestSuite();
            RegisterAnimatorFake("LudexEngine.Animator::StringToHash(System.String)", &FakeStringToHash);
            RegisterAnimatorFake("LudexEngine.Animator::GetFloatID(System.Int32)", &FakeGetFloat);
            RegisterAnimatorFake("LudexEngine.Animator::SetFloatID(System.Int32,System.Single)", &FakeSetFloat);
            RegisterAnimatorFake("LudexEngine.Animator::GetIntegerID(System.Int32)", &FakeGetInteger);
            RegisterAnimatorFake("LudexEngine.Animator::SetIntegerID(System.Int32,System.Int32)", &FakeSetInteger);
            RegisterAnimatorFake("LudexEngine.Animator::GetBoolID(System.Int32)", &FakeGetBool);
            RegisterAnimatorFake("LudexEngine.Animator::SetBoolID(System.Int32,System.Boolean)", &FakeSetBool);
            RegisterAnimatorFake("LudexEngine.Animator::SetTriggerID(System.Int32)", &FakeSetTrigger);
            RegisterAnimatorFake("LudexEngine.Animator::get_parameters()", &FakeParameters);
            RegisterAnimatorFake("LudexEngine.Animator::IsInTransition(System.Int32)", &FakeIsInTransition);
            RegisterAnimatorFake(
                "LudexEngine.Animator::GetAnimatorStateInfo(System.Int32,LudexEngine.StateInfoIndex,"
                "LudexEngine.AnimatorStateInfo&)",
                &FakeStateInfo);
            RegisterAnimatorFake(
                "LudexEngine.Animator::GetAnimatorTransitionInfo(System.Int32,LudexEngine.AnimatorTransitionInfo&)",
                &FakeTransitionInfo);
            RegisterAnimatorFake("LudexEngine.Animator::Play(System.Int32,System.Int32,System.Single)", &FakePlay);
        }

        void SetUp() override
        {
            NetworkServerTest::SetUp();
            s_Animators = new std::map<Animator*, FakeAnimatorState>();
            // An integer, a float, a trigger and a bool.
            s_Parameters = ostrel::Array<AnimatorControllerParameter*>::New(4);
            (*s_Parameters)[0] = Parameter("speed", 3);
            (*s_Parameters)[1] = Parameter("blend", 1);
            (*s_Parameters)[2] = Parameter("jump", 9);
            (*s_Parameters)[3] = Parameter("grounded", 4);
            // The static is a raw pointer. This Ref refers to the same array for the length of the
            // test, until TearDown clears both.
            m_Keep = s_Parameters;
        }
        void TearDown() override
        {
            // The map goes before the base's TearDown runs, so nothing that happens there may
            // reach a fake that looks an animator up.
            delete s_Animators;
            s_Animators = nullptr;
            s_Parameters = nullptr;
            m_Keep = nullptr;
            NetworkServerTest::TearDown();
        }

        // An object with an identity and an animator component over a new fake animator.
        static NetworkAnimator* AnimatedObject(ServerObject& object, bool ownerDriven = false)
        {
            object = MakeObject();
            object.identity->set_LocalPlayerAuthority(ownerDriven);
            // The constructor is called by hand after Attach, so it runs on a component that
            // already belongs to its game object.
            auto* component = static_cast<NetworkAnimator*>(
                ostrel_api_new_object(ostrel::DeclaredClassOf<NetworkAnimator>()));
            Engine().Attach(object.gameObject, component);
            component->_ctor();
            // Assigning an animator empties the send mask, so a test chooses its sent parameters
            // after this helper has returned.
            component->set_SyncedAnimator(CoreModuleTests::NewBound<Animator>());
            return component;
        }
        // The reference stays valid while other animators gain entries, since std::map does not
        // move its nodes. A test may therefore hold it across several updates.
        static FakeAnimatorState& StateOf(NetworkAnimator* component)
        {
            return (*s_Animators)[component->get_SyncedAnimator()];
        }

        ostrel::Ref<ostrel::Array<AnimatorControllerParameter*>> m_Keep;
    };

    TEST_F(NetworkAnimatorTest, ParameterBlocksCarryValuesWithoutNamesOrTriggers)
    {
        ServerObject sender{}, receiver{};
        NetworkAnimator* from = AnimatedObject(sender);
        NetworkAnimator* to = AnimatedObject(receiver);
        StateOf(from).integers[Hash("speed")] = -1;
        StateOf(from).floats[Hash("blend")] = 0.5f;
        StateOf(from).bools[Hash("grounded")] = true;

        NetworkWriter* full = NewWriter();
        from->WriteParameters(full, false);
        // -1 goes as a packed unsigned number: the prefix 0xFB and four bytes of 0xFF. Then comes
        // 0.5f, which is 0x3F000000 with its low byte first, and one byte for the bool. That makes
        // 5 + 4 + 1 = 10 bytes, with none for the trigger that stands between the float and the
        // bool.
        EXPECT_EQ((Bytes{0xFB, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x3F, 0x01}), Written(full));
        to->ReadParameters(ReaderOver(Written(full)), false);
        EXPECT_EQ(-1, StateOf(to).integers[Hash("speed")]);
        EXPECT_EQ(0.5f, StateOf(to).floats[Hash("blend")]);
        EXPECT_TRUE(StateOf(to).bools[Hash("grounded")]);
        // The trace index is the place in the parameter list, and the trigger counts there though
        // it is not sent: "grounded" is at 3, not 2.
        EXPECT_EQ("Recv: speed: -1", NetTextOf(to->GetParameterTrace(0)));
        EXPECT_EQ("Sent: grounded: True", NetTextOf(from->GetParameterTrace(3)));

        // Bit 33 is bit 1: only the float goes; the receiver reads with its own mask.
        from->SetParameterSent(33, true);
        EXPECT_TRUE(from->IsParameterSent(1));
        NetworkWriter* masked = NewWriter();
        from->WriteParameters(masked, true);
        EXPECT_EQ((Bytes{0x00, 0x00, 0x00, 0x3F}), Written(masked));
        // Assigning the animator empties the mask.
        from->set_SyncedAnimator(from->get_SyncedAnimator());
        EXPECT_EQ(0u, from->get_ParameterSendMask());
        // A block cut short raises rather than reading past its end.
        const std::string raised = Raised([&] { to->ReadParameters(ReaderOver({0xFB, 0xFF}), false); });
        EXPECT_NE(std::string::npos, raised.find("IndexOutOfRangeException")) << raised;
    }

    TEST_F(NetworkAnimatorTest, TheServerAnnouncesStateChangesToItsReadyObservers)
    {
        Connect({1});
        // Ready comes before the spawn, so the spawn finds client 1 as an observer. The frames
        // this causes are then taken away, and later checks see what the animator sends.
        Receive(1, NetworkMessageType::Ready, {});
        ServerObject object{};
        NetworkAnimator* component = AnimatedObject(object);
        NetworkServer::SpawnOnNetwork(object.gameObject);
        TakeFrames(1);
        FakeAnimatorState& state = StateOf(component);
        // Parameter blocks are filtered out, so the checks below hold whether or not one was sent.
        // Taking frames also empties the list, so a call reports what was sent since the one
        // before.
        const auto stateMessages = [&] {
            std::vector<std::pair<int32_t, float>> announced;
            for (const SentFrame& frame : TakeFrames(1))
                if (frame.type == NetworkMessageType::Animation)
                {
                    AnimationMessage* message = Read<AnimationMessage>(frame);
                    announced.emplace_back(message->StateHash, message->NormalizedTime);
                }
            return announced;
        };

        // The first state seen, and any state reached through a transition, go with hash 0.
        state.stateHash = 11;
        Advance(1);
        component->FixedUpdate();
        EXPECT_EQ((std::vector<std::pair<int32_t, float>>{{0, 0.0f}}), stateMessages());
        // The state is still 11, so a second update has nothing to announce.
        component->FixedUpdate();
        EXPECT_TRUE(stateMessages().empty());
        // A direct jump is announced with its hash and time.
        state.stateHash = 22;
        state.normalizedTime = 0.25f;
        component->FixedUpdate();
        EXPECT_EQ((std::vector<std::pair<int32_t, float>>{{22, 0.25f}}), stateMessages());
        // One transition gives two messages: one when transition 5 begins and one when state 33 is
        // seen after it. Neither 5 nor 33 appears in them. Frames are taken once, after both
        // updates, so the pair is checked together.
        state.inTransition = true;
        state.transitionHash = 5;
        component->FixedUpdate();
        state.inTransition = false;
        state.stateHash = 33;
        component->FixedUpdate();
        EXPECT_EQ((std::vector<std::pair<int32_t, float>>{{0, 0.0f}, {0, 0.0f}}), stateMessages());

        // An update carries no animator state.
        NetworkWriter* writer = NewWriter();
        EXPECT_FALSE(component->SerializeState(writer, false));
        EXPECT_EQ(0u, writer->get_Position());
    }

    TEST_F(NetworkAnimatorTest, AnOwnersTriggerIsSetOnTheServerAndRelayed)
    {
        Connect({1});
        Receive(1, NetworkMessageType::Ready, {});
        ServerObject object{};
        NetworkAnimator* component = AnimatedObject(object, true);
        // The object is spawned for client 1, so the trigger received below comes from its owner.
        ASSERT_TRUE(NetworkServer::SpawnOwnedBy(object.gameObject, ConnectionOf(1)));
        TakeFrames(1);
        const uint32_t id = object.identity->get_ObjectId().m_Value;
        NetworkWriter* body = NewWriter();
        // The body is the object's id and then the trigger's hash, both packed. 77 need not belong
        // to a parameter in the list, as the fake records any hash it is given.
        body->WritePackedUInt32(id);
        body->WritePackedUInt32(77);
        Receive(1, NetworkMessageType::AnimationTrigger, Written(body));
        EXPECT_EQ((std::vector<std::string>{"trigger 77"}), StateOf(component).calls);
        const std::vector<SentFrame> frames = TakeFrames(1);
        // The relay also goes to the client that sent the trigger: these are client 1's own
        // frames.
        ASSERT_EQ((std::vector<int16_t>{NetworkMessageType::AnimationTrigger}), Types(frames));
        EXPECT_EQ(77, Read<AnimationTriggerMessage>(frames[0])->TriggerHash);

        // Messages for objects that are not there, and cut-off bodies, are dropped.
        Receive(1, NetworkMessageType::AnimationTrigger, Packed({999, 78}));
        // This body ends after the object's id, with no state hash behind it. The one recorded
        // call is the earlier trigger, so neither bad message reached the animator.
        Receive(1, NetworkMessageType::Animation, Packed({id}));
        EXPECT_EQ(1u, StateOf(component).calls.size());
        EXPECT_TRUE(TakeFrames(1).empty());
    }

    TEST_F(NetworkAnimatorTest, TheServerDrivesAnUnownedObjectAndSendsItsMaskedParametersOncePerInterval)
    {
        Connect({1});
        Receive(1, NetworkMessageType::Ready, {});
        ServerObject object{};
        // Authority is meant for an owner here, but the spawn names none, so the server drives the
        // object.
        NetworkAnimator* component = AnimatedObject(object, true);
        NetworkServer::SpawnOnNetwork(object.gameObject);
        TakeFrames(1);
        // Index 1 is "blend", so a block under this mask is a single float of four bytes.
        component->SetParameterSent(1, true);
        StateOf(component).floats[Hash("blend")] = 0.5f;
        StateOf(component).stateHash = 11;
        const auto parameterBytes = [](const SentFrame& frame) {
            ByteArray* bytes = Read<AnimationParametersMessage>(frame)->Parameters;
            return Bytes(bytes->Data(), bytes->Data() + bytes->Length());
        };

        Advance(1);
        component->FixedUpdate();
        std::vector<SentFrame> frames = TakeFrames(1);
        // The order is part of the check: in one update the parameters go out before the state.
        ASSERT_EQ((std::vector<int16_t>{NetworkMessageType::AnimationParameters, NetworkMessageType::Animation}),
            Types(frames));
        EXPECT_EQ((Bytes{0x00, 0x00, 0x00, 0x3F}), parameterBytes(frames[0]));
        // Within the interval nothing more goes; after it the parameters go again.
        Advance(0.05f);
        component->FixedUpdate();
        EXPECT_TRUE(TakeFrames(1).empty());
        // 0.05 s after the first block is too soon, while 0.05 + 0.1 = 0.15 s is past the
        // interval. The state is still 11, so the parameters go alone.
        Advance(0.1f);
        component->FixedUpdate();
        EXPECT_EQ((std::vector<int16_t>{NetworkMessageType::AnimationParameters}), Types(TakeFrames(1)));

        // Once a client owns the object the server no longer sends for it.
        ASSERT_TRUE(object.identity->GrantClientAuthority(ConnectionOf(1)));
        TakeFrames(1);
        Advance(1);
        // With a second gone by and a new state, a server still driving the object would send both
        // a parameter block and a state message. The empty list therefore shows that ownership
        // stopped both.
        StateOf(component).stateHash = 22;
        component->FixedUpdate();
        EXPECT_TRUE(TakeFrames(1).empty());
    }

    TEST_F(NetworkAnimatorTest, TheSpawnDataCarriesTheStateAndAFullBlockAndPlaysIt)
    {
        ServerObject sender{}, receiver{};
        NetworkAnimator* from = AnimatedObject(sender);
        NetworkAnimator* to = AnimatedObject(receiver);
        StateOf(from).stateHash = 0x01020304;
        StateOf(from).normalizedTime = 0.5f;
        StateOf(from).bools[Hash("grounded")] = true;
        NetworkWriter* writer = NewWriter();
        ASSERT_TRUE(from->SerializeState(writer, true));
        // The state hash takes four fixed bytes, low byte first, and the time 0.5f the next four.
        // The full block follows although the send mask is empty: one byte for the unset integer,
        // four for the unset float and one for the bool, 14 bytes in all.
        EXPECT_EQ((Bytes{0x04, 0x03, 0x02, 0x01, 0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}),
            Written(writer));
        to->DeserializeState(ReaderOver(Written(writer)), true);
        EXPECT_TRUE(StateOf(to).bools[Hash("grounded")]);
        // 0x01020304 is 16909060 in decimal, so the receiver's animator is told to play the state
        // and time that were written.
        EXPECT_EQ((std::vector<std::string>{"play 16909060 0.500000"}), StateOf(to).calls);
    }
}
