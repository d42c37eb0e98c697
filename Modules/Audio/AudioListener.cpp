/*
 * Feeds the scene's listener to the audio kit and connects the game object's filter DSPs to the
 * manager's listener group. Attaching puts the listener in the manager's list, hooks the filters
 * and sends a first set of attributes. After that the manager calls FrameUpdate and
 * FixedStepUpdate, and the update phase, decided once and then kept, lets just one of them reach
 * UpdateAttributes. The transform change system registered here and IsAtRestForFramePass let the
 * manager skip frame passes that would change nothing.
 */
#include "Modules/Audio/AudioListener.h"

#include <cmath>

#include "Modules/Audio/AudioCustomFilter.h"
#include "Modules/Audio/AudioManager.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

LUDEX_IMPLEMENT_CLASS_FULL_IN_MODULE(AudioListener, AudioBehaviour, 81, "", "Audio",
    &ProduceObjectOfType<AudioListener>, false, false, &AudioListener::InitializeClass, nullptr,
    &AudioListener::CleanupClass)

namespace
{
    FMOD_VECTOR ToKit(const Vector3f& v)
    {
        return FMOD_VECTOR{v.x, v.y, v.z};
    }

    // The unit direction, or zero when it is too short to have one.
    Vector3f UnitOrZero(const Vector3f& v)
    {
        // (0, 3, 4) has length 5 and gives (0, 0.6, 0.8); at 1e-5 or below the division is
        // skipped, so a zero vector never yields NaN.
        const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        return length > 1e-5f ? Vector3f(v.x / length, v.y / length, v.z / length) : Vector3f(0.0f, 0.0f, 0.0f);
    }
}

namespace
{
    const char* const kAudioListenerFile = "./Modules/Audio/Public/AudioListener";
    int32_t s_ListenerTransformSystem = -1;

    // -0 compares equal to 0, so the sign bit has to be tested as well.
    bool IsPositiveZero(float value)
    {
        return value == 0.0f && !std::signbit(value);
    }

    // Runs again for filters already connected, which ApplyFilters allows by removing each DSP
    // before adding it.
    void ListenerComponentAdded(void* receiver, int32_t, MessageArgument&)
    {
        static_cast<AudioListener*>(receiver)->ApplyFilters();
    }
}

void AudioListener::InitializeClass()
{
    // Position, rotation, scale (the world matrix) and parent changes all move what the kit hears.
    if (s_ListenerTransformSystem < 0)
        s_ListenerTransformSystem = GetTransformChangeDispatch().RegisterSystemForClass("kSystemAudioListener",
            TypeOf<AudioListener>(),
            (1u << kInterestTranslation) | (1u << kInterestRotation) | (1u << kInterestScale) |
                (1u << kInterestParent));
    GetMessageHandler().RegisterMessageCallback(TypeOf<AudioListener>(), kOnDidAddComponent, &ListenerComponentAdded,
        TypeOf<Component>());
}

void AudioListener::CleanupClass()
{
    GetTransformChangeDispatch().UnregisterSystem(s_ListenerTransformSystem);
}

int32_t AudioListener::GetTransformChangeSystem()
{
    // The manager shifts a bit by this index, so it tests for a negative value first and then runs
    // the listener pass every frame.
    return s_ListenerTransformSystem;
}

bool AudioListener::IsAtRestForFramePass() const
{
    // FrameUpdate does nothing in phase 1, so such a listener never holds up the skip. Phase 0
    // falls through to false, which keeps the pass running until the phase is decided.
    if (m_UpdatePhase == 1)
        return true;
    return m_UpdatePhase == 2 && IsPositiveZero(m_LastVelocity.x) && IsPositiveZero(m_LastVelocity.y) &&
        IsPositiveZero(m_LastVelocity.z);
}

