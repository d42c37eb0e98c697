/*
 * Drives playable graphs through the frame: player loop steps sample the clocks, run the update
 * phases and handle deferred work. Graphs sit in a playing or an idle list, and changes to these
 * arrive as queued commands, applied before a phase uses the lists. The graphs per phase and the
 * process callbacks per stage are caches built from the playing list, rebuilt when their dirty
 * flags are set. Phases 0 and 1 read the fixed clock, later ones the game clock. Pooled connection
 * records and cached behaviour method tables are kept here too.
 */
#include "Runtime/Director/Core/DirectorManager.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "Modules/Audio/Public/AudioModule.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Player/PlayerCoreLoopSteps.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Scripting/Scripting.h"

// Leaves deltaTime and unscaledDeltaTime alone, since UpdateDspClock may reset a clock whose
// deltas were just sampled. Zero in sampleRate, dspCursor and lastDspClock doubles as "not set
// yet" and makes the next UpdateDspClock take them from the audio clock.
void DirectorClock::Reset()
{
    dspDeltaTime = 0.0f;
    dspCursor = 0;
    dspCursorFraction = 0.0;
    drift = 0.0;
    gameSamplePosition = 0;
    gameSampleFraction = 0.0;
    sampleRate = 0;
    dspBufferSize = 0;
    lastDspClock = 0;
}

namespace
{
    DirectorManager* s_Manager = nullptr;

    typedef PlayerLoopCallbacks Slots;

    void StepSampleTime()
    {
        GetDirectorManager().SampleTime();
    }
    void StepFixedSampleTime()
    {
        GetDirectorManager().SampleFixedTime();
    }
    void StepFixedUpdate()
    {
        GetDirectorManager().RunPhase(0);
    }
    void StepFixedUpdatePostPhysics()
    {
        GetDirectorManager().RunPhase(1);
    }
    void StepUpdate()
    {
        GetDirectorManager().RunPhase(2);
    }
    void StepAnimationBegin()
    {
        GetDirectorManager().RunPhase(3);
    }
    void StepAnimationEnd()
    {
        GetDirectorManager().RunPhase(4);
    }
    void StepDeferredEvaluate()
    {
        // Evaluation comes first, so a flush requested while a graph evaluates is still delivered
        // in this step.
        GetDirectorManager().DeferredEvaluate();
        GetDirectorManager().FlushRequests();
    }
    void StepLateUpdate()
    {
        GetDirectorManager().RunPhase(5);
        // Phase 6 is skipped in a frame that doesn't render, so commands queued during phase 5 are
        // handled here rather than left for a later step.
        GetDirectorManager().ProcessCommands();
    }
    // Only in a frame that renders, on a device that can render now.
    void StepRenderImage()
    {
        if (!GetRenderThisFrame())
            return;
        if (!IsNullGfxDevice() && !GetGfxDevice().CanRenderInFrame())
            return;
        GetDirectorManager().RunPhase(6);
    }

    struct StepSlot
    {
        int slot;
        PlayerLoopCallback function;
    };
    // The constructor installs from this table and the destructor removes by it, so a step added
    // here is covered by both.
    const StepSlot kSteps[] = {
        {Slots::kEarlyUpdateDirectorSampleTime, &StepSampleTime},
        {Slots::kFixedUpdateDirectorFixedSampleTime, &StepFixedSampleTime},
        {Slots::kFixedUpdateDirectorFixedUpdate, &StepFixedUpdate},
        {Slots::kFixedUpdateDirectorFixedUpdatePostPhysics, &StepFixedUpdatePostPhysics},
        {Slots::kUpdateDirectorUpdate, &StepUpdate},
        {Slots::kPreLateUpdateDirectorUpdateAnimationBegin, &StepAnimationBegin},
        {Slots::kPreLateUpdateDirectorUpdateAnimationEnd, &StepAnimationEnd},
        {Slots::kPreLateUpdateDirectorDeferredEvaluate, &StepDeferredEvaluate},
        {Slots::kPostLateUpdateDirectorLateUpdate, &StepLateUpdate},
        {Slots::kPostLateUpdateDirectorRenderImage, &StepRenderImage},
    };

    // At the start and end of the engine's clean-up and once its objects are gone: the objects
    // destroyed meanwhile queue the destruction of their graphs, which happens here as no frame
    // follows to handle the commands; tables looked up since the last reset are dropped too.
    void OnEngineCleanup()
    {
        if (s_Manager == nullptr)
            return;
        s_Manager->ProcessCommands();
        s_Manager->ResetCallbackCache();
    }
    void OnTimeReset()
    {
        if (s_Manager != nullptr)
            s_Manager->ResetClocks();
    }
    void OnPlayerPause(bool paused)
    {
        if (s_Manager != nullptr)
            s_Manager->SetPlayerPaused(paused);
    }

    // Unique registration: a function already on the list is not added again.
    template<class Array, class Function>
    void RegisterOnce(Array& array, Function function)
    {
        array.Unregister(function);
        array.Register(function);
    }

