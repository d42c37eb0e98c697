/*
 * Keeps shader parameters in a list of name codes grouped by kind, a matching list of descriptors,
 * and one value buffer that the descriptors address by byte offset. Setters find or append an
 * entry and copy the value in; getters copy it out. Adding an entry shifts the indices of later
 * kinds but not the byte offsets, so code that may add must look its index up again. Texture
 * setters also maintain companion vectors in the same sheet. Hashing and the flat buffer form work
 * directly on these arrays.
 */
#include "Runtime/GfxDevice/ShaderPropertySheet.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <xxhash.h>

#include "Runtime/Core/Containers/String.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/RuntimeStatic.h"

ShaderPropertySheet::ShaderPropertySheet(MemLabelId label)
    : m_Names(label), m_OffsetWords(label), m_Values(label), m_RangeEnd{}
{
}

// The reference count and shared owner are not in the initializer list, so the copy starts
// unshared whatever the source was. It does take the source's version, because the contents are
// equal at this point.
ShaderPropertySheet::ShaderPropertySheet(MemLabelId label, const ShaderPropertySheet& other)
    : m_Names(other.m_Names, label)
    , m_OffsetWords(other.m_OffsetWords, label)
    , m_Values(other.m_Values, label)
    , m_Hash(other.m_Hash)
    , m_LayoutHash(other.m_LayoutHash)
    , m_OwnerFlag(other.m_OwnerFlag)
    , m_Version(other.m_Version)
{
    std::copy(std::begin(other.m_RangeEnd), std::end(other.m_RangeEnd), m_RangeEnd);
}

ShaderPropertySheet::ShaderPropertySheet(const ShaderPropertySheet& other)
    : ShaderPropertySheet(other.m_Names.get_memory_label(), other)
{
}

// fetch_sub gives the count before the decrement, so 1 marks the last reference. The destroy
// callback may free the object that holds this sheet, so no member may be touched after it.
// Without an owner the count just drops and nothing is destroyed.
void ShaderPropertySheet::Release() const
{
    // Acquire-release: the last owner sees every write of the others before it destroys.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1 && m_SharedDestroy != nullptr)
        m_SharedDestroy(m_SharedOwner);
}

ShaderPropertySheet& ShaderPropertySheet::operator=(const ShaderPropertySheet& other)
{
    // Needed for a view: the Clear below would empty the source as well if both were the same
    // sheet.
    if (this == &other)
        return *this;
    if (!OwnsMemory())
        Clear(false);  // never write through a view of a blob
    m_Names = other.m_Names;
    m_OffsetWords = other.m_OffsetWords;
    m_Values = other.m_Values;
    // The bounds must travel with the names and descriptors, since a lookup scans only between
    // them. The target's own reference count and shared owner are left alone.
    std::copy(std::begin(other.m_RangeEnd), std::end(other.m_RangeEnd), m_RangeEnd);
    m_Hash = other.m_Hash;
    m_LayoutHash = other.m_LayoutHash;
    m_OwnerFlag = other.m_OwnerFlag;
    m_Version = other.m_Version;
    return *this;
}

ShaderPropertySheet::ShaderPropertySheet(ShaderPropertySheet&& other) noexcept
    : m_Names(std::move(other.m_Names))
    , m_OffsetWords(std::move(other.m_OffsetWords))
    , m_Values(std::move(other.m_Values))
    , m_Hash(other.m_Hash)
    , m_LayoutHash(other.m_LayoutHash)
    , m_OwnerFlag(other.m_OwnerFlag)
    , m_Version(std::move(other.m_Version))
{
    std::copy(std::begin(other.m_RangeEnd), std::end(other.m_RangeEnd), m_RangeEnd);
    // The arrays have been moved away, so the source's ranges drop to zero with them. Stale bounds
    // would send a later Find on the source past the end of its names.
    std::fill(std::begin(other.m_RangeEnd), std::end(other.m_RangeEnd), 0);
    other.m_Hash = 0;
    other.m_LayoutHash = 0;
}

ShaderPropertySheet& ShaderPropertySheet::operator=(ShaderPropertySheet&& other) noexcept
{
    // Without this check a self-move would zero its own range bounds and hashes further down.
    if (this == &other)
        return *this;
    m_Names = std::move(other.m_Names);
    m_OffsetWords = std::move(other.m_OffsetWords);
    m_Values = std::move(other.m_Values);
    std::copy(std::begin(other.m_RangeEnd), std::end(other.m_RangeEnd), m_RangeEnd);
    std::fill(std::begin(other.m_RangeEnd), std::end(other.m_RangeEnd), 0);
    m_Hash = other.m_Hash;
    m_LayoutHash = other.m_LayoutHash;
    m_OwnerFlag = other.m_OwnerFlag;
    m_Version = std::move(other.m_Version);
    other.m_Hash = 0;
    other.m_LayoutHash = 0;
    return *this;
}

namespace
{
    // Bytes per element, indexed by ShaderPropertyType, so the order must follow that enum. Each
    // size is a multiple of 4, which keeps every appended value on a whole float word. The 36 and
    // 12 equal the asserted sizes of ShaderTextureProperty and ShaderPropertyBuffer.
    const size_t kPropertyElementSize[kShaderPropTypeCount] = {4, 16, 64, 36, 12, 4};
    // A different seed changes the hashes of non-empty sheets, and hashes already saved by
    // WriteToBuffer would no longer match newly computed ones.
    const uint32_t kSheetHashSeed = 0x8F37154Bu;

