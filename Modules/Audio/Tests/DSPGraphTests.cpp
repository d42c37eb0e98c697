// The DSP graph on one thread: handles, batches, a three-node graph against a model sample by sample,
// connections, parameter keys, node destruction and job disposal, sample providers, events and update
// requests, and the factory's shutdown.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Managed/Corlib/Corlib.h"
#include "Modules/Audio/AudioSampleProvider.h"
#include "Modules/Audio/DSPGraph/DSPGraphHandles.h"
#include "Modules/Audio/Tests/DSPGraphTestSupport.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Platform/Ostrel/Ostrel.h"
#include "Runtime/Export/RegistrationLists/RegistrationLists.h"
#include "Runtime/Jobs/Jobs.h"
#include "Testing/LogCapture.h"

namespace DSPGraphScripts
{
    // Signature of a node event handler: context points at two handles, the node's and then the
    // graph's, and data at the bytes the kernel posted.
    struct NodeEventHandler : System::MulticastDelegate
    {
        void Invoke(System::IntPtr context, System::IntPtr data) { ostrel::InvokeDelegate<void>(this, context, data); }
    };
    // Signature of an update request's callback. The pointer leads to the request's handle.
    struct RequestCallback : System::MulticastDelegate
    {
        void Invoke(System::IntPtr request) { ostrel::InvokeDelegate<void>(this, request); }
    };
}

OSTREL_NAMESPACE(DSPGraphScripts, "DSPGraphTests.dll")

// clang-format off
OSTREL_CLASS(DSPGraphScripts::NodeEventHandler, System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}
OSTREL_CLASS(DSPGraphScripts::RequestCallback, System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}
// clang-format on

using namespace DSPGraphTests;

namespace
{
    // A port is a channel count followed by a format; both ports use format 0.
    const DSPPort kStereo = {2, 0};
    const DSPPort kMono = {1, 0};

    // One handler call, copied out by value so that a test can check it after ProcessEvents has
    // returned.
    struct SeenEvent
    {
        int32_t handler;
        DSPHandle node;
        DSPHandle graph;
        uint64_t clock;
    };
    std::vector<SeenEvent> s_SeenEvents;
    std::vector<DSPHandle> s_CompletedRequests;

    // N tells the handlers apart. Handlers are bound as template arguments and carry no state, so
    // the number has to be part of the function itself.
    template<int32_t N>
    void NoteEvent(System::IntPtr context, System::IntPtr data)
    {
        const DSPHandle* handles = static_cast<const DSPHandle*>(context.value);
        uint64_t clock = 0;
        std::memcpy(&clock, data.value, sizeof(clock));
        s_SeenEvents.push_back(SeenEvent{N, handles[0], handles[1], clock});
    }
    // Throws a managed exception out of the handler, to show that the dispatch goes on to the next
    // handler.
    void ThrowingHandler(System::IntPtr, System::IntPtr)
    {
        ostrel::ThrowNew("System", "InvalidOperationException", "handler failed");
    }
    void NoteRequest(System::IntPtr request)
    {
        s_CompletedRequests.push_back(*static_cast<const DSPHandle*>(request.value));
    }

    // Gives each test a new stereo graph whose clock starts at 0, which the clock numbers in the
    // tests rely on. Nothing mixes in the background: blocks run when a test calls Mix, and
    // commands also apply through ApplyCommands or Settle.
    class DSPGraphTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { Physics2DTests::EnsureManagedRuntimeStarted(); }
        void SetUp() override
        {
            s_SeenEvents.clear();
            s_CompletedRequests.clear();
            m_GraphHandle = DSPGraphFactory::Get().CreateGraph(2);
            m_Graph = DSPGraphFactory::Get().GetGraph(m_GraphHandle);
        }
        void TearDown() override
        {
            if (m_GraphHandle.IsValid())
                DSPGraphFactory::Get().DestroyGraph(m_GraphHandle);
        }

        // The buffer holds two floats per frame to match the stereo graph. It starts at -1 so that
        // a sample Mix fails to write cannot pass for silence.
        std::vector<float> MixBlock(uint32_t frames)
        {
            std::vector<float> out(frames * 2, -1.0f);
            m_Graph->Mix(out.data(), frames);
            return out;
        }

        DSPHandle m_GraphHandle;
        DSPGraph* m_Graph = nullptr;
    };
}

TEST(DSPGraphHandleTest, ReleasedHandlesFailAlsoAfterTheirNodeIsRecycled)
{
    DSPHandleFreeList list(1, kMemAudio);
    DSPHandle first = list.PopHandle();
    EXPECT_TRUE(first.IsValid());
    // An index of -1 means the handle has no slot yet. Handles are given out before the object
    // they name exists, and the slot is set later.
    EXPECT_EQ(-1, first.Index());
    first.SetIndex(5);
    EXPECT_TRUE(first.HasSlot());
    // Releasing moves the node's version on, while first keeps the old number. The two no longer
    // agree, so first is invalid even before the node is given out again.
    list.Release(first.node);
    EXPECT_FALSE(first.IsValid());

    DSPHandle second = list.PopHandle();
    ASSERT_EQ(first.node, second.node) << "the one node is recycled";
    EXPECT_EQ(first.version + 1, second.version) << "a recycled node keeps its count";
    // The slot 5 set through first must not carry over to the next owner of the node.
    EXPECT_EQ(-1, second.Index());
    EXPECT_TRUE(second.IsValid());
    // Both handles point at the same node and differ just in version, so the version alone decides
    // which one is valid.
    EXPECT_FALSE(first.IsValid());
    EXPECT_FALSE(DSPHandle().IsValid());
    list.Release(second.node);
}

