/*
 * Merges the curve bindings of a group of clips into one numbered set of values, so that the clips
 * can be sampled into a common layout. CreateAnimationSetBindings drives the passes: collect the
 * compiled clips, gather their unique bindings, sort them with the animated ones first, number
 * them by kind, and give each clip maps from those numbers to its own curves. The passes share the
 * records in the hash map, each relying on what the one before filled in, so their order is fixed.
 * Results come from the caller's allocator, and DestroyAnimationSetBindings needs that same
 * allocator.
 */
#include "Modules/Animation/AnimationSetBindings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Modules/Animation/AnimationClip/AnimationClip.h"
#include "Modules/Animation/GenericAnimationBindingCache.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Core/Containers/hash_map.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/CRC32.h"

namespace
{
    // The numeric order counts: SortSetBindings sorts by descending state, which puts animated
    // bindings ahead of constant ones.
    enum BindingState : int32_t
    {
        kBindingUnseen = 0,
        kBindingConstant = 2,
        kBindingAnimated = 3,
    };

    // What the passes learn about one unique binding: first its state and constant values, then
    // its kind and its index among the values of that kind. Four floats are enough for the largest
    // value, a quaternion.
    struct SetValueRecord
    {
        int32_t kind = kSetBindingNone;
        int32_t index = -1;
        int32_t state = kBindingUnseen;
        float values[4] = {};
    };

    bool IsRotationAttribute(uint32_t attribute)
    {
        return attribute == animator::kBindRotation || attribute == animator::kBindEulerRotation;
    }

    // Folds Euler into quaternion rotation, so both spellings of a transform's rotation compare
    // and sort as one value.
    uint32_t OrderAttribute(uint32_t attribute)
    {
        return attribute == animator::kBindEulerRotation ? uint32_t(animator::kBindRotation) : attribute;
    }

    struct SetBindingHash
    {
        size_t operator()(const GenericBinding& b) const
        {
            // Bindings that compare equal must hash alike, so both rotation attributes share one
            // constant. The script is left out because two different script IDs can still be equal
            // through their class.
            const uint32_t a = IsRotationAttribute(b.attribute) ? 0x20002u : b.attribute + (b.attribute << 16);
            return size_t(b.path ^ a);
        }
    };

    // Objects in memory first, then those a file can still load.
    Object* ResolveInstanceID(int32_t instanceID)
    {
        Object* object = Object::FindInstanceIDInMemory(instanceID, false);
        return object != nullptr ? object : Object::IDToPointer(instanceID);
    }

    ScriptingClassPtr ScriptClassOf(int32_t instanceID)
    {
        // Gives null when the ID does not resolve to a MonoScript.
        MonoScript* script = dynamic_ludex_cast<MonoScript>(ResolveInstanceID(instanceID));
        return script != nullptr ? script->GetClass() : nullptr;
    }

    // Decides when curves of different clips drive the same value of the set. Any loosening here
    // has to be matched in SetBindingHash, or equal bindings land in different buckets.
    struct SetBindingEqual
    {
        bool operator()(const GenericBinding& a, const GenericBinding& b) const
        {
            if (a.path != b.path || OrderAttribute(a.attribute) != OrderAttribute(b.attribute) || a.typeID != b.typeID)
                return false;
            // For an Euler rotation customType carries the rotation order, which may differ
            // between clips without making it another value. FillClipCurveMaps stores that order
            // per clip.
            if (a.customType != b.customType && !(IsRotationAttribute(a.attribute) && IsRotationAttribute(b.attribute)))
                return false;
            if (a.isObjectReference != b.isObjectReference)
                return false;
            // Equal IDs settle it cheaply. Otherwise both scripts are resolved, and they match
            // when they stand for the same class; a script without a class matches only its own
            // ID.
            if (a.script == b.script)
                return true;
            if (a.script == 0 || b.script == 0)
                return false;
            const ScriptingClassPtr ka = ScriptClassOf(a.script);
            return ka != nullptr && ka == ScriptClassOf(b.script);
        }
    };

