/*
 * Holds the fixed tables of a humanoid rig and uses them to turn a skeleton with a posed example
 * into joint axes, limits, masses and a reference frame. Setup starts with empty bone slots, which
 * the caller fills with node indices before the axes are built from a global pose. Those axes are
 * written into the skeleton, where the muscle functions later rely on them to turn pose values
 * into local node rotations. Optional bones may be missing: their mass and muscle values can be
 * folded into neighbouring bones, and a node index of -1 marks the gap throughout.
 */
#include "Modules/Animation/kinetra/HumanConstant.h"

#include <cmath>
#include <initializer_list>
#include <new>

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
            constexpr float kDegreesToRadians = 0.0174532924f;

            // Muscle indices per bone, -1 where an axis has no muscle. The three entries run z, y,
            // x, because ApplyBoneMuscles puts entry 2 into x and entry 0 into z. Bone 3 with {24,
            // -1, 25} therefore bends about z by muscle 24, about x by muscle 25 and never about
            // y.
            constexpr int32_t kBoneMuscles[kHumanBoneCount][3] = {{-1, -1, -1}, {21, 22, 23}, {29, 30, 31},
                {24, -1, 25}, {32, -1, 33}, {26, 27, -1}, {34, 35, -1}, {0, 1, 2}, {3, 4, 5}, {6, 7, 8}, {9, 10, 11},
                {12, 13, 14}, {37, 38, -1}, {46, 47, -1}, {39, 40, 41}, {48, 49, 50}, {42, -1, 43}, {51, -1, 52},
                {44, 45, -1}, {53, 54, -1}, {28, -1, -1}, {36, -1, -1}, {15, 16, -1}, {17, 18, -1}, {19, 20, -1}};

            // Parents in the full bone set, whether or not a given human has them. A caller that
            // needs an existing parent has to keep walking up past bones whose node index is -1.
            constexpr int32_t kBodyParents[kHumanBoneCount] = {-1, 0, 0, 1, 2, 3, 4, 0, 7, 8, 9, 10, 9, 9, 12, 13, 14,
                15, 16, 17, 5, 6, 11, 11, 11};

            // Covers bones 1 to 21 once each, in muscle-like order rather than bone order, so a
            // position in this list must not be used as a bone number.
            constexpr int32_t kTranslationDoFBones[21] = {7, 8, 9, 10, 11, 1, 3, 5, 20, 2, 4, 6, 21, 12, 14, 16, 18, 13,
                15, 17, 19};

            // Goals 0 and 1 follow the leg bones, 2 and 3 the arm bones. HumanGoalHintPosition and
            // GoalAxisRotation depend on that order when they compare the goal with 2.
            constexpr GoalBones kGoalBones[kGoalCount] = {{5, 1, 3, 5}, {6, 2, 4, 6}, {18, 14, 16, 18},
                {19, 15, 17, 19}};

            // Children of bones 0-17, -1 padded.
            constexpr int32_t kMassChildren[18][3] = {{1, 2, 7}, {3, -1, -1}, {4, -1, -1}, {5, -1, -1}, {6, -1, -1},
                {20, -1, -1}, {21, -1, -1}, {8, -1, -1}, {9, -1, -1}, {10, 12, 13}, {11, -1, -1}, {22, 23, 24},
                {14, -1, -1}, {15, -1, -1}, {16, -1, -1}, {17, -1, -1}, {18, -1, -1}, {19, -1, -1}};

            // Relative weights, scaled to fractions by InitHumanConstant but used raw by
            // AccumulateHumanBoneMass. The last three bones weigh nothing.
            constexpr float kDefaultMass[kHumanBoneCount] = {12, 10, 10, 4, 4, 0.8f, 0.8f, 2.5f, 12, 12, 1, 4, 0.5f,
                0.5f, 2, 2, 1.5f, 1.5f, 0.5f, 0.5f, 0.2f, 0.2f, 0, 0, 0};
            // Must equal the sum of kDefaultMass, otherwise the normalized masses no longer add up
            // to 1. The hips, for example, get 12 / 82.5, about 0.145.
            constexpr float kDefaultMassSum = 82.5f;

            // One joint description in table form. Angles stay in degrees until BuildBoneAxes
            // converts them.
            struct LimitRow
            {
                // Quaternion that need not have unit length, since BuildBoneAxes normalizes the
                // product it enters. With w at 1 the vector part is the tangent of half the angle:
                // -0.268 on x is a turn of about -30 degrees, 0.839 one of about 80.
                float pre[4];
                // Crossed with the bone direction to get the y axis of the joint frame, so it must
                // not be parallel to that direction.
                float axis[3];
                float min[3];
                float max[3];
                // Direction of positive rotation per axis. BuildBoneAxes flips x and z when it is
                // called without mirror.
                float sign[3];
                int32_t kind;
                // Zero keeps the direction towards the child; any other value replaces it with the
                // fixed axis from SelectorAxis.
                int32_t selector;
            };

            // Row n belongs to body bone n. For bones 1 to 24, an axis without a muscle in
            // kBoneMuscles has a zero range here: bone 3 has no y muscle and its y limits are 0 to
            // 0. Keep both tables in step.
            constexpr LimitRow kBodyLimits[kHumanBoneCount] = {
                {{0, 0, 0, 1}, {-1, 0, 0}, {-40, -40, -40}, {40, 40, 40}, {1, 1, 1}, 1, 0},
                {{-0.268f, 0, 0, 1}, {1, 0, 0}, {-60, -60, -90}, {60, 60, 50}, {1, 1, 1}, 1, 0},
                {{-0.268f, 0, 0, 1}, {1, 0, 0}, {-60, -60, -90}, {60, 60, 50}, {-1, -1, 1}, 1, 0},
                {{0.839f, 0, 0, 1}, {1, 0, 0}, {-90, 0, -80}, {90, 0, 80}, {1, 1, -1}, 1, 0},
                {{0.839f, 0, 0, 1}, {1, 0, 0}, {-90, 0, -80}, {90, 0, 80}, {-1, 1, -1}, 1, 0},
                {{0, 0, 0, 1}, {1, 0, 0}, {0, -30, -50}, {0, 30, 50}, {1, 1, 1}, 1, -2},
                {{0, 0, 0, 1}, {1, 0, 0}, {0, -30, -50}, {0, 30, 50}, {1, -1, 1}, 1, -2},
                {{0, 0, 0, 1}, {-1, 0, 0}, {-40, -40, -40}, {40, 40, 40}, {1, 1, 1}, 1, 0},
                {{0, 0, 0, 1}, {-1, 0, 0}, {-40, -40, -40}, {40, 40, 40}, {1, 1, 1}, 1, 0},
                {{0, 0, 0, 1}, {-1, 0, 0}, {-20, -20, -20}, {20, 20, 20}, {1, 1, 1}, 1, 0},
                {{0, 0, 0, 1}, {-1, 0, 0}, {-40, -40, -40}, {40, 40, 40}, {1, 1, 1}, 1, 0},
                {{0, 0, 0, 1}, {-1, 0, 0}, {-40, -40, -40}, {40, 40, 40}, {1, 1, 1}, 1, 2},
                {{0, 0, 0, 1}, {0, 0, 1}, {0, -15, -15}, {0, 15, 30}, {1, 1, -1}, 1, 0},
                {{0, 0, 0, 1}, {0, 0, 1}, {0, -15, -15}, {0, 15, 30}, {1, 1, 1}, 1, 0},
                {{0, 0.268f, 0.364f, 1}, {0, 0, 1}, {-90, -100, -60}, {90, 100, 100}, {1, 1, -1}, 1, 0},
                {{0, -0.268f, -0.364f, 1}, {0, 0, 1}, {-90, -100, -60}, {90, 100, 100}, {-1, 1, 1}, 1, 0},
                {{0, 0.839f, 0, 1}, {0, 1, 0}, {-90, 0, -80}, {90, 0, 80}, {1, 1, -1}, 1, 0},
                {{0, -0.839f, 0, 1}, {0, 1, 0}, {-90, 0, -80}, {90, 0, 80}, {-1, 1, 1}, 1, 0},
                {{0, 0, 0, 1}, {0, 0, 1}, {0, -40, -80}, {0, 40, 80}, {1, 1, -1}, 1, 0},
                {{0, 0, 0, 1}, {0, 0, 1}, {0, -40, -80}, {0, 40, 80}, {1, 1, 1}, 1, 0},
                {{0, 0, 0, 1}, {1, 0, 0}, {0, 0, -50}, {0, 0, 50}, {1, 1, 1}, 1, 3},
                {{0, 0, 0, 1}, {1, 0, 0}, {0, 0, -50}, {0, 0, 50}, {1, 1, 1}, 1, 3},
                {{0, 0, 0, 1}, {1, 0, 0}, {0, -20, -10}, {0, 20, 15}, {1, 1, -1}, 1, 3},
                {{0, 0, 0, 1}, {1, 0, 0}, {0, -20, -10}, {0, 20, 15}, {1, -1, -1}, 1, 3},
                {{0.09f, 0, 0, 1}, {1, 0, 0}, {0, -10, -10}, {0, 10, 10}, {1, 1, -1}, 1, 3},
            };

            // By finger and phalanx; the intermediate and distal phalanges of a finger share a row.
            constexpr LimitRow kFingerLimits[kHandBoneCount] = {
                {{0, 0.125f, 0.125f, 1}, {0, 1, 0}, {0, -25, -20}, {0, 25, 20}, {-1, -1, 1}, 0, 0},
                {{0, -0.2f, 0, 1}, {0, 1, 0}, {0, 0, -40}, {0, 0, 35}, {-1, 1, 1}, 0, 0},
                {{0, -0.2f, 0, 1}, {0, 1, 0}, {0, 0, -40}, {0, 0, 35}, {-1, 1, 1}, 0, 0},
                {{0, 0.08f, 0.3f, 1}, {0, 0, 1}, {0, -20, -50}, {0, 20, 50}, {-1, -1, -1}, 0, 0},
                {{0, 0, 0.33f, 1}, {0, 0, 1}, {0, 0, -45}, {0, 0, 45}, {-1, 1, -1}, 0, 0},
                {{0, 0, 0.33f, 1}, {0, 0, 1}, {0, 0, -45}, {0, 0, 45}, {-1, 1, -1}, 0, 0},
                {{0, 0.04f, 0.3f, 1}, {0, 0, 1}, {0, -7.5f, -50}, {0, 7.5f, 50}, {-1, -1, -1}, 0, 0},
                {{0, 0, 0.33f, 1}, {0, 0, 1}, {0, 0, -45}, {0, 0, 45}, {-1, 1, -1}, 0, 0},
                {{0, 0, 0.33f, 1}, {0, 0, 1}, {0, 0, -45}, {0, 0, 45}, {-1, 1, -1}, 0, 0},
                {{0, -0.04f, 0.3f, 1}, {0, 0, 1}, {0, -7.5f, -50}, {0, 7.5f, 50}, {-1, 1, -1}, 0, 0},
                {{0, 0, 0.33f, 1}, {0, 0, 1}, {0, 0, -45}, {0, 0, 45}, {-1, 1, -1}, 0, 0},
                {{0, 0, 0.33f, 1}, {0, 0, 1}, {0, 0, -45}, {0, 0, 45}, {-1, 1, -1}, 0, 0},
                {{0, -0.08f, 0.3f, 1}, {0, 0, 1}, {0, -20, -50}, {0, 20, 50}, {-1, 1, -1}, 0, 0},
                {{0, 0, 0.33f, 1}, {0, 0, 1}, {0, 0, -45}, {0, 0, 45}, {-1, 1, -1}, 0, 0},
                {{0, 0, 0.33f, 1}, {0, 0, 1}, {0, 0, -45}, {0, 0, 45}, {-1, 1, -1}, 0, 0},
            };

            LimitDescription ToDescription(const LimitRow& row)
            {
                return LimitDescription{Float4(row.pre[0], row.pre[1], row.pre[2], row.pre[3]),
                    Float3(row.axis[0], row.axis[1], row.axis[2]), Float3(row.min[0], row.min[1], row.min[2]),
                    Float3(row.max[0], row.max[1], row.max[2]), Float3(row.sign[0], row.sign[1], row.sign[2]), row.kind,
                    row.selector};
            }

            // The sign gives the direction and the magnitude the axis: 1 is x, 2 is y, 3 is z. The
            // default branch serves -3; zero never arrives here because BuildBoneAxes tests for it
            // first.
            float3 SelectorAxis(int32_t selector)
            {
                switch (selector)
                {
                    case -2: return Float3(0, -1, 0);
                    case -1: return Float3(-1, 0, 0);
                    case 1: return Float3(1, 0, 0);
                    case 2: return Float3(0, 1, 0);
                    case 3: return Float3(0, 0, 1);
                    default: return Float3(0, 0, -1);
                }
            }

            // The rotation of the matrix with columns x, y, z.
            float4 QuatFromColumns(const float3& x, const float3& y, const float3& z)
            {
                // Each branch picks the quaternion component whose t is at least 1 for orthonormal
                // columns, so Normalize never works on a vector near zero. For the unit matrix the
                // first branch gives (0, 0, 0, 4), which normalizes to (0, 0, 0, 1).
                float4 q;
                if (x.x >= 0.0f)
                {
                    if (y.y + z.z >= 0.0f)
                    {
                        const float t = 1.0f + x.x + y.y + z.z;
                        q = Float4(y.z - z.y, z.x - x.z, x.y - y.x, t);
                    }
                    else
                    {
                        const float t = 1.0f + x.x - y.y - z.z;
                        q = Float4(t, y.x + x.y, z.x + x.z, y.z - z.y);
                    }
                }
                else if (y.y - z.z >= 0.0f)
                {
                    const float t = 1.0f - x.x + y.y - z.z;
                    q = Float4(y.x + x.y, t, z.y + y.z, z.x - x.z);
                }
                else
                {
                    const float t = 1.0f - x.x - y.y + z.z;
                    q = Float4(z.x + x.z, z.y + y.z, t, x.y - y.x);
                }
                return Normalize(q);
            }

            // The bone must have a node: -1 would turn into a huge index. Callers use it for
            // required bones or after checking with Has.
            float3 Position(const HumanConstant& human, const SkeletonPose& global, int32_t bone)
            {
                return global.m_NodeX[size_t(human.m_BoneNodeIndex[bone])].t;
            }

            bool Has(const HumanConstant& human, int32_t bone)
            {
                return human.m_BoneNodeIndex[bone] != -1;
            }

            float3 Mid(const HumanConstant& human, const SkeletonPose& global, int32_t a, int32_t b)
            {
                return (Position(human, global, a) + Position(human, global, b)) * 0.5f;
            }

            // Returns a zero vector unchanged instead of dividing by its length.
            float3 Normalized(const float3& v)
            {
                const float length = Length(v);
                return length > 0.0f ? v * (1.0f / length) : v;
            }
        }

        void InitHumanConstant(HumanConstant& human)
        {
            // Constructs over whatever the memory held without destroying it, so raw memory is
            // fine, but anything an initialized object refers to must be released beforehand.
            new (&human) HumanConstant();
            for (int32_t i = 0; i < kHumanBoneCount; ++i)
            {
                // Zero is a valid node index, so absence needs -1.
                human.m_BoneNodeIndex[i] = -1;
                human.m_BoneMass[i] = kDefaultMass[i] / kDefaultMassSum;
            }
        }

        // Returns null when the allocator has no room. The bone slots are still empty afterwards
        // and must be filled before InitializeHumanFromPose. The pose may be null; that function
        // then skips storing the local pose.
        HumanConstant* CreateHumanConstant(Skeleton* skeleton, SkeletonPose* pose, RuntimeBaseAllocator& allocator)
        {
            void* memory = allocator.Allocate(sizeof(HumanConstant), alignof(HumanConstant));
            if (memory == nullptr)
                return nullptr;
            HumanConstant* human = static_cast<HumanConstant*>(memory);
            InitHumanConstant(*human);
            human->m_Skeleton = skeleton;
            human->m_SkeletonPose = pose;
            return human;
        }

        Hand* CreateHandBoneIndices(RuntimeBaseAllocator& allocator)
        {
            void* memory = allocator.Allocate(sizeof(Hand), alignof(Hand));
            if (memory == nullptr)
                return nullptr;
            Hand* hand = new (memory) Hand();
            // The functions that walk a hand skip entries of -1, so a hand with no bones assigned
            // yet is valid input for them.
            for (int32_t& index : hand->m_HandBoneIndex)
                index = -1;
            return hand;
        }

        // Accepts null. The memory must come from the same allocator that created the indices.
        void DestroyHandBoneIndices(Hand* indices, RuntimeBaseAllocator& allocator)
        {
            if (indices != nullptr)
                allocator.Deallocate(indices);
        }

        // Moves the mass of each missing optional bone to the next bone towards the body, keeping
        // the total unchanged. A folded bone is left at zero, so a second call changes nothing.
        // Node indices must be set first, or every optional bone counts as missing.
        void FoldMissingBoneMasses(HumanConstant& human)
        {
            float* m = human.m_BoneMass;
            const auto fold = [&](int32_t bone, int32_t into) {
                if (Has(human, bone))
                    return;
                m[into] += m[bone];
                m[bone] = 0.0f;
            };
            // Sources run from the outside inwards, so mass placed on a bone that is itself
            // missing moves on in a later step. Without neck, upper chest and chest, the spine
            // ends with (1 + 12 + 12 + 2.5) / 82.5, a third of the body. Folding the chest first
            // would strand the rest on missing bones.
            fold(kNeck, kUpperChest);
            fold(kLeftShoulder, kUpperChest);
            fold(kRightShoulder, kUpperChest);
            fold(kUpperChest, kChest);
            fold(kChest, kSpine);
            fold(kLeftToes, kLeftFoot);
            fold(kRightToes, kRightFoot);
        }

        // Estimates where the mass of a bone sits from joint positions alone. Required bones are
        // read without a check, so all of them need a node; optional ones are tested before use.
        // The bone itself must be present.
        float3 HumanBoneMassPosition(const HumanConstant& human, const SkeletonPose& global, int32_t bone)
        {
            const auto p = [&](int32_t b) { return Position(human, global, b); };
            // Neck and shoulders are used only together; if one is missing, the chest cases fall
            // back to the upper arms, which are required.
            const bool neckAndShoulders = Has(human, kNeck) && Has(human, kLeftShoulder) && Has(human, kRightShoulder);
            switch (bone)
            {
                case kHips: return (p(kLeftUpperLeg) + p(kRightUpperLeg) + p(kSpine)) * 0.33333334f;
                case 1:
                case 2:
                case 3:
                case 4:
                case kLeftShoulder:
                case kRightShoulder:
                case kLeftUpperArm:
                case kRightUpperArm:
                case kRightLowerArm: return Mid(human, global, bone, bone + 2);
                case kLeftLowerArm: return Mid(human, global, kLeftUpperArm, kLeftHand);
                case kSpine:
                    if (Has(human, kChest))
                        return Mid(human, global, kSpine, kChest);
                    // Without a chest the spine also carries the folded chest mass, so its point
                    // moves most of the way to the upper arms. The weights 0.1 + 0.45 + 0.45 add
                    // up to 1.
                    return p(kSpine) * 0.1f + (p(kLeftUpperArm) + p(kRightUpperArm)) * 0.45f;
                case kChest:
                    if (Has(human, kUpperChest))
                        return Mid(human, global, kChest, kUpperChest);
                    if (neckAndShoulders)
                        return (p(kChest) + p(kNeck) + p(kLeftShoulder) + p(kRightShoulder)) * 0.25f;
                    return (p(kChest) + p(kLeftUpperArm) + p(kRightUpperArm)) * 0.33333334f;
                case kUpperChest:
                    if (neckAndShoulders)
                        return (p(kUpperChest) + p(kNeck) + p(kLeftShoulder) + p(kRightShoulder)) * 0.25f;
                    return (p(kUpperChest) + p(kLeftUpperArm) + p(kRightUpperArm)) * 0.33333334f;
                case kNeck: return Mid(human, global, kNeck, kHead);
                default: return p(bone);
            }
        }

        // Averages the bone positions weighted by mass. It divides by the mass of the bones
        // actually present, so the result stays a true average even when missing masses were not
        // folded. With no mass at all it returns the zero sum.
        float3 HumanCenterOfMass(const HumanConstant& human, const SkeletonPose& global)
        {
            float3 sum = Float3(0, 0, 0);
            float mass = 0.0f;
            for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
            {
                if (!Has(human, bone))
                    continue;
                sum = sum + HumanBoneMassPosition(human, global, bone) * human.m_BoneMass[bone];
                mass += human.m_BoneMass[bone];
            }
            return mass > 0.0f ? sum * (1.0f / mass) : sum;
        }

        // Rotation of the torso relative to the reference pose. Up runs from the middle of the
        // upper legs to the middle of the upper arms, and right adds the left-to-right spans of
        // both pairs, so hips and shoulders both count.
        float4 HumanBodyRotation(const HumanConstant& human, const SkeletonPose& global)
        {
            const auto p = [&](int32_t b) { return Position(human, global, b); };
            const float3 up = Normalized(
                Mid(human, global, kLeftUpperArm, kRightUpperArm) - Mid(human, global, kLeftUpperLeg, kRightUpperLeg));
            const float3 right = Normalized(
                (p(kRightUpperLeg) - p(kLeftUpperLeg)) + (p(kRightUpperArm) - p(kLeftUpperArm)));
            // Right is generally not perpendicular to up. Forward is perpendicular to both, and
            // crossing again replaces right with a vector perpendicular to up while up itself is
            // kept.
            const float3 forward = Cross(right, up);
            const float3 rightOrtho = Cross(up, forward);
            const float4 body = QuatFromColumns(rightOrtho, up, forward);
            // Removes the reference rotation, so the reference pose itself yields identity once
            // m_ReferenceRootX is set.
            return QuatProduct(body, Conjugate(human.m_ReferenceRootX.q));
        }

        // Derives one joint's frame, limits and signs from the global pose and writes them into
        // the skeleton's axes entry for the node. The frame's x runs along the bone, y is
        // perpendicular to x and the limit axis, z completes it. childNode may be -1, and a
        // negative scale reverses the direction to the child.
        void BuildBoneAxes(Skeleton& skeleton, const SkeletonPose& global, const LimitDescription& limit, int32_t node,
            int32_t childNode, bool mirror, float scale)
        {
            // Nodes without an axes entry are left alone, so the caller need not filter them.
            const int32_t axesIndex = skeleton.m_NodeArray.Get()[node].axesIndex;
            if (axesIndex < 0 || uint32_t(axesIndex) >= skeleton.m_AxesCount)
                return;
            BoneAxes& axes = skeleton.m_BoneAxesArray.Get()[axesIndex];
            axes.m_LimitMin = Float4(limit.m_Min.x * kDegreesToRadians, limit.m_Min.y * kDegreesToRadians,
                limit.m_Min.z * kDegreesToRadians, 0.0f);
            axes.m_LimitMax = Float4(limit.m_Max.x * kDegreesToRadians, limit.m_Max.y * kDegreesToRadians,
                limit.m_Max.z * kDegreesToRadians, 0.0f);
            // Body bones pass mirror as true because their table has separate left and right rows.
            // Finger rows serve both hands, so here the flag selects the side.
            const float mirrorSign = mirror ? 1.0f : -1.0f;
            axes.m_AxisSign = Float4(limit.m_Sign.x * mirrorSign, limit.m_Sign.y, limit.m_Sign.z * mirrorSign, 1.0f);
            axes.m_BoneLength = 1.0f;
            axes.m_AxesKind = limit.m_AxesKind;

            // Fallback when there is no child or its direction cannot be used. QuatFromColumns
            // turns these columns into identity.
            float3 x = Float3(1, 0, 0);
            float3 y = Float3(0, 0, 1);
            float3 z = Float3(0, 1, 0);
            float length = 1.0f;
            const xform& nodeX = global.m_NodeX[size_t(node)];
            if (childNode != -1)
            {
                const float3 d = (global.m_NodeX[size_t(childNode)].t - nodeX.t) * scale;
                const float len = Length(d);
                const float3 c = Cross(limit.m_Axis, d);
                const float cLength = Length(c);
                // Rejects a child at the same position and a bone parallel to the limit axis;
                // either would divide by a length near zero.
                if (len > 1e-15f && cLength > 1e-15f)
                {
                    x = d * (1.0f / len);
                    y = c * (1.0f / cLength);
                    z = Cross(x, y);
                    length = len;
                }
            }
            // Runs after the child step so that the fixed axis wins over the child direction,
            // while the length measured to the child is kept.
            if (limit.m_Selector != 0)
            {
                const float3 s = SelectorAxis(limit.m_Selector);
                const float3 c = Cross(limit.m_Axis, s);
                const float cLength = Length(c);
                if (cLength > 1e-15f)
                {
                    x = s;
                    y = c * (1.0f / cLength);
                    z = Cross(x, y);
                }
            }
            // Without a usable child, length is still 1 and the absolute scale alone becomes the
            // bone length, such as 0.1 for the bones in the default case of
            // InitializeHumanFromPose.
            axes.m_BoneLength = std::fabs(scale) * length;

            const float4 frame = QuatFromColumns(x, y, z);
            float4 pre = limit.m_PreRotation;
            // Negating w gives the same rotation as negating the vector part, so the pre-rotation
            // turns the opposite way on the other side.
            if (!mirror)
                pre.w = -pre.w;
            const int32_t parent = skeleton.m_NodeArray.Get()[node].parentIndex;
            const float4 parentQ = parent >= 0 ? global.m_NodeX[size_t(parent)].q : QuatIdentity();
            // The post-rotation is the joint frame seen from the node: node rotation times
            // post-rotation gives the frame back, which NodeAxesRotation relies on. The
            // pre-rotation is the same frame, turned by pre, seen from the parent. A root node
            // uses identity as its parent.
            axes.m_PostRotation = Normalize(QuatProduct(Conjugate(nodeX.q), frame));
            axes.m_PreRotation = Normalize(QuatProduct(QuatProduct(Conjugate(parentQ), pre), frame));
        }

        // Takes the given global pose as the reference: records centre of mass, body rotation and
        // scale, then builds the axes of each present body bone. Required bones must have nodes
        // and m_Skeleton must be set. Fingers are handled separately by BuildHandBoneAxes.
        void InitializeHumanFromPose(HumanConstant& human, const SkeletonPose& global)
        {
            // HumanBodyRotation divides out the stored reference rotation, so it must be identity
            // here; otherwise a second call would measure against the previous reference.
            human.m_ReferenceRootX = IdentityXform();
            const float3 center = HumanCenterOfMass(human, global);
            const float4 body = HumanBodyRotation(human, global);
            human.m_ReferenceRootX = xform{center, body, Float3(1, 1, 1)};
            // Height of the centre of mass above y = 0, so the pose has to stand on that plane for
            // the scale to fit the body.
            human.m_HumanScale = center.y;

            Skeleton& skeleton = *human.m_Skeleton;
            if (!human.m_SkeletonPose.IsNull())
                skeleton::SkeletonPoseComputeLocal(skeleton, global, *human.m_SkeletonPose);

            const auto node = [&](int32_t bone) { return human.m_BoneNodeIndex[bone]; };
            // Skips missing optional bones: a spine without chest and upper chest points at the
            // neck, or at the head if that is missing too.
            const auto firstOf = [&](std::initializer_list<int32_t> bones) {
                for (int32_t bone : bones)
                    if (node(bone) != -1)
                        return node(bone);
                return -1;
            };
            for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
            {
                const int32_t n = node(bone);
                if (n == -1)
                    continue;
                int32_t child = -1;
                float scale = 1.0f;
                switch (bone)
                {
                    case kHips: child = node(kSpine); break;
                    case 1:
                    case 2:
                    case 3:
                    case 4: child = node(bone + 2); break;
                    case kLeftFoot:
                    // Feet have no child here and their limit row fixes the direction, so only the
                    // magnitude matters: the bone length becomes the foot node's height above y =
                    // 0.
                    case kRightFoot: scale = -global.m_NodeX[size_t(n)].t.y; break;
                    case kSpine: child = firstOf({kChest, kUpperChest, kNeck, kHead}); break;
                    case kChest: child = firstOf({kUpperChest, kNeck, kHead}); break;
                    case kUpperChest: child = firstOf({kNeck, kHead}); break;
                    case kNeck: child = node(kHead); break;
                    // Nothing lies beyond the head, so a bone below it supplies the length, with a
                    // smaller factor the further down it is. The direction comes from the selector
                    // in the head's limit row.
                    case kHead:
                        if (node(kNeck) != -1)
                        {
                            child = node(kNeck);
                            scale = -1.0f;
                        }
                        else if (node(kChest) != -1)
                        {
                            child = node(kChest);
                            scale = -0.5f;
                        }
                        else
                        {
                            child = node(kSpine);
                            scale = -0.25f;
                        }
                        break;
                    case kLeftShoulder:
                    case kRightShoulder:
                    case kLeftUpperArm:
                    case kRightUpperArm:
                    case kLeftLowerArm:
                    case kRightLowerArm: child = node(bone + 2); break;
                    case kLeftHand:
                    case kRightHand:
                        // The lower arm, two bones back. The negative scale turns the direction
                        // round, so the hand continues the line of the forearm.
                        child = node(bone - 2);
                        scale = -0.5f;
                        break;
                    case kLeftToes:
                    case kRightToes:
                        // The foot on the same side: 20 - 15 = 5 and 21 - 15 = 6. The direction
                        // again comes from the selector, so the foot only affects the length.
                        child = node(bone - 15);
                        scale = 0.5f;
                        break;
                    default: scale = 0.1f; break;
                }
                BuildBoneAxes(skeleton, global, ToDescription(kBodyLimits[bone]), n, child, true, scale);
            }
        }

        // Builds the finger joints of one hand from a table shared by both; mirror tells the sides
        // apart. Missing phalanges are skipped.
        void BuildHandBoneAxes(const SkeletonPose& global, Skeleton& skeleton, const Hand& hand, bool mirror)
        {
            for (int32_t finger = 0; finger < 5; ++finger)
            {
                for (int32_t phalanx = 0; phalanx < 3; ++phalanx)
                {
                    const int32_t bone = finger * 3 + phalanx;
                    const int32_t n = hand.m_HandBoneIndex[bone];
                    if (n == -1)
                        continue;
                    int32_t child = -1;
                    float scale = 1.0f;
                    // A phalanx points at the next one. The last, or one whose successor is
                    // missing, continues the line from the previous phalanx through the reversed
                    // scale. A phalanx with neither neighbour gets no child.
                    if (phalanx < 2 && hand.m_HandBoneIndex[bone + 1] != -1)
                        child = hand.m_HandBoneIndex[bone + 1];
                    else if (phalanx > 0 && hand.m_HandBoneIndex[bone - 1] != -1)
                    {
                        child = hand.m_HandBoneIndex[bone - 1];
                        scale = -0.75f;
                    }
                    BuildBoneAxes(skeleton, global, ToDescription(kFingerLimits[bone]), n, child, mirror, scale);
                }
            }
        }

        void InitHandPose(HandPose& pose)
        {
            pose = HandPose();
        }

        // Copies the finger values only; anything else in the destination pose stays as it was.
        void CopyHandPoseMuscles(const HandPose& source, HandPose& destination)
        {
            for (int32_t i = 0; i < kHandDoF; ++i)
                destination.m_DoFArray[i] = source.m_DoFArray[i];
        }

        // Writes the local rotations of one hand's present phalanges. The axes from
        // BuildHandBoneAxes must already be in the skeleton.
        void HandPoseToSkeleton(const Skeleton& skeleton, const HandPose& pose, const Hand& hand,
            SkeletonPose& localPose)
        {
            for (int32_t finger = 0; finger < 5; ++finger)
            {
                // Four values per finger: the first phalanx takes value 0 about z and value 1
                // about y, the other two take values 2 and 3 about z. Finger 3 starts at value 12,
                // so its last phalanx uses value 15.
                const float* dof = pose.m_DoFArray + finger * 4;
                const float y[3] = {dof[1], 0.0f, 0.0f};
                const float z[3] = {dof[0], dof[2], dof[3]};
                for (int32_t phalanx = 0; phalanx < 3; ++phalanx)
                {
                    const int32_t n = hand.m_HandBoneIndex[finger * 3 + phalanx];
                    if (n != -1)
                        MusclesToNodeRotation(skeleton, localPose, Float4(0.0f, y[phalanx], z[phalanx], 0.0f), n);
                }
            }
        }

        // Stores for the bone and each bone below it the mass of its whole subtree, in the raw
        // units of kDefaultMass. Children are finished before their sum is taken. Bone 5 gets 0.8
        // + 0.2 = 1, bone 3 gets 4 + 1 = 5 and bone 1 gets 10 + 5 = 15.
        void AccumulateHumanBoneMass(int32_t bone, float* masses)
        {
            float mass = kDefaultMass[bone];
            // kMassChildren has rows for bones 0 to 17 only; higher bones are leaves.
            if (bone < 18)
            {
                for (int32_t child : kMassChildren[bone])
                {
                    if (child == -1)
                        continue;
                    AccumulateHumanBoneMass(child, masses);
                    mass += masses[child];
                }
            }
            masses[bone] = mass;
        }

        namespace
        {
            // Room for the body bones followed by both hands. Only body entries are ever written,
            // so the finger entries stay zero.
            float s_HumanBoneMassTable[55] = {};
        }

        // Has to run before GetHumanBoneMassTable gives useful values; until then the table is all
        // zero. Entries are overwritten, not added to, so running it again gives the same result.
        void FillHumanBoneMassTable()
        {
            AccumulateHumanBoneMass(0, s_HumanBoneMassTable);
        }

        const float* GetHumanBoneMassTable()
        {
            return s_HumanBoneMassTable;
        }

        // Bones are numbered body first, then left hand, then right hand, three per finger. The
        // root and numbers out of range return -1. With 25 body bones, 43 is finger entry 18, the
        // first phalanx of a right-hand finger, so its parent is the right hand; 44 returns 43.
        int32_t HumanBoneParent(int32_t bone)
        {
            if (bone < 0 || bone >= kHumanBoneCount + 2 * kHandBoneCount)
                return -1;
            if (bone < kHumanBoneCount)
                return kBodyParents[bone];
            const int32_t finger = bone - kHumanBoneCount;
            if (finger % 3 != 0)
                return bone - 1;
            return finger < kHandBoneCount ? kLeftHand : kRightHand;
        }

        bool IsRequiredHumanBone(int32_t bone)
        {
            // One bit per bone: 0 to 7, 11 and 14 to 19 are required. These are the bones
            // HumanBoneMassPosition reads without a check, so clearing a bit here means adding a
            // check there.
            return bone >= 0 && bone < kHumanBoneCount && ((0xFC8FFu >> bone) & 1u) != 0;
        }

        // Axis 0 is z, 1 is y and 2 is x, and -1 means no muscle. Neither argument is checked
        // against the table.
        int32_t HumanBoneMuscle(int32_t bone, int32_t axis)
        {
            return kBoneMuscles[bone][axis];
        }

        int32_t TranslationDoFBone(int32_t i)
        {
            return i >= 0 && i < 21 ? kTranslationDoFBones[i] : -1;
        }

        const GoalBones& GetGoalBones(int32_t goal)
        {
            return kGoalBones[goal];
        }

        // Unit quaternions: both leg goals share one, while the two arm goals each have their own.
        float4 GoalAxisRotation(int32_t goal)
        {
            if (goal < 2)
                return Float4(0.5f, -0.5f, 0.5f, 0.5f);
            if (goal == 2)
                return Float4(0.70710677f, 0, 0.70710677f, 0);
            return Float4(0, 0.70710677f, 0, 0.70710677f);
        }

        // The node must have an axes entry, because an axesIndex of -1 is not caught here.
        const BoneAxes& NodeBoneAxes(const HumanConstant& human, int32_t node)
        {
            const Skeleton& skeleton = *human.m_Skeleton;
            return skeleton.m_BoneAxesArray[size_t(skeleton.m_NodeArray[size_t(node)].axesIndex)];
        }

        // Converts a node rotation to the rotation of its joint frame; NodeRotationFromAxes undoes
        // it with the conjugate.
        float4 NodeAxesRotation(const HumanConstant& human, int32_t node, const float4& q)
        {
            return Normalize(QuatProduct(q, NodeBoneAxes(human, node).m_PostRotation));
        }

        float4 NodeRotationFromAxes(const HumanConstant& human, int32_t node, const float4& q)
        {
            return Normalize(QuatProduct(q, Conjugate(NodeBoneAxes(human, node).m_PostRotation)));
        }

        // Hands the muscle values of missing bones to their neighbours, changing the pose in
        // place. Sources are cleared, so a repeated call adds nothing. Run it before
        // ApplyBoneMuscles, which ignores values of bones without a node.
        void FoldMissingBoneMuscles(const HumanConstant& human, HumanPose& pose)
        {
            float* d = pose.m_DoFArray;
            const auto fold = [d](int32_t from, int32_t into, int32_t count, float share) {
                for (int32_t i = 0; i < count; ++i)
                {
                    d[into + i] += share * d[from + i];
                    d[from + i] = 0.0f;
                }
            };
            if (!Has(human, kNeck))
                fold(9, 12, 3, 1.0f);
            // The upper chest must go before the chest so its share can travel on to the spine:
            // with both missing, 0.4 adds 0.2 to the chest value and then to the spine. The factor
            // 0.5 matches the limits, 20 degrees for the upper chest against 40 for the chest.
            if (!Has(human, kUpperChest))
                fold(6, 3, 3, 0.5f);
            if (!Has(human, kChest))
                fold(3, 0, 3, 1.0f);
            const auto foldShoulder = [d](int32_t shoulder, int32_t arm) {
                d[arm] += 0.15f * d[shoulder];
                d[arm + 1] += 0.28125f * d[shoulder + 1];
                d[shoulder] = 0.0f;
                d[shoulder + 1] = 0.0f;
            };
            if (!Has(human, kLeftShoulder))
                foldShoulder(37, 39);
            if (!Has(human, kRightShoulder))
                foldShoulder(46, 48);
        }

        // Turns muscle values into local rotations for the body and any hands present. Starts at
        // bone 1 because the hips have no muscles. Nodes of missing bones keep their rotation in
        // localPose.
        void ApplyBoneMuscles(const HumanConstant& human, const HumanPose& pose, SkeletonPose& localPose)
        {
            const Skeleton& skeleton = *human.m_Skeleton;
            const auto value = [&](int32_t muscle) { return muscle == -1 ? 0.0f : pose.m_DoFArray[muscle]; };
            for (int32_t bone = 1; bone < kHumanBoneCount; ++bone)
            {
                const int32_t n = human.m_BoneNodeIndex[bone];
                if (n == -1)
                    continue;
                const int32_t* m = kBoneMuscles[bone];
                MusclesToNodeRotation(skeleton, localPose, Float4(value(m[2]), value(m[1]), value(m[0]), 0.0f), n);
            }
            // The flag and the pointer are tested separately, and a hand is posed only when both
            // agree.
            if (human.m_LeftHandPresent && !human.m_LeftHand.IsNull())
                HandPoseToSkeleton(skeleton, pose.m_LeftHandPose, *human.m_LeftHand, localPose);
            if (human.m_RightHandPresent && !human.m_RightHand.IsNull())
                HandPoseToSkeleton(skeleton, pose.m_RightHandPose, *human.m_RightHand, localPose);
        }

        // Arm goals use the middle joint itself. Leg goals shift it by a quarter of the human
        // scale against the y axis of the end bone's joint frame, so the hint turns with the foot;
        // at scale 1 the shift is 0.25. The goal's bones need nodes, and the end node needs axes.
        float3 HumanGoalHintPosition(const HumanConstant& human, const SkeletonPose& global, int32_t goal)
        {
            const GoalBones& bones = kGoalBones[goal];
            const float3 middle = Position(human, global, bones.middle);
            if (goal >= 2)
                return middle;
            const int32_t end = human.m_BoneNodeIndex[bones.end];
            const float4 frame = NodeAxesRotation(human, end, global.m_NodeX[size_t(end)].q);
            return middle + Rotate(frame, Float3(0, 1, 0)) * (-0.25f * human.m_HumanScale);
        }
    }
}
