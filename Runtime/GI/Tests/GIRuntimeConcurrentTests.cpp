// The GI runtime's threads: the "EnlightenWorker" group's rounds, and GI data written by the
// project's writer, loaded on another thread, committed and solved by the kit's worker.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Enlighten/HLRTThreadGroup.h"
#include "Runtime/GI/EnlightenRuntimeManager.h"
#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/GI/Tests/GIRuntimeTestScopes.h"
#include "Runtime/GI/Tests/GITestSupport.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Utilities/Tests/TestTempFolder.h"

namespace
{
    // Counts the units each worker took.
    struct CountingProcessor : Enlighten::ITaskProcessor
    {
        // The units form one budget that the workers share. Which worker takes which unit is left
        // to timing, so tests can rely on the total but not on the split.
        explicit CountingProcessor(int32_t units) : left(units) {}
        bool ExecuteTaskStep(int32_t workerIndex) override
        {
            // fetch_sub returns the value from before the subtraction: with 100 units, the calls
            // that see 100 down to 1 do work and the call that sees 0 is refused. A refused call
            // still subtracts, so the counter goes below zero, which is why the test is <= 0 and
            // not == 0.
            if (left.fetch_sub(1) <= 0)
                return false;
            perWorker[size_t(workerIndex)].fetch_add(1);
            return true;
        }
        // Meant to be read after Execute has returned. The slots are loaded one after another, so
        // a sum taken while workers run would mix different moments.
        int32_t Total() const
        {
            int32_t total = 0;
            for (const auto& count : perWorker)
                total += count.load();
            return total;
        }
        std::atomic<int32_t> left;
        // The slot is picked by workerIndex, so a group that runs this processor must number its
        // workers from 0 to 3.
        std::atomic<int32_t> perWorker[4] = {};
    };

    struct StopAtOnce : Enlighten::IStopCheck
    {
        bool ShouldStop() override { return true; }
    };

    // Builds one record per worker, all pointing at the same processor and stop check. The records
    // hold plain pointers, so both objects must outlive the Execute call that uses them.
    std::vector<Enlighten::TaskRecord> Tasks(Enlighten::ITaskProcessor& processor, int32_t count,
        Enlighten::IStopCheck* stop = nullptr)
    {
        std::vector<Enlighten::TaskRecord> tasks;
        for (int32_t i = 0; i < count; ++i)
            tasks.push_back(Enlighten::TaskRecord{&processor, stop, i});
        return tasks;
    }

}

TEST(HLRTThreadGroupConcurrent, RoundsRunEveryTaskAndReturnWhenAllWorkersAreDone)
{
    for (int32_t threads : {1, 3})
    {
        HLRTThreadGroup* group = HLRTThreadGroup::Create(threads);
        group->Start();
        // The second Start hits a group that is already running. With three threads the count
        // checked next must still be 3, not 6.
        group->Start();
        ASSERT_EQ(size_t(threads), group->GetWorkerCount()) << "a restart replaces the workers";
        for (int round = 0; round < 3; ++round)
        {
            // A round uses its processor up, since left ends at zero or below, so each round needs
            // a new one.
            CountingProcessor processor(100);
            std::vector<Enlighten::TaskRecord> tasks = Tasks(processor, threads);
            group->Execute(tasks.data(), "Enlighten Solvers");
            EXPECT_EQ(100, processor.Total()) << threads << " threads, round " << round;
        }
        // A stop check ends each worker's loop after its first step.
        CountingProcessor processor(100);
        StopAtOnce stop;
        std::vector<Enlighten::TaskRecord> tasks = Tasks(processor, threads, &stop);
        group->Execute(tasks.data(), "Enlighten Solvers");
        // With the stop check, each worker takes one unit and leaves: one thread makes a total of
        // 1, three threads a total of 3, and the rest of the 100 units stay untaken.
        EXPECT_EQ(threads, processor.Total());
        // Three counting rounds and the stopped one make four; a round cut short still counts.
        EXPECT_EQ(4u, group->GetExecutedRounds());
        // Stopping is kept apart from releasing so that the worker count can be read while the
        // group still exists.
        group->Stop();
        EXPECT_EQ(0u, group->GetWorkerCount()) << "the waiting workers left";
        group->Release();
    }
    // A group that was never started has no workers to wait for, and Release has to cope with
    // that.
    HLRTThreadGroup::Create(2)->Release();
}

