// Collects the cubic segments of curves stored as keys and packs them into a compiled clip's key
// stream: frames in ascending time, each holding the new segment of every curve keyed at that time.
// A builder lives while one clip is built.
#pragma once

#include <cstdint>

#include "Modules/Animation/kinetra/ClipMuscle.h"
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

// One segment of one curve slot: the polynomial ((c0 x + c1) x + c2) x + c3 in x = t - time, from
// its time until the slot's next key.
struct StreamedKey
{
    float time;
    uint32_t curveIndex;
    float coeff[4];
};

struct StreamedClipBuilder
{
    dynamic_array<StreamedKey> keys{kMemTempAlloc};
    int32_t curveCount = 0;
};

// keyReserve 0 reserves nothing.
StreamedClipBuilder* CreateStreamedClipBuilder(int32_t curveCount, uint32_t keyReserve);
// Null is accepted.
void DestroyStreamedClipBuilder(StreamedClipBuilder* builder);

// A stepped curve: value i holds from time i until the next time, the first one from minus infinity.
void AddDiscreteCurve(StreamedClipBuilder& builder, uint32_t curveIndex, const float* times, const int32_t* values,
    int32_t count);
// Curves have at least one key. The first value also holds before the first key, the last after the last.
void AddCurve(StreamedClipBuilder& builder, uint32_t curveIndex, const AnimationCurve& curve);
// Components go to slots firstCurveIndex, firstCurveIndex + 1, ... in x, y, z (, w) order.
void AddVector3Curve(StreamedClipBuilder& builder, uint32_t firstCurveIndex, const AnimationCurveTpl<Vector3f>& curve);
void AddQuaternionCurve(StreamedClipBuilder& builder, uint32_t firstCurveIndex,
    const AnimationCurveTpl<Quaternionf>& curve);

// Sorts the keys (time, then slot) and writes the stream into the clip through the allocator.
void BuildStreamedClip(StreamedClipBuilder& builder, kinetra::clip::StreamedClip& streamedClip,
    RuntimeBaseAllocator& allocator);
