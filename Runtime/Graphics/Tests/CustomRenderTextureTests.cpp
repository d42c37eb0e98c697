// Custom render textures on the recording device: update zones into batches and wrapped copies,
// the second buffer, material changes that relink the textures read, and the manager's queues.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/CustomRenderTexture.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/ShaderTestDevice.h"
#include "Testing/LogCapture.h"
#include "Tools/SerializedFileWriter/ShaderFixtureWriter.h"

namespace
{
    class CustomRenderTextureTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ObjectModelTests::EnsureObjectModelStarted();
            // Enough for the textures to be created on the device.
            m_SavedCaps = GetGraphicsCaps();
            GraphicsCaps& caps = GetGraphicsCaps();
            caps.maxRenderTextureSize = 2048;
            caps.hasNPOT = 2;
            const uint32_t usable = (1u << kUsageSample) | (1u << kUsageLinear) | (1u << kUsageRender);
            caps.formatUsage[8] = usable;
            caps.formatUsage[4] = usable;
            SetGfxDevice(&m_Device);
            SetRealGfxDevice(&m_Device);
            GetCustomRenderTextureManager().ClearQueues();
        }
        void TearDown() override
        {
            for (Object* object : m_Objects)
                Object::DestroyObject(object);
            GetCustomRenderTextureManager().ClearQueues();
            SetGfxDevice(nullptr);
            SetRealGfxDevice(nullptr);
            GetGraphicsCaps() = m_SavedCaps;
        }
        CustomRenderTexture* NewTexture(const char* name = "Crt")
        {
            CustomRenderTexture* texture = static_cast<CustomRenderTexture*>(Object::Produce(
                TypeOf<CustomRenderTexture>(), TypeOf<CustomRenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
            texture->Reset();
            texture->SetName(name);
            texture->SetWidth(64);
            texture->SetHeight(32);
            texture->AwakeFromLoad(4);
            m_Objects.push_back(texture);
            return texture;
        }
        Material* NewMaterial()
        {
            if (m_Shader == nullptr)
            {
                ShaderFixtureWriter writer("Lab/Crt", 5);
                writer.TextureProperty("_MainTex", "white");
                writer.TextureProperty("_Other", "white");
                writer.Variant(writer.Pass(writer.SubShader(), "P"), "#version 300 es\nvoid main(){}\n");
                m_Shader = writer.CreateShader();
                m_Objects.push_back(m_Shader);
            }
            Material* material = Material::CreateMaterial(m_Shader, 0);
            m_Objects.insert(m_Objects.begin(), material);
            return material;
        }

        GraphicsCaps m_SavedCaps;
        ShaderTestDevice m_Device;
        Shader* m_Shader = nullptr;
        std::vector<Object*> m_Objects;
    };

    CustomRenderTextureUpdateZone Zone(float x, float y, float size, int32_t pass = -1, bool swap = false)
    {
        CustomRenderTextureUpdateZone zone;
        zone.center = Vector3f(x, y, 0.5f);
        zone.size = Vector3f(size, size, 1.0f);
        zone.passIndex = pass;
        zone.needSwap = swap;
        return zone;
    }

    std::string Batches(const CustomRenderTexture& texture)
    {
        std::string text;
        for (const CustomRenderTextureBatch& b : texture.GetBatches())
            text += "(" + std::to_string(b.pass) + "," + std::to_string(b.zoneCount) + (b.needsSwap ? ",swap)" : ")");
        return text;
    }
}

