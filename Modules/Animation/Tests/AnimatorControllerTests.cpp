// The AnimatorController asset: a builder-made controller written and read back into one block,
// its table of strings, clip deletion, release, damaged trees refused, and mutated streams.
#include <gtest/gtest.h>

#include <random>

#include "Modules/Animation/Fuzz/ControllerFuzzDriver.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Testing/LogCapture.h"

namespace
{
    namespace cb = controller_builder;

    // Fixture that owns the engine objects a test makes. They come from Make and are destroyed in
    // TearDown, which gtest runs even when an ASSERT has left the test body early.
    class AnimatorControllerTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { Physics2DTests::EnsureEngineStarted(); }
        void TearDown() override
        {
            for (Object* object : objects)
                DestroyObjectHighLevel(object);
        }
        // The returned reference is borrowed: the pointer stays in `objects`, so a test that
        // destroyed the object itself would make TearDown destroy it a second time.
        template<class T>
        T& Make()
        {
            T* object = Physics2DTests::Produce<T>();
            objects.push_back(object);
            return *object;
        }
        // Plain streamed read without a type tree, so the bytes must already be in the current
        // field order. AwakeFromLoad is not called; a test that needs the binding set calls it
        // afterwards.
        static void Read(AnimatorController& controller, const std::vector<uint8_t>& bytes)
        {
            dynamic_array<uint8_t> input(kMemTempAlloc);
            input.assign(bytes.begin(), bytes.end());
            MemoryCacheReader source(input);
            StreamedReadTransfer read(0, kMemTempAlloc);
            read.GetCachedReader().InitRead(source, 0, input.size());
            controller.VirtualTransfer(read);
        }
        std::vector<Object*> objects;
    };

    // A controller tree as older files stored it: the layers under "m_HumanLayerArray".
    struct OlderControllerConstant
    {
        static const char* GetTypeString() { return "ControllerConstant"; }
        kinetra::controller::ControllerConstant* current;

        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(current->m_LayerArray, "m_HumanLayerArray");
            transfer.Transfer(current->m_StateMachineArray, "m_StateMachineArray");
            transfer.Transfer(current->m_Values, "m_Values");
            transfer.Transfer(current->m_DefaultValues, "m_DefaultValues");
        }
    };

    // The root fields of an older asset. They end with m_TOS, so the clips, the behaviours and the
    // threading flag are absent from the stored tree and the converting reader has to manage
    // without them.
    struct OlderController
    {
        core::string name;
        // Nothing sets this, so the stored size is 0, and a test reading this data cannot count on
        // the single block that a recorded size reserves.
        uint32_t size = 0;
        OlderControllerConstant controller;
        std::map<uint32_t, core::string> tos;

        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(5);
            transfer.Transfer(name, "m_Name");
            transfer.Align();
            transfer.Transfer(size, "m_ControllerSize");
            transfer.Transfer(controller, "m_Controller");
            transfer.Transfer(tos, "m_TOS");
            transfer.Align();
        }
    };

    // Turns `stored` into a type tree and a byte stream, then has SafeBinaryRead load `target`
    // from the two. Both come from the same Transfer function, so tree and bytes agree on names
    // and order even where `target` differs from them.
    void ConvertingRead(OlderController& stored, AnimatorController& target, RuntimeBaseAllocator& allocator)
    {
        TypeTree tree;
        {
            TypeTreeBuilder builder(tree, 0);
            builder.SetUserData(&allocator);
            builder.BeginTransfer("Base", "AnimatorController", &stored, 0);
            stored.Transfer(builder);
            builder.EndTransfer();
        }
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        {
            MemoryCacheWriter sink(bytes);
            StreamedWriteTransfer write(0);
            write.SetUserData(&allocator);
            write.GetCachedWriter().InitWrite(sink);
            stored.Transfer(write);
            write.GetCachedWriter().CompleteWriting();
        }
        MemoryCacheReader source(bytes);
        SafeBinaryRead read;
        read.Setup(tree.Root(), 0, int64_t(bytes.size()), 0, kMemTempAlloc);
        read.InitRead(source);
        target.VirtualTransfer(read);
    }
}