    // Adds a fractional sample count to a whole position and carries the rest in fraction, which
    // stays below 1, so nothing is lost over many frames. From fraction 0.75, adding 735.5 gives
    // 735 and 1.25, carried to 736 and 0.25. The count must not be negative, as it is converted to
    // unsigned.
    void AdvanceSamples(uint64_t& position, double& fraction, double samples)
    {
        const double whole = std::floor(samples);
        position += uint64_t(whole);
        fraction += samples - whole;
        if (fraction >= 1.0)
        {
            position += 1;
            fraction -= 1.0;
        }
    }

    // Returns whether the graph's outputs or topology changed, which the main thread then handles.
    bool PrepareGraph(GraphEntry& entry, const DirectorClock& clock, bool inJob)
    {
        entry.clock = clock;
        PlayableGraph& graph = *entry.graph;
        // DSP clock graphs get the cursor that is steered towards the audio clock; the other modes
        // get the position built from game time.
        const uint64_t dsp = graph.GetTimeUpdateMode() == kDirectorUpdateDSPClock
            ? entry.clock.dspCursor
            : entry.clock.gameSamplePosition;
        graph.PrepareFramePass(kFrameUpdate, DirectorManager::GraphDeltaTime(graph, entry.clock), dsp,
            int32_t(entry.clock.sampleRate), inJob);
        return graph.HasGraphFlag(kGraphTopologyChanged);
    }

    // The job-safe graphs are cut into chunks that a few jobs claim in turn: one job per graph
    // would cost more to schedule than most graphs take to prepare, and a late worker leaves at
    // most a chunk behind.
    constexpr int kPrepareChunksPerJob = 4;

    // Shared by the jobs of one phase and kept on RunPhase's stack, so RunPhase has to sync the
    // fence before the pass goes out of scope.
    struct PreparePass
    {
        GraphEntry* entries = nullptr;
        const DirectorClock* clock = nullptr;
        JobRange chunks[kMaxJobRanges * kPrepareChunksPerJob];
        int32_t chunkCount = 0;
        std::atomic<int32_t> nextChunk{0};
        std::atomic<bool> topologyChanged{false};
    };

    // Each job claims chunks until the counter runs past chunkCount, so a quick worker takes more
    // of them. With 3 chunks and 2 jobs the counter deals out 0, 1 and 2, then 3 and 4 end the
    // jobs.
    void PrepareGraphRangesJob(void* userData, unsigned)
    {
        PreparePass& pass = *static_cast<PreparePass*>(userData);
        for (;;)
        {
            // Relaxed order is enough: the counter just hands out distinct indices, and the chunks
            // are filled in before the jobs are scheduled.
            const int32_t chunk = pass.nextChunk.fetch_add(1, std::memory_order_relaxed);
            if (chunk >= pass.chunkCount)
                return;
            const JobRange& range = pass.chunks[chunk];
            // Collected locally, so the shared flag is written at most once per chunk. The |=
            // doesn't short-circuit, so the remaining graphs are prepared even after one reports a
            // change.
            bool changed = false;
            for (int64_t i = range.start; i < range.start + range.count; ++i)
                changed |= PrepareGraph(pass.entries[i], *pass.clock, true);
            if (changed)
                pass.topologyChanged.store(true, std::memory_order_relaxed);
        }
    }
}

DirectorManager::DirectorManager()
{
    m_FlushRequests.reserve(10);
    m_DeferredEvaluations.reserve(10);
    // The version starts even and retiring adds 2, so it stays even. IsValid clears bit 0 of the
    // handle's version before comparing and could not match an odd one.
    FillHandleNodePool(kDirectorPlayableNode, 128, 2);
    for (int32_t c = 0; c < kSizeClassCount; ++c)
        m_FreeConnections[c].set_memory_label(kMemDirector);
    PlayerLoopCallbacks& table = GetPlayerLoopCallbacks();
    for (const StepSlot& step : kSteps)
        table.slots[step.slot] = step.function;
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    RegisterOnce(callbacks.willCleanupEngine, &OnEngineCleanup);
    RegisterOnce(callbacks.didDestroyNonManagerObjects, &OnEngineCleanup);
    RegisterOnce(callbacks.didCleanupEngine, &OnEngineCleanup);
    RegisterOnce(callbacks.timeReset, &OnTimeReset);
    RegisterOnce(callbacks.playerPause, &OnPlayerPause);
}

DirectorManager::~DirectorManager()
{
    PlayerLoopCallbacks& table = GetPlayerLoopCallbacks();
    // A slot that holds another function by now is left as it is.
    for (const StepSlot& step : kSteps)
        if (table.slots[step.slot] == step.function)
            table.slots[step.slot] = nullptr;
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.willCleanupEngine.Unregister(&OnEngineCleanup);
    callbacks.didDestroyNonManagerObjects.Unregister(&OnEngineCleanup);
    callbacks.didCleanupEngine.Unregister(&OnEngineCleanup);
    callbacks.timeReset.Unregister(&OnTimeReset);
    callbacks.playerPause.Unregister(&OnPlayerPause);
    for (dynamic_array<PlayableConnections*>& list : m_FreeConnections)
        for (PlayableConnections* record : list)
            FreeConnections(record);
}

