// Encoded images into textures, for the modules that receive image bytes (player photos). The image
// conversion module installs itself when the engine registers its modules; until then the getter
// answers a do-nothing object that loads nothing.
#pragma once

#include <cstddef>
#include <cstdint>

class Texture2D;

class IImageConversion
{
public:
    virtual ~IImageConversion() {}
    virtual bool IsRegistered() const { return false; }
    // Decodes PNG or JPEG bytes into the texture (resized to the image), rebuilds its mips and uploads
    // it; false when nothing was loaded.
    virtual bool LoadImageIntoTexture(Texture2D&, const uint8_t*, size_t, bool /*markNonReadable*/) { return false; }
};

IImageConversion& GetImageConversionModule();
// Null puts the do-nothing object back.
void SetImageConversionModule(IImageConversion* module);
