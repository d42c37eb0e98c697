#pragma once

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/GfxDevice/ContentVersion.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <atomic>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The kinds of property a sheet holds, in the order of its ranges.
enum ShaderPropertyType
{
    kShaderPropFloat = 0,
    kShaderPropVector = 1,
    kShaderPropMatrix = 2,
    kShaderPropTexture = 3,
    kShaderPropBuffer = 4,
    kShaderPropInt = 5,
    kShaderPropTypeCount = 6,
};

enum
{
    // Flags of SetFloat and SetVector: the value is a colour given in gamma space.
    kShaderPropFlagGammaColor = 1,
    // Descriptor bits above the offset and the element count.
    kShaderPropDescriptorGamma = 0x40000000,
    kShaderPropDescriptorCompanion = static_cast<int32_t>(0x80000000u),
    kShaderPropMaxArraySize = 1023,
};

// The property ids a texture setter is named by: the texture property, then its scale-offset
// ("_ST"), texel-size ("_TexelSize") and decode ("_HDR") companions; -1 for a companion the caller
// has not resolved (the sheet resolves it from the texture property's name).
struct ShaderTexturePropertyName
{
    ShaderTexturePropertyName(int32_t id) : name(id) {}  // NOLINT(google-explicit-constructor): an id names it
    ShaderTexturePropertyName(int32_t id, int32_t scaleOffset, int32_t texelSize, int32_t decode)
        : name(id), scaleOffsetName(scaleOffset), texelSizeName(texelSize), decodeName(decode)
    {
    }

    int32_t name;
    int32_t scaleOffsetName = -1;
    int32_t texelSizeName = -1;
    int32_t decodeName = -1;
};

// The value of a texture property: the bound texture and its dimension, the dimension the shader
// declares (1: any), the texture's VR usage, 1 for a multisampled binding, the property id of the
// shader's default texture (-1: none) and the indices of the three companion vectors relative to
// the start of the vector range (-1: not resolved yet).
struct ShaderTextureProperty
{
    TextureID textureId = 0;
    int32_t textureDimension = 0;
    int32_t declaredDimension = 1;
    int32_t textureAttribute = 0;
    int32_t textureFlag = 0;
    int32_t defaultTextureName = -1;
    int32_t scaleOffsetIndex = -1;
    int32_t texelSizeIndex = -1;
    int32_t decodeIndex = -1;

    // Writes the texture, its dimension, the attribute and the flag (1 when flag is 1). A texture or
    // dimension that the declared dimension (unless any) does not match logs "Error assigning ..."
    // naming the property, and stays bound.
    void Set(TextureID texture, int dimension, int attribute, int flag, const ShaderTexturePropertyName& property);
    // The device binding at the bind and sampler indices. A binding whose multisampling differs from
    // the sampler's is logged and replaced by the default texture of its dimension, as is a binding
    // without a texture (unlogged).
    void PrepareBinding(int bindIndex, int samplerIndex, bool samplerMultisampled, GfxTextureParam& out) const;
};
static_assert(sizeof(ShaderTextureProperty) == 36, "a texture binding is nine words");

// A shader's declaration of a texture property: the default texture's property id (-1: none) and
// the declared dimension.
struct ShaderTextureDeclaration
{
    int32_t defaultName = -1;
    int32_t dimension = 1;
};

// What a texture binding is made from when no texture object is at hand (made from a texture by
// GetTextureBindingDesc).
struct TextureBindingDesc
{
    TextureID textureID = 0;
    int32_t dimension = 0;
    int32_t vrUsage = 0;
    bool bindTextureMS = false;
    Vector2f texelSize = Vector2f(0.0f, 0.0f);
    float width = 0.0f, height = 0.0f;
    Vector4f decodeValues = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
};

// The value of a buffer property: a compute buffer, or a constant buffer bound at a byte offset
// with a byte size.
struct ShaderPropertyBuffer
{
    uint32_t bufferID;
    int32_t offset;
    int32_t size;
};
static_assert(sizeof(ShaderPropertyBuffer) == 12, "a buffer binding is three words");

// The dimension's name as texture messages give it ("2D", "CUBE", ...).
const char* GetTextureDimensionName(int dimension);

class Texture;