    bool IsLinearColorSpace()
    {
        return GetActiveColorSpace() == kColorSpaceLinear;
    }
}

// The sRGB curve up to 1, then a plain 2.2 power for brighter values: 0.5 gives about 0.214 and
// 2.0 gives about 4.59. Negative input takes the first, linear branch, so pow never sees a
// negative base.
float GammaToLinearSpace(float value)
{
    if (value <= 0.04045f)
        return value / 12.92f;
    if (value < 1.0f)
        return std::pow((value + 0.055f) / 1.055f, 2.4f);
    if (value == 1.0f)
        return 1.0f;
    return std::pow(value, 2.2f);
}

// The inverse curve, with 0.214 giving about 0.5. Negative input becomes 0 here, while
// GammaToLinearSpace keeps its sign, so negative values do not survive a round trip.
float LinearToGammaSpace(float value)
{
    if (value <= 0.0f)
        return 0.0f;
    if (value <= 0.0031308f)
        return value * 12.92f;
    if (value < 1.0f)
        return 1.055f * std::pow(value, 0.4166667f) - 0.055f;
    if (value == 1.0f)
        return 1.0f;
    return std::pow(value, 0.45454547f);
}

size_t ShaderPropertySheet::GetElementSize(ShaderPropertyType type)
{
    return kPropertyElementSize[type];
}

// An existing entry keeps the element count it was created with, and the count argument is then
// ignored. Callers that write more than one element must therefore compare with ElementCountOf
// first, as SetArray does. The returned index holds only until the next entry is added.
int ShaderPropertySheet::GetOrAddProperty(int32_t nameCode, ShaderPropertyType type, int count, int flags)
{
    // The version moves before the lookup because callers write the value right after this
    // returns, even when the entry already exists.
    m_Version.Change();
    int index = Find(type, nameCode);
    if (index < 0)
        index = AddNewProperty(nameCode, type, count);
    // The gamma mark is only ever added here. A later call without the flag leaves it set, so the
    // property stays a gamma colour.
    if (index >= 0 && (flags & kShaderPropFlagGammaColor) != 0)
        m_OffsetWords[index] |= kShaderPropDescriptorGamma;
    return index;
}

// Does not look for an existing entry of that name; callers check first, because Find would return
// only the earlier of two duplicates. The count must not exceed 1023: 1024 shifted left by 20 is
// 0x40000000, which is the gamma bit.
int ShaderPropertySheet::AddNewProperty(int32_t nameCode, ShaderPropertyType type, int count)
{
    m_Version.Change();
    const size_t offset = m_Values.size() * sizeof(float);
    const size_t size = kPropertyElementSize[type] * static_cast<size_t>(count);
    // Offset plus size has to stay within 20 bits. Sixteen matrix arrays of 1023 elements take 16
    // * 65472 = 1047552 bytes and fit below 1048575, but a seventeenth is refused. The test comes
    // before the arrays are touched, so a refusal adds nothing.
    if (offset + size > 0xFFFFF)
        return -1;  // the descriptor cannot address it
    const size_t words = m_Values.size() + size / sizeof(float);
    if (words > m_Values.capacity())
        m_Values.reserve(words);  // exactly: callers that add many reserve first
    // May move the buffer, so pointers from ValueAt or GetValueData must not be held across an
    // add. The new words have no defined content until the caller writes them.
    m_Values.resize_uninitialized(words);
    // Packs the byte offset and the count: one vector at byte 64 becomes 0x100040. Bits 30 and 31
    // stay clear for the gamma and companion marks.
    const int32_t descriptor = static_cast<int32_t>(offset) | (count << 20);
    // The entry goes to the end of its kind's range, in names and descriptors alike, so the two
    // lists stay parallel. With range ends {2, 3, 3, 3, 3, 3}, a new vector lands at index 3 and
    // the ends become {2, 4, 4, 4, 4, 4}.
    const int position = m_RangeEnd[type];
    m_Names.insert(m_Names.begin() + position, nameCode);
    m_OffsetWords.insert(m_OffsetWords.begin() + position, descriptor);
    for (int t = type; t < kShaderPropTypeCount; ++t)
        ++m_RangeEnd[t];
    return position;
}

void ShaderPropertySheet::ReserveProperties(int count)
{
    // A negative count is treated as 0 so that the cast cannot turn it into a huge request.
    const size_t wanted = static_cast<size_t>(std::max(count, 0));
    m_Names.reserve(wanted);
    m_OffsetWords.reserve(wanted);
}

void ShaderPropertySheet::ReserveValueBytes(size_t bytes)
{
    // Rounds up to whole floats: 10 bytes reserve (10 + 3) / 4 = 3 words.
    m_Values.reserve((bytes + sizeof(float) - 1) / sizeof(float));
}

// Answers a byte offset into the value buffer, not an entry index. The offset stays valid while
// other properties are added, whereas an index may not.
int ShaderPropertySheet::FindProperty(int32_t nameCode, ShaderPropertyType type) const
{
    if (GetPropertyCount() == 0)
        return -1;
    const int i = Find(type, nameCode);
    return i < 0 ? -1 : DataOffsetOf(m_OffsetWords[i]);
}

bool ShaderPropertySheet::HasProperty(int32_t nameCode) const
{
    // Scans the names of all kinds at once, since the caller does not say which range to look in.
    return std::find(m_Names.begin(), m_Names.end(), nameCode) != m_Names.end();
}

