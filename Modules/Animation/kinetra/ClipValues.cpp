/*
 * Turns a clip's sampled floats into typed values, and those values into skeleton poses. A binding
 * gives, for each value, the index of its first curve; the same index reads the sample buffer, the
 * delta pairs and the reference pose, so all of them must share one curve order. Sampled values go
 * into value arrays beside a mask that records which entries were written as valid, and the delta
 * functions later use such a mask to pick the entries they fill. An index of -1 means "none"
 * throughout, and what then happens differs: a default value, an untouched entry or an identity
 * transform. Rotations may come from four quaternion curves or three Euler curves, with the
 * quaternion winning.
 */
#include "Modules/Animation/kinetra/ClipValues.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Modules/Animation/kinetra/XformMath.h"

namespace kinetra
{
    namespace clip
    {
        using namespace math;

        namespace
        {
            // sin(2πx) for x turns, from the polynomial over t in [-0.25, 0.25].
            float SineOfTurns(float x)
            {
                // Folds x into a triangle wave that the polynomial can take: x = 0 gives t = 0, x
                // = 0.25 gives t = 0.25 (sine 1), x = 0.5 gives 0 again and x = 0.75 gives -0.25
                // (sine -1). Subtracting the rounded value removes whole turns, so large angles
                // need no separate wrapping.
                const float t = 0.25f - std::fabs(x - 0.25f - std::round(x - 0.25f));
                const float t2 = t * t;
                return t * (6.283185f + t2 * (-41.34166f + t2 * (81.60182f + t2 * (-76.56862f + t2 * 39.657032f))));
            }

            // Same polynomial as the sine, folded without the quarter-turn shift: x = 0 gives t =
            // 0.25 and so 1, x = 0.25 gives 0, x = 0.5 gives t = -0.25 and so -1. The coefficients
            // must stay equal in both functions, or the sine and cosine of one angle drift apart.
            float CosineOfTurns(float x)
            {
                const float t = 0.25f - std::fabs(x - std::round(x));
                const float t2 = t * t;
                return t * (6.283185f + t2 * (-41.34166f + t2 * (81.60182f + t2 * (-76.56862f + t2 * 39.657032f))));
            }

            float3 ReadVector(const float* samples, int32_t i)
            {
                return Float3(samples[i], samples[i + 1], samples[i + 2]);
            }

            // The four components are sampled as separate curves, so their combined length need
            // not be 1 between keys; normalizing here restores a usable rotation. Stored start,
            // stop and reference quaternions go through Quaternion instead and are taken as they
            // are.
            float4 ReadQuaternion(const float* samples, int32_t i)
            {
                const float4 q = Float4(samples[i], samples[i + 1], samples[i + 2], samples[i + 3]);
                return NormalizeGuarded(q);
            }

            // The value of curve i of the delta pairs, or 0 past them.
            float DeltaStart(const ClipMuscleConstant& c, int32_t i)
            {
                // The cast makes a negative index huge (-1 becomes 4294967295), so one comparison
                // rejects both ends of the range.
                return uint32_t(i) < c.m_ValueArrayDelta.count ? c.m_ValueArrayDelta[size_t(i)].m_Start : 0.0f;
            }
            float DeltaStop(const ClipMuscleConstant& c, int32_t i)
            {
                return uint32_t(i) < c.m_ValueArrayDelta.count ? c.m_ValueArrayDelta[size_t(i)].m_Stop : 0.0f;
            }
            float Reference(const ClipMuscleConstant& c, int32_t i)
            {
                return uint32_t(i) < c.m_ValueArrayReferencePose.count ? c.m_ValueArrayReferencePose[size_t(i)] : 0.0f;
            }

            // One value's start, stop and reference components, sized for a quaternion. Shorter
            // values fill the leading elements and leave the rest 0.
            struct DeltaTriple
            {
                float start[4];
                float stop[4];
                float reference[4];
            };

            // count components from curve b: starts, stops, and references (starts without a pose).
            DeltaTriple ReadDelta(const ClipMuscleConstant& c, int32_t b, int count)
            {
                DeltaTriple d{};
                // The fallback to the start value is decided for the whole pose, not per curve: if
                // a reference pose exists but ends before curve b + k, that component reads 0
                // rather than the start.
                const bool hasReference = c.m_ValueArrayReferencePose.count != 0;
                for (int k = 0; k < count; ++k)
                {
                    d.start[k] = DeltaStart(c, b + k);
                    d.stop[k] = DeltaStop(c, b + k);
                    d.reference[k] = hasReference ? Reference(c, b + k) : d.start[k];
                }
                return d;
            }

