/*
 * Turns the motion and human poses of one step into an avatar transform and a skeleton pose.
 * UpdateAvatarPivot corrects the motion delta and predicts the new avatar transform;
 * ApplyHumanPoseStep poses the human skeleton and can set up foot goals; SolveHumanIKStep solves
 * look-at and goals; HumanSkeletonToAvatarPose carries the result over to the avatar's own nodes.
 * They hand data on through human pose 2, the human skeleton poses and AvatarMemory, so each
 * relies on what earlier ones left there. RootMotionChainToValues stands apart and rewrites the
 * value array.
 */
#include "Modules/Animation/kinetra/AvatarStep.h"

#include <algorithm>
#include <cmath>

#include "Modules/Animation/kinetra/HumanIK.h"
#include "Modules/Animation/kinetra/HumanPose.h"
#include "Modules/Animation/kinetra/HumanPoseToSkeleton.h"
#include "Modules/Animation/kinetra/MuscleSpace.h"
#include "Modules/Animation/kinetra/XformMath.h"

namespace kinetra
{
    namespace animation
    {
        using namespace math;

        namespace
        {
            float HumanScale(const AvatarConstant& constant)
            {
                return constant.IsHuman() ? constant.m_AvatarHuman->m_HumanScale : 1.0f;
            }

            // Only the translation is scaled by the human's size; rotation and scale pass through
            // unchanged.
            xform ScaledDelta(const AvatarConstant& constant, const MotionOutput& motion)
            {
                xform delta = motion.GetDeltaX();
                delta.t = delta.t * HumanScale(constant);
                return delta;
            }

            // A divisor closer to 0 than about 1e-6 is replaced by +1e-6 whatever its sign, so 0/0
            // gives 0 instead of NaN.
            float SafeDivide(float a, float b)
            {
                return a / (std::fabs(b) < 9.99999997e-07f ? 9.99999997e-07f : b);
            }

            // Gives half angles in radians, which is why callers double the result. A quarter turn
            // about y has y = w = 0.7071, so atan(1) is 45 degrees, doubled to 90. Since only
            // ratios to w are used, q and -q normally give the same angles.
            float3 TangentAngles(const float4& q)
            {
                return Float3(std::atan(SafeDivide(q.x, q.w)), std::atan(SafeDivide(q.y, q.w)),
                    std::atan(SafeDivide(q.z, q.w)));
            }

            // The previous position of a foot: where it stood before its own delta, in the step's frame.
            float3 PreviousFoot(const xform& delta, const xform& foot, const xform& footDelta)
            {
                // Applies the avatar delta to the foot, then the inverse of the foot's own delta.
                // With no rotation, a foot at x = 1, an avatar delta of z = 0.5 and a foot delta
                // of z = 0.5 give z = 0.5 - 0.5 = 0, back at x = 1.
                const xform c = Compose(delta, foot);
                const float3 back = Rotate(Conjugate(footDelta.q), -footDelta.t);
                return c.t + Rotate(c.q, Mul(c.s, Mul(back, SafeReciprocal(c.s))));
            }

            // Scales a step down to what the allowed speed lets through in dt.
            float LimitedScale(float length, float dt, float allowed, float floor, float fast)
            {
                // Below the floor nothing moves, and above the fast limit the allowance doubles.
                // With floor 0.1 and fast 1, a length of 0.05 in 0.02 s is a speed of 2.5: allowed
                // 0.08 gives 0, allowed 0.5 gives 0.2, and allowed 1.5 becomes 3 and gives 1.
                // Length and dt must be above 0, which MoveStoredFoot ensures.
                if (!(allowed > floor))
                    allowed = 0.0f;
                if (allowed > fast)
                    allowed *= 2.0f;
                const float actual = length / dt;
                return std::min(allowed, actual) / actual;
            }