TEST_F(AnimatorControllerTest, BuilderMadeControllerLoadsIntoOneBlockAndWritesBackTheSame)
{
    AnimatorController& written = Make<AnimatorController>();
    written.SetName("Menu");
    controller_fuzz::FillController(written, controller_fuzz::SeedSource());
    AnimationClip& clip = Make<AnimationClip>();
    // Only the first of the two clip slots is filled; the second stays unresolved for the check on
    // empty entries after AwakeFromLoad.
    written.GetAnimationClips()[0] = &clip;
    written.GetTOS().emplace(7u, core::string("seven"));
    written.GetStateMachineBehaviourVectorDescription().m_StateMachineBehaviourRanges.pairs.push_back(
        {StateKey{cb::NameID("A"), 0}, StateRange{0, 1}});
    written.GetStateMachineBehaviourVectorDescription().m_StateMachineBehaviourIndices = {0};
    const std::vector<uint8_t> bytes = controller_fuzz::WriteControllerBytes(written);

    AnimatorController& read = Make<AnimatorController>();
    Read(read, bytes);
    ASSERT_NE(nullptr, read.GetControllerConstant());
    EXPECT_EQ(1u, read.GetControllerAllocator().GetBlockCount()) << "the recorded size reserves one block";
    EXPECT_EQ(written.GetControllerSize(), read.GetControllerSize());
    EXPECT_EQ(2u, read.GetControllerConstant()->m_LayerArray.count);
    EXPECT_TRUE(kinetra::controller::IsControllerConstantValid(*read.GetControllerConstant()));
    EXPECT_STREQ("Menu", read.GetName());
    EXPECT_EQ("Speed", read.StringFromID(cb::NameID("Speed")));
    EXPECT_EQ("seven", read.StringFromID(7));
    EXPECT_EQ("", read.StringFromID(8));
    // Has to follow the lookup of ID 8: had that lookup inserted an empty string, as a map's
    // operator[] does, the read table would be one larger than the written one.
    EXPECT_EQ(written.GetTOS().size(), read.GetTOS().size()) << "an absent ID adds nothing";
    ASSERT_EQ(2u, read.GetAnimationClips().size());
    EXPECT_EQ(&clip, static_cast<AnimationClip*>(read.GetAnimationClips()[0]));
    ASSERT_EQ(1u, read.GetStateMachineBehaviourVectorDescription().m_StateMachineBehaviourRanges.pairs.size());
    EXPECT_EQ(cb::NameID("A"),
        read.GetStateMachineBehaviourVectorDescription().m_StateMachineBehaviourRanges.pairs[0].first.m_StateID);
    EXPECT_TRUE(read.GetMultiThreadedStateMachine());
    EXPECT_EQ(bytes, controller_fuzz::WriteControllerBytes(read));

    // Reading alone builds no binding set; AwakeFromLoad makes it, with one entry per clip slot,
    // here 2.
    EXPECT_EQ(nullptr, read.GetAnimationSetBindings());
    read.AwakeFromLoad(0);
    ASSERT_NE(nullptr, read.GetAnimationSetBindings());
    const kinetra::clip::AnimationSetBindings* set = read.GetAnimationSetBindings()->animationSet;
    ASSERT_NE(nullptr, set);
    ASSERT_EQ(2u, set->clipCount);
    EXPECT_EQ(&clip, set->entries[0].userData);
    EXPECT_EQ(nullptr, set->entries[1].userData) << "an unresolved clip gives an empty entry";

    // Deleting the clip empties its entry.
    MessageArgument argument(static_cast<Object*>(&clip), TypeOf<AnimationClip>());
    EXPECT_TRUE(GetMessageHandler().SendMessage(&read, kOnDidDeleteMotion, argument));
    // `set` was taken before the message, so the entry has to be cleared in place. A handler that
    // rebuilt the whole set would leave this pointer dangling.
    EXPECT_EQ(nullptr, set->entries[0].userData);

    // Called directly so that the released state can be looked at; TearDown still destroys the
    // object afterwards, so release must leave it fit for that.
    read.WillDestroy();
    EXPECT_EQ(nullptr, read.GetControllerConstant());
    EXPECT_EQ(nullptr, read.GetAnimationSetBindings());
    EXPECT_EQ(0u, read.GetControllerAllocator().GetBlockCount());
    EXPECT_TRUE(read.GetTOS().empty());
    EXPECT_TRUE(read.GetMultiThreadedStateMachine());
}

