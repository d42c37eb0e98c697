// Keeps a networked object's placement the same on every peer: the server marks it dirty when it
// moved and sends its state in the identity's updates, clients move to the received state, and an
// owning client sends its own state to the server (message 6), which checks and relays it. Also the
// angle, rotation, spin and velocity encodings the child transform shares.
#pragma once

#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.Networking/NetworkBehaviour.h"
#include "Managed/LudexEngine.Networking/NetworkBuffer.h"
#include "Managed/LudexEngine.Physics2DModule/Physics2DModule.h"
#include "Managed/LudexEngine.PhysicsModule/PhysicsModule.h"

namespace LudexEngine::Networking
{
    struct NetworkMessage;

    struct TransformSyncKind : System::Object
    {
        static constexpr int32_t None = 0;
        static constexpr int32_t Transform = 1;
        static constexpr int32_t Rigidbody2D = 2;
        static constexpr int32_t Rigidbody3D = 3;
        static constexpr int32_t CharacterController = 4;
    };

    // The Euler components sent, always in x, y, z order.
    struct RotationAxes : System::Object
    {
        static constexpr int32_t None = 0;
        static constexpr int32_t X = 1;
        static constexpr int32_t Y = 2;
        static constexpr int32_t Z = 3;
        static constexpr int32_t XY = 4;
        static constexpr int32_t XZ = 5;
        static constexpr int32_t YZ = 6;
        static constexpr int32_t XYZ = 7;
    };

    // Level1 and Level2 both send whole degrees in 16 bits.
    struct AngleCompression : System::Object
    {
        static constexpr int32_t None = 0;
        static constexpr int32_t Level1 = 1;
        static constexpr int32_t Level2 = 2;
    };

    // Told an owner's move on the server; may change the values; false refuses the move.
    struct ClientMoveValidator3D : System::MulticastDelegate
    {
        bool Invoke(Vector3& position, Vector3& velocity, Quaternion& rotation)
        {
            return ostrel::InvokeDelegate<bool, Vector3&, Vector3&, Quaternion&>(this, position, velocity, rotation);
        }
        OSTREL_DELEGATE_ASYNC
    };
    struct ClientMoveValidator2D : System::MulticastDelegate
    {
        bool Invoke(Vector2& position, Vector2& velocity, float& rotation)
        {
            return ostrel::InvokeDelegate<bool, Vector2&, Vector2&, float&>(this, position, velocity, rotation);
        }
        OSTREL_DELEGATE_ASYNC
    };

    // One state body as read from a peer, before any of it is applied. Rotations stay Euler degrees.
    struct TransformStateValues
    {
        Vector3 position;
        Vector3 velocity;
        Vector3 eulerDegrees;
        Vector3 spin3D;
        float angle2D;
        float spin2D;
    };

    // The layout both ends agree on through their settings.
    struct TransformStateLayout
    {
        int32_t kind;
        int32_t axes;
        int32_t compression;
        bool sendSpin;
    };

    // The checks of an owner's state message on the server: the object takes states from its owner
    // and the sender owns it. Each refusal logs a line naming the kind of state.
    bool AcceptOwnerState(NetworkMessage* message, NetworkObjectId id, bool localPlayerAuthority, const char* kind);

    struct NetworkTransform : NetworkBehaviour
    {
        int32_t m_SyncKind;
        float m_SendInterval;
        int32_t m_SyncedAxes;
        int32_t m_Compression;
        bool m_SendSpin;
        float m_MoveThreshold;
        float m_SpeedChangeThreshold;
        float m_SnapDistance;
        float m_RotationSmoothing;
        float m_MovementSmoothing;
        ostrel::Ref<ClientMoveValidator3D> m_MoveValidator3D;
        ostrel::Ref<ClientMoveValidator2D> m_MoveValidator2D;
        bool m_OnGround;

        ostrel::Ref<Physics2DModule::Rigidbody2D> m_Body2D;
        ostrel::Ref<PhysicsModule::Rigidbody> m_Body3D;
        ostrel::Ref<PhysicsModule::CharacterController> m_Controller;
        // The controller's movement per fixed step toward the last received position.
        Vector3 m_ControllerStep;
        Vector3 m_TargetPosition;
        Vector3 m_TargetVelocity;
        Quaternion m_TargetRotation3D;
        float m_TargetRotation2D;
        Vector3 m_TargetSpin3D;
        float m_TargetSpin2D;
        float m_LastClientUpdateTime;
        float m_LastClientSendTime;
        Vector3 m_PreviousPosition;
        Quaternion m_PreviousRotation;
        float m_PreviousRotation2D;
        float m_PreviousSpeedSquared;
        ostrel::Ref<NetworkWriter> m_ClientWriter;

        void _ctor();

