// Custom render textures on the recording device: update zones into batches and wrapped copies,
// the second buffer, material changes that relink the textures read, and the manager's queues.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "Tools/BuiltinShaders/BuiltinShaders.h"
#include "Tools/SerializedFileWriter/ShaderFixtureWriter.h"

namespace
{
    // Holds the state the tests share: capabilities, the recording device and the objects made.
    // The manager and the capabilities are global, so SetUp prepares them and TearDown puts them
    // back; a test that changes a capability needs no clean-up of its own.
    class CustomRenderTextureTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ObjectModelTests::EnsureObjectModelStarted();
            // Enough for the textures to be created on the device.
            m_SavedCaps = GetGraphicsCaps();
            // A reference to the global capabilities, edited in place. The copy saved above is
            // what TearDown restores.
            GraphicsCaps& caps = GetGraphicsCaps();
            caps.maxRenderTextureSize = 2048;
            caps.hasNPOT = 2;
            // The usage constants are bit positions, so each is shifted into a mask before the
            // three are joined.
            const uint32_t usable = (1u << kUsageSample) | (1u << kUsageLinear) | (1u << kUsageRender);
            caps.formatUsage[8] = usable;
            caps.formatUsage[4] = usable;
            SetGfxDevice(&m_Device);
            SetRealGfxDevice(&m_Device);
            // The queues hold instance IDs and outlive a test, so each test starts from empty
            // ones.
            GetCustomRenderTextureManager().ClearQueues();
        }
        void TearDown() override
        {
            // Destroyed while the device is still set, since textures and shaders may have device
            // objects to give up. Only afterwards are the device pointers cleared, because
            // m_Device dies with the fixture.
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
            // Width and height differ on purpose for the checks below: a mix-up of the two would
            // change the pixel-space centres and sizes.
            texture->SetWidth(64);
            texture->SetHeight(32);
            texture->AwakeFromLoad(4);
            // Added at the back, while materials go to the front, so the materials are destroyed
            // before the textures they refer to.
            m_Objects.push_back(texture);
            return texture;
        }
        Material* NewMaterial()
        {
            // The shader is made on first use and shared by the test's materials. It has two
            // texture properties, so that one material can read two textures, and two passes, for
            // zones that name pass 0 or 1. The bodies are empty because these tests look at
            // recorded calls and not at pixels.
            if (m_Shader == nullptr)
            {
                ShaderFixtureWriter writer("Lab/Crt", 5);
                writer.TextureProperty("_MainTex", "white");
                writer.TextureProperty("_Other", "white");
                SerializedSubShader& subShader = writer.SubShader();
                writer.Variant(writer.Pass(subShader, "P"), "#version 300 es\nvoid main(){}\n");
                writer.Variant(writer.Pass(subShader, "Q"), "#version 300 es\nvoid main(){}\n");
                m_Shader = writer.CreateShader();
                m_Objects.push_back(m_Shader);
            }
            Material* material = Material::CreateMaterial(m_Shader, 0);
            // In front of the shader, which was added at the back, so that the material is
            // destroyed first.
            m_Objects.insert(m_Objects.begin(), material);
            return material;
        }

        GraphicsCaps m_SavedCaps;
        ShaderTestDevice m_Device;
        // Null until the first NewMaterial. It is destroyed through m_Objects.
        Shader* m_Shader = nullptr;
        std::vector<Object*> m_Objects;
    };

    // A square zone, in whichever space the texture uses: the same helper takes 0.95 or 60 pixels.
    // Pass -1 stands for the texture's own shader pass.
    CustomRenderTextureUpdateZone Zone(float x, float y, float size, int32_t pass = -1, bool swap = false)
    {
        CustomRenderTextureUpdateZone zone;
        zone.center = Vector3f(x, y, 0.5f);
        zone.size = Vector3f(size, size, 1.0f);
        zone.passIndex = pass;
        zone.needSwap = swap;
        return zone;
    }

    // Writes the batches as text so that a case can be compared in one go: 17 zones of pass 2 read
    // "(2,16)(2,1)", and a batch that swaps first ends in ",swap)".
    std::string Batches(const CustomRenderTexture& texture)
    {
        std::string text;
        for (const CustomRenderTextureBatch& b : texture.GetBatches())
            text += "(" + std::to_string(b.pass) + "," + std::to_string(b.zoneCount) + (b.needsSwap ? ",swap)" : ")");
        return text;
    }
}