            float3 Vector(const float* v)
            {
                return Float3(v[0], v[1], v[2]);
            }
            float4 Quaternion(const float* v)
            {
                return Float4(v[0], v[1], v[2], v[3]);
            }

            // Truncation towards zero, clamped to the int range; NaN reads 0.
            int32_t TruncatedInt(float value)
            {
                // Must come before the clamp, because fmin and fmax return the other operand when
                // one is NaN, which would turn NaN into 2147483520.
                if (std::isnan(value))
                    return 0;
                // 2147483520 is the largest float below 2^31. The int maximum itself would round
                // up to 2^31 as a float, and converting that to int32_t is undefined. So 2.9 gives
                // 2, -2.9 gives -2 and 3e9 gives 2147483520.
                return int32_t(std::fmax(std::fmin(value, 2147483520.0f), -2147483648.0f));
            }

            bool Flag(const BlobArray<bool>& flags, uint32_t i)
            {
                return flags[i];
            }

            // T is deduced from both the array and the value, so the two types must match exactly;
            // the masks here are written with bool expressions.
            template<class T>
            void Set(BlobArray<T>& array, uint32_t i, const T& value)
            {
                array[i] = value;
            }

            // Writes each position from its three consecutive samples, or from the defaults when
            // the clip has no curve for it. The mask entry becomes true for a bound value and
            // takes defaultMask otherwise, so the caller chooses whether defaults count as
            // written. The defaults, binding and masks need at least as many entries as values.
            void PositionsFromClip(const ValueArray& defaults, const float* samples, const ClipValueBinding& binding,
                ValueArray& values, ValueArrayMask& mask, bool defaultMask, const ValueArrayMask* readMask)
            {
                for (uint32_t i = 0; i < values.m_PositionValues.count; ++i)
                {
                    // A value that readMask excludes keeps both its old content and its old mask
                    // entry, unlike an unbound value, which is overwritten with the default. A
                    // null readMask excludes nothing.
                    if (readMask != nullptr && !Flag(readMask->m_PositionValues, i))
                        continue;
                    const int32_t curve = binding.positionCurves[i];
                    const bool bound = curve != -1;
                    // Curve 12, for example, reads samples 12, 13 and 14.
                    values.m_PositionValues[i] = bound ? ReadVector(samples, curve) : defaults.m_PositionValues[i];
                    Set(mask.m_PositionValues, i, bound || defaultMask);
                }
            }

            // Picks the source of rotation i: the quaternion curve first, then the Euler curves
            // converted with the rotation order stored for that value. When neither exists, bound
            // is false and the identity is a placeholder that callers replace with their own
            // default.
            float4 RotationFromSamples(const float* samples, const ClipValueBinding& binding, uint32_t i, bool& bound)
            {
                bound = true;
                if (binding.quaternionCurves[i] != -1)
                    return ReadQuaternion(samples, binding.quaternionCurves[i]);
                if (binding.eulerCurves[i] != -1)
                    return EulerToQuaternion(ReadVector(samples, binding.eulerCurves[i]), binding.rotationOrders[i]);
                bound = false;
                return QuatIdentity();
            }

            // Follows the mask and default rules of PositionsFromClip, with the curve choice left
            // to RotationFromSamples.
            void RotationsFromClip(const ValueArray& defaults, const float* samples, const ClipValueBinding& binding,
                ValueArray& values, ValueArrayMask& mask, bool defaultMask, const ValueArrayMask* readMask)
            {
                for (uint32_t i = 0; i < values.m_QuaternionValues.count; ++i)
                {
                    if (readMask != nullptr && !Flag(readMask->m_QuaternionValues, i))
                        continue;
                    bool bound = false;
                    const float4 q = RotationFromSamples(samples, binding, i, bound);
                    values.m_QuaternionValues[i] = bound ? q : defaults.m_QuaternionValues[i];
                    Set(mask.m_QuaternionValues, i, bound || defaultMask);
                }
            }

