// A playable graph owns its playables and outputs, carries the clock settings and the evaluation
// state; the director manager evaluates playing graphs from the player loop.
#pragma once

#include <cstdint>
#include <utility>

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Director/Core/Playable.h"

class PlayableOutput;
typedef void (*PlayableOutputProcessFunction)(PlayableOutput* const* outputs, size_t count);

struct PlayableProcessCallback
{
    PlayableOutputProcessFunction function;
    int32_t stage;  // 0..6
};

// A notification raised by a playable and not yet delivered to the output's receivers.
struct PendingNotification
{
    HPlayable origin;
    ScriptingGCHandle notification;
    ScriptingGCHandle context;
};

// The sink of a tree: names one source playable and delivers the result to a target.
class PlayableOutput
{
public:
    PlayableOutput(PlayableGraph* graph, int32_t dataType);
    virtual ~PlayableOutput();
    PlayableOutput(const PlayableOutput&) = delete;
    PlayableOutput& operator=(const PlayableOutput&) = delete;

    virtual ScriptingClassPtr GetScriptClass() const;
    virtual bool IsOfType(ScriptingClassPtr klass) const { return klass != nullptr && GetScriptClass() == klass; }
    // Appends the {process function, stage} pairs of this output.
    virtual void CollectProcessCallbacks(dynamic_array<PlayableProcessCallback>& callbacks) = 0;
    // Refuses a playable whose data type is neither generic nor the output's.
    virtual bool SetSourcePlayable(Playable* playable);
    virtual void OnTargetDestroyed(Object*) {}
    virtual void SetSourceOutputPort(int32_t port) { m_SourceOutputPort = port; }
    // Once after an evaluation that changed the source or the tree behind it.
    virtual void OnSourceChanged() = 0;
    virtual void OnDestroy() {}
    virtual void OnPrepareFrame(FrameData&, int32_t) {}

    HPlayableOutput GetHandle();
    float GetWeight() const { return m_Weight; }
    void SetWeight(float weight) { m_Weight = weight; }
    int32_t GetDataType() const { return m_DataType; }
    PlayableGraph* GetGraph() const { return m_Graph; }
    int32_t GetSourceOutputPort() const { return m_SourceOutputPort; }
    const HPlayable& GetSourceHandle() const { return m_Source; }
    // Null when the handle is stale or the source is marked for destruction.
    Playable* GetSourcePlayable() const;
    Playable* GetSourcePlayableUnchecked() const { return m_Source.Resolve(); }
    bool IsSourceDirty() const { return m_SourceDirty; }

    // The walk of this output's tree.
    void PrepareFrame(FrameData& frame, int32_t outputIndex);

    // Queues a notification for the receivers; the graph delivers it after its next evaluation.
    void PushNotification(HPlayable origin, ScriptingObjectPtr notification, ScriptingObjectPtr context);
    // The receiver's method is called with (origin playable, notification, context).
    void AddNotificationReceiver(ScriptingObjectPtr receiver, ScriptingMethodPtr method);
    void RemoveNotificationReceiver(ScriptingObjectPtr receiver);
    int32_t GetNotificationReceiverCount() const { return int32_t(m_Receivers.size()); }
    // A managed object attached to the output, held until the output goes.
    void SetReferenceObject(ScriptingObjectPtr object);
    ScriptingObjectPtr GetReferenceObject() const { return m_ReferenceObject.Resolve(); }
    int32_t GetPendingNotificationCount() const { return int32_t(m_Notifications.size()); }
    // Every pending notification to every live receiver, then the pending list is cleared. Receivers
    // that are gone are removed; components that are disabled or inactive are skipped.
    void DeliverNotifications();

private:
    friend class PlayableGraph;
    void ClearNotifications();
    void ReleaseReceivers();

    int32_t m_DataType;
    DirectorHandleNode* m_HandleNode = nullptr;
    PlayableGraph* m_Graph;
    HPlayable m_Source = kNullPlayableHandle;
    float m_Weight = 1.0f;
    int32_t m_SourceOutputPort = 0;
    ScriptingGCHandle m_ReferenceObject;
    bool m_SourceDirty = false;
    bool m_DeliveringNotifications = false;
    dynamic_array<PendingNotification> m_Notifications{kMemDirector};
    dynamic_array<ScriptingGCHandle> m_Receivers{kMemDirector};
    dynamic_array<ScriptingMethodPtr> m_ReceiverMethods{kMemDirector};
    PlayableOutput* m_ListPrev = nullptr;
    PlayableOutput* m_ListNext = nullptr;
};

enum PlayableGraphFlags
{
    kGraphPlaying = 0x01,
    kGraphEvaluateRequested = 0x02,
    kGraphJobSafe = 0x04,
    kGraphOutputsChanged = 0x08,
    kGraphNeedsCycleCheck = 0x30,
    kGraphTopologyChanged = 0x38,
    kGraphCyclic = 0x40,
    kGraphNotificationsPending = 0x80,
};

