/*
 * Fills a cube of six faces of linear float texels from the ambient settings. ProcessSkybox picks
 * the source: a flat colour is written straight to the output, while trilight colours and rendered
 * skybox faces first land in an image that ConvertSkyboxFace turns into linear texels. The
 * rendered path borrows a pooled target, saves device state, draws and reads back one face at a
 * time, then restores what it changed. Faces share one target and one image, so each must be
 * converted before the next is drawn.
 */
#include "Runtime/GI/SkyboxProcessing.h"

#include <cstring>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/GI/GIUtilities.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GfxDevice/BuiltinShaderParamsNames.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/ImageReference.h"
#include "Runtime/GfxDevice/RenderFormatSelection.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"

// The colour is linearised once and the same 16 bytes are copied to each texel, so the output
// needs room for res * res * 24 floats. A null output or a res of zero or less writes nothing.
void FillFlatAmbient(const ColorRGBAf& color, int32_t res, float* output)
{
    if (output == nullptr || res <= 0)
        return;
    const float texel[4] = {GammaToLinear(color.r), GammaToLinear(color.g), GammaToLinear(color.b), color.a};
    // Widened before multiplying, so a large res does not overflow 32 bits. A res of 2 gives 2 * 2
    // * 6 = 24 texels, or 96 floats.
    const size_t count = size_t(res) * size_t(res) * 6;
    for (size_t i = 0; i < count; ++i)
        std::memcpy(output + i * 4, texel, sizeof(texel));
}

// Writes just the block of the given face, so callers can convert faces in sequence into one
// output. The face must be 0 to 5 for a six-face buffer; it is not checked here.
void ConvertSkyboxFace(const SkyboxFaceTarget& target, const ImageReference& image, int32_t face, bool gammaInput)
{
    const bool bytes = image.format == kTexFormatARGB32;
    if ((!bytes && image.format != kTexFormatARGBFloat) || target.output == nullptr || image.image == nullptr)
        return;
    const int32_t res = image.width;
    // Faces lie back to back: with res 4, face 2 starts at float 2 * 4 * 4 * 4 = 128.
    float* out = target.output + size_t(face) * size_t(res) * size_t(res) * 4;
    // The second bound keeps an image taller than it is wide from running into the next face. With
    // fewer rows than res, the remaining texels keep their old values.
    for (int32_t y = 0; y < image.height && y < res; ++y)
    {
        const uint8_t* row = image.GetRow(y);
        for (int32_t x = 0; x < res; ++x)
        {
            float rgb[3];
            for (int c = 0; c < 3; ++c)
            {
                // Both formats store A, R, G, B, hence the + 1 that steps over alpha: red of pixel
                // 2 is byte 9, or float 9. The float is copied out bytewise because the row is a
                // byte pointer.
                if (bytes)
                    rgb[c] = float(row[size_t(x) * 4 + 1 + size_t(c)]) / 255.0f;
                else
                    std::memcpy(&rgb[c], row + (size_t(x) * 4 + 1 + size_t(c)) * sizeof(float), sizeof(float));
                // Intensity scales the gamma-encoded value, so linear input is encoded first and
                // decoded after. Scaling the linear value directly would give a different
                // brightness for the same setting whenever intensity is not 1.
                rgb[c] = gammaInput
                    ? GammaToLinear(rgb[c] * target.intensity)
                    : GammaToLinear(LinearToGamma(rgb[c]) * target.intensity);
            }
            float* texel = out + (size_t(y) * size_t(res) + size_t(x)) * 4;
            texel[0] = rgb[0];
            texel[1] = rgb[1];
            texel[2] = rgb[2];
            texel[3] = 1.0f;
        }
    }
}

namespace
{
    // The pass of each face (+X, -X, +Y, -Y, +Z, -Z) of a six-sided skybox.
    constexpr int kSixSidedPass[6] = {2, 3, 4, 5, 0, 1};
    constexpr int32_t kRenderTextureFormatARGB32 = 0;
    constexpr int32_t kRenderTextureFormatARGBHalf = 2;
    // Four 16-bit floats.
    constexpr GraphicsFormat kHalfFloatRGBA = 48;