// Copies size bytes whatever the entry's count is, so size must fit the entry as it was first
// created. Nothing is converted or checked here.
void ShaderPropertySheet::SetValue(ShaderPropertyType type, int32_t nameCode, const void* data, size_t size, int count)
{
    const int index = GetOrAddProperty(nameCode, type, count);
    if (index < 0)
        return;
    memcpy(m_Values.data() + DataOffsetOf(m_OffsetWords[index]) / sizeof(float), data, size);
}

void ShaderPropertySheet::SetFloat(int32_t nameCode, float value, int flags)
{
    const int index = GetOrAddProperty(nameCode, kShaderPropFloat, 1, flags);
    if (index < 0)
        return;
    if (flags & kShaderPropFlagGammaColor)
        m_OffsetWords[index] |= kShaderPropDescriptorGamma;
    // Tests the stored mark rather than the flags argument, so a property once marked as gamma is
    // converted on each later call too. In linear space 0.5 is stored as about 0.214. GetFloatAt
    // undoes this using the colour space active at the time of reading.
    if ((m_OffsetWords[index] & kShaderPropDescriptorGamma) && IsLinearColorSpace())
        value = GammaToLinearSpace(value);
    memcpy(m_Values.data() + DataOffsetOf(m_OffsetWords[index]) / sizeof(float), &value, sizeof(value));
}

void ShaderPropertySheet::SetVector(int32_t nameCode, const Vector4f& value, int flags)
{
    const int index = GetOrAddProperty(nameCode, kShaderPropVector, 1);
    if (index < 0)
        return;
    if (flags & kShaderPropFlagGammaColor)
        m_OffsetWords[index] |= kShaderPropDescriptorGamma;
    // Works on a copy so that w passes through unchanged while x, y and z may be converted.
    Vector4f stored = value;
    if ((m_OffsetWords[index] & kShaderPropDescriptorGamma) && IsLinearColorSpace())
    {
        stored.x = GammaToLinearSpace(value.x);
        stored.y = GammaToLinearSpace(value.y);
        stored.z = GammaToLinearSpace(value.z);
    }
    memcpy(m_Values.data() + DataOffsetOf(m_OffsetWords[index]) / sizeof(float), stored.GetPtr(), sizeof(Vector4f));
}

// Read, change one component, write back. For an existing vector the other three components are
// read in their stored form, already converted if the vector is a gamma colour, and must not be
// converted again.
void ShaderPropertySheet::SetVectorComponent(int32_t nameCode, int component, const Vector4f& defaultValue, int flags,
    float value)
{
    const bool gamma = (flags & kShaderPropFlagGammaColor) != 0;
    int index = Find(kShaderPropVector, nameCode);
    Vector4f stored;
    if (index >= 0)
        memcpy(stored.GetPtr(), GetValueData(m_OffsetWords[index]), sizeof(Vector4f));
    else
    {
        stored = defaultValue;
        if (gamma && component != 3 && IsLinearColorSpace())
        {
            stored.x = GammaToLinearSpace(stored.x);
            stored.y = GammaToLinearSpace(stored.y);
            stored.z = GammaToLinearSpace(stored.z);
        }
        index = GetOrAddProperty(nameCode, kShaderPropVector, 1);
        if (index < 0)
            return;
        if (gamma)
            m_OffsetWords[index] |= kShaderPropDescriptorGamma;
    }
    if (component < 0 || component > 3)
        return;
    if (component != 3 && (m_OffsetWords[index] & kShaderPropDescriptorGamma) && IsLinearColorSpace())
        value = GammaToLinearSpace(value);
    stored.GetPtr()[component] = value;
    memcpy(m_Values.data() + DataOffsetOf(m_OffsetWords[index]) / sizeof(float), stored.GetPtr(), sizeof(Vector4f));
}

void ShaderPropertySheet::SetMatrix(int32_t nameCode, const Matrix4x4f& value)
{
    SetValue(kShaderPropMatrix, nameCode, value.GetPtr(), sizeof(Matrix4x4f), 1);
}

void ShaderPropertySheet::SetInt(int32_t nameCode, int32_t value)
{
    SetValue(kShaderPropInt, nameCode, &value, sizeof(value), 1);
}

// Copies the elements as given, with no gamma conversion. The returned value is an entry index,
// good until the next add.
int ShaderPropertySheet::SetArray(ShaderPropertyType type, int32_t nameCode, const float* values, int count)
{
    if (type > kShaderPropMatrix || count <= 0)
        return -1;
    FastPropertyName name;
    name.index = nameCode;
    // The descriptor has 10 bits for the count, so 1023 is the largest size it can record.
    if (count > kShaderPropMaxArraySize)
    {
        LUDEX_LOG_WARNING("Property (%s) exceeds maximum allowed array size (%d). Cap to (%d).", name.GetName(), count,
            static_cast<int>(kShaderPropMaxArraySize));
        count = kShaderPropMaxArraySize;
    }
    const int index = GetOrAddProperty(nameCode, type, count);
    if (index < 0)
        return -1;
    const int existing = ElementCountOf(m_OffsetWords[index]);
    // The entry cannot grow in place, because other values may follow it in the buffer. For an
    // array created with 4 vectors, setting 6 writes 4, and setting 2 writes 32 bytes and leaves
    // elements 2 and 3 as they were.
    if (existing < count)
    {
        LUDEX_LOG_WARNING("Property (%s) exceeds previous array size (%d vs %d). Cap to previous size.", name.GetName(),
            count, existing);
        count = existing;
    }
    float* target = m_Values.data() + DataOffsetOf(m_OffsetWords[index]) / sizeof(float);
    const size_t bytes = kPropertyElementSize[type] * static_cast<size_t>(count);
    if (values != nullptr)
        memcpy(target, values, bytes);
    else
        memset(target, 0, bytes);
    return index;
}

