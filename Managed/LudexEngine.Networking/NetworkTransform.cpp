/*
 * Replicates the motion of a networked object in both directions. On the server, ServerFixedStep
 * marks the object dirty and SerializeStateImpl writes its state; the receiver takes it through
 * DeserializeStateImpl and ReadStateBody. An owning client sends its own state from Update through
 * SendClientState, and HandleClientState feeds it to the same ReadStateBody. Received values
 * become targets that bodies are steered to in fixed steps, while the m_Previous fields hold the
 * baseline for detecting movement. The stream carries no sync kind, axes or compression, so both
 * ends must be configured alike.
 */
#include "Managed/LudexEngine.Networking/NetworkTransform.h"

#include <cmath>
#include <cstdio>

#include "Managed/LudexEngine.CoreModule/Application.h"
#include "Managed/LudexEngine.CoreModule/SerializationTypes.h"
#include "Managed/LudexEngine.Networking/ClientScene.h"
#include "Managed/LudexEngine.Networking/NetworkClient.h"
#include "Managed/LudexEngine.Networking/NetworkConnection.h"
#include "Managed/LudexEngine.Networking/NetworkIdentity.h"
#include "Managed/LudexEngine.Networking/NetworkMessages.h"
#include "Managed/LudexEngine.Networking/NetworkServer.h"

namespace LudexEngine::Networking
{
    namespace
    {
        // Used only for the client's MovedSinceLastSend, where one limit serves for distance,
        // angle and squared speed. The server's test uses the configurable m_MoveThreshold
        // instead.
        constexpr float kMovedEpsilon = 0.00001f;

        // Combinations are compared by equality, not tested as bits, so a new combination would
        // have to be named in the predicate of each axis it contains.
        bool SendsX(int32_t axes)
        {
            return axes == RotationAxes::X || axes == RotationAxes::XY || axes == RotationAxes::XZ ||
                axes == RotationAxes::XYZ;
        }
        bool SendsY(int32_t axes)
        {
            return axes == RotationAxes::Y || axes == RotationAxes::XY || axes == RotationAxes::YZ ||
                axes == RotationAxes::XYZ;
        }
        bool SendsZ(int32_t axes)
        {
            return axes == RotationAxes::Z || axes == RotationAxes::XZ || axes == RotationAxes::YZ ||
                axes == RotationAxes::XYZ;
        }

        // Truncation toward zero that saturates instead of overflowing (not-a-number gives 0).
        int32_t TruncateSaturating(float value)
        {
            // Must come first: comparisons with not-a-number are false, so it would pass both
            // range tests and reach the cast, whose result would then be undefined.
            if (std::isnan(value))
                return 0;
            // As a float this constant rounds up to 2147483648, one past INT32_MAX. The next float
            // below it is 2147483520, which still fits, so >= catches exactly the values that do
            // not.
            if (value >= 2147483647.0f)
                return INT32_MAX;
            if (value <= -2147483648.0f)
                return INT32_MIN;
            return int32_t(value);
        }

        // Lets 2D positions and velocities live in the same Vector3 fields as the 3D ones; XY
        // takes them out again.
        Vector3 Flat(Vector2 v)
        {
            return Vector3{v.x, v.y, 0};
        }
        Vector2 XY(Vector3 v)
        {
            return Vector2{v.x, v.y};
        }
    }

    void NetworkTransform::_ctor()
    {
        // With None no state is written, read or applied until another kind is chosen.
        m_SyncKind = TransformSyncKind::None;
        m_SendInterval = 0.1f;
        m_SyncedAxes = RotationAxes::XYZ;
        m_Compression = AngleCompression::None;
        m_SendSpin = false;
        m_MoveThreshold = 0.001f;
        m_SpeedChangeThreshold = 0.0001f;
        m_SnapDistance = 5;
        m_RotationSmoothing = 1;
        m_MovementSmoothing = 1;
        m_OnGround = true;
        // Rotations start at identity because a quaternion of four zeros does not describe a
        // rotation.
        m_TargetRotation3D = Quaternion{0, 0, 0, 1};
        m_PreviousRotation = Quaternion{0, 0, 0, 1};
    }

    // ---- The encodings ----

    void NetworkTransform::WriteAngleValue(NetworkWriter* writer, float angle, int32_t compression)
    {
        // Both compressed levels send whole degrees in 16 bits: 359.7 goes out as 359, and -5.7 as
        // -5, whose low 16 bits are 0xFFFB. Whole values from -32768 to 32767 survive the trip. A
        // compression value outside the three known ones writes nothing.
        if (compression == AngleCompression::None)
            writer->WriteSingle(angle);
        else if (compression == AngleCompression::Level1 || compression == AngleCompression::Level2)
            writer->WriteInt16(int16_t(uint16_t(uint32_t(TruncateSaturating(angle)) & 0xFFFFu)));
    }

