/*
 * Reads the current quality level afresh on every call, so a change of level reaches the graphics
 * device with the next update.
 */
#include "Runtime/Graphics/AsyncUploadUpdate.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/QualitySettings.h"

namespace
{
    QualitySetting CurrentQuality()
    {
        if (const QualitySettings* settings = GetQualitySettingsPtr())
            return settings->GetCurrent();
        // Without quality settings the values of a default-constructed QualitySetting apply, the
        // time slice included.
        return QualitySetting();
    }
}

AsyncUploadSettings GetAsyncUploadSettings()
{
    const QualitySetting quality = CurrentQuality();
    AsyncUploadSettings settings;
    settings.bufferSizeMB = quality.asyncUploadBufferSize;
    settings.persistentBuffer = quality.asyncUploadPersistentBuffer;
    return settings;
}

void AsyncUploadTimeSlicedUpdate()
{
    GetGfxDevice().AsyncResourceUpload(float(CurrentQuality().asyncUploadTimeSlice), GetAsyncUploadSettings());
}