    typedef core::hash_map<GenericBinding, SetValueRecord, SetBindingHash, SetBindingEqual> GenericBindingSet;

    bool IsDiscrete(const GenericBinding& b)
    {
        return b.customFlags != 0;
    }

    // Gives the set an order that does not depend on how the hash map iterates. Transforms come
    // first, grouped by attribute and then by path; other bindings are ordered by type and then by
    // the remaining fields.
    bool BindingLess(const GenericBinding& a, const GenericBinding& b)
    {
        const bool ta = IsTransformBinding(a);
        const bool tb = IsTransformBinding(b);
        if (ta && tb)
        {
            if (OrderAttribute(a.attribute) != OrderAttribute(b.attribute))
                return OrderAttribute(a.attribute) < OrderAttribute(b.attribute);
            return a.path < b.path;
        }
        if (ta != tb)
            return ta;
        // The subtraction is done unsigned, so it wraps instead of overflowing a signed integer.
        const int32_t typeDifference = int32_t(uint32_t(a.typeID) - uint32_t(b.typeID));
        if (typeDifference != 0)
            return typeDifference < 0;
        if (a.isObjectReference != b.isObjectReference)
            return a.isObjectReference < b.isObjectReference;
        if (a.customType != b.customType)
            return a.customType < b.customType;
        if (a.path != b.path)
            return a.path < b.path;
        if (a.script != b.script)
            return a.script < b.script;
        return OrderAttribute(a.attribute) < OrderAttribute(b.attribute);
    }

    struct SortedBinding
    {
        GenericBinding binding;
        // Points into the hash map's own storage, so nothing may be inserted in the map once
        // sorting has begun.
        SetValueRecord* record;
    };

    // Returns null for an empty list as well as for a failed allocation, so the element count has
    // to be kept separately. The bytes are copied raw, which suits only plain data types.
    template<class T>
    T* CopyBlock(const dynamic_array<T>& source, RuntimeBaseAllocator& allocator)
    {
        if (source.empty())
            return nullptr;
        T* block = static_cast<T*>(allocator.Allocate(sizeof(T) * source.size(), 4));
        if (block != nullptr)
            std::memcpy(static_cast<void*>(block), source.data(), sizeof(T) * source.size());
        return block;
    }

    int16_t* NewIndexMap(size_t count, int16_t fill, RuntimeBaseAllocator& allocator)
    {
        // A kind with no values gets no map. That is enough, because no record then carries an
        // index of that kind.
        if (count == 0)
            return nullptr;
        int16_t* map = static_cast<int16_t*>(allocator.Allocate(sizeof(int16_t) * count, 2));
        if (map != nullptr)
            std::fill(map, map + count, fill);
        return map;
    }

    uint32_t SampledCurveCount(const kinetra::clip::Clip& clip)
    {
        // Curves are numbered with the streamed ones first, then the dense ones, then the constant
        // ones. A curve number at or above this sum therefore refers to constant data.
        return clip.m_StreamedClip.curveCount + clip.m_DenseClip.m_CurveCount;
    }

    bool IsAnimatorCurve(const GenericBinding& b)
    {
        return IsMuscleBinding(b);
    }
}

bool IsTransformBinding(const GenericBinding& binding)
{
    static const int32_t transformType = TypeOf<Transform>()->GetPersistentTypeID();
    return binding.typeID == transformType;
}

int32_t TransformBindingValueCount(uint32_t attribute)
{
    // An Euler rotation takes three curves where a quaternion takes four, so clips can spend
    // different numbers of curves on the same value.
    switch (attribute)
    {
        case animator::kBindPosition:
        case animator::kBindScale:
        case animator::kBindEulerRotation: return 3;
        case animator::kBindRotation: return 4;
        default: return 1;
    }
}

int32_t BindingValueCount(const GenericBinding& binding)
{
    // This is also the step by which the curve counters advance. A wrong count here would shift
    // every later binding of the clip.
    return IsTransformBinding(binding) ? TransformBindingValueCount(binding.attribute) : 1;
}

