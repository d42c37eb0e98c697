/*
 * Binds the curves of a clip set to live objects under a root transform and writes evaluated
 * values back through them. The two create functions resolve path hashes to transforms or skeleton
 * nodes, decide how many transform bindings are needed, and lay out one block of curve slots plus
 * a separate set of default values. No value index is stored per transform curve: it comes from
 * counting the bindings of each kind in order, so creation and the transform writers must walk
 * them in the same order. The block's address is registered with its target objects as event data,
 * so it has to stay in place until DestroyAnimatorBindings unregisters it and frees it with the
 * allocator that made it.
 */
#include "Modules/Animation/AnimatorCurveBindings.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Modules/Animation/GenericAnimationBindingCache.h"
#include "Modules/Animation/kinetra/XformMath.h"
#include "Runtime/BaseClasses/EventManager.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Transform/Transform.h"

using kinetra::ValueArray;
using kinetra::animation::AvatarConstant;
using kinetra::clip::TransformValueIndices;

namespace animator
{
    namespace
    {
        // Calls f once per array, passing the array and its length. Registering, clearing and
        // unregistering targets all go through here, so a new curve array added to this list is
        // picked up by the three of them together.
        template<class F>
        void ForEachCurveArray(AnimatorBindings& bindings, F&& f)
        {
            f(bindings.transformCurves, bindings.transformCurveCount);
            f(bindings.floatCurves, bindings.floatCurveCount);
            f(bindings.intCurves, bindings.intCurveCount);
            f(bindings.objectReferenceCurves, bindings.objectReferenceCurveCount);
        }

        // Resets each slot that points at the dying object, so later writes don't reach it through
        // a stale pointer. One object can fill several slots in different arrays, hence the full
        // scan on a single event. userData must be the bindings block passed to AddEvent.
        void OnBoundCurveTargetEvent(void* userData, Object* sender, int32_t eventCode)
        {
            if (eventCode != kWillDestroyEvent)
                return;
            ForEachCurveArray(*static_cast<AnimatorBindings*>(userData), [sender](BoundCurve* curves, uint32_t count) {
                for (uint32_t i = 0; i < count; ++i)
                    if (curves[i].targetObject == sender)
                        curves[i] = BoundCurve();
            });
        }

        // Number of floats one constant of this kind takes in the packed constant array: a
        // quaternion has four, while positions, scales and Euler angles have three.
        uint32_t ComponentCount(uint32_t kind)
        {
            return kind == kBindRotation ? 4u : 3u;
        }

        // Compares component by component with a tolerance of 1e-5, so rounding noise doesn't
        // count as a change. A quaternion and its negation count as different although they give
        // the same rotation; that only keeps a binding that could have been dropped.
        bool DiffersFrom(const float* constant, const float* current, uint32_t count)
        {
            for (uint32_t i = 0; i < count; ++i)
                if (std::fabs(constant[i] - current[i]) > 1e-5f)
                    return true;
            return false;
        }

        // Running value index per kind: positions, rotations (quaternion and Euler), scales.
        struct KindCounters
        {
            // Starting at -1 makes the first pre-increment return 0, so the counters hold the last
            // index handed out.
            int32_t position = -1;
            int32_t rotation = -1;
            int32_t scale = -1;
            // Gives the index into the value array of that kind. The kinds position, rotation,
            // position, Euler give 0, 0, 1, 1, because both rotation kinds draw on the same
            // quaternion values. Call it once for each binding in order, even for one that ends up
            // unused, or the later indices of that kind shift. An unknown kind gives -1 and
            // advances nothing.
            int32_t Next(uint32_t kind)
            {
                switch (kind)
                {
                    case kBindPosition: return ++position;
                    case kBindRotation:
                    case kBindEulerRotation: return ++rotation;
                    case kBindScale: return ++scale;
                    default: return -1;
                }
            }
        };

        // Builds the default values for a set of bindings. The animation set is only pointed to
        // and is not freed with the defaults, while the value layout is copied, cut to the smaller
        // of valueCount and the source's own count. With no animation set or no constant in it, no
        // values are created, which is why callers test defaults->values before filling it.
        AnimatorDefaultValues* CreateAnimatorDefaultValues(kinetra::clip::AnimationSetBindings* animationSet,
            uint32_t valueCount, const AvatarConstant& avatar, RuntimeBaseAllocator& allocator)
        {
            AnimatorDefaultValues* defaults = new (allocator.Allocate(sizeof(AnimatorDefaultValues),
                alignof(AnimatorDefaultValues))) AnimatorDefaultValues();
            defaults->animationSet = animationSet;
            const kinetra::ValueArrayConstant* source = animationSet != nullptr ? animationSet->constant : nullptr;
            if (source != nullptr)
            {
                defaults->constant = kinetra::CopyValueArrayConstant(source,
                    valueCount < source->m_ValueArray.count ? valueCount : source->m_ValueArray.count, allocator);
                defaults->values = kinetra::CreateValueArray(defaults->constant, allocator);
            }
            // One index record per skeleton node, so that a node number can address it directly.
            // An avatar with no skeleton or no nodes gets no table, and FillNodeValueIndices then
            // does nothing.
            const kinetra::skeleton::Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
            if (skeleton != nullptr && skeleton->m_NodeCount > 0)
            {
                defaults->nodeCount = skeleton->m_NodeCount;
                defaults->nodeIndices = static_cast<TransformValueIndices*>(allocator.Allocate(
                    sizeof(TransformValueIndices) * skeleton->m_NodeCount, alignof(TransformValueIndices)));
                for (uint32_t i = 0; i < skeleton->m_NodeCount; ++i)
                    new (&defaults->nodeIndices[i]) TransformValueIndices();
            }
            return defaults;
        }

