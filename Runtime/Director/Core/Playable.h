// A node of a playable graph: local time, speed, play state, weighted inputs and output ports.
#pragma once

#include <cstdint>

#include "Runtime/Director/Core/DirectorHandles.h"
#include "Runtime/Director/Core/FrameData.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"
#include "Runtime/Utilities/dynamic_array.h"

struct PlayableInput
{
    Playable* source;
    float weight;
    int32_t sourceOutputPort;  // -1 when none
};

// Inputs and output ports of one playable; a record of size class c has room for 4 << c of each.
struct PlayableConnections
{
    dynamic_array<PlayableInput> inputs;
    dynamic_array<Playable*> outputs;  // consumer per port, null = free
    int32_t sizeClass = 0;
};

enum PlayableDataType
{
    kPlayableDataAnimation = 0,
    kPlayableDataAudio = 1,
    kPlayableDataGeneric = 3,
};

enum PlayableWrapMode
{
    kPlayableWrapHold = 0,
    kPlayableWrapLoop = 1,
    kPlayableWrapNone = 2,
};

enum PlayableFlags
{
    kPlayableThreadSafe = 0x001,
    kPlayableDestroyRequested = 0x002,
    kPlayableTimeSet = 0x004,
    kPlayablePropagateSetTime = 0x008,
    kPlayableGraphStarted = 0x010,
    kPlayableGraphStopped = 0x020,
    kPlayableDone = 0x040,
    kPlayableTimeAdvanced = 0x080,
    kPlayableConnectionsChanged = 0x100,
    kPlayableTimeLooped = 0x200,
    kPlayableTimeHeld = 0x400,
    kPlayablePassthrough = 0x800,
};

// The behaviour callbacks, in callback-table order.
enum PlayableCallback
{
    kCallbackPrepareData,
    kCallbackPrepareFrame,
    kCallbackProcessFrame,
    kCallbackOnPlayableDestroy,
    kCallbackOnPlayableCreate,
    kCallbackOnBehaviourDelay,
    kCallbackOnBehaviourPlay,
    kCallbackOnBehaviourPause,
    kCallbackOnGraphStart,
    kCallbackOnGraphStop,
    kCallbackCount,
};

class PlayableGraph;
class Object;
class IAnimatedPropertyEvaluator;

class Playable
{
public:
    explicit Playable(int32_t dataType = kPlayableDataGeneric);
    virtual ~Playable();
    Playable(const Playable&) = delete;
    Playable& operator=(const Playable&) = delete;

    // Negative counts are ignored; new inputs are {null, weight 0, port 0}.
    virtual void SetInputCount(int32_t count);
    // Ignored for a negative weight or an index past the inputs.
    virtual void SetInputWeight(int32_t index, float weight);
    virtual void PrepareFrame(const PlayableVisitContext& context);
    virtual void SetTime(double time);
    virtual Object* GetAsset() { return nullptr; }
    virtual void ProcessFrame(const FrameData& frame);
    // The core managed class Playable; playables with a managed behaviour answer its class.
    virtual ScriptingClassPtr GetScriptClass() const;
    virtual bool IsOfType(ScriptingClassPtr klass) const { return klass != nullptr && GetScriptClass() == klass; }
    virtual void OnPlayerPause(bool) {}
    virtual void OnPlayStateChanged(int32_t) {}
    // Destruction callbacks, then retires the handle node.
    virtual void OnDestroy();
    virtual void AdvanceTime(double delta);
    virtual bool ConnectInput(Playable* source, int32_t inputIndex, int32_t sourceOutputPort);
    virtual void DisconnectOutput(int32_t port);

    HPlayable GetHandle();
    bool SetOutputConnection(Playable* consumer, int32_t port);
    void ClearInputSlot(int32_t index);
    void DisconnectInput(int32_t index);
    void DisconnectAllInputs();
    void DisconnectAllOutputs();
    static bool Connect(Playable* source, Playable* destination, int32_t sourceOutputPort,
        int32_t destinationInputPort);

    int32_t GetInputCount() const { return int32_t(m_Connections->inputs.size()); }
    int32_t GetOutputCount() const { return int32_t(m_Connections->outputs.size()); }
    const PlayableInput& GetInput(int32_t index) const { return m_Connections->inputs[index]; }
    Playable* GetOutput(int32_t port) const { return m_Connections->outputs[port]; }
    int32_t GetConnectionsSizeClass() const { return m_Connections->sizeClass; }
    // Adds an empty output port.
    void SetOutputCount(int32_t count);
    // The weight, or -1 when the index is past the inputs.
    float GetInputWeight(int32_t index) const;

