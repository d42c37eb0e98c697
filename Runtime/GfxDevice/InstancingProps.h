// The per-instance properties of instanced drawing and the writing of their values into a
// chunk's constant-buffer memory: instance i's value of a property lives at offset + i * stride
// of its buffer. Built-ins are the sixteen records of BuiltinShaderParams.h; runs of them that lie
// back to back in one buffer are written as one value.
#pragma once

#include <cstddef>
#include <cstdint>

class Matrix4x4f;
class ShaderPropertySheet;
struct Vector4f;

// One per-instance property of a shader; lists of them are sorted by buffer, then offset.
struct InstancedProperty
{
    int32_t nameId;
    uint8_t bufferIndex;
    uint8_t builtinIndex;  // 0..15, or kInstancedOrdinaryProperty
    uint8_t typeBits;      // low 4 bits the data type; 16 vector, 32 matrix, neither scalar
    uint8_t componentCount;
    uint16_t offset;
    uint16_t stride;
};

enum
{
    kInstancedOrdinaryProperty = 255,
    kInstancedDataFloat = 0,
    kInstancedDataHalf = 1,
    kInstancedDataInt = 2,
    kInstancedTypeVector = 16,
    kInstancedTypeMatrix = 32,
};

inline int InstancedDataType(const InstancedProperty& property)
{
    return property.typeBits & 0xF;
}
// 4 bytes for float and int, 2 for half.
uint32_t InstancedElementSize(int dataType);
uint32_t InstancedValueSize(const InstancedProperty& property);

// Bit i for every built-in i that starts a group whose members follow it directly in the list: the
// same buffer, stride and data type, each starting where the previous value ends.
uint32_t ComputeGroupedBuiltinMask(const InstancedProperty* properties, size_t count);
// The floats of built-in i's group, or of the built-in alone when it starts no group.
int InstancedBuiltinGroupFloats(int builtin);
// How many list entries a grouped built-in covers (1 when it is written alone).
int InstancedBuiltinGroupSize(int builtin);

// Built-in values.
void InstancingLODFadeValue(uint16_t fade, int fadeMode, float out[2]);
void InstancingSpriteFlipValue(bool flipX, bool flipY, float out[2]);
// The affine inverse of the world matrix; all zeros when it has none.
void InstancingWorldToObjectValue(const Matrix4x4f& world, Matrix4x4f& out);

// Converts one value of componentCount floats into the destination type (half: rounded to nearest
// even; int: truncated toward zero).
enum InstancedWriteResult
{
    kInstancedWriteDone,
    kInstancedWriteUnhandled,    // a built-in that this type and count do not produce
    kInstancedWriteUnsupported,  // no case for the count at all
};
InstancedWriteResult WriteInstancedValue(void* destination, int dataType, int componentCount, bool builtin,
    const float* value);
// Writes instances [0, count) of a property, componentCount floats each (the group's for a grouped
// built-in) read back to back from values, into its slots of the buffer; an unhandled or unsupported
// property logs its warning by name and leaves the slots as they are.
void WriteInstancedPropertyValues(uint8_t* buffer, const InstancedProperty& property, int componentCount,
    uint32_t count, const float* values, const char* name);
uint16_t InstancingFloatToHalf(float value);

// The values of an explicit instanced draw: the draw's property block, optional coefficient blocks
// (SHAr..SHAb; SHBr..SHC) and occlusion vector shared by every instance, the occlusion channel
// (0..3 to take SHC's fourth float from the block's occlusion array; -1 with an occlusion vector)
// and an optional list of the instances' indices into the block's matrix array.
struct InstancedDrawSource
{
    const ShaderPropertySheet* block = nullptr;
    const Vector4f* coefficientsA = nullptr;  // 3 vectors
    const Vector4f* coefficientsB = nullptr;  // 4 vectors
    const Vector4f* occlusion = nullptr;
    // The LOD fade (x, y) every instance takes; null: the block's arrays.
    const Vector4f* lodFade = nullptr;
    int32_t occlusionChannel = -1;
    const uint32_t* indices = nullptr;
    uint32_t indexCount = 0;
};

// The value of an ordinary property (kind 0 float, 1 vector, 2 matrix) for the block's element:
// the block's element, else the defaults' value, else zeros. Writes 1, 4 or 16 floats.
void InstancingBlockPropertyValue(const ShaderPropertySheet* block, const ShaderPropertySheet* defaults, int32_t nameId,
    int kind, uint32_t element, float* out);

// Writes instances [firstInstance, firstInstance + count) of every property into slots 0..count-1
// of the chunk's buffers, from the draw's block (the block writer). Built-ins 2 and 12 are never
// grouped; 4 and 7 only when the source has that coefficient block.
void WriteInstancesFromBlock(const InstancedProperty* properties, size_t propertyCount, uint32_t groupedBuiltinMask,
    uint8_t* const* bufferData, uint32_t firstInstance, uint32_t count, const ShaderPropertySheet* defaults,
    const InstancedDrawSource& source);