    float NetworkTransform::ReadAngleValue(NetworkReader* reader, int32_t compression)
    {
        if (compression == AngleCompression::None)
            return reader->ReadSingle();
        if (compression == AngleCompression::Level1 || compression == AngleCompression::Level2)
            return float(reader->ReadInt16());
        // An unknown compression consumes nothing, matching WriteAngleValue, which writes nothing
        // for it; the reader's position stays in step.
        return 0;
    }

    void NetworkTransform::WriteRotation3D(NetworkWriter* writer, Quaternion rotation, int32_t axes,
        int32_t compression)
    {
        if (axes == RotationAxes::None)
            return;
        // The rotation travels as Euler angles, and axes left out are lost rather than kept by the
        // receiver. With only Y synced, angles of (10, 90, 0) arrive as (0, 90, 0).
        WriteSpin3D(writer, rotation.get_eulerAngles(), axes, compression);
    }

    Quaternion NetworkTransform::ReadRotation3D(NetworkReader* reader, int32_t axes, int32_t compression)
    {
        if (axes == RotationAxes::None)
            return Quaternion::get_identity();
        return Quaternion::Euler(ReadSpin3D(reader, axes, compression));
    }

    void NetworkTransform::WriteSpin3D(NetworkWriter* writer, Vector3 spin, int32_t axes, int32_t compression)
    {
        // The order x, y, z is the wire format, and ReadSpin3D repeats it with the same tests.
        // Changing one side alone would assign values to the wrong axes.
        if (SendsX(axes))
            WriteAngleValue(writer, spin.x, compression);
        if (SendsY(axes))
            WriteAngleValue(writer, spin.y, compression);
        if (SendsZ(axes))
            WriteAngleValue(writer, spin.z, compression);
    }

    Vector3 NetworkTransform::ReadSpin3D(NetworkReader* reader, int32_t axes, int32_t compression)
    {
        // Axes that are not sent stay 0 in the result.
        Vector3 spin{0, 0, 0};
        if (SendsX(axes))
            spin.x = ReadAngleValue(reader, compression);
        if (SendsY(axes))
            spin.y = ReadAngleValue(reader, compression);
        if (SendsZ(axes))
            spin.z = ReadAngleValue(reader, compression);
        return spin;
    }

    void NetworkTransform::WriteVelocity3D(NetworkWriter* writer, Vector3 velocity)
    {
        writer->WriteSingle(velocity.x);
        writer->WriteSingle(velocity.y);
        writer->WriteSingle(velocity.z);
    }

    Vector3 NetworkTransform::ReadVelocity3D(NetworkReader* reader)
    {
        // Separate reads fix the order x, y, z. The last read may sit inside the braces because a
        // braced list is evaluated from left to right; arguments of an ordinary call would have no
        // such order.
        const float x = reader->ReadSingle();
        const float y = reader->ReadSingle();
        return Vector3{x, y, reader->ReadSingle()};
    }

    void NetworkTransform::WriteVelocity2D(NetworkWriter* writer, Vector2 velocity)
    {
        writer->WriteSingle(velocity.x);
        writer->WriteSingle(velocity.y);
    }

    // Reads two values, not three, and fills z with 0. ReadStateValues uses it for 2D positions as
    // well as velocities.
    Vector3 NetworkTransform::ReadVelocity2D(NetworkReader* reader)
    {
        const float x = reader->ReadSingle();
        return Vector3{x, reader->ReadSingle(), 0};
    }

    // ---- Engine messages ----

    void NetworkTransform::Awake()
    {
        // A component that is absent is no error here: later code tests these references before
        // use, and WriteBody2DState looks for its body once more.
        m_Body3D = GetComponent<PhysicsModule::Rigidbody>();
        m_Body2D = GetComponent<Physics2DModule::Rigidbody2D>();
        m_Controller = GetComponent<PhysicsModule::CharacterController>();
        Transform* transform = get_transform();
        // Starting the baseline at the current pose keeps the first movement test from seeing a
        // jump from the origin.
        m_PreviousPosition = transform->get_position();
        m_PreviousRotation = transform->get_rotation();
        m_PreviousSpeedSquared = 0;
        // SendClientState gives up when this writer is null, so an object without local player
        // authority at this point gets no writer from here.
        if (get_LocalPlayerAuthority())
            m_ClientWriter = ostrel::New<NetworkWriter>();
    }

