/*
 * Holds what a plugin declares about an input device and the state values written for it. A
 * definition collects features, and the index returned on adding one is its key for usages, writes
 * and reads. Building an XRInputDeviceRecord copies the definition and lays out two buffers from
 * it, so features have to be added before that. The writers find a slot by index and check its
 * room, while the Read functions also check the feature type and read the record's state, not its
 * queryState. Callers that know a usage rather than an index go through FindFeatureByUsage.
 */
#include "Modules/XR/Subsystems/Input/XRInputSubsystem.h"

#include <xxhash.h>

#include <cstdio>
#include <cstring>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Vector3.h"

namespace
{
    const char* const kXRInputDefinitionSource = "Modules/XR/Subsystems/Input/XRInputDeviceDefinition";

    void XRInputPluginWarning(const char* message)
    {
        LogMessageWithMode(message, kLogModeScriptingWarning | kLogModeDontExtractStacktrace, kXRInputDefinitionSource,
            0);
    }

    // strnlen stops at kLudexXRStringSize, so an unterminated text is refused without reading
    // further. The terminator has to fit too: the longest accepted length is kLudexXRStringSize -
    // 1.
    bool XRInputValidText(const char* text)
    {
        return text != nullptr && strnlen(text, kLudexXRStringSize) < kLudexXRStringSize;
    }

    // Decides whether Layout rounds the offset up to 4. Binary features and custom ones under 4
    // bytes are packed at the next free byte, as are types of size 0.
    bool XRInputFeatureTypeAligned(uint32_t type, uint32_t customSize)
    {
        if (type == kLudexXRInputFeatureTypeCustom)
            return customSize >= 4;
        return GetFeatureTypeSize(type) != 0 && type != kLudexXRInputFeatureTypeBinary;
    }

    XRInputDeviceState* XRInputState(LudexXRInputDeviceStateHandle handle)
    {
        return static_cast<XRInputDeviceState*>(handle);
    }

    // The slot of feature `index` when the state exists, the index is in range and the slot holds at
    // least `needed` bytes; else null.
    uint8_t* XRInputSlot(LudexXRInputDeviceStateHandle handle, uint32_t index, uint32_t needed)
    {
        XRInputDeviceState* state = XRInputState(handle);
        if (state == nullptr || index >= state->featureCount || state->buffer == nullptr)
            return nullptr;
        // SlotSize counts the padding up to the next feature, so this tests the available room and
        // not the feature's own size.
        return state->SlotSize(index) >= needed ? state->buffer + state->offsets[index] : nullptr;
    }

    template<typename T>
    int32_t XRInputWriteValues(LudexXRInputDeviceStateHandle handle, uint32_t index, const T* values, uint32_t count)
    {
        uint8_t* slot = XRInputSlot(handle, index, uint32_t(sizeof(T)) * count);
        if (slot == nullptr)
            return kLudexXRInvalidArgument;
        std::memcpy(slot, values, sizeof(T) * count);
        return kLudexXRSuccess;
    }

    int32_t XRInputWriteRecord(LudexXRInputDeviceStateHandle handle, uint32_t index, const void* record, uint32_t size)
    {
        uint8_t* slot = XRInputSlot(handle, index, size);
        if (slot == nullptr || record == nullptr)
            return kLudexXRInvalidArgument;
        std::memcpy(slot, record, size);
        return kLudexXRSuccess;
    }

    // Reads `count` values of T from a feature of exactly `type`.
    template<typename T>
    bool XRInputReadValues(const XRInputDeviceRecord& device, uint32_t index, uint32_t type, T* out, uint32_t count)
    {
        const LudexXRInputDeviceDefinition& definition = device.definition;
        const XRInputDeviceState& state = device.state;
        // The exact type match keeps four bytes of discrete states from being read as an Axis1D
        // float. out is written on success only, so callers keep their old value after a failure.
        if (index >= definition.inputFeatures.size() || definition.inputFeatures[index].featureType != type ||
            index >= state.featureCount || state.buffer == nullptr || state.SlotSize(index) < sizeof(T) * count)
            return false;
        std::memcpy(out, state.buffer + state.offsets[index], sizeof(T) * count);
        return true;
    }
}