TEST_F(CustomRenderTextureTest, ZonesBatchByPassSwapAndSize)
{
    struct Case
    {
        const char* name;
        std::vector<CustomRenderTextureUpdateZone> zones;
        std::string batches;
    };
    std::vector<CustomRenderTextureUpdateZone> seventeen(17, Zone(0.5f, 0.5f, 0.1f, 2));
    const Case cases[] = {
        {"seventeen", seventeen, "(2,16)(2,1)"},
        {"swap starts a batch that the next joins",
            {Zone(0.5f, 0.5f, 0.1f), Zone(0.5f, 0.5f, 0.1f, -1, true), Zone(0.5f, 0.5f, 0.1f)}, "(-1,1)(-1,2,swap)"},
        {"-1 and the shader pass share", {Zone(0.5f, 0.5f, 0.1f, -1), Zone(0.5f, 0.5f, 0.1f, 3)}, "(-1,2)"},
        {"explicit passes apart", {Zone(0.5f, 0.5f, 0.1f, 1), Zone(0.5f, 0.5f, 0.1f, 2)}, "(1,1)(2,1)"},
        {"no zones: the whole texture", {}, "(-1,1)"},
    };
    LogCapture quiet;
    for (const Case& c : cases)
    {
        CustomRenderTexture* texture = NewTexture();
        texture->SetShaderPass(3);
        texture->SetUpdateZones(c.zones);
        texture->UpdateState(0.0f);
        EXPECT_EQ(c.batches, Batches(*texture)) << c.name;
        const size_t drawn = texture->GetZoneIDs().size();
        EXPECT_EQ(drawn, texture->GetZoneCenters().size()) << c.name;
        EXPECT_EQ(drawn, texture->GetZoneSizesAndRotations().size()) << c.name;
        EXPECT_EQ(std::max<size_t>(c.zones.size(), 1), drawn) << c.name;
    }
}

TEST_F(CustomRenderTextureTest, WrappedZonesRepeatAcrossTheBordersTheyCross)
{
    struct Case
    {
        int32_t space;
        CustomRenderTextureUpdateZone zone;
        std::vector<Vector4f> centers;
    };
    const Case cases[] = {
        {0, Zone(0.95f, 0.5f, 0.2f), {{0.95f, 0.5f, 0.5f, 0}, {-0.05f, 0.5f, 0.5f, 0}}},
        {0, Zone(0.02f, 0.03f, 0.2f),
            {{0.02f, 0.03f, 0.5f, 0}, {1.02f, 0.03f, 0.5f, 0}, {0.02f, 1.03f, 0.5f, 0}, {1.02f, 1.03f, 0.5f, 0}}},
        {0, Zone(0.5f, 0.5f, 0.2f), {{0.5f, 0.5f, 0.5f, 0}}},
        // Pixels on 64 x 32: 60 + 8 crosses the right border; the copy moves by the width.
        {1, Zone(60.0f, 16.0f, 8.0f), {{60.0f, 16.0f, 0.5f, 0}, {-4.0f, 16.0f, 0.5f, 0}}},
    };
    LogCapture quiet;
    for (const Case& c : cases)
    {
        CustomRenderTexture* texture = NewTexture();
        texture->SetUpdateZoneSpace(c.space);
        texture->SetWrapUpdateZones(true);
        texture->SetUpdateZones({c.zone});
        texture->UpdateState(0.0f);
        const auto& centers = texture->GetZoneCenters();
        ASSERT_EQ(c.centers.size(), centers.size()) << c.zone.center.x;
        for (size_t i = 0; i < centers.size(); ++i)
        {
            EXPECT_NEAR(c.centers[i].x, centers[i].x, 1e-5f) << i;
            EXPECT_NEAR(c.centers[i].y, centers[i].y, 1e-5f) << i;
            EXPECT_EQ(0u, texture->GetZoneIDs()[i]);
        }
    }

    // Without zones, pixel space covers the texture from its centre.
    CustomRenderTexture* whole = NewTexture();
    whole->SetUpdateZoneSpace(1);
    whole->SetWrapUpdateZones(true);
    whole->UpdateState(0.0f);
    ASSERT_EQ(1u, whole->GetZoneCenters().size());
    EXPECT_EQ(32.0f, whole->GetZoneCenters()[0].x);
    EXPECT_EQ(64.0f, whole->GetZoneSizesAndRotations()[0].x);
    EXPECT_EQ(32.0f, whole->GetZoneSizesAndRotations()[0].y);
}