    void NetworkTransform::OnValidate()
    {
        // The unsigned cast checks both ends at once: -1 becomes 4294967295 and fails the same
        // comparison as a value past the last kind.
        if (uint32_t(m_SyncKind) > uint32_t(TransformSyncKind::CharacterController))
            m_SyncKind = TransformSyncKind::Transform;
        if (m_SendInterval < 0)
            m_SendInterval = 0;
        if (uint32_t(m_SyncedAxes) > uint32_t(RotationAxes::XYZ))
            m_SyncedAxes = RotationAxes::None;
        if (m_MoveThreshold < 0)
            m_MoveThreshold = 0;
        if (m_SpeedChangeThreshold < 0)
            m_SpeedChangeThreshold = 0;
        // Negative snap distance and smoothing factors become a small positive value instead of 0,
        // because 0 has a meaning of its own: zero smoothing makes ApplyBody2D set the target
        // outright and Interpolate2D skip that part.
        if (m_SnapDistance < 0)
            m_SnapDistance = 0.01f;
        if (m_RotationSmoothing < 0)
            m_RotationSmoothing = 0.01f;
        if (m_MovementSmoothing < 0)
            m_MovementSmoothing = 0.01f;
    }

    void NetworkTransform::FixedUpdate()
    {
        // Both steps run, server first, when a process is server and client for this object at
        // once.
        if (get_IsServer())
            ServerFixedStep();
        if (get_IsClient())
            ClientFixedStep();
    }

    void NetworkTransform::Update()
    {
        // Only the owner sends from here, and only when no server is active in this process; where
        // one is, changes go out through ServerFixedStep.
        if (!get_HasAuthority() || !get_LocalPlayerAuthority() || NetworkServer::get_IsActive())
            return;
        const float now = NetworkEnvironment::GameTime();
        // The timer restarts from now, not from the moment the send was due, so late frames are
        // not made up for. With an interval of 0.1 and frames of 0.04, sends fall at 0.12 and
        // 0.24. It restarts even when SendClientState finds no movement and sends nothing.
        if (now - m_LastClientSendTime > GetSendInterval())
        {
            SendClientState();
            m_LastClientSendTime = now;
        }
    }

    // ---- Server side ----

    void NetworkTransform::ServerFixedStep()
    {
        // An object already marked needs no second test, and an interval of 0 switches this
        // automatic check off.
        if (get_DirtyBits() != 0 || !NetworkServer::get_IsActive() || !get_IsServer() || GetSendInterval() == 0)
            return;
        Transform* transform = get_transform();
        // The baseline moves only when a state is written, so slow drift adds up: at 0.0004 per
        // step and a threshold of 0.001, the third step (0.0012) marks the object. The same number
        // limits distance and angle, and a threshold of 0 marks it on each check.
        const bool moved = (transform->get_position() - m_PreviousPosition).get_magnitude() >= m_MoveThreshold ||
            Quaternion::Angle(m_PreviousRotation, transform->get_rotation()) >= m_MoveThreshold;
        if (moved || SpeedChanged())
            MarkDirty(1);
    }

    bool NetworkTransform::SpeedChanged()
    {
        // A threshold of 0 disables the speed test; without this line the >= below would be true
        // for any speed. Written as a negation, it rejects not-a-number too.
        if (!(m_SpeedChangeThreshold > 0))
            return false;
        float speedSquared = 0;
        if (m_SyncKind == TransformSyncKind::Rigidbody3D && Object::op_Implicit(m_Body3D))
            speedSquared = m_Body3D->get_velocity().get_sqrMagnitude();
        else if (m_SyncKind == TransformSyncKind::Rigidbody2D && Object::op_Implicit(m_Body2D))
            speedSquared = m_Body2D->get_velocity().get_sqrMagnitude();
        else
            return false;
        // Compares squared speeds, so the same change weighs more at high speed: 0 to 0.1 differs
        // by 0.01, but 3 to 3.1 by 0.61. A turn at constant speed does not register here; the
        // position test has to notice it.
        return std::fabs(speedSquared - m_PreviousSpeedSquared) >= m_SpeedChangeThreshold;
    }

    bool NetworkTransform::SerializeStateImpl(NetworkWriter* writer, bool initialState)
    {
        // Later states start with a flag, 0 for unchanged and 1 for a body that follows. The
        // initial state has none, and DeserializeStateImpl makes the same distinction.
        if (!initialState)
        {
            if (get_DirtyBits() == 0)
            {
                writer->WritePackedUInt32(0);
                return false;
            }
            writer->WritePackedUInt32(1);
        }
        // After the flag 1 this writes no body, and the reader, having taken the flag, also stops
        // at None, so both stay aligned.
        if (m_SyncKind == TransformSyncKind::None)
            return false;
        WriteStateBody(writer);
        return true;
    }

