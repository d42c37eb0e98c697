// The ear of the scene: while active and enabled it is in the audio manager's listener list and
// hands the kit its position, velocity and orientation every frame. The newest listener wins.
#pragma once

#include "Modules/Audio/AudioSource.h"
#include "Runtime/Math/Vector3.h"

class AudioListener : public AudioBehaviour
{
    LUDEX_DECLARE_OBJECT(AudioListener, AudioBehaviour)
public:
    AudioListener(MemLabelId label, ObjectCreationMode mode);
    ~AudioListener() override;

    void AttachToManagers() override;
    void DetachFromManagers() override;

    // Position, velocity (from the last position over the frame's time) and orientation to the kit.
    void UpdateAttributes();
    const Vector3f& GetLastVelocity() const { return m_LastVelocity; }

    SoundListNode<AudioListener> m_Node;

private:
    Vector3f WorldPosition() const;

    Vector3f m_LastPosition;
    Vector3f m_LastVelocity;
};