            // The reverse of the doubled TangentAngles: the tangents of the half angles over w =
            // 1, normalized, form the quaternion.
            float4 HalfAngleRotation(const float3& e)
            {
                const auto tangent = [](float a) {
                    float w = std::fabs(a) + 3.14159274f;
                    // Wraps the angle into -pi..pi before halving. For a = 3.5, w goes from 6.6416
                    // to 0.3584 to -2.7832, so h is -1.3916. The clamp stops just short of a
                    // quarter turn, where the cosine reaches 0 and the tangent would blow up.
                    w = w - std::trunc(w / 6.28318548f) * 6.28318548f - 3.14159274f;
                    const float h = std::clamp((a < 0.0f ? -w : w) * 0.5f, -1.5707954f, 1.5707954f);
                    return human::ApproxSin(h) / human::ApproxCos(h);
                };
                return Normalize(Float4(tangent(e.x), tangent(e.y), tangent(e.z), 1.0f));
            }

            // Only weights are zeroed; goal transforms and hint positions stay readable.
            void ClearIKWeights(HumanPose& pose)
            {
                for (human::HumanGoal& goal : pose.m_GoalArray)
                {
                    goal.m_WeightT = 0.0f;
                    goal.m_WeightR = 0.0f;
                    goal.m_HintWeightT = 0.0f;
                }
                pose.m_LookAtWeight = Float4(0, 0, 0, 0);
            }

            // Hint weights are not looked at, so a hint weight alone does not start the solver.
            bool NeedsIK(const HumanPose& pose)
            {
                const float4& look = pose.m_LookAtWeight;
                bool needed = look.x > 0.0f || look.y > 0.0f || look.z > 0.0f || look.w > 0.0f;
                for (const human::HumanGoal& goal : pose.m_GoalArray)
                    needed = needed || goal.m_WeightT > 0.0f || goal.m_WeightR > 0.0f;
                return needed;
            }

            struct FootSpeeds
            {
                float linear;
                float angular;
            };

            // The stored foot follows the goal no faster than the avatar and the clip's foot allow.
            void MoveStoredFoot(float dt, const xform& avatar, const xform& after, const FootSpeeds& speeds,
                const xform& goal, xform& foot)
            {
                // Offset and rotation from the stored foot to the goal, both in the foot's own
                // frame so that they can be scaled and applied back below.
                float3 v = Rotate(Conjugate(foot.q), goal.t - foot.t);
                float4 r = QuatProduct(Conjugate(foot.q), goal.q);
                // Written as a negated test so that a NaN dt also ends here. Zeroing both parts
                // makes distance and turn 0, which skips the divisions by dt further down.
                if (!(dt > 0.0f))
                {
                    // No time passed: the foot stays.
                    v = Float3(0, 0, 0);
                    r = QuatIdentity();
                }
                const float distance = Length(v);
                if (distance > 0.0f)
                {
                    // The avatar's own travel counts toward the allowance, so a foot carried along
                    // by a moving avatar is not held back.
                    const float allowed = Length(Rotate(Conjugate(avatar.q), after.t - avatar.t)) / dt + speeds.linear;
                    v = v * LimitedScale(distance, dt, allowed, 0.1f, 1.0f);
                }
                const float3 e = TangentAngles(r) * 2.0f;
                const float turn = Length(e);
                if (turn > 0.0f)
                {
                    const float3 step = TangentAngles(QuatProduct(Conjugate(avatar.q), after.q)) * 2.0f;
                    const float allowed = Length(step) / dt + speeds.angular;
                    // The limits 0.17453292 and 1.7453292 are 10 and 100 degrees in radians, the
                    // angular counterparts of 0.1 and 1 above.
                    r = HalfAngleRotation(e * LimitedScale(turn, dt, allowed, 0.17453292f, 1.7453292f));
                }
                // The limited offset is scaled and rotated out of the foot's frame again; the
                // foot's scale is kept.
                foot = xform{foot.t + Rotate(foot.q, Mul(foot.s, v)), QuatProduct(foot.q, r), foot.s};
            }
        }