// A source, a gain and a mix: the mix hears the gain's output and, through an attenuated connection,
// the source itself. Commands submitted between blocks take effect on the next block's first sample;
// keys land on their own clock inside a block.
TEST_F(DSPGraphTest, ThreeNodesMixIntoTheOutputAsTheModelSays)
{
    KernelJob* sourceJob = NewKernelJob(0);
    KernelJob* gainJob = NewKernelJob(1);
    KernelJob* mixJob = NewKernelJob(2);
    DSPHandle source, gain, direct;
    {
        Batch batch(*m_Graph);
        source = batch.CreateNode(sourceJob, {}, {}, {kStereo});
        gain = batch.CreateNode(gainJob, {0.5f}, {kStereo}, {kStereo});
        DSPHandle mix = batch.CreateNode(mixJob, {}, {kStereo, kStereo}, {kStereo});
        batch.Connect(source, 0, gain, 0);
        batch.Connect(gain, 0, mix, 0);
        // The handle is kept because attenuation belongs to a connection and not to a node.
        direct = batch.Connect(source, 0, mix, 1);
        batch.Connect(mix, 0, m_Graph->GetRootNode(), 0);
        // Follows the Connect in the same batch. Commands apply in order, so the connection exists
        // by then, and a length of 0 makes 0.25 hold from the first sample.
        batch.Add(kDSPSetAttenuation, DSPSetAttenuationCommand{direct, {{0.25f, 0.25f, 0.25f, 0.25f}}, 0});
    }
    std::vector<float> out;
    for (int block = 0; block < 4; ++block)
    {
        if (block == 2)
        {
            // From 0.5 to 1 over the 32 samples from clock 128.
            Batch batch(*m_Graph);
            // The change begins on the block's first sample and ends on its 32nd, clock 159. The
            // gain is 0.5 + 0.5 / 32 = 0.515625 at 128 and exactly 1 at 159.
            batch.SetFloat(gain, 0, 1.0f, 32);
        }
        if (block == 3)
        {
            // Held at 1 until 200, then down to 0 at 224.
            Batch batch(*m_Graph);
            // A sustain key ignores its own value, here 0, and repeats the one before it. Without
            // it the gain would already start to fall at the beginning of the block instead of at
            // 200.
            batch.AddFloatKey(gain, 0, 200, 0.0f, true);
            batch.AddFloatKey(gain, 0, 224, 0.0f);
        }
        const std::vector<float> blockOut = MixBlock(64);
        out.insert(out.end(), blockOut.begin(), blockOut.end());
    }
    // The gain the commands above should give at clock t. On the way down, for example, t = 212
    // gives 1 - 12 / 24 = 0.5.
    auto modelGain = [](uint64_t t) -> double {
        if (t < 128)
            return 0.5;
        if (t < 160)
            return 0.5 + 0.5 * double(t - 127) / 32.0;
        if (t <= 200)
            return 1.0;
        if (t < 224)
            return 1.0 - double(t - 200) / 24.0;
        return 0.0;
    };
    for (uint64_t t = 0; t < 256; ++t)
    {
        for (int c = 0; c < 2; ++c)
        {
            const double ramp = RampSample(t, c);
            // The first term is the path through the gain node, the second the attenuated direct
            // path. At clock 212 on the right channel the ramp is 4 / 16 + 0.5 = 0.75, so the
            // output is 0.75 * 0.5 + 0.25 * 0.75 = 0.5625.
            const double expected = ramp * modelGain(t) + 0.25 * ramp;
            ASSERT_NEAR(expected, out[t * 2 + c], 1e-5) << "clock " << t << " channel " << c;
        }
    }
    EXPECT_EQ(256u, m_Graph->GetDSPClock());
    // Two connections leave the source, yet a block must run it once and hand both readers the
    // same output.
    EXPECT_EQ(4, sourceJob->executions) << "the shared source runs once per block";
    EXPECT_EQ(4, mixJob->executions);
}

TEST_F(DSPGraphTest, NodesThatDoNotReachTheRootAreNotRun)
{
    // Both jobs can be read after mixing because their nodes live until TearDown destroys the
    // graph.
    KernelJob* heard = NewKernelJob(0);
    KernelJob* unheard = NewKernelJob(0);
    {
        Batch batch(*m_Graph);
        DSPHandle a = batch.CreateNode(heard, {}, {}, {kStereo});
        batch.CreateNode(unheard, {}, {}, {kStereo});
        batch.Connect(a, 0, m_Graph->GetRootNode(), 0);
    }
    MixBlock(16);
    EXPECT_EQ(1, heard->executions);
    EXPECT_EQ(0, unheard->executions);
}