uint32_t XRInputUsageId(const char* name)
{
    // Hashes the characters without the terminator. Ids can be compared only with ids made from
    // the same seed; a null name gives 0.
    return name != nullptr ? uint32_t(XXH32(name, std::strlen(name), kXRInputUsageSeed)) : 0;
}

uint32_t GetFeatureTypeSize(uint32_t featureType)
{
    // Indexed by feature type, so the order has to match the type values: 5 gives 12 bytes, and a
    // value of 10 or more gives 0, the same answer as type 0.
    static const uint32_t kSizes[] = {0, 1, 4, 4, 8, 12, 16, kLudexXRInputHandSize, kLudexXRInputBoneSize,
        kLudexXRInputEyesSize};
    return featureType < sizeof(kSizes) / sizeof(kSizes[0]) ? kSizes[featureType] : 0;
}

// --- Device definitions ---

int32_t LudexXRInputDeviceDefinition::SetName(const char* name)
{
    // A refused name leaves the previous one in place, as the other setters do with their values.
    if (!XRInputValidText(name))
    {
        XRInputPluginWarning("XRInput Plugin SDK: XRInputDeviceDefinition::SetName Failed. deviceName was invalid.");
        return kLudexXRInvalidArgument;
    }
    deviceName = name;
    return kLudexXRSuccess;
}

int32_t LudexXRInputDeviceDefinition::SetRole(uint32_t role)
{
    // Roles 0 to 7 are accepted. The parameter is unsigned, so -1 from a caller arrives as
    // 4294967295 and is refused too.
    if (role >= 8)
    {
        XRInputPluginWarning(
            "XRInput Plugin SDK: XRInputDeviceDefinition::SetRole Failed. deviceRole was out of "
            "range. See LudexXRInputDeviceRole.");
        return kLudexXRInvalidArgument;
    }
    deviceRole = int32_t(role);
    return kLudexXRSuccess;
}

int32_t LudexXRInputDeviceDefinition::SetManufacturer(const char* text)
{
    if (!XRInputValidText(text))
    {
        XRInputPluginWarning(
            "XRInput Plugin SDK: XRInputDeviceDefinition::SetManufacturer Failed. manufacturer was invalid.");
        return kLudexXRInvalidArgument;
    }
    manufacturer = text;
    return kLudexXRSuccess;
}

int32_t LudexXRInputDeviceDefinition::SetSerialNumber(const char* text)
{
    if (!XRInputValidText(text))
    {
        XRInputPluginWarning(
            "XRInput Plugin SDK: XRInputDeviceDefinition::SetSerialNumber Failed. serialNumber was invalid.");
        return kLudexXRInvalidArgument;
    }
    serialNumber = text;
    return kLudexXRSuccess;
}

int32_t LudexXRInputDeviceDefinition::SetCanQueryForDeviceStateAtTime(bool canQuery)
{
    canQueryForDeviceStateAtTime = canQuery;
    return kLudexXRSuccess;
}

uint32_t LudexXRInputDeviceDefinition::AddFeature(const char* name, uint32_t featureType)
{
    // Layout takes the length of a custom feature from customSize, which AddCustomFeature fills in
    // and this method does not.
    if (featureType == kLudexXRInputFeatureTypeCustom)
    {
        XRInputPluginWarning(
            "XRInput Plugin SDK: XRInputDeviceDefinition::AddFeature Failed.  featureType was "
            "custom, please use AddCustomFeature.");
        return kLudexXRInputInvalidFeatureIndex;
    }
    if (featureType == kLudexXRInputInvalidFeatureIndex)
    {
        XRInputPluginWarning(
            "XRInput Plugin SDK: XRInputDeviceDefinition::AddFeature Failed.  featureType was out "
            "of range. See LudexXRInputFeatureType.");
        return kLudexXRInputInvalidFeatureIndex;
    }
    if (!XRInputValidText(name))
    {
        XRInputPluginWarning("XRInput Plugin SDK: XRInputDeviceDefinition::AddFeature Failed. The name was invalid.");
        return kLudexXRInputInvalidFeatureIndex;
    }
    XRInputFeatureDefinition& feature = inputFeatures.emplace_back();
    feature.name = name;
    feature.featureType = featureType;
    // The checks above run before the append, so a failed call uses up no index; the first feature
    // gets 0.
    return uint32_t(inputFeatures.size() - 1);
}

