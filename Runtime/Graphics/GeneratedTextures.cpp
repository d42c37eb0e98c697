/*
 * Builds the small textures that shaders and engine code fall back on, such as solid colours,
 * lookup tables, dither patterns and one default per texture dimension, and publishes them.
 * GenerateBuiltinTextures creates them into slots, copies the defaults' IDs into ready-made
 * bindings, installs two lookup functions and finally fills the device's builtin texture
 * parameters. The getters read the same slots, so they give null or ID 0 until generation has run
 * and again after ClearBuiltinTextures. Formats follow the active colour space and the device
 * capabilities at the time of generation, so a change in either shows only after generating again.
 */
#include "Runtime/Graphics/GeneratedTextures.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/Image/PixelPacking.h"
#include "Runtime/Graphics/LayeredTextures.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    // The values index both s_GenTextures and kGenNames, so a new slot goes before kGenSlotCount
    // and its name goes at the same position in the name table.
    enum BuiltinTextureSlot
    {
        kGenNormalMap,
        kGenWhite,
        kGenBlack,
        kGenRandomRotation,
        kGenRed,
        kGenGrey,
        kGenLinearGrey,
        kGenGrayscaleRamp,
        kGenHalo,
        kGenAttenuation,
        kGenBlackCube,
        kGenDefault2D,
        kGenDefault3D,
        kGenDefault2DArray,
        kGenDefaultCubeArray,
        kGenDefaultCube,
        kGenDitherMask,
        kGenDitherMask2D,
        kGenDitherMask3D,
        kGenNHxRoughness,
        kGenSlotCount
    };

    // In slot order. The names are set on the textures and are also the keys FindGeneratedTexture
    // compares.
    const char* const kGenNames[kGenSlotCount] = {"LudexNormalMap", "LudexWhite", "LudexBlack", "LudexRandomRotation",
        "LudexRed", "LudexGrey", "LudexLinearGrey", "LudexGrayscaleRamp", "LudexHalo", "LudexAttenuation",
        "LudexBlackCube", "LudexDefault2D", "LudexDefault3D", "LudexDefault2DArray", "LudexDefaultCubeArray",
        "LudexDefaultCube", "LudexDitherMask", "LudexDitherMask2D", "LudexDitherMask3D", "LudexNHxRoughness"};

    bool s_GenInitialized = false;
    // A slot stays null when the device lacks the texture kind, as with the 3D and array textures.
    // Clearing resets these pointers and does not destroy the objects.
    Texture* s_GenTextures[kGenSlotCount] = {};
    // Indexed by texture dimension, 0 to 6. The entries are further pointers to textures in the
    // slots, and null means the dimension has no default.
    Texture* s_DefaultByDimension[7] = {};
    // These hold texture IDs copied during generation, not pointers, so they have to be set again
    // whenever the default textures are replaced.
    ShaderTextureProperty s_DefaultTexEnvs[7];
    ShaderTextureProperty s_AlternateTexEnv2D;
    ShaderTextureProperty s_AlternateTexEnv2DArray;
    // xorshift128 state; never reset, so a second generation continues the sequence.
    uint32_t s_GenRandom[4] = {0u, 1u, 1812433254u, 0x714acb3fu};

    uint32_t NextGenRandom()
    {
        // Mixes the oldest word before the shift below overwrites it. The four words must not all
        // be zero, because the sequence would then stay at zero.
        const uint32_t t = s_GenRandom[0] ^ (s_GenRandom[0] << 11);
        s_GenRandom[0] = s_GenRandom[1];
        s_GenRandom[1] = s_GenRandom[2];
        s_GenRandom[2] = s_GenRandom[3];
        // Slot 3 still holds the previous output here, since the line above only copied it down.
        s_GenRandom[3] = s_GenRandom[3] ^ (s_GenRandom[3] >> 19) ^ t ^ (t >> 8);
        return s_GenRandom[3];
    }

    // truncate(x + 0.5) of a non-negative value.
    uint32_t RoundHalfUp(float x)
    {
        return uint32_t(std::floor(x + 0.5f));
    }

    // The clamp comes before the conversion, because turning a negative float into an unsigned
    // integer is undefined. An input of 0.5 gives 127.5 and rounds up to 128.
    uint8_t QuantizeUnit8(float v)
    {
        return uint8_t(RoundHalfUp(std::clamp(v, 0.0f, 1.0f) * 255.0f));
    }

    // Used for the colours that follow the project's colour space. Textures that must hold the
    // same numbers in both spaces pass format 8 directly, as kGenLinearGrey does next to kGenGrey.
    GraphicsFormat GenColorFormat()
    {
        return GraphicsFormat(GetActiveColorSpace() == kColorSpaceLinear ? 4 : 8);
    }

    Texture2D* NewGenTexture2D()
    {
        Texture2D* texture = static_cast<Texture2D*>(
            Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
        texture->Reset();
        return texture;
    }

    // Creates the texture, fills its top level through the callback and uploads it. The callback
    // gets a pointer to one texel and its coordinates, row by row with x running fastest, and it
    // must write no more bytes than one texel of the format has.
    template<class Fill>
    Texture2D* CreateGeneratedTexture2D(int slot, int width, int height, TextureFormat textureFormat, bool srgb,
        Fill fill, bool withMips = false)
    {
        Texture2D* texture = NewGenTexture2D();
        texture->SetHideFlags(125);
        texture->InitTexture(width, height, textureFormat, withMips ? uint32_t(Texture2D::kMipmapMask) : 0u, 1);
        texture->SetStoredColorSpace(srgb ? 1 : 0);
        texture->SetName(kGenNames[slot]);
        texture->GetSettings().m_Aniso = 0;
        // Gives the texture pixel data of its own before the const_cast below writes into it, so
        // no other holder of the data sees the change.
        texture->UnshareTextureData();
        SharedTextureData* data = const_cast<SharedTextureData*>(texture->GetSharedTextureData());
        if (data)
        {
            const GraphicsFormat format = GetTextureGraphicsFormat(textureFormat, false);
            const uint32_t texelBytes = GetBlockSize(format);
            uint8_t* texel = data->m_Data.data();
            const uint64_t available = data->m_Data.size();
            // The pointer advances for every texel, but one that does not fit whole into the
            // allocated data is skipped, so a short allocation leaves the tail unfilled and is not
            // overrun.
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x, texel += texelBytes)
                    if (uint64_t(texel - data->m_Data.data()) + texelBytes <= available)
                        fill(texel, x, y);
        }
        // The fill reaches only the top level, so a texture with mips needs the rebuild to give
        // its smaller levels their contents.
        if (withMips)
            texture->ApplyWithMipRebuild();
        else
            texture->ApplyWithoutMipRebuild();
        s_GenTextures[slot] = texture;
        return texture;
    }

    // The lambda keeps the pointer, not the four bytes, which works because the fill finishes
    // before this returns. It copies four bytes per texel, so the format must have texels of that
    // size.
    Texture2D* CreateSolid2D(int slot, int size, GraphicsFormat format, const uint8_t rgba[4], bool withMips = false)
    {
        return CreateGeneratedTexture2D(
            slot, size, size, GetTextureFormat(format), IsSRGBFormat(format),
            [rgba](uint8_t* t, int, int) { std::memcpy(t, rgba, 4); }, withMips);
    }

    // One texel per face, all six the same. The cube is stored in its slot and returned even when
    // InitCubemap fails, so callers get an object without these pixels and not null.
    Cubemap* CreateGeneratedCubemap(int slot, const uint8_t rgba[4])
    {
        Cubemap* cube = static_cast<Cubemap*>(
            Object::Produce(TypeOf<Cubemap>(), TypeOf<Cubemap>(), 0, kMemBaseObject, kCreateObjectDefault));
        cube->Reset();
        cube->SetHideFlags(61);
        cube->SetName(kGenNames[slot]);
        if (cube->InitCubemap(1, 1, GenColorFormat(), 0, 1))
        {
            cube->UnshareTextureData();
            SharedTextureData* data = const_cast<SharedTextureData*>(cube->GetSharedTextureData());
            for (int face = 0; data && face < 6; ++face)
                std::memcpy(data->GetImageData(face), rgba, 4);
            cube->ApplyWithoutMipRebuild();
        }
        cube->SetWrapMode(kTexWrapClamp);
        s_GenTextures[slot] = cube;
        return cube;
    }

    // Writes the three axes straight into the settings and applies them once, after the texture
    // has been created.
    void SetClampNow(Texture* texture)
    {
        texture->GetSettings().m_WrapU = texture->GetSettings().m_WrapV = texture->GetSettings().m_WrapW =
            kTexWrapClamp;
        texture->ApplySettings();
    }

    // Dither patterns are read texel by texel, and any blending between neighbours would turn
    // their on and off values into greys.
    void SetPointFilterNow(Texture* texture)
    {
        texture->GetSettings().m_FilterMode = kTexFilterNearest;
        texture->GetSettings().m_Aniso = 0;
        texture->ApplySettings();
    }

    // A table of a normalised Blinn-Phong lobe. Columns hold the fourth power of the cosine, so
    // column x stands for (x / 255)^0.25, which gives more columns to values near 1. Rows hold
    // roughness. In the last column, rows 0 to 3 of 64 are scaled by r / 0.05, that is by 0, 0.31,
    // 0.63 and 0.94.
    float NHxRoughnessValue(int x, int y, int width, int height)
    {
        const float nh = std::pow(float(x) / float(width - 1), 0.25f);
        // Dividing by height - 0.5 keeps r below 1: the last of 64 rows gives 63 / 63.5, about
        // 0.992.
        const float r = float(y) / (float(height) - 0.5f);
        // The scale and offset keep the logarithm's argument between 0.03 and 0.998, so it never
        // reaches log2(1) = 0 and the division stays finite. The exponent n falls from about 3
        // million in row 0 to about 1.1 in the last.
        const float l = 10.0f / std::log2((1.0f - r) * 0.968f + 0.03f);
        const float n = 0.25f * l * l;
        float v = std::pow(nh, n) * (n + 2.0f) / 6.2831855f / 445.72195f;
        v = std::clamp(v, 0.0f, 1.0f);
        // Encodes the value with the sRGB curve, so 0.5 becomes about 0.735, which spends more of
        // the stored steps on dark values. The texture is created as non-sRGB and holds the
        // encoded number.
        if (v <= 0.0f)
            v = 0.0f;
        else if (v <= 0.0031308f)
            v = v * 12.92f;
        else if (v < 1.0f)
            v = 1.055f * std::pow(v, 0.4166667f) - 0.055f;
        // The nearly smooth rows fade their one-texel peak, which no filtering could show without aliasing.
        if (x >= width - 1 && r <= 0.05f)
            v *= r / 0.05f;
        return v;
    }

    float AttenuationValue(int x, int width)
    {
        // The last texel is exactly 0 because clamped lookups past the end repeat it. The formula
        // alone would leave about 0.0001 there, which is 7 in 16 bits.
        if (x >= width - 1)
            return 0.0f;
        const float d = float(x) / float(width);
        float f = 1.0f / (1.0f + 25.0f * d);
        // From 0.64 on, a linear factor pulls the curve down to 0 at d = 1. At d = 0.82 the factor
        // is 0.5, so 1 / 21.5 = 0.047 becomes 0.023.
        if (d >= 0.64000005f)
            f = d > 1.0f ? 0.0f : f * (1.0f + (d - 0.64000005f) / -0.35999995f);
        return f;
    }

    // Fills the record by parameter number and marks the values dirty. A null texture is allowed
    // and is stored as ID 0 with dimension 0.
    void SetBuiltinTextureParam(GfxDevice& device, int number, Texture* texture)
    {
        BuiltinTextureRecord& record = device.GetBuiltinParamValues().GetWritableTextureParam(number);
        record.words[0] = texture ? texture->GetTextureID() : 0;
        record.words[1] = uint64_t(uint32_t(texture ? texture->GetDimension() : 0));
        // The upper half carries 0xC0000000 plus the number and the lower half is zero: number 5
        // gives 0xC000000500000000.
        record.words[2] = uint64_t(0xC0000000u + uint32_t(number)) << 32;
        device.GetBuiltinParamValues().SetDirty(true);
    }

    // The generated defaults are all single-sampled, so a multisampled property gets ID 0 and not
    // a texture of the wrong kind.
    uint32_t DefaultTextureForMissingProperty(int dimension, bool multisampled)
    {
        return multisampled ? 0u : GetDefaultTextureIDForDimension(dimension);
    }

    // Only render textures that bind their multisampled surface are multisampled textures.
    bool IsMultisampledRenderTexture(const Texture& texture)
    {
        // The type test has to come first, as the cast below is valid only for render textures.
        if (!texture.Is<RenderTexture>())
            return false;
        const RenderTexture& rt = static_cast<const RenderTexture&>(texture);
        return rt.GetBindTextureMS() && rt.GetAntiAliasing() > 1;
    }

    // Asked by the render thread too when the device runs threaded.
    bool IsMultisampledTexture(uint32_t id)
    {
        return Texture::TestTextureByID(id, &IsMultisampledRenderTexture);
    }

    // Makes three forms of ordered dithering: one 4x4 threshold tile, and sixteen 4x4 on/off
    // patterns stored both as a 4x64 strip and, where the device has 3D textures, as a 4x4x16
    // volume.
    void CreateDitherMaskTextures()
    {
        // Holds each threshold from 0 to 15 once. Multiplied by 16 they become 0 to 240, which
        // fits a byte.
        static const uint8_t kBayer[16] = {0, 12, 3, 15, 8, 4, 11, 7, 2, 14, 1, 13, 10, 6, 9, 5};
        Texture2D* mask = NewGenTexture2D();
        mask->SetHideFlags(61);
        mask->InitTexture(4, 4, 1, 0, 1);
        mask->SetName(kGenNames[kGenDitherMask]);
        SetPointFilterNow(mask);
        mask->UnshareTextureData();
        if (SharedTextureData* data = const_cast<SharedTextureData*>(mask->GetSharedTextureData()))
            for (int i = 0; i < 16 && size_t(i) < data->m_Data.size(); ++i)
                data->m_Data[i] = uint8_t(16 * kBayer[i]);
        mask->ApplyWithoutMipRebuild();
        s_GenTextures[kGenDitherMask] = mask;

        // The values 0 to 7 appear once each and the other eight cells hold 9, which is never
        // below k, so those cells stay off in patterns 0 to 7.
        static const uint8_t kCoverage[16] = {0, 9, 3, 9, 9, 4, 9, 7, 2, 9, 1, 9, 9, 6, 9, 5};
        uint8_t patterns[16][16];
        for (int k = 0; k < 8; ++k)
            for (int i = 0; i < 16; ++i)
            {
                // Pattern k has k texels on, and pattern 15 - k is its inverse with 16 - k on.
                // Pattern 3 has 3 on and pattern 12 has 13. The counts run 0 to 7 and then 9 to
                // 16, so no pattern has exactly 8.
                patterns[k][i] = kCoverage[i] < k ? 255 : 0;
                patterns[15 - k][i] = uint8_t(~patterns[k][i]);
            }
        Texture2D* mask2D = NewGenTexture2D();
        mask2D->SetHideFlags(61);
        mask2D->InitTexture(4, 64, 1, 0, 1);
        mask2D->SetName(kGenNames[kGenDitherMask2D]);
        SetPointFilterNow(mask2D);
        mask2D->UnshareTextureData();
        // The 256 bytes are copied whole or not at all. They fit without rearranging, since each
        // pattern is four rows of four bytes.
        if (SharedTextureData* data = const_cast<SharedTextureData*>(mask2D->GetSharedTextureData()))
            if (data->m_Data.size() >= sizeof(patterns))
                std::memcpy(data->m_Data.data(), patterns, sizeof(patterns));
        s_GenTextures[kGenDitherMask2D] = mask2D;

        if (GetGraphicsCaps().has3DTextures)
        {
            Texture3D* mask3D = static_cast<Texture3D*>(
                Object::Produce(TypeOf<Texture3D>(), TypeOf<Texture3D>(), 0, kMemBaseObject, kCreateObjectDefault));
            mask3D->Reset();
            mask3D->SetHideFlags(61);
            if (mask3D->InitTexture(4, 4, 16, GraphicsFormat(54), 0, 1))
            {
                mask3D->SetName(kGenNames[kGenDitherMask3D]);
                SetPointFilterNow(mask3D);
                if (uint8_t* pixels = mask3D->GetPixelData())
                    if (mask3D->GetData().m_Pixels.size() >= sizeof(patterns))
                        std::memcpy(pixels, patterns, sizeof(patterns));
                mask3D->Apply(false);
            }
            s_GenTextures[kGenDitherMask3D] = mask3D;
        }
        mask2D->ApplyWithoutMipRebuild();
    }
}

