/*
 * Evaluates the root motion of a muscle clip over one time step, and turns sampled curve values
 * into transforms and human poses. Values are found through the clip's index array, where a
 * negative entry stands for a default. EvaluateClipRootMotion picks one source of motion, in the
 * order motion curves, root curves, generic motion, and fills a RootMotionFrames from it. The loop
 * blend, the step's delta, whole cycles, mirroring and the foot deltas then work on that shared
 * record in this order, as later steps read what earlier ones changed.
 */
#include "Modules/Animation/kinetra/MuscleClipMotion.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Modules/Animation/kinetra/ClipSampling.h"
#include "Modules/Animation/kinetra/XformMath.h"

namespace kinetra
{
    namespace clip
    {
        using namespace math;

        namespace
        {
            // Slots of m_IndexArray. A transform takes seven, three for position and four for
            // rotation, so the 28 slots from 14 up to the muscles hold four goals, the first two
            // being the feet. Muscles have the 55 slots before 97, a hand has 20, and translations
            // take three per entry from 137 on.
            constexpr int kMotionElement = 0;
            constexpr int kRootElement = 7;
            constexpr int kLeftFootElement = 14;
            constexpr int kRightFootElement = 21;
            constexpr int kGoalElement = 14;
            constexpr int kMuscleElement = 42;
            constexpr int kLeftHandElement = 97;
            constexpr int kRightHandElement = 117;
            constexpr int kTranslationElement = 137;

            // Reads sampled values through the index array; entries past a short delta array read
            // as missing.
            template<class Read>
            float ElementValue(const ClipMuscleConstant& constant, int element, float missing, Read&& read)
            {
                const int32_t index = constant.m_IndexArray[element];
                return index < 0 ? missing : read(index, missing);
            }

            template<class Read>
            xform ElementsX(const ClipMuscleConstant& constant, int element, Read&& read)
            {
                float v[7];
                // A missing w reads as 1 and the rest as 0, so a transform with no curves becomes
                // the identity. Normalizing is needed because the four rotation parts are sampled
                // as separate values.
                for (int k = 0; k < 7; ++k)
                    v[k] = ElementValue(constant, element + k, k == 6 ? 1.0f : 0.0f, read);
                return xform{Float3(v[0], v[1], v[2]), Normalize(Float4(v[3], v[4], v[5], v[6])), Float3(1, 1, 1)};
            }

            template<class Read>
            void PoseFromElements(const ClipMuscleConstant& constant, human::HumanPose& pose, Read&& read)
            {
                pose.m_RootX = ElementsX(constant, kRootElement, read);
                for (int g = 0; g < human::kLastGoal; ++g)
                {
                    // Position and rotation alone are written; the goal's other contents stay as
                    // the caller left them.
                    const xform goal = ElementsX(constant, kGoalElement + 7 * g, read);
                    pose.m_GoalArray[g].m_X.t = goal.t;
                    pose.m_GoalArray[g].m_X.q = goal.q;
                }
                for (int i = 0; i < human::kLastDoF; ++i)
                    pose.m_DoFArray[i] = ElementValue(constant, kMuscleElement + i, 0.0f, read);
                for (int i = 0; i < human::kHandDoF; ++i)
                {
                    pose.m_LeftHandPose.m_DoFArray[i] = ElementValue(constant, kLeftHandElement + i, 0.0f, read);
                    pose.m_RightHandPose.m_DoFArray[i] = ElementValue(constant, kRightHandElement + i, 0.0f, read);
                }
                for (int j = 0; j < human::kLastTDoF; ++j)
                {
                    const int e = kTranslationElement + 3 * j;
                    pose.m_TDoFArray[j] = Float3(ElementValue(constant, e, 0.0f, read),
                        ElementValue(constant, e + 1, 0.0f, read), ElementValue(constant, e + 2, 0.0f, read));
                }
            }

            auto StartReader(const ClipMuscleConstant& constant)
            {
                // The reader holds a reference, so constant must outlive it.
                return [&constant](int32_t index, float missing) {
                    return uint32_t(index) < constant.m_ValueArrayDelta.count
                        ? constant.m_ValueArrayDelta[index].m_Start
                        : missing;
                };
            }

            auto StopReader(const ClipMuscleConstant& constant)
            {
                return [&constant](int32_t index, float missing) {
                    return uint32_t(index) < constant.m_ValueArrayDelta.count
                        ? constant.m_ValueArrayDelta[index].m_Stop
                        : missing;
                };
            }