    void NetworkTransform::WriteStateBody(NetworkWriter* writer)
    {
        switch (m_SyncKind)
        {
            case TransformSyncKind::Transform: WriteTransformState(writer); break;
            case TransformSyncKind::Rigidbody2D: WriteBody2DState(writer); break;
            case TransformSyncKind::Rigidbody3D: WriteBody3DState(writer); break;
            case TransformSyncKind::CharacterController: WriteControllerState(writer); break;
            default: break;
        }
    }

    // WriteBody2DState uses the body straight after this call, so control must not return from the
    // throw. The text is cut to fit the buffer if the name is long.
    void NetworkTransform::RaiseMissingComponent(const char* typeName)
    {
        char text[160];
        std::snprintf(text, sizeof(text), "NetworkTransform with sync kind %d needs a %s component", int(m_SyncKind),
            typeName);
        ostrel::ThrowNew("System", "InvalidOperationException", text);
    }

    void NetworkTransform::WriteTransformState(NetworkWriter* writer)
    {
        Transform* transform = get_transform();
        const Vector3 position = transform->get_position();
        const Quaternion rotation = transform->get_rotation();
        writer->WriteVector3(position);
        WriteRotation3D(writer, rotation, m_SyncedAxes, m_Compression);
        // Records exactly the samples just written, so ServerFixedStep measures movement from what
        // was last sent.
        m_PreviousPosition = position;
        m_PreviousRotation = rotation;
        m_PreviousSpeedSquared = 0;
    }

    void NetworkTransform::WriteBody2DState(NetworkWriter* writer)
    {
        // Looks again in case the body was added after Awake; only a second miss raises the
        // exception.
        if (!Object::op_Implicit(m_Body2D))
            m_Body2D = GetComponent<Physics2DModule::Rigidbody2D>();
        if (!Object::op_Implicit(m_Body2D))
            RaiseMissingComponent("Rigidbody2D");
        // Once the server has received a state, it passes on the received targets instead of the
        // pose its own body has reached. A time of 0 stands for no state received yet.
        const bool relay = get_IsServer() && m_LastClientUpdateTime != 0;
        const Vector2 position = relay ? XY(m_TargetPosition) : m_Body2D->get_position();
        const Vector2 velocity = relay ? XY(m_TargetVelocity) : m_Body2D->get_velocity();
        float angle = relay ? m_TargetRotation2D : m_Body2D->get_rotation();
        writer->WriteSingle(position.x);
        writer->WriteSingle(position.y);
        WriteVelocity2D(writer, velocity);
        if (HasRotation())
        {
            // fmod keeps the sign of the angle, hence the added turn for negatives: 725 becomes 5,
            // and -450 becomes -90 and then 270.
            angle = std::fmod(angle, 360.0f);
            if (angle < 0)
                angle += 360;
            WriteRotation2D(writer, angle, m_Compression);
        }
        if (m_SendSpin)
            WriteSpin2D(writer, m_Body2D->get_angularVelocity(), m_Compression);
        // The baseline is the object's own pose even when relayed targets were written, because
        // ServerFixedStep compares it with the local transform.
        m_PreviousPosition = Flat(m_Body2D->get_position());
        m_PreviousRotation = get_transform()->get_rotation();
        m_PreviousSpeedSquared = m_Body2D->get_velocity().get_sqrMagnitude();
    }

    void NetworkTransform::DeserializeStateImpl(NetworkReader* reader, bool initialState)
    {
        // A server that also runs a local client takes nothing from the reader and keeps its
        // current pose.
        if (get_IsServer() && NetworkServer::get_LocalClientRunning())
            return;
        // The order of the two tests matters: an initial state has no flag, and reading one would
        // swallow the start of its body.
        if (!initialState && reader->ReadPackedUInt32() == 0)
            return;
        if (m_SyncKind == TransformSyncKind::None)
            return;
        ReadStateBody(reader, initialState);
        // Set after the first state that gets this far, even if the validator refused it. A
        // nonzero time lets ClientFixedStep run.
        m_LastClientUpdateTime = NetworkEnvironment::GameTime();
    }

