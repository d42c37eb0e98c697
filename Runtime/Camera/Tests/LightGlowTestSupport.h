// A recording device for halo and flare tests that keeps each draw's vertices and indices, a
// one-pass shader for the halo and lens-flare slots of the graphics settings, a raycast service
// blocking by layer, and a fixture with a 64x64 camera at the origin looking down +z.
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Camera/IRaycast.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightGlowSupport.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/ShaderTestDevice.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/InstalledGlobals.h"
#include "Tools/SerializedFileWriter/ShaderFixtureWriter.h"

// BeginBufferWrite remembers where each buffer's bytes are mapped, and DrawBuffers later copies
// the geometry back out of that memory. This relies on the mapped memory staying readable until
// the draw is issued.
class LightGlowTestDevice : public ShaderTestDevice
{
public:
    struct Draw
    {
        int topology = 0;
        std::vector<LightGlowVertex> vertices;
        std::vector<uint16_t> indices;  // from the draw's first vertex
        Matrix4x4f view;
        // A bit mask with bit 0 for eye 0 and bit 1 for eye 1, so 3 means both.
        int eyes = 3;  // the active stereo eyes
    };

    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override
    {
        void* mapped = ShaderTestDevice::BeginBufferWrite(buffer, offset, size);
        // Stepping back by the offset makes the stored pointer stand for byte 0 of the buffer,
        // which is where the draw's offsets count from. A write at offset 256 that maps to p is
        // stored as p - 256. A failed mapping leaves the earlier entry as it was.
        if (mapped)
            m_Mapped[buffer] = static_cast<uint8_t*>(mapped) - offset;
        return mapped;
    }
    void DrawBuffers(GfxBuffer* indexBuffer, GfxBuffer* const* streams, const uint32_t* strides, int,
        const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration*) override
    {
        // Each range becomes its own Draw, so draws.size() counts ranges and not calls to
        // DrawBuffers.
        for (int r = 0; r < rangeCount; ++r)
        {
            const DrawBuffersRange& range = ranges[r];
            Draw draw;
            draw.topology = range.topology;
            draw.view = GetViewMatrix();
            draw.eyes = GetStereoActiveEye();
            // Only stream 0 is read. The count() test keeps operator[] from inserting a null entry
            // for a buffer that was never mapped.
            const uint8_t* vertices = m_Mapped.count(streams[0]) ? m_Mapped[streams[0]] : nullptr;
            const uint32_t first = range.baseVertex + range.firstVertex;
            if (indexBuffer != nullptr && m_Mapped.count(indexBuffer))
            {
                // firstIndexByte is in bytes, so it is added before the cast to 16-bit indices.
                const uint16_t* indices = reinterpret_cast<const uint16_t*>(
                    m_Mapped[indexBuffer] + range.firstIndexByte);
                draw.indices.assign(indices, indices + range.indexCount);
                // An indexed draw takes its vertex count from the highest index, not from the
                // range. Indices 4 5 6 4 6 7 give 8 vertices, including 0 to 3, which no triangle
                // uses. A draw without indices keeps no vertices.
                uint32_t highest = 0;
                for (uint16_t i : draw.indices)
                    highest = std::max<uint32_t>(highest, i);
                draw.vertices.resize(draw.indices.empty() ? 0 : highest + 1);
            }
            else
                draw.vertices.resize(range.vertexCount);
            // With another stride or an unmapped stream the copy is skipped: the vertices then
            // have the right count but not the drawn contents.
            if (vertices != nullptr && strides[0] == sizeof(LightGlowVertex) && !draw.vertices.empty())
                std::memcpy(draw.vertices.data(), vertices + size_t(first) * strides[0],
                    draw.vertices.size() * sizeof(LightGlowVertex));
            draws.push_back(draw);
        }
    }

    std::vector<Draw> draws;

private:
    std::map<GfxBuffer*, uint8_t*> m_Mapped;
};

// The caller owns the returned shader; the fixture destroys its two in TearDown.
inline Shader* MakeLightGlowTestShader(const char* name)
{
    ShaderFixtureWriter writer(name, 5);
    SerializedSubShader& subShader = writer.SubShader(0, {});
    writer.Variant(writer.Pass(subShader, "P0"), "#version 300 es\nvoid main(){}\n");
    return writer.CreateShader();
}

// Equal width and height give the camera an aspect of 1, so an orthographic size of 5 spans x from
// -5 to 5.
class GlowScreen : public ScreenManager
{
public:
    int32_t GetWidth() override { return 64; }
    int32_t GetHeight() override { return 64; }
};

// Rays hit whatever lies on the blocking layer, when the mask lets that layer through.
class LayerBlockingRaycast : public IRaycast
{
public:
    // Only the return value carries the answer; the hit record is left unfilled. With
    // blockingLayer 1, a mask whose bit 1 is clear misses and a full mask hits. The test for -1,
    // which blocks nothing, comes first so that the shift count is not negative.
    bool Raycast(int32_t, const Ray& ray, uint32_t layerMask, int32_t, RaycastHit&, float) override
    {
        if (blockRightwardRays && ray.GetDirection().x > 0.0f)
            return true;
        return blockingLayer >= 0 && (layerMask & (1u << blockingLayer)) != 0;
    }
    void RaycastAll(int32_t, const Ray&, uint32_t, int32_t, dynamic_array<RaycastHit>&, float) override {}
    GameObject* GetHitGameObject(const RaycastHit&) override { return nullptr; }
    void ParticleWorldCollision(int32_t, const float[4], const ParticleQueryBlock*, size_t,
        const ParticleCollisionSettings&, int32_t, dynamic_array<ParticleCollision>&,
        dynamic_array<ParticleForce>&) override
    {
    }
    void ParticleSegmentsHitAny(ParticleSegmentBlock*, size_t, Object* const*, size_t) override {}
    void ApplyForcesAtPositions(const dynamic_array<ParticleForce>&) override {}
    int blockingLayer = -1;
    bool blockRightwardRays = false;
};