// The first call creates the manager, and with it installs the player loop steps and the global
// callbacks. Code that must not cause this uses GetDirectorManagerIfExists.
DirectorManager& GetDirectorManager()
{
    if (s_Manager == nullptr)
        s_Manager = LUDEX_NEW(DirectorManager, kMemDirector)();
    return *s_Manager;
}

DirectorManager* GetDirectorManagerIfExists()
{
    return s_Manager;
}

void DestroyDirectorManager()
{
    DirectorManager* manager = s_Manager;
    // Cleared before the delete, so a global callback that fires while the destructor runs finds
    // null and returns.
    s_Manager = nullptr;
    LUDEX_DELETE(manager, kMemDirector);
}

// ---- Graph lists

void DirectorManager::LinkIdle(PlayableGraph* graph)
{
    // The links are overwritten, so the graph must be on neither list when it gets here;
    // HandleCommand unlinks it first.
    graph->m_ListPrev = nullptr;
    graph->m_ListNext = m_IdleGraphs;
    if (m_IdleGraphs != nullptr)
        m_IdleGraphs->m_ListPrev = graph;
    m_IdleGraphs = graph;
    graph->m_InPlayingList = false;
}

// Inserting at the head makes the playing list run from the latest played graph to the earliest,
// and the lists per phase take over that order. The dirty flags are not touched here;
// ProcessCommands sets them from HandleCommand's result.
void DirectorManager::LinkPlaying(PlayableGraph* graph)
{
    graph->m_ListPrev = nullptr;
    graph->m_ListNext = m_PlayingGraphs;
    if (m_PlayingGraphs != nullptr)
        m_PlayingGraphs->m_ListPrev = graph;
    m_PlayingGraphs = graph;
    graph->m_InPlayingList = true;
}

// m_InPlayingList tells which head may need moving. A graph on neither list has no neighbours and
// is not the head, so unlinking it changes nothing, which lets commands unlink without asking
// first.
void DirectorManager::Unlink(PlayableGraph* graph)
{
    PlayableGraph*& head = graph->m_InPlayingList ? m_PlayingGraphs : m_IdleGraphs;
    if (graph->m_ListPrev != nullptr)
        graph->m_ListPrev->m_ListNext = graph->m_ListNext;
    else if (head == graph)
        head = graph->m_ListNext;
    if (graph->m_ListNext != nullptr)
        graph->m_ListNext->m_ListPrev = graph->m_ListPrev;
    graph->m_ListPrev = graph->m_ListNext = nullptr;
    graph->m_InPlayingList = false;
}

bool DirectorManager::IsPlayingListed(const PlayableGraph* graph) const
{
    for (PlayableGraph* g = m_PlayingGraphs; g != nullptr; g = g->m_ListNext)
        if (g == graph)
            return true;
    return false;
}

// ---- Commands

void DirectorManager::QueueCommand(int32_t command, HPlayableGraph graph)
{
    // The command holds a handle, not a pointer, so a graph destroyed before its turn resolves to
    // null and the command is dropped. The lock guards against a queue swap in ProcessCommands.
    std::lock_guard<std::mutex> lock(m_CommandLock);
    m_Commands.push_back(GraphCommand{graph, command});
}

// Returns whether the cached graph lists and stage callbacks have to be rebuilt, not whether the
// command succeeded.
bool DirectorManager::HandleCommand(const GraphCommand& command)
{
    PlayableGraph* graph = command.graph.Resolve();
    if (graph == nullptr)
        return false;
    graph->AdvanceFrameId();
    switch (command.command)
    {
        case kGraphCommandPlay:
            Unlink(graph);
            graph->PrepareFramePass(kPlayNotify, 0.0, 0, 0, false);
            // Advanced again after the notification pass, so the graph's next frame pass doesn't
            // share an id with it.
            graph->AdvanceFrameId();
            LinkPlaying(graph);
            return true;
        case kGraphCommandStop:
            Unlink(graph);
            graph->PrepareFramePass(kStopNotify, 0.0, 0, 0, false);
            graph->DeliverNotifications();
            LinkIdle(graph);
            return true;
        case kGraphCommandDestroy:
            // The order matters: the graph leaves its list before anything is torn down, and its
            // notifications go out while its contents still exist.
            Unlink(graph);
            graph->PrepareFramePass(kDestroyNotify, 0.0, 0, 0, false);
            graph->DeliverNotifications();
            graph->DestroyContents();
            LUDEX_DELETE(graph, kMemDirector);
            // The cached lists still hold pointers to the deleted graph, so they must be marked
            // for a rebuild.
            return true;
        case kGraphCommandRecomputeJobSafety:
        {
            const bool before = graph->HasGraphFlag(kGraphJobSafe);
            const bool after = graph->ComputeJobSafe();
            graph->SetGraphFlag(kGraphJobSafe, after);
            // Job safety decides between the job list and the main thread list, so only an actual
            // change calls for a rebuild.
            return before != after;
        }
        case kGraphCommandClearJobSafety: graph->SetGraphFlag(kGraphJobSafe, false); return true;
        case kGraphCommandFlushDestructions: graph->FlushDestructions(); return false;
        default: return false;
    }
}

