// The player loop's table of native callbacks: one slot per step of the default loop in step
// order (slots 0-109) and the auxiliary hooks the player core calls from its own steps (110-123),
// with the managed type of each step. Modules write their slots when they start and clear them
// when they stop; a null slot is skipped. A module may also give a step slot a "has work" word it
// keeps up to date; while the word is false the loop passes the step over without calling it.
#pragma once

#include <cstdint>

#include "Runtime/ScriptingBackend/ScriptingApi.h"

typedef void (*PlayerLoopCallback)();

// Moved each time a slot of any table is given a different callback or "has work" word.
extern uint32_t g_PlayerLoopSlotGeneration;

// A callback slot of the table: it reads and stores as the callback it holds, and storing a
// different one moves the slot generation, so the loop knows when to list the stored steps again.
// The slot's address is its callback's.
class PlayerLoopSlot
{
public:
    PlayerLoopSlot() = default;
    PlayerLoopSlot(const PlayerLoopSlot&) = default;
    ~PlayerLoopSlot() = default;
    PlayerLoopSlot& operator=(const PlayerLoopSlot& other) { return *this = other.m_Callback; }
    PlayerLoopSlot& operator=(PlayerLoopCallback callback)
    {
        if (callback != m_Callback)
        {
            m_Callback = callback;
            ++g_PlayerLoopSlotGeneration;
        }
        return *this;
    }
    operator PlayerLoopCallback() const { return m_Callback; }
    PlayerLoopCallback* operator&() { return &m_Callback; }
    const PlayerLoopCallback* operator&() const { return &m_Callback; }

private:
    PlayerLoopCallback m_Callback = nullptr;
};

// A step slot's "has work" word (null: the step always runs), kept like a callback slot: storing
// a different word moves the slot generation. The slot's address is its word's.
class PlayerLoopWordSlot
{
public:
    PlayerLoopWordSlot() = default;
    PlayerLoopWordSlot(const PlayerLoopWordSlot&) = default;
    ~PlayerLoopWordSlot() = default;
    // Stored from the word it holds (see PlayerLoopCallbacks' assignment).
    PlayerLoopWordSlot& operator=(const PlayerLoopWordSlot&) = delete;
    PlayerLoopWordSlot& operator=(const bool* word)
    {
        if (word != m_Word)
        {
            m_Word = word;
            ++g_PlayerLoopSlotGeneration;
        }
        return *this;
    }
    operator const bool*() const { return m_Word; }
    const bool* const* operator&() const { return &m_Word; }

private:
    const bool* m_Word = nullptr;
};

// The per-display hooks (115 and 116) take the display index.
typedef void (*PlayerLoopDisplayCallback)(int displayIndex);