        // Takes null. The values go before the constant they were created from, and the record
        // itself goes last because the other pointers are read from it. The animation set is left
        // alone, since the defaults don't own it.
        void DestroyAnimatorDefaultValues(AnimatorDefaultValues* defaults, RuntimeBaseAllocator& allocator)
        {
            if (defaults == nullptr)
                return;
            kinetra::DestroyValueArray(defaults->values, allocator);
            kinetra::DestroyValueArrayConstant(defaults->constant, allocator);
            allocator.Deallocate(defaults->nodeIndices);
            allocator.Deallocate(defaults);
        }
    }

    namespace
    {
        // Number of values to create defaults for. The full count stays unless the set is trimmed,
        // when one value is taken off per dropped transform binding. With 12 values, 10 transform
        // bindings and 7 kept, a trimmed set gets 12 - 3 = 9. The subtraction needs kept to be no
        // more than transformBindingCount, which both CountNeededTransformBindings overloads
        // ensure.
        uint32_t KeptValueCount(const ClipBindingSet& set, uint32_t kept, bool trimmed)
        {
            const kinetra::ValueArrayConstant* constant = set.animationSet != nullptr
                ? set.animationSet->constant
                : nullptr;
            uint32_t count = constant != nullptr ? constant->m_ValueArray.count : 0;
            const uint32_t dropped = set.transformBindingCount - kept;
            // Dropping at most count keeps the unsigned result from wrapping below zero, for
            // example when there is no constant and count is 0.
            if (trimmed)
                count -= dropped < count ? dropped : count;
            return count;
        }

        // Upper bound for an index from KindCounters. Both rotation kinds answer with the
        // quaternion count because they share that array, and an unknown kind gives 0, so every
        // index is rejected.
        uint32_t ValueCountOfKind(const ValueArray& values, uint32_t kind)
        {
            switch (kind)
            {
                case kBindPosition: return values.m_PositionValues.count;
                case kBindScale: return values.m_ScaleValues.count;
                case kBindRotation:
                case kBindEulerRotation: return values.m_QuaternionValues.count;
                default: return 0;
            }
        }

        // The node of each kept transform binding gets its value index per kind; indices past the
        // bound values are left out.
        template<class NodeOf>
        void FillNodeValueIndices(const ClipBindingSet& set, uint32_t kept, AnimatorDefaultValues& defaults,
            NodeOf&& nodeOf)
        {
            // There is nothing to fill without a skeleton, and no index could be valid without
            // values.
            if (defaults.nodeIndices == nullptr || defaults.values == nullptr)
                return;
            KindCounters counters;
            for (uint32_t i = 0; i < kept; ++i)
            {
                const uint32_t kind = set.transformBindings[i].kind;
                // The counter advances before the node is looked at, so a binding with no node
                // still uses up its index and the ones after it keep theirs.
                const int32_t index = counters.Next(kind);
                const int32_t node = nodeOf(i);
                if (node < 0 || uint32_t(node) >= defaults.nodeCount || index < 0 ||
                    uint32_t(index) >= ValueCountOfKind(*defaults.values, kind))
                    continue;
                // Quaternion and Euler bindings share the rotation slot. If two bindings name the
                // same node and the same channel, the later one replaces the earlier index.
                TransformValueIndices& slot = defaults.nodeIndices[node];
                (kind == kBindPosition ? slot.position : kind == kBindScale ? slot.scale : slot.rotation) = index;
            }
        }

        // Float, object-reference and int curves on the transform findRecord gives for their path.
        template<class FindTransform>
        void BindGenericCurves(const ClipBindingSet& set, AnimatorBindings& bindings, FindTransform&& findTransform)
        {
            // Without the cache the generic curves stay as constructed, and the transform curves
            // work regardless.
            GenericAnimationBindingCache* cache = GetGenericAnimationBindingCache();
            if (cache == nullptr)
                return;
            // Binds one array of generic bindings, writing result i to slot i whether or not its
            // neighbours succeed. The position in the array is what ties a curve to its value, so
            // failed bindings leave a gap instead of being packed away.
            auto bind = [&](const GenericBinding* generic, uint32_t count, BoundCurve* out, bool objectReference) {
                for (uint32_t i = 0; i < count; ++i)
                {
                    Transform* transform = findTransform(generic[i].path);
                    if (transform == nullptr)
                        continue;
                    const ClassDescriptor* bound = objectReference
                        ? cache->BindPPtrGeneric(generic[i], *transform, out[i])
                        : cache->BindGeneric(generic[i], *transform, out[i]);
                    // A failed bind may have written part of the slot; resetting it makes the
                    // readers and writers, which test bindType, pass over it.
                    if (bound == nullptr)
                        out[i] = BoundCurve();
                }
            };
            bind(set.floatBindings, set.floatBindingCount, bindings.floatCurves, false);
            bind(set.objectReferenceBindings, set.objectReferenceBindingCount, bindings.objectReferenceCurves, true);
            // Int curves are bound like float curves, and their values are also read and written
            // through the float accessors.
            bind(set.intBindings, set.intBindingCount, bindings.intCurves, false);
        }

        // Registers the block once per target, however many curves share that target, because
        // HasEvent is checked first. That is what lets a single RemoveEvent per target undo it.
        // Run this only after the targets are filled in, since a slot with no target is skipped.
        void AddDestroyCallbacks(AnimatorBindings& bindings)
        {
            AnimatorBindings* user = &bindings;
            ForEachCurveArray(bindings, [user](BoundCurve* array, uint32_t count) {
                for (uint32_t i = 0; i < count; ++i)
                {
                    Object* target = array[i].targetObject;
                    if (target != nullptr && !target->HasEvent(OnBoundCurveTargetEvent, user))
                        target->AddEvent(OnBoundCurveTargetEvent, user);
                }
            });
        }

