// The transform component's 3-D rigid body and character controller: their state bodies, the
// received state applied (at once on a dedicated server or without interpolation, else snapped when
// too far and eased by the client's fixed step).
#include "Managed/LudexEngine.Networking/NetworkTransform.h"

#include "Managed/LudexEngine.CoreModule/Application.h"
#include "Managed/LudexEngine.Networking/NetworkServer.h"
#include "Managed/LudexEngine.Networking/NetworkTransport.h"

namespace LudexEngine::Networking
{
    // Returns a body that passed the check, either the cached one or one just fetched, because
    // RaiseMissingComponent does not return. The write methods go through this getter, while
    // ApplyBody3DState only tests the cached pointer and skips the body when it is gone.
    PhysicsModule::Rigidbody* NetworkTransform::RequireBody3D()
    {
        if (!Object::op_Implicit(m_Body3D))
            m_Body3D = GetComponent<PhysicsModule::Rigidbody>();
        if (!Object::op_Implicit(m_Body3D))
            RaiseMissingComponent("Rigidbody");
        return m_Body3D;
    }

    PhysicsModule::CharacterController* NetworkTransform::RequireController()
    {
        if (!Object::op_Implicit(m_Controller))
            m_Controller = GetComponent<PhysicsModule::CharacterController>();
        if (!Object::op_Implicit(m_Controller))
            RaiseMissingComponent("CharacterController");
        return m_Controller;
    }

    // Writes position, velocity, rotation and spin in that order. The last two are there only when
    // the settings ask for them, and the stream holds no flag for them, so a field added, dropped
    // or moved here needs the same change in ReadStateValues.
    void NetworkTransform::WriteBody3DState(NetworkWriter* writer)
    {
        PhysicsModule::Rigidbody* body = RequireBody3D();
        // A server that took in its owner's state relays that state.
        const bool relay = get_IsServer() && m_LastClientUpdateTime != 0;
        // While relaying, the target is sent instead of the body's own pose, since on a host the
        // body may still be easing towards it and the other peers would get a lagging position.
        writer->WriteVector3(relay ? m_TargetPosition : body->get_position());
        WriteVelocity3D(writer, relay ? m_TargetVelocity : body->get_velocity());
        if (HasRotation())
            WriteRotation3D(writer, relay ? m_TargetRotation3D : body->get_rotation(), m_SyncedAxes, m_Compression);
        if (m_SendSpin)
            WriteSpin3D(writer, body->get_angularVelocity(), m_SyncedAxes, m_Compression);
        // The next movement check compares against the body's real pose at this moment, not
        // against the relayed values written above.
        m_PreviousPosition = body->get_position();
        m_PreviousRotation = get_transform()->get_rotation();
        m_PreviousSpeedSquared = body->get_velocity().get_sqrMagnitude();
    }

    // The controller's state is only a position and an optional rotation. It has no velocity or
    // spin, which is why ApplyControllerState takes a velocity from the controller itself.
    void NetworkTransform::WriteControllerState(NetworkWriter* writer)
    {
        RequireController();
        Transform* transform = get_transform();
        const bool relay = get_IsServer() && m_LastClientUpdateTime != 0;
        writer->WriteVector3(relay ? m_TargetPosition : transform->get_position());
        if (HasRotation())
            WriteRotation3D(writer, relay ? m_TargetRotation3D : transform->get_rotation(), m_SyncedAxes,
                m_Compression);
        m_PreviousPosition = transform->get_position();
        m_PreviousRotation = transform->get_rotation();
        // No speed is sent for a controller, so the remembered one is zero and not left over from
        // another kind of state.
        m_PreviousSpeedSquared = 0;
    }

