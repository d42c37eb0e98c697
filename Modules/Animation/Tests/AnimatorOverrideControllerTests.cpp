// The override controller: its effective clip list, dependency clips and base forwarding, and an
// animator playing the overrides of a panel controller, written to a file and loaded back.
#include <random>

#include "Modules/Animation/AnimatorController/AnimatorOverrideController.h"
#include "Modules/Animation/Fuzz/OverrideControllerFuzzDriver.h"
#include "Modules/Animation/Tests/AnimatorTestSupport.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/File/Tests/ReadManagerTestSupport.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/TypeTreeCache.h"
#include "Testing/LogCapture.h"
#include "Tools/SerializedFileWriter/ObjectFileSetWriter.h"

using namespace animator_test;

namespace
{
    // Override controllers are built in memory over a base controller, and the tests check what
    // they answer themselves and what an animator playing them writes to a panel's x position.
    // MakeOverride supplies the controllers and ConstantXClip the replacement clips, each holding
    // x at its own number, so a panel's x tells which clip is playing. Later tests close a chain
    // of overrides into a loop, feed serialized bytes back through the fuzz driver, and load
    // controllers from files under a persistent manager of their own. Pairs survive only while a
    // base can be reached, so a base has to be set or loaded before they are looked at.
    class AnimatorOverrideControllerTest : public AnimatorFixture
    {
    protected:
        // Each pair gives the clip to replace as a pointer and its replacement as an instance ID,
        // so a test can name a replacement that has already been destroyed. With a null base the
        // returned controller has no pairs left, whatever was passed in.
        AnimatorOverrideController& MakeOverride(RuntimeAnimatorController* base,
            const std::vector<std::pair<AnimationClip*, int32_t>>& pairs)
        {
            auto* controller = Physics2DTests::Produce<AnimatorOverrideController>();
            objects.push_back(controller->GetInstanceID());
            for (const auto& pair : pairs)
            {
                AnimationClipOverride entry;
                entry.m_OriginalClip = pair.first;
                entry.m_OverrideClip = PPtr<AnimationClip>::FromInstanceID(pair.second);
                controller->GetClips().push_back(entry);
            }
            // The pairs are already in the list when the base is set and the controller awakes, so
            // the bindings are built from the complete list and no caller has to rebuild them.
            controller->SetController(base);
            controller->AwakeFromLoad(0);
            return *controller;
        }
        // Both ends of the curve have the same value, so the panel reads x whatever the clip's
        // time is, and tests need not count frames to know the expected number. The clip also
        // joins the fixture's clips list, after those of a controller made earlier.
        AnimationClip& ConstantXClip(float x)
        {
            AnimationClip& clip = MakeClip();
            clip.AddFloatCurve(Line(x, x), "", TypeOf<UI::RectTransform>(), "m_AnchoredPosition.x");
            clip.EnsureCompiled();
            return clip;
        }
        // Comparing IDs instead of pointers keeps two cases apart that both resolve to no clip: an
        // empty reference gives 0, while a reference to a destroyed clip still gives that clip's
        // old ID.
        static std::vector<int32_t> IDs(const RuntimeAnimatorController::ClipReferences& clips)
        {
            std::vector<int32_t> ids;
            for (const PPtr<AnimationClip>& clip : clips)
                ids.push_back(clip.GetInstanceID());
            return ids;
        }
    };
}

