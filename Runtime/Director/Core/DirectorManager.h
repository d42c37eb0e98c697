// The process-wide owner of what playable graphs share: the connection-record pool, the queue of
// graph commands, the playing graphs per player-loop phase, the clocks, and the ten player-loop
// steps that drive evaluation.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "Runtime/Director/Core/PlayableGraph.h"

enum GraphCommandType
{
    kGraphCommandPlay = 0,
    kGraphCommandStop = 1,
    kGraphCommandDestroy = 2,
    kGraphCommandRecomputeJobSafety = 3,
    kGraphCommandClearJobSafety = 4,
    kGraphCommandFlushDestructions = 5,
};

struct DirectorClock
{
    float deltaTime = 0.0f;
    float unscaledDeltaTime = 0.0f;
    float dspDeltaTime = 0.0f;
    uint64_t dspCursor = 0;
    double dspCursorFraction = 0.0;
    double drift = 0.0;
    uint64_t gameSamplePosition = 0;
    double gameSampleFraction = 0.0;
    uint32_t sampleRate = 0;
    uint32_t dspBufferSize = 0;
    uint64_t lastDspClock = 0;

    // Zeroes everything from dspDeltaTime on.
    void Reset();
};

// The audio clock a DSP-clock graph follows: the audio module's unless a test installs one; without
// either the DSP part of the clock stays zero.
struct DirectorAudioClockSource
{
    virtual ~DirectorAudioClockSource() {}
    virtual uint32_t GetSampleRate() = 0;
    virtual uint32_t GetDSPBufferSize() = 0;
    virtual uint64_t GetDSPClock() = 0;
};

// Frame and fixed-step deltas; the game's time manager unless a test installs its own.
struct DirectorTimeSource
{
    virtual ~DirectorTimeSource() {}
    virtual float GetDeltaTime() = 0;
    virtual float GetUnscaledDeltaTime() = 0;
    virtual float GetFixedDeltaTime() = 0;
    virtual float GetFixedUnscaledDeltaTime() = 0;
};

// The behaviour callbacks of one managed class, in PlayableCallback order (null = not implemented).
struct BehaviourCallbacks
{
    ScriptingMethodPtr methods[kCallbackCount] = {};
};

struct GraphEntry
{
    DirectorClock clock;
    PlayableGraph* graph;
};

struct StageCallback
{
    PlayableOutputProcessFunction function;
    dynamic_array<PlayableOutput*> outputs;
};

class DirectorManager
{
public:
    enum
    {
        kPhaseCount = 7,
        kMaxCommandPasses = 10,
        kSizeClassCount = 5,
    };

    DirectorManager();
    ~DirectorManager();
    DirectorManager(const DirectorManager&) = delete;
    DirectorManager& operator=(const DirectorManager&) = delete;

    // Callable from any thread.
    void QueueCommand(int32_t command, HPlayableGraph graph);
    void ProcessCommands();

    // The ten player-loop steps.
    void SampleTime();
    void SampleFixedTime();
    void RunPhase(int32_t phase);
    void DeferredEvaluate();
    void FlushRequests();

    void RequestDeferredEvaluation(HPlayableGraph graph);
    void RequestFlush(HPlayableGraph graph);
    void SetPlayerPaused(bool paused);
    void ResetClocks();
    // Forgets every callback table; indices cached in playables then resolve to the empty table.
    void ResetCallbackCache();
    uint8_t GetCacheGeneration() const { return m_CacheGeneration; }
    // The callback-table index of a behaviour class: -1 when it implements none of the callbacks.
    int16_t GetCallbackTableIndex(ScriptingClassPtr klass);
    // The table of an index; the empty table for a stale or invalid index.
    const BehaviourCallbacks& GetCallbackTable(int16_t index) const;

