// The 200 animator curve names (root motion, root, goals, muscles, fingers, translation degrees of
// freedom), in value-index order, and their lookup by the CRC-32 of the attribute text.
#pragma once

#include <cstdint>

namespace kinetra
{
    enum
    {
        kMuscleCurveCount = 200,
    };

    // Builds the name and hash tables; start-up, before any clip loads.
    void InitializeMuscleCurveNames();
    void CleanupMuscleCurveNames();
    // The index whose name's CRC-32 equals the hash, or -1.
    int32_t GetMuscleCurveIndex(uint32_t hash);
    // Null outside the tables' lifetime or for an index out of range.
    const char* GetMuscleCurveName(int32_t index);

    // Fixed names by index; null out of range.
    const char* HumanBoneName(int32_t bone);
    const char* MuscleName(int32_t muscle);
    const char* GetFingerName(int32_t finger);
    const char* GetPhalanxName(int32_t phalanx);
    const char* GetFingerMuscleName(int32_t muscle);
}