        // The current values of the bound properties; object references as instance IDs after the
        // int curves' values.
        void ReadGenericDefaultValues(const AnimatorBindings& bindings, ValueArray& values)
        {
            // The value array may be shorter than the curve array, as its length comes from the
            // clip set's constant and may be trimmed, so both lengths bound the loop.
            for (uint32_t i = 0; i < bindings.floatCurveCount && i < values.m_FloatValues.count; ++i)
                if (bindings.floatCurves[i].bindType != 0)
                    values.m_FloatValues[i] = GetBoundCurveFloatValue(bindings.floatCurves[i]);
            for (uint32_t i = 0; i < bindings.intCurveCount && i < values.m_IntValues.count; ++i)
                if (bindings.intCurves[i].bindType != 0)
                {
                    // Just below 2^31 floats are 128 apart, so 2147483520 is the largest float
                    // under the int limit. The test is strict: that value itself already reads 0,
                    // as does -2^31. The fraction is cut off, so 2.9 reads 2.
                    const float value = GetBoundCurveFloatValue(bindings.intCurves[i]);
                    // Out-of-range and NaN values read 0 rather than overflowing.
                    values.m_IntValues[i] = std::isfinite(value) && std::fabs(value) < 2147483520.0f
                        ? int32_t(value)
                        : 0;
                }
            for (uint32_t i = 0; i < bindings.objectReferenceCurveCount; ++i)
            {
                // Object references share the int value array and start after the int curves. With
                // 3 int curves, object reference 1 sits in slot 4. WriteObjectReferenceValues uses
                // the same offset, so the two must change together.
                const uint32_t slot = bindings.intCurveCount + i;
                if (bindings.objectReferenceCurves[i].bindType != 0 && slot < values.m_IntValues.count)
                    values.m_IntValues[slot] = GetBoundCurveObjectReference(bindings.objectReferenceCurves[i]);
            }
        }

        // Remembers which value drives the root, for WriteRootTransformValues to use later. Every
        // kind other than position and scale counts as rotation, so quaternion and Euler bindings
        // set the same field and the last one wins.
        void SetRootIndex(AnimatorBindings& bindings, uint32_t kind, int32_t index)
        {
            if (kind == kBindPosition)
                bindings.rootPositionIndex = index;
            else if (kind == kBindScale)
                bindings.rootScaleIndex = index;
            else
                bindings.rootRotationIndex = index;
        }

        // Skeleton node for a path hash, or -1 when the avatar has no skeleton. Callers treat a
        // negative node as not found.
        int32_t FindNode(const AvatarConstant& avatar, uint32_t pathHash)
        {
            const kinetra::skeleton::Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
            return skeleton != nullptr ? kinetra::skeleton::FindSkeletonNode(*skeleton, pathHash) : -1;
        }
    }

    // Returns how many leading transform bindings must be kept. Those before
    // firstConstantTransformBinding always stay; a constant one matters only if its value differs
    // from what the transform holds now. As only a tail can be cut, the result is one past the
    // last binding that differs: with the constants starting at 4 of 8 and only binding 5
    // differing, it is 6, and binding 4 stays too. Bindings with no transform never extend the
    // result.
    uint32_t CountNeededTransformBindings(const ClipBindingSet& set, const int32_t* recordOfBinding,
        const std::vector<TransformPathRecord>& records)
    {
        uint32_t result = set.firstConstantTransformBinding;
        // With nothing to compare, the answer is the number of non-constant bindings, clamped so
        // that it never exceeds the total. KeptValueCount and the curve layout rely on that limit.
        if (result >= set.transformBindingCount || set.constantTransformValues == nullptr)
            return set.transformBindingCount < result ? set.transformBindingCount : result;
        const float* constant = set.constantTransformValues;
        for (uint32_t i = set.firstConstantTransformBinding; i < set.transformBindingCount; ++i)
        {
            const uint32_t kind = set.transformBindings[i].kind;
            const uint32_t n = ComponentCount(kind);
            const int32_t record = recordOfBinding[i];
            if (record >= 0 && records[size_t(record)].transform != nullptr)
            {
                const Transform& transform = *records[size_t(record)].transform;
                float current[4] = {};
                if (kind == kBindPosition || kind == kBindScale)
                {
                    const Vector3f v = kind == kBindPosition ? transform.GetLocalPosition() : transform.GetLocalScale();
                    current[0] = v.x;
                    current[1] = v.y;
                    current[2] = v.z;
                }
                else if (kind == kBindRotation)
                {
                    const Quaternionf q = transform.GetLocalRotation();
                    current[0] = q.x;
                    current[1] = q.y;
                    current[2] = q.z;
                    current[3] = q.w;
                }
                else
                {
                    // The factor is 180/pi, so an angle of pi/2 is compared as 90 degrees.
                    const Vector3f e = QuaternionToEuler(transform.GetLocalRotation(), 4);
                    current[0] = e.x * 57.295776f;
                    current[1] = e.y * 57.295776f;
                    current[2] = e.z * 57.295776f;
                }
                if (DiffersFrom(constant, current, n))
                    result = i + 1;
            }
            // Moves on even when the binding had no transform, because the constants are packed
            // with no gaps. A position, a quaternion and a scale start at floats 0, 3 and 7;
            // skipping one would misread all that follow.
            constant += n;
        }
        return result;
    }

