// A texture the scripts know by name whose only data is a width and a height: no surfaces, no
// pixels. It gives its device resource slot back when it goes.
#pragma once

#include <cstdint>

#include "Runtime/Graphics/Texture.h"

class LowerResBlitTexture : public Texture
{
    LUDEX_DECLARE_OBJECT(LowerResBlitTexture, Texture)
public:
    LowerResBlitTexture(MemLabelId label, ObjectCreationMode mode) : Texture(label, mode) {}

    void WillDestroy() override;

    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    int GetDimension() const override { return 2; }
    void ApplySettings() override {}
    void UnloadFromGfxDevice(bool /*forceUnloadAll*/) override {}
    void ReloadToGfxDevice() override {}
    bool ExtractImage(const ImageReference&, int, bool, int) const override { return false; }

    void SetSize(int32_t width, int32_t height)
    {
        m_Width = width;
        m_Height = height;
    }

private:
    int32_t m_Width = 0;
    int32_t m_Height = 0;
};