        int32_t get_SyncKind() { return m_SyncKind; }
        void set_SyncKind(int32_t value) { m_SyncKind = value; }
        float get_SendInterval() { return m_SendInterval; }
        void set_SendInterval(float value) { m_SendInterval = value; }
        int32_t get_SyncedAxes() { return m_SyncedAxes; }
        void set_SyncedAxes(int32_t value) { m_SyncedAxes = value; }
        int32_t get_Compression() { return m_Compression; }
        void set_Compression(int32_t value) { m_Compression = value; }
        bool get_SendSpin() { return m_SendSpin; }
        void set_SendSpin(bool value) { m_SendSpin = value; }
        float get_MoveThreshold() { return m_MoveThreshold; }
        void set_MoveThreshold(float value) { m_MoveThreshold = value; }
        float get_SpeedChangeThreshold() { return m_SpeedChangeThreshold; }
        void set_SpeedChangeThreshold(float value) { m_SpeedChangeThreshold = value; }
        float get_SnapDistance() { return m_SnapDistance; }
        void set_SnapDistance(float value) { m_SnapDistance = value; }
        float get_RotationSmoothing() { return m_RotationSmoothing; }
        void set_RotationSmoothing(float value) { m_RotationSmoothing = value; }
        float get_MovementSmoothing() { return m_MovementSmoothing; }
        void set_MovementSmoothing(float value) { m_MovementSmoothing = value; }
        ClientMoveValidator3D* get_MoveValidator3D() { return m_MoveValidator3D; }
        void set_MoveValidator3D(ClientMoveValidator3D* value) { m_MoveValidator3D = value; }
        ClientMoveValidator2D* get_MoveValidator2D() { return m_MoveValidator2D; }
        void set_MoveValidator2D(ClientMoveValidator2D* value) { m_MoveValidator2D = value; }
        bool get_OnGround() { return m_OnGround; }
        void set_OnGround(bool value) { m_OnGround = value; }
        Physics2DModule::Rigidbody2D* get_Body2D() { return m_Body2D; }
        PhysicsModule::Rigidbody* get_Body3D() { return m_Body3D; }
        PhysicsModule::CharacterController* get_Controller() { return m_Controller; }
        Vector3 get_ControllerStep() { return m_ControllerStep; }
        Vector3 get_TargetPosition() { return m_TargetPosition; }
        Vector3 get_TargetVelocity() { return m_TargetVelocity; }
        Quaternion get_TargetRotation3D() { return m_TargetRotation3D; }
        float get_TargetRotation2D() { return m_TargetRotation2D; }
        float get_LastClientUpdateTime() { return m_LastClientUpdateTime; }

        void Awake();
        void OnValidate();
        void FixedUpdate();
        void Update();
        int32_t GetSendChannelImpl() { return 1; }
        float GetSendIntervalImpl() { return m_SendInterval; }
        bool SerializeStateImpl(NetworkWriter* writer, bool initialState);
        void DeserializeStateImpl(NetworkReader* reader, bool initialState);
        void OnBeforeClientStartImpl() { ResetClientUpdateTime(); }
        void OnServerStartImpl() { ResetClientUpdateTime(); }
        void ResetClientUpdateTime() { m_LastClientUpdateTime = 0; }

        // The owner's send of its state (message 6), when it moved since the last one.
        void SendClientState();
        // The server's handler of message 6.
        static void HandleClientState(NetworkMessage* message);

        static void WriteAngleValue(NetworkWriter* writer, float angle, int32_t compression);
        static float ReadAngleValue(NetworkReader* reader, int32_t compression);
        static void WriteRotation3D(NetworkWriter* writer, Quaternion rotation, int32_t axes, int32_t compression);
        static Quaternion ReadRotation3D(NetworkReader* reader, int32_t axes, int32_t compression);
        static void WriteSpin3D(NetworkWriter* writer, Vector3 spin, int32_t axes, int32_t compression);
        static Vector3 ReadSpin3D(NetworkReader* reader, int32_t axes, int32_t compression);
        static void WriteRotation2D(NetworkWriter* writer, float angle, int32_t compression)
        {
            WriteAngleValue(writer, angle, compression);
        }
        static float ReadRotation2D(NetworkReader* reader, int32_t compression)
        {
            return ReadAngleValue(reader, compression);
        }
        static void WriteSpin2D(NetworkWriter* writer, float spin, int32_t compression)
        {
            WriteAngleValue(writer, spin, compression);
        }
        static float ReadSpin2D(NetworkReader* reader, int32_t compression)
        {
            return ReadAngleValue(reader, compression);
        }
        // Reads the whole body of the layout's kind (nothing for None or an unknown kind); the
        // reader raises past its end.
        static TransformStateValues ReadStateValues(NetworkReader* reader, const TransformStateLayout& layout);
        static void WriteVelocity3D(NetworkWriter* writer, Vector3 velocity);
        static Vector3 ReadVelocity3D(NetworkReader* reader);
        static void WriteVelocity2D(NetworkWriter* writer, Vector2 velocity);
        static Vector3 ReadVelocity2D(NetworkReader* reader);

    private:
        void ServerFixedStep();
        void ClientFixedStep();
        bool SpeedChanged();
        void WriteStateBody(NetworkWriter* writer);
        void WriteTransformState(NetworkWriter* writer);
        void WriteBody2DState(NetworkWriter* writer);
        void WriteBody3DState(NetworkWriter* writer);
        void WriteControllerState(NetworkWriter* writer);
        // The cached component of the kind, fetched again when gone; raises when there is none.
        PhysicsModule::Rigidbody* RequireBody3D();
        PhysicsModule::CharacterController* RequireController();
        TransformStateLayout Layout()
        {
            return TransformStateLayout{m_SyncKind, m_SyncedAxes, m_Compression, m_SendSpin};
        }
        void ReadStateBody(NetworkReader* reader, bool initialState);
        void ApplyTransformState(TransformStateValues& values);
        // With a validator the spin is read (from spinReader) only once the rest was accepted.
        void ApplyBody2DState(TransformStateValues& values, bool initialState, NetworkReader* spinReader);
        void ApplyBody3DState(TransformStateValues& values, bool initialState, NetworkReader* spinReader);
        void ApplyControllerState(TransformStateValues& values, bool initialState);
        void ApplyBody2D(bool initialState);
        void ApplyBody3D(bool initialState);
        void ApplyController(bool initialState);
        void Interpolate2D();
        void Interpolate3D();
        void InterpolateController();
        bool MovedSinceLastSend();
        bool IsDedicatedServer() { return get_IsServer() && !get_IsClient(); }
        bool HasRotation() { return m_SyncedAxes != RotationAxes::None; }
        [[noreturn]] void RaiseMissingComponent(const char* typeName);
    };
}
