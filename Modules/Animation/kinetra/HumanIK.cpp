/*
 * Bends an already posed humanoid so that it looks at a point and its four limbs reach their
 * goals. The look-at step clamps the target, then turns body, head and eyes in that order; the
 * goal step places the limbs and afterwards sets the goal bones' rotations. Local and global poses
 * are edited side by side: a rotation is usually worked out in global space and converted back to
 * local. A turn leaves the globals of the nodes below it stale, so the chain must be recomputed
 * before those are read again. Weights at or below zero skip their step.
 */
#include "Modules/Animation/kinetra/HumanIK.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Modules/Animation/kinetra/MuscleSpace.h"
#include "Modules/Animation/kinetra/XformMath.h"

namespace kinetra
{
    namespace human
    {
        using namespace math;
        using skeleton::BoneAxes;
        using skeleton::Skeleton;
        using skeleton::SkeletonPose;

        namespace
        {
            float Clamp01(float v)
            {
                return std::clamp(v, 0.0f, 1.0f);
            }

            // A zero vector comes back unchanged instead of dividing by zero; a straight limb then
            // gives a zero bend axis.
            float3 NormalizedOrZero(const float3& v)
            {
                const float length = Length(v);
                return length > 0.0f ? v * (1.0f / length) : v;
            }

            // The shortest rotation taking direction u to direction v.
            float4 ShortestArc(const float3& u, const float3& v)
            {
                // The inputs need not be unit length. The cross product carries |u||v|sin and the
                // last component |u||v|(1 + cos), which normalizes to the half-angle quaternion.
                // For u = (2,0,0) and v = (0,3,0) this is (0,0,6,6), a 90 degree turn about z.
                // Exactly opposite inputs give all zeros, which is the case left to
                // NormalizeGuarded.
                const float3 c = Cross(u, v);
                return NormalizeGuarded(Float4(c.x, c.y, c.z, Dot(u, v) + std::sqrt(Dot(u, u) * Dot(v, v))));
            }

            // Normalized linear blend: w = 0 gives from, w = 1 gives to up to its sign. Since q
            // and -q are the same rotation, to is negated when the dot product is negative,
            // otherwise the blend would run the long way round.
            float4 BlendShorter(const float4& from, const float4& to, float w)
            {
                const float dot = from.x * to.x + from.y * to.y + from.z * to.z + from.w * to.w;
                const float s = dot < 0.0f ? -1.0f : 1.0f;
                return Normalize(Float4(from.x + (to.x * s - from.x) * w, from.y + (to.y * s - from.y) * w,
                    from.z + (to.z * s - from.z) * w, from.w + (to.w * s - from.w) * w));
            }

            // Approximate log2 from the float's exponent bits plus a cubic in the mantissa. The
            // cubic is 0 at m = 0 and about 1 at m = 1, so the result joins up between powers of
            // two. Zero yields -127 rather than minus infinity, which the top joint's blend relies
            // on at weight 1.
            float FastLog2(float x)
            {
                uint32_t bits;
                std::memcpy(&bits, &x, sizeof(bits));
                const float exponent = float(int32_t((bits >> 23) & 0xFFu) - 127);
                const uint32_t mantissaBits = (bits & 0x7FFFFFu) | 0x3F800000u;
                float m;
                std::memcpy(&m, &mantissaBits, sizeof(m));
                m -= 1.0f;
                return std::fmax(exponent + m * (1.4379071f + m * (-0.632288218f + m * 0.194381133f)), -127.0f);
            }

            // Approximate 2^y: a quadratic covers the fraction, running from 1 to 2, and ldexp
            // applies the whole part. Very negative input underflows to 0.
            float FastExp2(float y)
            {
                const float whole = std::floor(y);
                const float f = y - whole;
                return std::ldexp(1.0f + f * 0.68227011f + f * f * 0.31772992f, int(whole));
            }