// A batch takes neighbouring zones of the same pass, up to 16. A zone that needs a swap starts a
// new batch, and the zones after it may join it, because the swap happens once, ahead of the
// batch.
TEST_F(CustomRenderTextureTest, ZonesBatchByPassSwapAndSize)
{
    struct Case
    {
        const char* name;
        std::vector<CustomRenderTextureUpdateZone> zones;
        std::string batches;
    };
    // One more than a batch holds, so the last zone has to open a second batch.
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
        // Makes a zone with pass -1 equal to one that names pass 3. The batch keeps the value of
        // its first zone, hence "(-1,2)" in the third case.
        texture->SetShaderPass(3);
        texture->SetUpdateZones(c.zones);
        texture->UpdateState(0.0f);
        EXPECT_EQ(c.batches, Batches(*texture)) << c.name;
        // IDs, centres and sizes are parallel arrays with one entry for each quad drawn. Without
        // wrapping that is one per zone, or a single one for the whole texture when the list is
        // empty.
        const size_t drawn = texture->GetZoneIDs().size();
        EXPECT_EQ(drawn, texture->GetZoneCenters().size()) << c.name;
        EXPECT_EQ(drawn, texture->GetZoneSizesAndRotations().size()) << c.name;
        EXPECT_EQ(std::max<size_t>(c.zones.size(), 1), drawn) << c.name;
    }
}

// A zone that crosses a border is repeated one texture size further on, so that the part cut off
// appears on the opposite side. The zone at (0.02, 0.03) with size 0.2 reaches below 0 on both
// axes and so needs three copies: one to the right, one above, and one on the diagonal. A zone in
// the middle gets none.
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
        // Space 0 is normalized, where a copy moves by 1; space 1 is pixels.
        texture->SetUpdateZoneSpace(c.space);
        texture->SetWrapUpdateZones(true);
        texture->SetUpdateZones({c.zone});
        texture->UpdateState(0.0f);
        const auto& centers = texture->GetZoneCenters();
        // Fatal, because the loop below indexes both lists by the one length.
        ASSERT_EQ(c.centers.size(), centers.size()) << c.zone.center.x;
        for (size_t i = 0; i < centers.size(); ++i)
        {
            EXPECT_NEAR(c.centers[i].x, centers[i].x, 1e-5f) << i;
            EXPECT_NEAR(c.centers[i].y, centers[i].y, 1e-5f) << i;
            // A copy keeps the ID of the zone it repeats, so a shader cannot tell it from the
            // original by ID.
            EXPECT_EQ(0u, texture->GetZoneIDs()[i]);
        }
    }

    // Without zones, pixel space covers the texture from its centre.
    CustomRenderTexture* whole = NewTexture();
    whole->SetUpdateZoneSpace(1);
    whole->SetWrapUpdateZones(true);
    whole->UpdateState(0.0f);
    // Wrapping is on here too, but a zone as large as the texture gets no copies.
    ASSERT_EQ(1u, whole->GetZoneCenters().size());
    EXPECT_EQ(32.0f, whole->GetZoneCenters()[0].x);
    EXPECT_EQ(64.0f, whole->GetZoneSizesAndRotations()[0].x);
    EXPECT_EQ(32.0f, whole->GetZoneSizesAndRotations()[0].y);
}

// The second buffer is made and dropped by UpdateState, not by the setter. It belongs to the
// texture, so the test does not add it to m_Objects.
TEST_F(CustomRenderTextureTest, SecondBufferFollowsDoubleBuffering)
{
    LogCapture quiet;
    CustomRenderTexture* texture = NewTexture("Ripples");
    // Without double buffering the texture is its own target.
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
    // 0.5 from the manager's frame and 0.25 from the direct call. Both are exact in binary, so the
    // sum can be compared for equality.
    EXPECT_EQ(0.75f, texture->GetAccumulatedTime());

    texture->SetDoubleBuffered(false);
    // The setter alone leaves the buffer in place; this call is what drops it.
    texture->UpdateState(0.0f);
    EXPECT_EQ(nullptr, texture->GetSecondTexture());
    texture->SetDoubleBuffered(true);
    texture->UpdateState(0.0f);
    ASSERT_NE(nullptr, texture->GetSecondTexture());
    EXPECT_STREQ("Ripples_2", texture->GetSecondTexture()->GetName());
}