    // Each face is one colour, passed through an 8-bit image so that it takes the same conversion
    // as a rendered face. Colours are therefore quantised to bytes, and the intensity is fixed at
    // 1 instead of m_AmbientIntensity.
    void TrilightCube(const RenderSettings& settings, int32_t res, float* output)
    {
        // In face order: the sky colour lands on +Y, the ground colour on -Y and the equator
        // colour on the four sides.
        const ColorRGBAf faces[6] = {settings.m_AmbientEquatorColor, settings.m_AmbientEquatorColor,
            settings.m_AmbientSkyColor, settings.m_AmbientGroundColor, settings.m_AmbientEquatorColor,
            settings.m_AmbientEquatorColor};
        Image image(res, res, kTexFormatARGB32, kMemTempAlloc);
        for (int face = 0; face < 6; ++face)
        {
            const ColorRGBA32 c = faces[face].ToColorRGBA32();
            // Alpha comes first to match the channel offsets ConvertSkyboxFace reads.
            const uint8_t argb[4] = {c.a, c.r, c.g, c.b};
            for (int y = 0; y < res; ++y)
            {
                uint8_t* row = image.GetRow(y);
                for (int x = 0; x < res; ++x)
                    std::memcpy(row + size_t(x) * 4, argb, 4);
            }
            ConvertSkyboxFace({output, 1.0f}, image, face, true);
        }
    }

    // A res x res temporary: half floats when the device renders them, else 8 bits; the image
    // format that goes with it.
    RenderTexture* SkyboxTarget(int32_t res, int32_t& outImageFormat)
    {
        RenderBufferManager& pool = GetRenderBufferManager();
        if (GetGraphicsCaps().IsFormatSupported(kHalfFloatRGBA, kUsageRender))
        {
            const int format = int(GetGraphicsFormatForColorSpace(kRenderTextureFormatARGBHalf, 0));
            // A failed half-float allocation falls through to the 8-bit attempt. That one can
            // return null too, so the caller has to test the result, and has to release a target
            // it gets.
            if (RenderTexture* rt = pool.GetTempBuffer(res, res, 1, format, 0, 1))
            {
                // The target holds halves but is read back as full floats, since ConvertSkyboxFace
                // accepts only bytes or floats.
                outImageFormat = kTexFormatARGBFloat;
                return rt;
            }
        }
        outImageFormat = kTexFormatARGB32;
        return pool.GetTempBuffer(res, res, 1, int(GetGraphicsFormatForColorSpace(kRenderTextureFormatARGB32, 0)), 0,
            1);
    }

    // The direction the sky is lit from; false (with the warning) while the sun's hierarchy is not set up.
    bool SkyboxLightDirection(const RenderSettings& settings, Vector3f& outDirection)
    {
        // Having no sun is not a failure: this default stands and the sky is still drawn.
        outDirection = Vector3f(0, 0, -1);
        const Light* sun = settings.GetSun(~0u);
        if (sun == nullptr)
            return true;
        GameObject* go = sun->GetGameObjectPtr();
        const Transform* transform = go != nullptr ? go->QueryTransform() : nullptr;
        if (transform == nullptr || transform->GetTransformAccessNoSync().hierarchy == nullptr)
        {
            ::LogFormattedWithMode(kLogModeScriptingWarning, "Runtime/Camera/SkyboxProcessor", __LINE__,
                go != nullptr ? go->GetInstanceID() : 0,
                "Transform hierarchy isn't initialized yet, ProcessSkybox will not render the skybox.");
            return false;
        }
        outDirection = transform->TransformDirection(Vector3f(0, 0, -1));
        return true;
    }