        // Shifts the motion so that the pivot between the feet stays where the last step left it,
        // then stores the new pivot. The correction is written back into the motion, so
        // AccumulateAvatarX must run afterwards to include it.
        void UpdateAvatarPivot(const AvatarConstant& constant, const AvatarStepInput& input, AvatarMemory& memory,
            AvatarHumanWorkspace& human, AvatarEvaluationWorkspace& workspace)
        {
            if (!constant.IsHuman())
                return;
            MotionOutput& motion = *workspace.m_MotionOutput;
            xform delta = motion.GetDeltaX();
            const xform& left = motion.leftFootX;
            const xform& right = motion.rightFootX;
            if (!memory.m_FirstEval)
            {
                const float3 pl = PreviousFoot(delta, left, motion.leftFootDeltaX);
                const float3 pr = PreviousFoot(delta, right, motion.rightFootDeltaX);
                // The old pivot as this step's motion sees it, using the weight the last step
                // stored. The weight must therefore not be updated until after this correction.
                const float3 pivot = pl + (pr - pl) * memory.m_PivotWeight;
                const float3 e = memory.m_Pivot - pivot;
                const float k = input.m_PivotCorrectionWeight * motion.rootPositionXZWeight;
                // Only x and z are corrected, so height stays with the clip. With no rotation,
                // unit scale and k = 1, a stored pivot at x = 0.30 against 0.28 here adds 0.02 to
                // the delta.
                delta.t = delta.t + Rotate(delta.q, Mul(delta.s, Float3(k * e.x, 0.0f, k * e.z)));
                motion.SetDeltaPosition(delta.t);
            }
            if (motion.deltaTime != 0.0f)
            {
                const float l = Length(motion.leftFootDeltaX.t);
                const float r = Length(motion.rightFootDeltaX.t);
                // The pivot leans to the foot that moves less. Left 0.03 and right 0.01 give 0.75,
                // nearer the right foot; a rootPositionXZWeight of 0.5 draws that back to 0.625.
                // If neither foot moves, it is the midpoint.
                memory.m_PivotWeight = l + r > 0.0f
                    ? 0.5f + (std::clamp(l / (l + r), 0.0f, 1.0f) - 0.5f) * motion.rootPositionXZWeight
                    : 0.5f;
            }
            memory.m_Pivot = left.t + (right.t - left.t) * memory.m_PivotWeight;
            // A prediction only: memory keeps the old transform, and StabilizeFoot measures the
            // avatar's speed between the two.
            human.m_AvatarX = Compose(memory.m_AvatarX, ScaledDelta(constant, motion));
        }

        // Makes the motion permanent in memory. Each call applies the whole delta, so a second
        // call for the same step would move the avatar twice.
        void AccumulateAvatarX(const AvatarConstant& constant, const AvatarStepInput&,
            const AvatarEvaluationWorkspace& workspace, AvatarMemory& memory, const AvatarHumanWorkspace&)
        {
            memory.m_AvatarX = Compose(memory.m_AvatarX, ScaledDelta(constant, *workspace.m_MotionOutput));
        }

        // In place, pose 1 is copied into pose 0, which then drives the skeleton alone. Otherwise
        // pose 0 is left as it is and a local copy of pose 1 goes along as the separate muscle
        // pose.
        void ApplyHumanPoseStep(const AvatarConstant& constant, const AvatarStepInput& input,
            AvatarEvaluationWorkspace& workspace, AvatarMemory& memory, AvatarHumanWorkspace& human, bool inPlace)
        {
            if (!constant.IsHuman())
                return;
            const xform avatar = memory.m_AvatarX;
            HumanPose extra;
            const HumanPose* musclePose = nullptr;
            if (inPlace)
                human::CopyHumanPose(*workspace.m_HumanPose[0], *workspace.m_HumanPose[1], false);
            else
            {
                human::HumanPoseDefault(extra);
                human::CopyHumanPose(extra, *workspace.m_HumanPose[1], false);
                musclePose = &extra;
            }
            HumanPose& work = *workspace.m_HumanPose[2];
            human::ApplyHumanPoseToSkeleton(*constant.m_AvatarHuman, *workspace.m_HumanPose[0], musclePose, avatar,
                work, *human.m_SkeletonPose[0], *human.m_SkeletonPose[1]);
            // Must come before StabilizeFoot, which sets the foot weights to 1; clearing later
            // would cancel the foot goals.
            ClearIKWeights(work);
            if (input.m_Flags[kStepFlagFootGoals] != 0)
            {
                StabilizeFoot(kStabilizeLeftFoot, constant, input, memory, human, workspace);
                StabilizeFoot(kStabilizeRightFoot, constant, input, memory, human, workspace);
            }
        }