bool AreBuiltinTexturesGenerated()
{
    return s_GenInitialized;
}

void ClearBuiltinTextures()
{
    // Only forgets the pointers, so the texture objects themselves are left alone.
    for (Texture*& texture : s_GenTextures)
        texture = nullptr;
    for (Texture*& texture : s_DefaultByDimension)
        texture = nullptr;
    for (ShaderTextureProperty& binding : s_DefaultTexEnvs)
        binding = ShaderTextureProperty();
    // Removes the lookup functions that GenerateBuiltinTextures installed, so missing shader
    // textures are no longer resolved through the emptied tables.
    SetDefaultTextureFunction(nullptr);
    SetTextureMultisampledFunction(nullptr);
    s_GenInitialized = false;
}

namespace
{
    // The light attenuation lookup in the device's attenuation format, else 16 bits where the device samples
    // them, else 8.
    void CreateAttenuationTexture(const GraphicsCaps& caps)
    {
        GraphicsFormat attenuation = GraphicsFormat(caps.attenuationFormat);
        // Zero means the device names no format of its own. Otherwise the formats accepted here
        // are the ones the fill callback below can write, so the list and the callback have to be
        // extended together.
        if (caps.attenuationFormat == 0)
            attenuation = GraphicsFormat(caps.IsFormatSupported(GraphicsFormat(21), kUsageSample) ? 21 : 5);
        else if (attenuation != GraphicsFormat(21) && attenuation != GraphicsFormat(45) &&
            attenuation != GraphicsFormat(48) && attenuation != GraphicsFormat(5) && attenuation != GraphicsFormat(54))
        {
            LUDEX_LOG_WARNING("TextureFormat %d is not supported as attenuation texture, falling back to Alpha8",
                int(caps.attenuationFormat));
            attenuation = GraphicsFormat(54);
        }
        // The width 1024 appears again inside the callback and must match, as AttenuationValue
        // finds its last texel from it.
        SetClampNow(CreateGeneratedTexture2D(kGenAttenuation, 1024, 1, GetTextureFormat(attenuation), false,
            [attenuation](uint8_t* t, int x, int) {
                const float f = AttenuationValue(x, 1024);
                if (attenuation == GraphicsFormat(21))
                {
                    const uint16_t v = uint16_t(RoundHalfUp(f * 65535.0f));
                    std::memcpy(t, &v, 2);
                }
                else if (attenuation == GraphicsFormat(45) || attenuation == GraphicsFormat(48))
                {
                    // Format 48 stores the same half in four channels, 8 bytes per texel, and
                    // format 45 stores it once.
                    const uint16_t half = FloatToHalf(f);
                    for (int channel = 0; channel < (attenuation == GraphicsFormat(48) ? 4 : 1); ++channel)
                        std::memcpy(t + 2 * channel, &half, 2);
                }
                else
                    t[0] = uint8_t(RoundHalfUp(f * 255.0f));
            }));
    }
}