void DirectorManager::ProcessCommands()
{
    // Handling a command can lead back here, for instance through a delivered notification. The
    // inner call returns at once, and the outer loop picks up what was queued in its next pass.
    if (m_ProcessingCommands)
        return;
    m_ProcessingCommands = true;
    bool changed = false;
    dynamic_array<GraphCommand> batch(kMemDirector);
    // Commands may queue further commands, so several batches are taken. The limit keeps commands
    // that go on queuing others from holding up the frame; what remains waits for the next call.
    for (int pass = 0; pass < kMaxCommandPasses; ++pass)
    {
        {
            std::lock_guard<std::mutex> lock(m_CommandLock);
            // Swapping with the empty batch keeps the lock short and frees it before the commands
            // run. A handler that queues a command would otherwise block on the mutex its own
            // thread holds.
            batch.swap(m_Commands);
        }
        if (batch.empty())
            break;
        for (const GraphCommand& command : batch)
            changed |= HandleCommand(command);
        batch.clear();
    }
    if (changed)
    {
        m_GraphListsDirty = true;
        m_StageCallbacksDirty = true;
    }
    m_ProcessingCommands = false;
}

// ---- Clocks

double DirectorManager::GraphDeltaTime(const PlayableGraph& graph, const DirectorClock& clock)
{
    switch (graph.GetTimeUpdateMode())
    {
        case kDirectorUpdateGameTime: return clock.deltaTime;
        case kDirectorUpdateUnscaledGameTime: return clock.unscaledDeltaTime;
        case kDirectorUpdateDSPClock: return clock.dspDeltaTime;
        // In the other modes a frame pass runs without moving time on.
        default: return 0.0;
    }
}

void DirectorManager::ResetClocks()
{
    // Reset keeps the sampled deltas, so this flag is what makes the next SampleTime report no
    // elapsed game time.
    m_ZeroNextDelta = true;
    m_GameClock.Reset();
    m_FixedClock.Reset();
}

namespace
{
    // The audio module's clock, while the module has its manager.
    struct AudioModuleClockSource : DirectorAudioClockSource
    {
        // A negative value would turn into a huge unsigned one, so it is raised to 0, which stands
        // for "not known yet" in the clock.
        uint32_t GetSampleRate() override { return uint32_t(std::max(GetAudioModule().GetOutputSampleRate(), 0)); }
        uint32_t GetDSPBufferSize() override { return uint32_t(std::max(GetAudioModule().GetDSPBufferSize(), 0)); }
        uint64_t GetDSPClock() override { return GetAudioModule().GetDSPClock(); }
    };
}

// Moves two positions on by the unscaled delta, which must be sampled beforehand:
// gameSamplePosition, which jumps to the audio clock when it strays too far, and dspCursor, which
// is steered towards it gradually. A source set in m_AudioClock goes before the audio module; with
// neither, the clock is reset and DSP graphs get a delta of 0.
void DirectorManager::UpdateDspClock(DirectorClock& clock)
{
    static AudioModuleClockSource s_ModuleClock;
    DirectorAudioClockSource* audio = m_AudioClock;
    if (audio == nullptr && GetAudioModule().IsManagerAvailable())
        audio = &s_ModuleClock;
    if (audio == nullptr)
    {
        clock.Reset();
        return;
    }
    // Rate and buffer size are kept once read, so a change of the audio output shows up only after
    // the clock is reset.
    if (clock.sampleRate == 0)
    {
        clock.sampleRate = audio->GetSampleRate();
        clock.dspBufferSize = audio->GetDSPBufferSize();
    }
    const uint64_t d = audio->GetDSPClock();
    if (clock.lastDspClock == 0)
        clock.lastDspClock = d;
    double samples = double(clock.sampleRate) * double(clock.unscaledDeltaTime);
    AdvanceSamples(clock.gameSamplePosition, clock.gameSampleFraction, samples);
    // The unsigned difference is read as signed, so a position behind the clock works too: 900
    // against 1000 gives -100 and a distance of 100. With a buffer of 1024 samples the position
    // jumps once it is more than 2048 away.
    const double distance = std::fabs(double(int64_t(clock.gameSamplePosition - d)));
    if (distance > 2.0 * clock.dspBufferSize)
    {
        clock.gameSamplePosition = d;
        clock.gameSampleFraction = 0.0;
    }
    // A cursor not yet set starts at the audio clock and doesn't advance this time, so the DSP
    // delta comes out as 0.
    if (clock.dspCursor == 0)
    {
        clock.dspCursor = d;
        clock.dspCursorFraction = 0.0;
        clock.drift = 0.0;
        samples = 0.0;
    }
    // Drift is measured only when the audio clock has moved since the last sample, and averaged to
    // smooth out its steps: an old drift of 400 and a new difference of 800 give 600. A positive
    // value means the cursor lags behind.
    if (d != clock.lastDspClock)
        clock.drift = 0.5 * clock.drift + 0.5 * double(int32_t(uint32_t(d - clock.dspCursor)));
    // Drift within half a buffer is tolerated. Beyond that the correction is spread over time:
    // with a drift of 1000, a buffer of 1024 and a delta of 0.02 s it adds 10 samples.
    const double correction = std::fabs(clock.drift) > clock.dspBufferSize / 2.0
        ? clock.drift * clock.unscaledDeltaTime * 0.5
        : 0.0;
    // With a strongly negative drift the cursor stands still instead of running backwards, and
    // AdvanceSamples gets no negative count.
    const double advance = std::max(samples + correction, 0.0);
    AdvanceSamples(clock.dspCursor, clock.dspCursorFraction, advance);
    // Derived from the corrected advance, so the time given to DSP graphs matches the movement of
    // the cursor.
    clock.dspDeltaTime = clock.sampleRate != 0 ? float(advance / clock.sampleRate) : 0.0f;
    clock.lastDspClock = d;
}