// SetUp swaps the process-wide device, screen, raycast service and shader slots for the members
// below, and TearDown has to undo this before those members are destroyed.
struct LightGlowFixture : ::testing::Test
{
    void SetUp() override
    {
        ObjectModelTests::EnsureObjectModelStarted();
        ASSERT_NE(nullptr, GetHaloManagerPtr());
        ASSERT_NE(nullptr, GetFlareManagerPtr());
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        previousScreen = InstalledScreenManager();
        SetScreenManager(&screen);
        SetRaycastInterface(&raycast);
        // Halo and flare strengths are those of a gamma project.
        savedColorSpace = GetActiveColorSpace();
        if (savedColorSpace == kColorSpaceUninitialized)
            SetActiveColorSpace(kColorSpaceGamma);
        // Settings are created only when none are installed. A non-null ownSettings later tells
        // TearDown that they are its own to remove.
        if (GetGraphicsSettingsPtr() == nullptr)
        {
            ownSettings = ObjectModelTests::NewTestObject<GraphicsSettings>();
            SetManagerInContext(kGraphicsSettings, ownSettings);
        }
        // The halo slot comes first, because TearDown restores savedSlots[0] to the halo and
        // savedSlots[1] to the flare.
        for (int slot : {int(kBuiltinShaderLightHalo), int(kBuiltinShaderLensFlare)})
        {
            savedSlots.push_back(GetGraphicsSettings().GetBuiltinShaderSettings(slot));
            Shader* shader = MakeLightGlowTestShader(slot == kBuiltinShaderLightHalo ? "Lab/Halo" : "Lab/Flare");
            shaders.push_back(shader);
            GetGraphicsSettings().GetBuiltinShaderSettings(slot).m_Shader = shader->GetInstanceID();
        }
        GameObject& go = CreateGameObject("Camera", "Transform", "Camera", nullptr);
        made.push_back(&go);
        camera = go.QueryComponent<Camera>();
        camera->SetNearClipPlane(0.5f);
        camera->SetFarClipPlane(100.0f);
        // RenderHalos and RenderFlares receive a view matrix but no camera, so the camera they
        // draw for has to be made current beforehand.
        GetRenderManager().SetCurrentCamera(camera);
    }
    void TearDown() override
    {
        SetActiveColorSpace(savedColorSpace);
        // Cleared before the loop below destroys the camera's game object, which would leave the
        // render manager with a dangling pointer.
        GetRenderManager().SetCurrentCamera(nullptr);
        for (GameObject* go : made)
            DestroyObjectHighLevel(go);
        for (Object* o : objects)
            Object::DestroyObject(o);
        // The slots refer to the test shaders by instance ID, so they are put back before those
        // shaders are destroyed, and while the settings object still exists.
        GetGraphicsSettings().GetBuiltinShaderSettings(kBuiltinShaderLightHalo) = savedSlots[0];
        GetGraphicsSettings().GetBuiltinShaderSettings(kBuiltinShaderLensFlare) = savedSlots[1];
        for (Shader* shader : shaders)
            Object::DestroyObject(shader);
        if (ownSettings != nullptr)
        {
            SetManagerInContext(kGraphicsSettings, nullptr);
            Object::DestroyObject(ownSettings);
        }
        SetRaycastInterface(nullptr);
        SetScreenManager(previousScreen);
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
    }
    // The type is written straight into the light's data without a Precalc, so a test that needs
    // the halo record made or updated calls Precalc itself. TearDown destroys the light.
    Light& MakeLight(const Vector3f& position, int type = kLightPoint)
    {
        GameObject& go = CreateGameObject("Light", "Transform", "Light", nullptr);
        made.push_back(&go);
        go.QueryTransform()->SetPosition(position);
        Light& light = *go.QueryComponent<Light>();
        light.GetWritableData().m_Type = type;
        return light;
    }
    Texture2D& MakeTexture(int size)
    {
        Texture2D* texture = ObjectModelTests::NewTestObject<Texture2D>();
        texture->InitTexture(size, size, kTexFormatRGBA32, 0);
        objects.push_back(texture);
        return *texture;
    }
    // The flare holds its texture by instance ID, not by pointer, so a test can take the texture
    // away by writing 0. The elements are default-constructed.
    Flare& MakeFlare(Texture2D& texture, int elements)
    {
        Flare* flare = ObjectModelTests::NewTestObject<Flare>();
        flare->m_FlareTexture = texture.GetInstanceID();
        flare->m_Elements.resize(size_t(elements));
        objects.push_back(flare);
        return *flare;
    }
    void AddFlareLayer() { ASSERT_NE(nullptr, AddComponentByName(camera->GetGameObject(), "FlareLayer")); }

    LightGlowTestDevice device;
    GlowScreen screen;
    ScreenManager* previousScreen = nullptr;
    LayerBlockingRaycast raycast;
    GraphicsSettings* ownSettings = nullptr;
    ColorSpace savedColorSpace = kColorSpaceUninitialized;
    std::vector<BuiltinShaderSettings> savedSlots;
    std::vector<Shader*> shaders;
    // Destroyed in TearDown before the entries of objects, so lights go before the flares and
    // textures they use. A test must not destroy an entry itself.
    std::vector<GameObject*> made;
    std::vector<Object*> objects;
    Camera* camera = nullptr;
};