    // Connection records come in five size classes: room for 4 << c inputs and outputs.
    PlayableConnections* AcquireConnections(int32_t sizeClass);
    void ReleaseConnections(PlayableConnections* record);
    PlayableConnections* GrowConnections(PlayableConnections* record);
    int32_t GetCreatedConnections(int32_t sizeClass) const { return m_Created[sizeClass].load(); }
    int32_t GetOutstandingConnections(int32_t sizeClass) const { return m_Outstanding[sizeClass].load(); }

    void SetTimeSource(DirectorTimeSource* source) { m_TimeSource = source; }
    void SetAudioClockSource(DirectorAudioClockSource* source) { m_AudioClock = source; }
    const DirectorClock& GetGameClock() const { return m_GameClock; }
    const DirectorClock& GetFixedClock() const { return m_FixedClock; }
    // The graph's delta and clock for its phase and time update mode.
    static double GraphDeltaTime(const PlayableGraph& graph, const DirectorClock& clock);

    // Graph lists, for the graph's own operations.
    void LinkIdle(PlayableGraph* graph);
    void Unlink(PlayableGraph* graph);
    void LinkPlaying(PlayableGraph* graph);
    size_t GetPhaseGraphCount(int32_t phase, bool jobSafe) const
    {
        return jobSafe ? m_JobGraphs[phase].size() : m_MainGraphs[phase].size();
    }
    bool IsPlayingListed(const PlayableGraph* graph) const;

private:
    struct GraphCommand
    {
        HPlayableGraph graph;
        int32_t command;
    };

    bool HandleCommand(const GraphCommand& command);
    void RebuildGraphLists();
    void RebuildStageCallbacks();
    void AdvancePhaseFrameIds(int32_t first, int32_t last);
    void UpdateDspClock(DirectorClock& clock);
    void RefillConnectionPool();
    PlayableConnections* MakeConnections(int32_t sizeClass);
    void FreeConnections(PlayableConnections* record);

    DirectorClock m_GameClock;
    DirectorClock m_FixedClock;
    dynamic_array<GraphEntry> m_JobGraphs[kPhaseCount];
    dynamic_array<GraphEntry> m_MainGraphs[kPhaseCount];
    dynamic_array<StageCallback> m_StageCallbacks[kPhaseCount];
    PlayableGraph* m_PlayingGraphs = nullptr;
    PlayableGraph* m_IdleGraphs = nullptr;
    dynamic_array<HPlayableGraph> m_FlushRequests{kMemDirector};
    dynamic_array<HPlayableGraph> m_DeferredEvaluations{kMemDirector};
    struct CachedCallbackIndex
    {
        ScriptingClassPtr klass;
        int16_t index;
    };
    dynamic_array<CachedCallbackIndex> m_CallbackCache{kMemDirector};
    dynamic_array<BehaviourCallbacks> m_CallbackTables{kMemDynamicArray};
    BehaviourCallbacks m_EmptyCallbacks;
    uint8_t m_CacheGeneration = 0;
    bool m_PlayerPaused = false;
    bool m_ProcessingCommands = false;
    bool m_ZeroNextDelta = false;
    bool m_GraphListsDirty = false;
    bool m_StageCallbacksDirty = false;
    DirectorAudioClockSource* m_AudioClock = nullptr;
    DirectorTimeSource* m_TimeSource = nullptr;

    float m_GrowthFactor = 1.0f;
    std::atomic<int32_t> m_RefillRequested{0};
    std::atomic<int32_t> m_Created[kSizeClassCount] = {};
    std::atomic<int32_t> m_Outstanding[kSizeClassCount] = {};
    std::mutex m_PoolLock;
    dynamic_array<PlayableConnections*> m_FreeConnections[kSizeClassCount];

    std::mutex m_CommandLock;
    dynamic_array<GraphCommand> m_Commands{kMemDirector};
};

// Created on first use; installs its player-loop steps and engine callbacks.
DirectorManager& GetDirectorManager();
DirectorManager* GetDirectorManagerIfExists();
// Destroys the manager (engine clean-up, tests); clears its player-loop steps.
void DestroyDirectorManager();