void DirectorManager::AdvancePhaseFrameIds(int32_t first, int32_t last)
{
    // The lists hold plain pointers, and a destroy command handled since the last rebuild may have
    // deleted one of the graphs, so outdated lists must not be walked.
    if (m_GraphListsDirty)
        RebuildGraphLists();
    for (int32_t phase = first; phase <= last; ++phase)
    {
        for (GraphEntry& entry : m_JobGraphs[phase])
            entry.graph->AdvanceFrameId();
        for (GraphEntry& entry : m_MainGraphs[phase])
            entry.graph->AdvanceFrameId();
    }
}

void DirectorManager::SampleTime()
{
    // Done ahead of the frame's phases, so the pool is topped up here instead of by single
    // allocations in the middle of them.
    RefillConnectionPool();
    // A source set on the manager goes before the engine's. With neither, the deltas keep their
    // former values.
    if (m_TimeSource != nullptr)
    {
        m_GameClock.deltaTime = m_TimeSource->GetDeltaTime();
        m_GameClock.unscaledDeltaTime = m_TimeSource->GetUnscaledDeltaTime();
    }
    else if (const ITimeSource& time = GetTimeSource(); time.IsRegistered())
    {
        m_GameClock.deltaTime = time.GetDeltaTime();
        m_GameClock.unscaledDeltaTime = time.GetUnscaledDeltaTime();
    }
    UpdateDspClock(m_GameClock);
    // Has to follow UpdateDspClock, which needs the real delta. After ResetClocks the DSP cursor
    // is unset, so the DSP delta is already 0 in this call.
    if (m_ZeroNextDelta)
    {
        m_GameClock.deltaTime = 0.0f;
        m_GameClock.unscaledDeltaTime = 0.0f;
        m_ZeroNextDelta = false;
    }
    // Phases 0 and 1 are left to SampleFixedTime, as fixed steps may run several times in a frame
    // or not at all.
    AdvancePhaseFrameIds(2, 6);
}

void DirectorManager::SampleFixedTime()
{
    if (m_TimeSource != nullptr)
    {
        m_FixedClock.deltaTime = m_TimeSource->GetFixedDeltaTime();
        m_FixedClock.unscaledDeltaTime = m_TimeSource->GetFixedUnscaledDeltaTime();
    }
    else if (const ITimeSource& time = GetTimeSource(); time.IsRegistered())
    {
        m_FixedClock.deltaTime = time.GetFixedDeltaTime();
        m_FixedClock.unscaledDeltaTime = time.GetFixedUnscaledDeltaTime();
    }
    AdvancePhaseFrameIds(0, 1);
}

void DirectorManager::RebuildGraphLists()
{
    for (int32_t phase = 0; phase < kPhaseCount; ++phase)
    {
        m_JobGraphs[phase].clear();
        m_MainGraphs[phase].clear();
    }
    for (PlayableGraph* g = m_PlayingGraphs; g != nullptr; g = g->m_ListNext)
    {
        dynamic_array<GraphEntry>* lists = g->HasGraphFlag(kGraphJobSafe) ? m_JobGraphs : m_MainGraphs;
        // GetUpdatePhase is used as an index unchecked, so it must lie below kPhaseCount. The
        // clock in the entry is a placeholder that PrepareGraph overwrites before use.
        lists[g->GetUpdatePhase()].push_back(GraphEntry{DirectorClock(), g});
    }
    m_GraphListsDirty = false;
}