TEST_F(DSPGraphTest, ABatchOfNineCommandsKeepsThemAllInOrder)
{
    KernelJob* job = NewKernelJob(1);
    DSPHandle node;
    {
        Batch batch(*m_Graph);
        node = batch.CreateNode(job, {0.0f}, {kStereo}, {kStereo});
    }
    // Applied before the keys are sent, so that the capture below holds nothing from creating the
    // node.
    Settle(*m_Graph);
    {
        Batch batch(*m_Graph);
        for (int i = 1; i <= 9; ++i)
            batch.AddFloatKey(node, 0, uint64_t(i) * 10, float(i));
    }
    LogCapture log;
    Settle(*m_Graph);
    EXPECT_EQ(0u, log.Count()) << "in order, so none is refused";
    const DSPNode& record = m_Graph->GetNodes()[node.Index()];
    std::vector<uint64_t> clocks;
    // A parameter's keys form a list linked by index into the graph's shared key array, and a
    // negative index ends it. Nothing has been mixed, so the clock is still 0 and all nine keys
    // remain.
    for (int32_t key = record.parameters[0].firstKey; key >= 0; key = m_Graph->GetKeys()[key].next)
        clocks.push_back(m_Graph->GetKeys()[key].dspClock);
    EXPECT_EQ((std::vector<uint64_t>{10, 20, 30, 40, 50, 60, 70, 80, 90}), clocks);
}

TEST_F(DSPGraphTest, CommandsWithHandlesOfDestroyedObjectsAreRefused)
{
    DSPHandle node;
    {
        Batch batch(*m_Graph);
        node = batch.CreateNode(NewKernelJob(1), {0.0f}, {kStereo}, {kStereo});
    }
    Settle(*m_Graph);
    {
        Batch batch(*m_Graph);
        batch.Destroy(node);
    }
    Settle(*m_Graph);
    EXPECT_FALSE(node.IsValid());
    LogCapture log;
    {
        Batch batch(*m_Graph);
        // Refused commands do not stop the batch. The three here are logged one by one, and the
        // CreateNode after them still runs.
        batch.SetFloat(node, 0, 1.0f, 0);
        batch.Add(kDSPAddPort, DSPAddPortCommand{node, kStereo, true});
        batch.Destroy(node);
        // Handle nodes are recycled by now: the old handle still fails.
        batch.CreateNode(NewKernelJob(1), {0.0f}, {}, {});
        // The new node may have been given the handle node that the destroyed one released. The
        // version in the old handle no longer matches, so this must not change the new node's
        // parameter.
        batch.SetFloat(node, 0, 1.0f, 0);
    }
    Settle(*m_Graph);
    EXPECT_EQ(
        (std::vector<std::string>{"Invalid DSP node handle when updating DSPNode parameter keys",
            "Invalid DSP node handle trying to add ports", "Invalid DSP node handle when trying to destroy it",
            "Invalid DSP node handle when updating DSPNode parameter keys"}),
        log.Messages());
}

TEST_F(DSPGraphTest, RefusedConnectionsNameTheirFaultAndCreateNothing)
{
    DSPHandle a, b, c, mono;
    {
        Batch batch(*m_Graph);
        a = batch.CreateNode(NewKernelJob(1), {1.0f}, {kStereo}, {kStereo});
        b = batch.CreateNode(NewKernelJob(1), {1.0f}, {kStereo}, {kStereo});
        c = batch.CreateNode(NewKernelJob(1), {1.0f}, {kStereo}, {kStereo});
        mono = batch.CreateNode(NewKernelJob(1), {1.0f}, {kMono}, {kMono});
        // The chain a to b to c is what the cycle cases below run into: c to a would close it.
        batch.Connect(a, 0, b, 0);
        batch.Connect(b, 0, c, 0);
    }
    Settle(*m_Graph);
    const char* cycle = "Trying to connect two nodes that would result in a DSP cycle, aborting!";
    struct Case
    {
        DSPHandle output;
        uint32_t outputPort;
        DSPHandle input;
        uint32_t inputPort;
        std::string message;
    };
    // In order: a node into itself, a loop over three nodes, a repeated connection, two channels
    // into one, and then port numbers beyond the single port 0 that these nodes have on each side.
    const std::vector<Case> cases = {
        {a, 0, a, 0, cycle},
        {c, 0, a, 0, cycle},
        {a, 0, b, 0, "Trying to make DSPNode connection that already exists, aborting!"},
        {a, 0, mono, 0,
            "Trying to connect incompatible DSP ports together, aborting!\n\nInput: 1 channel, format=0.\nOutput: 2 "
            "channels, format=0.\n"},
        {a, 1, b, 0, "Invalid output port 1 on node " + std::to_string(a.Index())},
        {a, 0, b, 3, "Invalid input port 3 on node " + std::to_string(b.Index())},
    };
    for (const Case& test : cases)
    {
        DSPHandle connection;
        {
            Batch batch(*m_Graph);
            // The handle is allocated while the command is recorded, before the graph has judged
            // it. A refused connection therefore leaves a handle without a slot, and its index
            // stays -1.
            connection = batch.Connect(test.output, test.outputPort, test.input, test.inputPort);
        }
        LogCapture log;
        Settle(*m_Graph);
        EXPECT_EQ(std::vector<std::string>{test.message}, log.Messages());
        EXPECT_EQ(-1, connection.Index()) << test.message;
    }
    size_t live = 0;
    // The connection array also keeps unused entries, which are marked by the placeholder handle
    // node. Only a to b and b to c may be in use.
    for (const DSPConnection& connection : m_Graph->GetConnections())
        live += connection.handleNode != GetDSPPlaceholderHandleNode();
    EXPECT_EQ(2u, live);

    LogCapture log;
    {
        Batch batch(*m_Graph);
        // The nodes are given the wrong way round: a feeds b, but nothing runs from b to a.
        batch.Add(kDSPDisconnectNodes, DSPDisconnectNodesCommand{b, 0, a, 0});
    }
    Settle(*m_Graph);
    EXPECT_EQ(std::vector<std::string>{"DisconnectNodes failed to do disconnection"}, log.Messages());
}