void ShaderPropertySheet::SetBuffer(int32_t nameCode, uint32_t bufferID, int32_t offset, int32_t size)
{
    const ShaderPropertyBuffer value = {bufferID, offset, size};
    SetValue(kShaderPropBuffer, nameCode, &value, sizeof(value), 1);
}

// Each refusal returns before the sheet is touched, so an earlier binding under this name stays in
// force.
void ShaderPropertySheet::SetConstantBuffer(int32_t nameCode, uint32_t bufferID, int32_t offset, int32_t size,
    int flags)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!caps.constantBuffersSupported)
    {
        LUDEX_LOG_WARNING(
            "SetConstantBuffer: The current renderer does not support constant buffers. This call will have no "
            "effect.");
        return;
    }
    // Has to come before the next check, which divides by the alignment. An offset of 0 passes on
    // any device that supports constant buffers.
    if (offset != 0 && caps.minConstantBufferOffsetAlignment == 0)
    {
        LUDEX_LOG_WARNING(
            "SetConstantBuffer: The current renderer does not support binding constant buffers with non-zero "
            "offset. This call will have no effect.");
        return;
    }
    // With an alignment of 256, an offset of 512 passes and 300 is refused.
    if (offset != 0 && offset % caps.minConstantBufferOffsetAlignment != 0)
    {
        LUDEX_LOG_WARNING(
            "SetConstantBuffer: The offset must be a multiple of SystemInfo.minConstantBufferOffsetAlignment. This "
            "call will have no effect.");
        return;
    }
    // The gamma flag is stripped because it would mark the descriptor of a buffer, where a colour
    // mark has no meaning.
    const int index = GetOrAddProperty(nameCode, kShaderPropBuffer, 1, flags & ~kShaderPropFlagGammaColor);
    if (index < 0)
        return;
    const ShaderPropertyBuffer value = {bufferID, offset, size};
    memcpy(ValueAt(index), &value, sizeof(value));
}

const char* GetTextureDimensionName(int dimension)
{
    static const char* const kNames[] = {"any", "any", "2D", "3D", "CUBE", "2DArray", "CubeArray"};
    // Dimensions 0 and 1 both read as "any"; values outside the table give "unknown" instead of
    // reading past it.
    return dimension >= 0 && dimension < 7 ? kNames[dimension] : "unknown";
}

// Leaves the declared dimension, default texture and companion indices alone, so rebinding or
// unbinding keeps what the shader declared.
void ShaderTextureProperty::Set(TextureID texture, int dimension, int attribute, int flag,
    const ShaderTexturePropertyName& property)
{
    textureId = texture;
    textureDimension = dimension;
    // Unbinding passes 0 for both texture and dimension and so never logs, whatever dimension was
    // declared.
    if ((texture != 0 || dimension != 0) && declaredDimension != 1 && declaredDimension != dimension)
    {
        FastPropertyName name;
        name.index = property.name;
        LUDEX_LOG_ERROR("Error assigning %s texture to %s texture property '%s': Dimensions must match",
            GetTextureDimensionName(dimension), GetTextureDimensionName(declaredDimension), name.GetName());
    }
    textureAttribute = attribute;
    textureFlag = flag == 1 ? 1 : 0;
}

namespace
{
    // Indexed by which: 0 scale-offset, 1 texel size, 2 decode. The defaults below, CompanionIndex
    // and CompanionName all rely on this same order.
    const char* const kCompanionSuffix[3] = {"_ST", "_TexelSize", "_HDR"};
    const Vector4f kCompanionDefault[3] = {Vector4f(1.0f, 1.0f, 0.0f, 0.0f), Vector4f(1.0f, 1.0f, 1.0f, 1.0f),
        Vector4f(1.0f, 1.0f, 0.0f, 0.0f)};

    // Returns a reference into the binding passed in, so SetCompanion can fill the index in its
    // local copy before storing that copy back.
    int32_t& CompanionIndex(ShaderTextureProperty& binding, int which)
    {
        return which == 0 ? binding.scaleOffsetIndex : which == 1 ? binding.texelSizeIndex : binding.decodeIndex;
    }

    // Takes the binding by value so that a const one can be read through CompanionIndex.
    int32_t CompanionIndexOf(ShaderTextureProperty binding, int which)
    {
        return CompanionIndex(binding, which);
    }

    // A cached index that the sheet's vectors cannot hold (a binding copied whole from elsewhere) is
    // resolved again rather than followed.
    bool IsVectorIndex(const ShaderPropertySheet& sheet, int32_t index)
    {
        return index >= 0 && index < sheet.GetVectorsEnd() - sheet.GetVectorsBegin();
    }

    int32_t CompanionName(const ShaderTexturePropertyName& name, int which)
    {
        return which == 0 ? name.scaleOffsetName : which == 1 ? name.texelSizeName : name.decodeName;
    }
}

// Bindings are changed by reading a copy with GetTexture, editing it and storing it here. This
// does not move the version; the callers do that.
void ShaderPropertySheet::StoreTexture(int i, const ShaderTextureProperty& binding)
{
    memcpy(ValueAt(i), &binding, sizeof(binding));
}