// A set of shader property values. Properties are kept in ranges by kind (floats, vectors,
// matrices, textures, buffers, integers); each entry has an int32 name code (codes above 0x3FFFFFFF
// are built-in properties, index = code with the top two bits cleared) and a descriptor whose low
// 20 bits give the byte offset of its value in the value buffer and whose next 10 bits give the
// element count.
class ShaderPropertySheet
{
public:
    explicit ShaderPropertySheet(MemLabelId label = kMemShader);
    ShaderPropertySheet(MemLabelId label, const ShaderPropertySheet& other);
    ShaderPropertySheet(const ShaderPropertySheet& other);
    ShaderPropertySheet& operator=(const ShaderPropertySheet& other);
    ShaderPropertySheet(ShaderPropertySheet&& other) noexcept;
    ShaderPropertySheet& operator=(ShaderPropertySheet&& other) noexcept;
    virtual ~ShaderPropertySheet() = default;

    // Derived sheets answer whether they carry generated data besides their properties.
    virtual bool HasDynamicProperties() const { return false; }

    static constexpr int32_t BuiltinNameCode(int32_t index)
    {
        return static_cast<int32_t>(0x40000000u | static_cast<uint32_t>(index));
    }
    static constexpr bool IsBuiltinNameCode(int32_t code) { return static_cast<uint32_t>(code) > 0x3FFFFFFFu; }
    static constexpr int32_t BuiltinIndex(int32_t code)
    {
        return static_cast<int32_t>(static_cast<uint32_t>(code) & 0x3FFFFFFFu);
    }
    static constexpr int32_t DataOffsetOf(int32_t descriptor) { return descriptor & 0xFFFFF; }
    static constexpr int ElementCountOf(int32_t descriptor) { return (descriptor >> 20) & 0x3FF; }
    // Bytes one element of the kind takes in the value buffer.
    static size_t GetElementSize(ShaderPropertyType type);

    // The entry of the kind with the name (whatever its count), added with count elements when new
    // (flags: kShaderPropFlagGammaColor marks it a gamma colour); -1 when the value buffer cannot
    // address more.
    int GetOrAddProperty(int32_t nameCode, ShaderPropertyType type, int count, int flags = 0);
    // A new entry at the end of its kind's range, its elements at the end of the value buffer (not
    // initialised); -1 when the value buffer cannot address them.
    int AddNewProperty(int32_t nameCode, ShaderPropertyType type, int count);
    // Room for exactly that many properties, and that many value bytes, when there is less.
    void ReserveProperties(int count);
    void ReserveValueBytes(size_t bytes);

    // Each adds the property or overwrites its value. A float or vector flagged as a gamma colour
    // keeps the flag; in linear colour space such a value is stored converted (x, y, z, never w).
    void SetFloat(int32_t nameCode, float value, int flags = 0);
    void SetVector(int32_t nameCode, const Vector4f& value, int flags = 0);
    // One component (0..3) of a vector; a new vector starts from the default (converted like the
    // value when it is a gamma colour). Alpha is never converted.
    void SetVectorComponent(int32_t nameCode, int component, const Vector4f& defaultValue, int flags, float value);
    void SetMatrix(int32_t nameCode, const Matrix4x4f& value);
    bool IsCompanionAt(int i) const { return (m_OffsetWords[i] & kShaderPropDescriptorCompanion) != 0; }
    void SetInt(int32_t nameCode, int32_t value);
    // count elements of a float, vector or matrix property, capped at 1023 and at the size the
    // property was created with (both warned about); null values zero them. Answers the entry, or
    // -1 for no elements or another kind.
    int SetArray(ShaderPropertyType type, int32_t nameCode, const float* values, int count);
    // A compute buffer (or a constant buffer at a byte offset), stored without checks.
    void SetBuffer(int32_t nameCode, uint32_t bufferID, int32_t offset = 0, int32_t size = 0);
    // A constant buffer binding; refused with a warning when the device cannot bind constant
    // buffers, or cannot bind one at that offset.
    void SetConstantBuffer(int32_t nameCode, uint32_t bufferID, int32_t offset, int32_t size, int flags = 0);

