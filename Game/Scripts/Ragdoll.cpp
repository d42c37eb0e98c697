// The ragdoll figure and its limbs.
#include <cmath>
#include <string>

#include "Game/Scripts/Attempt.h"
#include "Game/Scripts/AttemptInternal.h"
#include "Game/Scripts/Effects.h"
#include "Game/Scripts/Results.h"

namespace Game
{
    namespace
    {
        constexpr int32_t kKeySpace = 32;

        System::String* Decimal(int32_t value)
        {
            return Text::Str(std::to_string(value));
        }

        // The layer number written as decimal text equals the layer's name text.
        bool LayerTextIs(int32_t layer, const char* name)
        {
            return Text::Equals(Decimal(layer), name);
        }
    }

    // Limb index i matches body index i, and the loops that change limits, flash or pass on damage
    // walk this array, so it must be filled before any of them run. The push strength is also
    // settled here: the figure's own value when pushOverride is set, otherwise the shared
    // GameState::PushForce.
    void RagdollBody::Awake()
    {
        const int64_t count = limbBodies->Length();
        limbs = ostrel::Array<Ref<RagdollLimb>>::New(count);
        for (int64_t i = 0; i < count; ++i)
            (*limbs)[i] = Ref<P2D::Rigidbody2D>((*limbBodies)[i])->GetComponent<RagdollLimb>();
        pushStrength = pushOverride ? ownPushStrength : GameState::PushForce;
        limitsFreed = false;
    }

    // Puts the figure back at the seat and holds it there until Release or MakeDynamic. Kinematic
    // bodies ignore gravity and forces, so neither the main body nor the limbs sag while waiting.
    // Both flight flags are cleared so that the speed check in Update stays off until
    // ReleaseRoutine arms it again.
    void RagdollBody::PrepareSeated()
    {
        get_transform()->set_position(seatPoint->get_position());
        mainBody->set_bodyType(RigidbodyType2D::Kinematic);
        SetLimbBodyType(RigidbodyType2D::Kinematic);
        SetLimbInertia(0.34f);
        launched = false;
        limitsFreed = false;
        flightLatch = false;
        flightCheckArmed = false;
        // Limbs ignore collisions and passed-on damage while this is false, so it has to be true
        // before the ride starts.
        moving = true;
        // Cached once here; Update uses it to skip the score board, session and launch controller
        // when the figure runs in a scene without a session.
        noGameManager = !GameSession::Instance;
        flips = 0;
    }

    void RagdollBody::LaunchWithPower(float power)
    {
        launchPower = power;
        Release();
    }

    // Reached through LaunchWithPower, which stores the power first, or straight from the space
    // key in Update, which leaves launchPower as it was. The bodies turn dynamic at once, but the
    // push itself comes later, from ReleaseRoutine.
    void RagdollBody::Release()
    {
        launched = true;
        if (mainBody->get_bodyType() != RigidbodyType2D::Dynamic)
            mainBody->set_bodyType(RigidbodyType2D::Dynamic);
        SetLimbBodyType(RigidbodyType2D::Dynamic);
        StartCoroutine(ReleaseRoutine());
    }

    ostrel::Coroutine RagdollBody::ReleaseRoutine()
    {
        // The push waits for the end of the frame, when the main body and all the limbs are
        // already dynamic; a kinematic body would not react to it.
        co_yield ostrel::New<LudexEngine::WaitForEndOfFrame>();
        // The three factors multiply: direction (1, 0, 0) with launchForce 100 and launchPower 0.5
        // gives a force of (50, 0, 0). It acts at the level start's position, so it can also spin
        // the body when that point is off its centre of mass.
        const Vector3 force = levelStart->launchDirection * launchForce * launchPower;
        const Vector3 at = levelStart->get_transform()->get_position();
        mainBody->AddForceAtPosition(XY(force), Vector2{at.x, at.y}, P2D::ForceMode2D::Force);
        // Air time gathered before the launch is dropped, and only from here on may Update's speed
        // check switch the limbs to their flight limits.
        airTime = 0;
        flightLatch = false;
        flightCheckArmed = true;
    }

    // Frees the figure without any launch force and without arming the flight check. Clearing
    // limitsFreed lets the next hazard trigger loosen the joints.
    void RagdollBody::MakeDynamic()
    {
        launched = true;
        limitsFreed = false;
        mainBody->set_bodyType(RigidbodyType2D::Dynamic);
        SetLimbBodyType(RigidbodyType2D::Dynamic);
        SetLimbInertia(0.34f);
    }