            // The angle at the middle joint of a triangle with sides a, b and the opposite side c.
            float JointAngle(float a, float b, float c)
            {
                // Law of cosines. Sides 1, 1 and c = 1 give 60 degrees, c = sqrt(3) gives 120. The
                // clamp turns an unreachable c, longer than a + b, into a straight joint instead
                // of an invalid arc cosine. A side of length zero returns 0.
                const float denominator = 2.0f * a * b;
                if (!(denominator > 0.0f))
                    return 0.0f;
                return ApproxAcos(std::clamp((a * a + b * b - c * c) / denominator, -1.0f, 1.0f));
            }

            // Bundles the poses by reference, so every turn writes straight into the caller's
            // data. Global and Frame index with the node directly, so an optional bone must pass
            // Has first; an absent one has node -1.
            struct LookContext
            {
                const HumanConstant& human;
                const Skeleton& skeleton;
                SkeletonPose& localPose;
                SkeletonPose& globalPose;

                int32_t Node(int32_t bone) const { return human.m_BoneNodeIndex[bone]; }
                bool Has(int32_t bone) const { return Node(bone) != -1; }
                const xform& Global(int32_t bone) const { return globalPose.m_NodeX[size_t(Node(bone))]; }
                float4 Frame(int32_t bone) const { return NodeAxesRotation(human, Node(bone), Global(bone).q); }
                void ComputeGlobal(int32_t bone, int32_t stopBone)
                {
                    skeleton::SkeletonPoseComputeGlobalNode(skeleton, localPose, globalPose, Node(bone),
                        Node(stopBone));
                }

                // The midpoint between the eyes, placed by the head's current global transform.
                // The eye offsets come from the reference pose, not the animated one, and are used
                // as offsets in the head's space. Without both eyes the head's own position
                // serves.
                float3 EyePoint() const
                {
                    const xform& head = Global(kHead);
                    if (!Has(kLeftEye) || !Has(kRightEye))
                        return head.t;
                    const SkeletonPose& reference = *human.m_SkeletonPose;
                    const float3 middle =
                        (reference.m_NodeX[size_t(Node(kLeftEye))].t + reference.m_NodeX[size_t(Node(kRightEye))].t) *
                        0.5f;
                    return head.t + Rotate(head.q, Mul(middle, head.s));
                }

                // Turns the bone, then takes its local rotation from the new global one.
                void Turn(int32_t bone, const float3& eye, const float4& frame, const float3& axis,
                    const float3& target, float weight)
                {
                    // The parent's global rotation must be current here, because the new local
                    // rotation is derived against it. Only this bone is updated; its descendants
                    // keep their old globals until ComputeGlobal runs.
                    xform& g = globalPose.m_NodeX[size_t(Node(bone))];
                    const float4 d = LookAtDelta(g, eye, frame, axis, target, weight);
                    g.q = Normalize(QuatProduct(d, g.q));
                    skeleton::ChainLocalRotations(skeleton, globalPose, localPose, Node(bone), Node(bone));
                }
                // Body bones are steered by the head's position and frame, not by their own, so
                // each turn aims the head's gaze. The gaze is the frame's -Y, since LookAtDelta
                // looks opposite to the axis it is given.
                void TurnTowards(int32_t bone, const float3& target, float weight)
                {
                    Turn(bone, Global(kHead).t, Frame(kHead), Float3(0, 1, 0), target, weight);
                }
            };

            // Limits how far the target may lie from the current gaze, keeping its distance from
            // the eye point. The allowed angle is (1 - clampWeight) * 180 degrees, so 0.5 allows
            // 90 and 1 allows none.
            float3 ClampLookTarget(const LookContext& look, const float3& target, float clampWeight)
            {
                const float3 p = look.EyePoint();
                const float3 v = Rotate(look.Frame(kHead), Float3(0, -Length(target - p), 0));
                float4 c = ShortestArc(v, target - p);
                // Cosine of half the allowed angle, directly comparable with c.w, the cosine of
                // half the actual angle. For clampWeight 0.5 it is cos 45, about 0.707.
                const float k = ApproxCos((1.0f - clampWeight) * 180.0f * 0.0174532924f * 0.5f);
                // Picks the sign with c.w not negative, so that c.w falls steadily from 1 to 0 as
                // the angle grows to 180 degrees. It also means k is positive wherever the branch
                // below divides by it.
                if (c.w < 0.0f)
                    c = Float4(-c.x, -c.y, -c.z, -c.w);
                if (k > c.w)
                {
                    // Past the limit the rotation fades out instead of stopping at the edge. At
                    // c.w = k, a is 0 and nothing changes, so the transition is continuous; at c.w
                    // = 0, directly behind, a is 1 and the target lands straight ahead. A target
                    // passing behind therefore does not make the gaze flip from side to side.
                    const float a = (k - c.w) / k;
                    c = Float4(c.x * (1.0f - a), c.y * (1.0f - a), c.z * (1.0f - a), k + (1.0f - k) * a);
                }
                return p + Rotate(c, v);
            }