            // Scales take the same path as positions; an unbound scale takes its default, not 1.
            void ScalesFromClip(const ValueArray& defaults, const float* samples, const ClipValueBinding& binding,
                ValueArray& values, ValueArrayMask& mask, bool defaultMask, const ValueArrayMask* readMask)
            {
                for (uint32_t i = 0; i < values.m_ScaleValues.count; ++i)
                {
                    if (readMask != nullptr && !Flag(readMask->m_ScaleValues, i))
                        continue;
                    const int32_t curve = binding.scaleCurves[i];
                    const bool bound = curve != -1;
                    values.m_ScaleValues[i] = bound ? ReadVector(samples, curve) : defaults.m_ScaleValues[i];
                    Set(mask.m_ScaleValues, i, bound || defaultMask);
                }
            }
        }

        // Allocates the header and then clipCount default-constructed entries, whose curve arrays
        // and clip pointers start null for the caller to fill. Returns null if either allocation
        // fails. With clipCount 0 the entries pointer stays null and the result is still valid.
        // Release the result through DestroyAnimationSetBindings with the same allocator.
        AnimationSetBindings* CreateAnimationSetBindings(uint32_t clipCount, RuntimeBaseAllocator& allocator)
        {
            void* memory = allocator.Allocate(sizeof(AnimationSetBindings), 8);
            if (memory == nullptr)
                return nullptr;
            AnimationSetBindings* bindings = new (memory) AnimationSetBindings();
            if (clipCount > 0)
            {
                void* entries = allocator.Allocate(sizeof(AnimationSetBindingEntry) * clipCount, 8);
                if (entries == nullptr)
                {
                    // The header is already allocated at this point and would leak if the function
                    // just returned.
                    allocator.Deallocate(bindings);
                    return nullptr;
                }
                bindings->entries = static_cast<AnimationSetBindingEntry*>(entries);
                for (uint32_t i = 0; i < clipCount; ++i)
                    new (&bindings->entries[i]) AnimationSetBindingEntry();
                bindings->clipCount = clipCount;
            }
            return bindings;
        }

        void DestroyAnimationSetBindings(AnimationSetBindings* bindings, RuntimeBaseAllocator& allocator)
        {
            if (bindings == nullptr)
                return;
            // The curve arrays are reachable only through the entries, so they are released before
            // the entries themselves.
            for (uint32_t i = 0; i < bindings->clipCount; ++i)
            {
                ClipValueBinding& b = bindings->entries[i].binding;
                // Each entry owns its eight arrays; two entries sharing one would free it twice. A
                // new index array in ClipValueBinding has to be added to this list as well.
                for (int16_t* array : {b.positionCurves, b.quaternionCurves, b.eulerCurves, b.rotationOrders,
                         b.scaleCurves, b.floatCurves, b.intCurves, b.isObjectReference})
                    allocator.Deallocate(array);
            }
            allocator.Deallocate(bindings->entries);
            DestroyValueArrayConstant(bindings->constant, allocator);
            allocator.Deallocate(bindings);
        }

        float4 EulerToQuaternion(const float3& degrees, int32_t order)
        {
            // Degrees become radians, then half angles, then turns, the unit the sine and cosine
            // above take. An x of 90 degrees gives 0.125 turns, so qx is about (0.7071, 0, 0,
            // 0.7071).
            const float kTurnsPerRadian = 0.15915494f;
            const float hx = degrees.x * 0.017453292f * 0.5f * kTurnsPerRadian;
            const float hy = degrees.y * 0.017453292f * 0.5f * kTurnsPerRadian;
            const float hz = degrees.z * 0.017453292f * 0.5f * kTurnsPerRadian;
            const float4 qx = Float4(SineOfTurns(hx), 0, 0, CosineOfTurns(hx));
            const float4 qy = Float4(0, SineOfTurns(hy), 0, CosineOfTurns(hy));
            const float4 qz = Float4(0, 0, SineOfTurns(hz), CosineOfTurns(hz));
            // Each order is a different product of the same three axis quaternions, and since
            // quaternion products do not commute, swapping operands changes the result. Order 0
            // and values outside 1 to 5 use z * y * x.
            switch (order)
            {
                case 1: return QuatProduct(QuatProduct(qy, qz), qx);
                case 2: return QuatProduct(QuatProduct(qx, qz), qy);
                case 3: return QuatProduct(QuatProduct(qz, qx), qy);
                case 4: return QuatProduct(QuatProduct(qy, qx), qz);
                case 5: return QuatProduct(QuatProduct(qx, qy), qz);
                default: return QuatProduct(QuatProduct(qz, qy), qx);
            }
        }

