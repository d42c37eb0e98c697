// The deferred paths' light list, layer stencil bits and light shapes, below the device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/RenderLoops/DeferredUtils.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Camera/Tests/BuiltinMeshesTestSupport.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Testing/LogCapture.h"
#include "Tools/SerializedFileWriter/ShaderFixtureWriter.h"

TEST(DeferredLightList, TakesTheOnScreenLightsOfTheFirstThreeGroupsAndKeepsTheMainLightApart)
{
    // Two directional lights (the first is the main one), a spot, an off-screen point light and an
    // area light past the counted groups.
    ActiveLights lights;
    const int32_t types[] = {kLightDirectional, kLightDirectional, kLightSpot, kLightPoint, kLightRectangle};
    const bool onScreen[] = {true, true, true, false, true};
    for (int i = 0; i < 5; ++i)
    {
        ActiveLight& active = lights.lights.emplace_back();
        active.light = SharedLightData::Create(kMemDefault);
        active.light->m_Type = types[i];
        active.onScreen = onScreen[i];
    }
    lights.hasMainLight = true;
    lights.counts[kDirectionalLightCount] = 2;
    lights.counts[kOnscreenSpotLightCount] = 1;
    lights.counts[kOnscreenPointLightCount] = 1;
    lights.counts[kOnscreenAreaLightCount] = 1;
    CullResults cull;
    const MinMaxAABB bounds;
    DeferredLightList list;
    DeferredLightList::Build(list, lights, cull, nullptr, bounds);
    ASSERT_EQ(2u, list.count);
    EXPECT_EQ(&lights.lights[1], list.entries[0].light);
    EXPECT_EQ(&lights.lights[2], list.entries[1].light);
    EXPECT_EQ(&lights.lights[0], list.mainLight.light);
    EXPECT_EQ(nullptr, list.entries[0].shadowJob);
    DeferredLightList::Release(list);
    EXPECT_EQ(nullptr, list.entries);

    // Without a main light every directional light is an entry.
    lights.hasMainLight = false;
    DeferredLightList::Build(list, lights, cull, nullptr, bounds);
    EXPECT_EQ(3u, list.count);
    EXPECT_EQ(nullptr, list.mainLight.light);
    DeferredLightList::Release(list);
}

TEST(DeferredLayerStencil, TheFirstFourLayersOfTheMaskGetBitsThreeDownToZero)
{
    LayerStencilTable table;
    BuildLayerStencilTable(table, (1u << 0) | (1u << 4) | (1u << 5) | (1u << 9) | (1u << 31));
    EXPECT_EQ(4, table.count);
    const std::vector<int32_t> bits = {table.bits[0], table.bits[4], table.bits[5], table.bits[9], table.bits[31],
        table.bits[1]};
    EXPECT_EQ((std::vector<int32_t>{3, 2, 1, 0, -1, -1}), bits);

    const struct
    {
        uint32_t cullingMask;
        int32_t bits;
    } cases[] = {
        {~0u, 0},              // every layer
        {~(1u << 4), 1 << 2},  // one table layer left out
        {~((1u << 0) | (1u << 9)), 0x8 | 0x1},
        {~(1u << 31), 0},  // a layer without a bit
        {0u, 0xF},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.bits, GetLayerStencilBits(c.cullingMask, table)) << std::hex << c.cullingMask;
}

TEST(DeferredLayerStencil, LayersExcludedByLightsIgnoreLightsWithoutAMask)
{
    ActiveLights lights;
    EXPECT_EQ(0u, GetLayersExcludedByLights(lights));
    for (uint32_t mask : {~(1u << 3), 0u, ~(1u << 6)})
        lights.lights.emplace_back().cullingMask = mask;
    EXPECT_EQ((1u << 3) | (1u << 6), GetLayersExcludedByLights(lights));
}

// The light shapes are the built-in resources' meshes; one the resources lack is named in the log, not passed over
// in silence.
TEST(DeferredLightShapes, AreTheBuiltinMeshesAndOneMissingIsLoggedByName)
{
    ObjectModelTests::EnsureObjectModelStarted();
    ScopedBuiltinMeshes meshes;
    meshes.AddBuiltin({"pyramid.fbx"});
    LogCapture log;
    LoadLightShapeMeshes();
    const Mesh* pyramid = GetLightShapeMesh(kLightShapePyramid);
    ASSERT_NE(nullptr, pyramid);
    EXPECT_EQ(std::string("pyramid.fbx"), pyramid->GetName());
    EXPECT_EQ(nullptr, GetLightShapeMesh(kLightShapeIcosphere));
    EXPECT_EQ(nullptr, GetLightShapeMesh(kLightShapeIcosahedron));
    const std::string text = log.ConsoleText();
    for (const char* missing : {"icosahedron.fbx", "icosphere.fbx"})
        EXPECT_NE(std::string::npos,
            text.find(std::string("The resource ") + missing + " could not be loaded from the resource file!"))
            << text;
    EXPECT_EQ(std::string::npos, text.find("pyramid.fbx")) << text;
}

// A light without a cookie takes the settings' spot cookie, fetched once: a later change of the settings
// is not seen while the kept texture lives, and once it is gone the current one is fetched.
TEST(DeferredLightCookie, TheSettingsSpotCookieIsKeptWhileItLives)
{
    ObjectModelTests::EnsureObjectModelStarted();
    Object* const previous = GetManagerFromContext(kRenderSettings);
    RenderSettings* settings = ObjectModelTests::NewTestObject<RenderSettings>();
    SetManagerInContext(kRenderSettings, settings);
    Texture2D* first = ObjectModelTests::NewTestObject<Texture2D>();
    Texture2D* second = ObjectModelTests::NewTestObject<Texture2D>();
    ShaderFixtureWriter writer("Lab/DeferredCookie", 5);
    writer.TextureProperty("_LightTexture0", "white");
    writer.Variant(writer.Pass(writer.SubShader(), "Main"), "#version 300 es\nvoid main(){}\n");
    Shader* shader = writer.CreateShader();
    Material* material = Material::CreateMaterial(shader, 0);
    SharedLightData* light = SharedLightData::Create(kMemDefault);
    light->m_Type = kLightSpot;
    const int32_t cookieID = PropertyIdFromName("_LightTexture0");

    settings->m_SpotCookie = first->GetInstanceID();
    SetLightCookie(*light, *material);
    EXPECT_EQ(first, material->GetTexture(cookieID));
    settings->m_SpotCookie = second->GetInstanceID();
    SetLightCookie(*light, *material);
    EXPECT_EQ(first, material->GetTexture(cookieID)) << "kept";
    Object::DestroyObject(first);
    SetLightCookie(*light, *material);
    EXPECT_EQ(second, material->GetTexture(cookieID)) << "fetched again once gone";

    light->Release();
    Object::DestroyObject(material);
    Object::DestroyObject(shader);
    Object::DestroyObject(second);
    SetManagerInContext(kRenderSettings, previous);
    Object::DestroyObject(settings);
}
