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
}