// The second buffer is an object scripts can destroy: the texture then makes a new one rather than
// drawing into, comparing or destroying the freed one.
TEST_F(CustomRenderTextureTest, ASecondBufferDestroyedElsewhereIsMadeAgain)
{
    LogCapture quiet;
    CustomRenderTexture* texture = NewTexture("Ripples");
    texture->SetDoubleBuffered(true);
    texture->UpdateState(0.0f);
    RenderTexture* second = texture->GetSecondTexture();
    ASSERT_NE(nullptr, second);
    // Read before the object is destroyed, since the pointer may not be followed afterwards.
    const int32_t firstID = second->GetInstanceID();
    Object::DestroyObject(second);
    EXPECT_EQ(nullptr, texture->GetSecondTexture());
    // Null and not the texture itself: double buffering is still on, so drawing straight into the
    // texture would be wrong.
    EXPECT_EQ(nullptr, texture->GetCurrentTarget());
    // Has no expectation of its own. The call has to return without touching the destroyed buffer.
    texture->CopyBackBuffer();

    texture->UpdateState(0.0f);
    RenderTexture* again = texture->GetSecondTexture();
    ASSERT_NE(nullptr, again);
    // Compares instance IDs and not pointers, as a new object may be placed at the freed address.
    EXPECT_NE(firstID, again->GetInstanceID());
    EXPECT_STREQ("Ripples_2", again->GetName());
    EXPECT_EQ(again, texture->GetCurrentTarget());

    // The other way round: the buffer is already gone when double buffering is turned off, so
    // dropping it must not destroy it a second time.
    Object::DestroyObject(again);
    texture->SetDoubleBuffered(false);
    texture->UpdateState(0.0f);
    EXPECT_EQ(nullptr, texture->GetSecondTexture());
}

// UpdateState compares the material with what it saw last. On a change it queues one update and
// rebuilds the links in both directions: the textures read, kept by the reader, and the readers,
// kept by each texture read.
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
    // Only the entry for B may appear in the links; a texture that counted itself would depend on
    // itself for good.
    material->SetTexture(other, a);  // itself: no entry
    a->SetMaterial(material);
    a->UpdateState(0.0f);
    EXPECT_EQ(std::set<int32_t>{b->GetInstanceID()}, a->GetDependsOn());
    EXPECT_EQ(std::set<int32_t>{a->GetInstanceID()}, b->GetReadBy());
    EXPECT_TRUE(a->GetReadBy().empty());
    // The change of material asked for this update; the test made no request.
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
    // From A the walk goes to B, on to C and back to A. It must end there, and A is not listed
    // among its own dependencies.
    EXPECT_EQ((std::set<int32_t>{b->GetInstanceID(), c->GetInstanceID()}), CustomRenderTexture::GetAllDependencies(*a));

    // Pointing the material elsewhere drops B's reader.
    material->SetTexture(mainTex, c);
    a->UpdateState(0.0f);
    // The old link has to go as well as the new one being added, or B would go on listing a reader
    // that no longer reads it.
    EXPECT_TRUE(b->GetReadBy().empty());
    EXPECT_EQ(std::set<int32_t>{c->GetInstanceID()}, a->GetDependsOn());
}

TEST_F(CustomRenderTextureTest, ADestroyedReadeeIsNoLongerADependency)
{
    LogCapture quiet;
    CustomRenderTexture* a = NewTexture("A");
    CustomRenderTexture* b = NewTexture("B");
    // Creates B on the device first, so that the texture ID held by the material leads back to it.
    b->UpdateState(0.0f);
    Material* material = NewMaterial();
    material->SetTexture(FastPropertyName("_MainTex").index, b);
    a->SetMaterial(material);
    a->UpdateState(0.0f);
    ASSERT_EQ(std::set<int32_t>{b->GetInstanceID()}, CustomRenderTexture::GetAllDependencies(*a));

    // Taken off the list so that TearDown does not destroy it a second time.
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), b));
    Object::DestroyObject(b);
    // A has not been updated since B went, so the answer must leave out B without waiting for the
    // next UpdateState.
    EXPECT_TRUE(CustomRenderTexture::GetAllDependencies(*a).empty());
}