            // No bounds are checked here: values must reach the largest index in use.
            auto ValueReader(const float* values)
            {
                return [values](int32_t index, float) { return values[index]; };
            }

            bool AnyIndexSet(const ClipMuscleConstant& constant, int first, int last)
            {
                for (int i = first; i <= last; ++i)
                    if (constant.m_IndexArray[i] != -1)
                        return true;
                return false;
            }

            // Scales the tangent of the half angle, not the angle: k = 0 gives no rotation, 1
            // gives q, and 0.5 of a 90 degree turn gives about 53 degrees.
            float4 Weighted(const float4& q, float k)
            {
                return Normalize(Float4(k * q.x, k * q.y, k * q.z, q.w));
            }

            // A point in X's frame taken out of it.
            float3 MapPoint(const xform& x, const float3& p)
            {
                return x.t + Rotate(x.q, Mul(x.s, p));
            }

            // Whole cycles as a count: truncated, and clamped to what an int holds.
            int32_t CycleCount(float cycles)
            {
                // A NaN would pass through clamp, and converting it to an integer is undefined.
                if (std::isnan(cycles))
                    return 0;
                // The largest float below 2 to the 31st; the next float up would overflow the
                // conversion.
                const float limit = 2147483520.0f;
                return int32_t(std::clamp(cycles, -limit, limit));
            }

            // Reflects across the plane x = 0: the position flips in x and the rotation in its y
            // and z parts, so a turn to the left becomes one to the right.
            void MirrorMotionX(xform& x)
            {
                x.t.x = -x.t.x;
                x.q = Float4(x.q.x, -x.q.y, -x.q.z, x.q.w);
            }

            // The same reflection as MirrorMotionX, with a half turn about the foot's own y axis
            // added.
            void MirrorFoot(xform& x)
            {
                x.t.x = -x.t.x;
                x.q = Normalize(QuatProduct(Float4(x.q.x, -x.q.y, -x.q.z, x.q.w), Float4(0, 1, 0, 0)));
            }

            // Dividing by w makes q and -q give the same result; the floor on w keeps the division
            // finite near a half turn.
            float AngularLength(const float4& q)
            {
                const float w = std::fabs(q.w) < 1e-6f ? 1e-6f : q.w;
                return Length(Float3(2.0f * std::atan(q.x / w), 2.0f * std::atan(q.y / w), 2.0f * std::atan(q.z / w)));
            }
        }

        // t counts in clip lengths: when looping, 2.3 is two whole cycles and phase 0.3; otherwise
        // t is held to 0..1 and cycle is ignored. The result is in the units of start and stop,
        // and normalized is the matching phase.
        float ComputeClipTime(bool loop, bool negative, float t, float start, float stop, float cycle, float speed,
            float rate, float& normalized, float& wholeCycles)
        {
            const float duration = stop - start;
            const float clamped = std::min(std::max(t, 0.0f), 1.0f);
            float whole = 0.0f;
            const float fraction = std::modf(t + cycle, &whole);
            float n = loop ? fraction : clamped;
            wholeCycles = loop ? whole : 0.0f;
            // Brings a negative fraction back into the cycle: t = -0.25 with no offset gives
            // -0.25, then 0.75.
            if (loop && negative)
                n = n + 1.0f;
            // signbit is also true for -0.0, which therefore runs backwards.
            if (std::signbit(speed))
                n = 1.0f - n;
            float clipTime = duration * n + start;
            if (rate > 0.0f && duration > 0.0f)
            {
                // Snaps to the nearest sample and derives the phase from the snapped time, so both
                // agree. With start 0, stop 2 and rate 30, phase 0.26 is 0.52, which snaps to
                // 16/30 = 0.533 and gives 0.267.
                clipTime = std::round(clipTime * rate) / rate;
                normalized = std::clamp((clipTime - start) / duration, 0.0f, 1.0f);
            }
            else
                normalized = n;
            return clipTime;
        }

        xform ValuesX(const ClipMuscleConstant& constant, const float* values, int element)
        {
            return ElementsX(constant, element, ValueReader(values));
        }

        xform DeltaStartX(const ClipMuscleConstant& constant, int element)
        {
            return ElementsX(constant, element, StartReader(constant));
        }

        xform DeltaStopX(const ClipMuscleConstant& constant, int element)
        {
            return ElementsX(constant, element, StopReader(constant));
        }