// May add a vector, which shifts the texture entries, so callers must find the texture again
// before they use its index. The value is written as given, without gamma conversion.
void ShaderPropertySheet::SetCompanion(int i, int which, const ShaderTexturePropertyName& name, const Vector4f& value)
{
    ShaderTextureProperty binding = GetTexture(i);
    int32_t& cached = CompanionIndex(binding, which);
    // Once an index is cached, later calls skip the name lookup and write straight to the vector.
    if (!IsVectorIndex(*this, cached))
    {
        int32_t id = CompanionName(name, which);
        // The caller gave no id for this companion, so its name is built from the texture's:
        // "_MainTex" with which 0 becomes "_MainTex_ST".
        if (id == -1)
        {
            FastPropertyName texture;
            texture.index = name.name;
            core::string text(texture.GetName(), kMemTempAlloc);
            text += kCompanionSuffix[which];
            id = FastPropertyName(text.c_str()).index;
        }
        // Picks up a vector already set under that name instead of adding a second one. On failure
        // the binding keeps its unresolved index, and the next call tries again.
        const int vector = GetOrAddProperty(id, kShaderPropVector, 1);
        if (vector < 0)
            return;
        m_OffsetWords[vector] |= kShaderPropDescriptorCompanion;
        // Adding a vector moves every texture entry up by one.
        i = Find(kShaderPropTexture, name.name);
        // The index is stored relative to the vector range, so adding floats does not spoil it.
        // With 2 floats, relative index 3 is entry 5; after a third float it is entry 6 and the
        // cached 3 still holds. New vectors go to the end of the range and do not disturb it
        // either.
        cached = vector - GetRangeBegin(kShaderPropVector);
        StoreTexture(i, binding);
    }
    m_Version.Change();
    memcpy(ValueAt(GetRangeBegin(kShaderPropVector) + cached), value.GetPtr(), sizeof(Vector4f));
}

// Adds without checking for the name, so it is meant for a texture the sheet does not have yet;
// GetOrAddTextureProperty does that check.
int ShaderPropertySheet::AddNewTextureProperty(const ShaderTexturePropertyName& name,
    const ShaderTextureDeclaration* declaration)
{
    int i = AddNewProperty(name.name, kShaderPropTexture, 1);
    if (i < 0)
        return -1;
    ShaderTextureProperty binding;
    if (declaration != nullptr)
    {
        binding.declaredDimension = declaration->dimension;
        binding.defaultTextureName = declaration->defaultName;
    }
    // Must come before the companions are set: SetCompanion reads the binding back, and the new
    // entry's bytes are not initialised until now.
    StoreTexture(i, binding);
    for (int which = 0; which < 3; ++which)
    {
        SetCompanion(i, which, name, kCompanionDefault[which]);
        // Each companion added moves this texture entry up by one, so it is found afresh for the
        // next round and for the return value.
        i = Find(kShaderPropTexture, name.name);
    }
    return DataOffsetOf(m_OffsetWords[i]);
}

// Answers a byte offset, which is why the setters below use it only to test for failure and then
// call Find for the index. An entry made by SetTextureWithId is returned as it is, without
// companions.
int ShaderPropertySheet::GetOrAddTextureProperty(const ShaderTexturePropertyName& name)
{
    const int i = Find(kShaderPropTexture, name.name);
    if (i >= 0)
        return DataOffsetOf(m_OffsetWords[i]);
    return AddNewTextureProperty(name, nullptr);
}

// Resets texel size and decode values along with the texture, while the scale-offset stays as set.
// The second SetCompanion call looks the entry up again because the first may have added a vector.
void ShaderPropertySheet::Unbind(int i, const ShaderTexturePropertyName& name)
{
    ShaderTextureProperty binding = GetTexture(i);
    binding.Set(0, 0, 0, 0, name);
    StoreTexture(i, binding);
    SetCompanion(i, 1, name, kCompanionDefault[1]);
    SetCompanion(Find(kShaderPropTexture, name.name), 2, name, kCompanionDefault[2]);
}

void ShaderPropertySheet::SetTextureScaleOffset(const ShaderTexturePropertyName& name, const Vector2f& scale,
    const Vector2f& offset)
{
    if (GetOrAddTextureProperty(name) < 0)
        return;
    Vector4f st(scale.x, scale.y, offset.x, offset.y);
    // Both components must be near 1 for the scale to snap: (1.0000005, 1) is stored as (1, 1),
    // but (1.0000005, 2) is kept as given. The offset is judged on its own.
    if (std::abs(scale.x - 1.0f) <= 1e-6f && std::abs(scale.y - 1.0f) <= 1e-6f)
        st.x = st.y = 1.0f;
    if (std::abs(offset.x) <= 1e-6f && std::abs(offset.y) <= 1e-6f)
        st.z = st.w = 0.0f;
    SetCompanion(Find(kShaderPropTexture, name.name), 0, name, st);
}

void ShaderPropertySheet::SetTextureScaleOffsetComponent(const ShaderTexturePropertyName& name, int component,
    float value)
{
    // The component is tested first, so a bad one does not add a texture property as a side
    // effect.
    if (component < 0 || component > 3 || GetOrAddTextureProperty(name) < 0)
        return;
    const ShaderTextureProperty binding = GetTexture(Find(kShaderPropTexture, name.name));
    Vector4f st = kCompanionDefault[0];
    // A texture bound by raw id may have no scale-offset vector yet; the change then starts from
    // (1, 1, 0, 0).
    if (IsVectorIndex(*this, binding.scaleOffsetIndex))
        memcpy(st.GetPtr(), ValueAt(GetRangeBegin(kShaderPropVector) + binding.scaleOffsetIndex), sizeof(Vector4f));
    st.GetPtr()[component] = value;
    // Components 0 and 1 are the scale, 2 and 3 the offset. Going through SetTextureScaleOffset
    // applies the same snapping as a full set.
    SetTextureScaleOffset(name, Vector2f(st.x, st.y), Vector2f(st.z, st.w));
}