// Update requests add up, three asked and three queued, while initialization is queued once
// however often it is asked for. Realtime textures are left out of both queues, as their mode
// already makes them draw.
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
    // Both modes are switched, since updates and initialization each have their own.
    texture->SetUpdateMode(CustomRenderTexture::kRealtime);
    texture->SetInitializationMode(CustomRenderTexture::kRealtime);
    texture->RequestUpdate(5);
    texture->RequestInitialization();
    EXPECT_TRUE(manager.GetUpdateQueue().empty());
    EXPECT_TRUE(manager.GetInitializationQueue().empty());
}

namespace
{
    // Records, in order, the draws, clears and copies of the manager's pass with the target they went
    // to ("Name:face/slice"), and for each draw the primitive IDs the update material held.
    class CustomRenderTextureDrawDevice : public ShaderTestDevice
    {
    public:
        // Remembers colour target 0, face and slice after the base has recorded the call. The
        // events that follow are named from them.
        void SetRenderTargets(const GfxRenderTargetSetup& setup) override
        {
            ShaderTestDevice::SetRenderTargets(setup);
            m_Active = setup.colors[0];
            m_Face = setup.cubeFace;
            m_Slice = setup.depthSlice;
        }
        // RenderTexture finds the active texture through this query, so Target() and the restore
        // of the active target depend on its answer. Only index 0 is tracked.
        RenderSurfaceHandle GetActiveRenderColorSurface(int index) const override
        {
            return RenderSurfaceHandle(index == 0 ? m_Active : nullptr);
        }
        int GetActiveRenderTargetCount() const override { return m_Active != nullptr ? 1 : 0; }
        void Clear(uint32_t flags, const ColorRGBAf& color, float depth, uint32_t stencil) override
        {
            // Passed on to the base as well, so that tests can count clears there besides reading
            // the events.
            ShaderTestDevice::Clear(flags, color, depth, stencil);
            events.push_back("clear " + Target());
        }
        void CopyTexture(TextureID source, TextureID destination) override
        {
            events.push_back("copy " + NameOf(source) + ">" + NameOf(destination));
        }
        // Reads the IDs from the watched material at the moment of the draw, so each batch shows
        // the values it was really drawn with. Two zones give "draw Z:-1/0 12x1 ids 0 1".
        void DrawProcedural(int topology, uint32_t vertexCount, uint32_t instanceCount) override
        {
            std::string text = "draw " + Target() + " " + std::to_string(vertexCount) + "x" +
                std::to_string(instanceCount) + " ids";
            const SharedMaterialData* data = watched != nullptr ? watched->PeekSharedMaterialData() : nullptr;
            // Stays -1 when no material is watched or it has no such array. The event then ends at
            // "ids".
            const int entry = data != nullptr
                ? data->properties.Find(kShaderPropFloat, FastPropertyName("CustomRenderTexturePrimitiveIDs").index)
                : -1;
            if (entry >= 0 && topology == 0)
            {
                const float* ids = static_cast<const float*>(
                    data->properties.GetValueData(data->properties.GetOffsetWord(entry)));
                // Six vertices make one zone, so 18 vertices list three IDs.
                for (uint32_t i = 0; i < vertexCount / 6; ++i)
                    text += " " + std::to_string(int(ids[i]));
            }
            events.push_back(text);
        }
        // Empties the events only. The calls recorded by the base are counted until ClearCalls.
        void ClearEvents() { events.clear(); }

        // Not owned. It is one material, so IDs are right only for draws that use it; a test that
        // draws several textures sets it to null.
        Material* watched = nullptr;
        std::vector<std::string> events;