    // Only parses: no member of the component changes, and fields that are not sent stay zero.
    // Each case has to follow the order of the matching writer, for a 2D body position, velocity,
    // angle, then spin.
    TransformStateValues NetworkTransform::ReadStateValues(NetworkReader* reader, const TransformStateLayout& layout)
    {
        TransformStateValues values{};
        const bool rotation = layout.axes != RotationAxes::None;
        switch (layout.kind)
        {
            case TransformSyncKind::Transform:
            case TransformSyncKind::CharacterController:
                values.position = reader->ReadVector3();
                if (rotation)
                    values.eulerDegrees = ReadSpin3D(reader, layout.axes, layout.compression);
                break;
            case TransformSyncKind::Rigidbody3D:
                values.position = reader->ReadVector3();
                values.velocity = ReadVelocity3D(reader);
                if (rotation)
                    values.eulerDegrees = ReadSpin3D(reader, layout.axes, layout.compression);
                // Spin shares the axes and compression of the rotation, so with no synced axes
                // nothing is read and the spin is zero.
                if (layout.sendSpin)
                    values.spin3D = ReadSpin3D(reader, layout.axes, layout.compression);
                break;
            case TransformSyncKind::Rigidbody2D:
                values.position = ReadVelocity2D(reader);
                values.velocity = ReadVelocity2D(reader);
                if (rotation)
                    values.angle2D = ReadRotation2D(reader, layout.compression);
                if (layout.sendSpin)
                    values.spin2D = ReadSpin2D(reader, layout.compression);
                break;
            default: break;
        }
        return values;
    }

    void NetworkTransform::ReadStateBody(NetworkReader* reader, bool initialState)
    {
        // ApplyBody2D uses the body without testing it, so a missing one has to be caught before
        // that.
        if (m_SyncKind == TransformSyncKind::Rigidbody2D && !Object::op_Implicit(m_Body2D))
            return;
        TransformStateLayout layout = Layout();
        // A validated body's spin comes after the validator: a refused state leaves it unread.
        const bool validated = !get_HasAuthority() && get_IsServer() &&
            ((m_SyncKind == TransformSyncKind::Rigidbody2D && m_MoveValidator2D.Get() != nullptr) ||
                (m_SyncKind == TransformSyncKind::Rigidbody3D && m_MoveValidator3D.Get() != nullptr));
        // A non-null spinReader means the spin is still waiting in the stream. Clearing sendSpin
        // changes only the local layout; m_SendSpin stays set, so ApplyBody2DState still stores
        // the spin.
        NetworkReader* spinReader = validated && layout.sendSpin ? reader : nullptr;
        if (spinReader != nullptr)
            layout.sendSpin = false;
        // Parsing comes before the authority test so that the owner's reader also moves past these
        // values.
        TransformStateValues values = ReadStateValues(reader, layout);
        // The owner's own state coming back: read, never applied.
        if (get_HasAuthority())
            return;
        switch (m_SyncKind)
        {
            case TransformSyncKind::Transform: ApplyTransformState(values); break;
            case TransformSyncKind::Rigidbody2D: ApplyBody2DState(values, initialState, spinReader); break;
            case TransformSyncKind::Rigidbody3D: ApplyBody3DState(values, initialState, spinReader); break;
            case TransformSyncKind::CharacterController: ApplyControllerState(values, initialState); break;
            default: break;
        }
    }

    void NetworkTransform::ApplyTransformState(TransformStateValues& values)
    {
        // When no axes are synced the validator sees identity, and the transform keeps the
        // rotation it has.
        Quaternion rotation = HasRotation() ? Quaternion::Euler(values.eulerDegrees) : Quaternion::get_identity();
        if (get_IsServer() && m_MoveValidator3D.Get() != nullptr)
        {
            // A plain transform state carries no velocity, so the validator gets a zero one, and
            // its value is not used afterwards.
            Vector3 velocity{0, 0, 0};
            if (!m_MoveValidator3D->Invoke(values.position, velocity, rotation))
                return;
        }
        Transform* transform = get_transform();
        transform->set_position(values.position);
        if (HasRotation())
            transform->set_rotation(rotation);
    }

    void NetworkTransform::ApplyBody2DState(TransformStateValues& values, bool initialState, NetworkReader* spinReader)
    {
        if (get_IsServer() && m_MoveValidator2D.Get() != nullptr)
        {
            // The validator works on copies that are written back once it accepts, so an
            // adjustment it makes to them takes effect. A refusal leaves all targets as they were.
            Vector2 position = XY(values.position);
            Vector2 velocity = XY(values.velocity);
            if (!m_MoveValidator2D->Invoke(position, velocity, values.angle2D))
                return;
            values.position = Flat(position);
            values.velocity = Flat(velocity);
            if (spinReader != nullptr)
                values.spin2D = ReadSpin2D(spinReader, m_Compression);
        }
        // Stored, not just applied: Interpolate2D steers towards these targets, and
        // WriteBody2DState relays them from the server.
        m_TargetPosition = values.position;
        m_TargetVelocity = values.velocity;
        if (HasRotation())
            m_TargetRotation2D = values.angle2D;
        if (m_SendSpin)
            m_TargetSpin2D = values.spin2D;
        ApplyBody2D(initialState);
    }

