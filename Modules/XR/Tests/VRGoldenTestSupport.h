// What the VR pictures on the OpenGL ES device share: a read-back of the active target with its rows
// top first, compared (as a PNG) with a golden in Modules/XR/Tests/Golden; LUDEX_UPDATE_GOLDEN=1
// rewrites the golden instead.
#pragma once

#include <gtest/gtest.h>

#include <png.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "LudexTestPaths.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/GfxDevice/ImageReference.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestDevice.h"
#include "Testing/GoldenImage.h"

// Frees the test's back-buffer surfaces, quietly, then stops the device.
inline void StopTestDeviceWithSurfacesVR(GfxDeviceGLES*& device, const GraphicsCaps& savedCaps,
    std::vector<RenderSurfaceHandle>& surfaces)
{
    LogCapture quiet;
    for (RenderSurfaceHandle& surface : surfaces)
    {
        const TextureID id = surface.object->textureID;
        device->DestroyRenderSurface(surface);
        device->FreeTextureID(id);
    }
    StopTestDeviceGLES(device, savedCaps);
}

inline std::vector<uint8_t> ReadActiveTopFirstVR(GfxDevice& device, int width, int height)
{
    std::vector<uint8_t> rows(size_t(width) * size_t(height) * 4, 0xCD);
    ImageReference image(width, height, width * 4, kTexFormatRGBA32, rows.data());
    EXPECT_TRUE(device.ReadbackImage(image, 0, 0, width, height, 0, 0));
    std::vector<uint8_t> picture(rows.size());
    FlipRowsIntoGLES(rows, width, height, picture, 0);
    return picture;
}

inline void ExpectMatchesGoldenVR(const std::vector<uint8_t>& picture, int width, int height, const char* name)
{
    const std::string frame =
        (std::filesystem::temp_directory_path() / ("ludex-vr-" + std::to_string(getpid()) + "-" + name)).string();
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGBA;
    ASSERT_NE(png_image_write_to_file(&image, frame.c_str(), 0, picture.data(), width * 4, nullptr), 0);
    std::string report;
    const GoldenResult result = CompareWithGolden(frame, std::string(LUDEX_XR_GOLDEN_DIR) + "/" + name, 3, report);
    EXPECT_TRUE(result == GoldenResult::kMatches || result == GoldenResult::kRewritten) << report;
    std::filesystem::remove(frame);
}
