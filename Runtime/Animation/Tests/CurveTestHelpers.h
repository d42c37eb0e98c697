/*
 * Builds keyframes and curves in one expression for the curve tests; slopes default to flat and
 * both wrap modes to clamp, so a test names just what it exercises.
 */
#pragma once

#include "Runtime/Animation/AnimationCurve.h"

#include <vector>

inline Keyframe Key(float time, float value, float inSlope = 0.0f, float outSlope = 0.0f)
{
    Keyframe k(time, value);
    k.inSlope = inSlope;
    k.outSlope = outSlope;
    return k;
}

inline AnimationCurve MakeCurve(std::vector<Keyframe> keys, int pre = kInternalWrapModeClamp,
    int post = kInternalWrapModeClamp)
{
    AnimationCurve curve;
    curve.SetKeys(keys.data(), static_cast<int>(keys.size()));
    curve.SetPreInfinityInternal(pre);
    curve.SetPostInfinityInternal(post);
    return curve;
}