namespace
{
    // The value counts of a set, by kind.
    struct SetValueCounts
    {
        int32_t positions = 0, rotations = 0, scales = 0, floats = 0, ints = 0, objects = 0;
    };

    // The set's bindings by kind, in value order, and the constant values of the constant transforms.
    struct SetBindingLists
    {
        dynamic_array<animator::TransformBinding> transforms;
        dynamic_array<float> constantValues;
        dynamic_array<GenericBinding> floats;
        dynamic_array<GenericBinding> ints;
        dynamic_array<GenericBinding> objects;
        // Length of the leading run of animated transforms; the constant ones start at this index.
        int64_t nonConstant = 0;

        SetBindingLists()
            : transforms(kMemTempAlloc)
            , constantValues(kMemTempAlloc)
            , floats(kMemTempAlloc)
            , ints(kMemTempAlloc)
            , objects(kMemTempAlloc)
        {
        }
    };

    // Active clips: those with a compiled clip.
    void CollectActiveClips(kinetra::clip::AnimationSetBindings& set, AnimationClip* const* clips, size_t count,
        dynamic_array<const kinetra::clip::ClipMuscleConstant*>& constants)
    {
        for (size_t i = 0; i < count; ++i)
        {
            // A null clip or one without compiled data keeps its entry, so that entries stay
            // parallel to the clips. Its slot in constants stays null, which makes the later
            // passes skip it.
            AnimationClip* clip = clips[i];
            set.entries[i].userData = clip;
            const kinetra::clip::ClipMuscleConstant* constant = clip != nullptr ? clip->GetMuscleClip() : nullptr;
            if (constant == nullptr || constant->m_Clip.IsNull())
                continue;
            constants[i] = constant;
            set.entries[i].clip = constant;
            // The flag becomes 1 as soon as one clip has a muscle curve index other than -1.
            for (int k = 0; k < 14; ++k)
                set.flag |= uint8_t(constant->m_IndexArray[k] != -1);
            const auto& mapping = clip->GetBindingConstant().pptrCurveMapping;
            // The table is borrowed from the clip, not copied, so the clip's mapping must stay in
            // place while the set is in use. Reading it as integers relies on the size check in
            // CreateAnimationSetBindings.
            set.entries[i].binding.objectTable = mapping.empty()
                ? nullptr
                : reinterpret_cast<const int32_t*>(mapping.data());
            set.entries[i].binding.objectCount = uint32_t(mapping.size());
        }
    }

    // Unique bindings and whether each is constant in every clip that has it.
    void CollectUniqueBindings(AnimationClip* const* clips, size_t count,
        const dynamic_array<const kinetra::clip::ClipMuscleConstant*>& constants, GenericBindingSet& unique)
    {
        for (size_t i = 0; i < count; ++i)
        {
            if (constants[i] == nullptr)
                continue;
            const kinetra::clip::Clip& data = *constants[i]->m_Clip;
            const uint32_t sampled = SampledCurveCount(data);
            uint32_t c = 0;
            for (const GenericBinding& binding : clips[i]->GetBindingConstant().genericBindings)
            {
                const int32_t n = BindingValueCount(binding);
                // Inserting a binding that is already present changes nothing and returns the
                // existing record, so the clips add to one shared state.
                SetValueRecord& record = unique.insert(std::make_pair(binding, SetValueRecord())).first->second;
                // Wraps to a huge number while c is below sampled, so it may be used only after
                // the c >= sampled test. With 10 sampled curves, a position at curve 12 reads
                // constants 2 to 4.
                const uint32_t k = c - sampled;
                // Only transforms can count as constant. Other bindings, sampled curves and values
                // that would run past the constant data are treated as animated.
                if (c >= sampled && IsTransformBinding(binding) && k + uint32_t(n) <= data.m_ConstantClip.data.count)
                {
                    const float* values = &data.m_ConstantClip.data[k];
                    if (record.state == kBindingUnseen)
                    {
                        // The first clip with a constant value sets the reference that later clips
                        // are compared with.
                        std::copy(values, values + n, record.values);
                        record.state = kBindingConstant;
                    }
                    else if (record.state == kBindingConstant)
                    {
                        for (int32_t v = 0; v < n; ++v)
                            if (!(std::fabs(values[v] - record.values[v]) <= 0.000001f))
                            {
                                record.state = kBindingAnimated;
                                break;
                            }
                    }
                }
                else
                    record.state = kBindingAnimated;
                c += uint32_t(n);
            }
        }
    }

