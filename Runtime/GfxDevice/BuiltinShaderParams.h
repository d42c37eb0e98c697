// The values of the built-in shader parameters that every device keeps (in the order of the
// built-in name tables), and the table of built-in per-instance properties of instanced drawing.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/BuiltinShaderParamsNames.h"
#include "Runtime/GfxDevice/ContentVersion.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

// Indices of the built-in vectors the device writes itself.
enum BuiltinShaderVectorParam
{
    kShaderVecLightPosition0 = 8,
    kShaderVecProjectionParams = 38,
    kShaderVecBillboardNormal = 108,
    kShaderVecBillboardTangent = 109,
    kShaderVecBillboardCameraParams = 110,
    kShaderVecStereoEyeIndex = 114,
};

// Indices of the built-in matrices the device writes itself.
enum BuiltinShaderMatrixParam
{
    kShaderMatProj = 0,
    kShaderMatView = 1,
    kShaderMatInvView = 2,
    kShaderMatViewProj = 3,
};

// A default-texture record: three 64-bit words.
struct BuiltinTextureRecord
{
    uint64_t words[3];
};

class BuiltinShaderParamValues
{
public:
    // Every vector and matrix zero except the eight light positions (0, 0, 0, 1); every texture
    // record {0, 1, 0xFFFFFFFF00000000}; not dirty.
    BuiltinShaderParamValues();

    bool IsDirty() const { return m_Dirty; }
    void SetDirty(bool dirty)
    {
        m_Dirty = dirty;
        if (dirty)
            m_Version.Change();
    }
    // Changes with every setter and every writable accessor (a write is assumed).
    uint64_t GetVersion() const { return m_Version.value; }

    const Vector4f& GetVectorParam(int index) const { return m_Vectors[index]; }
    Vector4f& GetWritableVectorParam(int index)
    {
        m_Version.Change();
        return m_Vectors[index];
    }
    const Matrix4x4f& GetMatrixParam(int index) const { return m_Matrices[index]; }
    Matrix4x4f& GetWritableMatrixParam(int index)
    {
        m_Version.Change();
        return m_Matrices[index];
    }
    const BuiltinTextureRecord& GetTextureParam(int index) const { return m_Textures[index]; }
    BuiltinTextureRecord& GetWritableTextureParam(int index)
    {
        m_Version.Change();
        return m_Textures[index];
    }

    // Each setter marks the block dirty.
    void SetVectorParam(int index, const Vector4f& value)
    {
        m_Vectors[index] = value;
        m_Dirty = true;
        m_Version.Change();
    }
    void SetMatrixParam(int index, const Matrix4x4f& value)
    {
        m_Matrices[index] = value;
        m_Dirty = true;
        m_Version.Change();
    }

private:
    ContentVersion m_Version;
    bool m_Dirty;
    Vector4f m_Vectors[kBuiltinVectorCount];
    Matrix4x4f m_Matrices[kBuiltinMatrixCount];
    BuiltinTextureRecord m_Textures[kBuiltinTextureCount];
};

// A built-in per-instance property of instanced drawing. A non-zero group size marks the first of
// that many consecutive records that may be written as one group.
struct BuiltinInstancedProperty
{
    int32_t elementId;
    int32_t arrayId;
    uint16_t components;  // low byte: floats per element; high byte: a flag
    uint8_t groupSize;
    const char* typeName;

    int GetFloatCount() const { return components & 0xFF; }
    int GetFlag() const { return components >> 8; }
};

enum
{
    kBuiltinInstancedPropertyCount = 16,
};

// The sixteen records; their ids are resolved when the device module starts.
const BuiltinInstancedProperty* GetBuiltinInstancedProperties();
// The element and array names of record i.
const char* GetBuiltinInstancedPropertyElementName(int index);
const char* GetBuiltinInstancedPropertyArrayName(int index);
void InitBuiltinInstancedProperties();