TEST_F(AnimatorControllerTest, TypeTreeNamesTheFieldsInOrderAtVersion5)
{
    AnimatorController& controller = Make<AnimatorController>();
    TypeTree tree;
    TypeTreeBuilder builder(tree, 0);
    controller.VirtualTransfer(builder);
    EXPECT_EQ(AnimatorController::kClassVersion, tree.Root().GetNode().version);
    std::vector<std::string> names;
    // Only the root's direct children are walked, so fields nested in the controller do not show
    // up. The comparison covers order and count as well as names, because a moved or added field
    // would put older streamed data out of step.
    for (TypeTreeIterator c = tree.Root().Children(); c; c = c.Next())
        names.push_back(c.Name());
    const std::vector<std::string> expected = {"m_Name", "m_ControllerSize", "m_Controller", "m_TOS",
        "m_AnimationClips", "m_StateMachineBehaviourVectorDescription", "m_StateMachineBehaviours",
        "m_MultiThreadedStateMachine"};
    EXPECT_EQ(expected, names);
}

TEST_F(AnimatorControllerTest, OlderLayerArrayNameAndDuplicateStringsReadThroughTheConvertingReader)
{
    // Declared before `stored` so that it is destroyed after it: the tree that `stored` points to
    // lives in these blocks.
    kinetra::memory::ChainedAllocator blocks(4096, kMemAnimation);
    OlderController stored;
    stored.name = "Old";
    stored.controller.current = cb::BuildController(controller_fuzz::SeedSource(), blocks);
    stored.tos.emplace(5u, core::string("five"));
    AnimatorController& read = Make<AnimatorController>();
    ConvertingRead(stored, read, blocks);
    const kinetra::controller::ControllerConstant* constant = read.GetControllerConstant();
    ASSERT_NE(nullptr, constant);
    EXPECT_EQ(2u, constant->m_LayerArray.count) << "m_HumanLayerArray is read as m_LayerArray";
    EXPECT_EQ(1u, constant->m_LayerArray[1]->m_StateMachineSynchronizedLayerIndex);
    EXPECT_EQ("five", read.StringFromID(5));
    EXPECT_STREQ("Old", read.GetName());

    // Two stored entries with one ID: the first one's string stays.
    AnimatorController& written = Make<AnimatorController>();
    std::vector<uint8_t> bytes = controller_fuzz::WriteControllerBytes(written);
    // The empty table's count is followed by the clip count; splice two pairs in after the count.
    AnimatorController& probe = Make<AnimatorController>();
    // The table keeps one string per ID, so a duplicate cannot be made through it. Two different
    // IDs are written here and the second is patched in the bytes afterwards.
    probe.GetTOS().emplace(9u, core::string("aa"));
    probe.GetTOS().emplace(10u, core::string("bb"));
    std::vector<uint8_t> two = controller_fuzz::WriteControllerBytes(probe);
    // Two entries of 4 + 4 + 2 + 2 padding bytes make 24; the check pins the layout that the
    // search below relies on.
    ASSERT_EQ(bytes.size() + 24, two.size());
    // Both entries are 4-byte ID, 4-byte length, 2 bytes and padding: give the second the first's ID.
    for (size_t i = 0; i + 12 <= two.size(); ++i)
    {
        // ID 10 and length 2 as little-endian 4-byte numbers, then the text. The loop bound leaves
        // a full 12-byte entry from i on, so comparing these 10 bytes cannot run past the end.
        const uint8_t pattern[] = {10, 0, 0, 0, 2, 0, 0, 0, 'b', 'b'};
        if (std::equal(pattern, pattern + sizeof(pattern), two.begin() + long(i)))
        {
            // Changing the low byte from 10 to 9 is enough because the other three ID bytes are 0.
            // Were the pattern never found, two entries would be read and the size check below
            // would fail.
            two[i] = 9;
            break;
        }
    }
    AnimatorController& duplicated = Make<AnimatorController>();
    Read(duplicated, two);
    EXPECT_EQ(1u, duplicated.GetTOS().size());
    EXPECT_EQ("aa", duplicated.StringFromID(9));
}