    // Same tail rule as the overload above, but the current value comes from the avatar's skeleton
    // pose instead of live transforms. CreateOptimizedAnimatorBindings uses it, so no Transform
    // has to exist for an animated node. A binding whose path is not in the skeleton, or whose
    // node lies past the pose, never extends the result.
    uint32_t CountNeededTransformBindings(const ClipBindingSet& set, const AvatarConstant& avatar)
    {
        uint32_t result = set.firstConstantTransformBinding;
        if (result >= set.transformBindingCount || set.constantTransformValues == nullptr)
            return set.transformBindingCount < result ? set.transformBindingCount : result;
        const kinetra::skeleton::SkeletonPose* pose = avatar.m_AvatarSkeletonPose.Get();
        const float* constant = set.constantTransformValues;
        for (uint32_t i = set.firstConstantTransformBinding; i < set.transformBindingCount; ++i)
        {
            const uint32_t kind = set.transformBindings[i].kind;
            const uint32_t n = ComponentCount(kind);
            const int32_t node = FindNode(avatar, set.transformBindings[i].pathHash);
            if (pose != nullptr && node >= 0 && uint32_t(node) < pose->m_NodeX.count)
            {
                const kinetra::xform& x = pose->m_NodeX[size_t(node)];
                float current[4] = {};
                if (kind == kBindPosition || kind == kBindScale)
                {
                    const kinetra::float3& v = kind == kBindPosition ? x.t : x.s;
                    current[0] = v.x;
                    current[1] = v.y;
                    current[2] = v.z;
                }
                else if (kind == kBindRotation)
                {
                    current[0] = x.q.x;
                    current[1] = x.q.y;
                    current[2] = x.q.z;
                    current[3] = x.q.w;
                }
                else
                {
                    const Vector3f e = QuaternionToEuler(Quaternionf(x.q.x, x.q.y, x.q.z, x.q.w), 0);
                    current[0] = e.x;
                    current[1] = e.y;
                    current[2] = e.z;
                }
                if (DiffersFrom(constant, current, n))
                    result = i + 1;
            }
            constant += n;
        }
        return result;
    }

    // Builds bindings that write straight to the transforms under root. The result belongs to the
    // caller, who passes it to DestroyAnimatorBindings with the same allocator; it is null when
    // the block can't be allocated. The defaults are taken from the transforms as they stand
    // during this call, so anything that should count as the default state must be in place before
    // it.
    AnimatorBindings* CreateAnimatorBindings(const ClipBindingSet& set, Transform& root, const AvatarConstant& avatar,
        bool allowTrimming, RuntimeBaseAllocator& allocator)
    {
        std::vector<TransformPathRecord> records;
        CollectTransformPaths(root, 0xFFFFFFFFu, records, &avatar, true);
        // Linear search in which the first record with the hash wins; -1 means that no transform
        // has that path.
        auto findRecord = [&records](uint32_t pathHash) {
            for (size_t r = 0; r < records.size(); ++r)
                if (records[r].pathHash == pathHash)
                    return int32_t(r);
            return -1;
        };

        const uint32_t transformCount = set.transformBindingCount;
        // Maps each transform binding to its record, or -1. It is filled before trimming is
        // decided, so that a binding switched off here can't keep the constant tail alive.
        std::vector<int32_t> map(transformCount, -1);
        const bool human = avatar.IsHuman();
        for (uint32_t i = 0; i < transformCount; ++i)
        {
            int32_t record = findRecord(set.transformBindings[i].pathHash);
            // On a humanoid, a transform that stands for a human bone is not driven by its own
            // transform curves, so its binding loses its target but keeps its place. The root is
            // exempt. Generic curves on such a bone still bind, because they look up the record
            // directly and not through this map.
            if (record >= 0 && human && records[size_t(record)].transform != &root)
            {
                const int32_t node = records[size_t(record)].nodeIndex;
                const auto& toHuman = avatar.m_AvatarNodeToHumanNode;
                if (node >= 0 && uint32_t(node) < toHuman.count && toHuman[size_t(node)] != -1)
                    record = -1;
            }
            map[i] = record;
        }

        const uint32_t kept = allowTrimming ? CountNeededTransformBindings(set, map.data(), records) : transformCount;
        // Set only when the whole constant tail goes. With the constants starting at 4 of 8,
        // keeping 4 sets it; keeping 6 does not, and then the defaults keep their full value count
        // although only 6 transform curves exist.
        const bool trimmed = kept == set.firstConstantTransformBinding && kept < transformCount;
        const uint32_t valueCount = KeptValueCount(set, kept, trimmed);

        const size_t curveCount = size_t(kept) + set.floatBindingCount + set.intBindingCount +
            set.objectReferenceBindingCount;
        // Rounds the record size up to a multiple of 64, so the curves start on a 64-byte
        // boundary: 130 would become 192. The record and all its curves share one allocation and
        // are released together.
        const size_t recordSize = (sizeof(AnimatorBindings) + 63) & ~size_t(63);
        auto* block = static_cast<uint8_t*>(allocator.Allocate(recordSize + sizeof(BoundCurve) * curveCount, 64));
        if (block == nullptr)
            return nullptr;
        AnimatorBindings* bindings = new (block) AnimatorBindings();
        BoundCurve* curves = reinterpret_cast<BoundCurve*>(block + recordSize);
        for (size_t i = 0; i < curveCount; ++i)
            new (&curves[i]) BoundCurve();
        bindings->transformCurveCount = kept;
        bindings->transformCurves = curves;
        bindings->floatCurveCount = set.floatBindingCount;
        bindings->floatCurves = curves + kept;
        bindings->objectReferenceCurveCount = set.objectReferenceBindingCount;
        // The arrays lie back to back in the order transform, float, object reference, int. Each
        // start is the previous start plus the previous count, so the order here has to agree with
        // curveCount's sum.
        bindings->objectReferenceCurves = bindings->floatCurves + set.floatBindingCount;
        bindings->intCurveCount = set.intBindingCount;
        bindings->intCurves = bindings->objectReferenceCurves + set.objectReferenceBindingCount;
        bindings->trimmed = trimmed;

        KindCounters counters;
        for (uint32_t i = 0; i < kept; ++i)
        {
            const uint32_t kind = set.transformBindings[i].kind;
            BoundCurve& curve = bindings->transformCurves[i];
            // The kind is stored even when there is no target, because WriteTransformValues works
            // out value indices from it.
            curve.bindType = int32_t(kind);
            Transform* target = map[i] >= 0 ? records[size_t(map[i])].transform : nullptr;
            curve.targetObject = target;
            const int32_t index = counters.Next(kind);
            // WriteTransformValues passes over the root it is given, so the root's indices are
            // kept apart for WriteRootTransformValues.
            if (target == &root)
                SetRootIndex(*bindings, kind, index);
        }

        BindGenericCurves(set, *bindings, [&](uint32_t pathHash) -> Transform* {
            const int32_t record = findRecord(pathHash);
            return record >= 0 ? records[size_t(record)].transform : nullptr;
        });

        AnimatorDefaultValues* defaults = CreateAnimatorDefaultValues(set.animationSet, valueCount, avatar, allocator);
        bindings->defaultValues = defaults;
        FillNodeValueIndices(set, kept, *defaults, [&](uint32_t i) {
            return map[i] >= 0 ? records[size_t(map[i])].nodeIndex : -1;
        });
        // Comes after both kinds of curves have their targets and before the early return below,
        // so bindings without default values are registered as well.
        AddDestroyCallbacks(*bindings);

        // Default values: the current state of every bound target.
        ValueArray* values = defaults->values;
        if (values == nullptr)
            return bindings;
        // A fresh count over the same kept bindings repeats the indices handed out above.
        KindCounters valueCounters;
        for (uint32_t i = 0; i < kept; ++i)
        {
            const uint32_t kind = set.transformBindings[i].kind;
            const int32_t index = valueCounters.Next(kind);
            const auto* transform = static_cast<const Transform*>(bindings->transformCurves[i].targetObject);
            if (transform == nullptr || index < 0)
                continue;
            if (kind == kBindPosition && uint32_t(index) < values->m_PositionValues.count)
            {
                const Vector3f t = transform->GetLocalPosition();
                values->m_PositionValues[size_t(index)] = kinetra::Float3(t.x, t.y, t.z);
            }
            else if (kind == kBindScale && uint32_t(index) < values->m_ScaleValues.count)
            {
                const Vector3f s = transform->GetLocalScale();
                values->m_ScaleValues[size_t(index)] = kinetra::Float3(s.x, s.y, s.z);
            }
            else if ((kind == kBindRotation || kind == kBindEulerRotation) &&
                uint32_t(index) < values->m_QuaternionValues.count)
            {
                // Euler curves are stored as quaternions as well, so one write path serves both
                // rotation kinds.
                const Quaternionf q = transform->GetLocalRotation();
                values->m_QuaternionValues[size_t(index)] = kinetra::Float4(q.x, q.y, q.z, q.w);
            }
        }
        ReadGenericDefaultValues(*bindings, *values);
        return bindings;
    }