    int32_t GetPlayState() const { return m_Delay > 0.0 ? kPlayStateDelayed : m_PlayState; }
    void Play();
    void Pause();
    void SetThreadSafe(bool threadSafe);
    bool IsEligibleForJobs() const { return (m_Flags & kPlayableThreadSafe) != 0 && m_ScriptMethodsIndex == 0; }

    // Evaluation (graph walk).
    void UpdatePlayState(PlayableVisitContext& context);
    void NotifyGraphStart();
    void NotifyGraphStop();
    void NotifyDestroy();
    bool PrepareFrameVisit(PlayableVisitContext& context);

    int32_t GetDataType() const { return m_DataType; }
    PlayableGraph* GetGraph() const { return m_Graph; }
    uint32_t GetFlags() const { return m_Flags; }
    bool HasFlag(uint32_t flag) const { return (m_Flags & flag) != 0; }
    void SetFlag(uint32_t flag, bool on) { m_Flags = on ? (m_Flags | flag) : (m_Flags & ~flag); }
    double GetTime() const { return m_Time; }
    double GetPreviousTime() const { return m_PreviousTime; }
    double GetDuration() const { return m_Duration; }
    void SetDuration(double duration) { m_Duration = duration; }
    double GetSpeed() const { return m_Speed; }
    void SetSpeed(double speed) { m_Speed = speed; }
    double GetDelay() const { return m_Delay; }
    void SetDelay(double delay) { m_Delay = delay; }
    float GetLeadTime() const { return m_LeadTime; }
    void SetLeadTime(float leadTime) { m_LeadTime = leadTime; }
    int32_t GetWrapMode() const { return m_WrapMode; }
    void SetWrapMode(int32_t mode) { m_WrapMode = mode; }
    int32_t GetUserFlags() const { return m_UserFlags; }
    void SetUserFlags(int32_t flags) { m_UserFlags = flags; }
    // The cached callback-table index; looked up on first use when a behaviour is attached.
    int16_t GetScriptMethodsIndex();
    int16_t GetCachedScriptMethodsIndex() const { return m_ScriptMethodsIndex; }

    // Attaches the managed behaviour (a PlayableBehaviour) whose callbacks the evaluation calls;
    // null detaches it. A behaviour with callbacks keeps the graph off worker threads.
    void SetBehaviourObject(ScriptingObjectPtr behaviour);
    ScriptingObjectPtr GetBehaviourObject() const { return m_BehaviourObject.Resolve(); }
    // Drives fields of the behaviour at the local time before its frame preparation. The playable
    // owns it and releases it through the animation interface when destroyed or replaced.
    void SetAnimatedPropertyEvaluator(IAnimatedPropertyEvaluator* evaluator);
    IAnimatedPropertyEvaluator* GetAnimatedPropertyEvaluator() const { return m_AnimatedPropertyEvaluator; }
    // Drives the behaviour's fields from the float curves of a clip; anything that is not a clip, or
    // a playable without a behaviour, drops the evaluator.
    void SetAnimatedProperties(Object* clip);

protected:
    // The behaviour's callback: the managed behaviour's method of that name, when it has one.
    virtual void InvokeBehaviour(PlayableCallback callback, const FrameData* frame);
    // Managed frame flags for this playable.
    int32_t BuildFrameFlags(const FrameData& frame) const;

private:
    friend class PlayableGraph;
    void MarkConnectionsChanged();
    // Frees the output port of the input's source that feeds this playable.
    void ReleaseInputSource(const PlayableInput& input);
    // Takes the consumer of the port off its input fed by this playable.
    void DisconnectConsumer(int32_t port);
    void ReleaseAnimatedPropertyEvaluator();

    int32_t m_DataType;
    PlayableGraph* m_Graph = nullptr;
    DirectorHandleNode* m_HandleNode = nullptr;
    PlayableConnections* m_Connections;
    uint32_t m_Flags = kPlayableThreadSafe | kPlayableConnectionsChanged;
    int32_t m_UserFlags = 0;
    int32_t m_WrapMode = kPlayableWrapNone;
    uint64_t m_LastPreparedFrame = ~uint64_t(0);
    double m_Delay = 0.0;
    double m_Time = 0.0;
    double m_PreviousTime = 0.0;
    double m_Duration = 1.7976931348623157e308;
    double m_Speed = 1.0;
    float m_LeadTime = 0.0f;
    int32_t m_PlayState = kPlayStatePlaying;
    int8_t m_LastPlayState = -1;
    int8_t m_LastNotifiedState = -1;
    int16_t m_ScriptMethodsIndex = 0;
    ScriptingGCHandle m_BehaviourObject;
    IAnimatedPropertyEvaluator* m_AnimatedPropertyEvaluator = nullptr;

    // Graph list links, newest first.
    Playable* m_ListPrev = nullptr;
    Playable* m_ListNext = nullptr;
};