TEST(EnlightenRuntimeConcurrent, FixtureDataIsCommittedAddedAndSolvedOnTheWorkers)
{
    // Scopes are destroyed in reverse order of declaration. The kit's allocator scope comes first
    // so that it outlasts what is made below, and the probe index scope follows the lightmap
    // settings it refers to.
    GITests::KitAllocatorScope kit;
    GITests::FileSystemScope files;
    TestTempFolder folder;
    GITests::LightmapSettingsScope lightmaps;
    GITests::ProbeSetIndexScope probes(*lightmaps.settings, 6);
    // Each pair holds the radiosity hash first and the GUID second. The files and the data store
    // go by the first, and GetSystemGUIDHash maps the second back to it.
    const Hash128 systems[2][2] = {{Hash128(11, 1), Hash128(21, 1)}, {Hash128(12, 2), Hash128(22, 2)}};
    const Hash128 probeSet(31, 3), probeGuid(41, 4);
    // The probe set starts at light probe 2 of the six, not at 0, so a lookup that ignored the
    // start index would differ from the mapping.
    probes.Index().firstProbe.push_back(HashIndexPair{probeSet, 2});
    EnlightenSceneMapping& mapping = lightmaps.settings->GetEnlightenSceneMapping();
    for (const auto& system : systems)
    {
        GIDataWriter::SystemFiles written;
        written.radiosityHash = system[0];
        written.guid = system[1];
        ASSERT_TRUE(GIDataWriter::WriteSystemFiles(folder.Path(), written));
        GITests::AddSystemWithAtlas(mapping, system[0], system[1]);
    }
    ASSERT_TRUE(GIDataWriter::WriteProbeSetFiles(folder.Path(), probeSet, probeGuid, 4));
    mapping.GetProbesets().push_back(probeSet);
    {
        // The manager lives in its own block because its destructor has to run before the live
        // count after the block is read.
        EnlightenRuntimeManager manager;
        const int32_t scene = 5;
        // The loading thread adds the scene's records while the main thread commits other scenes.
        std::thread loader([&] {
            // A failed read raises nothing on this thread. The record is simply not queued, and
            // the system count checked after the scene load shows the gap.
            for (const auto& system : systems)
            {
                RadiosityData record;
                if (GITests::ReadSystem(folder.Path(), system[0], record))
                    manager.GetDataStore().AddPendingRadiosityData(scene, record);
            }
            ProbeSetData probes;
            if (GITests::ReadProbeSet(folder.Path(), probeSet, probes))
                manager.GetDataStore().AddPendingProbeSetData(scene, probes);
        });
        // Scene 6 has nothing pending, so these 50 commits change no keys. They only compete with
        // the loader for the store and must leave the records queued for scene 5 alone.
        for (int i = 0; i < 50; ++i)
            manager.GetDataStore().CommitPending(scene + 1);
        // The join must come before OnSceneLoaded, which commits what is pending for the scene; a
        // record queued later would miss that commit.
        loader.join();

        manager.OnSceneLoaded(scene, nullptr, mapping);
        ASSERT_NE(nullptr, manager.PeekUpdateManager());
        EXPECT_EQ(2u, manager.GetSystemCount());
        EXPECT_TRUE(manager.IsSystemLoaded(systems[1][0]));
        EXPECT_TRUE(manager.IsProbeSetLoaded(probeSet));
        EXPECT_EQ(systems[0][0], manager.GetSystemGUIDHash(systems[0][1]));
        // The size is 6 * 27 = 162. It follows the six light probes of the index, not the number
        // of probe sets loaded.
        EXPECT_EQ(size_t(6 * 27), manager.GetProbeOutputBuffer().size()) << "one record a light probe";
        EXPECT_FALSE(manager.AreAllSystemsReady()) << "the atlas textures wait for their first solve";

        HLRTManager* kitManager = manager.PeekUpdateManager();
        EXPECT_TRUE(kitManager->IsWorkerRunning());
        // EnqueueUpdate leaves the solve to the kit's worker. Flushing after each one waits until
        // the worker has handled it, which makes the counts below exact.
        for (int i = 0; i < 3; ++i)
        {
            kitManager->EnqueueUpdate();
            kitManager->FlushCommands();
        }
        EXPECT_EQ(3u, kitManager->GetSolveCount());
        auto* group = static_cast<HLRTThreadGroup*>(kitManager->GetThreadGroup());
        // Three solves with two rounds each make 6.
        EXPECT_EQ(6u, group->GetExecutedRounds()) << "systems and probe sets, one round each a solve";
        EXPECT_EQ(manager.GetWorkerThreadCount(), int32_t(group->GetWorkerCount()));

        // Unchanged settings send nothing; a forced sync sends the block and the update counter.
        const uint64_t commands = kitManager->GetCommandCount();
        manager.SyncUpdateManagerProperties(false);
        EXPECT_EQ(commands, kitManager->GetCommandCount());
        manager.SyncUpdateManagerProperties(true);
        EXPECT_EQ(commands + 2, kitManager->GetCommandCount());
        // The solver's properties change when the worker takes the command, so the flush has to
        // come before they are read.
        kitManager->FlushCommands();
        EXPECT_FLOAT_EQ(0.2f, kitManager->GetSolverProperties().fourthValue);

        // A new irradiance format re-creates the kit and re-adds everything the store holds.
        const int32_t format = GetRealtimeLightmapTextureFormat();
        // Switching between 22 and 4 gives a format that differs from the current one whatever
        // that was, so the settings are sure to count as changed.
        SetRealtimeLightmapTextureFormat(format == 22 ? 4 : 22);
        EXPECT_TRUE(manager.HaveSettingsChanged());
        manager.CreateUpdateManager();
        EXPECT_FALSE(manager.HaveSettingsChanged());
        // The manager is asked for its kit again because the pointer taken earlier belonged to the
        // kit that was just replaced.
        EXPECT_NE(0u, manager.PeekUpdateManager()->GetCommandCount());
        EXPECT_EQ(2u, manager.GetSystemCount());
        // The format is global, so it is put back for the tests that run later in the process.
        SetRealtimeLightmapTextureFormat(format);

        // The scene unloads: nothing is wanted, so systems, probe sets and their data go.
        EnlightenSceneMapping empty;
        manager.OnSceneMappingChanged(scene, core::string(), empty);
        EXPECT_EQ(0u, manager.GetSystemCount());
        EXPECT_FALSE(manager.IsSystemLoaded(systems[0][0]));
        EXPECT_TRUE(manager.GetDataStore().GetRadiosityKeys().empty());
        EXPECT_TRUE(manager.GetDataStore().GetProbeSetKeys().empty());

        // The mapping still names both systems, but their records left the store when the scene
        // unloaded. A mapping alone creates no system.
        manager.OnSceneLoaded(scene, nullptr, mapping);
        EXPECT_EQ(0u, manager.GetSystemCount()) << "no data, no system";
    }
    EXPECT_EQ(0, kit.Live()) << "the runtime released every kit object";
}