    // A w of 0 marks the vector as a direction, and the light colour is set to black. A built-in
    // that is not found is skipped.
    void SetSkyboxLightBuiltins(GfxDevice& device, const Vector3f& direction)
    {
        BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
        int index = -1;
        if (FindBuiltinVector("_WorldSpaceLightPos0", &index))
            values.SetVectorParam(index, Vector4f(direction.x, direction.y, direction.z, 0.0f));
        if (FindBuiltinVector("_LightColor0", &index))
            values.SetVectorParam(index, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    }

    struct SavedLightBuiltins
    {
        Vector4f position;
        Vector4f color;
    };

    // A built-in that is not found stays zero here, and RestoreLightBuiltins skips it by the same
    // lookup.
    SavedLightBuiltins SaveLightBuiltins(GfxDevice& device)
    {
        const BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
        SavedLightBuiltins saved{Vector4f(0, 0, 0, 0), Vector4f(0, 0, 0, 0)};
        int index = -1;
        if (FindBuiltinVector("_WorldSpaceLightPos0", &index))
            saved.position = values.GetVectorParam(index);
        if (FindBuiltinVector("_LightColor0", &index))
            saved.color = values.GetVectorParam(index);
        return saved;
    }

    void RestoreLightBuiltins(GfxDevice& device, const SavedLightBuiltins& saved)
    {
        BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
        int index = -1;
        if (FindBuiltinVector("_WorldSpaceLightPos0", &index))
            values.SetVectorParam(index, saved.position);
        if (FindBuiltinVector("_LightColor0", &index))
            values.SetVectorParam(index, saved.color);
    }

    // Expects the target to be active and the projection set, as RenderSkyboxCube does, and an
    // image of the target's size.
    void RenderSkyboxFaces(Material& material, RenderTexture& target, Image& image, const SkyboxFaceTarget& out)
    {
        GfxDevice& device = GetGfxDevice();
        const int passes = material.GetPassCount();
        // Decides how ConvertSkyboxFace reads the pixels: an sRGB target or a gamma colour space
        // means they are already encoded.
        const bool gammaInput = IsSRGBFormat(GraphicsFormat(target.GetColorFormat())) ||
            GetActiveColorSpace() == kColorSpaceGamma;
        for (int face = 0; face < 6; ++face)
        {
            device.SetViewMatrix(GetCubeFaceRotation(face));
            // The target is reused, so without this clear the previous face's colour and depth
            // would remain.
            device.Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
            // A six-pass material has one pass per side, so face 0 (+X) draws pass 2 and face 4
            // (+Z) pass 0. Any other pass count draws the whole sphere and lets the view select
            // the part seen.
            if (passes == 6)
                DrawSkyboxFace(material, kSixSidedPass[face]);
            else
                DrawSkyboxSphere(material);
            device.ReadbackImage(image, 0, 0, image.width, image.height, 0, 0);
            // Brings the rows into one order on both kinds of device, so row 0 of a face means the
            // same in the output.
            if (!GetGraphicsCaps().usesGLReadbackOrder)
                FlipImageY(image);
            ConvertSkyboxFace(out, image, face, gammaInput);
        }
    }

    bool RenderSkyboxCube(const RenderSettings& settings, Material& material, int32_t res, float* output)
    {
        GfxDevice& device = GetGfxDevice();
        int32_t imageFormat = 0;
        RenderTexture* target = SkyboxTarget(res, imageFormat);
        // Leaves before any state is saved or changed, so there is nothing to undo.
        if (target == nullptr)
            return false;
        GfxStateRecord state;
        SaveGfxState(state);
        const SavedLightBuiltins lights = SaveLightBuiltins(device);
        Image image(res, res, imageFormat, kMemTempAlloc);
        RenderTexture::SetActive(target, 0, -1, 0);
        const bool backface = device.GetUserBackfaceMode();
        device.SetBackfaceMode(true);
        Matrix4x4f projection;
        // A 90 degree view with aspect 1 covers exactly one cube face, so the six rotations meet
        // without gaps or overlap.
        projection.SetPerspective(90.0f, 1.0f, 0.1f, 10.0f);
        device.SetProjectionMatrix(projection);
        Vector3f direction;
        const bool lit = SkyboxLightDirection(settings, direction);
        // An unready sun skips only the drawing. Control still reaches the restore steps below, so
        // the pooled target is returned on this path as well.
        if (lit)
        {
            SetSkyboxLightBuiltins(device, direction);
            RenderSkyboxFaces(material, *target, image, {output, settings.m_AmbientIntensity});
        }
        device.SetBackfaceMode(backface);
        RestoreLightBuiltins(device, lights);
        RestoreGfxState(state);
        GetRenderBufferManager().ReleaseTempBuffer(target);
        return lit;
    }
}

bool ProcessSkybox(int32_t res, float* output)
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    if (output == nullptr || res <= 0 || settings == nullptr)
        return false;
    Material* skybox = settings->m_AmbientMode == kAmbientSkybox ? settings->GetSkyboxMaterial() : nullptr;
    // Reached for the colour modes and also for skybox mode without a material, which ends in the
    // flat colour. The device is not touched, so these cases succeed without a current context.
    if (skybox == nullptr)
    {
        if (settings->m_AmbientMode == kAmbientThreeColor)
            TrilightCube(*settings, res, output);
        else
            FillFlatAmbient(settings->m_AmbientSkyColor, res, output);
        return true;
    }
    GfxDevice& device = GetGfxDevice();
    // Only a frame begun here is ended here; a frame the caller already opened stays open.
    const bool beganFrame = !device.IsInsideFrame();
    if (beganFrame)
        device.BeginFrame();
    // Asked without resetting the device's state: the caller's culling and bound state stay as they were.
    // Without its context on this thread the device draws nothing, so nothing is drawn or written.
    bool done = false;
    if (device.IsContextCurrent())
        done = RenderSkyboxCube(*settings, *skybox, res, output);
    if (beganFrame)
        device.EndFrame();
    return done;
}