TEST_F(DSPGraphTest, ParameterKeysFollowTheClockRules)
{
    DSPHandle node;
    {
        Batch batch(*m_Graph);
        node = batch.CreateNode(NewKernelJob(1), {0.3f}, {kStereo}, {kStereo});
    }
    Settle(*m_Graph);
    // Looks the node up again on each call, because the commands applied in between may change the
    // graph's arrays. Returns the keys in list order as clock and value.
    auto keysOf = [&] {
        std::vector<std::pair<uint64_t, float>> keys;
        const DSPNode& record = m_Graph->GetNodes()[node.Index()];
        for (int32_t key = record.parameters[0].firstKey; key >= 0; key = m_Graph->GetKeys()[key].next)
            keys.emplace_back(m_Graph->GetKeys()[key].dspClock, m_Graph->GetKeys()[key].value.value[0]);
        return keys;
    };

    LogCapture log;
    {
        Batch batch(*m_Graph);
        batch.AddFloatKey(node, 0, 100, 0.5f);
        batch.AddFloatKey(node, 0, 200, 0.7f);
        // Keys must come in rising clock order. 150 lies before the last accepted key at 200, so
        // it is dropped and the list is left as it was.
        batch.AddFloatKey(node, 0, 150, 0.9f);
        // The sustain key takes 0.7 from the key at 200 and not the 0.1 passed here.
        batch.AddFloatKey(node, 0, 500, 0.1f, true);
    }
    Settle(*m_Graph);
    EXPECT_EQ((std::vector<std::string>{"Adding non-consecutive change key to parameter, aborting."}), log.Messages());
    EXPECT_EQ((std::vector<std::pair<uint64_t, float>>{{100, 0.5f}, {200, 0.7f}, {500, 0.7f}}), keysOf())
        << "the sustain key holds the value before it";

    // The same value again drops every key and adds none.
    {
        Batch batch(*m_Graph);
        // The clock is still 0 and no key has been reached, so the parameter has its default of
        // 0.3 and a change to 0.3 has nothing to do.
        batch.SetFloat(node, 0, 0.3f, 64);
    }
    Settle(*m_Graph);
    EXPECT_TRUE(keysOf().empty());

    // Mix to clock 1000, then a change over 256 samples ends at 1255.
    std::vector<float> out(1000 * 2);
    // The clock advances with each mixed frame, even though this node is not connected to the
    // root.
    m_Graph->Mix(out.data(), 1000);
    log.Clear();
    {
        Batch batch(*m_Graph);
        // One sample behind the clock, which now stands at 1000, so it is refused.
        batch.AddFloatKey(node, 0, 999, 0.2f);
        // The change includes the sample at the current clock, so its key lands on 1000 + 256 - 1
        // = 1255.
        batch.SetFloat(node, 0, 0.8f, 256);
    }
    Settle(*m_Graph);
    EXPECT_EQ((std::vector<std::string>{"Scheduling float key for DSP clock in the past"}), log.Messages());
    EXPECT_EQ((std::vector<std::pair<uint64_t, float>>{{1255, 0.8f}}), keysOf());

    // A key for another kernel's node is refused.
    log.Clear();
    {
        Batch batch(*m_Graph);
        // The node was created with KernelReflection. A command that names another reflection
        // record is refused before it touches the parameter.
        batch.Add(kDSPSetFloat, DSPSetFloatCommand{node, UpdateReflection(), 0, 1.0f, 0});
    }
    Settle(*m_Graph);
    EXPECT_EQ((std::vector<std::string>{"Using incorrect DSPNode for given IAudioJob implementation."}),
        log.Messages());
}