        // Gives one foot full goal weights and, with stabilizing on, replaces its goal by the
        // speed-limited stored foot. On the first evaluation the stored foot has no history, so
        // the goal is used as it stands.
        void StabilizeFoot(int32_t foot, const AvatarConstant& constant, const AvatarStepInput& input,
            AvatarMemory& memory, const AvatarHumanWorkspace& human, AvatarEvaluationWorkspace& workspace)
        {
            const bool left = foot == kStabilizeLeftFoot;
            const xform& avatar = memory.m_AvatarX;
            const MotionOutput& motion = *workspace.m_MotionOutput;
            human::HumanGoal& goal = workspace.m_HumanPose[2]->m_GoalArray[left ? 0 : 1];
            xform& stored = left ? memory.m_LeftFootX : memory.m_RightFootX;
            goal.m_WeightT = 1.0f;
            goal.m_WeightR = 1.0f;
            if (input.m_Flags[kStepFlagStabilizeFeet] != 0 && !memory.m_FirstEval)
            {
                const FootSpeeds speeds = left
                    ? FootSpeeds{motion.leftFootSpeed, motion.leftFootAngularSpeed}
                    : FootSpeeds{motion.rightFootSpeed, motion.rightFootAngularSpeed};
                MoveStoredFoot(input.m_DeltaTime, avatar, human.m_AvatarX, speeds, goal.m_X, stored);
                goal.m_X = stored;
            }
            const HumanConstant& body = *constant.m_AvatarHuman;
            // The shift runs along the goal's local z with opposite signs: a scale of 1 and a side
            // shift of 0.02 give -0.02 for the left foot and +0.02 for the right. Dropping y
            // afterwards keeps a tilted foot at its height.
            const float k = (left ? -1.0f : 1.0f) * body.m_HumanScale * body.m_FootSideShift;
            float3 offset = Rotate(goal.m_X.q, Float3(0, 0, k));
            offset.y = 0.0f;
            goal.m_X.t = goal.m_X.t + Mul(avatar.s, offset);
        }

        // Runs after ApplyHumanPoseStep, using its working pose and local skeleton pose. The
        // weights are consumed here: they are cleared at the end, so a later call solves nothing
        // unless they are set again.
        void SolveHumanIKStep(const AvatarConstant& constant, AvatarEvaluationWorkspace& workspace,
            AvatarMemory& memory, AvatarHumanWorkspace& human, bool hints)
        {
            if (!constant.IsHuman())
                return;
            const HumanConstant& body = *constant.m_AvatarHuman;
            HumanPose& pose = *workspace.m_HumanPose[2];
            const bool needed = NeedsIK(pose);
            SkeletonPose& local = *human.m_SkeletonPose[0];
            SkeletonPose& global = *human.m_SkeletonPose[1];
            local.m_NodeX[0] = pose.m_RootX;
            if (needed || hints)
            {
                // Both the hints and the solver read the global pose, so it is brought up to date
                // first. Hints are taken before solving and thus describe the unsolved limbs.
                skeleton::SkeletonPoseComputeGlobal(*body.m_Skeleton, local, global);
                for (int32_t i = 0; hints && i < human::kGoalCount; ++i)
                    pose.m_GoalArray[i].m_HintT = human::HumanGoalHintPosition(body, global, i);
                if (needed)
                    human::SolveHumanLookAtAndGoals(body, pose, local, global, *human.m_SkeletonPose[2]);
            }
            // Stored whether or not the solver ran, so the next StabilizeFoot has a starting
            // point.
            memory.m_LeftFootX = pose.m_GoalArray[0].m_X;
            memory.m_RightFootX = pose.m_GoalArray[1].m_X;
            ClearIKWeights(pose);
        }