// Groups the outputs by stage and function, so RunPhase calls a function once with all its
// outputs: two outputs that name the same function for a stage share one entry.
void DirectorManager::RebuildStageCallbacks()
{
    for (dynamic_array<StageCallback>& stage : m_StageCallbacks)
        stage.clear();
    dynamic_array<PlayableProcessCallback> callbacks(kMemDirector);
    for (PlayableGraph* g = m_PlayingGraphs; g != nullptr; g = g->m_ListNext)
    {
        // A graph with a cycle adds no callbacks, so its outputs are not processed.
        if (g->CheckCycles())
            continue;
        for (PlayableOutput* o = g->FirstOutput(); o != nullptr; o = PlayableGraph::NextOutput(o))
        {
            callbacks.clear();
            o->CollectProcessCallbacks(callbacks);
            for (const PlayableProcessCallback& c : callbacks)
            {
                // Drops stages that would index past the array and null functions, so RunPhase can
                // call the entries without checking them.
                if (c.stage < 0 || c.stage >= kPhaseCount || c.function == nullptr)
                    continue;
                dynamic_array<StageCallback>& stage = m_StageCallbacks[c.stage];
                StageCallback* entry = nullptr;
                for (StageCallback& existing : stage)
                    if (existing.function == c.function)
                        entry = &existing;
                if (entry == nullptr)
                {
                    stage.push_back(StageCallback{c.function, dynamic_array<PlayableOutput*>(kMemDynamicArray)});
                    // Taken after push_back, since growing the array may move its elements.
                    entry = &stage.back();
                }
                entry->outputs.push_back(o);
            }
        }
    }
    m_StageCallbacksDirty = false;
}

// The steps build on each other: commands settle which graphs play, the frame passes prepare them,
// changed graphs get their outputs post-processed, and only then do the stage's callbacks process
// the outputs.
void DirectorManager::RunPhase(int32_t phase)
{
    if (phase < 0 || phase >= kPhaseCount)
        return;
    // Has to come before the lists are used, so that graphs played, stopped or destroyed since the
    // last step are taken into account.
    ProcessCommands();
    if (m_GraphListsDirty)
        RebuildGraphLists();
    const DirectorClock& clock = phase <= 1 ? m_FixedClock : m_GameClock;

    dynamic_array<GraphEntry>& jobGraphs = m_JobGraphs[phase];
    dynamic_array<GraphEntry>& mainGraphs = m_MainGraphs[phase];
    // Only a graph whose outputs or topology changed has work below; the jobs report whether any
    // did, so an unchanged crowd of graphs is not visited again on the main thread.
    bool topologyChanged = false;
    if (!jobGraphs.empty())
    {
        const int n = int(jobGraphs.size());
        if (JobQueueExists() && n > 1)
        {
            PreparePass pass;
            pass.entries = jobGraphs.data();
            pass.clock = &clock;
            // Ranges of about sqrt(n) graphs, each cut into a few chunks.
            const int minimum = int(std::sqrt(float(n)) + 0.99999994f);
            const int jobCount = CalculateJobCount(n, minimum);
            // Small batches get fewer chunks than four per job. With 90 graphs the minimum is 10
            // and the second bound 90 / 2 = 45, so 8 jobs would ask for 32 chunks and 16 jobs for
            // 45 instead of 64.
            pass.chunkCount = ConfigureJobRanges(pass.chunks, n,
                std::min(jobCount * kPrepareChunksPerJob,
                    std::max(1, n / std::max(1, minimum / kPrepareChunksPerJob))));
            JobFence fence;
            // More jobs than chunks would leave some with nothing to claim.
            ScheduleJobForEach(fence, &PrepareGraphRangesJob, &pass, std::min(jobCount, pass.chunkCount));
            SyncFence(fence);
            // The fence has already ordered the jobs' writes before this point, so a relaxed load
            // sees them.
            topologyChanged = pass.topologyChanged.load(std::memory_order_relaxed);
        }
        else
        {
            // No workers (tools, tests) or a single graph: the same passes, one after another.
            for (GraphEntry& entry : jobGraphs)
                topologyChanged |= PrepareGraph(entry, clock, true);
        }
    }
    // Main-thread graphs may run scripts, which can change any graph.
    for (GraphEntry& entry : mainGraphs)
    {
        PrepareGraph(entry, clock, false);
        // Set regardless of what PrepareGraph returns, as that speaks for this graph alone and not
        // for others its scripts may have changed.
        topologyChanged = true;
    }
    if (topologyChanged)
    {
        for (dynamic_array<GraphEntry>* list : {&jobGraphs, &mainGraphs})
        {
            for (GraphEntry& entry : *list)
            {
                PlayableGraph& graph = *entry.graph;
                if (!graph.HasGraphFlag(kGraphTopologyChanged))
                    continue;
                if (graph.HasGraphFlag(kGraphOutputsChanged))
                    m_StageCallbacksDirty = true;
                if (!graph.CheckCycles())
                    graph.PostProcessOutputs();
            }
        }
    }
    // Comes after the passes, because both the commands and the graphs prepared in this phase can
    // make the callbacks outdated.
    if (m_StageCallbacksDirty)
        RebuildStageCallbacks();
    for (StageCallback& callback : m_StageCallbacks[phase])
        callback.function(callback.outputs.data(), callback.outputs.size());
}