    private:
        static std::string NameOf(TextureID id)
        {
            Texture* texture = Texture::FindTextureByID(id);
            return texture != nullptr ? texture->GetName() : "?";
        }
        std::string Target() const
        {
            RenderTexture* active = RenderTexture::GetActiveFromDevice(0);
            return std::string(active != nullptr ? active->GetName() : "screen") + ":" + std::to_string(m_Face) + "/" +
                std::to_string(m_Slice);
        }
        RenderSurfaceBase* m_Active = nullptr;
        // -1 means no cube face, which is why events for flat textures read "-1/0".
        int m_Face = -1;
        int m_Slice = 0;
    };

    // Adds the manager's real frames to the base fixture: NewUpdated prepares a texture with
    // nothing pending, and Frames runs passes and returns what the last one drew.
    class CustomRenderTextureUpdateTest : public CustomRenderTextureTest
    {
    protected:
        void SetUp() override
        {
            CustomRenderTextureTest::SetUp();
            // After the base SetUp, which installs its own device. From here on calls go to
            // m_Draws, and the capabilities set by the base still apply.
            SetGfxDevice(&m_Draws);
            SetRealGfxDevice(&m_Draws);
            // Drops what the manager may have made with an earlier test's device.
            GetCustomRenderTextureManager().ReleaseResources();
        }
        void TearDown() override
        {
            CustomRenderTextureTest::TearDown();
            GetCustomRenderTextureManager().ReleaseResources();
        }
        // A texture drawn by an update material whose arrays the device reports.
        CustomRenderTexture* NewUpdated(const char* name, int32_t updateMode, int dimension = kTexDim2D, int depth = 1)
        {
            CustomRenderTexture* texture = NewTexture(name);
            texture->SetDimension(dimension);
            // Cube faces have to be square, so the height follows the width of 64.
            texture->SetHeight(dimension == kTexDimCUBE ? 64 : 32);
            texture->SetVolumeDepth(depth);
            if (dimension == kTexDim3D)
                texture->SetDepthFormat(0);
            Material* material = NewMaterial();
            texture->SetMaterial(material);
            texture->SetUpdateMode(updateMode);
            // Each call moves the watch to the newest material.
            m_Draws.watched = material;
            // Past the first tick, which takes the new material as a change.
            texture->UpdateState(0.0f);
            // Drops the update that the new material queued, so the first events in a test come
            // from its own requests.
            GetCustomRenderTextureManager().ClearQueues();
            return texture;
        }
        // One pass a frame from `frame` on; the events of the last.
        std::vector<std::string> Frames(int first, int count, float deltaTime = 1.0f / 60.0f)
        {
            // Frames(5, 29) runs frames 5 to 33. Events are cleared ahead of each pass, so only
            // those of the last remain. Frame numbers have to rise from call to call, as a number
            // already used makes no pass.
            for (int frame = first; frame < first + count; ++frame)
            {
                m_Draws.ClearEvents();
                GetCustomRenderTextureManager().UpdateFrame(frame, deltaTime, false);
            }
            return m_Draws.events;
        }
        using Events = std::vector<std::string>;
        // The texture ID bound to the material's property for drawing (0: none).
        static TextureID SheetTexture(Material& material, const char* name)
        {
            const ShaderPropertySheet& sheet = material.PeekSharedMaterialData()->properties;
            // Find gives -1 for a missing property, reported as 0 just like an empty one.
            const int entry = sheet.Find(kShaderPropTexture, FastPropertyName(name).index);
            return entry >= 0 ? sheet.GetTexture(entry).textureId : 0;
        }

        CustomRenderTextureDrawDevice m_Draws;
    };

    const int32_t kOnLoad = 0, kOnDemand = 2;
}