// Destroying a node takes its connections (and their handles) with it; its job is disposed on the
// control side, which frees what the job left and says how much.
TEST_F(DSPGraphTest, DestroyedNodesReleaseConnectionsAndReportLeakedJobMemory)
{
    // The graph frees a job after disposing it, so job->disposals could not be read afterwards.
    // Both jobs count into this variable, which outlives them.
    int32_t disposed = 0;
    KernelJob* job = NewKernelJob(1);
    job->leaveAllocations = 2;
    job->disposed = &disposed;
    KernelJob* tidyJob = NewKernelJob(0);
    tidyJob->leaveAllocations = 1;
    // KernelEntry frees this job's one allocation on disposal, so it must not show up in the leak
    // message. The other job keeps its two.
    tidyJob->freeOnDispose = 1;
    tidyJob->disposed = &disposed;
    DSPHandle middle, source;
    std::vector<DSPHandle> connections;
    {
        Batch batch(*m_Graph);
        source = batch.CreateNode(tidyJob, {}, {}, {kStereo});
        DSPHandle other = batch.CreateNode(NewKernelJob(0), {}, {}, {kStereo});
        middle = batch.CreateNode(job, {1.0f}, {kStereo}, {kStereo});
        connections.push_back(batch.Connect(source, 0, middle, 0));
        // Source and other both feed input port 0 of middle.
        connections.push_back(batch.Connect(other, 0, middle, 0));
        connections.push_back(batch.Connect(middle, 0, m_Graph->GetRootNode(), 0));
    }
    // The jobs allocate while they execute, so without one mixed block there would be nothing to
    // leak.
    MixBlock(8);
    for (const DSPHandle& connection : connections)
        EXPECT_TRUE(connection.HasSlot());
    {
        Batch batch(*m_Graph);
        // All three connections touch middle, so destroying it has to release each of them. The
        // source is then destroyed with none left.
        batch.Destroy(middle);
        batch.Destroy(source);
    }
    LogCapture log;
    // Applying the commands takes the nodes out of the graph, and processing the events then
    // disposes their jobs and reports what they left behind.
    Settle(*m_Graph);
    for (const DSPHandle& connection : connections)
        EXPECT_FALSE(connection.IsValid());
    EXPECT_EQ(2, disposed);
    EXPECT_EQ((std::vector<std::string>{"2 leaked DSP node allocations"}), log.Messages());
    // The node called other is still alive but has no path to the root any more, so nothing is
    // left to run.
    EXPECT_EQ(0u, m_Graph->GetProcessingOrderSize());
    // What is left mixes silence.
    const std::vector<float> out = MixBlock(8);
    EXPECT_EQ(std::vector<float>(16, 0.0f), out);
}

TEST_F(DSPGraphTest, SampleProvidersAreCountedAttachedAndRegistered)
{
    // Compared with the count at the end instead of 0, since other providers may exist in the
    // process.
    const int32_t liveBefore = AudioSampleProvider::LiveCount();
    {
        const AudioSampleProvider::ProviderId firstId = AudioSampleProvider::Create(2, 48000);
        const AudioSampleProvider::ProviderId secondId = AudioSampleProvider::Create(2, 48000);
        AudioSampleProviderRef first(firstId);
        AudioSampleProviderRef second(secondId);
        DSPHandle node;
        {
            Batch batch(*m_Graph);
            // Slot 0 is an array that starts empty and grows by inserts. Slot 1 holds a single
            // provider.
            node = batch.CreateNode(NewKernelJob(0), {}, {}, {kStereo}, {{true, 0}, {false, 0}});
            // Insert at the end twice, then before the first; set the single slot.
            for (AudioSampleProvider* provider : {first.Get(), second.Get(), second.Get()})
            {
                // Each command hands one reference to the graph, so one is taken per command. This
                // holds for the refused commands further down as well.
                provider->Retain();
                batch.Add(kDSPSetSampleProvider,
                    DSPSetSampleProviderCommand{node, provider, 0, provider == first.Get() ? -1 : 0, true, true});
            }
            first->Retain();
            batch.Add(kDSPSetSampleProvider, DSPSetSampleProviderCommand{node, first.Get(), 1, 0, false, false});
            // Out of range for both forms.
            second->Retain();
            batch.Add(kDSPSetSampleProvider, DSPSetSampleProviderCommand{node, second.Get(), 1, 1, false, true});
            second->Retain();
            batch.Add(kDSPSetSampleProvider, DSPSetSampleProviderCommand{node, second.Get(), 0, 7, true, true});
        }
        LogCapture log;
        Settle(*m_Graph);
        EXPECT_EQ((std::vector<std::string>{"Trying to set provider at index 1 in array of size 1",
                      "Trying to insert provider at index 7 in array of size 3"}),
            log.Messages());
        // The reference is read before further commands are applied. Later checks fetch the node
        // again through its index.
        const DSPNode& record = m_Graph->GetNodes()[node.Index()];
        ASSERT_EQ(3u, record.providers[0].size());
        EXPECT_EQ(second.Get(), record.providers[0][0]);
        EXPECT_EQ(second.Get(), record.providers[0][1]);
        EXPECT_EQ(first.Get(), record.providers[0][2]);
        EXPECT_EQ(first.Get(), record.providers[1][0]);
        EXPECT_TRUE(first->GetConsumerAttached());
        // Counts distinct providers: second is in the array twice but registered once.
        EXPECT_EQ(2u, m_Graph->GetProviderIds().size());

        {
            Batch batch(*m_Graph);
            // With -1 as the index the whole array is emptied, all three entries at once.
            batch.Add(kDSPRemoveSampleProvider, DSPRemoveSampleProviderCommand{node, 0, -1});
        }
        Settle(*m_Graph);
        EXPECT_TRUE(m_Graph->GetNodes()[node.Index()].providers[0].empty());
        EXPECT_EQ(0u, m_Graph->GetProviderIds().size());
        EXPECT_FALSE(second->GetConsumerAttached());
        // Destroying the node drops the last slot's reference: the registry's and ours remain.
        {
            Batch batch(*m_Graph);
            batch.Destroy(node);
        }
        // The destroy must be applied here, so that the graph has given its references back before
        // the providers are removed and counted.
        Settle(*m_Graph);
        AudioSampleProvider::Remove(firstId);
        AudioSampleProvider::Remove(secondId);
    }
    // Stands outside the inner scope, so the two local references have been dropped as well.
    EXPECT_EQ(liveBefore, AudioSampleProvider::LiveCount()) << "every reference the graph took is dropped";
}