    // Stores a received state as the targets, which ApplyBody3D and the later fixed steps work
    // from. A refused state returns before any target is touched, so the body goes on towards the
    // last accepted one.
    void NetworkTransform::ApplyBody3DState(TransformStateValues& values, bool initialState, NetworkReader* spinReader)
    {
        Quaternion rotation = HasRotation() ? Quaternion::Euler(values.eulerDegrees) : Quaternion::get_identity();
        if (get_IsServer() && m_MoveValidator3D.Get() != nullptr)
        {
            // The validator gets references, so what is stored below is what it left in them, not
            // necessarily what the owner sent.
            if (!m_MoveValidator3D->Invoke(values.position, values.velocity, rotation))
                return;
            if (spinReader != nullptr)
                values.spin3D = ReadSpin3D(spinReader, m_SyncedAxes, m_Compression);
        }
        m_TargetPosition = values.position;
        m_TargetVelocity = values.velocity;
        // Without synced axes the local rotation is only a placeholder identity, and storing it
        // would overwrite the target with a turn nobody sent.
        if (HasRotation())
            m_TargetRotation3D = rotation;
        if (m_SendSpin)
            m_TargetSpin3D = values.spin3D;
        // The targets are kept even without a body, so only the placement is skipped.
        if (Object::op_Implicit(m_Body3D))
            ApplyBody3D(initialState);
    }

    void NetworkTransform::ApplyControllerState(TransformStateValues& values, bool initialState)
    {
        Quaternion rotation = HasRotation() ? Quaternion::Euler(values.eulerDegrees) : Quaternion::get_identity();
        if (get_IsServer() && m_MoveValidator3D.Get() != nullptr)
        {
            if (!Object::op_Implicit(m_Controller))
                return;
            // The message carries no velocity, so the validator is shown the controller's current
            // one and may change it. The result is kept as the target velocity only when the move
            // is accepted.
            Vector3 velocity = m_Controller->get_velocity();
            if (!m_MoveValidator3D->Invoke(values.position, velocity, rotation))
                return;
            m_TargetVelocity = velocity;
        }
        m_TargetPosition = values.position;
        if (HasRotation())
            m_TargetRotation3D = rotation;
        if (!Object::op_Implicit(m_Controller))
            return;
        // The gap is spread over one send interval in fixed steps. With a gap of 1, an interval of
        // 0.1 and a fixed step of 0.02, the controller step is 1 / 0.1 * 0.02 = 0.2, so five steps
        // cover the gap at a smoothing of 1.
        const float interval = GetSendInterval();
        // Without an interval the state is applied at once and no step is needed; an infinite one kept
        // here would throw the controller off once an interval is set again, before the next state.
        m_ControllerStep = interval != 0
            ? ((m_TargetPosition - get_transform()->get_position()) / interval) * Time::get_fixedDeltaTime()
            : Vector3{0, 0, 0};
        ApplyController(initialState);
    }

    // Moves the body by one of three paths: a dedicated server takes the targets at once, a zero
    // interval does the same on other peers, and otherwise only what must jump is set here and
    // Interpolate3D eases the rest. The caller has checked that m_Body3D is there.
    void NetworkTransform::ApplyBody3D(bool initialState)
    {
        PhysicsModule::Rigidbody* body = m_Body3D;
        if (IsDedicatedServer())
        {
            body->MovePosition(m_TargetPosition);
            body->MoveRotation(m_TargetRotation3D);
            body->set_velocity(m_TargetVelocity);
            return;
        }
        // Interpolate3D divides by the interval, so a zero interval cannot be eased and the whole
        // state has to be applied here.
        if (GetSendInterval() == 0)
        {
            body->MovePosition(m_TargetPosition);
            body->set_velocity(m_TargetVelocity);
            if (HasRotation())
                body->MoveRotation(m_TargetRotation3D);
            if (m_SendSpin)
                body->set_angularVelocity(m_TargetSpin3D);
            return;
        }
        // Only a gap larger than the snap distance jumps. With a snap distance of 5, a gap of 5 is
        // still eased and one of 5.1 is not.
        if ((body->get_position() - m_TargetPosition).get_magnitude() > m_SnapDistance)
        {
            body->set_position(m_TargetPosition);
            body->set_velocity(m_TargetVelocity);
        }
        // A smoothing of zero switches off the easing of that part in Interpolate3D, so this is
        // where the rotation, and below it the position, reach their targets.
        if (m_RotationSmoothing == 0 && HasRotation())
        {
            body->set_rotation(m_TargetRotation3D);
            if (m_SendSpin)
                body->set_angularVelocity(m_TargetSpin3D);
        }
        if (m_MovementSmoothing == 0)
            body->set_position(m_TargetPosition);
        // On the first state the rotation is set outright even with smoothing on, so a new object
        // does not visibly turn from its starting rotation.
        if (initialState && HasRotation())
            body->set_rotation(m_TargetRotation3D);
    }

