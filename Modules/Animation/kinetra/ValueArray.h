// Value arrays: six typed arrays of animated values (positions, rotations, scales, floats, ints,
// bools) described by a constant; masks of which values are set; per-value blend weights.
#pragma once

#include "Modules/Animation/kinetra/Blob.h"

namespace kinetra
{
    // The numbers are stored as plain integers in ValueConstant::m_Type and are serialized with
    // it, so an existing entry keeps its number and the gaps between them stay. kTriggerType has
    // no array of its own in ValueArray.
    enum ValueType
    {
        kFloatType = 1,
        kIntType = 3,
        kBoolType = 4,
        kPositionType = 6,
        kQuaternionType = 7,
        kScaleType = 8,
        kTriggerType = 9,
        kLastType = 10,
    };

    // One entry of the constant: three 32-bit fields, 12 bytes, as the static_assert below
    // requires.
    struct ValueConstant
    {
        static const char* GetTypeString() { return "ValueConstant"; }
        uint32_t m_ID = 0;
        // Starts as kLastType, which matches none of the typed arrays, so a default-built entry
        // does not pass for a float or a position.
        uint32_t m_Type = kLastType;
        // Not the same number as the result of FindValueIndex: that result is the entry's place in
        // m_ValueArray, while this field is stored inside the entry.
        uint32_t m_Index = 0;

        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // The three calls follow declaration order. A transfer that reads or writes fields in
            // sequence depends on it, so a new field has to take the same place in both lists.
            transfer.Transfer(m_ID, "m_ID");
            transfer.Transfer(m_Type, "m_Type");
            transfer.Transfer(m_Index, "m_Index");
        }
    };

    struct ValueArrayConstant
    {
        static const char* GetTypeString() { return "ValueArrayConstant"; }
        BlobArray<ValueConstant> m_ValueArray;

        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(m_ValueArray, "m_ValueArray");
        }
    };

    // The elements carry no id or type. What element 2 of m_FloatValues means is known only
    // through the ValueArrayConstant that the array was created from, so the two have to be kept
    // together.
    struct ValueArray
    {
        static const char* GetTypeString() { return "ValueArray"; }
        BlobArray<float3> m_PositionValues;
        BlobArray<float4> m_QuaternionValues;
        BlobArray<float3> m_ScaleValues;
        BlobArray<float> m_FloatValues;
        BlobArray<int32_t> m_IntValues;
        BlobArray<bool> m_BoolValues;

        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(m_PositionValues, "m_PositionValues");
            transfer.Transfer(m_QuaternionValues, "m_QuaternionValues");
            transfer.Transfer(m_ScaleValues, "m_ScaleValues");
            transfer.Transfer(m_FloatValues, "m_FloatValues");
            transfer.Transfer(m_IntValues, "m_IntValues");
            transfer.Transfer(m_BoolValues, "m_BoolValues");
            // Bools come last and take one byte apiece, so a count such as 5 can leave the stream
            // between word boundaries; aligning here lets whatever follows start on one.
            transfer.Align();
        }
    };

    // Flags run parallel to the arrays of ValueArray: flag i of m_FloatValues speaks for float i.
    // There is no array for bools, so a mask cannot tell whether a bool value is set.
    struct ValueArrayMask
    {
        BlobArray<bool> m_PositionValues;
        BlobArray<bool> m_QuaternionValues;
        BlobArray<bool> m_ScaleValues;
        BlobArray<bool> m_FloatValues;
        BlobArray<bool> m_IntValues;

        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(m_PositionValues, "m_PositionValues");
            transfer.Transfer(m_QuaternionValues, "m_QuaternionValues");
            transfer.Transfer(m_ScaleValues, "m_ScaleValues");
            transfer.Transfer(m_FloatValues, "m_FloatValues");
            transfer.Transfer(m_IntValues, "m_IntValues");
        }
    };

    // Ints before floats, unlike the mask.
    struct ValueArrayWeight
    {
        BlobArray<float> m_PositionValues;
        BlobArray<float> m_QuaternionValues;
        BlobArray<float> m_ScaleValues;
        // Both this array and the next are BlobArray<float>, so swapping them would still compile
        // and still give 80 bytes; the static_assert cannot catch it. Transfer below uses the same
        // order.
        BlobArray<float> m_IntValues;
        BlobArray<float> m_FloatValues;

        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(m_PositionValues, "m_PositionValues");
            transfer.Transfer(m_QuaternionValues, "m_QuaternionValues");
            transfer.Transfer(m_ScaleValues, "m_ScaleValues");
            transfer.Transfer(m_IntValues, "m_IntValues");
            transfer.Transfer(m_FloatValues, "m_FloatValues");
        }
    };

    // A BlobArray takes 16 bytes whatever its element type: six make the 96 of ValueArray, five
    // make the 80 of the mask and of the weights. Adding or removing an array changes these sums.
    static_assert(sizeof(ValueConstant) == 12 && sizeof(ValueArray) == 96 && sizeof(ValueArrayMask) == 80 &&
            sizeof(ValueArrayWeight) == 80,
        "value array layouts");

    // Constants.
    ValueArrayConstant* CreateValueArrayConstant(uint32_t type, uint32_t count, RuntimeBaseAllocator& allocator);
    // The count is passed apart from the source constant. The result is a separate object from the
    // allocator, to be released with DestroyValueArrayConstant.
    ValueArrayConstant* CopyValueArrayConstant(const ValueArrayConstant* constant, uint32_t count,
        RuntimeBaseAllocator& allocator);
    // The constant holds no reference to its allocator, so the caller has to pass the one it was
    // created with. The other Destroy functions here follow the same rule.
    void DestroyValueArrayConstant(ValueArrayConstant* constant, RuntimeBaseAllocator& allocator);
    // Index of the first entry with the id; -1 when none or the constant is null.
    int32_t FindValueIndex(const ValueArrayConstant* constant, uint32_t id);

    // One block: positions (0,0,0,0), rotations identity, scales (1,1,1,0), the rest zero.
    ValueArray* CreateValueArray(const ValueArrayConstant* constant, RuntimeBaseAllocator& allocator);
    // Only the float entries, all zero.
    ValueArray* CreateFloatValueArray(const ValueArrayConstant* constant, RuntimeBaseAllocator& allocator);
    void DestroyValueArray(ValueArray* values, RuntimeBaseAllocator& allocator);

    // Build the mask and the weights from the same constant as the values they go with, since the
    // functions below pair them by element index.
    ValueArrayMask* CreateValueArrayMask(const ValueArrayConstant* constant, RuntimeBaseAllocator& allocator);
    void DestroyValueArrayMask(ValueArrayMask* mask, RuntimeBaseAllocator& allocator);

    ValueArrayWeight* CreateValueArrayWeight(const ValueArrayConstant* constant, RuntimeBaseAllocator& allocator);
    void DestroyValueArrayWeight(ValueArrayWeight* weights, RuntimeBaseAllocator& allocator);
    // Weights build up over the accumulate calls, so clear them before a new blend starts;
    // otherwise the totals of the previous blend carry over.
    void ClearValueArrayWeight(ValueArrayWeight& weights);

    // Masks.
    void SetValueArrayMask(ValueArrayMask& mask, bool value);
    inline void ClearValueArrayMask(ValueArrayMask& mask)
    {
        SetValueArrayMask(mask, false);
    }
    void SetFloatMask(ValueArrayMask& mask, bool value);
    inline void ClearFloatMask(ValueArrayMask& mask)
    {
        SetFloatMask(mask, false);
    }
    void CopyValueArrayMask(const ValueArrayMask& source, ValueArrayMask& destination);
    void CopyFloatMask(const ValueArrayMask& source, ValueArrayMask& destination);
    // The destination is both operand and result. With source 1,1,0 and destination 1,0,0, Or
    // leaves 1,1,0 and And leaves 1,0,0.
    void OrValueArrayMask(const ValueArrayMask& source, ValueArrayMask& destination);
    void OrFloatMask(const ValueArrayMask& source, ValueArrayMask& destination);
    void AndValueArrayMask(const ValueArrayMask& source, ValueArrayMask& destination);
    void InvertValueArrayMask(ValueArrayMask& mask);
    void ClearTransformMask(int32_t position, int32_t rotation, int32_t scale, ValueArrayMask& mask);
    // The three numbers index the position, rotation and scale arrays separately; they are not
    // entry numbers of the constant. Position 4 may belong with rotation 2.
    void SetTransformMask(int32_t position, int32_t rotation, int32_t scale, ValueArrayMask& mask, bool value);
    void CopyTransformMask(int32_t position, int32_t rotation, int32_t scale, const ValueArrayMask& source,
        ValueArrayMask& destination);

    // Copies.
    void ValueArrayCopy(const ValueArray& source, ValueArray& destination);
    void FloatValueArrayCopy(const ValueArray& source, ValueArray& destination);
    // The mask has no bool flags, so it cannot select single bools the way it does for the other
    // five types.
    void ValueArrayCopyMasked(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask);
    void FloatValueArrayCopyMasked(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask);
    void CopyTransformValues(int32_t position, int32_t rotation, int32_t scale, const ValueArray& source,
        ValueArray& destination);
    // map[i] is the source entry of destination entry i, or -1; entries of differing types are skipped.
    void ValueArrayCopyByIndex(const ValueArrayConstant& sourceConstant, const ValueArray& source,
        const ValueArrayConstant& destinationConstant, ValueArray& destination, const int32_t* map);
    // map[i] is the destination entry of source entry i, or -1.
    void ValueArrayReverseCopyByIndex(const ValueArrayConstant& sourceConstant, const ValueArray& source,
        const ValueArrayConstant& destinationConstant, ValueArray& destination, const int32_t* map);

    // Blending.
    void ValueArrayAccumulate(const ValueArray& source, const ValueArrayMask& sourceMask, ValueArray& accumulator,
        ValueArrayMask& accumulatorMask, ValueArrayWeight& weights, float w);
    // Closes a blend: it reads the mask and weights that ValueArrayAccumulate has written and
    // changes the accumulated values in place, so it runs once, after the last accumulate. The
    // defaults come as a pointer, unlike the other inputs.
    void ValueArrayBlendEnd(const ValueArray* defaults, const ValueArrayMask& mask, const ValueArrayWeight& weights,
        ValueArray& values);
    // Base and layer stay unchanged; the result goes to output and its flags to outputMask. The
    // additive flag chooses between adding the layer and blending towards it.
    void ValueArrayLayerBlend(const ValueArray& base, const ValueArray& layer, const ValueArrayMask& layerMask,
        bool additive, ValueArray& output, ValueArrayMask& outputMask, float w);
    // Works in place: values holds the pose on entry and its difference from the reference on
    // return. A second call would subtract the reference again.
    void ValueArraySubReference(const ValueArray& reference, const ValueArrayMask& mask, ValueArray& values);
    // The order of a and b matters, as swapping them reverses the difference. The destination is
    // input as well as output, and w scales what is added to it.
    void ValueArrayAddDifference(const ValueArray& a, const ValueArray& b, const ValueArrayMask& mask,
        ValueArray& destination, float w);

    // The float versions take the same parameters as the full ones but work on the float arrays,
    // which suits the arrays made by CreateFloatValueArray, where the other types have no entries.
    void FloatValueArrayAccumulate(const ValueArray& source, const ValueArrayMask& sourceMask, ValueArray& accumulator,
        ValueArrayMask& accumulatorMask, ValueArrayWeight& weights, float w);
    void FloatValueArrayBlendEnd(const ValueArray* defaults, const ValueArrayMask& mask,
        const ValueArrayWeight& weights, ValueArray& values);
    void FloatValueArrayLayerBlend(const ValueArray& base, const ValueArray& layer, const ValueArrayMask& layerMask,
        bool additive, ValueArray& output, ValueArrayMask& outputMask, float w);
    void FloatValueArraySubReference(const ValueArray& reference, const ValueArrayMask& mask, ValueArray& values);
    void FloatValueArrayAddDifference(const ValueArray& a, const ValueArray& b, const ValueArrayMask& mask,
        ValueArray& destination, float w);

    // The same rules on the position, rotation and scale elements named by index (-1 skips).
    void TransformAccumulate(int32_t position, int32_t rotation, int32_t scale, const ValueArray& source,
        const ValueArrayMask& sourceMask, ValueArray& accumulator, ValueArrayMask& accumulatorMask,
        ValueArrayWeight& weights, float w);
    void TransformBlendEnd(int32_t position, int32_t rotation, int32_t scale, const ValueArray* defaults,
        const ValueArrayMask& mask, const ValueArrayWeight& weights, ValueArray& values);
    void TransformLayerBlend(int32_t position, int32_t rotation, int32_t scale, const ValueArray& base,
        const ValueArray& layer, const ValueArrayMask& layerMask, bool additive, ValueArray& output,
        ValueArrayMask& outputMask, float w);
    // Takes the reference as one xform and has no mask, unlike ValueArraySubReference, so a caller
    // that depends on a mask must test it first or pass -1 for the parts to skip.
    void TransformSubReference(int32_t position, int32_t rotation, int32_t scale, const xform& reference,
        ValueArray& values);
    void TransformAddDifference(int32_t position, int32_t rotation, int32_t scale, const xform& a, const xform& b,
        ValueArray& destination, float w);

    // Quaternion helpers of the kernels: (x, y, z, w), Hamilton product.
    float4 QuatMul(const float4& a, const float4& b);
    // Negates x, y and z and keeps w, which for a unit quaternion is the inverse: (0, 0, 0.6, 0.8)
    // gives (0, 0, -0.6, 0.8), and their product has w = 0.64 + 0.36 = 1. QuatMul is not
    // commutative, so the side on which a conjugate is applied matters.
    float4 QuatConj(const float4& q);
    // Scales to unit length, so (0, 0, 3, 4) with length 5 becomes (0, 0, 0.6, 0.8). Weighted sums
    // of rotations are in general not of unit length, and QuatConj is an inverse only for those
    // that are.
    float4 QuatNormalize(const float4& q);
}