// Every step of the default loop, phase by phase, in execution order.
#define LUDEX_PLAYER_LOOP_STEPS(X) \
    X(Initialization, PlayerUpdateTime) \
    X(Initialization, AsyncUploadTimeSlicedUpdate) \
    X(Initialization, SynchronizeInputs) \
    X(Initialization, SynchronizeState) \
    X(Initialization, XREarlyUpdate) \
    X(EarlyUpdate, PollPlayerConnection) \
    X(EarlyUpdate, ProfilerStartFrame) \
    X(EarlyUpdate, GpuTimestamp) \
    X(EarlyUpdate, AnalyticsCoreStatsUpdate) \
    X(EarlyUpdate, LudexWebRequestUpdate) \
    X(EarlyUpdate, ExecuteMainThreadJobs) \
    X(EarlyUpdate, ProcessMouseInWindow) \
    X(EarlyUpdate, ClearIntermediateRenderers) \
    X(EarlyUpdate, ClearLines) \
    X(EarlyUpdate, PresentBeforeUpdate) \
    X(EarlyUpdate, ResetFrameStatsAfterPresent) \
    X(EarlyUpdate, UpdateAsyncReadbackManager) \
    X(EarlyUpdate, UpdateStreamingManager) \
    X(EarlyUpdate, UpdateTextureStreamingManager) \
    X(EarlyUpdate, UpdatePreloading) \
    X(EarlyUpdate, RendererNotifyInvisible) \
    X(EarlyUpdate, PlayerCleanupCachedData) \
    X(EarlyUpdate, UpdateMainGameViewRect) \
    X(EarlyUpdate, UpdateCanvasRectTransform) \
    X(EarlyUpdate, XRUpdate) \
    X(EarlyUpdate, UpdateInputManager) \
    X(EarlyUpdate, ProcessRemoteInput) \
    X(EarlyUpdate, ScriptRunDelayedStartupFrame) \
    X(EarlyUpdate, UpdateKinect) \
    X(EarlyUpdate, DeliverIosPlatformEvents) \
    X(EarlyUpdate, TangoUpdate) \
    X(EarlyUpdate, DispatchEventQueueEvents) \
    X(EarlyUpdate, DirectorSampleTime) \
    X(EarlyUpdate, PhysicsResetInterpolatedTransformPosition) \
    X(EarlyUpdate, SpriteAtlasManagerUpdate) \
    X(EarlyUpdate, PerformanceAnalyticsUpdate) \
    X(FixedUpdate, ClearLines) \
    X(FixedUpdate, NewInputFixedUpdate) \
    X(FixedUpdate, DirectorFixedSampleTime) \
    X(FixedUpdate, AudioFixedUpdate) \
    X(FixedUpdate, ScriptRunBehaviourFixedUpdate) \
    X(FixedUpdate, DirectorFixedUpdate) \
    X(FixedUpdate, LegacyFixedAnimationUpdate) \
    X(FixedUpdate, XRFixedUpdate) \
    X(FixedUpdate, PhysicsFixedUpdate) \
    X(FixedUpdate, Physics2DFixedUpdate) \
    X(FixedUpdate, DirectorFixedUpdatePostPhysics) \
    X(FixedUpdate, ScriptRunDelayedFixedFrameRate) \
    X(PreUpdate, PhysicsUpdate) \
    X(PreUpdate, Physics2DUpdate) \
    X(PreUpdate, CheckTexFieldInput) \
    X(PreUpdate, IMGUISendQueuedEvents) \
    X(PreUpdate, NewInputUpdate) \
    X(PreUpdate, SendMouseEvents) \
    X(PreUpdate, AIUpdate) \
    X(PreUpdate, WindUpdate) \
    X(PreUpdate, UpdateVideo) \
    X(Update, ScriptRunBehaviourUpdate) \
    X(Update, ScriptRunDelayedDynamicFrameRate) \
    X(Update, ScriptRunDelayedTasks) \
    X(Update, DirectorUpdate) \
    X(PreLateUpdate, AIUpdatePostScript) \
    X(PreLateUpdate, DirectorUpdateAnimationBegin) \
    X(PreLateUpdate, LegacyAnimationUpdate) \
    X(PreLateUpdate, DirectorUpdateAnimationEnd) \
    X(PreLateUpdate, DirectorDeferredEvaluate) \
    X(PreLateUpdate, EndGraphicsJobsAfterScriptUpdate) \
    X(PreLateUpdate, ParticleSystemBeginUpdateAll) \
    X(PreLateUpdate, ConstraintManagerUpdate) \
    X(PreLateUpdate, ScriptRunBehaviourLateUpdate) \
    X(PostLateUpdate, PlayerSendFrameStarted) \
    X(PostLateUpdate, DirectorLateUpdate) \
    X(PostLateUpdate, ScriptRunDelayedDynamicFrameRate) \
    X(PostLateUpdate, PhysicsSkinnedClothBeginUpdate) \
    X(PostLateUpdate, UpdateRectTransform) \
    X(PostLateUpdate, UpdateCanvasRectTransform) \
    X(PostLateUpdate, PlayerUpdateCanvases) \
    X(PostLateUpdate, UpdateAudio) \
    X(PostLateUpdate, VFXUpdate) \
    X(PostLateUpdate, ParticleSystemEndUpdateAll) \
    X(PostLateUpdate, EndGraphicsJobsAfterScriptLateUpdate) \
    X(PostLateUpdate, UpdateCustomRenderTextures) \
    X(PostLateUpdate, UpdateAllRenderers) \
    X(PostLateUpdate, EnlightenRuntimeUpdate) \
    X(PostLateUpdate, UpdateAllSkinnedMeshes) \
    X(PostLateUpdate, ProcessWebSendMessages) \
    X(PostLateUpdate, SortingGroupsUpdate) \
    X(PostLateUpdate, UpdateVideoTextures) \
    X(PostLateUpdate, UpdateVideo) \
    X(PostLateUpdate, DirectorRenderImage) \
    X(PostLateUpdate, PlayerEmitCanvasGeometry) \
    X(PostLateUpdate, PhysicsSkinnedClothFinishUpdate) \
    X(PostLateUpdate, FinishFrameRendering) \
    X(PostLateUpdate, BatchModeUpdate) \
    X(PostLateUpdate, PlayerSendFrameComplete) \
    X(PostLateUpdate, UpdateCaptureScreenshot) \
    X(PostLateUpdate, PresentAfterDraw) \
    X(PostLateUpdate, ClearImmediateRenderers) \
    X(PostLateUpdate, PlayerSendFramePostPresent) \
    X(PostLateUpdate, UpdateResolution) \
    X(PostLateUpdate, InputEndFrame) \
    X(PostLateUpdate, TriggerEndOfFrameCallbacks) \
    X(PostLateUpdate, GUIClearEvents) \
    X(PostLateUpdate, ShaderHandleErrors) \
    X(PostLateUpdate, ResetInputAxis) \
    X(PostLateUpdate, ThreadedLoadingDebug) \
    X(PostLateUpdate, ProfilerSynchronizeStats) \
    X(PostLateUpdate, MemoryFrameMaintenance) \
    X(PostLateUpdate, ExecuteGameCenterCallbacks) \
    X(PostLateUpdate, ProfilerEndFrame)