TEST(EnlightenRuntimeConcurrent, UpdateSolvesOnlyWhenEnabledAndNotSuspended)
{
    GITests::FileSystemScope files;
    GITests::KitAllocatorScope kit;
    TestTempFolder folder;
    GITests::LightmapSettingsScope lightmaps;
    GIDataWriter::SystemFiles written;
    written.radiosityHash = Hash128(51, 5);
    written.guid = Hash128(61, 6);
    ASSERT_TRUE(GIDataWriter::WriteSystemFiles(folder.Path(), written));
    EnlightenSceneMapping& mapping = lightmaps.settings->GetEnlightenSceneMapping();
    GITests::AddSystemWithAtlas(mapping, written.radiosityHash, written.guid);
    {
        EnlightenRuntimeManager manager;
        manager.Update();
        EXPECT_EQ(nullptr, manager.PeekUpdateManager()) << "no scene yet";

        // A scene load suspends the runtime; its data is committed when the scene has loaded.
        manager.Suspend();
        RadiosityData record;
        ASSERT_TRUE(GITests::ReadSystem(folder.Path(), written.radiosityHash, record));
        manager.GetDataStore().AddPendingRadiosityData(3, record);
        manager.OnSceneLoaded(3, lightmaps.settings, mapping);
        ASSERT_EQ(1u, manager.GetSystemCount());
        // While suspended, Update refreshes the ready flag and returns before it counts an update,
        // so GetUpdateCount counts the updates that got past the checks.
        manager.Update();
        EXPECT_FALSE(manager.GetAllSystemsReadyFlag()) << "no solve reached the atlas yet";
        EXPECT_EQ(0u, manager.GetUpdateCount()) << "suspended: only the ready flag";

        manager.LoadSceneGIData(3, core::string(folder.Path().c_str()), mapping);
        EXPECT_FALSE(manager.IsSuspended());
        // Suspension has ended by now, which leaves this switch as the one thing holding the
        // update back.
        GITests::LightmapSettingsScope::RealtimeSupported() = false;
        manager.Update();
        EXPECT_EQ(0u, manager.GetUpdateCount()) << "realtime lightmaps unsupported";

        GITests::LightmapSettingsScope::RealtimeSupported() = true;
        manager.Update();
        EXPECT_EQ(1u, manager.GetUpdateCount());
        HLRTManager* kitManager = manager.PeekUpdateManager();
        // Outside synchronous mode Update just queues the solve, so the count is read after a
        // flush.
        kitManager->FlushCommands();
        EXPECT_EQ(1u, kitManager->GetSolveCount());
        EXPECT_FLOAT_EQ(lightmaps.settings->GetGISettings().m_BounceScale,
            kitManager->GetSolverProperties().bounceScale);

        // Synchronous mode returns once every system's counter ran out.
        manager.SetSynchronousMode(true);
        // There is no flush after this update on purpose: the solve count must already be 2 when
        // Update returns.
        manager.Update();
        EXPECT_EQ(2u, manager.GetUpdateCount());
        EXPECT_EQ(2u, kitManager->GetSolveCount()) << "solved before the update returned";
        EXPECT_TRUE(manager.AreAllSystemsReady()) << "solved and uploaded";
    }
    EXPECT_EQ(0, kit.Live());
}