            // Spreads the turn up the spine, each bone working on the error left by the one below.
            // With all three bones the weights are b/2, b/2 and b; the last present bone takes the
            // full b. Without a chest the upper chest is not turned. The head's globals are
            // refreshed between turns because the next turn aims from them.
            void TurnBody(LookContext& look, const float3& target, float b)
            {
                look.TurnTowards(kSpine, target, look.Has(kChest) ? b * 0.5f : b);
                if (!look.Has(kChest))
                    return;
                look.ComputeGlobal(kHead, kChest);
                look.TurnTowards(kChest, target, look.Has(kUpperChest) ? b * 0.5f : b);
                if (!look.Has(kUpperChest))
                    return;
                look.ComputeGlobal(kHead, kUpperChest);
                look.TurnTowards(kUpperChest, target, b);
            }

            void TurnHead(LookContext& look, const float3& target, float hw)
            {
                // The last body turn left everything above the turned bone stale, so the chain is
                // rebuilt from the spine first.
                look.ComputeGlobal(kHead, kSpine);
                const float3 up = Float3(0, 1, 0);
                if (look.Has(kNeck))
                    look.Turn(kNeck, look.EyePoint(), look.Frame(kHead), up, target, hw * 0.5f);
                // Turning the head about its own joint also moves the eye point, so one turn does
                // not line the gaze up exactly. Each pass measures again from the refreshed head.
                // The squared weight makes partial weights gentler: 0.5 turns with 0.25 per pass.
                for (int pass = 0; pass < 3; ++pass)
                {
                    look.Turn(kHead, look.EyePoint(), look.Frame(kHead), up, target, hw * hw);
                    look.ComputeGlobal(kHead, kHead);
                }
            }

            void TurnEyes(LookContext& look, const float3& target, float ew)
            {
                for (int32_t eye : {int32_t(kLeftEye), int32_t(kRightEye)})
                {
                    if (!look.Has(eye))
                        continue;
                    // Rebuilds from the spine so that the eye carries the body and head turns made
                    // before it.
                    look.ComputeGlobal(eye, kSpine);
                    // Each eye turns about its own position, so both converge on the target and
                    // one turn is enough. Its gaze is the frame's +X, the opposite of the axis
                    // passed.
                    look.Turn(eye, look.Global(eye).t, look.Frame(eye), Float3(-1, 0, 0), target, ew);
                }
            }

            struct GoalLimb
            {
                int32_t top;
                int32_t mid;
                int32_t end;
                int32_t hips;
            };

            // Maps a goal's human bones to skeleton node indices, with the hips as the top of the
            // chain to recompute.
            GoalLimb LimbNodes(const HumanConstant& human, int32_t goal)
            {
                const GoalBones& bones = GetGoalBones(goal);
                const int32_t* node = human.m_BoneNodeIndex;
                return GoalLimb{node[bones.top], node[bones.middle], node[bones.end], node[kHips]};
            }

