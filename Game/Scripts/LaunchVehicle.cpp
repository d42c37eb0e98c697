// The launch vehicle.
#include "Game/Scripts/Attempt.h"
#include "Game/Scripts/AttemptInternal.h"
#include "Game/Scripts/Effects.h"
#include "Game/Scripts/Results.h"

namespace Game
{
    void LaunchVehicle::Start()
    {
        // Both layers are looked up before the first SetRiderCollisionIgnored call, which reads
        // them.
        riderLayer = GameLayer(GameLiterals::Layers::kRagdoll);
        vehicleLayer = GameLayer(GameLiterals::Layers::kVehicle);
        SetRiderCollisionIgnored(true);
        riderIndex = 0;
        // The rider count comes from the spawner's points, so each point stands for one rider
        // index, from 0 to riderCount - 1.
        riderCount = int32_t(riderSpawner->points->Length());
        // Launch multiplies this by the power to get the motor time in seconds: a power of 0.5
        // gives 5000.
        runFactor = 10000.0f;
    }

    // The setting covers the two whole layers, not just this rider and this chassis. The flag is
    // recorded even when a layer is not valid, so Update does not repeat the call each frame.
    void LaunchVehicle::SetRiderCollisionIgnored(bool ignored)
    {
        if (IsLayer(riderLayer) && IsLayer(vehicleLayer))
            P2D::Physics2D::IgnoreLayerCollision(riderLayer, vehicleLayer, ignored);
        collisionFlag = ignored;
    }

    void LaunchVehicle::ResetVehicle()
    {
        // A kinematic chassis is not moved by gravity or contacts, so the vehicle holds its place
        // until Launch makes it dynamic.
        chassis->set_bodyType(RigidbodyType2D::Kinematic);
        for (int64_t i = 0; i < wheelJoints->Length(); ++i)
        {
            Ref<P2D::WheelJoint2D> wheel = (*wheelJoints)[i];
            // Speed and torque are stored now with the motor switched off, so that Launch only has
            // to flip the use flag.
            motor = P2D::JointMotor2D{motorSpeed, 100000.0f};
            wheel->set_motor(motor);
            wheel->set_useMotor(false);
        }
        SeatRider();
        SetRiderCollisionIgnored(true);
        // These two fields restart the sequence in Update: the seat is watched again, and the work
        // done once on leaving it is due again.
        armed = true;
        riderLeftSeat = false;
    }

    // Spawns the rider for the current riderIndex, so callers set the index first. The earlier
    // rider is not destroyed here; PreviousRider and NextRider do that before they call.
    void LaunchVehicle::SeatRider()
    {
        Ref<GameObject> spawned = riderSpawner->Spawn(riderIndex);
        rider = spawned->GetComponent<RagdollBody>();
        // In launcher mode the rider is turned 120 degrees clockwise about its own z axis.
        if (launcherMode)
            rider->get_transform()->RotateBy(Vector3{0, 0, -120}, LudexEngine::Space::Self);
        if (rider->needsGrips)
        {
            // EjectRider reads this flag to know whether there are grips to let go.
            gripsAttached = true;
            AttachRiderGrips();
        }
        else
            gripsAttached = false;
        rider->PrepareSeated();
    }

    // Connects the rider's grip joints to a body. With gripsToAnchor that is the anchor body for
    // every rider; without it, it is the chassis, except for the rider at index 3.
    void LaunchVehicle::AttachRiderGrips()
    {
        Ref<GripJoints> grips = rider->GetComponent<GripJoints>();
        if (gripsToAnchor)
        {
            if (!grips)
                return;
            for (int64_t i = 0; i < grips->joints->Length(); ++i)
                Ref<P2D::Joint2D>((*grips->joints)[i])->set_connectedBody(gripAnchorBody);
            return;
        }
        for (int64_t i = 0; i < grips->joints->Length(); ++i)
            Ref<P2D::Joint2D>((*grips->joints)[i])->set_connectedBody(riderIndex == 3 ? gripAnchorBody : chassis);
    }

    void LaunchVehicle::SetMotors(bool on)
    {
        for (int64_t i = 0; i < wheelJoints->Length(); ++i)
        {
            Ref<P2D::WheelJoint2D> wheel = (*wheelJoints)[i];
            if (wheel)
                wheel->set_useMotor(on);
        }
    }

    // Needs a seated rider, so ResetVehicle or SeatRider must have run. Chassis and rider both
    // become dynamic before the motors start, since a motor cannot drive a kinematic chassis.
    void LaunchVehicle::Launch(float power)
    {
        if (GameSession::Instance)
            Ref<GameSession>(GameSession::Instance)->ShowInFlightPanel();
        chassis->set_bodyType(RigidbodyType2D::Dynamic);
        rider->MakeDynamic();
        SetMotors(true);
        StartCoroutine(MotorTimeout(runFactor * power));
    }

    ostrel::Coroutine LaunchVehicle::MotorTimeout(float seconds)
    {
        // Real time is used, so a changed time scale does not lengthen or shorten the motor run.
        co_yield ostrel::New<LudexEngine::WaitForSecondsRealtime>(seconds);
        SetMotors(false);
    }