        // Fills the whole value array from one sample buffer, one value type after another. The
        // samples must already hold every curve the binding names. objectStride is the byte
        // distance between records of the object table.
        void ValuesFromClip(const ValueArray& defaults, const float* samples, const ClipValueBinding& binding,
            uint32_t objectStride, ValueArray& values, ValueArrayMask& mask, bool defaultMask,
            const ValueArrayMask* readMask)
        {
            PositionsFromClip(defaults, samples, binding, values, mask, defaultMask, readMask);
            RotationsFromClip(defaults, samples, binding, values, mask, defaultMask, readMask);
            ScalesFromClip(defaults, samples, binding, values, mask, defaultMask, readMask);
            FloatValuesFromClip(defaults, samples, binding, values, mask, defaultMask, readMask);
            // Integers are handled here without consulting readMask: each integer and its mask
            // entry is written on every call.
            for (uint32_t i = 0; i < values.m_IntValues.count; ++i)
            {
                const int32_t curve = binding.intCurves[i];
                if (curve == -1)
                {
                    values.m_IntValues[i] = defaults.m_IntValues[i];
                    Set(mask.m_IntValues, i, defaultMask);
                    continue;
                }
                // Integers arrive as float samples like the other curves and are converted by
                // truncation, so 3.99 reads 3.
                const float sample = samples[curve];
                // For an object reference the sample is a table index, not the value. The sign is
                // tested before truncation, since -0.5 would otherwise truncate to 0 and pick the
                // first record. NaN also fails the test and becomes -1.
                if (binding.isObjectReference[i] != 0)
                {
                    // An index the table does not hold reads no object.
                    const int32_t n = sample >= 0.0f ? TruncatedInt(sample) : -1;
                    // Stays 0 when there is no table or the index is outside it.
                    int32_t object = 0;
                    // The value is the first four bytes of record n: index 3 with a stride of 8
                    // reads at byte 24. The offset is in bytes, hence the cast from the int32_t
                    // pointer, while objectCount is in records. The widening to size_t comes
                    // before the multiplication, and memcpy puts no alignment demand on the
                    // stride.
                    if (binding.objectTable != nullptr && n >= 0 && uint32_t(n) < binding.objectCount)
                        std::memcpy(&object,
                            reinterpret_cast<const uint8_t*>(binding.objectTable) + size_t(n) * objectStride, 4);
                    values.m_IntValues[i] = object;
                }
                else
                    values.m_IntValues[i] = TruncatedInt(sample);
                // A bound integer is marked as written even when its object lookup gave 0.
                Set(mask.m_IntValues, i, true);
            }
        }

        // The float step of ValuesFromClip, also callable alone when just the float values need
        // refreshing. It leaves the other value types and their masks untouched.
        void FloatValuesFromClip(const ValueArray& defaults, const float* samples, const ClipValueBinding& binding,
            ValueArray& values, ValueArrayMask& mask, bool defaultMask, const ValueArrayMask* readMask)
        {
            for (uint32_t i = 0; i < values.m_FloatValues.count; ++i)
            {
                if (readMask != nullptr && !Flag(readMask->m_FloatValues, i))
                    continue;
                const int32_t curve = binding.floatCurves[i];
                const bool bound = curve != -1;
                values.m_FloatValues[i] = bound ? samples[curve] : defaults.m_FloatValues[i];
                Set(mask.m_FloatValues, i, bound || defaultMask);
            }
        }

