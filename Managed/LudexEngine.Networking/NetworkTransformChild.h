// Keeps the local position and rotation of one child transform of a networked object the same on
// every peer. It sits on the hierarchy's root, next to its NetworkTransform; the server marks it
// dirty when the child moved, clients ease towards the received state by a fraction per fixed step,
// and an owning client sends its child's state to the server (message 16).
#pragma once

#include "Managed/LudexEngine.Networking/NetworkTransform.h"

namespace LudexEngine::Networking
{
    struct NetworkTransformChild : NetworkBehaviour
    {
        static constexpr uint32_t kNoSlot = 0xFFFFFFFFu;

        ostrel::Ref<Transform> m_ChildTarget;
        float m_SendInterval;
        int32_t m_SyncedAxes;
        int32_t m_Compression;
        float m_MoveThreshold;
        float m_RotationSmoothing;
        float m_MovementSmoothing;
        ostrel::Ref<ClientMoveValidator3D> m_MoveValidator3D;

        uint32_t m_ChildSlot;
        ostrel::Ref<NetworkTransform> m_RootTransformSync;
        Vector3 m_TargetPosition;
        Quaternion m_TargetRotation3D;
        float m_LastClientUpdateTime;
        float m_LastClientSendTime;
        Vector3 m_PreviousPosition;
        Quaternion m_PreviousRotation;
        ostrel::Ref<NetworkWriter> m_ClientWriter;

        void _ctor();

        Transform* get_ChildTarget() { return m_ChildTarget; }
        // Validates the new target (and the settings).
        void set_ChildTarget(Transform* value);
        float get_SendInterval() { return m_SendInterval; }
        void set_SendInterval(float value) { m_SendInterval = value; }
        int32_t get_SyncedAxes() { return m_SyncedAxes; }
        void set_SyncedAxes(int32_t value) { m_SyncedAxes = value; }
        int32_t get_Compression() { return m_Compression; }
        void set_Compression(int32_t value) { m_Compression = value; }
        float get_MoveThreshold() { return m_MoveThreshold; }
        void set_MoveThreshold(float value) { m_MoveThreshold = value; }
        float get_RotationSmoothing() { return m_RotationSmoothing; }
        void set_RotationSmoothing(float value) { m_RotationSmoothing = value; }
        float get_MovementSmoothing() { return m_MovementSmoothing; }
        void set_MovementSmoothing(float value) { m_MovementSmoothing = value; }
        ClientMoveValidator3D* get_MoveValidator3D() { return m_MoveValidator3D; }
        void set_MoveValidator3D(ClientMoveValidator3D* value) { m_MoveValidator3D = value; }
        uint32_t get_ChildSlot() { return m_ChildSlot; }
        NetworkTransform* get_RootTransformSync() { return m_RootTransformSync; }
        Vector3 get_TargetPosition() { return m_TargetPosition; }
        Quaternion get_TargetRotation3D() { return m_TargetRotation3D; }
        float get_LastClientUpdateTime() { return m_LastClientUpdateTime; }

        void OnValidate() { ValidateChildSettings(); }
        void Awake();
        void FixedUpdate();
        void Update();
        int32_t GetSendChannelImpl() { return 1; }
        float GetSendIntervalImpl() { return m_SendInterval; }
        bool SerializeStateImpl(NetworkWriter* writer, bool initialState);
        void DeserializeStateImpl(NetworkReader* reader, bool initialState);

        // The target must be a descendant of a root carrying a NetworkTransform, and this component
        // must sit on that root; otherwise an error line and the target is cleared.
        void ValidateChildSettings();
        // The child's local position and, unless no axes are synced, its rotation; remembers them as
        // the last sent.
        void WriteChildState(NetworkWriter* writer);
        // Takes a received state as the target (the owner reads and drops its own; a server's
        // validator may change or refuse it). Nothing moves here.
        void ReadChildState(NetworkReader* reader);
        // The owner's send of its child's state (message 16), when the child moved since the last one.
        void SendChildState();
        // The server's handler of message 16.
        static void HandleChildClientState(NetworkMessage* message);

    private:
        void ServerFixedStep();
        void ClientFixedStep();
        void ClampSettings();
        bool HasRotation() { return m_SyncedAxes != RotationAxes::None; }
    };
}