TEST_F(CustomRenderTextureTest, SecondBufferFollowsDoubleBuffering)
{
    LogCapture quiet;
    CustomRenderTexture* texture = NewTexture("Ripples");
    EXPECT_EQ(texture, texture->GetCurrentTarget());
    texture->SetDoubleBuffered(true);
    GetCustomRenderTextureManager().UpdateStates(0.5f);  // the manager's frame
    RenderTexture* second = texture->GetSecondTexture();
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(second, texture->GetCurrentTarget());
    EXPECT_STREQ("Ripples_2", second->GetName());
    EXPECT_EQ(61u, second->GetHideFlags());
    EXPECT_EQ(64, second->GetWidth());
    texture->UpdateState(0.25f);
    EXPECT_EQ(second, texture->GetSecondTexture()) << "kept while it matches";
    EXPECT_EQ(0.75f, texture->GetAccumulatedTime());

    texture->SetDoubleBuffered(false);
    texture->UpdateState(0.0f);
    EXPECT_EQ(nullptr, texture->GetSecondTexture());
    texture->SetDoubleBuffered(true);
    texture->UpdateState(0.0f);
    ASSERT_NE(nullptr, texture->GetSecondTexture());
    EXPECT_STREQ("Ripples_2", texture->GetSecondTexture()->GetName());
}

TEST_F(CustomRenderTextureTest, MaterialChangesQueueOneUpdateAndRelinkWhatIsRead)
{
    LogCapture quiet;
    CustomRenderTexture* a = NewTexture("A");
    CustomRenderTexture* b = NewTexture("B");
    CustomRenderTexture* c = NewTexture("C");
    // Created on the device, as the manager's frame does, so that their texture IDs name them.
    b->UpdateState(0.0f);
    c->UpdateState(0.0f);
    Material* material = NewMaterial();
    const int32_t mainTex = FastPropertyName("_MainTex").index;
    const int32_t other = FastPropertyName("_Other").index;
    material->SetTexture(mainTex, b);
    material->SetTexture(other, a);  // itself: no entry
    a->SetMaterial(material);
    a->UpdateState(0.0f);
    EXPECT_EQ(std::set<int32_t>{b->GetInstanceID()}, a->GetDependsOn());
    EXPECT_EQ(std::set<int32_t>{a->GetInstanceID()}, b->GetReadBy());
    EXPECT_TRUE(a->GetReadBy().empty());
    EXPECT_EQ(std::vector<int32_t>{a->GetInstanceID()}, GetCustomRenderTextureManager().GetUpdateQueue());
    a->UpdateState(0.0f);
    EXPECT_EQ(1u, GetCustomRenderTextureManager().GetUpdateQueue().size()) << "a change is acted on once";

    // B reads C, C reads A: all of A's dependencies, the cycle ending at A.
    Material* second = NewMaterial();
    second->SetTexture(mainTex, c);
    b->SetMaterial(second);
    b->UpdateState(0.0f);
    Material* third = NewMaterial();
    third->SetTexture(mainTex, a);
    c->SetMaterial(third);
    c->UpdateState(0.0f);
    EXPECT_EQ((std::set<int32_t>{b->GetInstanceID(), c->GetInstanceID()}), CustomRenderTexture::GetAllDependencies(*a));

    // Pointing the material elsewhere drops B's reader.
    material->SetTexture(mainTex, c);
    a->UpdateState(0.0f);
    EXPECT_TRUE(b->GetReadBy().empty());
    EXPECT_EQ(std::set<int32_t>{c->GetInstanceID()}, a->GetDependsOn());
}

TEST_F(CustomRenderTextureTest, RealtimeTexturesAreNeverQueued)
{
    CustomRenderTexture* texture = NewTexture();
    CustomRenderTextureManager& manager = GetCustomRenderTextureManager();
    texture->RequestUpdate(3);
    texture->RequestInitialization();
    texture->RequestInitialization();
    EXPECT_EQ(3u, manager.GetUpdateQueue().size());
    EXPECT_EQ(1u, manager.GetInitializationQueue().size()) << "queued once";
    manager.ClearQueues();
    texture->SetUpdateMode(CustomRenderTexture::kRealtime);
    texture->SetInitializationMode(CustomRenderTexture::kRealtime);
    texture->RequestUpdate(5);
    texture->RequestInitialization();
    EXPECT_TRUE(manager.GetUpdateQueue().empty());
    EXPECT_TRUE(manager.GetInitializationQueue().empty());
}