    // Animated bindings first, then the constant ones, each in binding order.
    void SortSetBindings(GenericBindingSet& unique, dynamic_array<SortedBinding>& sorted)
    {
        sorted.reserve(unique.size());
        for (auto& entry : unique)
            sorted.push_back(SortedBinding{entry.first, &entry.second});
        std::sort(sorted.begin(), sorted.end(), [](const SortedBinding& a, const SortedBinding& b) {
            // Compares states in descending order. SplitSetBindings depends on the animated
            // transforms forming an unbroken run at the front.
            if (a.record->state != b.record->state)
                return a.record->state > b.record->state;
            return BindingLess(a.binding, b.binding);
        });
    }

    // Gives each binding its kind and its index among the values of that kind; object references come
    // after the integers.
    SetValueCounts AssignSetValueIndices(dynamic_array<SortedBinding>& sorted)
    {
        // Numbers are handed out in sorted order, the same order in which SplitSetBindings fills
        // its lists, so an index also locates the binding in the list of its kind.
        SetValueCounts n;
        for (SortedBinding& s : sorted)
        {
            const GenericBinding& b = s.binding;
            SetValueRecord& r = *s.record;
            if (IsTransformBinding(b))
            {
                // Rebuilds the whole record but carries over its state and the constant values,
                // which SplitSetBindings still needs.
                if (b.attribute == animator::kBindPosition)
                    r = SetValueRecord{kSetBindingPosition, n.positions++, r.state,
                        {r.values[0], r.values[1], r.values[2]}};
                else if (b.attribute == animator::kBindScale)
                    r = SetValueRecord{kSetBindingScale, n.scales++, r.state, {r.values[0], r.values[1], r.values[2]}};
                else
                    r = SetValueRecord{kSetBindingRotation, n.rotations++, r.state,
                        {r.values[0], r.values[1], r.values[2], r.values[3]}};
            }
            else if (IsDiscrete(b))
            {
                r.kind = kSetBindingInt;
                r.index = n.ints++;
            }
            else if (b.isObjectReference)
                continue;
            else if (IsAnimatorCurve(b))
            {
                r.kind = kSetBindingNone;
                r.index = -1;
            }
            else
            {
                r.kind = kSetBindingFloat;
                r.index = n.floats++;
            }
        }
        // A second pass is needed because references are numbered after the final integer count.
        // With 3 integers and 2 references, the references get 3 and 4.
        for (SortedBinding& s : sorted)
            if (s.binding.isObjectReference && !IsTransformBinding(s.binding))
            {
                s.record->kind = kSetBindingInt;
                s.record->index = n.ints + n.objects++;
            }
        return n;
    }

    void SplitSetBindings(const dynamic_array<SortedBinding>& sorted, SetBindingLists& lists)
    {
        for (const SortedBinding& s : sorted)
        {
            const GenericBinding& b = s.binding;
            if (IsTransformBinding(b))
            {
                lists.transforms.push_back(animator::TransformBinding{b.path, b.attribute});
                // Because the animated ones come first, the last assignment leaves their count:
                // five animated transforms followed by two constant ones give 5.
                if (s.record->state == kBindingAnimated)
                    lists.nonConstant = int64_t(lists.transforms.size());
                else
                {
                    const int32_t n = TransformBindingValueCount(b.attribute);
                    // Values are packed without gaps, so a reader has to step by each binding's
                    // value count. A constant position followed by a constant quaternion takes 3 +
                    // 4 = 7 floats.
                    lists.constantValues.insert(lists.constantValues.end(), s.record->values, s.record->values + n);
                }
            }
            else if (b.isObjectReference)
                lists.objects.push_back(b);
            else if (IsDiscrete(b))
                lists.ints.push_back(b);
            else if (!IsAnimatorCurve(b))
                lists.floats.push_back(b);
        }
    }

