// The ear of the scene: while active and enabled it is in the audio manager's listener list and
// hands the kit its position, velocity and orientation every frame, or every fixed step when it
// moves with a physics body. The newest listener wins.
#pragma once

#include "Modules/Audio/AudioSource.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

class AudioListener : public AudioBehaviour
{
    LUDEX_DECLARE_OBJECT(AudioListener, AudioBehaviour)
public:
    AudioListener(MemLabelId label, ObjectCreationMode mode);
    ~AudioListener() override;

    void AttachToManagers() override;
    void DetachFromManagers() override;
    static void InitializeClass();
    static void CleanupClass();
    // The transform change system that sees the transforms of game objects with a listener (-1
    // when none could be registered).
    static int32_t GetTransformChangeSystem();
    // Hooks the game object's script filters into the manager's FX_IgnoreVol group.
    void ApplyFilters();
    void ReleaseFilterDSPs();

    // Position, velocity (from the last position over the frame's time) and orientation to the kit.
    void UpdateAttributes();
    const Vector3f& GetLastVelocity() const { return m_LastVelocity; }
    const Vector3f& GetPosition() const { return m_LastPosition; }
    const Matrix4x4f& GetWorldMatrix() const { return m_WorldMatrix; }
    void FrameUpdate();
    void FixedStepUpdate();
    // The frame pass would hand the kit what it already holds: the pass is decided for this
    // listener and its velocity is +0 (with the transform unchanged it stays so).
    bool IsAtRestForFramePass() const;
    // The fixed step may still set this listener's attributes: its pass is not decided or is the
    // fixed step's.
    bool MayUpdateInFixedStep() const { return m_UpdatePhase != 2; }

    SoundListNode<AudioListener> m_Node;

private:
    Vector3f WorldPosition() const;

    Vector3f m_LastPosition;
    Vector3f m_LastVelocity;
    // 0 not decided, 1 fixed step, 2 every frame.
    int32_t m_UpdatePhase = 0;
    Matrix4x4f m_WorldMatrix;
};
