// The audio walk over a playable graph (weights, ports, audio parents) and the release of the
// channel groups audio playables own when the audio system closes.
#include <gtest/gtest.h>
#include <vector>

#include "Modules/Audio/Director/AudioPlayable.h"
#include "Modules/Audio/Tests/SoundTestSupport.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Testing/LogCapture.h"

namespace
{
    // Drives the audio walk and the group release over small hand-built graphs. This playable
    // overrides the attach call to note the parent it is given and do nothing else, so a test can
    // set the group fields by hand and then read what the release did. For the walk, Walk passes a
    // vector through the visitor's user pointer and RecordAudioVisit copies each visit into it, in
    // the order the nodes are reached. The fixture gives every test a fresh graph on top of the
    // sound layer's set-up.
    class RecordingAudioPlayable : public AudioPlayable
    {
    public:
        void AttachToParentGroup(void* parentGroup) override { attachedTo.push_back(parentGroup); }
        std::vector<void*> attachedTo;
    };

    // Values are copied out so that they can be checked after the walk has ended. The field order
    // must match the initialiser in RecordAudioVisit.
    struct AudioVisitSeen
    {
        Playable* node;
        Playable* audioParent;
        float weight, mixWeight;
        bool mixing;
        int32_t port;
    };

    void RecordAudioVisit(AudioVisit& visit, void* user)
    {
        static_cast<std::vector<AudioVisitSeen>*>(user)->push_back(
            AudioVisitSeen{visit.node, visit.audioParent, visit.weight, visit.mixWeight, visit.mixing, visit.port});
    }

    class AudioPlayableTest : public SoundTests::SoundLayerTest
    {
    protected:
        void SetUp() override
        {
            SoundLayerTest::SetUp();
            graph = PlayableGraph::Create("audio");
        }
        void TearDown() override
        {
            LogCapture quiet;
            // The graph goes, and the director's commands are processed, before the base class
            // takes the sound layer down. The log capture lasts to the end of the function, so it
            // covers that step too.
            PlayableGraph::Destroy(graph->GetHandle());
            GetDirectorManager().ProcessCommands();
            SoundLayerTest::TearDown();
        }
        std::vector<AudioVisitSeen> Walk(Playable* root)
        {
            std::vector<AudioVisitSeen> seen;
            AudioVisitor visitor;
            // With just the pre callback set, a node is recorded before its inputs, so the root
            // comes first in the result.
            visitor.pre = &RecordAudioVisit;
            visitor.user = &seen;
            AudioVisit visit;
            visit.node = root;
            AudioWalk(visitor, visit);
            return seen;
        }
        PlayableGraph* graph = nullptr;
    };
}

TEST_F(AudioPlayableTest, TheWalkWeighsThroughGenericPlayablesAndVisitsOnlyAudioOnes)
{
    // top (audio) <- 0.5 generic <- 0.4 lower (audio); top also mixes a second audio input at 0.25.
    RecordingAudioPlayable* top = graph->CreatePlayable<RecordingAudioPlayable>();
    Playable* generic = graph->CreatePlayable<Playable>();
    RecordingAudioPlayable* lower = graph->CreatePlayable<RecordingAudioPlayable>();
    RecordingAudioPlayable* side = graph->CreatePlayable<RecordingAudioPlayable>();
    // Passing -1 leaves the choice of port to Connect, and inputs are numbered in the order of
    // connection: generic becomes input 0 of top and side input 1. The weights set below rely on
    // this.
    ASSERT_TRUE(Playable::Connect(generic, top, -1, -1));
    ASSERT_TRUE(Playable::Connect(side, top, -1, -1));
    ASSERT_TRUE(Playable::Connect(lower, generic, -1, -1));
    top->SetInputWeight(0, 0.5f);
    top->SetInputWeight(1, 0.25f);
    generic->SetInputWeight(0, 0.4f);
    const std::vector<AudioVisitSeen> seen = Walk(top);
    // Four playables are connected but three are seen: the generic one is walked through without
    // being reported.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].node, top);
    EXPECT_EQ(seen[0].audioParent, nullptr);
    EXPECT_EQ(seen[1].node, lower);
    // The audio parent is the nearest audio playable above, not the generic one lower is directly
    // connected to.
    EXPECT_EQ(seen[1].audioParent, top);
    // The weights along the path multiply: 0.5 into top times 0.4 into generic gives 0.2.
    EXPECT_FLOAT_EQ(seen[1].weight, 0.2f);
    // The generic playable has one input: the chain keeps multiplying; top's two inputs make it mixing.
    EXPECT_FLOAT_EQ(seen[1].mixWeight, 0.5f * 0.4f);
    EXPECT_TRUE(seen[1].mixing);
    EXPECT_EQ(seen[2].node, side);
    EXPECT_FLOAT_EQ(seen[2].weight, 0.25f);
    EXPECT_FLOAT_EQ(seen[2].mixWeight, 0.25f);
}