void ShaderPropertySheet::SetTextureWithId(int32_t nameCode, TextureID texture, int dimension, int attribute)
{
    int i = Find(kShaderPropTexture, nameCode);
    if (i < 0)
    {
        i = AddNewProperty(nameCode, kShaderPropTexture, 1);
        if (i < 0)
            return;
        // GetTexture below reads the entry back, so a new one first needs a default binding in
        // place of uninitialised bytes.
        StoreTexture(i, ShaderTextureProperty());
    }
    m_Version.Change();
    ShaderTextureProperty binding = GetTexture(i);
    // The property name serves only the mismatch message here. Companions an existing binding
    // already has keep their values, the texel size included.
    binding.Set(texture, dimension, attribute, 0, ShaderTexturePropertyName(nameCode));
    StoreTexture(i, binding);
}

void ShaderPropertySheet::SetTextureWithSize(const ShaderTexturePropertyName& name, TextureID texture, int width,
    int height, float texelWidth, float texelHeight)
{
    if (GetOrAddTextureProperty(name) < 0)
        return;
    m_Version.Change();
    int i = Find(kShaderPropTexture, name.name);
    ShaderTextureProperty binding = GetTexture(i);
    if (texture == 0)
    {
        binding.Set(0, 0, 0, 0, name);
        StoreTexture(i, binding);
        SetCompanion(i, 1, name, kCompanionDefault[1]);
    }
    else
    {
        // Dimension 2 is the "2D" entry of GetTextureDimensionName.
        binding.Set(texture, 2, 0, 0, name);
        StoreTexture(i, binding);
        // Packed as texel width, texel height, width, height, the same layout that
        // ApplyTextureBinding writes.
        SetCompanion(i, 1, name,
            Vector4f(texelWidth, texelHeight, static_cast<float>(width), static_cast<float>(height)));
    }
    // Setting the texel size may have added a vector and moved the texture entry.
    i = Find(kShaderPropTexture, name.name);
    SetCompanion(i, 2, name, kCompanionDefault[2]);
}

void ShaderPropertySheet::SetTextureFromReference(const ShaderTexturePropertyName& name,
    const TextureBindingDesc* description)
{
    if (GetOrAddTextureProperty(name) < 0)
        return;
    m_Version.Change();
    const int i = Find(kShaderPropTexture, name.name);
    if (description == nullptr || description->textureID == 0)
    {
        Unbind(i, name);
        return;
    }
    ApplyTextureBinding(i, name, *description);
}

// The index i must be the current entry of name. Unlike SetTextureFromReference, this does not
// turn a texture id of 0 into an unbind, so size and decode values are still written.
void ShaderPropertySheet::ApplyTextureBinding(int i, const ShaderTexturePropertyName& name, const TextureBindingDesc& d)
{
    m_Version.Change();
    ShaderTextureProperty binding = GetTexture(i);
    binding.Set(d.textureID, d.dimension, d.vrUsage, d.bindTextureMS ? 1 : 0, name);
    StoreTexture(i, binding);
    SetCompanion(i, 1, name, Vector4f(d.texelSize.x, d.texelSize.y, d.width, d.height));
    SetCompanion(Find(kShaderPropTexture, name.name), 2, name, d.decodeValues);
}

// The companion indices in the binding must belong to this sheet: one that falls inside its vector
// range is followed as it stands, and others are resolved again by name on the next write.
void ShaderPropertySheet::SetTextureBinding(int32_t nameCode, const ShaderTextureProperty& binding)
{
    if (GetOrAddTextureProperty(ShaderTexturePropertyName(nameCode)) < 0)
        return;
    m_Version.Change();
    StoreTexture(Find(kShaderPropTexture, nameCode), binding);
}

// A source without the texture leaves this sheet unchanged.
void ShaderPropertySheet::CopyTextureProperty(const ShaderTexturePropertyName& name, const ShaderPropertySheet& source)
{
    const int from = source.Find(kShaderPropTexture, name.name);
    if (from < 0)
        return;
    // Dropping any companion ids the caller gave makes this sheet derive them from the texture's
    // name.
    const ShaderTexturePropertyName plain(name.name);
    if (GetOrAddTextureProperty(plain) < 0)
        return;
    m_Version.Change();
    const ShaderTextureProperty copied = source.GetTexture(from);
    ShaderTextureProperty binding = copied;
    // The source's indices count from its own vector range and mean nothing here, so they are
    // reset and later resolved by name. The untouched copy still holds them for the loop below.
    binding.scaleOffsetIndex = binding.texelSizeIndex = binding.decodeIndex = -1;
    StoreTexture(Find(kShaderPropTexture, name.name), binding);
    const int32_t vectors = source.GetRangeBegin(kShaderPropVector);
    for (int which = 0; which < 3; ++which)
    {
        const int32_t index = CompanionIndexOf(copied, which);
        if (!IsVectorIndex(source, index))
            continue;
        const int at = vectors + index;
        const int32_t id = source.GetNameCode(at);
        Vector4f value;
        memcpy(value.GetPtr(), source.GetValueData(source.GetOffsetWord(at)), sizeof(Vector4f));
        // The value is the source's stored form, possibly already linear. Passing no gamma flag
        // and adding the mark afterwards keeps a vector that is new to this sheet from being
        // converted a second time.
        SetVector(id, value, 0);
        const int here = Find(kShaderPropVector, id);
        if (here >= 0)
            m_OffsetWords[here] |= source.GetOffsetWord(at) &
                (kShaderPropDescriptorGamma | kShaderPropDescriptorCompanion);
    }
}

