/*
 * Supplies the build name as a string literal, which callers must not free.
 */
#include "Runtime/Misc/BuildInfo.h"

const char* GetLudexBuildName()
{
    return "Ludex";
}