        // Does the work of ValuesFromClip for a single node's transform. The three arguments are
        // indices into the value arrays, not curve indices, and -1 skips that part, leaving its
        // value and mask as they were. A part with an index but no curve still gets its default.
        void TransformValuesFromClip(int32_t position, int32_t rotation, int32_t scale, const ValueArray& defaults,
            const float* samples, const ClipValueBinding& binding, ValueArray& values, ValueArrayMask& mask,
            bool defaultMask)
        {
            if (position != -1)
            {
                const uint32_t i = uint32_t(position);
                const int32_t curve = binding.positionCurves[i];
                values.m_PositionValues[i] = curve != -1 ? ReadVector(samples, curve) : defaults.m_PositionValues[i];
                Set(mask.m_PositionValues, i, curve != -1 || defaultMask);
            }
            if (rotation != -1)
            {
                const uint32_t i = uint32_t(rotation);
                bool bound = false;
                const float4 q = RotationFromSamples(samples, binding, i, bound);
                values.m_QuaternionValues[i] = bound ? q : defaults.m_QuaternionValues[i];
                Set(mask.m_QuaternionValues, i, bound || defaultMask);
            }
            if (scale != -1)
            {
                const uint32_t i = uint32_t(scale);
                const int32_t curve = binding.scaleCurves[i];
                values.m_ScaleValues[i] = curve != -1 ? ReadVector(samples, curve) : defaults.m_ScaleValues[i];
                Set(mask.m_ScaleValues, i, curve != -1 || defaultMask);
            }
        }

        // Fills start, stop and reference for the values that the mask selects and the clip
        // animates. Other entries keep what the caller put there, so the arrays should be
        // initialized first if they are all read afterwards. The loops run to the sizes in start;
        // the other arrays must be at least as large. Integer values are not touched.
        void ClipDeltaValues(const ClipMuscleConstant& constant, const ClipValueBinding& binding,
            const ValueArrayMask& mask, ValueArray& start, ValueArray& stop, ValueArray& reference)
        {
            for (uint32_t i = 0; i < start.m_PositionValues.count; ++i)
            {
                const int32_t curve = binding.positionCurves[i];
                if (!Flag(mask.m_PositionValues, i) || curve == -1)
                    continue;
                const DeltaTriple d = ReadDelta(constant, curve, 3);
                start.m_PositionValues[i] = Vector(d.start);
                stop.m_PositionValues[i] = Vector(d.stop);
                reference.m_PositionValues[i] = Vector(d.reference);
            }
            for (uint32_t i = 0; i < start.m_QuaternionValues.count; ++i)
            {
                if (!Flag(mask.m_QuaternionValues, i))
                    continue;
                // Same precedence as RotationFromSamples, so the deltas and the sampled rotation
                // come from the same curves.
                if (binding.quaternionCurves[i] != -1)
                {
                    const DeltaTriple d = ReadDelta(constant, binding.quaternionCurves[i], 4);
                    start.m_QuaternionValues[i] = Quaternion(d.start);
                    stop.m_QuaternionValues[i] = Quaternion(d.stop);
                    reference.m_QuaternionValues[i] = Quaternion(d.reference);
                }
                else if (binding.eulerCurves[i] != -1)
                {
                    // The stored deltas are three angles in degrees, so start, stop and reference
                    // are each converted with the value's own order. The conversion has to follow
                    // ReadDelta, whose range check and reference fallback work on raw curve
                    // components.
                    const DeltaTriple d = ReadDelta(constant, binding.eulerCurves[i], 3);
                    const int32_t order = binding.rotationOrders[i];
                    start.m_QuaternionValues[i] = EulerToQuaternion(Vector(d.start), order);
                    stop.m_QuaternionValues[i] = EulerToQuaternion(Vector(d.stop), order);
                    reference.m_QuaternionValues[i] = EulerToQuaternion(Vector(d.reference), order);
                }
            }
            for (uint32_t i = 0; i < start.m_ScaleValues.count; ++i)
            {
                const int32_t curve = binding.scaleCurves[i];
                if (!Flag(mask.m_ScaleValues, i) || curve == -1)
                    continue;
                const DeltaTriple d = ReadDelta(constant, curve, 3);
                start.m_ScaleValues[i] = Vector(d.start);
                stop.m_ScaleValues[i] = Vector(d.stop);
                reference.m_ScaleValues[i] = Vector(d.reference);
            }
            FloatClipDeltaValues(constant, binding, mask, start, stop, reference);
        }