        void HumanPoseFromValues(const ClipMuscleConstant& constant, const float* values, human::HumanPose& pose)
        {
            PoseFromElements(constant, pose, ValueReader(values));
        }

        void HumanPoseFromDeltaStart(const ClipMuscleConstant& constant, human::HumanPose& pose)
        {
            PoseFromElements(constant, pose, StartReader(constant));
        }

        bool HasMotionCurves(const ClipMuscleConstant& constant)
        {
            return AnyIndexSet(constant, 0, 6);
        }

        bool HasRootCurves(const ClipMuscleConstant& constant)
        {
            return AnyIndexSet(constant, 7, 13);
        }

        bool HasHumanCurves(const ClipMuscleConstant& constant)
        {
            return AnyIndexSet(constant, 14, kClipMuscleIndexCount - 1);
        }

        uint32_t GetClipCurveCount(const ClipMuscleConstant& constant)
        {
            const Clip* clip = constant.m_Clip.Get();
            return clip != nullptr ? GetClipCurveCount(*clip) : 0;
        }

        // The delta is applied from the left: Compose(delta, from) gives to. Subtracting the
        // turned from.t makes this hold when the cycle also turns.
        xform LoopDelta(const xform& from, const xform& to)
        {
            const float4 q = QuatProduct(to.q, Conjugate(from.q));
            return xform{to.t - Rotate(q, from.t), q, Float3(1, 1, 1)};
        }

        // An n of 0 or less gives the identity; the scale of delta is ignored.
        xform XformPower(const xform& delta, int32_t n)
        {
            const xform d{delta.t, delta.q, Float3(1, 1, 1)};
            xform result = IdentityXform();
            if (n <= 64)
            {
                for (int32_t i = 0; i < n; ++i)
                    result = xform{result.t + Rotate(result.q, d.t), QuatProduct(result.q, d.q), Float3(1, 1, 1)};
                return result;
            }
            // Many cycles: by squaring, the same composition in logarithmic steps.
            xform square = d;
            // A set bit of n picks one square: 70 = 64 + 4 + 2 takes three products. Powers of one
            // transform commute, so the order of the bits does not matter.
            for (uint32_t k = uint32_t(n); k != 0; k >>= 1)
            {
                if (k & 1)
                    result = Compose(result, square);
                square = Compose(square, square);
            }
            return result;
        }

        // Moves x by n cycles of the clip's own travel. With stop 2 units ahead of start and speed
        // 1, n = 3 adds 6 and n = -1 takes 2 away.
        xform AddLoopCycles(const xform& x, const xform& start, const xform& stop, int32_t n, float speed)
        {
            if (n == 0)
                return x;
            // A negative count and a negative speed cancel out, which leaves the forward delta.
            const bool reverse = (n < 0) != (speed < 0.0f);
            const xform delta = reverse ? LoopDelta(stop, start) : LoopDelta(start, stop);
            // The smallest int has no positive counterpart, so it is moved up by one before
            // negating.
            const int32_t count = n < 0 ? (n == std::numeric_limits<int32_t>::min() ? n + 1 : n) * -1 : n;
            return Compose(XformPower(delta, count), x);
        }

        // Takes the tilt out of q and keeps its turn about y. toUp is the shortest rotation from
        // the tilted up axis u back to y: its vector part is their cross product and its w their
        // dot product plus the length of u.
        float4 Heading(const float4& q)
        {
            const float3 u = Rotate(q, Float3(0, 1, 0));
            const float4 toUp = Float4(-u.z, 0.0f, u.x, u.y + Length(u));
            const float lengthSquared = toUp.x * toUp.x + toUp.z * toUp.z + toUp.w * toUp.w;
            // toUp vanishes when q turns y straight down, where no heading can be told. The
            // negated test also catches NaN.
            if (!(lengthSquared > 1e-30f))
                return QuatIdentity();
            // This product maps y to itself, so its x and z hold just rounding error and are
            // dropped.
            const float4 r = QuatProduct(Normalize(toUp), q);
            return NormalizeGuarded(Float4(0.0f, r.y, 0.0f, r.w));
        }