void DirectorManager::RequestDeferredEvaluation(HPlayableGraph graph)
{
    // The flag lets DeferredEvaluate skip a request that was cleared in the meantime, and the
    // handle lets it skip a graph that was destroyed.
    if (PlayableGraph* g = graph.Resolve())
        g->SetGraphFlag(kGraphEvaluateRequested, true);
    m_DeferredEvaluations.push_back(graph);
}

void DirectorManager::RequestFlush(HPlayableGraph graph)
{
    m_FlushRequests.push_back(graph);
}

void DirectorManager::DeferredEvaluate()
{
    for (const HPlayableGraph& handle : m_DeferredEvaluations)
    {
        PlayableGraph* graph = handle.Resolve();
        if (graph == nullptr || !graph->HasGraphFlag(kGraphEvaluateRequested))
            continue;
        const uint64_t dsp = graph->GetTimeUpdateMode() == kDirectorUpdateDSPClock
            ? m_GameClock.dspCursor
            : m_GameClock.gameSamplePosition;
        // The delta is 0, so a deferred evaluation passes no extra time to the graph.
        graph->Evaluate(0.0, dsp, int32_t(m_GameClock.sampleRate));
    }
    m_DeferredEvaluations.clear();
    // Commands queued by the evaluations take effect before FlushRequests resolves its handles.
    ProcessCommands();
}

void DirectorManager::FlushRequests()
{
    for (const HPlayableGraph& handle : m_FlushRequests)
        if (PlayableGraph* graph = handle.Resolve())
            graph->DeliverNotifications();
    m_FlushRequests.clear();
    ProcessCommands();
}

void DirectorManager::SetPlayerPaused(bool paused)
{
    m_PlayerPaused = paused;
    for (PlayableGraph* g = m_PlayingGraphs; g != nullptr; g = g->m_ListNext)
        for (Playable* p = g->FirstPlayable(); p != nullptr; p = PlayableGraph::NextPlayable(p))
            p->OnPlayerPause(paused);
    // Time spent paused must not reach the graphs as one large step, so the next delta is zeroed
    // and the audio positions start anew.
    if (!paused)
        ResetClocks();
}

// ---- Connection pool

PlayableConnections* DirectorManager::MakeConnections(int32_t sizeClass)
{
    PlayableConnections* record = LUDEX_NEW(PlayableConnections, kMemDynamicArray)();
    record->sizeClass = sizeClass;
    // Each size class doubles the room: class 0 reserves 4 inputs and 4 outputs, class 3 reserves
    // 32 of each.
    record->inputs.reserve(size_t(4) << sizeClass);
    record->outputs.reserve(size_t(4) << sizeClass);
    return record;
}

void DirectorManager::FreeConnections(PlayableConnections* record)
{
    LUDEX_DELETE(record, kMemDynamicArray);
}

PlayableConnections* DirectorManager::AcquireConnections(int32_t sizeClass)
{
    PlayableConnections* record = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_PoolLock);
        dynamic_array<PlayableConnections*>& list = m_FreeConnections[sizeClass];
        if (!list.empty())
        {
            record = list.back();
            list.pop_back();
        }
    }
    // A new record is made outside the lock, so the allocation doesn't hold up other threads.
    // Running short also asks for a refill at the next SampleTime.
    if (record == nullptr)
    {
        record = MakeConnections(sizeClass);
        m_Created[sizeClass].fetch_add(1);
        int32_t expected = 0;
        m_RefillRequested.compare_exchange_strong(expected, 1);
    }
    m_Outstanding[sizeClass].fetch_add(1);
    // Records return to the pool with their old contents, so they are emptied here before they are
    // handed out.
    record->inputs.clear();
    record->outputs.clear();
    return record;
}

void DirectorManager::ReleaseConnections(PlayableConnections* record)
{
    if (record == nullptr)
        return;
    // The size class stays with the record and names the list it returns to. Null is accepted
    // above and ignored.
    m_Outstanding[record->sizeClass].fetch_sub(1);
    std::lock_guard<std::mutex> lock(m_PoolLock);
    m_FreeConnections[record->sizeClass].push_back(record);
}