        // Float step of ClipDeltaValues, usable alone; one component per value, with the same rule
        // that masked-out or unbound entries stay unchanged.
        void FloatClipDeltaValues(const ClipMuscleConstant& constant, const ClipValueBinding& binding,
            const ValueArrayMask& mask, ValueArray& start, ValueArray& stop, ValueArray& reference)
        {
            for (uint32_t i = 0; i < start.m_FloatValues.count; ++i)
            {
                const int32_t curve = binding.floatCurves[i];
                if (!Flag(mask.m_FloatValues, i) || curve == -1)
                    continue;
                const DeltaTriple d = ReadDelta(constant, curve, 1);
                start.m_FloatValues[i] = d.start[0];
                stop.m_FloatValues[i] = d.stop[0];
                reference.m_FloatValues[i] = d.reference[0];
            }
        }

        // The single-transform form of ClipDeltaValues, writing into transforms instead of value
        // arrays. The arguments are value indices, -1 for none. Parts that are absent, masked out
        // or not animated come back as identity, whereas ClipDeltaValues leaves such entries
        // alone.
        void TransformClipDeltaValues(int32_t position, int32_t rotation, int32_t scale,
            const ClipMuscleConstant& constant, const ClipValueBinding& binding, const ValueArrayMask& mask,
            xform& start, xform& stop, xform& reference)
        {
            const float3 noScale = Float3(1, 1, 1);
            // All three outputs are reset before the conditional parts below, so nothing from the
            // caller's previous contents survives.
            start = stop = reference = xform{Float3(0, 0, 0), QuatIdentity(), noScale};
            start.s.w = stop.s.w = reference.s.w = 1.0f;
            // The -1 test has to come first: it guards both the mask lookup and the curve lookup
            // that follow it in the condition.
            if (position != -1 && Flag(mask.m_PositionValues, uint32_t(position)) &&
                binding.positionCurves[position] != -1)
            {
                const DeltaTriple d = ReadDelta(constant, binding.positionCurves[position], 3);
                start.t = Vector(d.start);
                stop.t = Vector(d.stop);
                reference.t = Vector(d.reference);
            }
            if (rotation != -1 && Flag(mask.m_QuaternionValues, uint32_t(rotation)))
            {
                if (binding.quaternionCurves[rotation] != -1)
                {
                    const DeltaTriple d = ReadDelta(constant, binding.quaternionCurves[rotation], 4);
                    start.q = Quaternion(d.start);
                    stop.q = Quaternion(d.stop);
                    reference.q = Quaternion(d.reference);
                }
                else if (binding.eulerCurves[rotation] != -1)
                {
                    const DeltaTriple d = ReadDelta(constant, binding.eulerCurves[rotation], 3);
                    const int32_t order = binding.rotationOrders[rotation];
                    start.q = EulerToQuaternion(Vector(d.start), order);
                    stop.q = EulerToQuaternion(Vector(d.stop), order);
                    reference.q = EulerToQuaternion(Vector(d.reference), order);
                }
            }
            if (scale != -1 && Flag(mask.m_ScaleValues, uint32_t(scale)) && binding.scaleCurves[scale] != -1)
            {
                const DeltaTriple d = ReadDelta(constant, binding.scaleCurves[scale], 3);
                start.s = Vector(d.start);
                stop.s = Vector(d.stop);
                reference.s = Vector(d.reference);
            }
        }