TEST_F(AnimatorOverrideControllerTest, PairsReplaceTheBaseClipsTheyName)
{
    AnimatorController& base = MakeController(PanelSource());
    AnimationClip& a = *clips[0];
    AnimationClip& b = *clips[1];
    // The base lists [A, B, A]: the third state's clip reference is made to name A again.
    base.GetAnimationClips()[2] = &a;
    AnimationClip& x = ConstantXClip(1);
    AnimationClip& y = ConstantXClip(2);
    AnimationClip& gone = ConstantXClip(3);
    // The ID must be read before the clip is destroyed; afterwards it is the only way left to name
    // it.
    const int32_t goneID = gone.GetInstanceID();
    DestroyObjectHighLevel(&gone);
    const int32_t ida = a.GetInstanceID(), idb = b.GetInstanceID(), idx = x.GetInstanceID();

    // Effective lists follow the base's order and keep its duplicates: with base [A, B, A] and the
    // pair A to x, the result is [x, B, x]. Dependencies have one entry for each distinct base
    // clip, so the same case gives [x, 0], where 0 means that no pair names B.
    struct Case
    {
        const char* name;
        std::vector<std::pair<AnimationClip*, int32_t>> pairs;
        std::vector<int32_t> effective;
        std::vector<int32_t> dependencies;  // per distinct base clip, ascending ID
    };
    const std::vector<Case> cases = {
        {"one pair", {{&a, idx}}, {idx, idb, idx}, {idx, 0}},
        {"the first pair naming a clip wins", {{&a, idx}, {&a, y.GetInstanceID()}}, {idx, idb, idx}, {idx, 0}},
        {"a missing override keeps the base clip", {{&a, goneID}}, {ida, idb, ida}, {goneID, 0}},
        {"a pair naming no base clip has no effect", {{&x, y.GetInstanceID()}}, {ida, idb, ida}, {0, 0}},
        {"no pairs", {}, {ida, idb, ida}, {0, 0}},
    };
    for (const Case& c : cases)
    {
        AnimatorOverrideController& controller = MakeOverride(&base, c.pairs);
        EXPECT_EQ(c.effective, IDs(controller.GetAnimationClips())) << c.name;
        // Instance IDs need not ascend in the order the clips were made, so the expected list is
        // sorted here. The base's three entries shrink to two IDs because A is listed twice.
        const std::vector<int32_t> sorted = ida < idb ? std::vector<int32_t>{ida, idb} : std::vector<int32_t>{idb, ida};
        EXPECT_EQ(sorted, controller.GetBaseClipIDs()) << c.name;
        std::vector<int32_t> dependencies = c.dependencies;
        // The table is written as if A had the lower ID. When B has it, B's entry comes first, so
        // {idx, 0} becomes {0, idx}.
        if (idb < ida)
            std::swap(dependencies[0], dependencies[1]);
        // The destroyed override still appears here under its old ID although the effective list
        // has fallen back to the base clip, so a dependency entry is not proof that the override
        // is in use.
        EXPECT_EQ(dependencies, IDs(controller.GetDependencyClips())) << c.name;
        ASSERT_NE(nullptr, controller.GetAnimationSetBindings()) << c.name;
        // The animation set counts the effective list with its duplicates, hence three clips and
        // not two.
        EXPECT_EQ(3u, controller.GetAnimationSetBindings()->animationSet->clipCount) << c.name;
        // The pointers themselves are compared: the override hands out its base's constant and has
        // no copy of its own.
        EXPECT_EQ(base.GetControllerConstant(), controller.GetControllerConstant()) << c.name;
        EXPECT_EQ(base.StringFromID(cb::NameID("Open")), controller.StringFromID(cb::NameID("Open"))) << c.name;
        EXPECT_EQ(&controller.GetClips(), controller.GetOverrideClips());
    }
}

TEST_F(AnimatorOverrideControllerTest, WithoutABaseItAnswersNothingAndDropsItsPairs)
{
    AnimationClip& a = ConstantXClip(0);
    AnimationClip& x = ConstantXClip(1);
    AnimatorOverrideController& controller = MakeOverride(nullptr, {{&a, x.GetInstanceID()}});
    EXPECT_TRUE(controller.GetClips().empty()) << "building the bindings without a base drops the pairs";
    EXPECT_EQ(nullptr, controller.GetControllerConstant(true));
    EXPECT_EQ(nullptr, controller.GetAnimationSetBindings());
    EXPECT_EQ("", controller.StringFromID(cb::NameID("Open")));
    EXPECT_FALSE(controller.GetMultiThreadedStateMachine());
    EXPECT_EQ(nullptr, controller.GetBehaviourVectorDescription());
    dynamic_array<int32_t> behaviours(kMemTempAlloc);
    // The list starts with an entry so that the check below proves GetBehaviours empties it, and
    // does not merely leave it alone when there is no base.
    behaviours.push_back(5);
    controller.GetBehaviours(behaviours);
    EXPECT_TRUE(behaviours.empty());
    EXPECT_TRUE(controller.GetAnimationClips().empty());
}

