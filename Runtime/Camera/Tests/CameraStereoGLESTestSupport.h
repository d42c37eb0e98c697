// A stand-in VR device for stereo pictures on the OpenGL ES device: two eyes kStereoHalfSeparation
// either side of the camera's own view with a 60-degree square projection, each drawn into its eye
// texture (one per eye, or the halves of one double-wide texture in single pass), and what a test
// measures in the eyes' pictures.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Tests/EyeCallsVRDevice.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ImageReference.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/VR/VRDevice.h"

constexpr float kStereoHalfSeparation = 0.3f;
constexpr float kStereoEyeFieldOfView = 60.0f;

inline Matrix4x4f StereoEyeProjectionGLES()
{
    Matrix4x4f p;
    p.SetPerspective(kStereoEyeFieldOfView, 1.0f, 0.3f, 20.0f);
    return p;
}

// Eye by eye each eye has a texture of its own; in single pass both halves of the double-wide one
// (given through AdjustViewportForEye).
class TwoEyeVRDeviceGLES : public EyeCallsVRDevice
{
public:
    explicit TwoEyeVRDeviceGLES(int size) : eyeSize(size) {}

    bool IsActive() override { return true; }
    bool GetEnabled() override { return true; }
    bool IsSinglePassStereo() override { return singlePass; }
    int32_t GetStereoRenderingMode() override { return singlePass ? 1 : 0; }
    Texture* GetEyeTexture(int32_t eye) override
    {
        if (eye >= 2)
            return eye == 2 ? spectator : nullptr;
        return textures[singlePass ? 2 : (eye != 0 ? 1 : 0)];
    }
    // A spectator view (view 2) while it has a texture.
    bool HasExtraRenderPasses() override { return spectator != nullptr; }
    int32_t GetEyeTextureWidth() override { return singlePass ? 2 * eyeSize : eyeSize; }
    int32_t GetEyeTextureHeight() override { return eyeSize; }
    VREyeTextureDesc GetEyeTextureDesc() override
    {
        VREyeTextureDesc desc;
        desc.width = GetEyeTextureWidth();
        desc.height = eyeSize;
        desc.vrUsage = singlePass ? 0 : 1;
        return desc;
    }
    float GetRenderScale() override { return 1.0f; }
    Matrix4x4f GetStereoViewMatrix(Camera*, int32_t eye) override
    {
        if (eye == 2 && spectatorShift == 0.0f)
            return centre;
        Matrix4x4f shift;
        shift.SetTranslate(Vector3f(eye == 0 ? kStereoHalfSeparation
                : eye == 1                   ? -kStereoHalfSeparation
                                             : spectatorShift,
            0, 0));
        Matrix4x4f view;
        MultiplyMatrices4x4(shift, centre, view);
        return view;
    }
    Matrix4x4f GetStereoProjectionMatrix(Camera*, int32_t) override { return StereoEyeProjectionGLES(); }
    VRDeviceResultPair GetStereoCullingParameters(Camera*, Matrix4x4f* matrices, float*) override
    {
        // The centre view with a view wide enough for both eyes.
        matrices[0] = centre;
        matrices[1].SetPerspective(90.0f, 1.0f, 0.3f, 20.0f);
        return VRDeviceResultPair();
    }
    int32_t DrawOcclusionMesh(int32_t) override
    {
        calls.push_back("occlusion");
        return 0;
    }
    float GetEyeAspect(Camera*, int32_t, void*) override { return 1.0f; }
    bool AdjustViewportForEye(int32_t eye, int32_t, const Rectf& in, Rectf* out) override
    {
        *out = Rectf((in.x + float(eye)) * 0.5f, in.y, in.width * 0.5f, in.height);
        return true;
    }