            // Stretches, then bends and aims the limb, and last swings the middle joint towards
            // the hint. The hint comes after the reach because it rotates about the line from top
            // to end, which the reach sets.
            void SolveGoalPosition(const HumanConstant& human, const HumanGoal& goal, int32_t index,
                SkeletonPose& localPose, SkeletonPose& globalPose)
            {
                const Skeleton& skeleton = *human.m_Skeleton;
                const GoalLimb limb = LimbNodes(human, index);
                if (goal.m_WeightT > 0.0f)
                {
                    const float w = Clamp01(goal.m_WeightT);
                    skeleton::SkeletonPoseComputeGlobalNode(skeleton, localPose, globalPose, limb.end, limb.hips);
                    const float3 end = globalPose.m_NodeX[size_t(limb.end)].t;
                    // The stretch is judged against the weighted target, so a low weight does not
                    // lengthen a limb for a goal it will barely approach. The solver below gets
                    // the full goal and applies the weight itself.
                    const float3 target = end + (goal.m_X.t - end) * w;
                    // Goals 0 and 1 take the leg setting, the others the arm setting.
                    const float setting = index < 2 ? human.m_LegReachStretch : human.m_ArmReachStretch;
                    StretchLimb(skeleton, limb.top, limb.mid, limb.end, target, w * setting, localPose, globalPose);
                    // StretchLimb changes local translations only, so the globals must be rebuilt
                    // before the solver measures the bones.
                    skeleton::SkeletonPoseComputeGlobalNode(skeleton, localPose, globalPose, limb.end, limb.top);
                    SolveTwoBoneLimb(skeleton, limb.top, limb.mid, limb.end, goal, localPose, globalPose, w);
                }
                if (goal.m_HintWeightT > 0.0f)
                {
                    skeleton::SkeletonPoseComputeGlobalNode(skeleton, localPose, globalPose, limb.end, limb.top);
                    ApplyLimbHint(skeleton, limb.top, limb.mid, limb.end, goal.m_HintT, localPose, globalPose,
                        Clamp01(goal.m_HintWeightT), 0.05f);
                }
            }

            void SolveGoalRotation(const HumanConstant& human, const HumanGoal& goal, int32_t index,
                SkeletonPose& localPose, SkeletonPose& globalPose, SkeletonPose& scratchPose)
            {
                const Skeleton& skeleton = *human.m_Skeleton;
                const GoalLimb limb = LimbNodes(human, index);
                const int32_t g = human.m_BoneNodeIndex[GetGoalBones(index).goal];
                skeleton::SkeletonPoseComputeGlobalNode(skeleton, localPose, globalPose, limb.end, limb.hips);
                // The goal rotation is expressed in the bone's axes frame, so the current rotation
                // is taken into that frame, blended there, and converted back to a node rotation.
                const float4 frame = NodeAxesRotation(human, g, globalPose.m_NodeX[size_t(g)].q);
                const float4 blended = BlendShorter(frame, goal.m_X.q, Clamp01(goal.m_WeightR));
                SetGoalBoneRotation(human, NodeRotationFromAxes(human, g, blended), index, localPose, globalPose,
                    scratchPose);
            }
        }

        // The global rotation about the bone's position that brings the gaze point onto the
        // target. The gaze point lies opposite to axis, as far from the eye as the target is.
        float4 LookAtDelta(const xform& bone, const float3& eyePoint, const float4& eyeFrame, const float3& axis,
            const float3& target, float weight)
        {
            const float distance = Length(target - eyePoint);
            const float3 look = eyePoint - Rotate(eyeFrame, axis) * distance;
            const float4 r = ShortestArc(look - bone.t, target - bone.t);
            // Scaling only the vector part scales the tangent of the half angle, not the angle: a
            // 90 degree turn at weight 0.5 becomes about 53 degrees.
            return NormalizeGuarded(Float4(r.x * weight, r.y * weight, r.z * weight, r.w));
        }