    // Builds bindings for a hierarchy whose skeleton nodes need not exist as transforms. It makes
    // no transform curves: values reach the skeleton through nodeIndices, and
    // WriteExposedTransformValues then places the exposed transforms. Defaults for the nodes come
    // from the avatar's pose, not from the scene. Ownership and the null result are as in
    // CreateAnimatorBindings.
    AnimatorBindings* CreateOptimizedAnimatorBindings(const ClipBindingSet& set, Transform& root,
        const AvatarConstant& avatar, const SkeletonTransformBindings* exposed, bool allowTrimming,
        RuntimeBaseAllocator& allocator)
    {
        std::vector<TransformPathRecord> records;
        CollectTransformPaths(root, 0xFFFFFFFFu, records, &avatar, false);
        const kinetra::skeleton::Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
        const uint32_t nodeCount = skeleton != nullptr ? skeleton->m_NodeCount : 0;

        const uint32_t transformCount = set.transformBindingCount;
        const uint32_t kept = allowTrimming ? CountNeededTransformBindings(set, avatar) : transformCount;
        const bool trimmed = kept == set.firstConstantTransformBinding && kept < transformCount;
        const uint32_t valueCount = KeptValueCount(set, kept, trimmed);

        // Record, scale flags, then the float, object-reference and int curves from an 8-byte boundary.
        const uint32_t exposedCount = exposed != nullptr ? exposed->exposedCount : 0;
        const size_t recordSize = (sizeof(AnimatorBindings) + 63) & ~size_t(63);
        // One flag byte per exposed transform, rounded up to a multiple of 8: 5 flags take 8
        // bytes, 9 take 16 and none take 0.
        const size_t flagsSize = (size_t(exposedCount) + 7) & ~size_t(7);
        const size_t curveCount = size_t(set.floatBindingCount) + set.intBindingCount + set.objectReferenceBindingCount;
        auto* block = static_cast<uint8_t*>(
            allocator.Allocate(recordSize + flagsSize + sizeof(BoundCurve) * curveCount, 64));
        if (block == nullptr)
            return nullptr;
        AnimatorBindings* bindings = new (block) AnimatorBindings();
        // Null when nothing is exposed; WriteExposedTransformValues tests for that before reading
        // a flag.
        bindings->exposedScaleFlags = exposedCount > 0 ? block + recordSize : nullptr;
        BoundCurve* curves = reinterpret_cast<BoundCurve*>(block + recordSize + flagsSize);
        for (size_t i = 0; i < curveCount; ++i)
            new (&curves[i]) BoundCurve();
        bindings->transformCurves = curves;
        bindings->floatCurveCount = set.floatBindingCount;
        bindings->floatCurves = curves;
        bindings->objectReferenceCurveCount = set.objectReferenceBindingCount;
        bindings->objectReferenceCurves = bindings->floatCurves + set.floatBindingCount;
        bindings->intCurveCount = set.intBindingCount;
        bindings->intCurves = bindings->objectReferenceCurves + set.objectReferenceBindingCount;
        bindings->trimmed = trimmed;

        // Scaled nodes: named by a scale binding or below a scaled node; human bones never are.
        if (exposedCount > 0)
        {
            std::vector<uint8_t> named(nodeCount, 0);
            // Goes over all transform bindings, not just the kept ones, so a scale binding that
            // was trimmed away still marks its node.
            for (uint32_t i = 0; i < transformCount; ++i)
            {
                const int32_t node = set.transformBindings[i].kind == kBindScale
                    ? FindNode(avatar, set.transformBindings[i].pathHash)
                    : -1;
                if (node >= 0 && uint32_t(node) < nodeCount)
                    named[size_t(node)] = 1;
            }
            const bool human = avatar.IsHuman();
            const auto& toHuman = avatar.m_AvatarNodeToHumanNode;
            auto humanBone = [&](int32_t node) {
                return human && uint32_t(node) < toHuman.count && toHuman[size_t(node)] != -1;
            };
            // A node is scaled when some node on its way up (itself included) is named and no human
            // bone stands between; the walk is bounded, so a parent loop ends.
            auto scaled = [&](int32_t node) {
                // The human-bone test comes first, so a human bone that is itself named still ends
                // the walk with false. In a chain 0-1-2-3 where 1 is named and 2 is a human bone,
                // node 1 is scaled but node 3 is not, since the walk up from 3 stops at 2.
                for (uint32_t steps = 0; node >= 0 && uint32_t(node) < nodeCount && steps <= nodeCount; ++steps)
                {
                    if (humanBone(node))
                        return false;
                    if (named[size_t(node)] != 0)
                        return true;
                    node = skeleton->m_NodeArray[size_t(node)].parentIndex;
                }
                return false;
            };
            for (uint32_t i = 0; i < exposedCount; ++i)
                bindings->exposedScaleFlags[i] = scaled(exposed->exposed[i].rendererRootNodeIndex) ? 1 : 0;
        }

        KindCounters counters;
        for (uint32_t i = 0; i < kept; ++i)
        {
            const uint32_t kind = set.transformBindings[i].kind;
            const int32_t index = counters.Next(kind);
            // The first record with the binding's hash decides; if it isn't the root, the search
            // ends there. The index was taken before the search, so bindings that match nothing
            // still count.
            for (const TransformPathRecord& record : records)
                if (record.pathHash == set.transformBindings[i].pathHash)
                {
                    if (record.transform == &root)
                        SetRootIndex(*bindings, kind, index);
                    break;
                }
        }

        // Goes from path to skeleton node to the transform collected for that node. A path outside
        // the skeleton, or a node with no transform of its own, leaves the generic curve unbound.
        BindGenericCurves(set, *bindings, [&](uint32_t pathHash) -> Transform* {
            const int32_t node = FindNode(avatar, pathHash);
            if (node < 0)
                return nullptr;
            for (const TransformPathRecord& record : records)
                if (record.nodeIndex == node)
                    return record.transform;
            return nullptr;
        });

        AnimatorDefaultValues* defaults = CreateAnimatorDefaultValues(set.animationSet, valueCount, avatar, allocator);
        bindings->defaultValues = defaults;
        // Needed before the pose is copied below, since the copy finds each node's values through
        // these indices.
        FillNodeValueIndices(set, kept, *defaults, [&](uint32_t i) {
            return FindNode(avatar, set.transformBindings[i].pathHash);
        });
        AddDestroyCallbacks(*bindings);

        ValueArray* values = defaults->values;
        if (values == nullptr)
            return bindings;
        const kinetra::skeleton::SkeletonPose* pose = avatar.m_AvatarSkeletonPose.Get();
        // The smaller of the two counts keeps the copy inside both the index table and the pose.
        if (pose != nullptr && defaults->nodeIndices != nullptr)
            kinetra::clip::DefaultPoseToValues(std::min(defaults->nodeCount, pose->m_NodeX.count), *pose,
                defaults->nodeIndices, *values);
        ReadGenericDefaultValues(*bindings, *values);
        return bindings;
    }