    // The eye textures in sRGB: the left and right eyes' and the double-wide one.
    void MakeEyeTextures()
    {
        const int widths[3] = {eyeSize, eyeSize, 2 * eyeSize};
        for (int i = 0; i < 3; ++i)
            ASSERT_NE(nullptr, textures[i] = MakeTexture(widths[i], eyeSize));
    }
    // An sRGB render texture, created (null when it cannot be).
    static RenderTexture* MakeTexture(int width, int height)
    {
        RenderTexture* rt = static_cast<RenderTexture*>(
            Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
        rt->AwakeFromLoad(4);
        rt->SetWidth(width);
        rt->SetHeight(height);
        rt->SetSRGBReadWrite(true);
        if (rt->Create(false))
            return rt;
        Object::DestroyObject(rt);
        return nullptr;
    }
    void DestroyEyeTextures()
    {
        for (RenderTexture*& rt : textures)
            if (rt != nullptr)
                Object::DestroyObject(rt);
        std::fill(textures, textures + 3, nullptr);
    }

    // One frame of the camera loop; each eye's picture (rows top first) read from its eye texture.
    std::vector<std::vector<uint8_t>> RenderEyes(GfxDevice& device)
    {
        GetRenderManager().RenderCameras(0, nullptr, nullptr);
        const int width = GetEyeTextureWidth();
        std::vector<std::vector<uint8_t>> eyes(2, std::vector<uint8_t>(size_t(eyeSize) * size_t(eyeSize) * 4));
        for (int eye = 0; eye < 2; ++eye)
        {
            const int column = singlePass ? eye * eyeSize : 0;
            const std::vector<uint8_t> rows = ReadPicture(device, static_cast<RenderTexture*>(GetEyeTexture(eye)));
            for (int y = 0; y < eyeSize; ++y)
                std::memcpy(&eyes[eye][size_t(y) * size_t(eyeSize) * 4],
                    &rows[(size_t(y) * size_t(width) + size_t(column)) * 4], size_t(eyeSize) * 4);
        }
        RenderTexture::SetActive(nullptr);
        device.EndFrame();
        return eyes;
    }

    // A texture's picture, rows top first.
    static std::vector<uint8_t> ReadPicture(GfxDevice& device, RenderTexture* texture)
    {
        const int width = texture->GetWidth(), height = texture->GetHeight();
        RenderTexture::SetActive(texture);
        std::vector<uint8_t> rows(size_t(width) * size_t(height) * 4), picture(rows.size());
        ImageReference image(width, height, width * 4, kTexFormatRGBA32, rows.data());
        EXPECT_TRUE(device.ReadbackImage(image, 0, 0, width, height, 0, 0));
        for (int y = 0; y < height; ++y)
            std::memcpy(&picture[size_t(y) * size_t(width) * 4], &rows[size_t(height - 1 - y) * size_t(width) * 4],
                size_t(width) * 4);
        return picture;
    }

    int eyeSize;
    Matrix4x4f centre = Matrix4x4f::identity;
    bool singlePass = false;
    RenderTexture* textures[3] = {nullptr, nullptr, nullptr};
    RenderTexture* spectator = nullptr;
    // The spectator's view is the camera's own moved this far along its x axis (eye space x = world x
    // + the shift).
    float spectatorShift = 0.0f;
};

// The column of a point's image in a view's picture of `eyeSize` pixels, from the view and its
// projection worked out by hand: eye space x = world x + the view's shift (± the half separation for
// the eyes), z = -world z; clip x = x / tan(fov / 2), w = -z.
inline float ExpectedViewColumnGLES(const Vector3f& point, float shift, int eyeSize)
{
    const float ndc = (point.x + shift) / std::tan(kStereoEyeFieldOfView * 0.5f * 3.14159265f / 180.0f) / point.z;
    return (ndc * 0.5f + 0.5f) * float(eyeSize);
}
inline float ExpectedStereoColumnGLES(const Vector3f& point, int eye, int eyeSize)
{
    return ExpectedViewColumnGLES(point, eye == 0 ? kStereoHalfSeparation : -kStereoHalfSeparation, eyeSize);
}

// The mean column (pixel centres) of the pixels of an eye's picture that differ from the clear (its
// corner) by more than 8.
inline float StereoObjectColumnGLES(const std::vector<uint8_t>& eye, int eyeSize)
{
    double sum = 0.0;
    int count = 0;
    for (int y = 0; y < eyeSize; ++y)
        for (int x = 0; x < eyeSize; ++x)
        {
            const uint8_t* p = &eye[(size_t(y) * size_t(eyeSize) + size_t(x)) * 4];
            if (std::abs(p[0] - eye[0]) > 8 || std::abs(p[1] - eye[1]) > 8 || std::abs(p[2] - eye[2]) > 8)
            {
                sum += x + 0.5;
                ++count;
            }
        }
    return count > 0 ? float(sum / count) : -1.0f;
}

// The middle column between the left and right edges of a sphere's image in an eye's picture,
// worked out by hand: the edges are the tangents from the eye, at the angle to the centre plus or
// minus asin(radius / distance).
inline float ExpectedStereoSphereMiddleGLES(const Vector3f& centre, float radius, int eye, int eyeSize)
{
    const float x = centre.x + (eye == 0 ? kStereoHalfSeparation : -kStereoHalfSeparation);
    const float toCentre = std::atan2(x, centre.z);
    const float half = std::asin(radius / std::sqrt(x * x + centre.z * centre.z));
    const float focal = std::tan(kStereoEyeFieldOfView * 0.5f * 3.14159265f / 180.0f);
    const float ndc = 0.5f * (std::tan(toCentre - half) + std::tan(toCentre + half)) / focal;
    return (ndc * 0.5f + 0.5f) * float(eyeSize);
}

// The middle between the first and the last column that differ from the clear (the corner) by more
// than 8.
inline float StereoObjectMiddleGLES(const std::vector<uint8_t>& eye, int eyeSize)
{
    int left = eyeSize, right = -1;
    for (int y = 0; y < eyeSize; ++y)
        for (int x = 0; x < eyeSize; ++x)
        {
            const uint8_t* p = &eye[(size_t(y) * size_t(eyeSize) + size_t(x)) * 4];
            if (std::abs(p[0] - eye[0]) > 8 || std::abs(p[1] - eye[1]) > 8 || std::abs(p[2] - eye[2]) > 8)
            {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    return right >= 0 ? 0.5f * float(left + right + 1) : -1.0f;
}