        // The global pose must be current on entry, since the head's and spine's globals are read
        // before anything is recomputed. The weights are, in order, clamp, body, head and eyes,
        // each limited to 0-1. The target is clamped once, against the gaze before any turn.
        void SolveHumanLookAt(const HumanConstant& human, const HumanPose& pose, SkeletonPose& localPose,
            SkeletonPose& globalPose)
        {
            LookContext look{human, *human.m_Skeleton, localPose, globalPose};
            const float4& weights = pose.m_LookAtWeight;
            const float clampWeight = Clamp01(weights.x), body = Clamp01(weights.y);
            const float head = Clamp01(weights.z), eyes = Clamp01(weights.w);
            float3 target = pose.m_LookAtPosition;
            if (clampWeight > 0.0f)
                target = ClampLookTarget(look, target, clampWeight);
            if (body > 0.0f)
                TurnBody(look, target, body);
            if (head > 0.0f)
                TurnHead(look, target, head);
            if (eyes > 0.0f)
                TurnEyes(look, target, eyes);
        }

        void SolveHumanGoals(const HumanConstant& human, const HumanPose& pose, SkeletonPose& localPose,
            SkeletonPose& globalPose, SkeletonPose& scratchPose)
        {
            // All positions are solved before any rotation, because a goal bone's local rotation
            // depends on its parent's final global rotation.
            for (int32_t i = 0; i < kGoalCount; ++i)
                SolveGoalPosition(human, pose.m_GoalArray[i], i, localPose, globalPose);
            for (int32_t i = 0; i < kGoalCount; ++i)
            {
                if (pose.m_GoalArray[i].m_WeightR > 0.0f)
                    SolveGoalRotation(human, pose.m_GoalArray[i], i, localPose, globalPose, scratchPose);
            }
        }

        void SolveHumanLookAtAndGoals(const HumanConstant& human, const HumanPose& pose, SkeletonPose& localPose,
            SkeletonPose& globalPose, SkeletonPose& scratchPose)
        {
            // The look-at goes first: turning the spine carries the arms along, and goals solved
            // earlier would be pulled off their targets.
            SolveHumanLookAt(human, pose, localPose, globalPose);
            SolveHumanGoals(human, pose, localPose, globalPose, scratchPose);
        }

        // Lengthens a nearly straight limb to soften the moment it runs out of reach. Only the
        // local translations of mid and end change, so the caller must recompute the globals.
        void StretchLimb(const Skeleton&, int32_t top, int32_t mid, int32_t end, const float3& target, float stretch,
            SkeletonPose& localPose, const SkeletonPose& globalPose)
        {
            const float3 a = globalPose.m_NodeX[size_t(top)].t;
            const float3 b = globalPose.m_NodeX[size_t(mid)].t;
            const float3 c = globalPose.m_NodeX[size_t(end)].t;
            const float length = Length(b - a) + Length(c - b);
            if (!(stretch > 0.0f) || !(length > 0.0f))
                return;
            const float reach = Length(target - a) / length;
            if (!(reach > 1.0f - stretch))
                return;
            // u runs from 0 at reach 1 - stretch to 1 at 1 + stretch, and squaring it makes the
            // lengthening start smoothly. With stretch 0.05, reach 0.95 gives f = 1, reach 1 gives
            // 1.0125, and 1.05 or more gives 1.05.
            const float u = Clamp01((reach - (1.0f - stretch)) / (2.0f * stretch));
            const float f = 1.0f + stretch * u * u;
            localPose.m_NodeX[size_t(mid)].t = localPose.m_NodeX[size_t(mid)].t * f;
            localPose.m_NodeX[size_t(end)].t = localPose.m_NodeX[size_t(end)].t * f;
        }