    void NetworkTransform::ApplyBody2D(bool initialState)
    {
        Physics2DModule::Rigidbody2D* body = m_Body2D;
        Transform* transform = get_transform();
        // Interpolation runs only from the client step, so here the pose has to be applied at
        // once.
        if (IsDedicatedServer())
        {
            transform->set_position(m_TargetPosition);
            body->MoveRotation_Angle(m_TargetRotation2D);
            body->set_velocity(XY(m_TargetVelocity));
            return;
        }
        // With an interval of 0 ClientFixedStep does nothing, so the whole state is applied now.
        if (GetSendInterval() == 0)
        {
            transform->set_position(m_TargetPosition);
            body->set_velocity(XY(m_TargetVelocity));
            if (HasRotation())
                body->MoveRotation_Angle(m_TargetRotation2D);
            if (m_SendSpin)
                body->set_angularVelocity(m_TargetSpin2D);
            return;
        }
        // Gaps up to and including the snap distance are left to Interpolate2D. With a distance of
        // 5, a body 6 away jumps to the target and one 4 away is steered there.
        if ((body->get_position() - XY(m_TargetPosition)).get_magnitude() > m_SnapDistance)
        {
            body->set_position(XY(m_TargetPosition));
            body->set_velocity(XY(m_TargetVelocity));
        }
        // Interpolate2D skips turning when smoothing is 0, so the rotation must be set here; the
        // position below follows the same rule.
        if (m_RotationSmoothing == 0 && HasRotation())
        {
            body->set_rotation(m_TargetRotation2D);
            if (m_SendSpin)
                body->set_angularVelocity(m_TargetSpin2D);
        }
        if (m_MovementSmoothing == 0)
            body->set_position(XY(m_TargetPosition));
        // The first state turns the body at once instead of letting it swing round from its
        // starting angle.
        if (initialState)
            body->set_rotation(m_TargetRotation2D);
    }

    // ---- Client side ----

    void NetworkTransform::ClientFixedStep()
    {
        // Nothing to steer towards before the first state arrives, and an owner moves its object
        // itself. Excluding an interval of 0 also protects the divisions by it in Interpolate2D.
        if (m_LastClientUpdateTime == 0 || (!NetworkServer::get_IsActive() && !NetworkClient::get_Active()) ||
            (!get_IsServer() && !get_IsClient()) || GetSendInterval() == 0 || get_HasAuthority())
            return;
        // The Transform kind has no branch because ApplyTransformState already moved the object
        // when the state arrived.
        if (m_SyncKind == TransformSyncKind::Rigidbody2D && Object::op_Implicit(m_Body2D))
            Interpolate2D();
        else if (m_SyncKind == TransformSyncKind::Rigidbody3D && Object::op_Implicit(m_Body3D))
            Interpolate3D();
        else if (m_SyncKind == TransformSyncKind::CharacterController && Object::op_Implicit(m_Controller))
            InterpolateController();
    }

    void NetworkTransform::Interpolate2D()
    {
        const float step = Time::get_fixedDeltaTime();
        const float interval = GetSendInterval();
        if (m_MovementSmoothing != 0)
        {
            // The velocity that closes the gap in one send interval: a gap of 0.5 with smoothing 1
            // and interval 0.1 gives 5, and smoothing 2 gives 10.
            Vector2 v = ((XY(m_TargetPosition) - m_Body2D->get_position()) * m_MovementSmoothing) / interval;
            // Off the ground, a downward correction gives way to the body's own vertical velocity,
            // so its fall is left to physics. Upward corrections still apply.
            if (v.y < 0 && !m_OnGround)
                v.y = m_Body2D->get_velocity().y;
            m_Body2D->set_velocity(v);
        }
        if (m_RotationSmoothing != 0)
        {
            // Covers a fraction of the remaining turn in each step: 0.02 * 1 / 0.1 is one fifth,
            // so the turn slows as it nears the target.
            const Quaternion q = Quaternion::Slerp(get_transform()->get_rotation(),
                Quaternion::Euler(0, 0, m_TargetRotation2D), step * m_RotationSmoothing / interval);
            m_Body2D->MoveRotation_Angle(q.get_eulerAngles().z);
            // Moves the target on between states, at a tenth of the received spin: 90 with a step
            // of 0.02 adds 0.18, not 1.8. The position target below advances by its velocity in
            // the same way.
            m_TargetRotation2D += m_TargetSpin2D * step * 0.1f;
        }
        m_TargetPosition = m_TargetPosition + (m_TargetVelocity * step) * 0.1f;
    }