enum DirectorUpdateMode
{
    kDirectorUpdateDSPClock = 0,
    kDirectorUpdateGameTime = 1,
    kDirectorUpdateUnscaledGameTime = 2,
    kDirectorUpdateManual = 3,
};

class PlayableGraph
{
public:
    // Through the director manager: allocated under Director, linked into its idle list.
    static PlayableGraph* Create(const char* name = nullptr);
    // Invalidates every outside handle at once; the graph goes at the next command point.
    static void Destroy(HPlayableGraph handle);

    template<class T, class... Args>
    T* CreatePlayable(Args&&... args)
    {
        T* playable = LUDEX_NEW(T, kMemDirector)(std::forward<Args>(args)...);
        AdoptPlayable(playable);
        return playable;
    }
    template<class T, class... Args>
    T* CreateOutput(Args&&... args)
    {
        T* output = LUDEX_NEW(T, kMemDirector)(this, std::forward<Args>(args)...);
        AddOutput(output);
        return output;
    }

    void AddPlayable(Playable* playable);
    void MarkTopologyChanged() { m_GraphFlags |= kGraphTopologyChanged; }
    HPlayableGraph GetHandle();

    void Play();
    void Stop();
    void SetTimeUpdateMode(int32_t mode);
    void SetUpdatePhase(int32_t phase);
    // Manual evaluation: both halves, all stages.
    void Evaluate(double deltaTime, uint64_t dspClock = 0, int32_t sampleRate = 0);

    void DestroyPlayable(HPlayable handle);
    void DestroySubgraph(HPlayable handle);
    bool IsCyclic();

    // One PrepareFrame pass over every output.
    void PrepareFramePass(int32_t evaluationType, double deltaTime, uint64_t dspClock, int32_t sampleRate, bool inJob);
    void PostProcessOutputs();
    // Delivers every output's notifications when any are pending.
    void DeliverNotifications();
    // Runs the cycle check when the topology changed; true when the graph is cyclic.
    bool CheckCycles();
    void FlushDestructions();
    // Every playable is eligible for worker threads.
    bool ComputeJobSafe() const;
    // Marks every playable, flushes and destroys the outputs.
    void DestroyContents();

    uint8_t GetGraphFlags() const { return m_GraphFlags; }
    bool HasGraphFlag(uint8_t flag) const { return (m_GraphFlags & flag) != 0; }
    void SetGraphFlag(uint8_t flag, bool on) { m_GraphFlags = on ? (m_GraphFlags | flag) : (m_GraphFlags & ~flag); }
    bool IsPlaying() const { return HasGraphFlag(kGraphPlaying); }
    int32_t GetTimeUpdateMode() const { return m_TimeUpdateMode; }
    int32_t GetUpdatePhase() const { return m_UpdatePhase; }
    uint64_t GetFrameId() const { return m_FrameId; }
    void AdvanceFrameId() { ++m_FrameId; }
    double GetLastDeltaTime() const { return m_LastDeltaTime; }
    int32_t GetPlayableCount() const { return m_PlayableCount; }
    int32_t GetOutputCount() const;
    const core::string& GetName() const { return m_Name; }
    // A managed object attached to the graph, released when the graph is destroyed.
    void SetResolver(ScriptingObjectPtr resolver);
    ScriptingObjectPtr GetResolver() const { return m_Resolver.Resolve(); }
    Playable* FirstPlayable() const { return m_Playables; }
    static Playable* NextPlayable(Playable* p) { return p->m_ListNext; }
    PlayableOutput* FirstOutput() const { return m_Outputs; }
    static PlayableOutput* NextOutput(PlayableOutput* o) { return o->m_ListNext; }

    explicit PlayableGraph(const char* name);
    ~PlayableGraph();

private:
    friend class DirectorManager;

    void AdoptPlayable(Playable* playable);
    void AddOutput(PlayableOutput* output);
    void MarkForDestruction(Playable* playable);
    // Marks the tree below the playable, inputs first; `path` holds the playables being walked.
    void MarkSubtree(Playable* playable, dynamic_array<Playable*>& path);
    void RunProcessStages();

    DirectorHandleNode* m_HandleNode = nullptr;
    int32_t m_TimeUpdateMode = kDirectorUpdateDSPClock;
    uint64_t m_FrameId = 0xDEADBEEF;
    int32_t m_UpdatePhase = 2;
    int32_t m_PlayableCount = 0;
    double m_LastDeltaTime = 0.0;
    Playable* m_Playables = nullptr;
    dynamic_array<HPlayable> m_PendingDestroy{kMemDirector};
    PlayableOutput* m_Outputs = nullptr;
    uint8_t m_GraphFlags = kGraphJobSafe | 0x10;
    ScriptingGCHandle m_Resolver;
    bool m_Evaluating = false;
    core::string m_Name;
    // Manager list links.
    PlayableGraph* m_ListPrev = nullptr;
    PlayableGraph* m_ListNext = nullptr;
    bool m_InPlayingList = false;
};