        float4 YRotation(float degrees)
        {
            const float a = degrees * 0.017453292f;
            const float magnitude = std::fabs(a) + 3.1415927f;
            // Wraps to within half a turn either way: 270 degrees is 4.712, plus pi is 7.854, less
            // a full turn is 1.571, less pi is -1.571, or -90 degrees.
            float wrapped = magnitude - std::trunc(magnitude / 6.2831855f) * 6.2831855f - 3.1415927f;
            if (a < 0.0f)
                wrapped = -wrapped;
            // The limit lies just under a quarter turn, which keeps the cosine, and so w,
            // positive.
            const float h = std::clamp(wrapped * 0.5f, -1.5707954f, 1.5707954f);
            return Float4(0.0f, std::sin(h), 0.0f, std::cos(h));
        }

        // rotation acts on the orientation alone; the position is shifted but not turned.
        // Replacement comes last, so a reference in use must already carry the offset.
        void ApplyRootOffset(xform& x, const float3& offset, const float4& rotation, const xform& reference,
            bool replaceRotation, bool replaceY, bool replaceXZ)
        {
            x.t = x.t + offset;
            x.q = Normalize(QuatProduct(rotation, x.q));
            if (replaceRotation)
                x.q = reference.q;
            if (replaceY)
                x.t.y = reference.t.y;
            if (replaceXZ)
            {
                x.t.x = reference.t.x;
                x.t.z = reference.t.z;
            }
        }

        namespace
        {
            // The frames root motion is measured in: the clip's start and stop, this and the previous
            // evaluation's motion (current, previous), the root in the motion's space (cur, prev) and the feet.
            struct RootMotionFrames
            {
                // These six get no value here: the chosen source must fill them before the later
                // steps read them.
                xform start, stop, current, previous, cur, prev;
                // The feet are read for a human alone. They start out relative to the root, and
                // EvaluateClipRootMotion later moves them into the motion's space.
                xform curFoot[2] = {IdentityXform(), IdentityXform()};
                xform prevFoot[2] = {IdentityXform(), IdentityXform()};
                bool hasPosition = true, hasRotation = true;
            };

            // Composing motionX with the result gives back rootX, provided motionX has unit scale.
            xform RootInMotion(const xform& motionX, const xform& rootX)
            {
                const float4 inverse = Conjugate(motionX.q);
                return xform{Rotate(inverse, rootX.t - motionX.t), QuatProduct(inverse, rootX.q), Float3(1, 1, 1)};
            }

            // Motion from the root curves: their heading, the feet's height when asked for, and the
            // clip's offsets and loop blends.
            void RootCurveFrames(const ClipMuscleConstant& c, bool human, const xform& curRoot, const xform& prevRoot,
                RootMotionFrames& f, MotionOutput& motion)
            {
                f.start = DeltaStartX(c, kRootElement);
                f.stop = DeltaStopX(c, kRootElement);
                f.current = curRoot;
                f.previous = prevRoot;
                // The motion turns about y alone; the tilt left out here reappears in f.cur and
                // f.prev.
                for (xform* x : {&f.start, &f.stop, &f.current, &f.previous})
                    x->q = Heading(x->q);
                if (human && c.m_HeightFromFeet)
                {
                    const auto lowest = [](xform& x, const float3& left, const float3& right) {
                        x.t.y = std::min(std::min(x.t.y, left.y), right.y);
                    };
                    lowest(f.start, MapPoint(c.m_StartX, c.m_LeftFootStartX.t),
                        MapPoint(c.m_StartX, c.m_RightFootStartX.t));
                    // The goal delta leads from the stop foot to the start foot, so its inverse,
                    // applied within the start foot's frame, gives the foot at the stop.
                    const auto stopFoot = [&c](const xform& footStart, const xform& goal) {
                        const float3 back = Mul(Rotate(Conjugate(goal.q), -goal.t), SafeReciprocal(footStart.s));
                        return MapPoint(c.m_StopX, MapPoint(footStart, back));
                    };
                    lowest(f.stop, stopFoot(c.m_LeftFootStartX, c.m_DeltaPose.m_GoalArray[0].m_X),
                        stopFoot(c.m_RightFootStartX, c.m_DeltaPose.m_GoalArray[1].m_X));
                    // The feet are still relative to the root at this point, which is why the
                    // unreduced root maps them.
                    lowest(f.current, MapPoint(curRoot, f.curFoot[0].t), MapPoint(curRoot, f.curFoot[1].t));
                    lowest(f.previous, MapPoint(prevRoot, f.prevFoot[0].t), MapPoint(prevRoot, f.prevFoot[1].t));
                }
                float3 offset = Float3(0.0f, c.m_Level, 0.0f);
                float4 rotation = YRotation(c.m_OrientationOffsetY);
                // Subtracting the start puts it at the level: with m_Level 0.1 and a start height
                // of 0.9 the offset is -0.8. This must follow the foot heights, which may have
                // lowered f.start.
                if (c.m_KeepOriginalPositionY)
                    offset.y = c.m_Level - f.start.t.y;
                if (c.m_KeepOriginalPositionXZ)
                {
                    offset.x = -f.start.t.x;
                    offset.z = -f.start.t.z;
                }
                // Cancels the start's heading, so that the clip begins at the offset angle.
                if (c.m_KeepOriginalOrientation)
                    rotation = Normalize(QuatProduct(rotation, Conjugate(f.start.q)));
                // The start goes first because the other frames take it as their reference.
                ApplyRootOffset(f.start, offset, rotation, f.start, false, false, false);
                // A part replaced by the start's value is constant over the clip, so it adds no
                // motion, and its change stays in the root pose computed below.
                for (xform* x : {&f.stop, &f.current, &f.previous})
                    ApplyRootOffset(*x, offset, rotation, f.start, c.m_LoopBlendOrientation, c.m_LoopBlendPositionY,
                        c.m_LoopBlendPositionXZ);
                motion.rootPositionXZWeight = c.m_LoopBlendPositionXZ ? 0.0f : 1.0f;
                f.cur = RootInMotion(f.current, curRoot);
                f.prev = RootInMotion(f.previous, prevRoot);
            }