TEST_F(CustomRenderTextureUpdateTest, UpdateModesDecideWhenTexturesDraw)
{
    LogCapture quiet;
    CustomRenderTextureManager& manager = GetCustomRenderTextureManager();

    // On load: the time reset's initialization and one update, then nothing.
    CustomRenderTexture* onLoad = NewUpdated("L", kOnLoad);
    manager.Reinitialize();
    // With no initialization texture or material set, initialization is a clear, and it comes
    // before the update.
    EXPECT_EQ((Events{"clear L:-1/0", "draw L:-1/0 6x1 ids 0"}), Frames(1, 1));
    EXPECT_EQ(Events{}, Frames(2, 1));
    EXPECT_EQ(Events{}, Frames(2, 1)) << "one pass a frame";
    // Frame 2 has been used, so only the forced flag lets this pass run, and it finds nothing
    // queued.
    manager.UpdateFrame(2, 0.0f, true);
    EXPECT_EQ(1u, onLoad->GetUpdateCount()) << "a forced pass draws what is queued: nothing";

    // On demand: drawn as often as asked, in the next pass only.
    onLoad->SetUpdateMode(kOnDemand);
    onLoad->RequestUpdate(2);
    EXPECT_EQ((Events{"draw L:-1/0 6x1 ids 0", "draw L:-1/0 6x1 ids 0"}), Frames(3, 1));
    EXPECT_EQ(Events{}, Frames(4, 1));
    // One update from loading and two on demand.
    EXPECT_EQ(3u, onLoad->GetUpdateCount());

    // Realtime every half second at 60 frames a second: every 30th frame; initialized every frame
    // when its initialization is realtime too.
    onLoad->SetUpdateMode(CustomRenderTexture::kRealtime);
    onLoad->SetUpdatePeriod(0.5f);
    // Starts the period from zero, so that the frames below can be counted from here.
    onLoad->ResetAccumulatedTime();
    // 29 frames are 29 / 60 = 0.483 seconds, just short of the period.
    Frames(5, 29);
    EXPECT_EQ(3u, onLoad->GetUpdateCount());
    // The 30th frame reaches half a second. The extra frame leaves room for rounding in the sum of
    // 1/60 steps, and a second update is still far off.
    Frames(34, 2);
    EXPECT_EQ(4u, onLoad->GetUpdateCount());
    Frames(36, 31);
    EXPECT_EQ(5u, onLoad->GetUpdateCount());
    onLoad->SetInitializationMode(CustomRenderTexture::kRealtime);
    // Frame 67 comes shortly after the last update, so initialization is due but no update is, and
    // the clear stands alone.
    EXPECT_EQ(Events{"clear L:-1/0"}, Frames(67, 1));
}

// Follows the arrays from the zone list to the draw. Each batch loads its own values at the start
// of the arrays, so the second batch of seventeen zones holds ID 16 in slot 0. With wrapping, the
// copy stands right after its zone: two zones and one copy make 18 vertices with IDs 0 0 1.
TEST_F(CustomRenderTextureUpdateTest, ZonesDrawInBatchesWithTheirOwnValues)
{
    struct Case
    {
        const char* name;
        bool wrap;
        std::vector<CustomRenderTextureUpdateZone> zones;
        Events draws;
    };
    std::vector<CustomRenderTextureUpdateZone> seventeen(17, Zone(0.5f, 0.5f, 0.1f));
    // Sets the last zone apart from the others by its centre.
    seventeen[16].center.x = 0.25f;
    std::string first16 = "draw Z:-1/0 96x1 ids";
    for (int i = 0; i < 16; ++i)
        first16 += " " + std::to_string(i);
    const Case cases[] = {
        {"not wrapped", false, {Zone(0.95f, 0.5f, 0.2f), Zone(0.5f, 0.5f, 0.2f)}, {"draw Z:-1/0 12x1 ids 0 1"}},
        {"wrapped: one copy of zone 0", true, {Zone(0.95f, 0.5f, 0.2f), Zone(0.5f, 0.5f, 0.2f)},
            {"draw Z:-1/0 18x1 ids 0 0 1"}},
        // The first batch of one zone does not cap the arrays of the batches after it.
        {"one, then seventeen in two batches", false, seventeen, {first16, "draw Z:-1/0 6x1 ids 16"}},
        {"explicit passes draw apart", false, {Zone(0.5f, 0.5f, 0.1f, 0), Zone(0.5f, 0.5f, 0.1f, 1)},
            {"draw Z:-1/0 6x1 ids 0", "draw Z:-1/0 6x1 ids 1"}},
    };
    LogCapture quiet;
    CustomRenderTexture* texture = NewUpdated("Z", kOnDemand);
    // Draws a single zone first, so that the material gets its arrays at their smallest before the
    // cases need 16 entries.
    texture->SetUpdateZones({Zone(0.5f, 0.5f, 0.1f)});
    texture->RequestUpdate(1);
    Frames(1, 1);
    int frame = 2;
    for (const Case& c : cases)
    {
        texture->SetWrapUpdateZones(c.wrap);
        texture->SetUpdateZones(c.zones);
        texture->RequestUpdate(1);
        // The frame number rises with each case, since a repeated one would draw nothing.
        EXPECT_EQ(c.draws, Frames(frame++, 1)) << c.name;
    }
    EXPECT_TRUE(quiet.Messages().empty()) << quiet.Messages()[0];
}

