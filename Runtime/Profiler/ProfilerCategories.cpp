/*
 * Keeps one constant table of category names and colours and answers lookups by category number.
 * Both lookups check the number against the table size first and return pointers into the table,
 * so callers must not free them.
 */
#include "Runtime/Profiler/ProfilerCategories.h"

namespace
{
    struct CategoryEntry
    {
        const char* name;
        uint8_t color[4];          // red, green, blue, alpha
        uint8_t reversedColor[4];  // the same bytes in reverse order
    };

// Takes the colour once and writes it in both byte orders: 123, 158, 5, 255 is also stored as 255,
// 5, 158, 123.
#define CATEGORY(name, r, g, b, a) \
    { \
        name, {r, g, b, a}, \
        { \
            a, b, g, r \
        } \
    }
    // Indexed by ProfilerCategory, so the rows must stay in the order of the enum. A row too many
    // does not compile, but a missing one leaves a last entry with a null name.
    const CategoryEntry kCategories[kProfilerCategoryCount] = {
        CATEGORY("Render", 123, 158, 5, 255),
        CATEGORY("Scripts", 52, 136, 167, 255),
        CATEGORY("Managed Jobs", 52, 136, 167, 255),
        CATEGORY("Sporan Jobs", 52, 136, 167, 255),
        CATEGORY("GUI", 122, 123, 30, 255),
        CATEGORY("Physics", 204, 112, 0, 255),
        CATEGORY("Animation", 90, 178, 188, 255),
        CATEGORY("AI", 122, 123, 30, 255),
        CATEGORY("Audio", 80, 160, 93, 255),
        CATEGORY("Audio Job", 113, 66, 183, 255),
        CATEGORY("Audio Update Job", 162, 66, 183, 255),
        CATEGORY("Video", 122, 123, 30, 255),
        CATEGORY("Particles", 122, 123, 30, 255),
        CATEGORY("Gi", 136, 40, 7, 255),
        CATEGORY("Network", 122, 123, 30, 255),
        CATEGORY("Loading", 122, 123, 30, 255),
        CATEGORY("Other", 122, 123, 30, 255),
        CATEGORY("GC", 114, 104, 12, 255),
        CATEGORY("VSync", 197, 162, 6, 255),
        CATEGORY("Overhead", 122, 123, 30, 255),
        CATEGORY("PlayerLoop", 122, 123, 30, 255),
        CATEGORY("Director", 122, 123, 30, 255),
        CATEGORY("VR", 122, 123, 30, 255),
        CATEGORY("NativeMem", 178, 25, 76, 255),
        CATEGORY("Internal", 100, 100, 100, 191),
        CATEGORY("FileIO", 122, 123, 30, 255),
        CATEGORY("UI Layout", 97, 73, 133, 255),
        CATEGORY("UI Render", 97, 73, 133, 255),
        CATEGORY("VFX", 122, 123, 30, 255),
        CATEGORY("Build Interface", 78, 201, 176, 255),
        CATEGORY("Input", 78, 201, 240, 255),
    };
#undef CATEGORY
}

const char* GetProfilerCategoryName(uint16_t category)
{
    // The number is unsigned, so one comparison is enough: 30 (Input) is the last valid one and 31
    // gives null.
    return category < kProfilerCategoryCount ? kCategories[category].name : nullptr;
}

const uint8_t* GetProfilerCategoryColor(uint16_t category)
{
    return category < kProfilerCategoryCount ? kCategories[category].color : nullptr;
}