// Can be called again: an earlier set is dropped first and everything is rebuilt. The order
// matters further down, where the bindings, the lookup functions and the device parameters all
// read textures made above them.
void GenerateBuiltinTextures()
{
    if (s_GenInitialized)
        ClearBuiltinTextures();
    // Set before any texture exists, so AreBuiltinTexturesGenerated already answers true while
    // generation is still under way.
    s_GenInitialized = true;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsFormat color = GenColorFormat();
    const TextureFormat rgba = GetTextureFormat(GraphicsFormat(8));

    // A flat normal: x and y sit at the middle of the byte range and z at its top.
    const uint8_t normal[4] = {127, 127, 255, 255};
    const uint8_t white[4] = {255, 255, 255, 255};
    // Alpha is 0 here and in red, so these two colours are transparent as well.
    const uint8_t black[4] = {0, 0, 0, 0};
    const uint8_t red[4] = {255, 0, 0, 0};
    const uint8_t grey[4] = {127, 127, 127, 127};
    const uint8_t mid[4] = {128, 128, 128, 128};
    CreateSolid2D(kGenNormalMap, 4, GraphicsFormat(8), normal);
    CreateSolid2D(kGenWhite, 4, color, white);
    CreateSolid2D(kGenBlack, 4, color, black);
    // Each texel holds a random 2x2 rotation as cos, -sin, sin, cos, moved from -1..1 to 0..1.
    // Angle 0 is stored as 255, 128, 128, 255.
    CreateGeneratedTexture2D(kGenRandomRotation, 16, 16, rgba, false, [](uint8_t* t, int, int) {
        const uint32_t w = NextGenRandom();
        // The low 23 bits divided by 2^23 give a fraction from 0 up to but not including 1, so a
        // full turn is never reached.
        const float angle = float(w & 0x7FFFFF) * (1.0f / 8388608.0f) * 6.2831855f;
        const float c = std::cos(angle), s = std::sin(angle);
        t[0] = t[3] = QuantizeUnit8(c * 0.5f + 0.5f);
        t[1] = QuantizeUnit8(0.5f - s * 0.5f);
        t[2] = QuantizeUnit8(s * 0.5f + 0.5f);
    });
    CreateSolid2D(kGenRed, 4, color, red, true);
    CreateSolid2D(kGenGrey, 4, color, grey);
    CreateSolid2D(kGenLinearGrey, 4, GraphicsFormat(8), grey);
    // At 256 texels wide, column x holds exactly the value x, with no rounding.
    SetClampNow(CreateGeneratedTexture2D(kGenGrayscaleRamp, 256, 2, rgba, false, [](uint8_t* t, int x, int) {
        t[0] = t[1] = t[2] = t[3] = uint8_t(x);
    }));
    SetClampNow(CreateGeneratedTexture2D(kGenHalo, 64, 64, GetTextureFormat(GraphicsFormat(54)), false,
        [](uint8_t* t, int x, int y) {
            // The half-texel shift puts the centre between texels 31 and 32, so the halo is
            // symmetric. Brightness is 1 minus the squared distance: about 255 next to the centre
            // and 0 from the inscribed circle outwards.
            const float dx = (float(x) - 32.0f + 0.5f) / 32.0f, dy = (float(y) - 32.0f + 0.5f) / 32.0f;
            t[0] = uint8_t(RoundHalfUp((1.0f - std::min(dx * dx + dy * dy, 1.0f)) * 255.0f));
        }));

    CreateAttenuationTexture(caps);

    CreateGeneratedCubemap(kGenBlackCube, black);
    s_DefaultByDimension[kTexDim2D] = CreateSolid2D(kGenDefault2D, 16, color, mid);
    // Without support the slot and the dimension entry stay null, and lookups for that dimension
    // answer ID 0. The array blocks below work the same way.
    if (caps.has3DTextures)
    {
        Texture3D* volume = static_cast<Texture3D*>(
            Object::Produce(TypeOf<Texture3D>(), TypeOf<Texture3D>(), 0, kMemBaseObject, kCreateObjectDefault));
        volume->Reset();
        volume->SetHideFlags(61);
        if (volume->InitTexture(1, 1, 1, color, 0, 1))
        {
            volume->SetName(kGenNames[kGenDefault3D]);
            volume->GetSettings().m_Aniso = 0;
            if (uint8_t* pixels = volume->GetPixelData())
                std::memcpy(pixels, mid, 4);
            volume->Apply(false);
        }
        // Outside the success test, so the volume is registered even when InitTexture fails, then
        // without a name or pixels.
        s_GenTextures[kGenDefault3D] = s_DefaultByDimension[kTexDim3D] = volume;
    }
    if (caps.HasTextureArrays())
    {
        Texture2DArray* array = static_cast<Texture2DArray*>(Object::Produce(TypeOf<Texture2DArray>(),
            TypeOf<Texture2DArray>(), 0, kMemBaseObject, kCreateObjectDefault));
        array->Reset();
        array->SetHideFlags(61);
        if (array->InitTexture(1, 1, 1, color, 0, 1))
        {
            array->SetName(kGenNames[kGenDefault2DArray]);
            array->GetSettings().m_Aniso = 0;
            if (uint8_t* pixels = array->GetSlice(0))
                std::memcpy(pixels, mid, 4);
            array->Apply(false);
        }
        s_GenTextures[kGenDefault2DArray] = s_DefaultByDimension[kTexDim2DArray] = array;
    }
    if (caps.HasCubeArrays())
    {
        CubemapArray* cubes = static_cast<CubemapArray*>(
            Object::Produce(TypeOf<CubemapArray>(), TypeOf<CubemapArray>(), 0, kMemBaseObject, kCreateObjectDefault));
        cubes->Reset();
        cubes->SetHideFlags(61);
        if (cubes->InitTexture(1, 1, 1, color, 0, 1))
        {
            cubes->SetName(kGenNames[kGenDefaultCubeArray]);
            cubes->GetSettings().m_Aniso = 0;
            // Six faces of four bytes need 24 bytes, and each face is written only if its four
            // bytes fit into the stored size.
            if (uint8_t* pixels = cubes->GetPixelData())
                for (int face = 0; face < 6 && uint64_t(face + 1) * 4 <= cubes->GetData().m_Pixels.size(); ++face)
                    std::memcpy(pixels + face * 4, mid, 4);
            cubes->Apply(false);
        }
        s_GenTextures[kGenDefaultCubeArray] = s_DefaultByDimension[kTexDimCubeArray] = cubes;
    }
    s_DefaultByDimension[kTexDimCUBE] = CreateGeneratedCubemap(kGenDefaultCube, mid);

    const ShaderTexturePropertyName texEnvName(FastPropertyName("default TexEnvs").index);
    // Runs after all the default textures are made, because each binding copies the ID. A
    // dimension without a texture keeps its number d with ID 0.
    for (int d = 0; d < 7; ++d)
        s_DefaultTexEnvs[d].Set(s_DefaultByDimension[d] ? s_DefaultByDimension[d]->GetTextureID() : 0, d, 0, 0,
            texEnvName);
    // The 2D default needs no null test, as it is created on every device, while the 2D array one
    // depends on the capabilities.
    s_AlternateTexEnv2D.Set(s_DefaultByDimension[kTexDim2D]->GetTextureID(), kTexDim2D, 0, 1, texEnvName);
    s_AlternateTexEnv2DArray.Set(
        s_DefaultByDimension[kTexDim2DArray] ? s_DefaultByDimension[kTexDim2DArray]->GetTextureID() : 0, kTexDim2DArray,
        0, 1, texEnvName);

    CreateDitherMaskTextures();

    const bool roughness16 = caps.IsFormatSupported(GraphicsFormat(21), kUsageSample);
    SetClampNow(CreateGeneratedTexture2D(kGenNHxRoughness, 256, 64,
        GetTextureFormat(GraphicsFormat(roughness16 ? 21 : 5)), false, [roughness16](uint8_t* t, int x, int y) {
            const float v = NHxRoughnessValue(x, y, 256, 64);
            if (roughness16)
            {
                const uint16_t value = uint16_t(RoundHalfUp(v * 65535.0f));
                std::memcpy(t, &value, 2);
            }
            else
                t[0] = uint8_t(RoundHalfUp(v * 255.0f));
        }));

    // Lets dimension 1 answer with the 2D texture in ID lookups. The bindings were filled before
    // this and are not touched by it.
    s_DefaultByDimension[1] = s_DefaultByDimension[kTexDim2D];
    // Installed only now, when the table that DefaultTextureForMissingProperty reads is complete.
    SetDefaultTextureFunction(DefaultTextureForMissingProperty);
    SetTextureMultisampledFunction(IsMultisampledTexture);

    if (!IsNullGfxDevice())
    {
        // The position in this list is the builtin parameter number, so entries must not be moved.
        // Several numbers share a texture, and number 19 is null on devices without 3D textures.
        Texture* const params[24] = {s_GenTextures[kGenWhite], s_GenTextures[kGenBlack], s_GenTextures[kGenRed],
            s_GenTextures[kGenGrey], s_GenTextures[kGenGrey], s_GenTextures[kGenLinearGrey],
            s_GenTextures[kGenLinearGrey], s_GenTextures[kGenGrayscaleRamp], s_GenTextures[kGenGrayscaleRamp],
            s_GenTextures[kGenNormalMap], s_GenTextures[kGenBlackCube], s_GenTextures[kGenBlack],
            s_GenTextures[kGenBlack], s_GenTextures[kGenBlack], s_GenTextures[kGenWhite], s_GenTextures[kGenBlack],
            s_GenTextures[kGenBlack], s_GenTextures[kGenBlack], s_GenTextures[kGenDitherMask],
            s_GenTextures[kGenDitherMask3D], s_GenTextures[kGenDitherMask2D], s_GenTextures[kGenRandomRotation],
            s_GenTextures[kGenNHxRoughness], s_GenTextures[kGenBlackCube]};
        for (int number = 0; number < 24; ++number)
            SetBuiltinTextureParam(GetGfxDevice(), number, params[number]);
    }
}