    void NetworkTransform::SendClientState()
    {
        if (!MovedSinceLastSend())
            return;
        NetworkConnection* connection = ClientScene::get_readyServerConnection();
        if (connection == nullptr || m_ClientWriter.Get() == nullptr)
            return;
        NetworkWriter* writer = m_ClientWriter;
        writer->BeginMessage(NetworkMessageType::LocalPlayerTransform);
        // The id comes first because HandleClientState needs it to find the object before it can
        // read the body. No changed flag follows, as that side calls ReadStateBody directly.
        writer->WritePackedUInt32(get_ObjectId().m_Value);
        if (m_SyncKind == TransformSyncKind::None)
            return;
        WriteStateBody(writer);
        // Replaces the baseline that WriteStateBody left. The branches go by which body exists,
        // not by sync kind, and must match MovedSinceLastSend, which reads these fields; the 2D
        // angle in particular is recorded only here.
        if (Object::op_Implicit(m_Body3D))
        {
            m_PreviousPosition = m_Body3D->get_position();
            m_PreviousRotation = m_Body3D->get_rotation();
            m_PreviousSpeedSquared = m_Body3D->get_velocity().get_sqrMagnitude();
        }
        else if (Object::op_Implicit(m_Body2D))
        {
            m_PreviousPosition = Flat(m_Body2D->get_position());
            m_PreviousRotation2D = m_Body2D->get_rotation();
            m_PreviousSpeedSquared = m_Body2D->get_velocity().get_sqrMagnitude();
        }
        else
        {
            m_PreviousPosition = get_transform()->get_position();
            m_PreviousRotation = get_transform()->get_rotation();
        }
        writer->EndMessage();
        connection->SendWriter(writer, GetSendChannel());
    }

    bool NetworkTransform::MovedSinceLastSend()
    {
        // A 3D body takes precedence over a 2D one, and both over the transform. Any single
        // difference is enough, so a change of speed alone also causes a send.
        if (Object::op_Implicit(m_Body3D))
        {
            return (m_Body3D->get_position() - m_PreviousPosition).get_magnitude() > kMovedEpsilon ||
                Quaternion::Angle(m_Body3D->get_rotation(), m_PreviousRotation) > kMovedEpsilon ||
                std::fabs(m_Body3D->get_velocity().get_sqrMagnitude() - m_PreviousSpeedSquared) > kMovedEpsilon;
        }
        if (Object::op_Implicit(m_Body2D))
        {
            return (m_Body2D->get_position() - XY(m_PreviousPosition)).get_magnitude() > kMovedEpsilon ||
                std::fabs(m_Body2D->get_rotation() - m_PreviousRotation2D) > kMovedEpsilon ||
                std::fabs(m_Body2D->get_velocity().get_sqrMagnitude() - m_PreviousSpeedSquared) > kMovedEpsilon;
        }
        Transform* transform = get_transform();
        return (transform->get_position() - m_PreviousPosition).get_magnitude() > kMovedEpsilon ||
            Quaternion::Angle(transform->get_rotation(), m_PreviousRotation) > kMovedEpsilon;
    }

    // Decides whether a client's state may be applied: the object must allow local player
    // authority and be in the sender's list of owned objects. A false result means the caller
    // drops the message; kind serves only the log texts.
    bool AcceptOwnerState(NetworkMessage* message, NetworkObjectId id, bool localPlayerAuthority, const char* kind)
    {
        if (!localPlayerAuthority)
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("Received a %s for an object without local player authority (id %u)", kind, id.m_Value);
            return false;
        }
        // A message without a connection is treated like one whose connection has no list.
        ObjectIdList* owned = message->Connection.Get() == nullptr ? nullptr : message->Connection->get_OwnedObjects();
        if (owned == nullptr)
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("Received a %s from a connection that owns no objects", kind);
            return false;
        }
        if (IndexOfItem(owned, id) < 0)
        {
            if (LogFilter::get_WarningOn())
                NetLogWarning("Received a %s for object %u, which the sender does not own", kind, id.m_Value);
            return false;
        }
        return true;
    }

    // Finds the component by the id in the message and works on that one. Each failed check
    // returns before any of the state is read.
    void NetworkTransform::HandleClientState(NetworkMessage* message)
    {
        const NetworkObjectId id = message->Reader->ReadObjectId();
        GameObject* gameObject = NetworkServer::FindServerObject(id);
        if (!Object::op_Implicit(gameObject))
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("Received a transform state for no object (id %u)", id.m_Value);
            return;
        }
        NetworkTransform* component = gameObject->GetComponent<NetworkTransform>();
        if (!Object::op_Implicit(component))
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("Received a transform state for an object without a NetworkTransform (id %u)", id.m_Value);
            return;
        }
        // Has to precede ReadStateBody, which applies the values as well as reading them.
        if (!AcceptOwnerState(message, id, component->get_LocalPlayerAuthority(), "transform state"))
            return;
        if (component->m_SyncKind == TransformSyncKind::None)
            return;
        // Passing false marks this as an ordinary update, so a 2D body keeps its smoothing instead
        // of turning at once.
        component->ReadStateBody(message->Reader, false);
        // From now on WriteBody2DState on the server sends the client's targets rather than the
        // body's own pose.
        component->m_LastClientUpdateTime = NetworkEnvironment::GameTime();
    }
}

