// The component that animates its game object from a controller: its own playable graph with one
// animation output, the list of every output that targets it, the bindings of the animated values to
// the hierarchy, the parameters scripts set, and the per-frame update that writes the values.
#pragma once

#include <cstdint>

#include "Modules/Animation/AnimatorCurveBindings.h"
#include "Modules/Animation/AvatarBuilder.h"
#include "Modules/Animation/Director/AnimationPlayable.h"
#include "Modules/Animation/Director/AnimationStreamHandles.h"
#include "Modules/Animation/Director/AnimatorControllerPlayable.h"
#include "Modules/Animation/kinetra/memory/Allocators.h"
#include "Runtime/BaseClasses/ObjectLinkList.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameObjects/Behaviour.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

class Avatar;
class RuntimeAnimatorController;
struct AnimationSetBindings;
// The four IK goals of a humanoid.
enum AvatarIKGoal : int32_t
{
    kLeftFootGoal = 0,
    kRightFootGoal = 1,
    kLeftHandGoal = 2,
    kRightHandGoal = 3,
};

enum AnimatorCullingMode : int32_t
{
    kCullNone = 0,
    kCullTransformWrites = 1,
    kCullAll = 2,
};

enum AnimatorUpdateMode : int32_t
{
    kUpdateNormal = 0,
    kUpdateWithPhysics = 1,
    kUpdateUnscaled = 2,
};

enum AnimatorBusyFlags : int32_t
{
    kAnimatorBusyRootMotion = 0x2,
    kAnimatorBusyIK = 0x4,
    kAnimatorBusyEvents = 0x8,
    kAnimatorBusyApplying = 0x10,
    kAnimatorBusyRebuild = 0x40,
};

// The object event an animator's listeners get when it drops its run-time state.
constexpr int32_t kAnimatorReleaseRuntimeEvent = 3;

// Result of a parameter access when the animator has no output at all.
constexpr int32_t kParameterNoOutputs = 64;

class Animator : public Behaviour
{
    LUDEX_DECLARE_OBJECT(Animator, Behaviour)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    struct OutputEntry
    {
        HPlayableOutput output;
        HPlayable source;
        int32_t sourcePort;
    };

    Animator(MemLabelId label, ObjectCreationMode mode);
    ~Animator() override;

    // Also builds the animator curve names and the human bone mass table.
    static void InitializeClass();
    static void CleanupClass();
    // Rebinds every live animator (busy flag kAnimatorBusyRebuild meanwhile); runs before the first scene loads,
    // with the re-creation of the built-in reflection system.
    static void RebuildAllAnimators();

    void WillDestroy() override;
    void AwakeFromLoad(int32_t awakeMode) override;
    void Reset() override;
    void Deactivate(int32_t deactivateMode) override;
    void AttachToManagers() override;
    void DetachFromManagers() override;

    RuntimeAnimatorController* GetRuntimeAnimatorController() const;
    // Drops the run-time state of the old controller; the next update binds the new one.
    void SetRuntimeAnimatorController(RuntimeAnimatorController* controller);
    int32_t GetCullingMode() const { return m_CullingMode; }
    void SetCullingMode(int32_t mode);
    int32_t GetUpdateMode() const { return m_UpdateMode; }
    void SetUpdateMode(int32_t mode);
    bool GetApplyRootMotion() const { return m_ApplyRootMotion; }
    void SetApplyRootMotion(bool value) { m_ApplyRootMotion = value; }
    bool GetKeepAnimatorControllerStateOnDisable() const { return m_KeepAnimatorControllerStateOnDisable; }
    void SetKeepAnimatorControllerStateOnDisable(bool value) { m_KeepAnimatorControllerStateOnDisable = value; }
    bool GetHasTransformHierarchy() const { return m_HasTransformHierarchy; }
    // Without a hierarchy the pose lives in the avatar skeleton; the run-time state is rebuilt.
    void SetHasTransformHierarchy(bool value);
    bool GetAllowConstantClipSamplingOptimization() const { return m_AllowConstantClipSamplingOptimization; }
    bool GetLinearVelocityBlending() const { return m_LinearVelocityBlending; }

    // Outputs that target this animator.
    void AddOutput(AnimationPlayableOutput& output);
    void RemoveOutput(AnimationPlayableOutput& output);
    void OnOutputSourceChanged(AnimationPlayableOutput& output);
    bool HasBoundPlayables() const { return !m_Outputs.empty(); }
    const dynamic_array<OutputEntry>& GetOutputs() const { return m_Outputs; }