// The caller must go on with the returned record. Below the top class the old one is back in the
// pool and may already be in use elsewhere; in the top class the same record comes back with its
// capacity doubled.
PlayableConnections* DirectorManager::GrowConnections(PlayableConnections* record)
{
    if (record->sizeClass >= kSizeClassCount - 1)
    {
        record->inputs.reserve(record->inputs.capacity() * 2);
        record->outputs.reserve(record->outputs.capacity() * 2);
        return record;
    }
    PlayableConnections* grown = AcquireConnections(record->sizeClass + 1);
    grown->inputs.assign(record->inputs.begin(), record->inputs.end());
    grown->outputs.assign(record->outputs.begin(), record->outputs.end());
    // Released only after both arrays are copied, since another thread may acquire and clear it
    // right away.
    ReleaseConnections(record);
    return grown;
}

void DirectorManager::RefillConnectionPool()
{
    if (m_RefillRequested.load() == 0)
        return;
    for (int32_t c = 0; c < kSizeClassCount; ++c)
    {
        const int32_t created = m_Created[c].load();
        if (created == 0)
            continue;
        {
            std::lock_guard<std::mutex> lock(m_PoolLock);
            if (!m_FreeConnections[c].empty())
                continue;
        }
        // Only a class that ran empty grows, in proportion to what it has created so far: 20
        // records and a factor of 0.5 would add 10. These count as created too, so a later refill
        // adds more.
        const int32_t count = int32_t(m_GrowthFactor * float(created));
        for (int32_t i = 0; i < count; ++i)
        {
            PlayableConnections* record = MakeConnections(c);
            // Locked per record, so other threads can use the pool while the next one is
            // allocated.
            std::lock_guard<std::mutex> lock(m_PoolLock);
            m_FreeConnections[c].push_back(record);
        }
        m_Created[c].fetch_add(count);
    }
    m_RefillRequested.store(0);
}

// ---- Behaviour callbacks

namespace
{
    // In PlayableCallback order.
    const char* const kBehaviourCallbackNames[kCallbackCount] = {"PrepareData", "PrepareFrame", "ProcessFrame",
        "OnPlayableDestroy", "OnPlayableCreate", "OnBehaviourDelay", "OnBehaviourPlay", "OnBehaviourPause",
        "OnGraphStart", "OnGraphStop"};
}

int16_t DirectorManager::GetCallbackTableIndex(ScriptingClassPtr klass)
{
    if (klass == nullptr)
        return -1;
    for (const CachedCallbackIndex& entry : m_CallbackCache)
        if (entry.klass == klass)
            return entry.index;
    // The empty methods of PlayableBehaviour itself never count.
    ScriptingClassPtr stop = Scripting::FindClassInAssembly("LudexEngine.CoreModule.dll", "LudexEngine.Playables",
        "PlayableBehaviour");
    // If the class doesn't derive from PlayableBehaviour, the search ends at the root of its
    // hierarchy instead. A class that is itself the stop class has nothing below it and gets no
    // methods.
    if (stop == nullptr || !ScriptingApi::ClassHasAncestor(klass, stop))
    {
        stop = klass;
        while (ScriptingClassPtr parent = ScriptingApi::ClassParent(stop))
            stop = parent;
    }
    BehaviourCallbacks table;
    bool any = false;
    for (int32_t i = 0; i < kCallbackCount; ++i)
    {
        table.methods[i] = klass == stop
            ? nullptr
            : Scripting::FindMethodBelowClass(kBehaviourCallbackNames[i], klass, stop);
        any |= table.methods[i] != nullptr;
    }
    int16_t index = -1;
    if (any)
    {
        m_CallbackTables.push_back(table);
        // The low two bits hold the cache generation and the rest the table's position plus one,
        // so a valid index is never 0. The first table in generation 1 gets 1 | (1 << 2) = 5.
        index = int16_t(m_CacheGeneration | (int32_t(m_CallbackTables.size()) << 2));
    }
    // A class without callbacks is cached as well, with -1, so its methods are not searched by
    // name again.
    m_CallbackCache.push_back(CachedCallbackIndex{klass, index});
    return index;
}

const BehaviourCallbacks& DirectorManager::GetCallbackTable(int16_t index) const
{
    // An index of another generation belongs to tables that were dropped, so it yields the empty
    // table. In generation 1, index 5 passes and leads to position (5 >> 2) - 1 = 0.
    if (index <= 0 || (index & 3) != m_CacheGeneration)
        return m_EmptyCallbacks;
    const int32_t position = (index >> 2) - 1;
    if (position < 0 || size_t(position) >= m_CallbackTables.size())
        return m_EmptyCallbacks;
    // The reference points into the array, so it must not be kept across a call that adds a table
    // or resets the cache.
    return m_CallbackTables[position];
}

void DirectorManager::ResetCallbackCache()
{
    m_CallbackCache.clear_dealloc();
    m_CallbackTables.clear_dealloc();
    // An index handed out just before the reset now fails the check in GetCallbackTable. The mask
    // keeps the generation within its two bits, so 3 is followed by 0.
    m_CacheGeneration = uint8_t((m_CacheGeneration + 1) & 3);
}