    // A clip's maps from the set's values to its curves; returns the number of curves it uses.
    int32_t FillClipCurveMaps(kinetra::clip::ClipValueBinding& m, AnimationClip& clip,
        const kinetra::clip::ClipMuscleConstant& constant, const GenericBindingSet& unique,
        const SetValueCounts& counts, RuntimeBaseAllocator& allocator)
    {
        // Each map has one slot per value of the set, and -1 means this clip has no curve for it.
        // The rotation-order and object-reference maps start at 0 instead.
        m.positionCurves = NewIndexMap(size_t(counts.positions), -1, allocator);
        m.quaternionCurves = NewIndexMap(size_t(counts.rotations), -1, allocator);
        m.eulerCurves = NewIndexMap(size_t(counts.rotations), -1, allocator);
        m.rotationOrders = NewIndexMap(size_t(counts.rotations), 0, allocator);
        m.scaleCurves = NewIndexMap(size_t(counts.scales), -1, allocator);
        m.floatCurves = NewIndexMap(size_t(counts.floats), -1, allocator);
        m.intCurves = NewIndexMap(size_t(counts.ints) + size_t(counts.objects), -1, allocator);
        m.isObjectReference = NewIndexMap(size_t(counts.ints) + size_t(counts.objects), 0, allocator);
        int32_t c = 0;
        int32_t last = 0;
        for (const GenericBinding& binding : clip.GetBindingConstant().genericBindings)
        {
            const int32_t n = BindingValueCount(binding);
            // The lookup cannot miss, because CollectUniqueBindings inserted each binding of this
            // same clip.
            const auto found = unique.find(binding);
            const SetValueRecord& r = found->second;
            // Curve numbers past the int16 maps cannot be sampled through them.
            const int16_t curve = c <= INT16_MAX ? int16_t(c) : int16_t(-1);
            switch (r.kind)
            {
                case kSetBindingFloat: m.floatCurves[r.index] = curve; break;
                case kSetBindingInt:
                    m.intCurves[r.index] = curve;
                    if (binding.isObjectReference)
                        m.isObjectReference[r.index] = 1;
                    break;
                case kSetBindingPosition: m.positionCurves[r.index] = curve; break;
                case kSetBindingRotation:
                    // Goes by this clip's own attribute, not the one kept in the set, because one
                    // clip may store Euler angles where another stores a quaternion for the same
                    // rotation.
                    if (binding.attribute == animator::kBindEulerRotation)
                    {
                        m.eulerCurves[r.index] = curve;
                        m.rotationOrders[r.index] = int16_t(binding.customType);
                    }
                    else
                        m.quaternionCurves[r.index] = curve;
                    break;
                case kSetBindingScale: m.scaleCurves[r.index] = curve; break;
                default: break;
            }
            // Uses the state across the whole set, so a curve that is constant in this clip but
            // animated in another still counts. An animated position at curves 0 to 2 gives 3, and
            // a constant scale after it leaves that unchanged.
            if (r.state == kBindingAnimated)
                last = c + n;
            // Advances for each binding, including those that got no slot, to stay in step with
            // the clip's curve numbering.
            c += n;
        }
        // Muscle curves are read by index and not through the maps, so the count must reach past
        // the highest of them. An unused index of -1 adds nothing, as -1 + 1 is 0.
        for (int32_t k = 0; k < kinetra::clip::kClipMuscleIndexCount; ++k)
            last = std::max(last, constant.m_IndexArray[k] + 1);
        return last;
    }