    namespace
    {
        constexpr int32_t kAnimatedAwakeMode = 16;

        // Writes each bound curve and calls AwakeFromLoad on a target after a run of changed
        // curves on it, not after each one. With changed targets A, A, B, A, the calls go A, B, A:
        // grouping curves by target saves calls. The write callback returns whether something
        // changed; a false result triggers no call.
        template<class Write>
        void WriteGenericCurves(const BoundCurve* curves, uint32_t count, Write&& write)
        {
            Object* pending = nullptr;
            for (uint32_t i = 0; i < count; ++i)
            {
                const BoundCurve& curve = curves[i];
                if (curve.bindType == 0)
                    continue;
                // The write comes first in the condition, so it happens even when the target is
                // already waiting for its call.
                if (!write(curve, i) || curve.targetObject == pending)
                    continue;
                if (pending != nullptr)
                    pending->AwakeFromLoad(kAnimatedAwakeMode);
                pending = curve.targetObject;
            }
            if (pending != nullptr)
                pending->AwakeFromLoad(kAnimatedAwakeMode);
        }

        // Scales a quaternion to unit length: (0, 0, 0, 2) has squared length 4 and becomes (0, 0,
        // 0, 1). The negated comparison also catches a NaN length, so NaN components and near-zero
        // quaternions both give identity instead of a division by almost nothing.
        Quaternionf NormalizedOrIdentity(const kinetra::float4& q)
        {
            const float lengthSquared = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
            if (!(lengthSquared > 1e-30f))
                return Quaternionf(0, 0, 0, 1);
            const float inverse = 1.0f / std::sqrt(lengthSquared);
            return Quaternionf(q.x * inverse, q.y * inverse, q.z * inverse, q.w * inverse);
        }