TEST_F(AnimatorOverrideControllerTest, AnimatorPlaysTheOverridesAndFallsBackWhenAnOverrideIsDestroyed)
{
    AnimatorController& base = MakeController(PanelSource());
    AnimationClip& rest = *clips[0];
    AnimationClip& slide = *clips[1];
    AnimationClip& restOverride = ConstantXClip(33);
    AnimatorOverrideController& controller = MakeOverride(&base, {{&rest, restOverride.GetInstanceID()}});
    // The outer controller's base is itself an override. Its effective list therefore takes 33 for
    // the rest clip from the inner pair and -9 for the slide clip from its own.
    AnimatorOverrideController& outer = MakeOverride(&controller, {{&slide, ConstantXClip(-9).GetInstanceID()}});
    Panel panel = MakePanel("Panel", &controller);
    Panel nested = MakePanel("Nested", &outer);
    Frame();
    EXPECT_NEAR(33.0f, X(panel), 1e-3f) << "the overriding clip plays in the base's first state";
    EXPECT_NEAR(33.0f, X(nested), 1e-3f) << "an override of an override keeps the inner pairs";
    nested.animator->SetTriggerID(Hash("Open"));
    Frame();
    Frame();
    EXPECT_NEAR(-9.0f, X(nested), 1e-3f) << "and adds its own";

    // Nothing tells the animator or the controller about this by hand; a single frame must be
    // enough for the panel to go from 33 back to the base clip's 0.
    DestroyObjectHighLevel(&restOverride);
    Frame();
    EXPECT_NEAR(0.0f, X(panel), 1e-3f) << "the base clip plays again once its override is gone";
    panel.animator->SetTriggerID(Hash("Open"));
    Frame();
    Frame();
    // This controller has no pair for the slide clip, so the base's own clip moves x up from the 0
    // checked above.
    EXPECT_GT(X(panel), 0.0f) << "the base's transitions run unchanged";
}

TEST_F(AnimatorOverrideControllerTest, OverrideChainsThatLeadBackToThemselvesHaveNoBase)
{
    AnimatorController& base = MakeController(PanelSource());
    AnimatorOverrideController& a = MakeOverride(&base, {});
    AnimatorOverrideController& b = MakeOverride(&a, {});
    // This closes the loop: a leads to b and b leads back to a. Both links stay stored, but
    // GetController answers null for either one, so code walking the chain through it comes to an
    // end.
    a.SetController(&b);
    EXPECT_EQ(nullptr, a.GetController());
    EXPECT_EQ(nullptr, b.GetController());
    EXPECT_EQ(nullptr, a.GetControllerConstant());
    EXPECT_TRUE(b.GetAnimationClips().empty());
    AnimatorOverrideController& self = MakeOverride(nullptr, {});
    self.SetController(&self);
    EXPECT_EQ(nullptr, self.GetController());
    LogCapture log;
    Panel panel = MakePanel("Panel", &a);
    Frame();
    // The panel keeps its 7 because nothing writes to it; the base's rest clip would have set 0,
    // so the two outcomes cannot be confused.
    EXPECT_NEAR(7.0f, X(panel), 1e-4f) << "an animator on a controller without base animates nothing";
    EXPECT_TRUE(log.Contains("The Animator Controller () you have used is not valid. Animations will not play"));

    a.SetController(&base);
    EXPECT_EQ(&base, a.GetController());
    // Only a was given a new base, yet b answers a again: the loop had hidden b's link without
    // clearing it.
    EXPECT_EQ(&a, b.GetController());
    Frame();
    EXPECT_NEAR(0.0f, X(panel), 1e-4f) << "the animator rebuilds once the chain ends at a controller";
}