    void RagdollBody::SetLimbBodyType(RigidbodyType2D type)
    {
        for (int64_t i = 0; i < limbBodies->Length(); ++i)
            Ref<P2D::Rigidbody2D>((*limbBodies)[i])->set_bodyType(type);
    }

    void RagdollBody::SetLimbInertia(float inertia)
    {
        for (int64_t i = 0; i < limbBodies->Length(); ++i)
            Ref<P2D::Rigidbody2D>((*limbBodies)[i])->set_inertia(inertia);
    }

    void RagdollBody::ApplyFlightLimits()
    {
        for (int64_t i = 0; i < limbs->Length(); ++i)
            Ref<RagdollLimb>((*limbs)[i])->ApplyFlightLimits();
        // With the tight limits back in place, the next hazard trigger may free the joints again.
        limitsFreed = false;
    }

    // Does not set limitsFreed itself; OnTriggerEnter2D does that right after the call.
    void RagdollBody::FreeAllLimits()
    {
        for (int64_t i = 0; i < limbs->Length(); ++i)
            Ref<RagdollLimb>((*limbs)[i])->ApplyFreeLimits();
    }

    void RagdollBody::Push(Vector2 direction)
    {
        ApplyFlightLimits();
        mainBody->AddForce(direction * pushStrength, P2D::ForceMode2D::Force);
    }

    // Watches a launched figure until it comes to rest. Each frame slower than 1 uses up
    // stopCountdown, and any faster frame refills it to 3, so an attempt ends only after about 3.4
    // seconds of unbroken rest. The flight check, flip count and air time below run whether or not
    // the figure has been launched.
    void RagdollBody::Update()
    {
        if (LudexEngine::Input::GetKeyDown(LudexEngine::KeyCode(kKeySpace)))
            Release();
        if (launched)
        {
            const float speed = mainBody->get_velocity().get_magnitude();
            if (speed < 1)
            {
                stopCountdown -= LudexEngine::Time::get_deltaTime();
                // The first half second of rest shows nothing, so a short pause in the movement
                // does not flash a countdown.
                if (stopCountdown < 2.5f)
                {
                    if (!noGameManager)
                    {
                        // Between 2.5 and -0.4 the rounding yields 3, 2, 1: a countdown of 2.4
                        // gives 3.4 and shows 3, one of -0.3 gives 0.7 and shows 1.
                        const int32_t shown = LudexEngine::Mathf::RoundToInt(stopCountdown + 1);
                        Ref<GameSession>(GameSession::Instance)->ShowCountdown(Decimal(shown));
                        Ref<LaunchController>(LaunchController::Instance)->SetCameraFollowEnabled(false);
                    }
                    // From here limbs take no more damage, unless the figure speeds up again and
                    // the branch below sets the flag back.
                    moving = false;
                }
                if (stopCountdown < -0.4f)
                {
                    // The attempt ends before it is scored: a results step that fails (a piece of
                    // the scene that did not load) must not score it again on the next frame.
                    moving = false;
                    launched = false;
                    if (!noGameManager)
                    {
                        Ref<ScoreBoard> board = ScoreBoard::Instance;
                        Ref<GameSession> session = GameSession::Instance;
                        // An attempt without damage points is not scored; the level simply
                        // restarts.
                        if (board->HasDamagePoints())
                        {
                            float parts = 0;
                            if (inVehicle)
                                parts = Ref<LaunchVehicle>(Ref<LaunchController>(LaunchController::Instance)->vehicle)
                                            ->CountScoredParts();
                            board->ScoreAttempt(airTime, float(severeHits), flips, parts);
                            GameState::Launched = false;
                            session->EndAttempt();
                            // Has to come after the ShowCountdown call above, which has just drawn
                            // the number again in this same frame.
                            session->HideCountdown();
                        }
                        else
                            session->RestartLevel();
                    }
                }
            }
            else
            {
                stopCountdown = 3.0f;
                moving = true;
                if (!noGameManager)
                {
                    Ref<GameSession>(GameSession::Instance)->HideCountdown();
                    Ref<LaunchController>(LaunchController::Instance)->SetCameraFollowEnabled(true);
                }
            }
        }
        // Happens once per launch, when a figure outside a vehicle first exceeds a speed of 10.
        // The lower inertia lets the limbs turn more easily, while the flight limits restrict how
        // far they can go.
        if (!inVehicle && flightCheckArmed && !flightLatch && mainBody->get_velocity().get_magnitude() > 10)
        {
            flightLatch = true;
            SetLimbInertia(0.05f);
            ApplyFlightLimits();
        }
        TrackFlip(get_transform()->get_eulerDegrees().z);
        if (airborne)
            airTime += LudexEngine::Time::get_deltaTime();
    }