        // Collects the root node's transform at two sample times together with the clip's start
        // and stop values. previous and current are two sample buffers laid out by the same clip's
        // curves. position and rotation are value indices, and no mask is consulted: the parts are
        // present if the clip has curves for them.
        void GenericRootMotionFromClip(int32_t position, int32_t rotation, const ClipMuscleConstant& constant,
            const float* previous, const float* current, const ClipValueBinding& binding, GenericRootMotion& out)
        {
            // From here on a, b and c are curve indices: position, quaternion and Euler. All may
            // be -1, and with a rotation index of -1 the binding arrays are not read for b and c.
            const int32_t a = position != -1 ? binding.positionCurves[position] : -1;
            const int32_t b = rotation != -1 ? binding.quaternionCurves[rotation] : -1;
            const int32_t c = rotation != -1 ? binding.eulerCurves[rotation] : -1;
            // These flags tell a part that is not animated apart from one whose animated value
            // happens to equal the identity.
            out.hasPosition = a != -1;
            out.hasRotation = b != -1 || c != -1;
            xform* all[4] = {&out.previousX, &out.currentX, &out.stopX, &out.startX};
            // Every transform starts as identity, so a clip with just a position yields identity
            // rotations. Scale is never read from curves here and stays 1.
            for (xform* x : all)
                *x = xform{Float3(0, 0, 0), QuatIdentity(), Float3(1, 1, 1)};
            for (xform* x : all)
                x->s.w = 1.0f;
            if (a != -1)
            {
                const DeltaTriple d = ReadDelta(constant, a, 3);
                out.previousX.t = ReadVector(previous, a);
                out.currentX.t = ReadVector(current, a);
                out.stopX.t = Vector(d.stop);
                out.startX.t = Vector(d.start);
            }
            if (b != -1)
            {
                // The two sampled quaternions are normalized as they are read, while stop and
                // start are used as stored.
                const DeltaTriple d = ReadDelta(constant, b, 4);
                out.previousX.q = ReadQuaternion(previous, b);
                out.currentX.q = ReadQuaternion(current, b);
                out.stopX.q = Quaternion(d.stop);
                out.startX.q = Quaternion(d.start);
            }
            else if (c != -1)
            {
                const DeltaTriple d = ReadDelta(constant, c, 3);
                const int32_t order = binding.rotationOrders[rotation];
                // All four rotations use the same order; mixing orders would make the differences
                // between them meaningless.
                out.previousX.q = EulerToQuaternion(ReadVector(previous, c), order);
                out.currentX.q = EulerToQuaternion(ReadVector(current, c), order);
                out.stopX.q = EulerToQuaternion(Vector(d.stop), order);
                out.startX.q = EulerToQuaternion(Vector(d.start), order);
            }
        }

        // Builds node transforms from the value arrays. Each of the three parts falls back to the
        // default pose on its own, so a node that has just a rotation value keeps its default
        // translation and scale. indices and both poses need an entry for every skeleton node. A
        // null humanNodeMap excludes no node.
        void SkeletonPoseFromValues(const skeleton::Skeleton& skeleton, const skeleton::SkeletonPose& defaultPose,
            const ValueArray& values, const TransformValueIndices* indices, skeleton::SkeletonPose& pose,
            const int32_t* humanNodeMap, bool skipRoot)
        {
            for (uint32_t i = skipRoot ? 1 : 0; i < skeleton.m_NodeCount; ++i)
            {
                // A skipped node's transform in pose is left as it was, not reset to the default,
                // so whatever fills those nodes can run before or after this call.
                if (humanNodeMap != nullptr && humanNodeMap[i] != -1)
                    continue;
                const TransformValueIndices& index = indices[i];
                const xform& fallback = defaultPose.m_NodeX[i];
                xform& x = pose.m_NodeX[i];
                x.t = index.position != -1 ? values.m_PositionValues[size_t(index.position)] : fallback.t;
                x.q = index.rotation != -1 ? values.m_QuaternionValues[size_t(index.rotation)] : fallback.q;
                x.s = index.scale != -1 ? values.m_ScaleValues[size_t(index.scale)] : fallback.s;
            }
        }

        // The reverse of SkeletonPoseFromValues: seeds the value arrays with the default pose
        // through the same index table. Values that no node names are left unchanged, and if two
        // nodes named the same value the later node would win.
        void DefaultPoseToValues(uint32_t nodeCount, const skeleton::SkeletonPose& defaultPose,
            const TransformValueIndices* indices, ValueArray& values)
        {
            for (uint32_t i = 0; i < nodeCount; ++i)
            {
                const TransformValueIndices& index = indices[i];
                const xform& x = defaultPose.m_NodeX[i];
                if (index.position != -1)
                    values.m_PositionValues[size_t(index.position)] = x.t;
                if (index.rotation != -1)
                    values.m_QuaternionValues[size_t(index.rotation)] = x.q;
                if (index.scale != -1)
                    values.m_ScaleValues[size_t(index.scale)] = x.s;
            }
        }

        Clip* CreateClip(RuntimeBaseAllocator& allocator)
        {
            // Stops the build if a change to Clip alters its size, so such a change has to be made
            // knowingly here too.
            static_assert(sizeof(Clip) == 72, "an empty clip is 72 bytes");
            void* memory = allocator.Allocate(sizeof(Clip), 8);
            // Returns null when the allocation fails. The memory comes from the given allocator,
            // so it must go back there and not to delete.
            return memory != nullptr ? new (memory) Clip() : nullptr;
        }
    }
}