struct PlayerLoopCallbacks
{
    PlayerLoopCallbacks() = default;
    PlayerLoopCallbacks(const PlayerLoopCallbacks&) = default;
    ~PlayerLoopCallbacks() = default;
    // Slot by slot, so that each slot given a different callback moves the generation.
    PlayerLoopCallbacks& operator=(const PlayerLoopCallbacks& other);

    enum
    {
        kStepSlotCount = 110,
        kSlotCount = 124,
        kPhaseCount = 7,
    };
    enum Slot
    {
#define LUDEX_PLAYER_LOOP_SLOT(phase, step) k##phase##step,
        LUDEX_PLAYER_LOOP_STEPS(LUDEX_PLAYER_LOOP_SLOT)
#undef LUDEX_PLAYER_LOOP_SLOT
        // Auxiliary hooks, called from inside the player core's own steps.
        kHookUnused110 = kStepSlotCount,
        kHookCanvasWillRenderCanvases,  // 111, then 112: canvases prepare for rendering
        kHookCanvasWillRenderCanvasesLate,
        kHookCanvasEmitGeometry,  // 114, then 113: canvases emit their geometry
        kHookCanvasEmitGeometryFirst,
        kHookCanvasRenderOverlays,  // per display
        kHookIMGUIRepaint,          // per display
        kHookXRFrameStarted,
        kHookXRFrameComplete,
        kHookXRAfterPresent,
        kHookNewInputBeforeRender,
        kHookScriptBeforeRender,
        kHookUnused122,
        kHookTextRenderingCleanup,
    };

    PlayerLoopSlot slots[kSlotCount] = {};
    // The managed type of each step; filled each time the default loop is built.
    ScriptingClassPtr types[kStepSlotCount] = {};
    // Per step slot, the word that says whether the step has work; null: the step always runs.
    PlayerLoopWordSlot hasWork[kStepSlotCount] = {};

    // Stores the Core record's step types into the type slots (building the record when it is not
    // built); the callback and hook slots stay as they are.
    void SetManagedTypes();
};

static_assert(PlayerLoopCallbacks::kHookTextRenderingCleanup == PlayerLoopCallbacks::kSlotCount - 1,
    "the step list and the hook slots fill the table");

struct PlayerLoopPhase
{
    const char* name;
    int firstSlot;
    int stepCount;
};

PlayerLoopCallbacks& GetPlayerLoopCallbacks();
void ClearPlayerLoopCallbacks();

// The seven phases in execution order.
const PlayerLoopPhase* GetPlayerLoopPhases();
// "Phase/Step" of a step slot; "" for hook slots and numbers out of range.
const char* GetPlayerLoopStepName(int slot);

// Gives a step slot the "has work" word its owner keeps up to date (null: the step always runs).
// The word must outlive the slot's use; clear it when the callback is cleared.
void SetPlayerLoopHasWork(int slot, const bool* hasWork);

// The per-display hooks are stored in their slots in the plain callback form.
void SetPlayerLoopDisplayHook(int slot, PlayerLoopDisplayCallback callback);
void CallPlayerLoopDisplayHook(int slot, int displayIndex);

// Finds a managed class of the namespace "LudexEngine.Experimental.PlayerLoop" by its path ("Update" or
// "Update/ScriptRunBehaviourUpdate"); installed by the scripting bridge, null until then.
typedef ScriptingClassPtr (*PlayerLoopClassFinder)(const char* path);
void SetPlayerLoopClassFinder(PlayerLoopClassFinder finder);
ScriptingClassPtr FindPlayerLoopClass(const char* path);
// Fills the 110 type slots through the installed filler (the scripting bridge installs one that takes
// the Core record's step types); without one the slots are null.
typedef void (*PlayerLoopTypesFiller)(PlayerLoopCallbacks& table);
void SetPlayerLoopTypesFiller(PlayerLoopTypesFiller filler);
void FillPlayerLoopTypes();