void AudioListener::ApplyFilters()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->GetChannelGroup_FX_IgnoreVolume() == nullptr || GetGameObjectPtr() == nullptr)
        return;
    dynamic_array<FMOD::DSP*> dsps(kMemTempAlloc);
    CollectFilterDSPs(GetGameObject(), dsps, true);
    for (FMOD::DSP* dsp : dsps)
    {
        // Null for a DSP that belongs to no script filter; that one has no owner to check and is
        // simply connected.
        AudioCustomFilter* filter = FilterOfDSP(dsp);
        if (filter && filter->m_PlayingSource)
        {
            LUDEX_LOG_WARNING_OBJECT(GetInstanceID(),
                "GameObject has both an AudioSource and an AudioListener attached. While built-in filters like "
                "lowpass are instantiated separately, the custom script DSP filter components may only be used by "
                "either the AudioSource or AudioListener at a time. In this case it was attached to the AudioSource "
                "firstly, so it remains connected to that.");
            continue;
        }
        if (filter)
            filter->m_Listener = this;
        CheckFMODResult(dsp->remove(), kAudioListenerFile, __LINE__, "dsp->remove()");
        CheckFMODResult(manager->GetChannelGroup_FX_IgnoreVolume()->addDSP(dsp, nullptr), kAudioListenerFile, __LINE__,
            "GetAudioManager().GetChannelGroup_FX_IgnoreVolume()->addDSP(dsp, 0)");
    }
}

void AudioListener::ReleaseFilterDSPs()
{
    // The :: is needed: inside the class the plain name finds this method, not the free function.
    if (GetGameObjectPtr())
        ::ReleaseFilterDSPs(GetGameObject());
}

AudioListener::AudioListener(MemLabelId label, ObjectCreationMode mode)
    : AudioBehaviour(label, mode), m_Node(this), m_LastPosition(0.0f, 0.0f, 0.0f), m_LastVelocity(0.0f, 0.0f, 0.0f)
{
    m_WorldMatrix.SetIdentity();
}

void AudioListener::FrameUpdate()
{
    if (m_UpdatePhase == 0)
        m_UpdatePhase = AudioPhysicsUpdatePhase(GetGameObjectPtr());
    if (m_UpdatePhase == 2)
        UpdateAttributes();
}

void AudioListener::FixedStepUpdate()
{
    if (m_UpdatePhase == 0)
        m_UpdatePhase = AudioPhysicsUpdatePhase(GetGameObjectPtr());
    if (m_UpdatePhase == 1)
    {
        UpdateAttributes();
        // The kit now holds this listener's attributes, which a newer one may have to replace.
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->MarkListenerPassDue();
    }
}

AudioListener::~AudioListener()
{
    // The list node points back at this object, so it must leave the manager's list before the
    // memory goes.
    m_Node.Unlink();
}

Vector3f AudioListener::WorldPosition() const
{
    if (GetGameObjectPtr())
        if (Transform* transform = GetGameObject().QueryComponent<Transform>())
            return transform->GetPosition();
    return Vector3f(0.0f, 0.0f, 0.0f);
}

void AudioListener::AttachToManagers()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr)
        return;
    // Taken before the first UpdateAttributes so that attaching gives no false velocity: a
    // listener enabled at x = 100 would otherwise seem to have come from the origin within one
    // time step.
    m_LastPosition = WorldPosition();
    m_Node.Unlink();
    // Goes to the end of the list, the newest place. This must precede UpdateAttributes, since the
    // manager copies the matrix of the listener at the end.
    manager->AddAudioListener(*this);
    ApplyFilters();
    UpdateAttributes();
}

void AudioListener::DetachFromManagers()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveAudioListener(*this);
    // Also covers the case without a manager, where RemoveAudioListener has not unlinked the node.
    m_Node.Unlink();
}

void AudioListener::UpdateAttributes()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr)
        return;
    const Vector3f position = WorldPosition();
    Vector3f up(0.0f, 1.0f, 0.0f), forward(0.0f, 0.0f, 1.0f);
    if (GetGameObjectPtr())
        if (Transform* transform = GetGameObject().QueryComponent<Transform>())
        {
            up = transform->TransformDirection(up);
            forward = transform->TransformDirection(forward);
            // Stored before the manager is called below, because it reads the matrix back through
            // GetWorldMatrix.
            m_WorldMatrix = transform->GetLocalToWorldMatrix();
        }
    const float inverseDelta = GetTimeSource().GetInvDeltaTime();
    // Moving from x = 1 to x = 1.5 with an inverse delta of 60 gives 30 units per second. The next
    // pass without movement brings it back to zero, so one more pass is due after a listener
    // stops.
    m_LastVelocity = Vector3f((position.x - m_LastPosition.x) * inverseDelta,
        (position.y - m_LastPosition.y) * inverseDelta, (position.z - m_LastPosition.z) * inverseDelta);
    manager->UpdateListener3DAttributes(ToKit(position), ToKit(m_LastVelocity), ToKit(UnitOrZero(up)),
        ToKit(UnitOrZero(forward)));
    // Replaced only after the velocity is computed from the old value.
    m_LastPosition = position;
}