    // Counts a flip when the angle rises above 358, then waits until it has been between 50 and
    // 300 before counting another. The sequence 359, 2, 359 adds one flip, while 359, 200, 359
    // adds two, so rocking around upright does not pile up flips.
    void RagdollBody::TrackFlip(float angle)
    {
        if (angle > 358 && !flipLatch)
        {
            flipLatch = true;
            flips += 1;
        }
        else if (angle > 50 && angle < 300)
            flipLatch = false;
    }

    void RagdollBody::OnTriggerEnter2D(P2D::Collider2D* other)
    {
        Ref<P2D::Collider2D> collider = other;
        if (HasGroundTag(collider))
            airborne = false;
        // limitsFreed keeps further hazard triggers from applying the same limits again until
        // something resets the flag.
        if (!limitsFreed && collider->CompareTag(Text::Str(GameLiterals::Tags::kHazard)))
        {
            FreeAllLimits();
            limitsFreed = true;
        }
    }

    void RagdollBody::OnTriggerExit2D(P2D::Collider2D* other)
    {
        if (HasGroundTag(Ref<P2D::Collider2D>(other)))
            airborne = true;
    }

    void RagdollBody::OnLimbBroken()
    {
        // Several limbs can report a break in the same moment; the latch lets only the first start
        // the flashes. It is released by LongFlash when it ends.
        if (brokenLatch)
            return;
        brokenLatch = true;
        for (int64_t i = 0; i < limbs->Length(); ++i)
        {
            Ref<RagdollLimb> limb = (*limbs)[i];
            limb->StartCoroutine(limb->LongFlash());
        }
    }

    // Calls back into the limb that reported the damage as well; that limb returns early because
    // its hitLatch is already set.
    void RagdollBody::OnLimbDamaged()
    {
        for (int64_t i = 0; i < limbs->Length(); ++i)
            Ref<RagdollLimb>((*limbs)[i])->ReceiveDamage();
    }

    // ---- ragdoll limb -----------------------------------------------------------------------

    void RagdollLimb::Start()
    {
        joint = GetComponent<P2D::HingeJoint2D>();
        owner = GetComponentInParent<RagdollBody>();
        seated = owner->inVehicle;
        static constexpr float kWidening[3] = {15, 20, 30};
        // A limb with one of the listed names gets a higher upper free limit, for example 40
        // becomes 55 for the first name. This must precede ApplyFreeLimits, which hands the pair
        // to the joint.
        for (int i = 0; i < 3; ++i)
            if (Text::Equals(get_name(), GameLiterals::Attempt::kWideLimbs[i]))
                (*freeLimits)[1] += kWidening[i];
        if (seated)
        {
            // A seated limb may move 10 degrees either way from its starting pose: a joint at 35
            // is held between 25 and 45.
            const float angle = joint->get_jointAngle();
            (*seatedLimits)[0] = angle - 10;
            (*seatedLimits)[1] = angle + 10;
            LockToCurrentAngle();
        }
        else
            ApplyFreeLimits();
        ApplySkin();
    }

    void RagdollLimb::ApplySkin()
    {
        // Known before the skin references are read: a limb whose palette or renderers are missing
        // (logged) must still know there is no session, or each hit would stop at the absent score
        // board with its hit latch set and the limb would never flash again.
        noGameManager = !GameSession::Instance;
        spriteRenderer = GetComponent<LudexEngine::SpriteRenderer>();
        skinColor = (*skinPalette->colors)[secondColor ? 1 : 0];
        spriteRenderer->set_color(skinColor);
        Ref<LudexEngine::SpriteRenderer> overlay = overlayRenderer;
        const LudexEngine::Color tint = overlay->get_color();
        flashColor = LudexEngine::Color32::op_Implicit(tint);
        // The overlay keeps its own tint but starts fully transparent; hits change only the alpha.
        // UpdateOverlay below must write this before the overlay is enabled, or the full tint
        // would show.
        flashColor.a = 0;
        severeRenderer->set_enabled(false);
        UpdateOverlay();
        overlay->set_enabled(true);
        if (Text::Equals(get_name(), GameLiterals::Attempt::kSecondTintLimb))
        {
            Ref<Transform> child = get_transform()->Find(Text::Str(GameLiterals::Attempt::kSecondTintPath));
            Ref<LudexEngine::SpriteRenderer>(child->GetComponent<LudexEngine::SpriteRenderer>())->set_color(skinColor);
        }
    }