        void HumanSkeletonToAvatarPose(const AvatarConstant& constant, AvatarEvaluationWorkspace& workspace,
            const AvatarMemory& memory, AvatarHumanWorkspace& human)
        {
            if (!constant.IsHuman())
                return;
            const HumanConstant& body = *constant.m_AvatarHuman;
            SkeletonPose& twisted = *human.m_SkeletonPose[1];
            // Twists are spread on a copy, leaving the local pose in slot 0 as solved. This
            // overwrites the global pose in slot 1, so anything that needs it must read it
            // earlier.
            skeleton::CopySkeletonPose(*human.m_SkeletonPose[0], twisted);
            human::DistributeLimbTwists(body, twisted, *human.m_SkeletonPose[2]);

            SkeletonPose& avatar = *workspace.m_SkeletonPose;
            const Skeleton& avatarSkeleton = *constant.m_AvatarSkeleton;
            // Nodes with no human counterpart keep this pose; the mapped ones are overwritten by
            // the indexed copy below.
            skeleton::CopySkeletonPose(*constant.m_AvatarSkeletonPose, avatar);
            avatar.m_NodeX[0] = memory.m_AvatarX;
            const uint32_t humanCount = body.m_Skeleton->m_NodeCount;
            skeleton::CopySkeletonPoseByIndex(twisted, avatar, humanCount, constant.m_HumanNodeToAvatarNode.begin());
            // The human root is in the avatar's space: its avatar node takes it relative to its ancestors.
            const int32_t c = constant.m_HumanNodeToAvatarNode[0];
            if (c < 0)
                return;
            // The indexed copy has just put the human root into node 0, so the avatar transform
            // has to be restored there.
            if (c == 0)
            {
                // The avatar root itself is the hips' parent: it keeps the avatar transform (root motion
                // moves it, the skeleton write skips it), so the hips take the body's placement.
                avatar.m_NodeX[0] = memory.m_AvatarX;
                const int32_t hips = body.m_BoneNodeIndex[human::kHips];
                const int32_t avatarHips = hips >= 0 ? constant.m_HumanNodeToAvatarNode[size_t(hips)] : -1;
                // Only hips directly under the root are placed here; deeper or unmapped hips keep
                // what the copy gave them.
                if (avatarHips > 0 && avatarSkeleton.m_NodeArray[size_t(avatarHips)].parentIndex == 0)
                    avatar.m_NodeX[size_t(avatarHips)] = Relative(memory.m_AvatarX,
                        Compose(twisted.m_NodeX[0], twisted.m_NodeX[size_t(hips)]));
                return;
            }
            xform parent = IdentityXform();
            // Collects the ancestors from the nearest upward. If the parent is node 2 and its
            // parent node 0, the result is X0 * X2. Node 0 holds the avatar transform, so this
            // shares a space with the human root.
            for (int32_t n = avatarSkeleton.m_NodeArray[size_t(c)].parentIndex; n != -1;
                 n = avatarSkeleton.m_NodeArray[size_t(n)].parentIndex)
                parent = Compose(avatar.m_NodeX[size_t(n)], parent);
            avatar.m_NodeX[size_t(c)] = Relative(parent, twisted.m_NodeX[0]);
        }

