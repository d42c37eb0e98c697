// Reflection of a linked GL program into the engine's GPU program parameter block: uniform blocks,
// loose uniforms, built-in matrices, samplers, images, storage blocks and atomic counters.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/opengles/IncludesGLES.h"
#include "Runtime/Utilities/dynamic_array.h"

// The per-draw built-in matrices in the order the draw path writes them.
enum BuiltinPerDrawMatrixGLES
{
    kPerDrawObjectToWorld = 0,
    kPerDrawWorldToObject,
    kPerDrawMatrixV,
    kPerDrawMatrixInvV,
    kPerDrawMatrixP,
    kPerDrawMatrixVP,
    kPerDrawMatrixCountGLES
};

// What the program's variants need of the reflection: where each loose uniform and built-in sits.
struct UniformIndexListsGLES
{
    struct BuiltinGLES
    {
        int32_t location = -1;   // uniform location, or byte offset inside its block
        uint64_t bufferKey = 0;  // block size << 32 | block name id; 0 for a loose uniform
        int32_t uniformIndex = -1;
        uint8_t vectorArray = 0;  // declared as an array of four vec4 columns
    };
    dynamic_array<GLuint> uniforms{kMemGfxDevice};  // GL uniform index of each loose value parameter
    BuiltinGLES builtins[kPerDrawMatrixCountGLES];
    dynamic_array<GLuint> samplers{kMemGfxDevice};
    dynamic_array<int32_t> blockBindings{kMemGfxDevice};  // uniform-buffer binding of each constant buffer
};

namespace GpuProgramParamsGLES
{
    // Fills the block from the linked program and finishes it. Problems are logged and only the
    // offending uniform is left out.
    void FillFromProgram(GLuint program, GpuProgramParameters& parameters, dynamic_array<int32_t>* propertyIDs,
        UniformIndexListsGLES* indexLists, int objectID);
}