uint32_t LudexXRInputDeviceDefinition::AddCustomFeature(const char* name, uint32_t size)
{
    // Size 0 passes: such a feature takes no room in the state, and WriteCustom accepts an empty
    // write to it.
    if (size > kLudexXRInputMaxCustomFeatureSize)
    {
        char message[160];
        std::snprintf(message, sizeof(message),
            "XRInput Plugin SDK: XRInputDeviceDefinition::AddCustomFeature Failed.  Size was too big, max size is "
            "%i bytes.",
            int(kLudexXRInputMaxCustomFeatureSize));
        XRInputPluginWarning(message);
        return kLudexXRInputInvalidFeatureIndex;
    }
    if (!XRInputValidText(name))
    {
        XRInputPluginWarning(
            "XRInput Plugin SDK: XRInputDeviceDefinition::AddCustomFeature Failed. The name was invalid.");
        return kLudexXRInputInvalidFeatureIndex;
    }
    XRInputFeatureDefinition& feature = inputFeatures.emplace_back();
    feature.name = name;
    feature.featureType = kLudexXRInputFeatureTypeCustom;
    feature.customSize = size;
    return uint32_t(inputFeatures.size() - 1);
}

uint32_t LudexXRInputDeviceDefinition::AddFeatureForUsage(const char* name, uint32_t featureType, const char* usage)
{
    const uint32_t index = AddFeature(name, featureType);
    // The result of adding the usage is not passed on: with a null usage the feature is still
    // added, just without a hint, and its index returned.
    if (index != kLudexXRInputInvalidFeatureIndex)
        AddUsageToFeature(index, usage);
    return index;
}

int32_t LudexXRInputDeviceDefinition::AddUsageToFeature(uint32_t index, const char* usage)
{
    // A null usage name has no bytes to hash: refused. Any other name, however long, is kept.
    if (index >= inputFeatures.size() || usage == nullptr)
        return kLudexXRInvalidArgument;
    // Hints accumulate, so a feature can carry several usages, and duplicates are kept. The hash
    // is stored beside the name so that lookups compare numbers instead of strings.
    XRInputFeatureUsage& hint = inputFeatures[index].usageHints.emplace_back();
    hint.name = usage;
    hint.id = XRInputUsageId(usage);
    return kLudexXRSuccess;
}

// --- Device state ---

XRInputDeviceState::~XRInputDeviceState()
{
    if (buffer != nullptr)
        LUDEX_FREE(kMemVR, buffer);
}