        // Exact comparison on purpose of the write test: even a tiny movement has to be written.
        // Scales are compared with it too.
        bool SamePosition(const Vector3f& a, const kinetra::float3& b)
        {
            return a.x == b.x && a.y == b.y && a.z == b.z;
        }

        // Exact as well, so a quaternion and its negation count as different and lead to a write.
        bool SameRotation(const Quaternionf& a, const Quaternionf& b)
        {
            return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
        }

        // Each setter marks the transform and its descendants only when the stored value differs.
        bool WritePosition(Transform& transform, const kinetra::float3& t, uint64_t extra)
        {
            if (SamePosition(transform.GetLocalPosition(), t))
                return false;
            transform.SetLocalPositionWithExtraMask(TransformFloat4(t.x, t.y, t.z, 0.0f), extra);
            return true;
        }

        // Normalises before comparing, so an unnormalised value for the rotation already held
        // doesn't cause a write by its length alone. The result tells whether the stored rotation
        // really changed.
        bool WriteRotation(Transform& transform, const kinetra::float4& value, uint64_t extra)
        {
            const Quaternionf q = NormalizedOrIdentity(value);
            const Quaternionf before = transform.GetLocalRotation();
            if (SameRotation(before, q))
                return false;
            // The transform normalises what it stores once more, which may land on the rotation it held.
            transform.SetLocalRotationWithExtraMask(q, extra);
            return !SameRotation(before, transform.GetLocalRotation());
        }

        bool WriteScale(Transform& transform, const kinetra::float3& s, uint64_t extra)
        {
            if (SamePosition(transform.GetLocalScale(), s))
                return false;
            transform.SetLocalScaleWithExtraMask(TransformFloat4(s.x, s.y, s.z, 0.0f), extra);
            return true;
        }

        // Null for a negative index, which stands for no binding, and for one past the end, so
        // callers simply skip the write. The sign is tested before the cast, as -1 would otherwise
        // turn into a huge unsigned number.
        template<class T>
        const T* ValueAt(const kinetra::BlobArray<T>& array, int32_t index)
        {
            return index >= 0 && uint32_t(index) < array.count ? &array[size_t(index)] : nullptr;
        }
    }

    // A curve with no value at its index returns false, so it is neither written nor followed by
    // AwakeFromLoad.
    void WriteFloatValues(const AnimatorBindings& bindings, const ValueArray& values)
    {
        WriteGenericCurves(bindings.floatCurves, bindings.floatCurveCount,
            [&values](const BoundCurve& curve, uint32_t i) {
                return i < values.m_FloatValues.count && SetBoundCurveFloatValue(curve, values.m_FloatValues[i]);
            });
    }

    void WriteObjectReferenceValues(const AnimatorBindings& bindings, const ValueArray& values)
    {
        // Skips the int curves' share of the array: with 3 int curves, reference 0 reads slot 3,
        // as in ReadGenericDefaultValues.
        const uint32_t first = bindings.intCurveCount;
        WriteGenericCurves(bindings.objectReferenceCurves, bindings.objectReferenceCurveCount,
            [&values, first](const BoundCurve& curve, uint32_t i) {
                return first + i < values.m_IntValues.count &&
                    SetBoundCurveObjectReference(curve, values.m_IntValues[first + i]);
            });
    }

    void WriteIntValues(const AnimatorBindings& bindings, const ValueArray& values)
    {
        WriteGenericCurves(bindings.intCurves, bindings.intCurveCount, [&values](const BoundCurve& curve, uint32_t i) {
            return i < values.m_IntValues.count && SetBoundCurveFloatValue(curve, float(values.m_IntValues[i]));
        });
    }

    // Writes position and rotation for the nodes from firstNode on; scale is left as it is. The
    // pose must hold parent-relative values, because they are stored as local ones. Passing 1
    // leaves node 0 alone, and a firstNode at or past the count writes nothing.
    void WriteSkeletonPoseToTransforms(const SkeletonTransformBindings& bindings,
        const kinetra::skeleton::SkeletonPose& pose, uint32_t firstNode, uint64_t extraChangeBits)
    {
        const uint32_t count = bindings.nodeCount < pose.m_NodeX.count ? bindings.nodeCount : pose.m_NodeX.count;
        for (uint32_t i = firstNode; i < count; ++i)
        {
            Transform* transform = bindings.nodeTransforms[i];
            if (transform == nullptr)
                continue;
            WritePosition(*transform, pose.m_NodeX[i].t, extraChangeBits);
            WriteRotation(*transform, pose.m_NodeX[i].q, extraChangeBits);
        }
    }

    // Writes the transform curves to every target except root, which WriteRootTransformValues
    // handles. A null root excludes nothing.
    void WriteTransformValues(const AnimatorBindings& bindings, const ValueArray& values, const Transform* root,
        uint64_t extraChangeBits)
    {
        KindCounters counters;
        for (uint32_t i = 0; i < bindings.transformCurveCount; ++i)
        {
            const BoundCurve& curve = bindings.transformCurves[i];
            const uint32_t kind = uint32_t(curve.bindType);
            // Counted before the root is skipped, so leaving the root out doesn't shift the
            // indices of the curves after it.
            const int32_t index = counters.Next(kind);
            auto* transform = static_cast<Transform*>(curve.targetObject);
            if (transform == nullptr || transform == root)
                continue;
            if (kind == kBindPosition)
            {
                if (const kinetra::float3* t = ValueAt(values.m_PositionValues, index))
                    WritePosition(*transform, *t, extraChangeBits);
            }
            else if (kind == kBindScale)
            {
                if (const kinetra::float3* s = ValueAt(values.m_ScaleValues, index))
                    WriteScale(*transform, *s, extraChangeBits);
            }
            else if (const kinetra::float4* q = ValueAt(values.m_QuaternionValues, index))
                WriteRotation(*transform, *q, extraChangeBits);
        }
    }