    // Parameters and queries: setters go to every controller playable, getters to the first.
    int32_t SetFloatID(int32_t id, float value);
    float GetFloatID(int32_t id) const;
    int32_t SetIntegerID(int32_t id, int32_t value);
    int32_t GetIntegerID(int32_t id) const;
    int32_t SetBoolID(int32_t id, bool value);
    bool GetBoolID(int32_t id) const;
    int32_t SetTriggerID(int32_t id);
    int32_t ResetTriggerID(int32_t id);
    dynamic_array<AnimatorControllerParameter> GetParameters() const;
    bool IsInTransition(int32_t layer) const;
    bool GetAnimatorStateInfo(int32_t layer, int32_t which, AnimatorStateInfo& out) const;
    bool GetAnimatorTransitionInfo(int32_t layer, AnimatorTransitionInfo& out) const;
    bool CanPlay() const;
    // The instance IDs of the own controller playable's state machine behaviours; none unless it can play.
    void GetBehaviourIDs(dynamic_array<int32_t>& ids) const;
    void Play(int32_t stateHash, int32_t layer, float normalizedTime);

    // Bindings and run-time state.
    void Rebind(bool writeDefaults);
    bool EnsureInitialized();
    void InitializeRuntime();
    void CollectPropertyBlockRenderers();
    bool IsInitialized() const { return m_Initialised; }
    void ReleaseRuntime();
    void WriteDefaults();

    // Culling: an invisible animator is skipped as its culling mode says.
    bool IsVisible() const { return m_CullingMode == kCullNone || m_Visible; }
    void SetVisible(bool visible);
    // Follows the renderers of the hierarchy (none with CullNone, which is always visible).
    void CollectRenderers();
    // Pauses the outputs' sources of an invisible CullAll animator, plays them otherwise.
    void UpdateCullingPlayState();
    bool AnyFollowedRendererVisible() const;
    void ForgetRenderer(int32_t id);
    const dynamic_array<int32_t>& GetRendererIDs() const { return m_RendererIDs; }
    bool HasEvents() const { return m_HasEvents; }
    // The renderers whose material properties are animated, one entry per run of bindings on one renderer.
    const dynamic_array<int32_t>& GetPropertyBlockRendererIDs() const { return m_PropertyBlockRendererIDs; }
    bool GetForceStatePass() const { return m_ForceStatePass; }
    AnimationStreamHandles& GetStreamHandles() { return m_StreamHandles; }
    void SetForceStatePass(bool value) { m_ForceStatePass = value; }

    // Both passes on the own graph's output, whether or not the component is enabled.
    using Behaviour::Update;
    void Update(float deltaTime);

    float GetSpeed() const { return m_Speed; }
    // Reaches the controller playable at the next EnsureInitialized.
    void SetSpeed(float speed);
    // The transform-change systems marked by this animator's writes: those that follow animated
    // moves for an animator updated with physics, else none.
    uint64_t GetTransformChangeMask() const;
    int32_t GetBusyFlags() const { return m_BusyFlags; }
    PlayableGraph* GetGraph() const { return m_Graph.Resolve(); }
    AnimatorControllerPlayable* GetControllerPlayable() const;
    size_t GetControllerPlayableCount() const { return m_ControllerPlayables.size(); }
    AnimatorControllerPlayable* GetControllerPlayableAt(size_t index) const;
    // The values of the last pose pass, null before the first.
    const kinetra::ValueArray* GetEvaluatedValues() const;
    // The defaults of the bound values (what WriteDefaults writes), null while unbound.
    const kinetra::ValueArray* GetDefaultValues() const;
    // World-space root motion of the last state pass that applied root motion.
    struct RootMotion
    {
        Vector3f deltaPosition = Vector3f(0, 0, 0);
        Quaternionf deltaRotation = Quaternionf::identity;
        Vector3f velocity = Vector3f(0, 0, 0);
        Vector3f angularVelocity = Vector3f(0, 0, 0);
        Vector3f pivotPosition = Vector3f(0, 0, 0);
        Vector3f bodyPosition = Vector3f(0, 0, 0);
        Quaternionf bodyRotation = Quaternionf::identity;
    };
    const RootMotion& GetRootMotion() const { return m_RootMotion; }
    ObjectLinkList& GetDependents() { return m_Dependents; }
    PPtr<Object> GetAvatar() const { return m_Avatar; }
    // The rig to pose; the run-time state is rebuilt at the next update.
    void SetAvatar(Avatar* avatar);
    bool IsHuman() const;
    float GetHumanScale() const;
    // The transform the avatar's skeleton is bound under: the animator's own unless the avatar's
    // skeleton matches a transform below it better.
    Transform* GetAvatarRoot() const;