    // Follows the same three paths as ApplyBody3D but works on the transform. ApplyControllerState
    // computes the controller step before calling this, because the gap must be measured before
    // the transform is moved here.
    void NetworkTransform::ApplyController(bool initialState)
    {
        Transform* transform = get_transform();
        if (IsDedicatedServer())
        {
            transform->set_position(m_TargetPosition);
            transform->set_rotation(m_TargetRotation3D);
            return;
        }
        if (GetSendInterval() == 0)
        {
            transform->set_position(m_TargetPosition);
            if (HasRotation())
                transform->set_rotation(m_TargetRotation3D);
            return;
        }
        if ((transform->get_position() - m_TargetPosition).get_magnitude() > m_SnapDistance)
            transform->set_position(m_TargetPosition);
        if (m_RotationSmoothing == 0 && HasRotation())
            transform->set_rotation(m_TargetRotation3D);
        if (m_MovementSmoothing == 0)
            transform->set_position(m_TargetPosition);
        if (initialState && HasRotation())
            transform->set_rotation(m_TargetRotation3D);
    }

    // Eases the body by one fixed step. It needs a live m_Body3D and a nonzero send interval,
    // which the velocity is divided by.
    void NetworkTransform::Interpolate3D()
    {
        const float step = Time::get_fixedDeltaTime();
        PhysicsModule::Rigidbody* body = m_Body3D;
        // The velocity is chosen to close the gap in about one interval. A gap of 1 with a
        // smoothing of 1 and an interval of 0.1 gives 10 units per second.
        if (m_MovementSmoothing != 0)
            body->set_velocity(((m_TargetPosition - body->get_position()) * m_MovementSmoothing) / GetSendInterval());
        if (m_RotationSmoothing != 0)
            body->MoveRotation(Quaternion::Slerp(body->get_rotation(), m_TargetRotation3D, step * m_RotationSmoothing));
        // The target drifts on at a tenth of its velocity, so the body does not stop dead between
        // two states. At 10 units per second and a step of 0.02 it moves 0.02 per step.
        m_TargetPosition = m_TargetPosition + (m_TargetVelocity * step) * 0.1f;
    }

    void NetworkTransform::InterpolateController()
    {
        Transform* transform = get_transform();
        // Nothing is left to do once the step was cleared and the rotation has arrived, so a
        // resting controller is not moved until the next state sets a new step.
        if (Vector3::op_Equality(m_ControllerStep, Vector3{0, 0, 0}) &&
            Quaternion::op_Equality(m_TargetRotation3D, transform->get_rotation()))
            return;
        const float step = Time::get_fixedDeltaTime();
        if (m_MovementSmoothing != 0)
            m_Controller->Move(m_ControllerStep * m_MovementSmoothing);
        // A smoothing of 0.5 and a fixed step of 0.02 turn the transform by 0.02 * 0.5 * 10 = 0.1
        // of the remaining angle each step.
        if (m_RotationSmoothing != 0)
            transform->set_rotation(
                Quaternion::Slerp(transform->get_rotation(), m_TargetRotation3D, step * m_RotationSmoothing * 10));
        // No state within one interval: the controller goes onto the target.
        if (NetworkEnvironment::GameTime() - m_LastClientUpdateTime > GetSendInterval())
        {
            // The step is cleared first, so later fixed steps do not carry the controller past the
            // target it is moved onto here. The remaining way is measured after the eased move
            // above.
            m_ControllerStep = Vector3{0, 0, 0};
            m_Controller->Move(m_TargetPosition - transform->get_position());
        }
    }
}
