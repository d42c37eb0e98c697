// Packing the constant values of a draw's shader stages into one buffer, as a threadable device's
// SetShadersThreadable takes them.
#pragma once

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Utilities/dynamic_array.h"

struct GpuProgramPatchLists;

// For each of the six stages with a program: its values block from the two sheets (either may be
// null) appended to the buffer, and its program and parameters; then each such stage's data pointer
// into the buffer (which may have moved while it grew). An absent stage's three outputs are null.
// With patch lists (one per stage) each block also notes what a display list call patches. The
// missing-texture flag, when given, is set when a stage binds a texture found in neither sheet.
void PackShaderStageParameters(dynamic_array<uint8_t>& buffer, GpuProgram** outPrograms,
    const GpuProgramParameters** outParameters, const uint8_t** outData, const GpuProgramStageBinding* stages,
    const ShaderPropertySheet* sheet, const ShaderPropertySheet* secondSheet, GpuProgramPatchLists* patches = nullptr,
    bool* outMissingTexture = nullptr);