    // Writes the values whose indices were recorded when the bindings were made, and returns
    // whether the root changed. The skip flag covers position and rotation only; an animated scale
    // is still applied.
    bool WriteRootTransformValues(const AnimatorBindings& bindings, const ValueArray& values, Transform& root,
        bool skipPositionAndRotation, uint64_t extraChangeBits)
    {
        bool changed = false;
        if (!skipPositionAndRotation)
        {
            if (const kinetra::float3* t = ValueAt(values.m_PositionValues, bindings.rootPositionIndex))
                changed |= WritePosition(root, *t, extraChangeBits);
            if (const kinetra::float4* q = ValueAt(values.m_QuaternionValues, bindings.rootRotationIndex))
                changed |= WriteRotation(root, *q, extraChangeBits);
        }
        if (const kinetra::float3* s = ValueAt(values.m_ScaleValues, bindings.rootScaleIndex))
            changed |= WriteScale(root, *s, extraChangeBits);
        return changed;
    }

    // Turns the values into a skeleton pose, computes it globally and places each exposed
    // transform from its node. exposed.pose and global are overwritten as working storage. Returns
    // whether any exposed transform changed, and false with nothing written if an input is too
    // small or absent.
    bool WriteExposedTransformValues(SkeletonTransformBindings& exposed, const AnimatorBindings& bindings,
        const kinetra::animation::AvatarConstant& avatar, const ValueArray& values,
        const kinetra::xform& animatorGlobal, kinetra::skeleton::SkeletonPose& global, uint64_t extraChangeBits,
        const kinetra::skeleton::SkeletonPose* humanPose)
    {
        // The count checks below stand in for checks in the loops, which index these arrays by
        // node up to m_NodeCount.
        const kinetra::skeleton::Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
        const kinetra::skeleton::SkeletonPose* avatarPose = avatar.m_AvatarSkeletonPose.Get();
        const AnimatorDefaultValues* defaults = bindings.defaultValues;
        if (skeleton == nullptr || skeleton->m_NodeCount == 0 || avatarPose == nullptr || exposed.pose == nullptr ||
            defaults == nullptr || defaults->nodeIndices == nullptr || defaults->nodeCount < skeleton->m_NodeCount ||
            global.m_NodeX.count < skeleton->m_NodeCount || exposed.pose->m_NodeX.count < skeleton->m_NodeCount)
            return false;
        kinetra::clip::SkeletonPoseFromValues(*skeleton, *avatarPose, values, defaults->nodeIndices, *exposed.pose,
            nullptr, false);
        // Node 0 takes the animator's global transform, which the relative step below takes out
        // again. A humanoid called without a human pose keeps node 0 as the values gave it. The
        // bone loop that follows starts at 1 so as not to overwrite this.
        if (!avatar.IsHuman() || humanPose != nullptr)
            exposed.pose->m_NodeX[0] = animatorGlobal;
        // A humanoid's bones come from its human skeleton, placed under the animator by the avatar step.
        if (humanPose != nullptr && avatar.IsHuman() && humanPose->m_NodeX.count >= skeleton->m_NodeCount &&
            avatar.m_AvatarNodeToHumanNode.count >= skeleton->m_NodeCount)
            for (uint32_t n = 1; n < skeleton->m_NodeCount; ++n)
                if (avatar.m_AvatarNodeToHumanNode[n] != -1)
                    exposed.pose->m_NodeX[n] = humanPose->m_NodeX[n];
        // Runs after the root and the human bones have been replaced, so nodes below a replaced
        // bone follow its new place.
        kinetra::skeleton::SkeletonPoseComputeGlobal(*skeleton, *exposed.pose, global);

        bool changed = false;
        for (uint32_t i = 0; i < exposed.exposedCount; ++i)
        {
            const ExposedTransform& entry = exposed.exposed[i];
            if (entry.transform == nullptr || entry.nodeIndex < 0 || uint32_t(entry.nodeIndex) >= skeleton->m_NodeCount)
                continue;
            // Expresses the node in the animator's frame. The result is stored as a local pose,
            // whatever the node's depth in the skeleton.
            const kinetra::xform local = kinetra::math::Relative(animatorGlobal,
                global.m_NodeX[size_t(entry.nodeIndex)]);
            changed |= WritePosition(*entry.transform, local.t, extraChangeBits);
            changed |= WriteRotation(*entry.transform, local.q, extraChangeBits);
            // Flags are matched to entries by position, so the exposed list must have the same
            // order and length as when the bindings were created. Where the flag is 0, the
            // transform keeps its own scale.
            if (bindings.exposedScaleFlags != nullptr && bindings.exposedScaleFlags[i] != 0)
                changed |= WriteScale(*entry.transform, local.s, extraChangeBits);
        }
        return changed;
    }

    // Takes null. Unregisters from the targets first: an event arriving after the block is freed
    // would be handed a dangling address. The allocator must be the one used at creation.
    void DestroyAnimatorBindings(AnimatorBindings* bindings, RuntimeBaseAllocator& allocator)
    {
        if (bindings == nullptr)
            return;
        ForEachCurveArray(*bindings, [bindings](BoundCurve* array, uint32_t count) {
            for (uint32_t i = 0; i < count; ++i)
            {
                Object* target = array[i].targetObject;
                // Curves can share a target, and the first of them already removes the single
                // registration, so the later ones find none.
                if (target != nullptr && target->HasEvent(OnBoundCurveTargetEvent, bindings))
                    target->RemoveEvent(OnBoundCurveTargetEvent, bindings);
            }
        });
        // The defaults have allocations of their own and are reached through the block, so they go
        // before it. The curves and scale flags lie inside the block and need no separate release.
        DestroyAnimatorDefaultValues(bindings->defaultValues, allocator);
        bindings->~AnimatorBindings();
        allocator.Deallocate(bindings);
    }
}