    // Changing flashColor has no visible effect until this runs. It scales the bytes to the 0 to 1
    // range, so an alpha of 51 becomes 0.2.
    void RagdollLimb::UpdateOverlay()
    {
        Ref<LudexEngine::SpriteRenderer> overlay = overlayRenderer;
        overlay->set_color(LudexEngine::Color{flashColor.r / 255.0f, flashColor.g / 255.0f, flashColor.b / 255.0f,
            flashColor.a / 255.0f});
    }

    // The pair holds the lower angle first and the upper angle second.
    void RagdollLimb::ApplyLimits(ostrel::Array<float>* pair)
    {
        Ref<ostrel::Array<float>> values = pair;
        limits = P2D::JointAngleLimits2D{(*values)[0], (*values)[1]};
        joint->set_limits(limits);
    }

    void RagdollLimb::ApplyFreeLimits()
    {
        ApplyLimits(freeLimits);
    }

    void RagdollLimb::ApplyFlightLimits()
    {
        ApplyLimits(flightLimits);
    }

    // Uses the pair that Start computed from the joint angle, so seatedLimits must be filled
    // before this is called.
    void RagdollLimb::LockToCurrentAngle()
    {
        ApplyLimits(seatedLimits);
    }

    // Maps force to 0 to 255, with 255 kept for forces that reach the maximum: with a maximum of
    // 100, a force of 50 gives 127 and 99.9 gives 254. The early return also means a maximum of 0
    // never becomes a divisor for a force of 0 or more.
    int32_t RagdollLimb::DamageLevelFor(float force, float maximum)
    {
        if (force >= maximum)
            return 255;
        const float scaled = force / maximum * 255.0f;
        return scaled >= 254.0f ? 254 : (scaled > 0 ? int32_t(scaled) : 0);
    }

    // Returns -1 for a hit too weak to score, which the caller tells apart from 0. With a maximum
    // of 1000, a force of 1000 earns 200 points, 500 earns 50 and 150 returns -1.
    int32_t RagdollLimb::DamagePointsFor(float force, float maximum)
    {
        // Truncated toward zero; a force past the int range (a joint torn apart) saturates.
        auto truncate = [](float points) {
            return points >= 2147483520.0f ? INT32_MAX : (points > 0 ? int32_t(points) : 0);
        };
        if (force >= maximum)
            return truncate(force * 0.2f);
        return force > 200 ? truncate(force * 0.1f) : -1;
    }

    void RagdollLimb::OnCollisionEnter2D(P2D::Collision2D* collision)
    {
        if (!owner->moving)
            return;
        reactionForce = 0;
        Ref<P2D::Collision2D> hit = collision;
        Ref<GameObject> other = hit->get_gameObject();
        // Contacts with the rider layer do not count, and neither does a new contact while the
        // previous hit is still flashing.
        if (LayerTextIs(other->get_layer(), GameLiterals::Layers::kRiderText) || hitLatch)
            return;
        hitLatch = true;
        // The strength of a hit is the load on this limb's joint, not a value taken from the
        // collision.
        SampleReactionForce();
        const float force = reactionForce;
        const float maximum = maximumForce;
        const int32_t level = DamageLevelFor(force, maximum);
        const bool managed = !noGameManager;
        const int32_t points = DamagePointsFor(force, maximum);
        if (points >= 0 && managed)
            Ref<ScoreBoard>(ScoreBoard::Instance)->AddDamagePoints(points);
        flashColor.a = uint8_t(level);
        if (force > 1000000.0f)
            owner->OnLimbBroken();
        // 220 of 255 is roughly 86 percent of the maximum: with a maximum of 1000, a force of 870
        // gives level 221 and is severe, while 860 gives 219 and is not.
        severe = level >= 220;
        const Vector3 own = get_transform()->get_position();
        auto contactPoint = [&]() {
            const Vector2 p = (*hit->get_contacts())[0].point;
            return Vector3{p.x, p.y, 0};
        };
        if (level >= 180)
        {
            const Vector3 at = managed ? contactPoint() : own;
            Ref<ImpactEffects>(ImpactEffects::Instance)->PlaySecondary(at.x, at.y, at.z);
        }
        // A ground hit at level 180 or more passes both checks, so with a session it plays the
        // secondary effect and then the primary one with its sound.
        if (level >= 120 && HasGroundTag(other->get_transform()))
        {
            if (managed)
            {
                const Vector3 at = contactPoint();
                Ref<ImpactEffects>(ImpactEffects::Instance)->PlayPrimary(at.x, at.y, at.z);
                Ref<ImpactSounds>(ImpactSounds::Instance)->PlayLimbImpact();
            }
            else
                Ref<ImpactEffects>(ImpactEffects::Instance)->PlaySecondary(own.x, own.y, own.z);
        }
        // Comes last because HitFlash reads the severe flag and the alpha set above.
        StartHitFlash();
    }