    // Texture properties. A binding added by these setters comes with its three companion vectors
    // ("_ST" (1, 1, 0, 0), "_TexelSize" (1, 1, 1, 1), "_HDR" (1, 1, 0, 0)) unless said otherwise.
    // Both answer the value offset of the binding.
    int GetOrAddTextureProperty(const ShaderTexturePropertyName& name);
    int AddNewTextureProperty(const ShaderTexturePropertyName& name, const ShaderTextureDeclaration* declaration);
    // Binds the texture (none, or a memoryless one: unbinds) with its texel size and decode values;
    // the unscaled form binds its unscaled texture at its data size. The scale-offset stays.
    void SetTexture(const ShaderTexturePropertyName& name, const Texture* texture);
    void SetTextureUnscaled(const ShaderTexturePropertyName& name, const Texture* texture);
    void SetTextureWithScaleOffset(const ShaderTexturePropertyName& name, const Texture* texture, const Vector2f& scale,
        const Vector2f& offset, bool scaled);
    // The scale-offset, with a scale within 1e-6 of (1, 1) stored as (1, 1) and an offset within 1e-6
    // of (0, 0) as (0, 0).
    void SetTextureScaleOffset(const ShaderTexturePropertyName& name, const Vector2f& scale, const Vector2f& offset);
    void SetTextureScaleOffsetComponent(const ShaderTexturePropertyName& name, int component, float value);
    // A raw texture id; a new binding gets no companions.
    void SetTextureWithId(int32_t nameCode, TextureID texture, int dimension, int attribute = 0);
    // A raw 2D texture id with its sizes (texture 0 unbinds).
    void SetTextureWithSize(const ShaderTexturePropertyName& name, TextureID texture, int width, int height,
        float texelWidth, float texelHeight);
    // A binding description (none, or one without a texture, unbinds).
    void SetTextureFromReference(const ShaderTexturePropertyName& name, const TextureBindingDesc* description);
    // Overwrites the whole binding, companion indices included.
    void SetTextureBinding(int32_t nameCode, const ShaderTextureProperty& binding);
    // The binding of the texture property of another sheet with the companions it has resolved.
    void CopyTextureProperty(const ShaderTexturePropertyName& name, const ShaderPropertySheet& source);
    // Unbinds a destroyed texture from every texture property (their dimensions stay).
    void ClearTextureReferences(TextureID texture);
    // Empties the sheet; keepMemory keeps the arrays' storage for reuse.
    void Clear(bool keepMemory = true);

    // The range [begin, end) of the kind's entries.
    int GetRangeBegin(ShaderPropertyType type) const { return type == 0 ? 0 : m_RangeEnd[type - 1]; }
    int GetRangeEnd(ShaderPropertyType type) const { return m_RangeEnd[type]; }
    int GetVectorsBegin() const { return GetRangeBegin(kShaderPropVector); }
    int GetVectorsEnd() const { return GetRangeEnd(kShaderPropVector); }
    // The entry of the kind with the name code; -1 when there is none.
    int Find(ShaderPropertyType type, int32_t nameCode) const;
    // The byte offset of the value of the kind's property with the name code; -1 when there is none.
    int FindProperty(int32_t nameCode, ShaderPropertyType type) const;
    // Whether a property of any kind has the name code.
    bool HasProperty(int32_t nameCode) const;
    int32_t GetNameCode(int i) const { return m_Names[i]; }
    int32_t GetOffsetWord(int i) const { return m_OffsetWords[i]; }
    // The value bytes at the descriptor's offset.
    const void* GetValueData(int32_t offsetWord) const;
    // The value of a float or vector entry, converted back to gamma for a gamma colour in linear
    // colour space.
    float GetFloatAt(int i) const;
    Vector4f GetVectorAt(int i) const;
    int32_t GetIntAt(int i) const;
    // The elements of the matrix property; empty when the sheet has none of that name.
    dynamic_array<Matrix4x4f> GetMatrixArrayCopy(int32_t nameCode) const;
    int GetPropertyCount() const { return m_RangeEnd[kShaderPropTypeCount - 1]; }
    size_t GetValueBytes() const { return m_Values.size() * sizeof(float); }
    size_t GetPropertyCapacity() const { return m_Names.capacity(); }
    size_t GetValueByteCapacity() const { return m_Values.capacity() * sizeof(float); }

    // Hashes names, descriptors and values (XXH32); both are 0 for an empty sheet.
    void ComputeHash();
    uint32_t GetHash() const { return m_Hash; }
    uint32_t GetLayoutHash() const { return m_LayoutHash; }
    // Changes with every change of the sheet; never the same for two different contents (a copy
    // keeps it, a sheet moved from takes a new one).
    uint64_t GetVersion() const { return m_Version.value; }
    // A flag the sheet keeps for its owner (1 when made); copies take it.
    uint8_t GetOwnerFlag() const { return m_OwnerFlag; }
    void SetOwnerFlag(uint8_t flag) { m_OwnerFlag = flag; }