// A node reading a sample provider hears exactly what the provider hands a direct consumer of the
// same frames, block after block.
TEST_F(DSPGraphTest, ANodeReadsItsSampleProviderAsADirectConsumerWould)
{
    const AudioSampleProvider::ProviderId heardId = AudioSampleProvider::Create(2, 48000);
    const AudioSampleProvider::ProviderId directId = AudioSampleProvider::Create(2, 48000);
    {
        AudioSampleProviderRef heard(heardId);
        AudioSampleProviderRef direct(directId);
        // The graph marks its provider's consumer as attached when it applies the command. The
        // direct provider has no graph, so the test does it by hand.
        direct->SetConsumerAttached(true);
        DSPHandle node;
        {
            Batch batch(*m_Graph);
            node = batch.CreateNode(NewKernelJob(3), {}, {}, {kStereo}, {{false, 0}});
            batch.Connect(node, 0, m_Graph->GetRootNode(), 0);
            heard->Retain();
            batch.Add(kDSPSetSampleProvider, DSPSetSampleProviderCommand{node, heard.Get(), 0, 0, false, true});
        }
        // Applied before frames are queued, so both providers have a consumer attached when the
        // frames arrive.
        Settle(*m_Graph);
        std::vector<float> frames(300 * 2);
        // The samples run from -0.5 to about 0.47, so they are inside the range of audio and
        // rarely 0.
        for (size_t i = 0; i < frames.size(); ++i)
            frames[i] = float(i % 37) / 37.0f - 0.5f;
        EXPECT_EQ(300u, heard->QueueSampleFrames(frames.data(), 300));
        EXPECT_EQ(300u, direct->QueueSampleFrames(frames.data(), 300));
        double heardTotal = 0.0;
        // Six blocks ask for 384 frames while 300 were queued, so the comparison also covers reads
        // after the queue has run short.
        for (int block = 0; block < 6; ++block)
        {
            const std::vector<float> out = MixBlock(64);
            std::vector<float> expected(64 * 2);
            // The same count the kernel passes for its read: 64 frames times 2 channels, 128.
            direct->ConsumeSampleFrames(expected.data(), uint32_t(expected.size()));
            // Compared exactly and without a tolerance, because both sides should come from the
            // same reading code and nothing in the graph scales them.
            ASSERT_EQ(expected, out) << "block " << block;
            for (float sample : out)
                heardTotal += std::fabs(sample);
        }
        // Two silent outputs would also be equal, so the total proves that real samples came
        // through.
        EXPECT_GT(heardTotal, 10.0) << "the frames were heard";
        {
            Batch batch(*m_Graph);
            batch.Destroy(node);
        }
        Settle(*m_Graph);
        AudioSampleProvider::Remove(heardId);
        AudioSampleProvider::Remove(directId);
    }
}

// Node events reach every handler of their key on the control side, in order, past a handler that
// throws; disposing a graph with events still queued calls none of them.
TEST_F(DSPGraphTest, NodeEventsCallTheirHandlersOnTheControlSide)
{
    KernelJob* job = NewKernelJob(0);
    job->eventKey = 42;
    DSPHandle node;
    {
        Batch batch(*m_Graph);
        node = batch.CreateNode(job, {}, {}, {kStereo});
        batch.Connect(node, 0, m_Graph->GetRootNode(), 0);
    }
    m_Graph->AddEventHandler(42,
        reinterpret_cast<ScriptingObjectPtr>(ostrel::NewDelegate<DSPGraphScripts::NodeEventHandler, &NoteEvent<1>>()));
    // Registered between the two recording handlers, so a dispatch that stopped at the exception
    // would never reach handler 3.
    m_Graph->AddEventHandler(42,
        reinterpret_cast<ScriptingObjectPtr>(
            ostrel::NewDelegate<DSPGraphScripts::NodeEventHandler, &ThrowingHandler>()));
    m_Graph->AddEventHandler(42,
        reinterpret_cast<ScriptingObjectPtr>(ostrel::NewDelegate<DSPGraphScripts::NodeEventHandler, &NoteEvent<3>>()));
    // Listens to another key, so handler 4 must not appear among the seen events.
    m_Graph->AddEventHandler(7,
        reinterpret_cast<ScriptingObjectPtr>(ostrel::NewDelegate<DSPGraphScripts::NodeEventHandler, &NoteEvent<4>>()));
    MixBlock(32);
    MixBlock(32);
    EXPECT_TRUE(s_SeenEvents.empty()) << "nothing runs before the control side asks";
    LogCapture log;
    m_Graph->ProcessEvents(false);
    ASSERT_EQ(4u, s_SeenEvents.size());
    // The first block's event goes to handlers 1 and 3 before the second block's event is started.
    // The clocks are those of each block's first sample, 0 and 32.
    const int32_t order[] = {1, 3, 1, 3};
    const uint64_t clocks[] = {0, 0, 32, 32};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(order[i], s_SeenEvents[i].handler);
        EXPECT_EQ(clocks[i], s_SeenEvents[i].clock);
        // Context names the node that posted the event and the graph it belongs to, in the order
        // NoteEvent reads them.
        EXPECT_EQ(node.node, s_SeenEvents[i].node.node);
        EXPECT_EQ(m_GraphHandle.node, s_SeenEvents[i].graph.node);
    }
    // Two events each reached the throwing handler once.
    EXPECT_EQ(2u, log.Count()) << "the throwing handler is logged each time";

    // Two more blocks leave two events in the queue, and they are deliberately not processed
    // before the graph is disposed.
    MixBlock(32);
    MixBlock(32);
    s_SeenEvents.clear();
    log.Clear();
    m_Graph->Dispose();
    EXPECT_TRUE(s_SeenEvents.empty());
    // The graph object itself can still be queried after Dispose. TearDown deals with its handle.
    EXPECT_EQ(0u, m_Graph->GetEventHandlerCount());
    EXPECT_TRUE(log.Contains("DSPGraph ignored 2 node events while clearing."));
}

