// Serialized form of keyframes and curves: the key vector, then the wrap modes and rotation order.
#pragma once

#include <type_traits>

#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTraits.h"

namespace curve_transfer_detail
{
    // Gives vectors, quaternions, keyframes and curves one field order for reading, writing and
    // visiting alike, since the transfer object passed in decides what happens to each field. A
    // curve hands over its key vector, a key hands over its time, value, slopes and weights, and a
    // vector value ends in its float components. A reader that offers both ReadCount and
    // ReadDirect bypasses those steps and copies the keys as raw bytes, so key layout and field
    // order must change together.
    constexpr uint32_t kVectorComponentFlags = 0x200000;
    constexpr uint32_t kCurveFieldFlags = 0x1;
}

template<>
struct SerializeTraits<Vector3f>
{
    static const char* GetTypeString() { return "Vector3f"; }
    static constexpr size_t kMinimumStoredSize = 12;

    template<class TransferFunction>
    static void Transfer(Vector3f& v, TransferFunction& transfer)
    {
        using curve_transfer_detail::kVectorComponentFlags;
        transfer.Transfer(v.x, "x", kVectorComponentFlags);
        transfer.Transfer(v.y, "y", kVectorComponentFlags);
        transfer.Transfer(v.z, "z", kVectorComponentFlags);
    }
};

template<>
struct SerializeTraits<Quaternionf>
{
    static const char* GetTypeString() { return "Quaternionf"; }
    static constexpr size_t kMinimumStoredSize = 16;

    template<class TransferFunction>
    static void Transfer(Quaternionf& q, TransferFunction& transfer)
    {
        using curve_transfer_detail::kVectorComponentFlags;
        transfer.Transfer(q.x, "x", kVectorComponentFlags);
        transfer.Transfer(q.y, "y", kVectorComponentFlags);
        transfer.Transfer(q.z, "z", kVectorComponentFlags);
        transfer.Transfer(q.w, "w", kVectorComponentFlags);
    }
};

// A key's memory layout is its streamed layout: 28, 68 or 88 bytes with no padding.
template<class T>
struct SerializeTraits<KeyframeTpl<T>>
{
    static const char* GetTypeString() { return "Keyframe"; }
    // Usable as the stored minimum only while the struct has no padding, which the size assertions
    // below pin down.
    static constexpr size_t kMinimumStoredSize = sizeof(KeyframeTpl<T>);

    template<class TransferFunction>
    static void Transfer(KeyframeTpl<T>& key, TransferFunction& transfer)
    {
        // The calls follow the memory order of the key's members; swapping two would make
        // field-by-field data disagree with the block read in the curve's Transfer.
        transfer.SetVersion(3);
        transfer.Transfer(key.time, "time");
        transfer.Transfer(key.value, "value");
        transfer.Transfer(key.inSlope, "inSlope");
        transfer.Transfer(key.outSlope, "outSlope");
        transfer.Transfer(key.weightedMode, "weightedMode");
        transfer.Transfer(key.inWeight, "inWeight");
        transfer.Transfer(key.outWeight, "outWeight");
    }
};

// Two 4-byte members, time and weightedMode, plus five of type T: 8 + 5 * 4 = 28, 8 + 5 * 12 = 68
// and 8 + 5 * 16 = 88.
static_assert(sizeof(KeyframeTpl<float>) == 28);
static_assert(sizeof(KeyframeTpl<Vector3f>) == 68);
static_assert(sizeof(KeyframeTpl<Quaternionf>) == 88);

template<class T>
template<class TransferFunction>
void AnimationCurveTpl<T>::Transfer(TransferFunction& transfer)
{
    using curve_transfer_detail::kCurveFieldFlags;
    transfer.SetVersion(2);
    if constexpr (TransferFunction::kIsReading && requires(TransferFunction & t, void* p) {
                      t.ReadCount(size_t(1));
                      t.ReadDirect(p, size_t(0));
                  })
    {
        // One block: the count is refused when the bytes left cannot hold that many keys.
        const int32_t count = transfer.ReadCount(sizeof(Keyframe));
        m_Curve.clear();
        m_Curve.resize_initialized(size_t(count));
        // An empty curve has nothing to fill; three float keys ask for 3 * 28 = 84 bytes in one
        // call.
        if (count > 0)
            transfer.ReadDirect(m_Curve.data(), sizeof(Keyframe) * size_t(count));
    }
    else
        transfer.Transfer(m_Curve, "m_Curve", kCurveFieldFlags);
    transfer.Align();
    transfer.Transfer(m_PreInfinity, "m_PreInfinity", kCurveFieldFlags);
    transfer.Transfer(m_PostInfinity, "m_PostInfinity", kCurveFieldFlags);
    transfer.Transfer(m_RotationOrder, "m_RotationOrder", kCurveFieldFlags);
    // Anything cached from the keys held before the load no longer fits the new ones.
    if constexpr (TransferFunction::kIsReading)
        InvalidateCache();
}
