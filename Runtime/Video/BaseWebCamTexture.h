// A texture whose pixels come from a camera. The platform's camera layer answers the queries; the
// base class copies the current frame into a caller's buffer.
#pragma once

#include <cstdint>

#include "Runtime/Graphics/Texture.h"

class BaseWebCamTexture : public Texture
{
    LUDEX_DECLARE_OBJECT(BaseWebCamTexture, Texture)
public:
    BaseWebCamTexture(MemLabelId label, ObjectCreationMode mode) : Texture(label, mode) {}

    virtual bool IsPlaying() const = 0;
    int GetDataWidth() const override = 0;
    int GetDataHeight() const override = 0;
    // The texture format of the frame's pixels.
    virtual int32_t GetDataFormat() const = 0;
    // The current frame, or null when there is none.
    virtual const uint8_t* GetImageBuffer() const = 0;
    virtual int32_t GetRowSize() const = 0;

    int GetDimension() const override { return kTexDim2D; }
    // The frame belongs to the camera layer: there are no CPU pixels of the texture's own.
    bool ExtractImage(const ImageReference&, int, bool, int) const override { return false; }

    // Converts the current frame into the buffer in the destination format; logs an error and
    // leaves the buffer untouched when the camera is stopped, the buffer is too small or the
    // conversion is not supported.
    bool CopyPixelsTo(int32_t destinationFormat, void* buffer, int64_t bufferSize) const;
};