namespace
{
    // Handlers are plain functions without captures, so those that act on the graph find it here.
    // The test sets it first and clears it at the end.
    DSPGraph* s_HandlerGraph = nullptr;
    // F is a template argument, so each handler function gets a delegate bound to it at compile
    // time.
    template<void (*F)(System::IntPtr, System::IntPtr)>
    ScriptingObjectPtr NewEventHandler()
    {
        return reinterpret_cast<ScriptingObjectPtr>(ostrel::NewDelegate<DSPGraphScripts::NodeEventHandler, F>());
    }
    // Grows the handler list while ProcessEvents is walking it.
    void AddsAHandler(System::IntPtr context, System::IntPtr data)
    {
        NoteEvent<1>(context, data);
        s_HandlerGraph->AddEventHandler(42, NewEventHandler<&NoteEvent<3>>());
    }
    // Records itself first, then disposes the graph from inside its own dispatch, which also
    // clears the handlers being walked.
    void DisposesTheGraph(System::IntPtr context, System::IntPtr data)
    {
        NoteEvent<2>(context, data);
        s_HandlerGraph->Dispose();
    }
}

// Handlers that change the handlers while an event is dispatched: one added meanwhile waits for the
// next event, and once a handler disposes the graph the handlers after it are not called.
TEST_F(DSPGraphTest, HandlersMayAddOrClearHandlersWhileAnEventIsDispatched)
{
    s_HandlerGraph = m_Graph;
    KernelJob* job = NewKernelJob(0);
    job->eventKey = 42;
    {
        Batch batch(*m_Graph);
        DSPHandle node = batch.CreateNode(job, {}, {}, {kStereo});
        batch.Connect(node, 0, m_Graph->GetRootNode(), 0);
    }
    m_Graph->AddEventHandler(42, NewEventHandler<&AddsAHandler>());
    MixBlock(32);
    m_Graph->ProcessEvents(false);
    ASSERT_EQ(1u, s_SeenEvents.size()) << "the handler added during the walk is not called by it";
    // The added handler is in the list although it was not called for this event.
    EXPECT_EQ(2u, m_Graph->GetEventHandlerCount());

    // The list is now AddsAHandler, handler 3, DisposesTheGraph and a second handler 3.
    m_Graph->AddEventHandler(42, NewEventHandler<&DisposesTheGraph>());
    m_Graph->AddEventHandler(42, NewEventHandler<&NoteEvent<3>>());
    s_SeenEvents.clear();
    MixBlock(32);
    m_Graph->ProcessEvents(false);
    std::vector<int32_t> order;
    for (const SeenEvent& seen : s_SeenEvents)
        order.push_back(seen.handler);
    // AddsAHandler records 1 and appends yet another handler 3, the earlier handler 3 records
    // itself, and DisposesTheGraph records 2. Both handlers after it stay silent.
    EXPECT_EQ((std::vector<int32_t>{1, 3, 2}), order) << "nothing runs after the graph is disposed";
    EXPECT_EQ(0u, m_Graph->GetEventHandlerCount());
    s_HandlerGraph = nullptr;
}

TEST_F(DSPGraphTest, UpdateRequestsRunTheUpdateJobAndCompleteOnTheControlSide)
{
    KernelJob* job = NewKernelJob(1);
    DSPHandle node;
    {
        Batch batch(*m_Graph);
        node = batch.CreateNode(job, {1.0f}, {kStereo}, {kStereo});
    }
    Settle(*m_Graph);
    // Queues one update of target. The parameter expected is the reflection record the target's
    // kernel must have; the command is refused when the node has another. The batch is submitted
    // when the lambda returns.
    auto post = [&](JobReflectionRecord* expected, DSPHandle target) {
        DSPHandle request = m_Graph->CreateUpdateRequest(reinterpret_cast<ScriptingObjectPtr>(
            ostrel::NewDelegate<DSPGraphScripts::RequestCallback, &NoteRequest>()));
        UpdateJob* update = static_cast<UpdateJob*>(LUDEX_MALLOC(kMemAudio, sizeof(UpdateJob)));
        *update = UpdateJob{0.75f, 0, -1};
        JobFence fence;  // no job queue here; the threaded tests wait on one
        Batch batch(*m_Graph);
        batch.Add(kDSPUpdateJob, DSPUpdateJobCommand{target, request, fence, update, UpdateReflection(), expected});
        return std::make_pair(request, update);
    };
    auto [done, doneJob] = post(KernelReflection(), node);
    // Names UpdateReflection for a node made with KernelReflection, so this one has to fail.
    auto [wrong, wrongJob] = post(UpdateReflection(), node);
    LogCapture log;
    // ApplyCommands is called alone, not through Settle, to show that the job runs when commands
    // are applied while the callback waits for ProcessEvents.
    m_Graph->ApplyCommands();
    EXPECT_EQ(1, doneJob->runs);
    // The mode was set to -1 when the job was built, so this value can only come from UpdateEntry.
    EXPECT_EQ(kDSPJobModeUpdate, doneJob->mode);
    EXPECT_EQ(0.75f, job->updateValue);
    EXPECT_EQ(0, wrongJob->runs);
    EXPECT_EQ((std::vector<std::string>{"DSPNode passed to UpdateAudioJob does not match generic signature of method"}),
        log.Messages());
    EXPECT_TRUE(s_CompletedRequests.empty());
    m_Graph->ProcessEvents(false);
    // A failed request calls back too, so whoever waits for it is not left hanging. The failed
    // flag tells the two outcomes apart.
    ASSERT_EQ(2u, s_CompletedRequests.size());
    EXPECT_EQ(done.node, s_CompletedRequests[0].node);
    // The request's record, with its job data, stays available after the callback until
    // DisposeUpdateRequest is called.
    ASSERT_NE(nullptr, m_Graph->GetUpdateRequest(done));
    EXPECT_FALSE(m_Graph->GetUpdateRequest(done)->failed);
    EXPECT_EQ(doneJob, m_Graph->GetUpdateRequest(done)->jobData);
    EXPECT_TRUE(m_Graph->GetUpdateRequest(wrong)->failed);
    m_Graph->DisposeUpdateRequest(done);
    m_Graph->DisposeUpdateRequest(wrong);
    EXPECT_FALSE(done.IsValid());
}