    // IK goals of a humanoid, in world space; meaningful from "OnAnimatorIK" (weights are cleared after
    // each solve). Out-of-range goals and non-humanoids are ignored.
    void SetGoalPosition(int32_t goal, const Vector3f& position);
    void SetGoalRotation(int32_t goal, const Quaternionf& rotation);
    void SetGoalWeightPosition(int32_t goal, float weight);
    void SetGoalWeightRotation(int32_t goal, float weight);
    Vector3f GetGoalPosition(int32_t goal) const;
    Quaternionf GetGoalRotation(int32_t goal) const;
    void SetLookAtPosition(const Vector3f& position);
    // Overall weight, then the shares of the body, the head and the eyes it scales; the clamp weight narrows
    // the cone the head turns in (1: not at all).
    void SetLookAtWeight(float weight, float bodyWeight, float headWeight, float eyesWeight, float clampWeight);
    // Avatar targets of a match: the root, the body, then the feet and hands of a humanoid.
    enum AvatarTarget
    {
        kTargetRoot = 0,
        kTargetBody = 1,
        kTargetLeftFoot = 2,
        kTargetRightFoot = 3,
        kTargetLeftHand = 4,
        kTargetRightHand = 5,
    };
    // Moves the root over the current state's normalized times [start, target] so that the avatar
    // target reaches the world pose at the target time (positionWeight per axis, rotationWeight
    // toward the rotation); needs root motion applied. It ends at the target time or when the
    // state changes.
    void MatchTarget(const Vector3f& position, const Quaternionf& rotation, int32_t target,
        const Vector3f& positionWeight, float rotationWeight, float startNormalizedTime, float targetNormalizedTime);
    bool IsMatchingTarget() const { return m_Match.active; }
    // The world pose of a human bone's transform, null when the avatar does not map it.
    Transform* GetBoneTransform(int32_t humanBone) const;
    // The rig the animator poses; null before the animator is initialised.
    const kinetra::animation::AvatarConstant* GetAvatarConstant() const { return m_AvatarConstant; }
    // The global skeleton pose of this frame's pose pass of an animator without transform hierarchy;
    // null from the next state pass (or a bind) until a pose pass writes it again.
    const kinetra::skeleton::SkeletonPose* GetWrittenSkeletonPose() const
    {
        return m_SkeletonPoseWritten ? m_ExposedGlobalPose : nullptr;
    }
    // The fence of the animator's scheduled work.
    JobFence& GetJobFence() { return m_JobFence; }

private:
    friend struct AnimatorUpdateAccess;

    void CreateGraph();
    void CreateControllerPlayable();
    void DestroyControllerPlayable();
    void DestroyGraph();
    void ApplyGraphUpdatePhase();
    void CollectControllerPlayables();
    bool BuildBindings();
    void ReleaseBindings();
    // The avatar constant (the avatar's, or one the animator builds and owns), its per-animator records
    // and the transforms of a humanoid's skeleton; false when the animator has no rig.
    bool BuildAvatarData();
    void ReleaseAvatarData();
    // A humanoid's default skeleton pose, from the second node on.
    void WriteHumanDefaultPose();
    kinetra::animation::HumanPose* GetIKPose() const;
    void RebindPlayables();
    void FreeSavedValues();

    static void OnDidModifyController(void* receiver, int32_t, MessageArgument&);
    static void OnDidModifyMotion(void* receiver, int32_t, MessageArgument&);
    static void OnDidDeleteMotion(void* receiver, int32_t, MessageArgument&);
    static void OnDidModifyAvatar(void* receiver, int32_t, MessageArgument&);
    static void OnDidModifyOverrideClip(void* receiver, int32_t, MessageArgument&);
    static void OnDidChangeMotionEvents(void* receiver, int32_t, MessageArgument&);
    static void OnDidAddComponent(void* receiver, int32_t, MessageArgument&);

    // Serialized.
    PPtr<Object> m_Avatar;
    PPtr<RuntimeAnimatorController> m_Controller;
    int32_t m_CullingMode = kCullNone;
    int32_t m_UpdateMode = kUpdateNormal;
    bool m_ApplyRootMotion = false;
    bool m_LinearVelocityBlending = false;
    bool m_HasTransformHierarchy = true;
    bool m_AllowConstantClipSamplingOptimization = true;
    bool m_KeepAnimatorControllerStateOnDisable = false;