TEST_F(AnimatorOverrideControllerTest, StreamsReadBackStablyAndMutatedOnesSafely)
{
    AnimatorController& base = MakeController(PanelSource());
    AnimationClip* rest = clips[0];
    AnimationClip* slide = clips[1];
    const int32_t four = ConstantXClip(4).GetInstanceID();
    const int32_t five = ConstantXClip(5).GetInstanceID();
    AnimatorOverrideController& written = MakeOverride(&base, {{rest, four}, {slide, five}});
    written.SetName("Panel Override");
    const std::vector<uint8_t> bytes = override_controller_fuzz::WriteOverrideBytes(written);
    ASSERT_EQ(0u, bytes.size() % 4) << "aligned after the pairs";

    // The reader starts without base, pairs or name, so everything checked below must have come
    // from the bytes.
    AnimatorOverrideController& read = MakeOverride(nullptr, {});
    ASSERT_TRUE(override_controller_fuzz::Run(read, bytes.data(), bytes.size()));
    // Writing the object again and comparing all the bytes also covers serialized fields that have
    // no check of their own here.
    EXPECT_EQ(bytes, override_controller_fuzz::WriteOverrideBytes(read));
    EXPECT_STREQ("Panel Override", read.GetName());
    EXPECT_EQ(&base, read.GetController());
    ASSERT_EQ(2u, read.GetClips().size());
    EXPECT_EQ(slide->GetInstanceID(), read.GetClips()[1].m_OriginalClip.GetInstanceID());
    EXPECT_EQ(five, read.GetClips()[1].m_OverrideClip.GetInstanceID());

    LogCapture quiet;
    fuzz_support::Seeds seeds = override_controller_fuzz::Seeds(read);
    seeds.push_back(bytes);
    // The fixed seed makes the generator give the same numbers on each run, so the round printed
    // by a failure can be found again.
    std::mt19937 random(29);
    for (int round = 0; round < 3000; ++round)
    {
        // The seed is copied, so mutations do not pile up in the seeds. The object is not renewed,
        // though: each round reads into whatever state the previous round left in read.
        std::vector<uint8_t> mutated = seeds[size_t(round) % seeds.size()];
        fuzz_support::Mutate(mutated, random);
        ASSERT_TRUE(override_controller_fuzz::Run(read, mutated.data(), mutated.size())) << "round " << round;
    }
}

namespace
{
    // Runs each test with a fresh persistent manager and the temporary folder as current
    // directory, then puts the previous ones back, so files loaded here leave no entries in the
    // manager other tests use.
    class AnimatorOverrideFileTest : public AnimatorOverrideControllerTest
    {
    protected:
        void SetUp() override
        {
            AnimatorOverrideControllerTest::SetUp();
            m_CreatedFileSystem = GetVirtualFileSystem() == nullptr;
            if (m_CreatedFileSystem)
                CreateVirtualFileSystem();
            // Files name each other relative to the current directory.
            m_PreviousDirectory = SetCurrentDirectory(folder.Path().c_str()).c_str();
            // The previous manager is kept aside, not destroyed, and the slot is emptied before a
            // new one is made. TearDown cleans up the new one before restoring the old, since the
            // cleanup takes no argument and works on the current manager.
            m_Previous = GetPersistentManagerPtr();
            SetPersistentManager(nullptr);
            InitPersistentManager();
        }
        void TearDown() override
        {
            AnimatorOverrideControllerTest::TearDown();
            // Objects read from files were not made by the fixture's helpers, so they are
            // destroyed here, while the manager that loaded them still exists.
            for (Object* object : loaded)
                DestroyObjectHighLevel(object);
            CleanupPersistentManager();
            SetPersistentManager(m_Previous);
            // The folder member is destroyed only after TearDown, and Windows refuses to remove a
            // directory that is still current, so the old directory has to be restored first.
            SetCurrentDirectory(m_PreviousDirectory.c_str());
            if (m_CreatedFileSystem)
                DestroyVirtualFileSystem();
        }
        TestTempFolder folder;
        std::vector<Object*> loaded;
        PersistentManager* m_Previous = nullptr;
        std::string m_PreviousDirectory;
        bool m_CreatedFileSystem = false;
    };
}