            // A looping clip whose ends differ moves the root and the feet by the difference, spread over
            // the cycle.
            void ApplyRootLoopBlend(const ClipMuscleConstant& c, bool human, float nCur, float nPrev,
                RootMotionFrames& f)
            {
                // The gap to close: where the root stands relative to the motion at the start,
                // less the same at the stop.
                float3 u = Rotate(Conjugate(f.start.q), c.m_StartX.t - f.start.t) -
                    Rotate(Conjugate(f.stop.q), c.m_StopX.t - f.stop.t);
                const float4 a = QuatProduct(Conjugate(f.stop.q), c.m_StopX.q);
                const float4 b = QuatProduct(Conjugate(f.start.q), c.m_StartX.q);
                u = Rotate(Conjugate(a), u);
                const float4 e = QuatProduct(Conjugate(a), b);
                if (human)
                {
                    for (int k = 0; k < 2; ++k)
                    {
                        const xform& d = c.m_DeltaPose.m_GoalArray[k].m_X;
                        xform& curFoot = f.curFoot[k];
                        xform& prevFoot = f.prevFoot[k];
                        // Position goes before rotation, since the shift is given in the foot's
                        // uncorrected axes. The correction grows with the phase: none at 0, and at
                        // 1 the stop foot lands on the start foot.
                        curFoot.t = curFoot.t + Rotate(curFoot.q, Mul(curFoot.s, d.t * nCur));
                        curFoot.q = QuatProduct(curFoot.q, Weighted(d.q, nCur));
                        prevFoot.t = prevFoot.t + Rotate(prevFoot.q, Mul(prevFoot.s, d.t * nPrev));
                        prevFoot.q = QuatProduct(prevFoot.q, Weighted(d.q, nPrev));
                    }
                    // f.prev serves the feet alone, so it is corrected just for a human.
                    f.prev.t = f.prev.t + Rotate(f.prev.q, Mul(f.prev.s, u * nPrev));
                    f.prev.q = QuatProduct(f.prev.q, Weighted(e, nPrev));
                }
                f.cur.t = f.cur.t + Rotate(f.cur.q, Mul(f.cur.s, u * nCur));
                f.cur.q = QuatProduct(f.cur.q, Weighted(e, nCur));
            }