    // Run time.
    bool m_Initialised = false;
    bool m_Visible = false;
    // A catch-up state pass is owed since the animator became visible.
    bool m_ForceStatePass = false;
    int32_t m_BusyFlags = 0;
    kinetra::memory::HeapAllocator m_Allocator{kMemAnimation};
    kinetra::animation::AvatarConstant* m_AvatarConstant = nullptr;
    // The constant is the avatar's, not the animator's.
    bool m_AvatarConstantShared = false;
    // Links with the users of the avatar whose constant the animator poses.
    ObjectLinkList m_AvatarUser{this};
    int32_t m_AvatarRootID = 0;
    kinetra::animation::AvatarMemory* m_AvatarMemory = nullptr;
    kinetra::animation::AvatarStepInput* m_AvatarInput = nullptr;
    kinetra::animation::AvatarHumanWorkspace* m_HumanWorkspace = nullptr;
    kinetra::animation::AvatarEvaluationWorkspace* m_AvatarWorkspace = nullptr;
    // A humanoid's skeleton nodes bound to the transforms under the avatar root.
    SkeletonTransformBindings* m_SkeletonBindings = nullptr;
    // The pose pass wrote new transforms since the last write.
    bool m_NeedsWrite = false;
    // The last animation pass asked for an IK pass.
    bool m_IKPassRequested = false;
    // A generic avatar built from the hierarchy for stream handles on transforms.
    BuiltAvatarConstant m_BuiltAvatar;
    AnimationStreamHandles m_StreamHandles;
    AnimationSetBindings* m_OwnedSet = nullptr;
    const AnimationSetBindings* m_Set = nullptr;
    animator::AnimatorBindings* m_Bindings = nullptr;
    // Without a transform hierarchy: the transforms the rig exposes.
    SkeletonTransformBindings* m_ExposedTransforms = nullptr;
    // The skeleton's global pose the exposed transforms are written from (pose pass only).
    kinetra::skeleton::SkeletonPose* m_ExposedGlobalPose = nullptr;
    bool m_SkeletonPoseWritten = false;
    AnimationPlayableEvaluationConstant m_EvaluationConstant;
    AnimationPlayableEvaluationOutput* m_EvaluationOutput = nullptr;
    // The values the root-motion pass asks for: the root transform and the gravity weight.
    kinetra::ValueArrayMask* m_RootMotionMask = nullptr;
    RootMotion m_RootMotion;
    // The root pose root motion moves the animator's transform to, and its gravity weight.
    Vector3f m_RootMotionTargetPosition = Vector3f(0, 0, 0);
    Quaternionf m_RootMotionTargetRotation = Quaternionf::identity;
    float m_RootMotionGravityWeight = 0.0f;
    // The last state pass applied root motion; the pose pass evaluates with it.
    bool m_RootMotionApplied = false;
    struct TargetMatch
    {
        Vector3f position = Vector3f(0, 0, 0);
        Quaternionf rotation = Quaternionf::identity;
        Vector3f positionWeight = Vector3f(1, 1, 1);
        float rotationWeight = 0.0f;
        float start = 0.0f;
        float target = 1.0f;
        // The state's normalized time at the last correction, below `start` before the first.
        float lastTime = -1.0f;
        int32_t index = -1;
        bool active = false;
    };
    TargetMatch m_Match;
    // A humanoid's feet pivot in world space after the last root-motion step.
    Vector3f m_HumanPivot = Vector3f(0, 0, 0);
    bool m_Evaluated = false;
    // Counts the binding builds: values evaluated for older bindings are not written.
    uint32_t m_BindingsBuild = 0;
    // Some clip of the bound trees has events.
    bool m_HasEvents = false;
    // Some controller playable holds state machine behaviours.
    bool m_NeedsBehaviourMessages = false;
    // The last state pass let a script's "OnAnimatorMove" or a behaviour's "OnStateMove" move the root.
    bool m_RootTakenByScript = false;
    // The defaults read at the first bind, kept while the controller state survives a deactivation.
    kinetra::ValueArray* m_SavedValues = nullptr;
    kinetra::ValueArrayConstant* m_SavedValuesConstant = nullptr;
    dynamic_array<OutputEntry> m_Outputs{kMemAnimation};
    dynamic_array<HPlayable> m_ControllerPlayables{kMemAnimation};
    // Links with the users of each bound clip and of the controller; objects that depend on the
    // animator link with the dependents.
    ObjectLinkList m_ClipUsers{this};
    ObjectLinkList m_ControllerUsers{this};
    ObjectLinkList m_Dependents{this};
    dynamic_array<int32_t> m_RendererIDs{kMemAnimation};
    dynamic_array<int32_t> m_PropertyBlockRendererIDs{kMemAnimation};
    int32_t m_MaxLayerCount = 0;
    float m_Speed = 1.0f;
    HPlayableGraph m_Graph{nullptr, 0};
    HPlayableOutput m_OwnOutput{nullptr, 0};
    HPlayable m_ControllerPlayable{nullptr, 0};
    JobFence m_JobFence;
};

// The animator update of a list of outputs (the director's two callbacks, Animator::Update).
void UpdateAnimators(PlayableOutput* const* outputs, size_t count, bool statePass, bool posePass, bool manual);
