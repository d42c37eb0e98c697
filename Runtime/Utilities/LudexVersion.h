// Engine version numbers: parsing "major.minor.revision<type><patch>" texts and ordering them.
#pragma once

#include <cstdint>

struct LudexVersion
{
    enum Type : int32_t
    {
        kAlpha = 0,
        kBeta = 1,
        kFinal = 2,
        kPatch = 3,
        kExperimental = 4
    };

    int32_t major;
    int32_t minor;
    int32_t revision;
    int32_t type;
    int32_t patch;

    LudexVersion() : major(0), minor(0), revision(0), type(0), patch(0) {}
    // Parses the text; an error is logged and leaves the fields read so far.
    explicit LudexVersion(const char* text);
};

bool operator<(const LudexVersion& a, const LudexVersion& b);

const char* GetBranchText();
const char* GetVersionText();