void ShaderPropertySheet::ClearTextureReferences(TextureID texture)
{
    m_Version.Change();
    for (int i = GetRangeBegin(kShaderPropTexture); i < GetRangeEnd(kShaderPropTexture); ++i)
    {
        ShaderTextureProperty binding = GetTexture(i);
        if (binding.textureId != texture)
            continue;
        // Clears only the id; the dimension, the companion vectors and the entry itself remain.
        binding.textureId = 0;
        StoreTexture(i, binding);
    }
}

void ShaderPropertySheet::Clear(bool keepMemory)
{
    m_Version.Change();
    // The storage of a view belongs to its blob: it is dropped, never reused.
    if (keepMemory && OwnsMemory())
    {
        m_Names.clear();
        m_OffsetWords.clear();
        m_Values.clear();
    }
    else
    {
        m_Names.clear_dealloc();
        m_OffsetWords.clear_dealloc();
        m_Values.clear_dealloc();
    }
    // Find scans by these bounds, so they have to fall together with the names. Zero hashes match
    // what ComputeHash gives an empty sheet.
    for (int& end : m_RangeEnd)
        end = 0;
    m_Hash = 0;
    m_LayoutHash = 0;
}

float ShaderPropertySheet::GetFloatAt(int i) const
{
    float value = 0.0f;
    if (const void* data = GetValueData(m_OffsetWords[i]))
        memcpy(&value, data, sizeof(value));
    // Reverses the conversion made when the value was set, so the caller gets back the gamma value
    // it passed in, within rounding.
    if ((m_OffsetWords[i] & kShaderPropDescriptorGamma) && IsLinearColorSpace())
        value = LinearToGammaSpace(value);
    return value;
}

Vector4f ShaderPropertySheet::GetVectorAt(int i) const
{
    const size_t index = static_cast<size_t>(DataOffsetOf(m_OffsetWords[i])) / sizeof(float);
    Vector4f v(0.0f, 0.0f, 0.0f, 0.0f);
    // Checks that all four words lie inside the buffer; otherwise the vector reads as zero.
    if (index + 4 <= m_Values.size())
        memcpy(v.GetPtr(), m_Values.data() + index, sizeof(Vector4f));
    if ((m_OffsetWords[i] & kShaderPropDescriptorGamma) && IsLinearColorSpace())
    {
        v.x = LinearToGammaSpace(v.x);
        v.y = LinearToGammaSpace(v.y);
        v.z = LinearToGammaSpace(v.z);
    }
    return v;
}

int32_t ShaderPropertySheet::GetIntAt(int i) const
{
    int32_t value = 0;
    if (const void* data = GetValueData(m_OffsetWords[i]))
        memcpy(&value, data, sizeof(value));
    return value;
}

dynamic_array<Matrix4x4f> ShaderPropertySheet::GetMatrixArrayCopy(int32_t nameCode) const
{
    dynamic_array<Matrix4x4f> result(kMemDynamicArray);
    const int i = Find(kShaderPropMatrix, nameCode);
    if (i < 0)
        return result;
    const void* data = GetValueData(m_OffsetWords[i]);
    const int count = ElementCountOf(m_OffsetWords[i]);
    if (data == nullptr || count <= 0)
        return result;
    result.resize_initialized(static_cast<size_t>(count));
    memcpy(result.data(), data, static_cast<size_t>(count) * sizeof(Matrix4x4f));
    return result;
}

// Setters do not refresh the hashes, so call this after the last change and before reading them.
// The same properties added in a different order can hash differently, since names and offsets are
// hashed in stored order.
void ShaderPropertySheet::ComputeHash()
{
    const size_t count = static_cast<size_t>(GetPropertyCount());
    if (count == 0)
    {
        m_Hash = 0;
        m_LayoutHash = 0;
        return;
    }
    // Each hash seeds the next: names, then descriptors, then values. The layout hash therefore
    // covers names, offsets, counts and marks but no values, while the full hash covers all of it.
    const uint32_t h = XXH32(m_Names.data(), count * sizeof(int32_t), kSheetHashSeed);
    m_LayoutHash = XXH32(m_OffsetWords.data(), count * sizeof(int32_t), h);
    m_Hash = XXH32(m_Values.data(), m_Values.size() * sizeof(float), m_LayoutHash);
}

size_t ShaderPropertySheet::GetSerializedSize() const
{
    // 28 bytes of range bounds plus 8 of hashes make 36, and each property adds a name and a
    // descriptor. One float and one vector need 36 + 16 + 20 = 72 bytes.
    return 36 + 8 * static_cast<size_t>(GetPropertyCount()) + m_Values.size() * sizeof(float);
}