    void RagdollLimb::OnCollisionExit2D(P2D::Collision2D* collision)
    {
        Ref<P2D::Collision2D> hit = collision;
        if (LayerTextIs(Ref<GameObject>(hit->get_gameObject())->get_layer(), GameLiterals::Layers::kVehicleText) &&
            GameSession::Instance)
            Ref<LaunchController>(LaunchController::Instance)->ClearVehicleCollisionFlag();
    }

    void RagdollLimb::StartHitFlash()
    {
        // Both flashes write the same alpha, overlay and hit latch, so a short one must not start
        // during a long one.
        if (!longFlashRunning)
            StartCoroutine(HitFlash());
    }

    ostrel::Coroutine RagdollLimb::HitFlash()
    {
        Ref<LudexEngine::Renderer> severeOverlay = severeRenderer;
        if (severe)
        {
            // A severe hit loosens this limb's joint, and the looser limits stay after the flash
            // ends. The count raised next goes into the score when the attempt ends.
            ApplyFreeLimits();
            owner->severeHits = WrapAdd(owner->severeHits, 1);
            if (!noGameManager)
            {
                Ref<SlowMotion>(SlowMotion::Instance)->Trigger();
                Ref<ImpactSounds>(ImpactSounds::Instance)->PlaySevereImpact();
            }
        }
        UpdateOverlay();
        if (severe)
            severeOverlay->set_enabled(true);
        co_yield ostrel::New<LudexEngine::WaitForSeconds>(0.1f);
        // The flash fades in two steps of 0.1 seconds: an alpha of 200 drops to 100, then to 0.
        flashColor.a = uint8_t(flashColor.a >> 1);
        UpdateOverlay();
        co_yield ostrel::New<LudexEngine::WaitForSeconds>(0.1f);
        flashColor.a = 0;
        UpdateOverlay();
        if (severe)
        {
            severeOverlay->set_enabled(false);
            severe = false;
        }
        // Only now can the limb register another hit, about 0.2 seconds after the last.
        hitLatch = false;
    }

    ostrel::Coroutine RagdollLimb::LongFlash()
    {
        longFlashRunning = true;
        // Blocks new hits on this limb for the whole second of the flash.
        hitLatch = true;
        Ref<LudexEngine::Renderer> severeOverlay = severeRenderer;
        severeOverlay->set_enabled(true);
        flashColor.a = 255;
        UpdateOverlay();
        co_yield ostrel::New<LudexEngine::WaitForSeconds>(1.0f);
        hitLatch = false;
        severeOverlay->set_enabled(false);
        flashColor.a = 0;
        UpdateOverlay();
        longFlashRunning = false;
        owner->brokenLatch = false;
    }

    ostrel::Coroutine RagdollLimb::AnchorRoutine()
    {
        co_yield ostrel::New<LudexEngine::WaitForSeconds>(0.25f);
        Ref<LimbAnchor> anchor = GetComponent<LimbAnchor>();
        // A joint anchor is given in the limb's own space, so the reference's world position is
        // converted first.
        const Vector3 local = get_transform()->InverseTransformPoint(anchor->reference->get_position());
        joint->set_anchor(Vector2{local.x, local.y});
    }

    void RagdollLimb::ReceiveDamage()
    {
        if (!owner->moving)
            return;
        reactionForce = 0;
        if (hitLatch)
            return;
        // Must be set before OnLimbDamaged at the end, which calls this method on every limb
        // again. Each limb already latched returns at once, and that is what ends the recursion.
        hitLatch = true;
        // A limb with a positive maximum gets a transparent, non-severe flash; one with zero or
        // less gets full alpha and so counts as severe.
        if (maximumForce > 0)
            flashColor.a = 0;
        else
        {
            flashColor.a = 255;
            if (!noGameManager)
                Ref<ScoreBoard>(ScoreBoard::Instance)->AddDamagePoints(0);
        }
        severe = flashColor.a > 219;
        StartHitFlash();
        owner->OnLimbDamaged();
    }

    void RagdollLimb::SampleReactionForce()
    {
        reactionForce = joint->get_reactionForce().get_magnitude();
    }

    // Gives every listed joint the same breaking force; a joint whose load exceeds it comes apart.
    void BreakableJoint::Start()
    {
        for (int64_t i = 0; i < joints->Length(); ++i)
            Ref<P2D::Joint2D>((*joints)[i])->set_breakForce(breakForce);
    }
}