            // The motion between the previous and this evaluation; returns the scale it carries.
            float3 MotionDelta(const ClipMuscleConstant& c, const ClipInput& in, bool loop, bool rootOnly,
                const RootMotionFrames& f, float wCur, float wPrev, MotionOutput& motion)
            {
                float3 m = Float3(0, 0, 0);
                float4 y = QuatIdentity();
                float3 w = Float3(1, 1, 1);
                if (loop)
                {
                    // Adds the cycles passed within the step. From time 0.9 to 1.1 in a clip that
                    // advances 2 units evenly, the samples are 1.8 and 0.2; one cycle makes the
                    // latter 2.2, so the step is 0.4 and not -1.6.
                    const xform x = AddLoopCycles(f.current, f.start, f.stop, CycleCount(wCur - wPrev), in.speed);
                    const float3 inverseScale = SafeReciprocal(f.previous.s);
                    m = Mul(Rotate(Conjugate(f.previous.q), x.t - f.previous.t), inverseScale);
                    y = QuatProduct(Conjugate(f.previous.q), x.q);
                    w = Mul(x.s, inverseScale);
                }
                else if (in.previousTime != in.time)
                {
                    m = Rotate(Conjugate(f.previous.q), f.current.t - f.previous.t);
                    y = QuatProduct(Conjugate(f.previous.q), f.current.q);
                }
                // The vector part over w gives half angle tangents, so single axes can be zeroed
                // and the rotation rebuilt with w = 1.
                const float divisor = std::fabs(y.w) < 1e-6f ? 1e-6f : y.w;
                float3 h = Float3(y.x / divisor, y.y / divisor, y.z / divisor);
                if (rootOnly)
                {
                    // What the loop blend flags keep in the pose must not show up as motion as
                    // well.
                    if (c.m_LoopBlendPositionY)
                        m.y = 0.0f;
                    if (c.m_LoopBlendPositionXZ)
                    {
                        m.x = 0.0f;
                        m.z = 0.0f;
                    }
                    h.x = 0.0f;
                    h.z = 0.0f;
                    if (c.m_LoopBlendOrientation)
                        h.y = 0.0f;
                }
                motion.deltaPosition = m;
                motion.deltaRotation = Normalize(Float4(h.x, h.y, h.z, 1.0f));
                return w;
            }

            void MirrorRootMotion(RootMotionFrames& f, MotionOutput& motion)
            {
                // f.previous is left as it is, because nothing reads it after MotionDelta.
                MirrorMotionX(f.current);
                MirrorMotionX(f.start);
                MirrorMotionX(f.stop);
                // Left and right change places, since the reflection of one foot serves as the
                // other.
                std::swap(f.curFoot[0], f.curFoot[1]);
                std::swap(f.prevFoot[0], f.prevFoot[1]);
                for (int k = 0; k < 2; ++k)
                {
                    MirrorFoot(f.curFoot[k]);
                    MirrorFoot(f.prevFoot[k]);
                }
                motion.deltaPosition.x = -motion.deltaPosition.x;
                const float4 r = motion.deltaRotation;
                motion.deltaRotation = Float4(r.x, -r.y, -r.z, r.w);
                MirrorMotionX(f.cur);
            }

            // Each foot's move since the previous evaluation, and its speeds.
            void FootMotionDeltas(const RootMotionFrames& f, const float3& w, MotionOutput& motion)
            {
                xform* deltas[2] = {&motion.leftFootDeltaX, &motion.rightFootDeltaX};
                float* speeds[2] = {&motion.leftFootSpeed, &motion.rightFootSpeed};
                float* angularSpeeds[2] = {&motion.leftFootAngularSpeed, &motion.rightFootAngularSpeed};
                for (int k = 0; k < 2; ++k)
                {
                    // Brings the current foot into the previous motion's frame. A planted foot
                    // that slides back 0.1 while the motion goes ahead 0.1 ends where it was, so
                    // its delta and speed are zero.
                    const xform moved{motion.deltaPosition + Rotate(motion.deltaRotation, Mul(w, f.curFoot[k].t)),
                        QuatProduct(motion.deltaRotation, f.curFoot[k].q), Mul(w, f.curFoot[k].s)};
                    const xform delta = Relative(f.prevFoot[k], moved);
                    *deltas[k] = delta;
                    *speeds[k] = Length(delta.t) / motion.deltaTime;
                    *angularSpeeds[k] = AngularLength(delta.q) / motion.deltaTime;
                }
            }
        }

