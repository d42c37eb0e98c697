/*
 * Declares the accessor for the build name; callers must not free the result.
 */
#pragma once

const char* GetLudexBuildName();