TEST_F(AudioPlayableTest, APassthroughFollowsOnlyTheInputOfThePortWalkedThrough)
{
    // A passthrough with two inputs and two output ports, both feeding one audio mixer.
    RecordingAudioPlayable* top = graph->CreatePlayable<RecordingAudioPlayable>();
    Playable* pass = graph->CreatePlayable<Playable>();
    pass->SetFlag(kPlayablePassthrough, true);
    RecordingAudioPlayable* a = graph->CreatePlayable<RecordingAudioPlayable>();
    RecordingAudioPlayable* b = graph->CreatePlayable<RecordingAudioPlayable>();
    // Connection order matters here too: a lands on input 0 of pass and b on input 1.
    ASSERT_TRUE(Playable::Connect(a, pass, -1, -1));
    ASSERT_TRUE(Playable::Connect(b, pass, -1, -1));
    // The second output port has to exist before it is connected by number below.
    pass->SetOutputCount(2);
    ASSERT_TRUE(Playable::Connect(pass, top, 0, -1));
    ASSERT_TRUE(Playable::Connect(pass, top, 1, -1));
    ASSERT_EQ(pass->GetOutputCount(), 2);
    const std::vector<AudioVisitSeen> seen = Walk(top);
    // Both inputs of top come through pass's last port that feeds top (1): only b is reached, twice.
    ASSERT_EQ(seen.size(), 3u);
    // Port 1 leads to input 1, which is b; a, on input 0, is not reached at all.
    EXPECT_EQ(seen[1].node, b);
    EXPECT_EQ(seen[2].node, b);
}

TEST_F(AudioPlayableTest, ReleasingTheGroupsReleasesOnlyOwnedOnesAndClearsEveryPointer)
{
    RecordingAudioPlayable* top = graph->CreatePlayable<RecordingAudioPlayable>();
    RecordingAudioPlayable* child = graph->CreatePlayable<RecordingAudioPlayable>();
    ASSERT_TRUE(Playable::Connect(child, top, -1, -1));
    FMOD::ChannelGroup* owned = nullptr;
    FMOD::ChannelGroup* borrowed = nullptr;
    ASSERT_EQ(m_Kit->createChannelGroup("owned", &owned), FMOD_OK);
    ASSERT_EQ(m_Kit->createChannelGroup("borrowed", &borrowed), FMOD_OK);
    top->m_ChannelGroup = owned;
    top->m_OwnsChannelGroup = true;
    // The ownership flag is left unset here, which is what marks this group as borrowed.
    child->m_ChannelGroup = borrowed;

    AudioPlayableOutput* output = graph->CreateOutput<AudioPlayableOutput>();
    // Without a source nothing happens.
    output->ReleaseChannelGroups();
    EXPECT_FALSE(output->GetChannelGroupsReleased());
    EXPECT_EQ(top->m_ChannelGroup, owned);

    ASSERT_TRUE(output->SetSourcePlayable(top));
    // The static call is not given the output; it has to find it by itself.
    AudioPlayableOutput::ReleaseAll();
    EXPECT_TRUE(output->GetChannelGroupsReleased());
    for (RecordingAudioPlayable* p : {top, child})
    {
        EXPECT_EQ(p->m_ChannelGroup, nullptr);
        EXPECT_FALSE(p->m_OwnsChannelGroup);
        ASSERT_EQ(p->attachedTo.size(), 1u);
        // After the release each playable is attached once more, with the kit itself as parent in
        // place of a channel group. The child gets the kit too, not its parent's group.
        EXPECT_EQ(p->attachedTo[0], m_Kit);
    }
    // The borrowed group is still the kit's: releasing it now succeeds.
    EXPECT_EQ(borrowed->release(), FMOD_OK);
}

TEST_F(AudioPlayableTest, AGroupTheKitRefusesToReleaseIsReportedAndForgotten)
{
    RecordingAudioPlayable* top = graph->CreatePlayable<RecordingAudioPlayable>();
    // The kit does not allow its master group to be released, which makes it a simple way to force
    // a failure.
    FMOD::ChannelGroup* master = nullptr;
    ASSERT_EQ(m_Kit->getMasterChannelGroup(&master), FMOD_OK);
    top->m_ChannelGroup = master;
    top->m_OwnsChannelGroup = true;
    AudioPlayableOutput* output = graph->CreateOutput<AudioPlayableOutput>();
    ASSERT_TRUE(output->SetSourcePlayable(top));
    LogCapture log;
    output->ReleaseChannelGroups();
    // The match is literal, including the path, the number in brackets and the text of the failing
    // expression, so changes to any of these in AudioPlayable show up here.
    EXPECT_TRUE(log.Contains(
        "Modules/Audio/Public/Director/AudioPlayable(313) : Error executing "
        "curr->m_ChannelGroup->release() (A parameter passed was invalid.)"));
    // A failed release does not stop the rest: the pointer and the ownership flag are cleared and
    // the output is marked released, so the same group is not tried again.
    EXPECT_EQ(top->m_ChannelGroup, nullptr);
    EXPECT_FALSE(top->m_OwnsChannelGroup);
    EXPECT_TRUE(output->GetChannelGroupsReleased());
}