// Checks the order of copies and draws. Reading and drawing use different textures: the shader
// reads the texture itself while the draw goes into the second buffer, so the newest picture must
// be copied back before it can be read.
TEST_F(CustomRenderTextureUpdateTest, DoubleBufferedTextureDrawsIntoItsSecondBufferAndSwaps)
{
    LogCapture quiet;
    CustomRenderTexture* texture = NewUpdated("D", kOnDemand);
    texture->SetDoubleBuffered(true);
    // The second zone asks for a swap, so it gets a batch of its own and a copy ahead of it, and
    // can read what the first zone drew.
    texture->SetUpdateZones({Zone(0.3f, 0.5f, 0.1f), Zone(0.6f, 0.5f, 0.1f, -1, true)});
    RenderTexture* outside = NewTexture("Outside");
    outside->Create();
    // Any target active before the pass must be active after it; this one stands for the caller's.
    RenderTexture::SetActive(outside);
    texture->RequestInitialization();
    texture->RequestUpdate(1);
    // Initialized in both buffers; each update copies the second buffer back first, and again
    // before a batch that swaps.
    EXPECT_EQ((Events{"clear D_2:-1/0", "clear D:-1/0", "copy D_2>D", "draw D_2:-1/0 6x1 ids 0", "copy D_2>D",
                  "draw D_2:-1/0 6x1 ids 1"}),
        Frames(1, 1));
    EXPECT_EQ(outside, RenderTexture::GetActiveFromDevice(0)) << "the active target is restored";
    Material* material = texture->GetMaterial();
    // The texture itself and not its second buffer, which is the one being drawn into.
    EXPECT_EQ(texture->GetTextureID(), SheetTexture(*material, "_SelfTexture2D"));
    EXPECT_EQ(0u, SheetTexture(*material, "_SelfTextureCube"));

    texture->SetDoubleBuffered(false);
    texture->RequestUpdate(1);
    // Still two draws, as the second zone starts a batch, but with one buffer there is nothing to
    // copy.
    EXPECT_EQ((Events{"draw D:-1/0 6x1 ids 0", "draw D:-1/0 6x1 ids 1"}), Frames(2, 1));
    // The binding from the double-buffered frame has to be removed, or the shader would read the
    // texture it draws into.
    EXPECT_EQ(0u, SheetTexture(*material, "_SelfTexture2D"));
    // TearDown destroys this texture, so it must not stay active.
    RenderTexture::SetActive(nullptr);
}

