// Compute shaders made from fixture bytes for tests, and the kernel the recording-device tests use.
#pragma once

#include <vector>

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Tools/SerializedFileWriter/ComputeShaderFixtureWriter.h"

// A shader read from the stored bytes, woken as a loaded one unless `awake` is false.
inline ComputeShader* ReadComputeShaderFixture(const std::vector<uint8_t>& bytes, bool awake = true)
{
    ComputeShader* shader = static_cast<ComputeShader*>(
        Object::Produce(TypeOf<ComputeShader>(), TypeOf<ComputeShader>(), 0, kMemBaseObject, kCreateObjectDefault));
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.assign(bytes.begin(), bytes.end());
    ReadObjectFromVector(shader, data);
    if (awake)
        shader->AwakeFromLoad(0);
    return shader;
}

// One kernel "CSMain" writing "_Result" (UAV at 0) from the constant buffer "Params": a float
// "_Scale" at 0, an int "_Count" at 4, a uint "_Mask" at 8 and a vector "_Tint" at 16.
inline ComputeFixtureVariant ComputeRecordingVariant()
{
    ComputeFixtureVariant variant;
    variant.targetRenderer = kGfxRendererNull;
    ComputeFixtureKernel kernel;
    kernel.name = "CSMain";
    kernel.cbs.push_back({"Params", "", 0, 0, -1});
    kernel.outBuffers.push_back({"_Result", "", 0, 0, -1});
    kernel.code = {1, 2, 3, 4, 5};
    kernel.threadGroupSize = {64, 1, 1};
    variant.kernels.push_back(kernel);
    ComputeFixtureCB cb;
    cb.name = "Params";
    cb.byteSize = 32;
    cb.params = {{"_Scale", 0, 0, 0, 1, 1}, {"_Count", 1, 4, 0, 1, 1}, {"_Mask", 5, 8, 0, 1, 1},
        {"_Tint", 0, 16, 0, 1, 4}};
    variant.constantBuffers.push_back(cb);
    return variant;
}
