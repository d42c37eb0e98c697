/*
 * Parses version texts from left to right with one cursor that each step moves on, and stops at
 * the first error. Comparison goes from major down to patch, the first difference deciding.
 */
#include "Runtime/Utilities/LudexVersion.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
    bool IsDigit(char c)
    {
        return c >= '0' && c <= '9';
    }

    void ReportError(const char* expected, char got)
    {
        LUDEX_LOG_ERROR("Invalid version provided - %s or end of string expected, got %c", expected, got);
    }

    // Reads a run of digits into value. The end of the text gives 0; any other non-digit is an error.
    bool ReadNumber(const char*& p, int32_t& value)
    {
        value = 0;
        if (*p == 0)
            return true;
        if (!IsDigit(*p))
        {
            ReportError("number digit(0 - 9)", *p);
            return false;
        }
        // Unsigned arithmetic wraps on a very long number, where signed overflow would be
        // undefined.
        uint32_t v = 0;
        while (IsDigit(*p))
            v = v * 10u + uint32_t(*p++ - '0');
        value = int32_t(v);
        return true;
    }
}

LudexVersion::LudexVersion(const char* text) : LudexVersion()
{
    if (!text)
        return;
    const char* p = text;
    if (!ReadNumber(p, major))
        return;
    if (*p == 0)
    {
        type = kFinal;
        return;
    }
    // The text may end after any number: "2019.2" leaves revision 0 and becomes final in the
    // switch below. A type letter is accepted only after all three numbers, so "5b3" is reported
    // here.
    int32_t* dotted[2] = {&minor, &revision};
    for (int32_t* field : dotted)
    {
        if (*p == 0)
            break;
        if (*p != '.')
        {
            ReportError("separator (.)", *p);
            return;
        }
        ++p;
        if (!ReadNumber(p, *field))
            return;
    }
    switch (ToLowerASCII(*p))
    {
        case 0: type = kFinal; return;
        case 'a': type = kAlpha; break;
        case 'b': type = kBeta; break;
        case 'f': type = kFinal; break;
        case 'p': type = kPatch; break;
        // An experimental version returns at once and keeps patch 0; the other letters go on to
        // the patch number.
        case 'x': type = kExperimental; return;
        default: ReportError("release type(a|b|f|p|x)", *p); return;
    }
    ++p;
    // For "2019.2.18f1" this reads 1. A missing patch gives 0, and anything after the digits is
    // ignored.
    ReadNumber(p, patch);
}

bool operator<(const LudexVersion& a, const LudexVersion& b)
{
    if (a.major != b.major)
        return a.major < b.major;
    if (a.minor != b.minor)
        return a.minor < b.minor;
    if (a.revision != b.revision)
        return a.revision < b.revision;
    // The enum values set the order: 2019.2.0b5 sorts before 2019.2.0f1 because kBeta is 1 and
    // kFinal is 2.
    if (a.type != b.type)
        return a.type < b.type;
    return a.patch < b.patch;
}

const char* GetBranchText()
{
    return "2019.2/staging";
}
const char* GetVersionText()
{
    return "2019.2.18f1 (bbf64de26e34)";
}