// A clear request comes back acknowledged; the control side then destroys every node but the root.
TEST_F(DSPGraphTest, ClearingDestroysEveryNodeButTheRoot)
{
    {
        Batch batch(*m_Graph);
        batch.CreateNode(NewKernelJob(0), {}, {}, {kStereo});
        batch.CreateNode(NewKernelJob(0), {}, {}, {kStereo});
        batch.Add(kDSPRequestClear, uint32_t(0));
    }
    // Creates both nodes and takes the clear request. ProcessEvents then handles the
    // acknowledgement, and the destruction is reported by the second ApplyCommands, which is why
    // the capture starts just before it.
    m_Graph->ApplyCommands();
    m_Graph->ProcessEvents(false);
    LogCapture log;
    m_Graph->ApplyCommands();
    EXPECT_EQ((std::vector<std::string>{"Destroyed 2 DSPNodes that were not cleaned up. Memory leak may result."}),
        log.Messages());
    size_t live = 0;
    // Entries that carry the placeholder handle node are unused, so the single live one is the
    // root.
    for (const DSPNode& node : m_Graph->GetNodes())
        live += node.handleNode != GetDSPPlaceholderHandleNode();
    EXPECT_EQ(1u, live);
    EXPECT_TRUE(m_Graph->GetRootNode().IsValid());
}

TEST(DSPGraphFactoryTest, ShutdownDestroysLiveGraphsWithOneError)
{
    // Gets rid of a factory that earlier tests may have left, so the graphs made here are the only
    // ones the later Shutdown finds. Get creates a new factory on demand.
    DSPGraphFactory::Shutdown();
    DSPHandle first = DSPGraphFactory::Get().CreateGraph(2);
    DSPHandle second = DSPGraphFactory::Get().CreateGraph(1);
    EXPECT_NE(first.Index(), second.Index());
    // One graph is destroyed properly and second is left alive, which is enough to cause the error
    // at shutdown.
    DSPGraphFactory::Get().DestroyGraph(first);
    EXPECT_FALSE(first.IsValid());
    EXPECT_EQ(nullptr, DSPGraphFactory::Get().GetGraph(first));
    LogCapture log;
    DSPGraphFactory::Shutdown();
    EXPECT_FALSE(DSPGraphFactory::Exists());
    EXPECT_EQ((std::vector<std::string>{
                  "One or more DSPGraph's still exists on shutdown, destroy all graphs before program shutdown"}),
        log.Messages());
}

TEST(DSPGraphKernelMemoryTest, ScriptsFreeTheRunningKernelsMemory)
{
    // The internal calls have to be registered before one can be looked up by name.
    RegisterAllInternalCalls();
    // The result is an untyped pointer, so the cast must match the native function: a block and
    // the allocator as a 32-bit integer.
    const auto free = reinterpret_cast<void (*)(void*, int32_t)>(const_cast<void*>(ostrel_aot_resolve_icall(
        "Ludex.Collections.LowLevel.Unsafe.UnsafeUtility::Free(System.Void*,Ludex.Collections.Allocator)")));
    ASSERT_NE(nullptr, free);
    DSPAllocationRecord* list = nullptr;
    {
        // While the scope lives, DSPJobMalloc records its allocations in list, as it does for a
        // running kernel.
        DSPJobAllocationScope scope(&list);
        void* block = DSPJobMalloc(64, 16);
        DSPJobMalloc(32, 16);
        ASSERT_EQ(2u, CountDSPAllocations(list));
        // Freeing through the script call has to take the block off the kernel's list as well, so
        // the count drops from 2 to 1. Otherwise it would be freed again with the rest.
        free(block, 5);
        EXPECT_EQ(1u, CountDSPAllocations(list));
    }
    // The list outlives the scope. The 32-byte block is still on it, and the call returns how many
    // it freed.
    EXPECT_EQ(1u, FreeDSPAllocationList(list));
}