        // Recurses to the parent first and stops before node 0, which is left to the caller. Chain
        // nodes above 0 need a valid avatar node, because the mapped index is used directly.
        void RootMotionChainFromValues(const AvatarConstant& constant, const clip::TransformValueIndices* indices,
            const ValueArray& values, SkeletonPose& chainPose, int32_t node)
        {
            if (node < 1)
                return;
            RootMotionChainFromValues(constant, indices, values, chainPose,
                constant.m_RootMotionSkeleton->m_NodeArray[size_t(node)].parentIndex);
            const int32_t avatarNode = constant.m_RootMotionNodeToAvatarNode[size_t(node)];
            const clip::TransformValueIndices& index = indices[avatarNode];
            const xform& fallback = constant.m_AvatarSkeletonPose->m_NodeX[size_t(avatarNode)];
            xform& x = chainPose.m_NodeX[size_t(node)];
            x.t = index.position != -1 ? values.m_PositionValues[size_t(index.position)] : fallback.t;
            x.q = index.rotation != -1 ? values.m_QuaternionValues[size_t(index.rotation)] : fallback.q;
            x.s = index.scale != -1 ? values.m_ScaleValues[size_t(index.scale)] : fallback.s;
        }

        // The reverse of RootMotionChainFromValues. Parts with an index of -1 have no slot in the
        // value array and are skipped.
        void RootMotionChainToValuesRecursive(const AvatarConstant& constant,
            const clip::TransformValueIndices* indices, const SkeletonPose& chainPose, ValueArray& values, int32_t node)
        {
            if (node < 1)
                return;
            RootMotionChainToValuesRecursive(constant, indices, chainPose, values,
                constant.m_RootMotionSkeleton->m_NodeArray[size_t(node)].parentIndex);
            const clip::TransformValueIndices& index = indices[constant.m_RootMotionNodeToAvatarNode[size_t(node)]];
            const xform& x = chainPose.m_NodeX[size_t(node)];
            if (index.position != -1)
                values.m_PositionValues[size_t(index.position)] = x.t;
            if (index.rotation != -1)
                values.m_QuaternionValues[size_t(index.rotation)] = x.q;
            if (index.scale != -1)
                values.m_ScaleValues[size_t(index.scale)] = x.s;
        }

        // Re-roots the chain while its last node keeps its global place. Moving along one axis,
        // locals 0, 1, 2 put the end at 3; with root 0.5 and a default of 1 for the middle node,
        // the parent is at 1.5 and the end gets a local of 1.5.
        void RootMotionChainToValues(const AvatarConstant& constant, const clip::TransformValueIndices* indices,
            const xform& root, ValueArray& values, SkeletonPose& chainPose, SkeletonPose& globalPose)
        {
            const Skeleton& chain = *constant.m_RootMotionSkeleton;
            const int32_t last = int32_t(chain.m_NodeCount) - 1;
            if (last < 1)
                return;
            RootMotionChainFromValues(constant, indices, values, chainPose, last);
            // Must run before the parents are replaced, since it records where the last node
            // stands. Node 0 is not read from the values, so chainPose must already hold a usable
            // root.
            skeleton::SkeletonPoseComputeGlobal(chain, chainPose, globalPose);
            chainPose.m_NodeX[0] = root;
            for (int32_t k = 1; k < last; ++k)
                chainPose.m_NodeX[size_t(k)] =
                    constant.m_AvatarDefaultPose->m_NodeX[size_t(constant.m_RootMotionNodeToAvatarNode[size_t(k)])];
            // Moves the parents' globals to the new root and default poses, leaving out the last
            // node. When this is skipped, the old parents' globals remain and the last node's
            // local comes out as it was, apart from rounding.
            if (!constant.IsHuman() && constant.m_RootMotionNodeIndex > 0)
                skeleton::SkeletonPoseComputeGlobalNode(chain, chainPose, globalPose, last - 1, 0);
            skeleton::SkeletonPoseComputeLocalNode(chain, globalPose, chainPose, last, last);
            // Leaves an identity root behind for the next use of chainPose; the write-back below
            // does not touch node 0.
            chainPose.m_NodeX[0] = IdentityXform();
            RootMotionChainToValuesRecursive(constant, indices, chainPose, values, last);
        }
    }
}