// The buffer must hold GetSerializedSize bytes. The hashes are written as they stand, so
// ComputeHash has to run first if the sheet has changed.
void ShaderPropertySheet::WriteToBuffer(uint8_t* buffer) const
{
    const size_t count = static_cast<size_t>(GetPropertyCount());
    int32_t ranges[kShaderPropTypeCount + 1];
    // A leading 0 lets kind t be read as [ranges[t], ranges[t + 1]) with no special case for the
    // first kind.
    ranges[0] = 0;
    for (int t = 0; t < kShaderPropTypeCount; ++t)
        ranges[t + 1] = m_RangeEnd[t];
    uint8_t* p = buffer;
    memcpy(p, ranges, sizeof(ranges));
    p += sizeof(ranges);
    memcpy(p, m_Names.data(), count * 4);
    p += count * 4;
    memcpy(p, m_OffsetWords.data(), count * 4);
    p += count * 4;
    memcpy(p, m_Values.data(), m_Values.size() * sizeof(float));
    p += m_Values.size() * sizeof(float);
    memcpy(p, &m_Hash, 4);
    memcpy(p + 4, &m_LayoutHash, 4);
}

// The sheet is emptied first and the views are attached only after all checks pass, so a refusal
// at any point leaves it empty.
bool ShaderPropertySheet::ReadFromBuffer(const uint8_t* buffer, size_t size)
{
    m_Names.clear_dealloc();
    m_OffsetWords.clear_dealloc();
    m_Values.clear_dealloc();
    Clear();
    int32_t ranges[kShaderPropTypeCount + 1];
    // The arrays are used in place as 32-bit integers and floats, so the buffer must be 4-aligned.
    if (size < 36 || reinterpret_cast<uintptr_t>(buffer) % 4 != 0)
        return false;
    memcpy(ranges, buffer, sizeof(ranges));
    if (ranges[0] != 0)
        return false;
    // Starting at 0 and never decreasing also rules out negative bounds, so the count can be cast
    // to size_t below.
    for (int t = 0; t < kShaderPropTypeCount; ++t)
    {
        if (ranges[t + 1] < ranges[t])
            return false;
    }
    const size_t count = static_cast<size_t>(ranges[kShaderPropTypeCount]);
    // Dividing the size rather than multiplying the count avoids overflow and ensures that the
    // subtraction below cannot wrap.
    if (count > (size - 36) / 8)
        return false;
    // What is left belongs to the values: a 72-byte buffer with 2 properties has 72 - 36 - 16 =
    // 20.
    const size_t valueBytes = size - 36 - 8 * count;
    int32_t* names = reinterpret_cast<int32_t*>(const_cast<uint8_t*>(buffer) + 28);
    int32_t* descriptors = names + count;
    for (int t = 0; t < kShaderPropTypeCount; ++t)
    {
        for (int32_t i = ranges[t]; i < ranges[t + 1]; ++i)
        {
            int32_t descriptor;
            memcpy(&descriptor, descriptors + i, sizeof(descriptor));
            // The element size depends on the kind, which only the ranges tell, hence the loop by
            // kind. Each value must end inside the value bytes.
            const size_t end = static_cast<size_t>(DataOffsetOf(descriptor)) +
                kPropertyElementSize[t] * static_cast<size_t>(ElementCountOf(descriptor));
            if (end > valueBytes)
                return false;
        }
    }
    float* values = reinterpret_cast<float*>(descriptors + count);
    m_Names.assign_external(names, names + count);
    m_OffsetWords.assign_external(descriptors, descriptors + count);
    m_Values.assign_external(values, values + valueBytes / sizeof(float));
    for (int t = 0; t < kShaderPropTypeCount; ++t)
        m_RangeEnd[t] = ranges[t + 1];
    // The hashes are taken from the last 8 bytes as saved, not computed again.
    memcpy(&m_Hash, buffer + size - 8, 4);
    memcpy(&m_LayoutHash, buffer + size - 4, 4);
    return true;
}

ShaderTextureProperty ShaderPropertySheet::GetTexture(int i) const
{
    // Starts as an unbound texture of any dimension with unresolved companions, which is the
    // answer when the descriptor points past the values.
    ShaderTextureProperty value;
    if (const void* data = GetValueData(m_OffsetWords[i]))
        memcpy(&value, data, sizeof(value));
    return value;
}

ShaderPropertyBuffer ShaderPropertySheet::GetBuffer(int i) const
{
    ShaderPropertyBuffer value = {0, 0, 0};
    if (const void* data = GetValueData(m_OffsetWords[i]))
        memcpy(&value, data, sizeof(value));
    return value;
}

namespace
{
    RuntimeStatic<ShaderPropertySheet> s_GlobalSheet(kMemShader, 16, "Shaders", "GlobalPropertySheet");
}

ShaderPropertySheet& GetGlobalShaderPropertySheet()
{
    return *s_GlobalSheet.Get();
}

void GetSHShaderConstants(Vector4f out[7], const ShaderPropertySheet* sheet)
{
    // Defaults go in first, so vectors the sheet lacks, or a null sheet, leave them in place. The
    // caller's array must have room for seven vectors.
    for (int i = 0; i < 6; ++i)
        out[i] = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    out[6] = Vector4f(0.0f, 0.0f, 0.0f, 1.0f);
    if (sheet == nullptr)
        return;
    for (int i = sheet->GetVectorsBegin(); i < sheet->GetVectorsEnd(); ++i)
    {
        const int32_t code = sheet->GetNameCode(i);
        // BuiltinIndex only clears the top two bits, so an ordinary code of 70 would otherwise
        // pass for built-in 70.
        if (!ShaderPropertySheet::IsBuiltinNameCode(code))
            continue;
        const int32_t index = ShaderPropertySheet::BuiltinIndex(code);
        // Built-in 68, code 0x40000044, fills out[0], and 74 fills out[6].
        if (index >= 68 && index <= 74)
            out[index - 68] = sheet->GetVectorAt(i);
    }
}