        void EvaluateClipRootMotion(const ClipMuscleConstant& c, const ClipInput& in, const float* previousValues,
            const float* currentValues, const GenericRootMotion* generic, MotionOutput& motion, RootMotionOutput& root,
            bool human, uint32_t flags)
        {
            // Cleared first, so the early return hands back defaults.
            motion = MotionOutput();
            root = RootMotionOutput();
            const bool ignore = (flags & kRootMotionIgnoreCurves) != 0;
            // A nonzero second byte of flags turns looping on.
            const bool loop = ((flags >> 8) & 0xFF) != 0;
            const bool motionCurves = !ignore && HasMotionCurves(c);
            const bool rootCurves = !ignore && HasRootCurves(c);
            // Past this point, having no curves implies that generic is set, which the last branch
            // below relies on.
            if (!motionCurves && !rootCurves && generic == nullptr)
                return;
            // Two mirrors cancel each other.
            const bool mirrored = c.m_Mirror != in.mirror;

            const float cycle = c.m_CycleOffset + in.cycleOffset;
            const bool negative = in.time < 0.0f;
            float nCur = 0.0f, wCur = 0.0f, nPrev = 0.0f, wPrev = 0.0f;
            // The values are already sampled, so the returned clip time is dropped; the phase and
            // whole cycles are what is needed.
            ComputeClipTime(loop, negative, in.time, c.m_StartTime, c.m_StopTime, cycle, in.speed, in.sampleRate, nCur,
                wCur);
            ComputeClipTime(loop, negative, in.previousTime, c.m_StartTime, c.m_StopTime, cycle, in.speed,
                in.sampleRate, nPrev, wPrev);

            const xform curRoot = ValuesX(c, currentValues, kRootElement);
            const xform prevRoot = ValuesX(c, previousValues, kRootElement);
            RootMotionFrames f;
            if (human)
            {
                f.curFoot[0] = ValuesX(c, currentValues, kLeftFootElement);
                f.curFoot[1] = ValuesX(c, currentValues, kRightFootElement);
                f.prevFoot[0] = ValuesX(c, previousValues, kLeftFootElement);
                f.prevFoot[1] = ValuesX(c, previousValues, kRightFootElement);
            }

            if (motionCurves)
            {
                f.start = DeltaStartX(c, kMotionElement);
                f.stop = DeltaStopX(c, kMotionElement);
                f.current = ValuesX(c, currentValues, kMotionElement);
                f.previous = ValuesX(c, previousValues, kMotionElement);
                f.cur = RootInMotion(f.current, curRoot);
                f.prev = RootInMotion(f.previous, prevRoot);
            }
            else if (rootCurves)
                RootCurveFrames(c, human, curRoot, prevRoot, f, motion);
            else
            {
                f.previous = generic->previousX;
                f.current = generic->currentX;
                f.stop = generic->stopX;
                f.start = generic->startX;
                f.hasPosition = generic->hasPosition;
                f.hasRotation = generic->hasRotation;
                f.cur = curRoot;
                f.prev = prevRoot;
            }

            // Runs before the feet are composed with the root, because their correction is given
            // relative to it.
            if (loop && c.m_LoopBlend)
                ApplyRootLoopBlend(c, human, nCur, nPrev, f);
            if (human)
            {
                for (int k = 0; k < 2; ++k)
                {
                    f.curFoot[k] = Compose(f.cur, f.curFoot[k]);
                    f.prevFoot[k] = Compose(f.prev, f.prevFoot[k]);
                }
            }
            const float3 w = MotionDelta(c, in, loop, !motionCurves && rootCurves, f, wCur, wPrev, motion);

            // These hold the frames before whole cycles and mirroring, while rootX and motionX
            // below are taken afterwards.
            root.currentX = f.current;
            root.stopX = f.stop;
            root.startX = f.start;
            root.hasPosition = f.hasPosition;
            root.hasRotation = f.hasRotation;

            // Must follow MotionDelta, which adds the step's cycles itself; done earlier, they
            // would count twice.
            if (loop && in.addWholeCycles)
                f.current = AddLoopCycles(f.current, f.start, f.stop, CycleCount(wCur), 0.0f);
            if (human && mirrored)
                MirrorRootMotion(f, motion);

            // Times are in clip lengths: going from 0.25 to 0.5 of a 2 second clip at speed 2
            // takes 0.25 seconds.
            motion.deltaTime = in.speed == 0.0f
                ? 0.0f
                : (in.time - in.previousTime) * (c.m_StopTime - c.m_StartTime) / std::fabs(in.speed);
            if (human)
            {
                motion.leftFootX = f.curFoot[0];
                motion.rightFootX = f.curFoot[1];
            }
            root.rootX = f.cur;
            root.motionX = in.relativeToStart ? Relative(f.start, f.current) : f.current;
            // FootMotionDeltas divides by deltaTime; when that is zero, the foot deltas and speeds
            // keep their defaults.
            if (human && motion.deltaTime != 0.0f)
                FootMotionDeltas(f, w, motion);
        }
    }
}
