// A device as a provider describes and fills it, read from bytes: definition calls, then the state
// laid out from them, written and read, and the capabilities text written. Shared by the fuzz
// target and its mutation test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Modules/XR/Fuzz/XRFuzzReader.h"
#include "Modules/XR/Subsystems/Input/XRInputSubsystem.h"
#include "Modules/XR/Subsystems/Input/XRInputToISX.h"
#include "Runtime/Math/Vector3.h"

// Turns bytes into calls on the definition and leaves the reader just after the last byte used, so
// RunXRInputDeviceForFuzzing can read the state calls from the rest. An op of 0xFF, the end of the
// bytes or the 64th call ends the loop.
inline void XRInputFuzzDefine(XRFuzzReader& in, LudexXRInputDeviceDefinition& definition)
{
    // Definition calls until the opcode 0xFF or 64 calls.
    for (int call = 0; call < 64 && !in.AtEnd(); ++call)
    {
        const uint8_t op = in.Byte();
        // Tested before the modulo: 255 % 9 is 3, so this op would otherwise set a serial number.
        if (op == 0xFF)
            return;
        // Arguments are read in order before each call.
        const int kind = op % 9;
        // Role calls carry a word and no text. The other kinds read their text first, and kinds 4
        // and up then read one value byte. XRInputDeviceFuzzSeed writes the same order, so the two
        // must change together.
        const std::string text = kind != 1 ? in.Text() : std::string();
        const uint32_t value = kind == 1 ? in.Word() : kind >= 4 ? in.Byte() : 0;
        switch (kind)
        {
            case 0: definition.SetName(text.c_str()); break;
            case 1: definition.SetRole(value); break;
            case 2: definition.SetManufacturer(text.c_str()); break;
            case 3: definition.SetSerialNumber(text.c_str()); break;
            case 4: definition.AddFeature(text.c_str(), value % 12); break;
            case 5: definition.AddCustomFeature(text.c_str(), value); break;
            case 6:
            {
                // The usage text comes after the value byte, so it is read here and not with the
                // first text.
                const std::string usage = in.Text();
                definition.AddFeatureForUsage(text.c_str(), value % 12, usage.c_str());
                break;
            }
            // The value is a raw byte, so it may name a feature that was not added.
            case 7: definition.AddUsageToFeature(value, text.c_str()); break;
            default: definition.SetCanQueryForDeviceStateAtTime(value & 1); break;
        }
    }
}

// Checks that features lie in definition order without overlap. Gaps before a slot are allowed,
// and a slot may exceed its feature by at most 3 bytes: a custom feature of 5 bytes needs a slot
// of 5 to 8.
inline void XRFuzzCheckLayout(const LudexXRInputDeviceDefinition& definition, const XRInputDeviceState& state)
{
    XRFuzzCheck(state.featureCount == definition.inputFeatures.size());
    // Holds for a definition without features too, where the size must be 0.
    XRFuzzCheck(state.buffer != nullptr);
    uint32_t end = 0;
    for (uint32_t i = 0; i < state.featureCount; ++i)
    {
        const XRInputFeatureDefinition& feature = definition.inputFeatures[i];
        const uint32_t bytes = feature.featureType == kLudexXRInputFeatureTypeCustom
            ? feature.customSize
            : GetFeatureTypeSize(feature.featureType);
        XRFuzzCheck(state.offsets[i] >= end);
        XRFuzzCheck(state.FeatureSize(i) == bytes && state.SlotSize(i) >= bytes && state.SlotSize(i) < bytes + 4);
        end = state.offsets[i] + bytes;
    }
    // The state ends with the last feature's own bytes, so padding after it does not count.
    XRFuzzCheck(end == state.size);
}

// Answers the number of reads that succeeded.
inline int RunXRInputDeviceForFuzzing(const uint8_t* data, size_t size)
{
    XRFuzzReader in(data, size);
    LudexXRInputDeviceDefinition definition;
    XRInputFuzzDefine(in, definition);
    XRInputDeviceRecord record(definition);
    XRFuzzCheckLayout(record.definition, record.state);
    XRInputDeviceState* state = &record.state;
    int reads = 0;
    for (int call = 0; call < 64 && !in.AtEnd(); ++call)
    {
        const uint8_t op = in.Byte();
        // The index and both floats are read for every op, used or not, which keeps each call's
        // head at four bytes. The index may lie past the last feature.
        const uint32_t index = in.Byte();
        const float a = float(in.Byte());
        const float b = float(in.Byte());
        using namespace XRInputStateWriters;
        switch (op % 12)
        {
            case 0:
            {
                const uint32_t length = in.Byte();
                // A byte is at most 255, so the length fits the reader's 256-byte block.
                WriteCustom(state, index, in.Block(length), length);
                break;
            }
            case 1: WriteBinary(state, index, a > b); break;
            case 2: WriteDiscreteStates(state, index, uint32_t(a)); break;
            case 3: WriteAxis1D(state, index, a); break;
            case 4: WriteAxis2D(state, index, a, b); break;
            case 5: WriteAxis3D(state, index, a, b, a); break;
            case 6: WriteRotation(state, index, a, b, a, b); break;
            case 7: WriteBone(state, index, in.Block(kLudexXRInputBoneSize)); break;
            case 8: WriteHand(state, index, in.Block(kLudexXRInputHandSize)); break;
            case 9: WriteEyes(state, index, in.Block(kLudexXRInputEyesSize)); break;
            // Going through int32_t keeps the sign, so the word 0xFFFFFFFF gives the time -1.
            case 10: SetStateTime(state, int64_t(int32_t(in.Word()))); break;
            default:
            {
                bool binary = false;
                uint32_t discrete = 0;
                float x = 0, y = 0, q[4];
                Vector3f v;
                // Every typed reader tries the same index, whatever the feature's type is.
                reads += ReadBinary(record, index, binary) + ReadDiscreteStates(record, index, discrete) +
                    ReadAxis1D(record, index, x) + ReadAxis2D(record, index, x, y) + ReadAxis3D(record, index, v) +
                    ReadRotation(record, index, q);
                break;
            }
        }
    }
    // A capabilities text that is not empty adds one to the answer.
    reads += int(XRToISXDevice::WriteCapabilities(record.definition).size() > 0);
    return reads;
}

// Defines three features (one for a usage, a custom one of 5 bytes, a plain one), writes indices
// 0, 1 and 2, then reads 0 and 2.
inline std::vector<uint8_t> XRInputDeviceFuzzSeed()
{
    std::vector<uint8_t> seed = {0, 2, 'P', 'a', 'd', 0, 1, 3, 0, 0, 0};
    const auto addText = [&seed](const char* text) {
        // Text() reads twice its length byte, so the length is halved rounding up and odd texts
        // get a NUL: "trigger" has 7 characters and gives 4, then 8 bytes.
        seed.push_back(uint8_t((std::strlen(text) + 1) / 2));
        seed.insert(seed.end(), text, text + std::strlen(text));
        if (std::strlen(text) % 2)
            seed.push_back(0);
    };
    seed.push_back(6);
    addText("trigger");
    seed.push_back(3);
    addText("Trigger");
    seed.push_back(5);
    addText("blob");
    seed.push_back(5);
    seed.push_back(4);
    addText("rot");
    seed.push_back(6);
    seed.push_back(0xFF);
    const uint8_t writes[] = {3, 0, 1, 0, 0, 1, 0, 0, 5, 1, 2, 3, 4, 5, 6, 2, 0, 1, 11, 0, 0, 0, 11, 2, 0, 0};
    seed.insert(seed.end(), writes, writes + sizeof(writes));
    return seed;
}
