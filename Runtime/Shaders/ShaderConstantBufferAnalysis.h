// Checks of a shader's program parameters: the standard instanced per-draw buffer, and whether a
// shader keeps its material values in one per-material buffer and its built-in per-draw values in
// one per-draw buffer, with the binding tables the renderer uses.
#pragma once

#include <cstdint>

#include "Runtime/Shaders/ProgramVariant.h"
#include "Runtime/Utilities/dynamic_array.h"

class Material;
class ShaderLabShader;
struct GpuProgramConstantBuffer;

enum : uint32_t
{
    kPerDrawInstancingObjectToWorld = 1,
    kPerDrawInstancingWorldToObject = 2,
    kPerDrawInstancingPreviousMatrix = 4,
    kPerDrawInstancingPreviousMatrixI = 8,
    kPerDrawInstancingNonStandard = 0x80000000u,
};

// The matrices a "LudexInstancing_PerDraw0" buffer carries (0 for another buffer, the non-standard
// bit for an unknown layout), with its array size.
uint32_t GetPerDrawInstancingLayout(const GpuProgramConstantBuffer& buffer, int32_t& outArraySize);

// The default material the graphics settings' render pipeline asset supplies for the index (0..7)
// through its getter, or null.
Material* GetBuiltinDefaultMaterial(int index);

struct PerMaterialLayoutEntry
{
    int32_t propertyId;
    int32_t kind;  // 0 float, 1 vector, 2 matrix
    int32_t offset;
    int32_t componentCount;
    int32_t byteSize;
    int32_t dataType;
};

struct MaterialTextureRecord
{
    int32_t propertyId;  // -1: empty
    int32_t dimension;
};

struct ShaderConstantBufferInfo
{
    MaterialTextureRecord materialTextures[kMaxMaterialTextureBindings];
    int32_t materialTextureCount = 0;
    dynamic_array<PerMaterialLayoutEntry> perMaterialLayout{kMemShader};
    int32_t perMaterialBufferSize = -1;
    uint32_t perDrawInstancingMask = 0;
    bool batchCompatible = false;

    ShaderConstantBufferInfo() { Reset(); }
    void Reset();
};

// Fills the info and, per subshader, its compatibility code and per-draw layout, and per variant its
// binding tables. Does nothing for a null shader.
void AnalyzeConstantBuffers(ShaderLabShader* shader, ShaderConstantBufferInfo& info);