    // The value layout: floats, integers, object references, then transforms by kind; and the index of the
    // gravity weight among the floats.
    void CreateSetValueLayout(kinetra::clip::AnimationSetBindings& set, const SetBindingLists& lists,
        const SetValueCounts& counts, RuntimeBaseAllocator& allocator)
    {
        const uint32_t valueCount = uint32_t(counts.floats + counts.ints + counts.objects) +
            uint32_t(lists.transforms.size());
        set.constant = kinetra::CreateValueArrayConstant(kinetra::kLastType, valueCount, allocator);
        uint32_t v = 0;
        for (size_t i = 0; i < lists.floats.size(); ++i)
            set.constant->m_ValueArray[v++] = kinetra::ValueConstant{lists.floats[i].attribute, kinetra::kFloatType,
                uint32_t(i)};
        for (size_t i = 0; i < lists.ints.size(); ++i)
            set.constant->m_ValueArray[v++] = kinetra::ValueConstant{lists.ints[i].attribute, kinetra::kIntType,
                uint32_t(i)};
        // The offset by the integer count mirrors the numbering in AssignSetValueIndices; the two
        // must change together.
        for (size_t i = 0; i < lists.objects.size(); ++i)
            set.constant->m_ValueArray[v++] = kinetra::ValueConstant{lists.objects[i].attribute, kinetra::kIntType,
                uint32_t(lists.ints.size() + i)};
        // One counter for each transform kind. Subtracting 6 picks the counter, so the three
        // transform types must be numbered from 6 to 8.
        uint32_t running[3] = {0, 0, 0};
        for (const animator::TransformBinding& t : lists.transforms)
        {
            const uint32_t type = t.kind == animator::kBindPosition ? kinetra::kPositionType
                : t.kind == animator::kBindScale
                ? kinetra::kScaleType
                : kinetra::kQuaternionType;
            // A transform's values share its path hash as ID and are told apart by type.
            set.constant->m_ValueArray[v++] = kinetra::ValueConstant{t.pathHash, type, running[type - 6]++};
        }

        const uint32_t gravity = ComputeCRC32("GravityWeight", 13);
        // Stays -1 when no value carries this ID. The floats were written first, so a match among
        // them is found before any other.
        set.first = -1;
        for (uint32_t i = 0; i < set.constant->m_ValueArray.count; ++i)
            if (set.constant->m_ValueArray[i].m_ID == gravity)
            {
                set.first = int32_t(set.constant->m_ValueArray[i].m_Index);
                break;
            }
    }

    ::AnimationSetBindings* NewSetBindingsResult(const SetBindingLists& lists, kinetra::clip::AnimationSetBindings* set,
        RuntimeBaseAllocator& allocator)
    {
        void* memory = allocator.Allocate(sizeof(::AnimationSetBindings), 8);
        ::AnimationSetBindings* result = new (memory)::AnimationSetBindings();
        // Counts are stored beside the blocks because an empty list is represented by a null
        // pointer.
        result->floatBindingsSize = lists.floats.size();
        result->floatBindings = CopyBlock(lists.floats, allocator);
        result->intBindingsSize = lists.ints.size();
        result->intBindings = CopyBlock(lists.ints, allocator);
        result->pptrBindingsSize = lists.objects.size();
        result->pptrBindings = CopyBlock(lists.objects, allocator);
        result->transformBindingsNonConstantSize = lists.nonConstant;
        result->transformBindingsSize = lists.transforms.size();
        result->transformBindings = CopyBlock(lists.transforms, allocator);
        result->constantCurveValueCount = lists.constantValues.size();
        result->constantCurveValues = CopyBlock(lists.constantValues, allocator);
        // The result takes ownership of the set, which DestroyAnimationSetBindings releases along
        // with it.
        result->animationSet = set;
        return result;
    }
}

