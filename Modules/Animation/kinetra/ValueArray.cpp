/*
 * Creates, copies, masks and blends sets of typed animation values, where a flat list of
 * descriptors says which type each value has and where it sits in that type's array. Blending has
 * two stages: the accumulate functions add weighted sources into a sum and note in a mask and a
 * weight array what was touched and by how much, then the matching blend-end function tops the sum
 * up with defaults. The layer functions stack results over a base, and the reference and
 * difference functions make and apply additive values. An accumulation needs its mask cleared
 * first, because a clear flag is what restarts an element.
 */
#include "Modules/Animation/kinetra/ValueArray.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace kinetra
{
    namespace
    {
        struct Counts
        {
            uint32_t positions = 0, quaternions = 0, scales = 0, floats = 0, ints = 0, bools = 0;
        };

        // A null constant gives all zeros, so the creators below build empty arrays from it
        // instead of failing. An entry of a type not listed here is skipped and gets no storage.
        Counts CountValues(const ValueArrayConstant* constant)
        {
            Counts c;
            if (constant == nullptr)
                return c;
            for (const ValueConstant& v : constant->m_ValueArray)
            {
                switch (v.m_Type)
                {
                    case kPositionType: ++c.positions; break;
                    case kQuaternionType: ++c.quaternions; break;
                    case kScaleType: ++c.scales; break;
                    case kFloatType: ++c.floats; break;
                    case kIntType: ++c.ints; break;
                    // Triggers are stored as bools, so both types share the m_BoolValues array and
                    // its indices.
                    case kBoolType:
                    case kTriggerType: ++c.bools; break;
                    default: break;
                }
            }
            return c;
        }

        // Rounds up to the next multiple of alignment, which must be a power of two for the bit
        // mask to work. For 13 and 8: 13 + 7 = 20, and clearing the low three bits leaves 16.
        size_t AlignUp(size_t value, size_t alignment)
        {
            return (value + alignment - 1) & ~(alignment - 1);
        }

        // Carves count elements of T from a block at the cursor and links them (null for 0).
        template<class T>
        void Carve(BlobArray<T>& array, uint32_t count, uint8_t* block, size_t& cursor)
        {
            array.count = count;
            // An empty array takes no space and leaves the cursor alone, so the next array starts
            // where this one would have.
            if (count == 0)
            {
                array.data.Set(nullptr);
                return;
            }
            // This aligns the offset and not the address. The block itself has to be aligned at
            // least as strictly as T for the elements to be aligned.
            cursor = AlignUp(cursor, alignof(T));
            array.data.Set(reinterpret_cast<T*>(block + cursor));
            cursor += sizeof(T) * count;
        }

        float4 Add(const float4& a, const float4& b)
        {
            return float4{a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
        }
        float4 Sub(const float4& a, const float4& b)
        {
            return float4{a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
        }
        float4 Scale(const float4& a, float s)
        {
            return float4{a.x * s, a.y * s, a.z * s, a.w * s};
        }
        float Dot(const float4& a, const float4& b)
        {
            return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
        }
        // q and -q are the same rotation, but adding them cancels out. Flipping q when the dot
        // product is negative puts it on the same side as r, so a sum or blend takes the shorter
        // way. A dot product of exactly zero keeps q as it is.
        float4 Align(const float4& q, const float4& r)
        {
            return Dot(q, r) < 0.0f ? Scale(q, -1.0f) : q;
        }
        // Weakens a rotation by scaling only the vector part and normalizing again. Weight 1 keeps
        // the rotation and smaller weights pull it towards identity. The tangent of the half angle
        // is what scales, not the angle: a 90 degree turn at weight 0.5 becomes about 53 degrees,
        // not 45.
        float4 Scaled(const float4& q, float w)
        {
            return QuatNormalize(float4{w * q.x, w * q.y, w * q.z, q.w});
        }
        // The float3 helpers carry the w lane along with the other three. The zero and the default
        // values in this file have w = 0, so it stays 0 as long as the inputs keep it so.
        float3 Add(const float3& a, const float3& b)
        {
            return float3{a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
        }
        float3 Sub(const float3& a, const float3& b)
        {
            return float3{a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
        }
        float3 Scale(const float3& a, float s)
        {
            return float3{a.x * s, a.y * s, a.z * s, a.w * s};
        }
        float Add(float a, float b)
        {
            return a + b;
        }
        float Sub(float a, float b)
        {
            return a - b;
        }
        float Scale(float a, float s)
        {
            return a * s;
        }
        float3 Zero3()
        {
            return float3{0, 0, 0, 0};
        }
        float4 Zero4()
        {
            return float4{0, 0, 0, 0};
        }

        uint32_t Min(uint32_t a, uint32_t b)
        {
            return a < b ? a : b;
        }

        // Per-element kernels; V is float3 or float, Q float4.
        template<class V>
        void AccumulateLinear(const V& source, V& value, float& weight, bool& flag, float w, const V& zero)
        {
            // A clear flag means that the element holds leftovers from earlier use. The first
            // contribution therefore resets both sum and weight, which saves clearing the value
            // arrays before each blend.
            if (!flag)
            {
                weight = 0.0f;
                value = zero;
                flag = true;
            }
            // The sum is not divided by the weight here. A source 2 at weight 0.25 followed by 4
            // at 0.5 leaves the value 0.5 + 2 = 2.5 and the weight 0.75, and EndLinear deals with
            // the missing 0.25.
            weight += w;
            value = Add(value, Scale(source, w));
        }
        void AccumulateQuat(const float4& source, float4& value, float& weight, bool& flag, float w)
        {
            if (!flag)
            {
                weight = 0.0f;
                value = Zero4();
                flag = true;
            }
            weight += w;
            // On the first contribution value is zero, so the dot product is zero and the source
            // goes in unflipped. It thereby sets the side to which later sources are aligned. The
            // sum is not of unit length until EndQuaternion normalizes it.
            value = Add(value, Scale(Align(source, value), w));
        }

        // Integers cannot be mixed, so the source with the largest weight wins outright. The
        // weight element holds that largest weight and not a sum as in the other kernels. With 5
        // at 0.3, 7 at 0.6 and 9 at 0.6 the result is 7, since a tie keeps the earlier source.
        void AccumulateInt(int32_t source, int32_t& value, float& weight, bool& flag, float w)
        {
            if (!flag)
            {
                // Starting below zero lets a first source of weight 0 still pass the comparison
                // and supply its value, instead of leaving the 0 set here.
                weight = -1.0f;
                value = 0;
                flag = true;
            }
            if (w > weight)
            {
                weight = w;
                value = source;
            }
        }

        // Additive layers add their scaled value to prev, the others move prev towards the layer.
        // With prev 10, layer 20 and w 0.25 that gives 15 when additive and 12.5 when not. From w
        // = 1 on, the layer value is returned as it is, free of rounding and of overshoot.
        template<class V>
        V LayerLinear(const V& prev, const V& layer, bool additive, float w)
        {
            if (additive)
                return Add(prev, Scale(layer, w));
            if (w < 1.0f)
                return Add(prev, Scale(Sub(layer, prev), w));
            return layer;
        }

        float4 LayerQuat(const float4& prev, const float4& layer, bool additive, float w)
        {
            // The weakened layer rotation is multiplied on the right, so it acts in the local
            // frame of prev. SubReferenceQuat builds its differences for this same order; swapping
            // the operands here would break that match.
            if (additive)
                return QuatMul(prev, Scaled(layer, w));
            // A linear blend that is normalized afterwards. The layer is first aligned with prev
            // so that the blend goes the shorter way round.
            if (w < 1.0f)
                return QuatNormalize(Add(prev, Scale(Sub(Align(layer, prev), prev), w)));
            return layer;
        }

        // An index past the end reads as false, so a mask shorter than the values simply leaves
        // the remaining elements out.
        bool Flag(const BlobArray<bool>& flags, uint32_t i)
        {
            return i < flags.count && flags[i];
        }

        // Element-wise kernels over one typed array, so the whole-array, float-only and transform
        // forms share them.
        struct Kernels
        {
            // The mask, the accumulator and the source are checked for range, but am and wt are
            // indexed without a check of their own. They need at least as many elements as a,
            // which holds when all three are created from the same constant. The other accumulate
            // kernels follow the same rule.
            static void AccumulatePosition(const ValueArray& s, const ValueArrayMask& sm, ValueArray& a,
                ValueArrayMask& am, ValueArrayWeight& wt, float w, uint32_t i)
            {
                if (Flag(sm.m_PositionValues, i) && i < a.m_PositionValues.count && i < s.m_PositionValues.count)
                    AccumulateLinear(s.m_PositionValues[i], a.m_PositionValues[i], wt.m_PositionValues[i],
                        am.m_PositionValues[i], w, Zero3());
            }
            static void AccumulateQuaternion(const ValueArray& s, const ValueArrayMask& sm, ValueArray& a,
                ValueArrayMask& am, ValueArrayWeight& wt, float w, uint32_t i)
            {
                if (Flag(sm.m_QuaternionValues, i) && i < a.m_QuaternionValues.count && i < s.m_QuaternionValues.count)
                    AccumulateQuat(s.m_QuaternionValues[i], a.m_QuaternionValues[i], wt.m_QuaternionValues[i],
                        am.m_QuaternionValues[i], w);
            }
            static void AccumulateScale(const ValueArray& s, const ValueArrayMask& sm, ValueArray& a,
                ValueArrayMask& am, ValueArrayWeight& wt, float w, uint32_t i)
            {
                if (Flag(sm.m_ScaleValues, i) && i < a.m_ScaleValues.count && i < s.m_ScaleValues.count)
                    AccumulateLinear(s.m_ScaleValues[i], a.m_ScaleValues[i], wt.m_ScaleValues[i], am.m_ScaleValues[i],
                        w, Zero3());
            }
            static void AccumulateFloat(const ValueArray& s, const ValueArrayMask& sm, ValueArray& a,
                ValueArrayMask& am, ValueArrayWeight& wt, float w, uint32_t i)
            {
                if (Flag(sm.m_FloatValues, i) && i < a.m_FloatValues.count && i < s.m_FloatValues.count)
                    AccumulateLinear(s.m_FloatValues[i], a.m_FloatValues[i], wt.m_FloatValues[i], am.m_FloatValues[i],
                        w, 0.0f);
            }
            static void AccumulateIntValue(const ValueArray& s, const ValueArrayMask& sm, ValueArray& a,
                ValueArrayMask& am, ValueArrayWeight& wt, float w, uint32_t i)
            {
                if (Flag(sm.m_IntValues, i) && i < a.m_IntValues.count && i < s.m_IntValues.count)
                    AccumulateInt(s.m_IntValues[i], a.m_IntValues[i], wt.m_IntValues[i], am.m_IntValues[i], w);
            }

            template<class V>
            static void EndLinear(const BlobArray<V>* defaults, const BlobArray<bool>& mask,
                const BlobArray<float>& weights, BlobArray<V>& values, uint32_t i)
            {
                // An element that was never touched, or whose weights already add up to 1 or more,
                // stays as it is; a sum of weights above 1 is not scaled back. The weight is read
                // last, after the checks on mask and range. Without defaults a partial sum also
                // stays partial.
                if (!Flag(mask, i) || i >= values.count || defaults == nullptr || i >= defaults->count ||
                    weights[i] >= 1.0f)
                    return;
                // Gives the default the share that no source claimed. A sum of 2.5 at weight 0.75
                // with a default of 1 becomes 2.5 + 0.25 = 2.75.
                values[i] = Add(values[i], Scale((*defaults)[i], 1.0f - weights[i]));
            }
            // Differs from the linear case in that missing defaults or a full weight skip only the
            // fill, not the whole function. The sum of weighted quaternions still has to be
            // brought back to unit length to be a rotation.
            static void EndQuaternion(const ValueArray* defaults, const ValueArrayMask& mask,
                const ValueArrayWeight& weights, ValueArray& values, uint32_t i)
            {
                if (!Flag(mask.m_QuaternionValues, i) || i >= values.m_QuaternionValues.count)
                    return;
                float4& value = values.m_QuaternionValues[i];
                if (defaults != nullptr && i < defaults->m_QuaternionValues.count &&
                    weights.m_QuaternionValues[i] < 1.0f)
                    value = Add(value,
                        Scale(Align(defaults->m_QuaternionValues[i], value), 1.0f - weights.m_QuaternionValues[i]));
                value = QuatNormalize(value);
            }

            template<class V>
            static void LayerLinearAt(const BlobArray<V>& base, const BlobArray<V>& layer,
                const BlobArray<bool>& layerMask, bool additive, BlobArray<V>& output, BlobArray<bool>& outputMask,
                float w, uint32_t i)
            {
                if (!Flag(layerMask, i) || i >= output.count || i >= outputMask.count || i >= layer.count)
                    return;
                // If an earlier layer already wrote this element, its result is the starting
                // point; otherwise it is the base value, or the present output if the base has no
                // such element. With base 1, a layer of 3 at 0.5 gives 2, and an additive layer of
                // 1 at full weight on top gives 3.
                const V prev = outputMask[i] ? output[i] : (i < base.count ? base[i] : output[i]);
                output[i] = LayerLinear(prev, layer[i], additive, w);
                // Marks the element as written, so that the next layer builds on this result and
                // not on the base again. The output mask therefore has to be clear before the
                // first layer of a stack.
                outputMask[i] = true;
            }
            static void LayerQuaternionAt(const ValueArray& base, const ValueArray& layer,
                const ValueArrayMask& layerMask, bool additive, ValueArray& output, ValueArrayMask& outputMask, float w,
                uint32_t i)
            {
                if (!Flag(layerMask.m_QuaternionValues, i) || i >= output.m_QuaternionValues.count ||
                    i >= outputMask.m_QuaternionValues.count || i >= layer.m_QuaternionValues.count)
                    return;
                const float4 prev = outputMask.m_QuaternionValues[i]
                    ? output.m_QuaternionValues[i]
                    : (i < base.m_QuaternionValues.count ? base.m_QuaternionValues[i] : output.m_QuaternionValues[i]);
                output.m_QuaternionValues[i] = LayerQuat(prev, layer.m_QuaternionValues[i], additive, w);
                outputMask.m_QuaternionValues[i] = true;
            }
        };
    }

    // The Hamilton product a * b. It is not commutative, so the operand order at the call sites
    // decides in which frame a rotation is applied.
    float4 QuatMul(const float4& a, const float4& b)
    {
        return float4{a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
    }

    // Equals the inverse only for a quaternion of unit length. The reference and difference
    // functions rely on that, so their inputs must be normalized.
    float4 QuatConj(const float4& q)
    {
        return float4{-q.x, -q.y, -q.z, q.w};
    }

    // q must have a length above zero, since its reciprocal is the scale factor.
    float4 QuatNormalize(const float4& q)
    {
        return Scale(q, 1.0f / std::sqrt(Dot(q, q)));
    }

    // ---- Constants

    ValueArrayConstant* CreateValueArrayConstant(uint32_t type, uint32_t count, RuntimeBaseAllocator& allocator)
    {
        ValueArrayConstant* constant = static_cast<ValueArrayConstant*>(
            allocator.Allocate(sizeof(ValueArrayConstant), alignof(ValueArrayConstant)));
        new (constant) ValueArrayConstant();
        CreateBlobArray(constant->m_ValueArray, count, allocator);
        // All entries share one type, so an entry's position in the list is also its index within
        // that type's array.
        for (uint32_t i = 0; i < count; ++i)
            constant->m_ValueArray[i] = ValueConstant{0, type, i};
        return constant;
    }

    // count may differ from the size of the source. A smaller count cuts the list off, and with a
    // larger one the extra entries keep the kLastType placeholder, as all of them do when source
    // is null. Copied entries keep their typed index and are not renumbered.
    ValueArrayConstant* CopyValueArrayConstant(const ValueArrayConstant* source, uint32_t count,
        RuntimeBaseAllocator& allocator)
    {
        ValueArrayConstant* constant = CreateValueArrayConstant(kLastType, count, allocator);
        for (uint32_t i = 0; i < count && source != nullptr && i < source->m_ValueArray.count; ++i)
            constant->m_ValueArray[i] = source->m_ValueArray[i];
        return constant;
    }

    void DestroyValueArrayConstant(ValueArrayConstant* constant, RuntimeBaseAllocator& allocator)
    {
        if (constant == nullptr)
            return;
        // The entries are a separate allocation reached through the record, so they have to go
        // before the record does.
        DestroyBlobArray(constant->m_ValueArray, allocator);
        allocator.Deallocate(constant);
    }

    // Returns the position in the descriptor list, or -1 for a null constant or an unknown id.
    // This is not an index into a typed array: for that, take m_Index and m_Type from the entry
    // found. If an id occurs twice, the first entry wins.
    int32_t FindValueIndex(const ValueArrayConstant* constant, uint32_t id)
    {
        if (constant == nullptr)
            return -1;
        for (uint32_t i = 0; i < constant->m_ValueArray.count; ++i)
            if (constant->m_ValueArray[i].m_ID == id)
                return int32_t(i);
        return -1;
    }

    // ---- Value arrays

    namespace
    {
        ValueArray* CreateValueArrayWithCounts(const Counts& c, RuntimeBaseAllocator& allocator)
        {
            // The sum has no room for gaps between the arrays. That works because they are carved
            // from the largest elements to the smallest: 16-byte vectors, 4-byte numbers, then
            // bools. Two positions, one float and three bools need 32 + 4 + 3 = 39 bytes after the
            // header. An array carved out of this order could need padding and run past the block.
            const size_t size = sizeof(ValueArray) + 16 * size_t(c.positions + c.quaternions + c.scales) +
                4 * size_t(c.floats + c.ints) + c.bools;
            // Header and elements share this one block, which is why DestroyValueArray gets by
            // with a single Deallocate.
            uint8_t* block = static_cast<uint8_t*>(allocator.Allocate(size, 64));
            ValueArray* values = new (block) ValueArray();
            size_t cursor = sizeof(ValueArray);
            Carve(values->m_PositionValues, c.positions, block, cursor);
            Carve(values->m_QuaternionValues, c.quaternions, block, cursor);
            Carve(values->m_ScaleValues, c.scales, block, cursor);
            Carve(values->m_FloatValues, c.floats, block, cursor);
            Carve(values->m_IntValues, c.ints, block, cursor);
            Carve(values->m_BoolValues, c.bools, block, cursor);
            for (float3& p : values->m_PositionValues)
                p = Zero3();
            // Rotations start as identity and scales as 1, because zeros would be an invalid
            // rotation and a collapsed scale. A new array can thus be read as a neutral pose
            // before anything is written.
            for (float4& q : values->m_QuaternionValues)
                q = float4{0, 0, 0, 1};
            for (float3& s : values->m_ScaleValues)
                s = float3{1, 1, 1, 0};
            std::fill(values->m_FloatValues.begin(), values->m_FloatValues.end(), 0.0f);
            std::fill(values->m_IntValues.begin(), values->m_IntValues.end(), 0);
            std::fill(values->m_BoolValues.begin(), values->m_BoolValues.end(), false);
            return values;
        }
    }

    ValueArray* CreateValueArray(const ValueArrayConstant* constant, RuntimeBaseAllocator& allocator)
    {
        return CreateValueArrayWithCounts(CountValues(constant), allocator);
    }

    ValueArray* CreateFloatValueArray(const ValueArrayConstant* constant, RuntimeBaseAllocator& allocator)
    {
        // With the other counts left at zero, only the float array gets storage. The rest are
        // empty, and the range checks in the copy and blend functions pass over them.
        Counts floats;
        floats.floats = CountValues(constant).floats;
        return CreateValueArrayWithCounts(floats, allocator);
    }

    void DestroyValueArray(ValueArray* values, RuntimeBaseAllocator& allocator)
    {
        allocator.Deallocate(values);
    }

    ValueArrayMask* CreateValueArrayMask(const ValueArrayConstant* constant, RuntimeBaseAllocator& allocator)
    {
        const Counts c = CountValues(constant);
        ValueArrayMask* mask = static_cast<ValueArrayMask*>(allocator.Allocate(sizeof(ValueArrayMask), 8));
        new (mask) ValueArrayMask();
        // One byte for each flag, so the number of elements is also the size of the block. Bools
        // and triggers are not counted: a mask has no flags for them, and masked operations cannot
        // select them.
        const size_t total = size_t(c.positions) + c.quaternions + c.scales + c.floats + c.ints;
        uint8_t* block = total != 0 ? static_cast<uint8_t*>(allocator.Allocate(total, 1)) : nullptr;
        size_t cursor = 0;
        Carve(mask->m_PositionValues, c.positions, block, cursor);
        Carve(mask->m_QuaternionValues, c.quaternions, block, cursor);
        Carve(mask->m_ScaleValues, c.scales, block, cursor);
        Carve(mask->m_FloatValues, c.floats, block, cursor);
        Carve(mask->m_IntValues, c.ints, block, cursor);
        // The flags lie back to back without gaps, so one fill of zero bytes sets all five arrays
        // to false.
        if (block != nullptr)
            std::fill(block, block + total, uint8_t(0));
        return mask;
    }

    namespace
    {
        // The first non-empty array starts the element block (the positions may be empty).
        template<class S>
        void* FirstBlock(const S& s)
        {
            // The order has to follow the Carve calls of the mask and weight creators, since only
            // the first array that is not empty begins at the start of the allocation. If all are
            // empty the result is null, matching the block that was never allocated.
            void* first = nullptr;
            auto pick = [&](const auto& array) {
                if (first == nullptr && array.count != 0)
                    first = array.data.Get();
            };
            pick(s.m_PositionValues);
            pick(s.m_QuaternionValues);
            pick(s.m_ScaleValues);
            pick(s.m_FloatValues);
            pick(s.m_IntValues);
            return first;
        }
    }

    void DestroyValueArrayMask(ValueArrayMask* mask, RuntimeBaseAllocator& allocator)
    {
        if (mask == nullptr)
            return;
        // The address of the flag block is read from the header, so this has to happen before the
        // header is released.
        allocator.Deallocate(FirstBlock(*mask));
        allocator.Deallocate(mask);
    }

    ValueArrayWeight* CreateValueArrayWeight(const ValueArrayConstant* constant, RuntimeBaseAllocator& allocator)
    {
        const Counts c = CountValues(constant);
        ValueArrayWeight* weights = static_cast<ValueArrayWeight*>(allocator.Allocate(sizeof(ValueArrayWeight), 8));
        new (weights) ValueArrayWeight();
        // Counts the same five kinds as the mask, so a mask and a weight array built from one
        // constant agree element by element, as the accumulate kernels require.
        const size_t total = size_t(c.positions) + c.quaternions + c.scales + c.floats + c.ints;
        uint8_t* block = total != 0 ? static_cast<uint8_t*>(allocator.Allocate(total * sizeof(float), 4)) : nullptr;
        size_t cursor = 0;
        Carve(weights->m_PositionValues, c.positions, block, cursor);
        Carve(weights->m_QuaternionValues, c.quaternions, block, cursor);
        Carve(weights->m_ScaleValues, c.scales, block, cursor);
        Carve(weights->m_FloatValues, c.floats, block, cursor);
        Carve(weights->m_IntValues, c.ints, block, cursor);
        ClearValueArrayWeight(*weights);
        return weights;
    }

    void DestroyValueArrayWeight(ValueArrayWeight* weights, RuntimeBaseAllocator& allocator)
    {
        if (weights == nullptr)
            return;
        allocator.Deallocate(FirstBlock(*weights));
        allocator.Deallocate(weights);
    }

    void ClearValueArrayWeight(ValueArrayWeight& w)
    {
        for (BlobArray<float>* array :
            {&w.m_PositionValues, &w.m_QuaternionValues, &w.m_ScaleValues, &w.m_IntValues, &w.m_FloatValues})
            std::fill(array->begin(), array->end(), 0.0f);
    }

    // ---- Masks

    namespace
    {
        template<class F>
        void EachMaskArray(ValueArrayMask& m, F f)
        {
            f(m.m_PositionValues);
            f(m.m_QuaternionValues);
            f(m.m_ScaleValues);
            f(m.m_FloatValues);
            f(m.m_IntValues);
        }

        template<class F>
        void EachMaskPair(const ValueArrayMask& s, ValueArrayMask& d, F f)
        {
            f(s.m_PositionValues, d.m_PositionValues);
            f(s.m_QuaternionValues, d.m_QuaternionValues);
            f(s.m_ScaleValues, d.m_ScaleValues);
            f(s.m_FloatValues, d.m_FloatValues);
            f(s.m_IntValues, d.m_IntValues);
        }

        // op receives the destination flag first and the source flag second. Only the common
        // length is combined, so destination flags past the end of the source keep their value.
        template<class Op>
        void CombineFlags(const BlobArray<bool>& s, BlobArray<bool>& d, Op op)
        {
            const uint32_t n = Min(s.count, d.count);
            for (uint32_t i = 0; i < n; ++i)
                d[i] = op(d[i], s[i]);
        }

        void SetFlag(BlobArray<bool>& flags, int32_t index, bool value)
        {
            // A negative index means that the transform lacks this channel, so it is ignored. The
            // sign is tested before the cast to unsigned.
            if (index >= 0 && uint32_t(index) < flags.count)
                flags[index] = value;
        }
    }

    void SetValueArrayMask(ValueArrayMask& mask, bool value)
    {
        EachMaskArray(mask, [&](BlobArray<bool>& a) { std::fill(a.begin(), a.end(), value); });
    }

    void SetFloatMask(ValueArrayMask& mask, bool value)
    {
        std::fill(mask.m_FloatValues.begin(), mask.m_FloatValues.end(), value);
    }

    void CopyValueArrayMask(const ValueArrayMask& source, ValueArrayMask& destination)
    {
        EachMaskPair(source, destination, [](const BlobArray<bool>& s, BlobArray<bool>& d) {
            // The old destination flag is ignored, which turns the combination into a copy that
            // stops at the shorter of the two arrays.
            CombineFlags(s, d, [](bool, bool b) { return b; });
        });
    }

    void CopyFloatMask(const ValueArrayMask& source, ValueArrayMask& destination)
    {
        CombineFlags(source.m_FloatValues, destination.m_FloatValues, [](bool, bool b) { return b; });
    }

    void OrValueArrayMask(const ValueArrayMask& source, ValueArrayMask& destination)
    {
        EachMaskPair(source, destination, [](const BlobArray<bool>& s, BlobArray<bool>& d) {
            CombineFlags(s, d, [](bool a, bool b) { return a || b; });
        });
    }

    void OrFloatMask(const ValueArrayMask& source, ValueArrayMask& destination)
    {
        CombineFlags(source.m_FloatValues, destination.m_FloatValues, [](bool a, bool b) { return a || b; });
    }

    void AndValueArrayMask(const ValueArrayMask& source, ValueArrayMask& destination)
    {
        EachMaskPair(source, destination, [](const BlobArray<bool>& s, BlobArray<bool>& d) {
            // Flags beyond the end of a shorter source are not cleared, because CombineFlags never
            // reaches them. An exact intersection needs masks of equal size.
            CombineFlags(s, d, [](bool a, bool b) { return a && b; });
        });
    }

    void InvertValueArrayMask(ValueArrayMask& mask)
    {
        EachMaskArray(mask, [](BlobArray<bool>& a) {
            for (bool& flag : a)
                flag = !flag;
        });
    }

    void ClearTransformMask(int32_t position, int32_t rotation, int32_t scale, ValueArrayMask& mask)
    {
        SetTransformMask(position, rotation, scale, mask, false);
    }

    void SetTransformMask(int32_t position, int32_t rotation, int32_t scale, ValueArrayMask& mask, bool value)
    {
        SetFlag(mask.m_PositionValues, position, value);
        SetFlag(mask.m_QuaternionValues, rotation, value);
        SetFlag(mask.m_ScaleValues, scale, value);
    }

    void CopyTransformMask(int32_t position, int32_t rotation, int32_t scale, const ValueArrayMask& source,
        ValueArrayMask& destination)
    {
        // A false source flag is copied just like a true one. Only an index that is negative or
        // past the end of the source leaves the destination flag alone; SetFlag then checks the
        // range of the destination.
        if (position >= 0 && uint32_t(position) < source.m_PositionValues.count)
            SetFlag(destination.m_PositionValues, position, source.m_PositionValues[position]);
        if (rotation >= 0 && uint32_t(rotation) < source.m_QuaternionValues.count)
            SetFlag(destination.m_QuaternionValues, rotation, source.m_QuaternionValues[rotation]);
        if (scale >= 0 && uint32_t(scale) < source.m_ScaleValues.count)
            SetFlag(destination.m_ScaleValues, scale, source.m_ScaleValues[scale]);
    }

    // ---- Copies

    namespace
    {
        template<class T>
        void CopyPrefix(const BlobArray<T>& s, BlobArray<T>& d)
        {
            const uint32_t n = Min(s.count, d.count);
            for (uint32_t i = 0; i < n; ++i)
                d[i] = s[i];
        }

        // Elements that are not selected keep their old destination value and are not reset to a
        // default.
        template<class T>
        void CopyMaskedArray(const BlobArray<T>& s, BlobArray<T>& d, const BlobArray<bool>& mask)
        {
            const uint32_t n = Min(s.count, d.count);
            for (uint32_t i = 0; i < n; ++i)
                if (Flag(mask, i))
                    d[i] = s[i];
        }

        template<class T>
        void CopyOne(const BlobArray<T>& s, uint32_t si, BlobArray<T>& d, uint32_t di)
        {
            if (si < s.count && di < d.count)
                d[di] = s[si];
        }

        void CopyEntry(const ValueConstant& sc, const ValueArray& s, const ValueConstant& dc, ValueArray& d)
        {
            // The types have to match exactly. A trigger is not copied into a bool or the other
            // way round, although both live in the same array. Nothing is converted, and the
            // destination keeps its value on a mismatch.
            if (sc.m_Type != dc.m_Type)
                return;
            switch (sc.m_Type)
            {
                // The descriptors supply the typed indices, so the same value may sit at different
                // places in the two arrays. CopyOne skips an index that is out of range on either
                // side.
                case kPositionType: CopyOne(s.m_PositionValues, sc.m_Index, d.m_PositionValues, dc.m_Index); break;
                case kQuaternionType:
                    CopyOne(s.m_QuaternionValues, sc.m_Index, d.m_QuaternionValues, dc.m_Index);
                    break;
                case kScaleType: CopyOne(s.m_ScaleValues, sc.m_Index, d.m_ScaleValues, dc.m_Index); break;
                case kFloatType: CopyOne(s.m_FloatValues, sc.m_Index, d.m_FloatValues, dc.m_Index); break;
                case kIntType: CopyOne(s.m_IntValues, sc.m_Index, d.m_IntValues, dc.m_Index); break;
                case kBoolType:
                case kTriggerType: CopyOne(s.m_BoolValues, sc.m_Index, d.m_BoolValues, dc.m_Index); break;
                default: break;
            }
        }
    }

    void ValueArrayCopy(const ValueArray& s, ValueArray& d)
    {
        CopyPrefix(s.m_PositionValues, d.m_PositionValues);
        CopyPrefix(s.m_QuaternionValues, d.m_QuaternionValues);
        CopyPrefix(s.m_ScaleValues, d.m_ScaleValues);
        CopyPrefix(s.m_FloatValues, d.m_FloatValues);
        CopyPrefix(s.m_IntValues, d.m_IntValues);
        CopyPrefix(s.m_BoolValues, d.m_BoolValues);
    }

    void FloatValueArrayCopy(const ValueArray& s, ValueArray& d)
    {
        CopyPrefix(s.m_FloatValues, d.m_FloatValues);
    }

    // Bools and triggers are left out, since the mask has no flags for them. ValueArrayCopy is the
    // form that includes them.
    void ValueArrayCopyMasked(const ValueArray& s, ValueArray& d, const ValueArrayMask& m)
    {
        CopyMaskedArray(s.m_PositionValues, d.m_PositionValues, m.m_PositionValues);
        CopyMaskedArray(s.m_QuaternionValues, d.m_QuaternionValues, m.m_QuaternionValues);
        CopyMaskedArray(s.m_ScaleValues, d.m_ScaleValues, m.m_ScaleValues);
        CopyMaskedArray(s.m_FloatValues, d.m_FloatValues, m.m_FloatValues);
        CopyMaskedArray(s.m_IntValues, d.m_IntValues, m.m_IntValues);
    }

    void FloatValueArrayCopyMasked(const ValueArray& s, ValueArray& d, const ValueArrayMask& m)
    {
        CopyMaskedArray(s.m_FloatValues, d.m_FloatValues, m.m_FloatValues);
    }

    void CopyTransformValues(int32_t position, int32_t rotation, int32_t scale, const ValueArray& s, ValueArray& d)
    {
        if (position >= 0)
            CopyOne(s.m_PositionValues, uint32_t(position), d.m_PositionValues, uint32_t(position));
        if (rotation >= 0)
            CopyOne(s.m_QuaternionValues, uint32_t(rotation), d.m_QuaternionValues, uint32_t(rotation));
        if (scale >= 0)
            CopyOne(s.m_ScaleValues, uint32_t(scale), d.m_ScaleValues, uint32_t(scale));
    }

    // map has one entry for each destination descriptor, naming the source descriptor to read, or
    // a negative number for none. With map {2, -1}, value 0 takes source value 2 and value 1 stays
    // unchanged.
    void ValueArrayCopyByIndex(const ValueArrayConstant& sc, const ValueArray& s, const ValueArrayConstant& dc,
        ValueArray& d, const int32_t* map)
    {
        for (uint32_t i = 0; i < dc.m_ValueArray.count; ++i)
            if (map[i] >= 0 && uint32_t(map[i]) < sc.m_ValueArray.count)
                CopyEntry(sc.m_ValueArray[map[i]], s, dc.m_ValueArray[i], d);
    }

    // Here map has one entry for each source descriptor and names the destination to write, so a
    // map made for the forward copy can be used to copy back. If two sources name the same
    // destination, the later one wins.
    void ValueArrayReverseCopyByIndex(const ValueArrayConstant& sc, const ValueArray& s, const ValueArrayConstant& dc,
        ValueArray& d, const int32_t* map)
    {
        for (uint32_t i = 0; i < sc.m_ValueArray.count; ++i)
            if (map[i] >= 0 && uint32_t(map[i]) < dc.m_ValueArray.count)
                CopyEntry(sc.m_ValueArray[i], s, dc.m_ValueArray[map[i]], d);
    }

    // ---- Blending

    void FloatValueArrayAccumulate(const ValueArray& s, const ValueArrayMask& sm, ValueArray& a, ValueArrayMask& am,
        ValueArrayWeight& wt, float w)
    {
        for (uint32_t i = 0; i < a.m_FloatValues.count; ++i)
            Kernels::AccumulateFloat(s, sm, a, am, wt, w, i);
    }

    // To be called once for each source, with the same a, am and wt every time, and followed by
    // one ValueArrayBlendEnd. For the integers the order of the sources matters only when weights
    // tie.
    void ValueArrayAccumulate(const ValueArray& s, const ValueArrayMask& sm, ValueArray& a, ValueArrayMask& am,
        ValueArrayWeight& wt, float w)
    {
        for (uint32_t i = 0; i < a.m_PositionValues.count; ++i)
            Kernels::AccumulatePosition(s, sm, a, am, wt, w, i);
        for (uint32_t i = 0; i < a.m_QuaternionValues.count; ++i)
            Kernels::AccumulateQuaternion(s, sm, a, am, wt, w, i);
        for (uint32_t i = 0; i < a.m_ScaleValues.count; ++i)
            Kernels::AccumulateScale(s, sm, a, am, wt, w, i);
        FloatValueArrayAccumulate(s, sm, a, am, wt, w);
        for (uint32_t i = 0; i < a.m_IntValues.count; ++i)
            Kernels::AccumulateIntValue(s, sm, a, am, wt, w, i);
    }

    void FloatValueArrayBlendEnd(const ValueArray* defaults, const ValueArrayMask& mask,
        const ValueArrayWeight& weights, ValueArray& values)
    {
        for (uint32_t i = 0; i < values.m_FloatValues.count; ++i)
            Kernels::EndLinear(defaults ? &defaults->m_FloatValues : nullptr, mask.m_FloatValues, weights.m_FloatValues,
                values.m_FloatValues, i);
    }

    // To be called once after the last source. The weights are not raised to 1 here, so a second
    // call would add the default share again: 2.75 from the example in EndLinear would become 3.0.
    // Integers need no finishing, because one source was taken whole.
    void ValueArrayBlendEnd(const ValueArray* defaults, const ValueArrayMask& mask, const ValueArrayWeight& weights,
        ValueArray& values)
    {
        for (uint32_t i = 0; i < values.m_PositionValues.count; ++i)
            Kernels::EndLinear(defaults ? &defaults->m_PositionValues : nullptr, mask.m_PositionValues,
                weights.m_PositionValues, values.m_PositionValues, i);
        for (uint32_t i = 0; i < values.m_QuaternionValues.count; ++i)
            Kernels::EndQuaternion(defaults, mask, weights, values, i);
        for (uint32_t i = 0; i < values.m_ScaleValues.count; ++i)
            Kernels::EndLinear(defaults ? &defaults->m_ScaleValues : nullptr, mask.m_ScaleValues, weights.m_ScaleValues,
                values.m_ScaleValues, i);
        FloatValueArrayBlendEnd(defaults, mask, weights, values);
    }

    namespace
    {
        // There is no additive argument: an integer of the layer replaces the previous one or
        // leaves it, in additive layers too.
        void LayerInts(const ValueArray& base, const ValueArray& layer, const ValueArrayMask& layerMask,
            ValueArray& output, ValueArrayMask& outputMask, float w)
        {
            for (uint32_t i = 0; i < layer.m_IntValues.count; ++i)
            {
                if (!Flag(layerMask.m_IntValues, i) || i >= output.m_IntValues.count ||
                    i >= outputMask.m_IntValues.count)
                    continue;
                const int32_t prev = outputMask.m_IntValues[i]
                    ? output.m_IntValues[i]
                    : (i < base.m_IntValues.count ? base.m_IntValues[i] : output.m_IntValues[i]);
                // The comparison is strict, so at exactly 0.5 the previous value stays.
                const bool take = w > 0.5f;
                output.m_IntValues[i] = take ? layer.m_IntValues[i] : prev;
                outputMask.m_IntValues[i] = take;
            }
        }
    }

    void FloatValueArrayLayerBlend(const ValueArray& base, const ValueArray& layer, const ValueArrayMask& layerMask,
        bool additive, ValueArray& output, ValueArrayMask& outputMask, float w)
    {
        for (uint32_t i = 0; i < layer.m_FloatValues.count; ++i)
            Kernels::LayerLinearAt(base.m_FloatValues, layer.m_FloatValues, layerMask.m_FloatValues, additive,
                output.m_FloatValues, outputMask.m_FloatValues, w, i);
    }

    // Call it for the layers from bottom to top with the same output and output mask, since each
    // call builds on what the one before wrote. Elements outside layerMask are not filled from
    // base; they keep what output already holds.
    void ValueArrayLayerBlend(const ValueArray& base, const ValueArray& layer, const ValueArrayMask& layerMask,
        bool additive, ValueArray& output, ValueArrayMask& outputMask, float w)
    {
        for (uint32_t i = 0; i < layer.m_PositionValues.count; ++i)
            Kernels::LayerLinearAt(base.m_PositionValues, layer.m_PositionValues, layerMask.m_PositionValues, additive,
                output.m_PositionValues, outputMask.m_PositionValues, w, i);
        for (uint32_t i = 0; i < layer.m_QuaternionValues.count; ++i)
            Kernels::LayerQuaternionAt(base, layer, layerMask, additive, output, outputMask, w, i);
        for (uint32_t i = 0; i < layer.m_ScaleValues.count; ++i)
            Kernels::LayerLinearAt(base.m_ScaleValues, layer.m_ScaleValues, layerMask.m_ScaleValues, additive,
                output.m_ScaleValues, outputMask.m_ScaleValues, w, i);
        FloatValueArrayLayerBlend(base, layer, layerMask, additive, output, outputMask, w);
        LayerInts(base, layer, layerMask, output, outputMask, w);
    }

    namespace
    {
        // Turns values in place into offsets from the reference. Adding such an offset in
        // LayerLinear at weight 1 gives the original back. Unmasked elements stay absolute.
        template<class V>
        void SubReferenceArray(const BlobArray<V>& reference, const BlobArray<bool>& mask, BlobArray<V>& values)
        {
            const uint32_t n = Min(reference.count, values.count);
            for (uint32_t i = 0; i < n; ++i)
                if (Flag(mask, i))
                    values[i] = Sub(values[i], reference[i]);
        }

        template<class V>
        void AddDifferenceArray(const BlobArray<V>& a, const BlobArray<V>& b, const BlobArray<bool>& mask,
            BlobArray<V>& d, float w)
        {
            const uint32_t n = Min(Min(a.count, b.count), d.count);
            // Adds the weighted change from b to a on top of d. With a = 5, b = 3, d = 10 and w =
            // 0.5 the result is 11.
            for (uint32_t i = 0; i < n; ++i)
                if (Flag(mask, i))
                    d[i] = Add(d[i], Scale(Sub(a[i], b[i]), w));
        }

        // Gives the rotation that leads from the reference to the value, in the frame of the
        // reference, so reference * result gives the value again. That is the order in which
        // LayerQuat applies additive rotations.
        float4 SubReferenceQuat(const float4& reference, const float4& value)
        {
            return QuatNormalize(QuatMul(QuatConj(reference), value));
        }

        // Takes the rotation from b to a, weakens it by w and applies it in the local frame of d.
        // With d equal to b and w = 1 the product b * conj(b) * a comes back to a, up to the sign
        // and rounding.
        float4 AddDifferenceQuat(const float4& a, const float4& b, const float4& d, float w)
        {
            return QuatNormalize(QuatMul(d, Scaled(QuatMul(QuatConj(b), a), w)));
        }
    }

    void FloatValueArraySubReference(const ValueArray& reference, const ValueArrayMask& mask, ValueArray& values)
    {
        SubReferenceArray(reference.m_FloatValues, mask.m_FloatValues, values.m_FloatValues);
    }

    // Works in place, so a second call with the same reference would subtract it twice. Integers
    // and bools are not changed, as they have no additive form here.
    void ValueArraySubReference(const ValueArray& reference, const ValueArrayMask& mask, ValueArray& values)
    {
        SubReferenceArray(reference.m_PositionValues, mask.m_PositionValues, values.m_PositionValues);
        SubReferenceArray(reference.m_ScaleValues, mask.m_ScaleValues, values.m_ScaleValues);
        const uint32_t n = Min(reference.m_QuaternionValues.count, values.m_QuaternionValues.count);
        for (uint32_t i = 0; i < n; ++i)
            if (Flag(mask.m_QuaternionValues, i))
                values.m_QuaternionValues[i] = SubReferenceQuat(reference.m_QuaternionValues[i],
                    values.m_QuaternionValues[i]);
        FloatValueArraySubReference(reference, mask, values);
    }

    void FloatValueArrayAddDifference(const ValueArray& a, const ValueArray& b, const ValueArrayMask& mask,
        ValueArray& d, float w)
    {
        AddDifferenceArray(a.m_FloatValues, b.m_FloatValues, mask.m_FloatValues, d.m_FloatValues, w);
    }

    void ValueArrayAddDifference(const ValueArray& a, const ValueArray& b, const ValueArrayMask& mask, ValueArray& d,
        float w)
    {
        AddDifferenceArray(a.m_PositionValues, b.m_PositionValues, mask.m_PositionValues, d.m_PositionValues, w);
        AddDifferenceArray(a.m_ScaleValues, b.m_ScaleValues, mask.m_ScaleValues, d.m_ScaleValues, w);
        // All three arrays are read at the same index, so the shortest one sets the limit.
        const uint32_t n = Min(Min(a.m_QuaternionValues.count, b.m_QuaternionValues.count), d.m_QuaternionValues.count);
        for (uint32_t i = 0; i < n; ++i)
            if (Flag(mask.m_QuaternionValues, i))
                d.m_QuaternionValues[i] = AddDifferenceQuat(a.m_QuaternionValues[i], b.m_QuaternionValues[i],
                    d.m_QuaternionValues[i], w);
        FloatValueArrayAddDifference(a, b, mask, d, w);
    }

    // ---- Transform forms

    void TransformAccumulate(int32_t position, int32_t rotation, int32_t scale, const ValueArray& s,
        const ValueArrayMask& sm, ValueArray& a, ValueArrayMask& am, ValueArrayWeight& wt, float w)
    {
        // A negative index means that the transform has no such channel. Each channel has its own
        // index, because positions, rotations and scales are numbered separately in their arrays.
        if (position >= 0)
            Kernels::AccumulatePosition(s, sm, a, am, wt, w, uint32_t(position));
        if (rotation >= 0)
            Kernels::AccumulateQuaternion(s, sm, a, am, wt, w, uint32_t(rotation));
        if (scale >= 0)
            Kernels::AccumulateScale(s, sm, a, am, wt, w, uint32_t(scale));
    }

    // Finishes only what TransformAccumulate gathered for the same three indices. As with the
    // whole-array form, a second call would add the default share again.
    void TransformBlendEnd(int32_t position, int32_t rotation, int32_t scale, const ValueArray* defaults,
        const ValueArrayMask& mask, const ValueArrayWeight& weights, ValueArray& values)
    {
        if (position >= 0)
            Kernels::EndLinear(defaults ? &defaults->m_PositionValues : nullptr, mask.m_PositionValues,
                weights.m_PositionValues, values.m_PositionValues, uint32_t(position));
        if (rotation >= 0)
            Kernels::EndQuaternion(defaults, mask, weights, values, uint32_t(rotation));
        if (scale >= 0)
            Kernels::EndLinear(defaults ? &defaults->m_ScaleValues : nullptr, mask.m_ScaleValues, weights.m_ScaleValues,
                values.m_ScaleValues, uint32_t(scale));
    }

    // Applies the same stacking rule as ValueArrayLayerBlend to one transform, including the mark
    // in outputMask. One element must not go through both forms for the same layer, or the layer
    // would be applied twice.
    void TransformLayerBlend(int32_t position, int32_t rotation, int32_t scale, const ValueArray& base,
        const ValueArray& layer, const ValueArrayMask& layerMask, bool additive, ValueArray& output,
        ValueArrayMask& outputMask, float w)
    {
        if (position >= 0)
            Kernels::LayerLinearAt(base.m_PositionValues, layer.m_PositionValues, layerMask.m_PositionValues, additive,
                output.m_PositionValues, outputMask.m_PositionValues, w, uint32_t(position));
        if (rotation >= 0)
            Kernels::LayerQuaternionAt(base, layer, layerMask, additive, output, outputMask, w, uint32_t(rotation));
        if (scale >= 0)
            Kernels::LayerLinearAt(base.m_ScaleValues, layer.m_ScaleValues, layerMask.m_ScaleValues, additive,
                output.m_ScaleValues, outputMask.m_ScaleValues, w, uint32_t(scale));
    }

    // The reference is a single transform and there is no mask, so the indices alone decide what
    // is changed. A caller that wants to leave a channel out passes a negative index.
    void TransformSubReference(int32_t position, int32_t rotation, int32_t scale, const xform& reference,
        ValueArray& values)
    {
        if (position >= 0 && uint32_t(position) < values.m_PositionValues.count)
            values.m_PositionValues[position] = Sub(values.m_PositionValues[position], reference.t);
        if (rotation >= 0 && uint32_t(rotation) < values.m_QuaternionValues.count)
            values.m_QuaternionValues[rotation] = SubReferenceQuat(reference.q, values.m_QuaternionValues[rotation]);
        if (scale >= 0 && uint32_t(scale) < values.m_ScaleValues.count)
            values.m_ScaleValues[scale] = Sub(values.m_ScaleValues[scale], reference.s);
    }

    // The same arithmetic as ValueArrayAddDifference, with a and b given as transforms, so only d
    // needs a range check.
    void TransformAddDifference(int32_t position, int32_t rotation, int32_t scale, const xform& a, const xform& b,
        ValueArray& d, float w)
    {
        if (position >= 0 && uint32_t(position) < d.m_PositionValues.count)
            d.m_PositionValues[position] = Add(d.m_PositionValues[position], Scale(Sub(a.t, b.t), w));
        if (rotation >= 0 && uint32_t(rotation) < d.m_QuaternionValues.count)
            d.m_QuaternionValues[rotation] = AddDifferenceQuat(a.q, b.q, d.m_QuaternionValues[rotation], w);
        if (scale >= 0 && uint32_t(scale) < d.m_ScaleValues.count)
            d.m_ScaleValues[scale] = Add(d.m_ScaleValues[scale], Scale(Sub(a.s, b.s), w));
    }
}
