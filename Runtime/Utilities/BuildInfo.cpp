/*
 * Hands out the build name as a string literal, valid for the whole run.
 */
#include "Runtime/Utilities/BuildInfo.h"

const char* GetLudexBuildName()
{
    return "Ludex";
}