    // The reference count of a sheet shared between threads by reference (the device's
    // SetShaderPropertiesShared): 1 when made, copies start at 1 too. The object holding a sheet it
    // shares this way names itself with SetSharedOwner: the last Release destroys that owner. A sheet
    // without an owner lives as long as whoever holds it, and is never shared by reference.
    typedef void (*SharedOwnerDestroy)(void* owner);
    void SetSharedOwner(void* owner, SharedOwnerDestroy destroy)
    {
        m_SharedOwner = owner;
        m_SharedDestroy = destroy;
    }
    bool IsSharedByReference() const { return m_SharedDestroy != nullptr; }
    void AddRef() const { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release() const;
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

    // The flat form: ranges, names, descriptors, values, hash, layout hash.
    size_t GetSerializedSize() const;
    void WriteToBuffer(uint8_t* buffer) const;
    // Views the arrays in the buffer without copying; the buffer must outlive the sheet's use of
    // them. Refuses (false, sheet left empty) a buffer whose ranges, descriptors or size disagree.
    bool ReadFromBuffer(const uint8_t* buffer, size_t size);
    bool OwnsMemory() const { return m_Names.owns_data() && m_OffsetWords.owns_data() && m_Values.owns_data(); }
    // Copies of the values of texture and buffer entries (the value buffer is only 4-aligned).
    ShaderTextureProperty GetTexture(int i) const;
    ShaderPropertyBuffer GetBuffer(int i) const;

private:
    // Adds properties beside the kind ranges into the same value buffer.
    friend class DynamicPropertySheet;

    // Stores the bytes under the name.
    void SetValue(ShaderPropertyType type, int32_t nameCode, const void* data, size_t size, int count);
    float* ValueAt(int i) { return m_Values.data() + DataOffsetOf(m_OffsetWords[i]) / sizeof(float); }
    void StoreTexture(int i, const ShaderTextureProperty& binding);
    // Writes one companion of the binding at entry i, resolving and adding it first when needed.
    void SetCompanion(int i, int which, const ShaderTexturePropertyName& name, const Vector4f& value);
    void BindTexture(const ShaderTexturePropertyName& name, const Texture* texture, bool scaled);
    void Unbind(int i, const ShaderTexturePropertyName& name);
    // Binds a description as it stands, a texture id of 0 included (a texture made without a device).
    void ApplyTextureBinding(int i, const ShaderTexturePropertyName& name, const TextureBindingDesc& description);

    dynamic_array<int32_t> m_Names;
    dynamic_array<int32_t> m_OffsetWords;
    dynamic_array<float> m_Values;
    int m_RangeEnd[kShaderPropTypeCount];
    uint32_t m_Hash = 0;
    uint32_t m_LayoutHash = 0;
    uint8_t m_OwnerFlag = 1;
    ContentVersion m_Version;
    mutable std::atomic<int32_t> m_RefCount{1};
    void* m_SharedOwner = nullptr;
    SharedOwnerDestroy m_SharedDestroy = nullptr;
};

float GammaToLinearSpace(float value);
float LinearToGammaSpace(float value);

// Lookups stay inline: the draw path finds every parameter of a program this way.
inline int ShaderPropertySheet::Find(ShaderPropertyType type, int32_t nameCode) const
{
    const int32_t* names = m_Names.data();
    int i = GetRangeBegin(type);
    const int end = GetRangeEnd(type);
#if defined(__SSE2__)
    // Eight names per step: two compares and one branch.
    const __m128i key = _mm_set1_epi32(nameCode);
    for (; i + 8 <= end; i += 8)
    {
        const __m128i low = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(names + i)), key);
        const __m128i high = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(names + i + 4)), key);
        const int mask = _mm_movemask_ps(_mm_castsi128_ps(low)) | (_mm_movemask_ps(_mm_castsi128_ps(high)) << 4);
        if (mask != 0)
            return i + __builtin_ctz(static_cast<unsigned>(mask));
    }
#endif
    for (; i < end; ++i)
    {
        if (names[i] == nameCode)
            return i;
    }
    return -1;
}

inline const void* ShaderPropertySheet::GetValueData(int32_t offsetWord) const
{
    const size_t index = static_cast<size_t>(DataOffsetOf(offsetWord)) / sizeof(float);
    return index < m_Values.size() ? m_Values.data() + index : nullptr;
}

// The global property sheet that every material falls back to: the global pass context's properties,
// the one sheet that passes read. Main-thread (recording-thread) data.
ShaderPropertySheet& GetGlobalShaderPropertySheet();

// The seven SH vectors from a property sheet's built-in vector properties 68..74; defaults
// (six zero vectors and C = (0, 0, 0, 1)) for what the sheet lacks, or for a null sheet.
void GetSHShaderConstants(Vector4f out[7], const ShaderPropertySheet* sheet);