    void LaunchVehicle::Update()
    {
        const int32_t riderMask = LayerMaskOf(riderLayer);
        if (!riderLeftSeat)
        {
            // The rider counts as seated while something on its layer crosses the line between the
            // two probes. The first frame without a hit sets riderLeftSeat, which stays set until
            // ResetVehicle.
            const P2D::RaycastHit2D hit = P2D::Physics2D::Linecast(XY(seatProbeA->get_position()),
                XY(seatProbeB->get_position()), riderMask);
            if (!P2D::RaycastHit2D::op_Implicit(hit))
            {
                riderLeftSeat = true;
                collisionFlag = false;
            }
        }
        if (!riderLeftSeat)
            return;
        // Runs once per reset, in the same frame in which the seat is found empty, because
        // riderLeftSeat was set just above.
        if (armed)
        {
            armed = false;
            SetRiderCollisionIgnored(false);
            if (!launcherMode)
                Ref<GameSession>(GameSession::Instance)->HideInFlightPanel();
            rider->SetLimbInertia(0.05f);
            rider->ApplyFlightLimits();
        }
        // The first contact between chassis and rider layer after the exit turns their collisions
        // off again. The flag is then true, which keeps this from repeating.
        if (!collisionFlag && chassis->IsTouchingLayers(riderMask))
            SetRiderCollisionIgnored(true);
    }

    void LaunchVehicle::EjectRider()
    {
        if (gripsAttached)
        {
            Ref<GripJoints> grips = rider->GetComponent<GripJoints>();
            for (int64_t i = 0; i < grips->joints->Length(); ++i)
            {
                Ref<P2D::Joint2D> grip = (*grips->joints)[i];
                if (!grip)
                    continue;
                grip->set_connectedBody(nullptr);
                // A joint without a connected body holds on to a fixed point in the world, so
                // clearing the body alone would pin the rider in the air.
                grip->set_enabled(false);
            }
        }
        const Vector3 from = Ref<Transform>((*pushPoints)[0])->get_position();
        const Vector3 to = Ref<Transform>((*pushPoints)[1])->get_position();
        // The push is the plain difference of the two points, not normalised, so their distance
        // sets its strength: from (1, 2) to (4, 6) it is (3, 4).
        rider->Push(Vector2{to.x - from.x, to.y - from.y});
    }

    void LaunchVehicle::OnCollisionEnter2D(P2D::Collision2D* collision)
    {
        // While the latch is set, further ground hits play no effect. GroundImpactRearm clears it
        // after two seconds of game time.
        if (groundImpactLatch)
            return;
        Ref<P2D::Collision2D> hit = collision;
        if (!HasGroundTag(Ref<GameObject>(hit->get_gameObject())->get_transform()))
            return;
        const Vector2 p = (*hit->get_contacts())[0].point;
        Ref<ImpactEffects>(ImpactEffects::Instance)->PlayPrimary(p.x, p.y, 0);
        groundImpactLatch = true;
        StartCoroutine(GroundImpactRearm());
    }

    ostrel::Coroutine LaunchVehicle::GroundImpactRearm()
    {
        co_yield ostrel::New<LudexEngine::WaitForSeconds>(2.0f);
        groundImpactLatch = false;
    }

    void LaunchVehicle::PreviousRider()
    {
        Destroy(rider->get_gameObject());
        // Wraps from the first rider to the last: with five riders, index 0 becomes 5 here and 4
        // below.
        if (riderIndex <= 0)
            riderIndex = riderCount;
        riderIndex -= 1;
        SeatRider();
        if (!launcherMode)
            Ref<LaunchController>(LaunchController::Instance)->FollowTarget(rider->get_transform());
    }

    void LaunchVehicle::NextRider()
    {
        Destroy(rider->get_gameObject());
        // Wraps from the last rider to the first: with five riders, index 3 goes to 4, and 4 goes
        // to 0.
        riderIndex = riderIndex < riderCount - 1 ? riderIndex + 1 : 0;
        SeatRider();
        if (!launcherMode)
            Ref<LaunchController>(LaunchController::Instance)->FollowTarget(rider->get_transform());
    }

    void LaunchVehicle::DestroyVehicle()
    {
        // A part entry or a rider that is missing or already gone is skipped: failing on it would
        // leave the vehicle and the rest of its parts in the scene through the restart.
        for (int64_t i = 0; i < parts->Length(); ++i)
        {
            Ref<ParentHelper> part = (*parts)[i];
            if (part)
                Destroy(part->get_gameObject());
        }
        if (rider)
            Destroy(rider->get_gameObject());
        Destroy(get_gameObject());
    }

    float LaunchVehicle::CountScoredParts()
    {
        for (int64_t i = 0; i < parts->Length(); ++i)
        {
            Ref<ParentHelper> part = (*parts)[i];
            if (part->detached)
                scoredParts += 1;
        }
        return scoredParts;
    }

    void LaunchVehicle::ClearCollisionFlag()
    {
        // Clears only the field and leaves the layer setting as it is, so Update tests for contact
        // again.
        collisionFlag = false;
    }
}
