/*
 * Copies the current camera frame into a caller's buffer, converting the pixel format on the way.
 * The copy passes three checks in order: the camera must be playing, the buffer must hold the
 * tightly packed result, and the blit must support the two formats. Each refusal logs its own
 * error and returns false.
 */
#include "Runtime/Video/BaseWebCamTexture.h"

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Graphics/Image/BlitOperations.h"
#include "Runtime/Logging/LogAssert.h"

LUDEX_IMPLEMENT_ABSTRACT_CLASS(BaseWebCamTexture, Texture, 1480428609, "")

bool BaseWebCamTexture::CopyPixelsTo(int32_t destinationFormat, void* buffer, int64_t bufferSize) const
{
    if (!IsPlaying())
    {
        LUDEX_LOG_AT(kLogModeError, "Runtime/Video/BaseWebCamTexture", __LINE__,
            "Cannot get pixels when webcam is not running");
        return false;
    }
    const int32_t width = GetDataWidth();
    const int32_t height = GetDataHeight();
    const int64_t rowSize = GetRowSizeFromWidthAndFormat(width, destinationFormat);
    // Destination rows carry no padding: a 3 x 2 frame in RGBA32 needs 12 * 2 = 24 bytes. A
    // negative height counts as no rows.
    const int64_t needed = rowSize * (height > 0 ? height : 0);
    if (needed > bufferSize || (buffer == nullptr && needed > 0))
    {
        LUDEX_LOG_AT(kLogModeError, "Runtime/Video/BaseWebCamTexture", __LINE__,
            "Buffer is too small to get image data");
        return false;
    }
    ImageReference source(width, height, GetRowSize(), GetDataFormat(), const_cast<uint8_t*>(GetImageBuffer()));
    ImageReference destination(width, height, int32_t(rowSize), destinationFormat, static_cast<uint8_t*>(buffer));
    if (!BlitImage(destination, source))
    {
        LUDEX_LOG_AT(kLogModeError, "Runtime/Video/BaseWebCamTexture", __LINE__,
            "Cannot convert webcam image from texture format %d to %d", GetDataFormat(), destinationFormat);
        return false;
    }
    return true;
}