TEST_F(AnimatorControllerTest, EmptyControllerStillGetsARootAndABindingSet)
{
    AnimatorController& written = Make<AnimatorController>();
    const std::vector<uint8_t> bytes = controller_fuzz::WriteControllerBytes(written);
    AnimatorController& read = Make<AnimatorController>();
    Read(read, bytes);
    const kinetra::controller::ControllerConstant* constant = read.GetControllerConstant();
    ASSERT_NE(nullptr, constant);
    EXPECT_EQ(0u, constant->m_LayerArray.count);
    // The value arrays exist even with no layers, so code that follows these pointers finds
    // something there in an empty controller too.
    EXPECT_FALSE(constant->m_Values.IsNull());
    EXPECT_FALSE(constant->m_DefaultValues.IsNull());
    read.AwakeFromLoad(0);
    EXPECT_NE(nullptr, read.GetAnimationSetBindings());
}

TEST_F(AnimatorControllerTest, DamagedTreesAreRefusedWithAnError)
{
    struct Damage
    {
        const char* what;
        void (*apply)(cb::ControllerSource&);
    };
    const Damage damages[] = {
        {"transition to a missing state",
            [](cb::ControllerSource& s) { s.stateMachines[0].states[0].transitions[0].destination = 5; }},
        {"selector to a missing state",
            [](cb::ControllerSource& s) { s.stateMachines[0].selectors[0].transitions[0].destination = 2; }},
        {"layer past the synchronized layers", [](cb::ControllerSource& s) { s.layers[1].stateMachine = 3; }},
    };
    for (const Damage& damage : damages)
    {
        // A fresh source in each round keeps the damages apart, so a refusal can be put down to
        // the one named in `what`.
        cb::ControllerSource source = controller_fuzz::SeedSource();
        damage.apply(source);
        AnimatorController& written = Make<AnimatorController>();
        // The error text quotes this name, which the reader has by then: m_Name is stored ahead of
        // m_Controller.
        written.SetName("Broken");
        controller_fuzz::FillController(written, source);
        const std::vector<uint8_t> bytes = controller_fuzz::WriteControllerBytes(written);
        AnimatorController& read = Make<AnimatorController>();
        // Made anew in each round and after the write, so an error logged earlier cannot satisfy
        // the check below.
        LogCapture log;
        Read(read, bytes);
        EXPECT_EQ(nullptr, read.GetControllerConstant()) << damage.what;
        EXPECT_TRUE(log.Contains("The compiled data of animator controller 'Broken' is damaged and is ignored."))
            << damage.what;
        // Waking a refused controller has to cope with the null root and leave the binding set
        // null as well.
        read.AwakeFromLoad(0);
        EXPECT_EQ(nullptr, read.GetAnimationSetBindings());
    }
}

TEST_F(AnimatorControllerTest, SeedsRunAndMutatedStreamsAreReadSafely)
{
    // One controller serves all the runs, so each stream is read over whatever the one before it
    // left behind.
    AnimatorController& controller = Make<AnimatorController>();
    const fuzz_support::Seeds seeds = controller_fuzz::Seeds(controller);
    ASSERT_EQ(2u, seeds.size());
    for (const std::vector<uint8_t>& seed : seeds)
    {
        controller_fuzz::Run(controller, seed.data(), seed.size());
        EXPECT_NE(nullptr, controller.GetControllerConstant()) << "the seeds are whole";
    }
    LogCapture quiet;
    // With a fixed seed the engine gives the same numbers on each run, so a failing round can be
    // repeated.
    std::mt19937 random(17);
    for (int round = 0; round < 3000; ++round)
    {
        std::vector<uint8_t> bytes = seeds[size_t(round) % seeds.size()];
        fuzz_support::Mutate(bytes, random);
        // No result is checked, since a mutated stream may load or be refused; the test passes if
        // all 3000 reads return.
        controller_fuzz::Run(controller, bytes.data(), bytes.size());
    }
}
