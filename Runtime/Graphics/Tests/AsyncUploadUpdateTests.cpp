// The per-frame upload update hands the quality level's slice and settings to the device.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Graphics/AsyncUploadUpdate.h"
#include "Runtime/Graphics/QualitySettings.h"

namespace
{
    class UploadUpdateDevice : public NullGfxDevice
    {
    public:
        void AsyncResourceUpload(float timeSliceMs, const AsyncUploadSettings& settings) override
        {
            ++calls;
            lastSlice = timeSliceMs;
            lastSettings = settings;
        }

        int calls = 0;
        float lastSlice = -1.0f;
        AsyncUploadSettings lastSettings{};
    };
}

// Every frame from the first, also before any upload was queued: the settings must be in place when
// the first command arrives, so that it is read at once.
TEST(AsyncUploadUpdate, EveryUpdateReachesTheDevice)
{
    UploadUpdateDevice device;
    SetGfxDevice(&device);
    AsyncUploadTimeSlicedUpdate();
    AsyncUploadTimeSlicedUpdate();
    SetGfxDevice(nullptr);
    EXPECT_EQ(2, device.calls);
    const AsyncUploadSettings expected = GetAsyncUploadSettings();
    EXPECT_EQ(expected.bufferSizeMB, device.lastSettings.bufferSizeMB);
    EXPECT_EQ(expected.persistentBuffer, device.lastSettings.persistentBuffer);
    const QualitySettings* quality = GetQualitySettingsPtr();
    EXPECT_EQ(float(quality ? quality->GetCurrent().asyncUploadTimeSlice : QualitySetting().asyncUploadTimeSlice),
        device.lastSlice);
}