AnimationSetBindings* CreateAnimationSetBindings(AnimationClip* const* clips, size_t count,
    RuntimeBaseAllocator& allocator)
{
    // The set has one entry per input clip, including those that turn out inactive. If it cannot
    // be created, the function returns null before doing any other work.
    kinetra::clip::AnimationSetBindings* set = kinetra::clip::CreateAnimationSetBindings(uint32_t(count), allocator);
    if (set == nullptr)
        return nullptr;
    set->second = 4;
    static_assert(sizeof(PPtr<Object>) == 4, "object tables hold instance IDs");

    // Parallel to clips; a null element marks a clip that takes no part.
    dynamic_array<const kinetra::clip::ClipMuscleConstant*> constants(count, nullptr, kMemTempAlloc);
    CollectActiveClips(*set, clips, count, constants);
    GenericBindingSet unique(kMemTempAlloc);
    CollectUniqueBindings(clips, count, constants, unique);
    dynamic_array<SortedBinding> sorted(kMemTempAlloc);
    SortSetBindings(unique, sorted);
    const SetValueCounts counts = AssignSetValueIndices(sorted);
    SetBindingLists lists;
    SplitSetBindings(sorted, lists);

    // Per-clip maps from the set's values to the clip's curves.
    for (size_t i = 0; i < count; ++i)
        if (constants[i] != nullptr)
            set->entries[i].totalUsedCurveCount = FillClipCurveMaps(set->entries[i].binding, *clips[i], *constants[i],
                unique, counts, allocator);

    CreateSetValueLayout(*set, lists, counts, allocator);
    return NewSetBindingsResult(lists, set, allocator);
}

AnimationSetBindings* CreateAnimationSetBindings(const PPtr<AnimationClip>* clips, size_t count,
    RuntimeBaseAllocator& allocator)
{
    dynamic_array<AnimationClip*> pointers(count, nullptr, kMemDynamicArray);
    // An ID that does not resolve to an AnimationClip leaves a null pointer, which becomes an
    // inactive entry and does not shift the others.
    for (size_t i = 0; i < count; ++i)
        pointers[i] = dynamic_ludex_cast<AnimationClip>(ResolveInstanceID(clips[i].GetInstanceID()));
    return CreateAnimationSetBindings(pointers.data(), count, allocator);
}

void DestroyAnimationSetBindings(AnimationSetBindings* bindings, RuntimeBaseAllocator& allocator)
{
    if (bindings == nullptr)
        return;
    // The blocks and the set are released through the struct's own fields, so the struct itself
    // has to go last.
    allocator.Deallocate(bindings->floatBindings);
    allocator.Deallocate(bindings->pptrBindings);
    allocator.Deallocate(bindings->intBindings);
    allocator.Deallocate(bindings->transformBindings);
    allocator.Deallocate(bindings->constantCurveValues);
    kinetra::clip::DestroyAnimationSetBindings(bindings->animationSet, allocator);
    allocator.Deallocate(bindings);
}

// Builds a view that shares the pointers of the bindings and copies none of the arrays. It must
// not be used after those bindings are destroyed.
animator::ClipBindingSet GetClipBindingSet(const AnimationSetBindings& bindings)
{
    animator::ClipBindingSet set;
    set.floatBindingCount = uint32_t(bindings.floatBindingsSize);
    set.floatBindings = bindings.floatBindings;
    set.intBindingCount = uint32_t(bindings.intBindingsSize);
    set.intBindings = bindings.intBindings;
    set.objectReferenceBindingCount = uint32_t(bindings.pptrBindingsSize);
    set.objectReferenceBindings = bindings.pptrBindings;
    // The number of animated transforms doubles as the index of the first constant one, thanks to
    // the sort order.
    set.firstConstantTransformBinding = uint32_t(bindings.transformBindingsNonConstantSize);
    set.transformBindingCount = uint32_t(bindings.transformBindingsSize);
    set.transformBindings = bindings.transformBindings;
    set.constantTransformValues = bindings.constantCurveValues;
    set.animationSet = bindings.animationSet;
    return set;
}