// Gives each feature its offset in one zeroed buffer. This happens once per state: later calls
// return at once, so features added afterwards get no slot.
void XRInputDeviceState::Layout(const LudexXRInputDeviceDefinition& definition)
{
    if (buffer != nullptr)
        return;
    featureCount = uint32_t(definition.inputFeatures.size());
    offsets.resize_uninitialized(featureCount);
    sizes.resize_uninitialized(featureCount);
    uint32_t offset = 0;
    for (uint32_t i = 0; i < featureCount; ++i)
    {
        const XRInputFeatureDefinition& feature = definition.inputFeatures[i];
        const bool custom = feature.featureType == kLudexXRInputFeatureTypeCustom;
        const uint32_t bytes = custom ? feature.customSize : GetFeatureTypeSize(feature.featureType);
        // Rounds up to a multiple of 4. Binary, Axis1D, binary, Axis2D get offsets 0, 4, 8 and 12
        // and a total of 20: the 1 after the first binary becomes 4, the 9 after the second
        // becomes 12.
        if (XRInputFeatureTypeAligned(feature.featureType, feature.customSize))
            offset = (offset + 3u) & ~3u;
        offsets[i] = offset;
        sizes[i] = bytes;
        offset += bytes;
    }
    // An empty definition still gets 1 byte, because a non-null buffer is what marks the state as
    // laid out. The 16-byte base alignment makes offsets that are multiples of 4 aligned in memory
    // too.
    buffer = static_cast<uint8_t*>(LUDEX_MALLOC_ALIGNED(kMemVR, offset != 0 ? offset : 1, 16));
    std::memset(buffer, 0, offset != 0 ? offset : 1);
    size = offset;
    time = 0;
}

uint32_t XRInputDeviceState::SlotSize(uint32_t index) const
{
    if (index >= featureCount || index >= offsets.size())
        return 0;
    // The last slot ends at the buffer size, the others at the next offset. With offsets 0, 4, 8,
    // 12 and size 20, a binary feature at 0 fills 1 byte but its slot is 4.
    const uint32_t end = index + 1 < featureCount ? offsets[index + 1] : size;
    return end - offsets[index];
}

namespace XRInputStateWriters
{
    int32_t WriteCustom(LudexXRInputDeviceStateHandle handle, uint32_t index, const void* data, uint32_t size)
    {
        XRInputDeviceState* state = XRInputState(handle);
        if (state == nullptr || index >= state->featureCount)
            return kLudexXRInvalidArgument;
        // Compared with the feature's own length: the slot of a feature followed by an aligned one
        // reaches past the padding, which no write of the feature's size could fill.
        if (state->FeatureSize(index) != size)
            return kLudexXRFailure;
        // Tested before data, so a zero-size feature accepts a null pointer and memcpy is not
        // reached with one.
        if (size == 0)
            return kLudexXRSuccess;
        if (data == nullptr)
            return kLudexXRInvalidArgument;
        std::memcpy(state->buffer + state->offsets[index], data, size);
        return kLudexXRSuccess;
    }
    int32_t WriteBinary(LudexXRInputDeviceStateHandle state, uint32_t index, bool value)
    {
        // Stored as one byte holding exactly 0 or 1, whatever the size of bool.
        const uint8_t byte = value ? 1 : 0;
        return XRInputWriteValues(state, index, &byte, 1);
    }
    int32_t WriteDiscreteStates(LudexXRInputDeviceStateHandle state, uint32_t index, uint32_t value)
    {
        return XRInputWriteValues(state, index, &value, 1);
    }
    int32_t WriteAxis1D(LudexXRInputDeviceStateHandle state, uint32_t index, float x)
    {
        return XRInputWriteValues(state, index, &x, 1);
    }
    int32_t WriteAxis2D(LudexXRInputDeviceStateHandle state, uint32_t index, float x, float y)
    {
        const float values[2] = {x, y};
        return XRInputWriteValues(state, index, values, 2);
    }
    int32_t WriteAxis3D(LudexXRInputDeviceStateHandle state, uint32_t index, float x, float y, float z)
    {
        const float values[3] = {x, y, z};
        return XRInputWriteValues(state, index, values, 3);
    }
    int32_t WriteRotation(LudexXRInputDeviceStateHandle state, uint32_t index, float x, float y, float z, float w)
    {
        const float values[4] = {x, y, z, w};
        return XRInputWriteValues(state, index, values, 4);
    }
    int32_t WriteBone(LudexXRInputDeviceStateHandle state, uint32_t index, const void* bone)
    {
        return XRInputWriteRecord(state, index, bone, kLudexXRInputBoneSize);
    }
    int32_t WriteHand(LudexXRInputDeviceStateHandle state, uint32_t index, const void* hand)
    {
        return XRInputWriteRecord(state, index, hand, kLudexXRInputHandSize);
    }
    int32_t WriteEyes(LudexXRInputDeviceStateHandle state, uint32_t index, const void* eyes)
    {
        return XRInputWriteRecord(state, index, eyes, kLudexXRInputEyesSize);
    }
    int32_t SetStateTime(LudexXRInputDeviceStateHandle handle, int64_t time)
    {
        XRInputDeviceState* state = XRInputState(handle);
        // Zero is allowed and is also the value Layout starts with, so a time of 0 does not tell
        // whether one was set.
        if (state == nullptr || time < 0)
            return kLudexXRInvalidArgument;
        state->time = time;
        return kLudexXRSuccess;
    }
}

