#include "Modules/Audio/AudioListener.h"

#include <cmath>

#include "Modules/Audio/AudioManager.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Transform/Transform.h"

LUDEX_IMPLEMENT_MODULE_CLASS(AudioListener, AudioBehaviour, 81, "", "Audio")

namespace
{
    FMOD_VECTOR ToKit(const Vector3f& v)
    {
        return FMOD_VECTOR{v.x, v.y, v.z};
    }

    // The unit direction, or zero when it is too short to have one.
    Vector3f UnitOrZero(const Vector3f& v)
    {
        const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        return length > 1e-5f ? Vector3f(v.x / length, v.y / length, v.z / length) : Vector3f(0.0f, 0.0f, 0.0f);
    }
}

AudioListener::AudioListener(MemLabelId label, ObjectCreationMode mode)
    : AudioBehaviour(label, mode), m_Node(this), m_LastPosition(0.0f, 0.0f, 0.0f), m_LastVelocity(0.0f, 0.0f, 0.0f)
{
}

AudioListener::~AudioListener()
{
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
    m_LastPosition = WorldPosition();
    manager->AddAudioListener(*this);
    UpdateAttributes();
}

void AudioListener::DetachFromManagers()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveAudioListener(*this);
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
        }
    const TimeManager* time = GetTimeManagerIfExists();
    const float inverseDelta = time ? time->GetInvDeltaTime() : 0.0f;
    m_LastVelocity = Vector3f((position.x - m_LastPosition.x) * inverseDelta,
        (position.y - m_LastPosition.y) * inverseDelta, (position.z - m_LastPosition.z) * inverseDelta);
    manager->UpdateListener3DAttributes(ToKit(position), ToKit(m_LastVelocity), ToKit(UnitOrZero(up)),
        ToKit(UnitOrZero(forward)));
    m_LastPosition = position;
}