OSTREL_CLASS(LudexEngine::Networking::TransformSyncKind, System::Object, Sealed)
{}
OSTREL_CLASS(LudexEngine::Networking::RotationAxes, System::Object, Sealed)
{}
OSTREL_CLASS(LudexEngine::Networking::AngleCompression, System::Object, Sealed)
{}
// The two validator delegates are registered as types without members; the component's fields and
// accessors below refer to them.
OSTREL_CLASS(LudexEngine::Networking::ClientMoveValidator3D, System::MulticastDelegate, Sealed)
{}
OSTREL_CLASS(LudexEngine::Networking::ClientMoveValidator2D, System::MulticastDelegate, Sealed)
{}

// clang-format off
OSTREL_CLASS(LudexEngine::Networking::NetworkTransform, LudexEngine::Networking::NetworkBehaviour)
{
    // Fields marked SerializeField are the settings: those OnValidate corrects, plus compression,
    // spin and the ground flag. The others are runtime state such as targets, baselines, timers
    // and cached components. A field added to the class has to be put in the right group.
    OSTREL_FIELD(m_SyncKind, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_SendInterval, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_SyncedAxes, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_Compression, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_SendSpin, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_MoveThreshold, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_SpeedChangeThreshold, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_SnapDistance, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_RotationSmoothing, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_MovementSmoothing, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_MoveValidator3D, Private)
    OSTREL_FIELD(m_MoveValidator2D, Private)
    OSTREL_FIELD(m_OnGround, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_Body2D, Private)
    OSTREL_FIELD(m_Body3D, Private)
    OSTREL_FIELD(m_Controller, Private)
    OSTREL_FIELD(m_ControllerStep, Private)
    OSTREL_FIELD(m_TargetPosition, Private)
    OSTREL_FIELD(m_TargetVelocity, Private)
    OSTREL_FIELD(m_TargetRotation3D, Private)
    OSTREL_FIELD(m_TargetRotation2D, Private)
    OSTREL_FIELD(m_TargetSpin3D, Private)
    OSTREL_FIELD(m_TargetSpin2D, Private)
    OSTREL_FIELD(m_LastClientUpdateTime, Private)
    OSTREL_FIELD(m_LastClientSendTime, Private)
    OSTREL_FIELD(m_PreviousPosition, Private)
    OSTREL_FIELD(m_PreviousRotation, Private)
    OSTREL_FIELD(m_PreviousRotation2D, Private)
    OSTREL_FIELD(m_PreviousSpeedSquared, Private)
    OSTREL_FIELD(m_ClientWriter, Private)
    OSTREL_CTOR()
    OSTREL_OVERRIDES(GetSendChannel, GetSendInterval, SerializeState, DeserializeState, OnBeforeClientStart,
        OnServerStart)
    OSTREL_METHODS(get_SyncKind, set_SyncKind, get_SendInterval, set_SendInterval, get_SyncedAxes, set_SyncedAxes,
        get_Compression, set_Compression, get_SendSpin, set_SendSpin, get_MoveThreshold, set_MoveThreshold,
        get_SpeedChangeThreshold, set_SpeedChangeThreshold, get_SnapDistance, set_SnapDistance)
    OSTREL_METHODS(get_RotationSmoothing, set_RotationSmoothing, get_MovementSmoothing, set_MovementSmoothing,
        get_MoveValidator3D, set_MoveValidator3D, get_MoveValidator2D, set_MoveValidator2D, get_OnGround, set_OnGround,
        get_Body2D, get_Body3D, get_Controller, get_TargetPosition, get_TargetVelocity, get_TargetRotation3D,
        get_TargetRotation2D, get_LastClientUpdateTime)
    OSTREL_METHODS(Awake, OnValidate, FixedUpdate, Update, SendClientState, HandleClientState, WriteAngleValue,
        ReadAngleValue, WriteRotation3D, ReadRotation3D, WriteSpin3D, ReadSpin3D, WriteRotation2D, ReadRotation2D,
        WriteSpin2D, ReadSpin2D, WriteVelocity3D, ReadVelocity3D, WriteVelocity2D, ReadVelocity2D)
}
// clang-format on
