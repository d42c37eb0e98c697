// What the VR pictures on the OpenGL ES device share: a white quad in front of a camera, a read-back
// of the active target with its rows top first, compared (as a PNG) with a golden in
// Modules/XR/Tests/Golden; LUDEX_UPDATE_GOLDEN=1 rewrites the golden instead.
#pragma once

#include <gtest/gtest.h>

#include <png.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "LudexTestPaths.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/Camera/Tests/MeshSceneGLESTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/ImageReference.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestDevice.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/GoldenImage.h"

// A white quad (corners at plus and minus `half` in x and y) at `position`, drawn by the unlit mesh
// shader, and a camera "Eyes" at the origin clearing to a solid colour, 0.1 to 10 deep. Destroy takes
// the objects, the material, the mesh and the shader away.
struct WhiteQuadSceneVR
{
    WhiteQuadSceneVR(float half, const Vector3f& position)
        : corners{{-half, -half, 0}, {half, -half, 0}, {half, half, 0}, {-half, half, 0}}, quadPosition(position)
    {
        shader = LoadUnlitMeshShaderGLES();
        material = Material::CreateMaterial(shader, 0);
        material->SetColor(FastPropertyName("_Color").index, ColorRGBAf(1, 1, 1, 1));
        mesh = ObjectModelTests::NewTestObject<Mesh>();
        const ColorRGBA32 white(255, 255, 255, 255);
        const ColorRGBA32 colors[4] = {white, white, white, white};
        mesh->SetVertices(corners, 4);
        mesh->SetColors(colors, 4);
        const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
        mesh->SetIndices(indices, 6, 0, Mesh::kTopologyTriangles, 0, 0);
        mesh->RecalculateBounds();
        quad = &CreateGameObject("Quad", "Transform", "MeshFilter", "MeshRenderer", nullptr);
        quad->QueryComponent<Transform>()->SetLocalPosition(position);
        quad->QueryComponent<MeshFilter>()->SetSharedMesh(mesh->GetInstanceID());
        quad->QueryComponent<MeshRenderer>()->SetMaterial(material->GetInstanceID(), 0);
        eyes = &CreateGameObject("Eyes", "Transform", "Camera", nullptr);
        camera = eyes->QueryComponent<Camera>();
        camera->SetClearFlags(kCameraClearSolidColor);
        camera->SetNearClipPlane(0.1f);
        camera->SetFarClipPlane(10.0f);
    }
    WhiteQuadSceneVR(const WhiteQuadSceneVR&) = delete;
    WhiteQuadSceneVR& operator=(const WhiteQuadSceneVR&) = delete;

    void Destroy()
    {
        DestroyObjectHighLevel(eyes);
        DestroyObjectHighLevel(quad);
        for (Object* object :
            {static_cast<Object*>(material), static_cast<Object*>(mesh), static_cast<Object*>(shader)})
            Object::DestroyObject(object);
    }

    Vector3f corners[4];
    Vector3f quadPosition;
    Shader* shader = nullptr;
    Material* material = nullptr;
    Mesh* mesh = nullptr;
    GameObject* quad = nullptr;
    GameObject* eyes = nullptr;
    Camera* camera = nullptr;
};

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