// Null before generation and after clearing. The cast relies on this slot being filled only by
// CreateSolid2D, and the other typed getters rely on their slots in the same way.
Texture2D* GetWhiteTexture()
{
    return static_cast<Texture2D*>(s_GenTextures[kGenWhite]);
}

Texture2D* GetBlackTexture()
{
    return static_cast<Texture2D*>(s_GenTextures[kGenBlack]);
}

Texture2D* GetAttenuationTexture()
{
    return static_cast<Texture2D*>(s_GenTextures[kGenAttenuation]);
}

Texture2D* GetHaloTexture()
{
    return static_cast<Texture2D*>(s_GenTextures[kGenHalo]);
}

Cubemap* GetBlackCubeTexture()
{
    return static_cast<Cubemap*>(s_GenTextures[kGenBlackCube]);
}

// Gives 0 when the texture does not exist, so it can be called at any time, unlike reading the ID
// through GetBlackTexture.
TextureID GetBlackTextureID()
{
    return s_GenTextures[kGenBlack] ? s_GenTextures[kGenBlack]->GetTextureID() : 0;
}

TextureID GetBlackCubeTextureID()
{
    return s_GenTextures[kGenBlackCube] ? s_GenTextures[kGenBlackCube]->GetTextureID() : 0;
}

// Dimensions outside 0 to 6 and those without a default share the answer 0.
TextureID GetDefaultTextureIDForDimension(int dimension)
{
    if (dimension < 0 || dimension > 6 || s_DefaultByDimension[dimension] == nullptr)
        return 0;
    return s_DefaultByDimension[dimension]->GetTextureID();
}

// With alternate set, every dimension other than the 2D array gets the 2D binding. Otherwise an
// out-of-range dimension gets a blank one. The reference points to static storage, whose contents
// change when the textures are generated again.
const ShaderTextureProperty& GetDefaultTexEnv(int dimension, bool alternate)
{
    if (alternate)
        return dimension == kTexDim2DArray ? s_AlternateTexEnv2DArray : s_AlternateTexEnv2D;
    static const ShaderTextureProperty s_Blank;
    return dimension >= 0 && dimension <= 6 ? s_DefaultTexEnvs[dimension] : s_Blank;
}

// Compares whole names with case, so name must not be null. A null result means either an unknown
// name or a slot that holds no texture.
Texture* FindGeneratedTexture(const char* name)
{
    for (int slot = 0; slot < kGenSlotCount; ++slot)
        if (std::strcmp(name, kGenNames[slot]) == 0)
            return s_GenTextures[slot];
    return nullptr;
}