TEST_F(CustomRenderTextureUpdateTest, InitializationTextureIsCopiedOnceTheCopyShaderIsLoaded)
{
    LogCapture quiet;
    CustomRenderTexture* texture = NewUpdated("I", kOnDemand);
    RenderTexture* source = static_cast<RenderTexture*>(
        Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
    m_Objects.push_back(source);
    texture->SetInitializationTexture(source);
    // A time reset before the copy shader exists: nothing to draw with, and nothing is cleared.
    GetCustomRenderTextureManager().Reinitialize();
    // The counts below start from here.
    m_Draws.ClearCalls();
    Frames(1, 1);
    EXPECT_EQ(0u, m_Draws.CountOf("SetShaderPropertiesCopied"));
    // The texture keeps what it held: a missing copy shader does not turn into a clear to the
    // initialization colour.
    EXPECT_EQ(0u, m_Draws.CountOf("Clear"));

    Shader* copy = MakeBuiltinShader(kBuiltinShaderBlitCopy).CreateShader();
    m_Objects.push_back(copy);
    // Asked again, since the earlier request was used up in frame 1. The shader is looked up
    // afresh, so the failed attempt does not stick.
    texture->RequestInitialization();
    Frames(2, 1);
    // Counted since ClearCalls, so it also shows that frame 1 added none.
    EXPECT_EQ(1u, m_Draws.CountOf("SetShaderPropertiesCopied")) << "one blit";
}

TEST_F(CustomRenderTextureUpdateTest, CubeFacesAndVolumeSlicesFollowTheMaskAndZones)
{
    LogCapture quiet;
    CustomRenderTexture* cube = NewUpdated("C", kOnDemand, kTexDimCUBE);
    // Bits 0 and 2 are set, so faces 0 and 2 are drawn, one draw each.
    cube->SetCubemapFaceMask(0x5);
    cube->RequestUpdate(1);
    EXPECT_EQ((Events{"draw C:0/0 6x1 ids 0", "draw C:2/0 6x1 ids 0"}), Frames(1, 1));

    // A texture that cannot be made draws nowhere (not into the back buffer).
    CustomRenderTexture* volume = NewUpdated("V", kOnDemand, kTexDim3D, 16);
    CustomRenderTextureUpdateZone zone = Zone(0.5f, 0.5f, 0.5f);
    // A quarter of 16 slices around the centre spans 0.375 to 0.625, slices 6 up to but not
    // including 10.
    zone.size.z = 0.25f;
    volume->SetUpdateZones({zone});
    volume->RequestUpdate(1);
    EXPECT_EQ(Events{}, Frames(2, 1));

    // Now the volume can be created. The base TearDown restores the saved capabilities.
    GetGraphicsCaps().has3DRenderTextures = true;
    GetGraphicsCaps().has3DRenderTexturesWithoutRandomWrite = true;
    // The first request was spent in the pass that could not draw.
    volume->RequestUpdate(1);
    EXPECT_EQ(
        (Events{"draw V:-1/6 6x1 ids 0", "draw V:-1/7 6x1 ids 0", "draw V:-1/8 6x1 ids 0", "draw V:-1/9 6x1 ids 0"}),
        Frames(3, 1));
}

TEST_F(CustomRenderTextureUpdateTest, TexturesUpdateAfterTheTexturesTheyRead)
{
    LogCapture quiet;
    CustomRenderTexture* reader = NewUpdated("Reader", kOnDemand);
    CustomRenderTexture* read = NewUpdated("Read", kOnDemand);
    CustomRenderTexture* alone = NewUpdated("Alone", kOnDemand);
    read->UpdateState(0.0f);
    // Set after NewUpdated, so the next UpdateState sees a change and links the two textures.
    reader->GetMaterial()->SetTexture(FastPropertyName("_MainTex").index, read);
    reader->UpdateState(0.0f);
    GetCustomRenderTextureManager().ClearQueues();
    // Three materials draw in one pass and only one could be watched, so IDs are left out.
    m_Draws.watched = nullptr;
    // The reader is asked for first, so queue order alone would draw it too early. It has to wait
    // for Read, while Alone, with no links, keeps its place behind Read.
    for (CustomRenderTexture* texture : {reader, read, alone})
        texture->RequestUpdate(1);
    EXPECT_EQ((Events{"draw Read:-1/0 6x1 ids", "draw Alone:-1/0 6x1 ids", "draw Reader:-1/0 6x1 ids"}), Frames(1, 1));

    // A cycle still gives every texture once.
    read->GetMaterial()->SetTexture(FastPropertyName("_MainTex").index, reader);
    read->UpdateState(0.0f);
    // Each of the two now waits for the other, so no order satisfies both. The checks ask only
    // that the sort ends and loses or repeats nothing, not which comes first.
    const std::vector<int32_t> order = CustomRenderTextureManager::SortByDependencies(
        {reader->GetInstanceID(), read->GetInstanceID()});
    EXPECT_EQ(2u, order.size());
    EXPECT_EQ(1, std::count(order.begin(), order.end(), reader->GetInstanceID()));
}
