/*
 * The first pass appends the blocks and remembers only where each one starts; the second turns
 * those offsets into pointers, once nothing more is added to the buffer.
 */
#include "Runtime/GfxDevice/ShaderStageParameters.h"

#include "Runtime/GfxDevice/GpuProgramParameters.h"

void PackShaderStageParameters(dynamic_array<uint8_t>& buffer, GpuProgram** outPrograms,
    const GpuProgramParameters** outParameters, const uint8_t** outData, const GpuProgramStageBinding* stages,
    const ShaderPropertySheet* sheet, const ShaderPropertySheet* secondSheet, GpuProgramPatchLists* patches,
    bool* outMissingTexture)
{
    size_t offsets[kShaderTypeCount] = {};
    for (int i = 0; i < kShaderTypeCount; ++i)
    {
        outPrograms[i] = stages[i].program;
        outParameters[i] = stages[i].program != nullptr ? stages[i].parameters : nullptr;
        offsets[i] = buffer.size();
        if (outParameters[i] != nullptr)
        {
            bool missingTexture = false;
            outParameters[i]->PrepareValues(sheet, secondSheet, buffer, 0, patches != nullptr ? &patches[i] : nullptr,
                &missingTexture);
            // The flag is only ever raised, so a caller clears it before the call, and a later
            // stage with all its textures does not undo an earlier miss.
            if (missingTexture && outMissingTexture != nullptr)
                *outMissingTexture = true;
        }
    }
    for (int i = 0; i < kShaderTypeCount; ++i)
        outData[i] = outParameters[i] != nullptr ? buffer.data() + offsets[i] : nullptr;
}