        // Bends the middle joint until top and end are as far apart as top and goal, then turns
        // the top joint to point the end at the goal. Needs current globals from top to end and a
        // weight in 0-1. The result is in the local pose; the globals must be recomputed from top
        // afterwards.
        void SolveTwoBoneLimb(const Skeleton& skeleton, int32_t top, int32_t mid, int32_t end, const HumanGoal& goal,
            SkeletonPose& localPose, SkeletonPose& globalPose, float weight)
        {
            const float3 p = goal.m_X.t;
            const float4 keptTop = localPose.m_NodeX[size_t(top)].q;
            const float4 keptMid = localPose.m_NodeX[size_t(mid)].q;
            float4 m = NodeRotationToMuscles(skeleton, localPose, mid);
            // The bend axis and angles below are measured on this adjusted joint, not the incoming
            // one; the incoming rotation returns only through the blend with keptMid.
            m = Float4(m.x, 0.0f, m.z * 0.9f, 0.0f);
            MusclesToNodeRotation(skeleton, localPose, m, mid);
            skeleton::SkeletonPoseComputeGlobalNode(skeleton, localPose, globalPose, end, mid);

            const float3 e = globalPose.m_NodeX[size_t(top)].t;
            const float3 g = globalPose.m_NodeX[size_t(mid)].t;
            const float3 f = globalPose.m_NodeX[size_t(end)].t;
            const float3 axis = NormalizedOrZero(Cross(g - e, f - g));
            const float lu = Length(g - e), ll = Length(f - g);
            // Current joint angle minus the wanted one. With both bones 1 long, an end at sqrt(3)
            // and a goal at 1, this is 120 - 60 = 60 degrees, and a positive value closes the
            // joint about the axis.
            const float delta = JointAngle(lu, ll, Length(f - e)) - JointAngle(lu, ll, Length(p - e));
            const float sine = ApproxSin(delta * 0.5f);
            const float4 d = Float4(axis.x * sine, axis.y * sine, axis.z * sine, ApproxCos(delta * 0.5f));
            xform& midGlobal = globalPose.m_NodeX[size_t(mid)];
            midGlobal.q = Normalize(QuatProduct(d, midGlobal.q));
            skeleton::SkeletonPoseComputeLocalNode(skeleton, globalPose, localPose, mid, mid);
            localPose.m_NodeX[size_t(mid)].q = BlendShorter(keptMid, localPose.m_NodeX[size_t(mid)].q, weight);
            skeleton::SkeletonPoseComputeGlobalNode(skeleton, localPose, globalPose, end, mid);

            xform& topGlobal = globalPose.m_NodeX[size_t(top)];
            const float4 r = ShortestArc(globalPose.m_NodeX[size_t(end)].t - e, p - e);
            topGlobal.q = QuatProduct(r, topGlobal.q);
            skeleton::SkeletonPoseComputeLocalNode(skeleton, globalPose, localPose, top, top);
            // k is about (1 - weight)^4, the share of the old top rotation that is kept. At weight
            // 0.5 it is 0.0625, so the top aims almost fully while the middle joint is only half
            // way. At weight 1 the logarithm is -127 and k underflows to 0.
            const float k = FastExp2(4.0f * FastLog2(1.0f - weight));
            localPose.m_NodeX[size_t(top)].q = BlendShorter(localPose.m_NodeX[size_t(top)].q, keptTop, k);
        }

        // Swings the limb about the line from top to end, so the end stays where it is while the
        // middle joint moves towards the hint's side. Only the top joint's rotation changes.
        void ApplyLimbHint(const Skeleton& skeleton, int32_t top, int32_t mid, int32_t end, const float3& hint,
            SkeletonPose& localPose, SkeletonPose& globalPose, float weight, float tolerance)
        {
            const float3 a = globalPose.m_NodeX[size_t(top)].t;
            const float3 w = globalPose.m_NodeX[size_t(mid)].t;
            const float3 c = globalPose.m_NodeX[size_t(end)].t;
            const float length = Length(c - a);
            if (!(length > 0.0f))
                return;
            const float3 axis = (c - a) * (1.0f / length);
            // The parts of the joint and the hint perpendicular to the limb's line; either being
            // zero leaves no direction to swing.
            const float3 joint = (w - a) - axis * Dot(w - a, axis);
            const float offset = Length(joint);
            const float3 towards = (hint - a) - axis * Dot(hint - a, axis);
            if (!(offset > 0.0f) || !(Length(towards) > 0.0f))
                return;
            const float e = (Length(w - a) + Length(c - w)) * tolerance;
            if (offset <= e)
                return;
            const float4 r = ShortestArc(joint, towards);
            // An almost straight limb has no dependable bend direction, so the effect fades in
            // between offsets e and 2e. With limb length 1 and tolerance 0.05, an offset of 0.075
            // gives half the weight.
            const float f = offset > 2.0f * e ? weight : weight * (1.0f - (2.0f * e - offset) / e);
            xform& topGlobal = globalPose.m_NodeX[size_t(top)];
            topGlobal.q = Normalize(QuatProduct(Float4(r.x * f, r.y * f, r.z * f, r.w), topGlobal.q));
            skeleton::SkeletonPoseComputeLocalNode(skeleton, globalPose, localPose, top, top);
        }