// Works on its own copy of the definition, so later changes to source do not reach the record.
// Both states get the same offsets, and one feature index fits either buffer.
XRInputDeviceRecord::XRInputDeviceRecord(const LudexXRInputDeviceDefinition& source) : definition(source)
{
    state.Layout(definition);
    queryState.Layout(definition);
}

bool ReadBinary(const XRInputDeviceRecord& device, uint32_t index, bool& value)
{
    uint8_t byte = 0;
    if (!XRInputReadValues(device, index, kLudexXRInputFeatureTypeBinary, &byte, 1))
        return false;
    value = byte != 0;
    return true;
}

bool ReadDiscreteStates(const XRInputDeviceRecord& device, uint32_t index, uint32_t& value)
{
    return XRInputReadValues(device, index, kLudexXRInputFeatureTypeDiscreteStates, &value, 1);
}

bool ReadAxis1D(const XRInputDeviceRecord& device, uint32_t index, float& value)
{
    return XRInputReadValues(device, index, kLudexXRInputFeatureTypeAxis1D, &value, 1);
}

bool ReadAxis2D(const XRInputDeviceRecord& device, uint32_t index, float& x, float& y)
{
    // Goes through a local array because x and y need not be adjacent in memory, and so that both
    // stay unchanged on failure.
    float values[2];
    if (!XRInputReadValues(device, index, kLudexXRInputFeatureTypeAxis2D, values, 2))
        return false;
    x = values[0];
    y = values[1];
    return true;
}

bool ReadAxis3D(const XRInputDeviceRecord& device, uint32_t index, Vector3f& value)
{
    float values[3];
    if (!XRInputReadValues(device, index, kLudexXRInputFeatureTypeAxis3D, values, 3))
        return false;
    value = Vector3f(values[0], values[1], values[2]);
    return true;
}

bool ReadRotation(const XRInputDeviceRecord& device, uint32_t index, float (&value)[4])
{
    return XRInputReadValues(device, index, kLudexXRInputFeatureTypeRotation, value, 4);
}

// Searches in index order, so when several features carry the usage the lowest index wins. The -1
// for no match can be passed on: as a uint32_t it becomes 4294967295, which the Read functions
// refuse as out of range.
int32_t FindFeatureByUsage(const LudexXRInputDeviceDefinition& definition, uint32_t usageId)
{
    for (size_t i = 0; i < definition.inputFeatures.size(); ++i)
        for (const XRInputFeatureUsage& hint : definition.inputFeatures[i].usageHints)
            if (hint.id == usageId)
                return int32_t(i);
    return -1;
}

int32_t FindFeatureByUsage(const LudexXRInputDeviceDefinition& definition, const XRInputFeatureUsage& usage)
{
    // Matches by id alone; the name in usage is not compared.
    return FindFeatureByUsage(definition, usage.id);
}

int32_t GetFeatureType(const LudexXRInputDeviceDefinition& definition, int32_t index)
{
    // Accepts the signed result of FindFeatureByUsage directly, so -1 in gives -1 out.
    if (index < 0 || size_t(index) >= definition.inputFeatures.size())
        return -1;
    return int32_t(definition.inputFeatures[index].featureType);
}