namespace
{
    // Kept at namespace scope because the listener is registered as a plain function, which can
    // carry no state of its own. The test sets it to zero before the updates it counts.
    int s_ProbesChangedCalls = 0;
    void CountProbesChanged()
    {
        ++s_ProbesChangedCalls;
    }
}

// A solve that wrote a probe set's coefficients tells the engine's light-probe listeners once; an update
// that saw no new output does not.
TEST(EnlightenRuntimeConcurrent, NewProbeOutputTellsTheLightProbeListeners)
{
    GITests::FileSystemScope files;
    GITests::KitAllocatorScope kit;
    TestTempFolder folder;
    GITests::LightmapSettingsScope lightmaps;
    GITests::ProbeSetIndexScope probes(*lightmaps.settings, 4);
    const Hash128 probeSet(71, 7), probeGuid(81, 8);
    probes.Index().firstProbe.push_back(HashIndexPair{probeSet, 0});
    ASSERT_TRUE(GIDataWriter::WriteProbeSetFiles(folder.Path(), probeSet, probeGuid, 4));
    EnlightenSceneMapping& mapping = lightmaps.settings->GetEnlightenSceneMapping();
    mapping.GetProbesets().push_back(probeSet);
    // Registered before the manager exists and unregistered after it is gone, so the listener
    // covers the manager's whole life and does not reach later tests.
    GlobalCallbacks::Get().lightProbesChanged.Register(&CountProbesChanged);
    {
        EnlightenRuntimeManager manager;
        ProbeSetData data;
        ASSERT_TRUE(GITests::ReadProbeSet(folder.Path(), probeSet, data));
        manager.GetDataStore().AddPendingProbeSetData(2, data);
        manager.OnSceneLoaded(2, lightmaps.settings, mapping);
        ASSERT_TRUE(manager.IsProbeSetLoaded(probeSet));
        // Zeroed after the scene load, so a call made during loading cannot count as one caused by
        // a solve.
        s_ProbesChangedCalls = 0;

        // Synchronous mode finishes the solve inside Update, so the same call that started it can
        // see the new output and tell the listeners.
        manager.SetSynchronousMode(true);
        manager.Update();
        ASSERT_EQ(1u, manager.GetUpdateCount());
        EXPECT_EQ(1, s_ProbesChangedCalls) << "the solve wrote the probe set";
        manager.Update();
        // The second update solves again and its output is new again, so the total goes from 1 to
        // 2.
        EXPECT_EQ(2, s_ProbesChangedCalls);

        // Without probe sets a solve changes no probe.
        EnlightenSceneMapping empty;
        manager.OnSceneMappingChanged(2, core::string(), empty);
        s_ProbesChangedCalls = 0;
        manager.Update();
        // The update count still rises to 3, which shows that the listener stayed silent for lack
        // of probe output and not because the update was skipped.
        EXPECT_EQ(3u, manager.GetUpdateCount());
        EXPECT_EQ(0, s_ProbesChangedCalls);
    }
    GlobalCallbacks::Get().lightProbesChanged.Unregister(&CountProbesChanged);
    EXPECT_EQ(0, kit.Live());
}