        // Takes a global node rotation and makes it local to the parent, whose global rotation
        // must be current. Part of the resulting twist is then handed to the limb's middle bone.
        void SetGoalBoneRotation(const HumanConstant& human, const float4& rotation, int32_t goal,
            SkeletonPose& localPose, const SkeletonPose& globalPose, SkeletonPose& scratchPose)
        {
            const GoalBones& bones = GetGoalBones(goal);
            const int32_t g = human.m_BoneNodeIndex[bones.goal];
            const int32_t parent = human.m_Skeleton->m_NodeArray[size_t(g)].parentIndex;
            localPose.m_NodeX[size_t(g)].q = Normalize(
                QuatProduct(Conjugate(globalPose.m_NodeX[size_t(parent)].q), rotation));
            TransferEndTwist(human, localPose, scratchPose, bones.middle, bones.end, 0.05f);
        }

        // Moves twist from the end bone to the middle bone while the end keeps its rotation
        // relative to the middle bone's parent. Both nodes must have axes. The scratch pose's
        // rotations along the chain are overwritten.
        void TransferEndTwist(const HumanConstant& human, SkeletonPose& localPose, SkeletonPose& scratchPose,
            int32_t middleBone, int32_t endBone, float tolerance)
        {
            const Skeleton& skeleton = *human.m_Skeleton;
            const int32_t a = human.m_BoneNodeIndex[middleBone];
            const int32_t b = human.m_BoneNodeIndex[endBone];
            const int32_t p = skeleton.m_NodeArray[size_t(a)].parentIndex;
            const BoneAxes& axesA = NodeBoneAxes(human, a);
            const BoneAxes& axesB = NodeBoneAxes(human, b);
            // An identity parent makes the chain's rotations relative to p, so the global pose is
            // not needed.
            scratchPose.m_NodeX[size_t(p)].q = QuatIdentity();
            skeleton::ChainGlobalRotations(skeleton, localPose, scratchPose, b, a);
            const float4 rb = scratchPose.m_NodeX[size_t(b)].q;
            const float4 qa = localPose.m_NodeX[size_t(a)].q;
            const float4 twist = TangentPacking(Normalize(QuatProduct(
                QuatProduct(Conjugate(axesB.m_PreRotation), localPose.m_NodeX[size_t(b)].q), axesB.m_PostRotation)));
            if (std::fabs(2.0f * ApproxAtan(twist.x)) * 57.29578f < tolerance)
                return;
            float4& localA = localPose.m_NodeX[size_t(a)].q;
            // This is the rotation that reads as identity in the bone's axes. With both bones
            // neutral, the difference between rb and c is all the rotation the middle bone must
            // take over to give the end rb.
            localA = Normalize(QuatProduct(axesA.m_PreRotation, Conjugate(axesA.m_PostRotation)));
            localPose.m_NodeX[size_t(b)].q = Normalize(
                QuatProduct(axesB.m_PreRotation, Conjugate(axesB.m_PostRotation)));
            skeleton::ChainGlobalRotations(skeleton, localPose, scratchPose, b, a);
            const float4 c = scratchPose.m_NodeX[size_t(b)].q;
            localA = Normalize(QuatProduct(QuatProduct(rb, Conjugate(c)), localA));
            skeleton::AlignBoneAxis(skeleton, qa, localA, a);
            skeleton::ChainGlobalRotations(skeleton, localPose, scratchPose, b, a);
            // Puts the saved end rotation back before deriving its local one, so whatever the
            // middle bone did not take stays on the end bone.
            scratchPose.m_NodeX[size_t(b)].q = rb;
            skeleton::ChainLocalRotations(skeleton, scratchPose, localPose, b, b);
        }
    }
}