// The base and its clips in one file, the override in another: loading the override's file
// brings the base and the clips with it.
TEST_F(AnimatorOverrideFileTest, AnOverrideOfAWrittenControllerLoadsAndPlays)
{
    AnimatorController& base = MakeController(PanelSource());
    base.SetName("Panel");
    AnimationClip& restOverride = ConstantXClip(33);
    AnimatorOverrideController& written = MakeOverride(&base, {{clips[0], restOverride.GetInstanceID()}});
    written.SetName("Panel Override");

    TypeTreeCache::Clear();
    ObjectFileSetWriter writer;
    int64_t localID = 1;
    // IDs follow the order of the clips list: the controller's three clips get 1 to 3 and the
    // override clip, made after them, gets 4. The checks below rely on this, and the base's fixed
    // 10 requires fewer than ten clips.
    for (AnimationClip* clip : clips)
        writer.Place(*clip, "controllers.assets", localID++);
    writer.Place(base, "controllers.assets", 10);
    writer.Place(written, "overrides.assets", 1);
    ASSERT_TRUE(writer.WriteToFolder(folder.Path()));

    LogCapture log;
    PersistentManager& pm = GetPersistentManager();
    // Relative names, as the files name each other.
    const std::string controllers = "controllers.assets";
    const std::string overrides = "overrides.assets";
    // False means success here. Only the override's file is requested; the controllers file has to
    // come in through its references.
    ASSERT_FALSE(pm.LoadFileCompletely(core::string(overrides.c_str())));
    auto* read = dynamic_ludex_cast<AnimatorOverrideController>(
        Object::FindInstanceIDInMemory(pm.InstanceIDFromPathAndLocalID(overrides.c_str(), 1), false));
    ASSERT_NE(nullptr, read);
    loaded.push_back(read);
    // The range covers the clips and the base at 10; IDs with no object behind them are skipped.
    for (int64_t id = 1; id <= 10; ++id)
        if (Object* object = Object::FindInstanceIDInMemory(pm.InstanceIDFromPathAndLocalID(controllers.c_str(), id),
                false))
            loaded.push_back(object);
    EXPECT_STREQ("Panel Override", read->GetName());
    ASSERT_NE(nullptr, read->GetController());
    EXPECT_STREQ("Panel", read->GetController()->GetName());
    ASSERT_EQ(1u, read->GetClips().size()) << "with its base loaded the override keeps its pairs";
    // The expected IDs come from the new manager's path and local ID, not from the clips in
    // memory, which are still alive and would hide a reference to the wrong object.
    EXPECT_EQ(pm.InstanceIDFromPathAndLocalID(controllers.c_str(), 1),
        read->GetClips()[0].m_OriginalClip.GetInstanceID());
    EXPECT_EQ(pm.InstanceIDFromPathAndLocalID(controllers.c_str(), 4),
        read->GetClips()[0].m_OverrideClip.GetInstanceID());
    EXPECT_EQ(0u, log.CountOfType(LogType_Error)) << (log.Count() ? log.Messages()[0] : "");

    Panel panel = MakePanel("Loaded", read);
    Frame();
    EXPECT_NEAR(33.0f, X(panel), 1e-3f);
}

TEST_F(AnimatorOverrideControllerTest, AChangedOverrideClipIsPlayedOnceTheAnimatorHearsOfIt)
{
    AnimatorController& base = MakeController(PanelSource());
    AnimationClip& rest = *clips[0];
    AnimatorOverrideController& controller = MakeOverride(&base, {{&rest, ConstantXClip(33).GetInstanceID()}});
    Panel panel = MakePanel("Panel", &controller);
    Frame();
    EXPECT_NEAR(33.0f, X(panel), 1e-3f);

    // The pair changes in place and its bindings are rebuilt without telling the users.
    controller.GetClips()[0].m_OverrideClip = &ConstantXClip(55);
    // Editing the pair through GetClips changes only the list, so the bindings have to be rebuilt
    // from it before the new clip can be found.
    controller.BuildClipBindings();
    MessageArgument argument;
    // The message goes straight to the one animator, and the true result shows that it was
    // handled. The next frame must then read 55 where it read 33 before.
    EXPECT_TRUE(GetMessageHandler().SendMessage(panel.animator, kOnDidModifyOverrideClip, argument));
    Frame();
    EXPECT_NEAR(55.0f, X(panel), 1e-3f);
}
