// Shadow map set-up without a device: map sizes per light type, split distances, the camera's
// table of rendered maps, the cascade built-ins and keywords, the set-up's early outs, the
// casters the cull's extra node sources add, the billboard values of shadow views and how the
// casters' passes are applied.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Camera/LightingKeywords.h"
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/Shadows.h"
#include "Runtime/Camera/Tests/ProfileEventTestDevice.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/BuiltinShaderParamsNames.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Billboard/BillboardParams.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/Tests/ShaderTestDevice.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/VR/VRDevice.h"
#include "Testing/InstalledGlobals.h"
#include "Tools/SerializedFileWriter/ShaderFixtureWriter.h"

// Checks shadow map set-up and drawing against test devices, with tables of inputs and
// hand-computed results. The first tests call the sizing, sort key, split, cascade and keyword
// functions directly. The later ones hand PrepareShadowMap cull results and an active light, feed
// it casters through an extra node source, and pass the resulting header to RenderShadowMap. Draw
// and culling callbacks are plain functions, so what they see goes into static lists that the
// tests empty before use. Device, capabilities and built-in values are global, which is why the
// tests put back what they replace.
TEST(ShadowMapSize, ByLightTypeResolutionMemoryAndCustomResolution)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    // A full copy, since caps refers to the global object that the cases below overwrite.
    const GraphicsCaps saved = caps;
    ShadowCullData data;
    data.pixelWidth = 1920.0f;
    data.pixelHeight = 1080.0f;
    constexpr float kInf = std::numeric_limits<float>::infinity();
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        int32_t type;
        // Fractions of the screen. A spot of 0.5 by 0.25 on 1920 by 1080 covers 960 by 270 pixels;
        // the larger side counts, and twice 960 rounds up to 2048.
        float rectWidth, rectHeight;
        // Each step of the shift halves the size. A directional map with shift 1 gives 2048 and
        // not 4096, so the shift acts after the clamp to 4096. A custom value of -1 means none;
        // 3000 rounds up to 4096.
        int32_t shift, custom;
        // Less video memory lowers the ceiling: at 256 the directional map stops at 2048 instead
        // of 4096, and the spot at 1024 instead of 2048.
        float memory;
        // The texture limit holds for custom sizes too: 3000 would round up to 4096, but a limit
        // of 2048 gives 2048.
        int32_t maxTexture, expected;
    } cases[] = {
        {kLightDirectional, 1, 1, 0, -1, 1024, 16384, 4096},  // 7296 -> 8192, clamped
        {kLightDirectional, 1, 1, 1, -1, 1024, 16384, 2048},
        {kLightDirectional, 1, 1, 0, -1, 256, 16384, 2048},
        {kLightSpot, 0.5f, 0.25f, 0, -1, 1024, 16384, 2048},  // 2 * 960 -> 2048
        {kLightSpot, 0.5f, 0.25f, 0, -1, 256, 16384, 1024},
        {kLightSpot, 0.001f, 0.001f, 3, -1, 1024, 16384, 16},
        {kLightPoint, 0.001f, 0.001f, 3, -1, 1024, 16384, 16},
        {kLightPoint, 1, 1, 0, -1, 1024, 16384, 1024},
        {kLightSpot, 0.1f, 0.1f, 3, 3000, 1024, 16384, 4096},  // the shift is ignored
        {kLightSpot, 0.1f, 0.1f, 0, 3000, 1024, 2048, 2048},
        {kLightRectangle, 1, 1, 0, -1, 1024, 16384, 128},
        // A screen size out of range (a huge light range, a tiny field of view) takes the largest map; NaN the least.
        {kLightSpot, kInf, kInf, 0, -1, 1024, 16384, 2048},
        {kLightSpot, 1e38f, 1e38f, 0, -1, 1024, 16384, 2048},
        {kLightPoint, kInf, 1, 0, -1, 1024, 16384, 1024},
        {kLightSpot, kNaN, kNaN, 0, -1, 1024, 16384, 16},
    };
    for (const auto& c : cases)
    {
        caps.videoMemoryMB = c.memory;
        caps.maxTextureSize = c.maxTexture;
        caps.maxCubeMapSize = c.maxTexture;
        EXPECT_EQ(c.expected, CalculateShadowMapSize(data, c.type, c.rectWidth, c.rectHeight, c.shift, c.custom))
            << "type " << c.type << " shift " << c.shift << " custom " << c.custom << " memory " << c.memory;
    }
    // On a screen of 4 by 4 the directional factor of 3.8 gives about 15 texels, and a shift of 3
    // would leave almost none. Directional maps stop at 32, where the spot and point cases above
    // stop at 16.
    data.pixelWidth = data.pixelHeight = 4.0f;
    EXPECT_EQ(32, CalculateShadowMapSize(data, kLightDirectional, 1, 1, 3, -1));
    data.pixelWidth = kInf;
    // Set again so that this check does not depend on which case happens to stand last in the
    // table.
    caps.videoMemoryMB = 1024;
    EXPECT_EQ(4096, CalculateShadowMapSize(data, kLightDirectional, 1, 1, 0, -1));
    // Puts back the three fields the cases changed; later tests in the process read the same
    // global.
    caps.videoMemoryMB = saved.videoMemoryMB;
    caps.maxTextureSize = saved.maxTextureSize;
    caps.maxCubeMapSize = saved.maxCubeMapSize;
}

// The depth bits of a caster's key: its centre's depth in [0, 1]; a centre whose depth is NaN or infinite
// (a node scaled past the float range) gives depth 0 and leaves the other bits alone.
TEST(ShadowCasterSortKeys, DepthBitsStayInRangeForCentresOutOfRange)
{
    constexpr float kInf = std::numeric_limits<float>::infinity();
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    // With the identity, a finite centre's depth is simply its z and w is 1, so the expected bits
    // can be read off the table.
    Matrix4x4f viewProjection = Matrix4x4f::identity;
    // The leading 3 is expected back in the key from bit 16 upwards.
    const ShadowCasterPart part{3, 0, nullptr, nullptr};
    const struct
    {
        Vector3f centre;
        // Depth takes the low 14 bits, so 16383 is the largest value. A depth of 0.5 gives 8191.5,
        // cut to 8191; 2 is held at 16383 and -1 at 0.
        uint64_t depthBits;
    } cases[] = {
        {Vector3f(0, 0, 0.5f), uint64_t(0.5f * 16383.0f)},
        {Vector3f(0, 0, 2), 16383},
        {Vector3f(0, 0, -1), 0},
        {Vector3f(kNaN, 0, 0), 0},
        {Vector3f(0, 0, kNaN), 0},
        {Vector3f(0, 0, kInf), 0},  // w = 0 x infinity is NaN
        {Vector3f(0, 0, -kInf), 0},
    };
    for (const auto& c : cases)
    {
        RenderNode node;
        // The key holds half of this, 5, from bit 24 upwards: the lowest bit of the geometry id is
        // dropped.
        node.geometryID = 10;
        node.worldAABB = AABB(c.centre, Vector3f(1, 1, 1));
        const uint64_t key = ShadowCasterSortKey(node, part, 7, viewProjection);
        EXPECT_EQ(c.depthBits, key & 0x3FFFu) << c.centre.x << "," << c.centre.z;
        // Compares everything above the depth at once, so a bad depth that spilled into the mesh,
        // part or caller's bits would show here.
        EXPECT_EQ((uint64_t(7) << 40) | (uint64_t(5) << 24) | (uint64_t(3) << 16), key & ~uint64_t(0x3FFF));
    }
    // A projection whose w is NaN too.
    viewProjection.Get(3, 3) = kNaN;
    // The node itself is left at its defaults; the NaN in the matrix alone has to lead to depth 0.
    RenderNode node;
    EXPECT_EQ(0u, ShadowCasterSortKey(node, part, 0, viewProjection) & 0x3FFFu);
}

TEST(ShadowSplits, DistancesByCascadeCountContinueIncreasingPastTheLast)
{
    const float split4[3] = {0.1f, 0.25f, 0.5f};
    const struct
    {
        int32_t count;
        // Near 1 and far 21 give a range of 20. Two cascades split at 1 + 0.2 * 20 = 5; four split
        // at 0.1, 0.25 and 0.5 of the range, which is 3, 6 and 11. Past the last cascade each
        // distance is 1.01 times the one before, so 21 is followed by 21.21.
        float distances[5];
    } cases[] = {
        {1, {1, 21, 21 * 1.01f, 21 * 1.01f * 1.01f, 21 * 1.01f * 1.01f * 1.01f}},
        {2, {1, 5, 21, 21 * 1.01f, 21 * 1.01f * 1.01f}},
        {4, {1, 3, 6, 11, 21}},
    };
    for (const auto& c : cases)
    {
        float distances[5], fractions[5];
        // Both arrays get five entries whatever the count, so code that reads all of them finds no
        // unset value.
        CalculateShadowSplits(1.0f, 21.0f, c.count, 0.2f, split4, distances, fractions);
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR(c.distances[i], distances[i], 1e-4f) << c.count << " cascades, split " << i;
        EXPECT_EQ(0.0f, fractions[0]);
        // Fractions run from 0 at the near distance to 1 at the end of the last cascade, whose
        // index is the count.
        EXPECT_EQ(1.0f, fractions[c.count]);
        // Strictly increasing also beyond the count, so the unused entries lie above 1 and no two
        // splits coincide.
        for (int i = 1; i < 5; ++i)
            EXPECT_GT(fractions[i], fractions[i - 1]) << c.count << " cascades, fraction " << i;
    }
}

// Cascades that cannot be fitted (nothing to fit here) are invalid and still publish their sphere
// with the -1e9 radius, 1e18 squared, as the close-fit ones do; those past the count stay empty.
TEST(ShadowCascadeFit, InvalidCascadesPublishTheUnboundedSphere)
{
    SharedLightData* light = SharedLightData::Create(kMemRenderer);
    light->m_Type = kLightDirectional;
    // The memory label is given twice, once for the allocation and once to the constructor. The
    // header is given up through Release and not by a delete here.
    ShadowMapJobHeader* header = LUDEX_NEW(ShadowMapJobHeader, kMemTempJobAlloc)(kMemTempJobAlloc, light);
    header->width = header->height = 512;
    // Two of the four cascades are in use, so the loop below sees both kinds of entry.
    header->atlas.cascadeCount = 2;
    // A default box is empty, which leaves nothing to fit and makes both cascades invalid.
    FitDirectionalCascades(*header, MinMaxAABB());
    const float inf = std::numeric_limits<float>::infinity();
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_FALSE(header->cascades[k].valid) << k;
        // w holds a squared radius: (-1e9) * (-1e9) is 1e18 for the two cascades in use. The
        // unused ones hold minus infinity, a bound that no squared distance falls below.
        EXPECT_EQ(k < 2 ? 1e18f : -inf, header->cascadeSpheres[k].w) << k;
    }
    // The header was built on the light, so it is released first.
    header->Release();
    light->Release();
}

TEST(PersistentShadowMaps, TheFirstMapStoredForALightStays)
{
    PersistentShadowMaps* maps = PersistentShadowMaps::Create();
    EXPECT_EQ(nullptr, PersistentShadowMaps::Find(*maps, 7));
    // The cascade count serves as a tag here: 2 or 4 tells which of the two entries a lookup
    // returned.
    PersistentShadowMapEntry first;
    first.cascadeCount = 2;
    PersistentShadowMapEntry second;
    second.cascadeCount = 4;
    PersistentShadowMaps::Store(*maps, first, 7);
    // A second map for the same light is dropped without replacing the first. The same entry
    // stored under 9 shows that it is the key, not the entry, that is refused.
    PersistentShadowMaps::Store(*maps, second, 7);
    PersistentShadowMaps::Store(*maps, second, 9);
    // Asserted because the next lines dereference the result.
    ASSERT_NE(nullptr, PersistentShadowMaps::Find(*maps, 7));
    EXPECT_EQ(2, PersistentShadowMaps::Find(*maps, 7)->cascadeCount);
    EXPECT_EQ(4, PersistentShadowMaps::Find(*maps, 9)->cascadeCount);
    // Clearing empties the table but keeps it usable, as the lookup after it shows; Destroy then
    // ends it.
    PersistentShadowMaps::Clear(*maps);
    EXPECT_EQ(0u, maps->size());
    EXPECT_EQ(nullptr, PersistentShadowMaps::Find(*maps, 7));
    PersistentShadowMaps::Destroy(maps);
}

TEST(ShadowKeywords, CascadeBuiltinsAndTheKeywordsTheyTouch)
{
    Matrix4x4f worldToShadow[4];
    // The x scales are 1, 2, 4 and 8. A cascade's published scale is the first matrix's scale over
    // its own, so the second gives 1/2 = 0.5 and the fourth 1/8 = 0.125.
    for (int i = 0; i < 4; ++i)
        worldToShadow[i].SetScale(Vector3f(float(1 << i), 1, 1));
    // Five distances bound four cascades: cascade i runs from splits[i] to splits[i + 1], so the
    // near and far vectors are this list shifted by one.
    const float splits[5] = {0.5f, 2, 6, 12, 20};
    // w is already the squared radius and is published unchanged, as 1, 4, 16 and 36.
    const Vector4f spheres[4] = {Vector4f(0, 0, 1, 1), Vector4f(0, 0, 3, 4), Vector4f(0, 0, 7, 16),
        Vector4f(0, 0, 14, 36)};
    ShaderKeywordSet keywords;
    // A keyword that has nothing to do with shadows, checked at the end to show that disabling the
    // shadow keywords leaves others alone.
    keywords.Enable(kKeywordLightmapOn);
    SetCascadedShadowBuiltins(worldToShadow, 4, splits, spheres, keywords);
    const BuiltinShaderParamValues& builtins = GetGfxDevice().GetBuiltinParamValues();
    EXPECT_EQ(Vector4f(0.5f, 2, 6, 12), builtins.GetVectorParam(kShadowVecLightSplitsNear));
    EXPECT_EQ(Vector4f(2, 6, 12, 20), builtins.GetVectorParam(kShadowVecLightSplitsFar));
    EXPECT_EQ(Vector4f(1, 4, 16, 36), builtins.GetVectorParam(kShadowVecShadowSplitSqRadii));
    const Vector4f scales = builtins.GetVectorParam(kShadowVecShadowCascadeScales);
    EXPECT_NEAR(0.5f, scales.y, 1e-5f);
    EXPECT_NEAR(0.125f, scales.w, 1e-5f);
    EXPECT_FALSE(keywords.IsEnabled(kKeywordShadowsSingleCascade));
    // The same keyword set is used again, so this shows the single-cascade keyword going from off
    // to on as the count falls from 4 to 1.
    SetCascadedShadowBuiltins(worldToShadow, 1, splits, spheres, keywords);
    EXPECT_TRUE(keywords.IsEnabled(kKeywordShadowsSingleCascade));

    // The loops walk the enum from the first shadow keyword to the last and so rely on these
    // values being contiguous; a keyword added between the two is covered without a change here.
    for (int k = kKeywordShadowsDepth; k <= kKeywordShadowsSingleCascade; ++k)
        keywords.Enable(k);
    DisableShadowKeywords(keywords);
    for (int k = kKeywordShadowsDepth; k <= kKeywordShadowsSingleCascade; ++k)
        EXPECT_FALSE(keywords.IsEnabled(k)) << k;
    EXPECT_TRUE(keywords.IsEnabled(kKeywordLightmapOn));
}

TEST(PrepareShadowMap, NothingToDrawGivesNoMap)
{
    CullResults results;
    // The shadow cull data is in place from the start, so the null results below come from the
    // conditions being tested.
    results.GetOrCreateShadowCullData();
    SharedLightData* light = SharedLightData::Create(kMemRenderer);
    // The light does cast shadows, which rules out the shadow type as the reason for a null
    // result.
    light->m_Shadows.m_Type = 1;
    ActiveLight active;
    active.light = light;
    const float inf = std::numeric_limits<float>::infinity();
    // An empty receiver box, a light without a shadow record, and a record without casters.
    EXPECT_EQ(nullptr, PrepareShadowMap(results, active, MinMaxAABB()));
    // A minimum above the maximum makes this box empty as well, though its values are not the
    // default ones.
    EXPECT_EQ(nullptr, PrepareShadowMap(results, active, MinMaxAABB(Vector3f(inf, inf, inf), Vector3f(1, 1, 1))));
    // The box is valid from here on, so what stops the set-up is that the active light refers to
    // no record.
    EXPECT_EQ(nullptr, PrepareShadowMap(results, active, MinMaxAABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1))));
    AppendShadowedLight(results.shadowedLights);
    // Refers to the record just appended, which leaves the absence of casters as the only reason
    // for null.
    active.shadowRecordIndex = 0;
    EXPECT_EQ(nullptr, PrepareShadowMap(results, active, MinMaxAABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1))));
    // Cleared before the release, so that active does not go out of scope still holding a released
    // light.
    active.light = nullptr;
    light->Release();
}

namespace
{
    // A shadow-casting spot light of range 10, on screen, with the first shadowed record.
    struct ShadowedSpot
    {
        // Record index 0 is only a promise: a test using this light has to append a shadowed
        // record to its cull results before the set-up. The light itself already exists here,
        // since members are initialised before the constructor's body runs.
        ShadowedSpot()
        {
            light->m_Type = kLightSpot;
            light->m_Range = 10.0f;
            light->m_Shadows.m_Type = 1;
            active.light = light;
            active.shadowRecordIndex = 0;
            active.screenRects[0] = LightScreenRect{0, 0, 1, 1};
        }
        // The pointer in active is cleared before the one reference taken by Create is given back.
        ~ShadowedSpot()
        {
            active.light = nullptr;
            light->Release();
        }
        // A copy would release the same light a second time.
        ShadowedSpot(const ShadowedSpot&) = delete;
        ShadowedSpot& operator=(const ShadowedSpot&) = delete;

        SharedLightData* light = SharedLightData::Create(kMemRenderer);
        ActiveLight active;
    };

    // Adds one node per material (null: a node without materials) at the origin, or as `place` puts
    // node i, and logs its calls.
    class CasterNodeSource : public RenderNodeSource
    {
    public:
        // The base class is initialised first, so the count is read while the vector is still full
        // and only then moved from. The log is kept by reference and has to outlive the source.
        CasterNodeSource(std::vector<Material*> materials, std::vector<std::string>& log,
            RenderNodeDrawCallback draw = nullptr, void (*place)(RenderNode&, size_t) = nullptr)
            : RenderNodeSource(int32_t(materials.size()))
            , m_Materials(std::move(materials))
            , m_Log(log)
            , m_Draw(draw)
            , m_Place(place)
        {
        }
        // Returns the size of the whole queue after adding, not the number of nodes added; that
        // size is where the next source starts.
        int32_t Append(RenderNodeQueue& queue, int32_t first, const LightProbeContext* probes) override
        {
            // Notes whether a light-probe context came along, so a test can show that shadow
            // queues are filled without one.
            m_Log.push_back("append at " + std::to_string(first) + (probes != nullptr ? " with probes" : ""));
            for (Material* material : m_Materials)
            {
                RenderNode& node = queue.Add();
                node.worldAABB = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
                node.drawCallback = m_Draw;
                // Called after the default bounds and draw callback are set, so it can override
                // them. The index is the node's place in the whole queue, which matches the
                // material's index only when this source is the first to append.
                if (m_Place != nullptr)
                    m_Place(node, size_t(queue.size()) - 1);
                // Such a node stays in the queue without materials and so has no caster pass to
                // cast with.
                if (material == nullptr)
                    continue;
                // The slot lives in the queue's own scratch memory, so it is not freed here.
                auto* slot = static_cast<RenderNodeMaterial*>(queue.AllocateScratch(sizeof(RenderNodeMaterial)));
                slot->sharedMaterialData = material->GetSharedMaterialData();  // one reference
                slot->customRenderQueue = -1;
                node.materials = slot;
                node.materialCount = 1;
            }
            return int32_t(queue.size());
        }
        // Only logs: the sources are locals of the tests and must not delete themselves.
        void Release() override { m_Log.push_back("release"); }

    private:
        // Plain pointers, not owned: the tests destroy the materials themselves, once the nodes
        // made from them are done with.
        std::vector<Material*> m_Materials;
        std::vector<std::string>& m_Log;
        RenderNodeDrawCallback m_Draw;
        void (*m_Place)(RenderNode&, size_t);
    };
}

// A light whose record culled no casters still gets a map when the cull's extra node sources add
// casters: their nodes follow in the light's queue (without a light-probe context), and those with a
// shadow-caster pass become the map's casters.
TEST(PrepareShadowMap, TheCullsExtraNodeSourcesAddCasters)
{
    ObjectModelTests::EnsureObjectModelStarted();
    ShaderTestDevice device;
    // Both global device pointers refer to a local, so they have to be reset before the test
    // returns.
    SetGfxDevice(&device);
    SetRealGfxDevice(&device);
    ShaderFixtureWriter writer("Lab/Source Caster", 5);
    SerializedSubShader& subShader = writer.SubShader();
    // The base pass comes first, so the caster pass has to be found by its light mode and not by
    // its place in the subshader.
    writer.Variant(writer.Pass(subShader, "Base", "ForwardBase"), "#version 300 es\nvoid main(){}\n");
    writer.Variant(writer.Pass(subShader, "Caster", "ShadowCaster"), "#version 300 es\nvoid main(){}\n");
    Shader* shader = writer.CreateShader();
    Material* material = Material::CreateMaterial(shader, 0);
    ASSERT_TRUE(shader->IsSupported());

    ShadowedSpot spot;
    ActiveLight& active = spot.active;
    std::vector<std::string> log;
    // One node from the first source and two from the second, of which only the one with a
    // material can cast.
    CasterNodeSource plain({nullptr}, log), casters({material, nullptr}, log);
    const LightProbeContext probes;
    {
        // The inner scope ends the cull results before the log is compared and before the
        // material, shader and device go away.
        CullResults results;
        results.GetOrCreateShadowCullData();
        AppendShadowedLight(results.shadowedLights);
        // The context is set on the queue of the cull results, so the log would show "with probes"
        // if it were passed on to the light's queue.
        results.nodes.SetLightProbeContext(&probes);
        const MinMaxAABB receivers(Vector3f(-1, -1, -1), Vector3f(1, 1, 1));
        // The control: the same record and receivers give no map without the sources, so the map
        // below is owed to them.
        EXPECT_EQ(nullptr, PrepareShadowMap(results, active, receivers)) << "no casters at all";

        results.extraNodeSources.push_back(&plain);
        results.extraNodeSources.push_back(&casters);
        ShadowMapJobHeader* header = PrepareShadowMap(results, active, receivers);
        ASSERT_NE(nullptr, header);
        // The caster lists may still be filled by jobs when the header is returned, so the fence
        // comes before any look at them.
        SyncFence(header->fence);
        EXPECT_EQ(3u, header->nodes.size());
        ASSERT_EQ(1u, header->casterRanges.size()) << "only the node with a caster pass casts";
        // Node 0 is the plain source's, node 1 has the material and node 2 has none.
        EXPECT_EQ(1, header->casterRanges[0].nodeIndex);
        ASSERT_EQ(1u, header->casterParts.size());
        EXPECT_EQ(shader, header->casterParts[0].shader);
        header->Release();
    }
    // Each source is asked once and released once. The second starts at 1 because the first added
    // a single node.
    EXPECT_EQ((std::vector<std::string>{"append at 0", "append at 1", "release", "release"}), log);
    Object::DestroyObject(material);
    Object::DestroyObject(shader);
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
}

namespace
{
    // A copy of the values during one draw, needed because the map's rendering puts the camera's
    // values back before the test can look.
    struct BillboardValuesAtDraw
    {
        Vector4f tangent;
        Vector4f normal;
        Vector4f cameraParams;
        Vector4f cameraPosition;
        Matrix4x4f worldToCamera;
    };

    // An unknown name fails the test and gives -1. EXPECT is used because gtest's ASSERT can only
    // return from a function without a result.
    int BuiltinVectorIndex(const char* name)
    {
        int index = -1;
        EXPECT_TRUE(FindBuiltinVector(name, &index)) << name;
        return index;
    }

    int BuiltinMatrixIndex(const char* name)
    {
        int index = -1;
        EXPECT_TRUE(FindBuiltinMatrix(name, &index)) << name;
        return index;
    }

    // Compares bit-exact results without a tolerance, which works because both sides are copied or
    // computed by the same steps. A NaN element makes the matrices differ.
    bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
    {
        for (int i = 0; i < 16; ++i)
            if (a.m_Data[i] != b.m_Data[i])
                return false;
        return true;
    }

    // A function-local static, so that the plain draw callback can reach it. It outlives the test,
    // and users have to clear it first.
    std::vector<BillboardValuesAtDraw>& BillboardDraws()
    {
        static std::vector<BillboardValuesAtDraw> draws;
        return draws;
    }

    // Runs in place of the node's draw and reads the device's values at that moment, which are the
    // ones a caster's shader would get.
    void RecordBillboardValues(const RenderNode*, uint32_t, int32_t, int32_t)
    {
        const BuiltinShaderParamValues& values = GetGfxDevice().GetBuiltinParamValues();
        BillboardDraws().push_back(BillboardValuesAtDraw{values.GetVectorParam(kShaderVecBillboardTangent),
            values.GetVectorParam(kShaderVecBillboardNormal), values.GetVectorParam(kShaderVecBillboardCameraParams),
            values.GetVectorParam(BuiltinVectorIndex("_WorldSpaceCameraPos")),
            values.GetMatrixParam(BuiltinMatrixIndex("ludex_WorldToCamera"))});
    }
}

// A caster drawn into a shadow map sees the billboard values of the shadow view (parallel to it,
// from the origin) and the view's own position and matrix; the camera's values and keyword are
// back once the map is drawn.
TEST(RenderShadowMap, CastersSeeTheShadowViewsBillboardAndViewValuesAndTheCamerasComeBack)
{
    ObjectModelTests::EnsureObjectModelStarted();
    ShaderTestDevice device;
    SetGfxDevice(&device);
    SetRealGfxDevice(&device);
    GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsCaps savedCaps = caps;
    // The limits and format bits are raised so that a render texture can be created for the map on
    // a test device. The whole caps object is put back at the end.
    caps.maxRenderTextureSize = 4096;
    for (uint32_t& usage : caps.formatUsage)
        usage |= (1u << kUsageRender) | (1u << kUsageSample);
    ShaderFixtureWriter writer("Lab/Billboard Caster", 5);
    SerializedSubShader& subShader = writer.SubShader();
    writer.Variant(writer.Pass(subShader, "Caster", "ShadowCaster"), "#version 300 es\nvoid main(){}\n");
    Shader* shader = writer.CreateShader();
    Material* material = Material::CreateMaterial(shader, 0);
    ShadowedSpot spot;
    ActiveLight& active = spot.active;
    std::vector<std::string> log;
    CasterNodeSource casters({material}, log, &RecordBillboardValues);
    BillboardDraws().clear();

    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    ShaderPassContext context;
    Matrix4x4f cameraView;
    cameraView.SetTRS(Vector3f(4, 5, 6), Quaternionf(0.2f, 0.3f, 0.1f, 0.927f), Vector3f(1, 1, 1));
    // Sets up the camera's state as a normal frame would leave it, in the face-camera-position
    // mode; the shadow view has to replace it and then bring it back.
    BillboardParams::Set(context.keywords, values, true, cameraView, Vector3f(4, 5, 6));
    const Vector4f cameraParams = values.GetVectorParam(kShaderVecBillboardCameraParams);
    const Vector4f cameraPosition(4, 5, 6, 0);
    values.SetVectorParam(BuiltinVectorIndex("_WorldSpaceCameraPos"), cameraPosition);
    values.SetMatrixParam(BuiltinMatrixIndex("ludex_WorldToCamera"), cameraView);
    // Both matrices are set by hand and have to stay each other's inverse. The translation (1, 2,
    // 0) is the camera position the caster is expected to see.
    spot.light->localToWorld.SetTranslate(Vector3f(1, 2, 0));
    spot.light->worldToLocal.SetTranslate(Vector3f(-1, -2, 0));
    {
        CullResults results;
        results.GetOrCreateShadowCullData();
        AppendShadowedLight(results.shadowedLights);
        results.extraNodeSources.push_back(&casters);
        ShadowMapJobHeader* header = PrepareShadowMap(results, active,
            MinMaxAABB(Vector3f(-1, -1, -1), Vector3f(1, 1, 1)));
        ASSERT_NE(nullptr, header);
        RenderTexture* map = RenderShadowMap(*header, context, 0);
        ASSERT_NE(nullptr, map);
        // One caster in a spot light's single view gives one draw; checked before the first entry
        // is read.
        ASSERT_EQ(1u, BillboardDraws().size());
        ShaderKeywordSet viewKeywords;
        BuiltinShaderParamValues viewValues;
        // The expected values come from the same function but go into a separate set, so the
        // device's values stay untouched for the checks after the map. False and the origin ask
        // for the parallel mode.
        BillboardParams::Set(viewKeywords, viewValues, false, header->cascades[0].viewMatrix, Vector3f(0, 0, 0));
        const BillboardValuesAtDraw& drawn = BillboardDraws()[0];
        EXPECT_EQ(viewValues.GetVectorParam(kShaderVecBillboardTangent), drawn.tangent);
        EXPECT_EQ(viewValues.GetVectorParam(kShaderVecBillboardNormal), drawn.normal);
        EXPECT_EQ(viewValues.GetVectorParam(kShaderVecBillboardCameraParams), drawn.cameraParams);
        // Guards against a false pass: if the camera's values equalled the shadow view's, the
        // check above would prove nothing.
        EXPECT_NE(cameraParams, drawn.cameraParams);
        EXPECT_EQ(Vector4f(1, 2, 0, 0), drawn.cameraPosition);
        Matrix4x4f flip;
        // The published matrix is the view matrix with its third row negated, so a scale of -1 in
        // z on the left gives the expected one.
        flip.SetScale(Vector3f(1, 1, -1));
        Matrix4x4f worldToCamera;
        MultiplyMatrices4x4(flip, header->cascades[0].viewMatrix, worldToCamera);
        EXPECT_TRUE(SameMatrix(worldToCamera, drawn.worldToCamera));
        // The map is a pooled buffer, so it goes back to the pool before the pool is emptied.
        GetRenderBufferManager().ReleaseTempBuffer(map);
        GetRenderBufferManager().CleanupAll();
        header->Release();
    }
    EXPECT_EQ(cameraParams, values.GetVectorParam(kShaderVecBillboardCameraParams));
    EXPECT_EQ(cameraPosition, values.GetVectorParam(BuiltinVectorIndex("_WorldSpaceCameraPos")));
    EXPECT_TRUE(SameMatrix(cameraView, values.GetMatrixParam(BuiltinMatrixIndex("ludex_WorldToCamera"))));
    // The shadow view uses the other billboard mode, so the keyword has to be enabled again along
    // with the values.
    EXPECT_TRUE(context.keywords.IsEnabled(BillboardParams::GetFaceCameraPositionKeyword()));
    Object::DestroyObject(material);
    Object::DestroyObject(shader);
    caps = savedCaps;
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
}

namespace
{
    // A shader with one shadow-caster pass, its material and a device whose caps render every format.
    struct ShadowCasterShaderScene
    {
        // Installs its own device globally, so there can be one such scene at a time. Declare it
        // first in a test: it is then destroyed last, after the lights and cull results that were
        // used with the device.
        explicit ShadowCasterShaderScene(const char* name) : writer(name, 5)
        {
            ObjectModelTests::EnsureObjectModelStarted();
            SetGfxDevice(&device);
            SetRealGfxDevice(&device);
            caps.maxRenderTextureSize = 4096;
            for (uint32_t& usage : caps.formatUsage)
                usage |= (1u << kUsageRender) | (1u << kUsageSample);
            SerializedSubShader& subShader = writer.SubShader();
            writer.Variant(writer.Pass(subShader, "Caster", "ShadowCaster"), "#version 300 es\nvoid main(){}\n");
            shader = writer.CreateShader();
            material = Material::CreateMaterial(shader, 0);
        }
        ~ShadowCasterShaderScene()
        {
            // The pool is emptied while the device is still installed and the raised capabilities
            // still hold; the globals are reset last.
            GetRenderBufferManager().CleanupAll();
            Object::DestroyObject(material);
            Object::DestroyObject(shader);
            caps = savedCaps;
            SetGfxDevice(nullptr);
            SetRealGfxDevice(nullptr);
        }
        ShadowCasterShaderScene(const ShadowCasterShaderScene&) = delete;
        ShadowCasterShaderScene& operator=(const ShadowCasterShaderScene&) = delete;

        ProfileEventTestDevice device;
        GraphicsCaps& caps = GetGraphicsCaps();
        // Copied when the members are initialised, before the constructor's body raises the
        // limits.
        const GraphicsCaps savedCaps = caps;
        ShaderFixtureWriter writer;
        Shader* shader = nullptr;
        Material* material = nullptr;
    };

    std::vector<const CullingOutput*>& AfterCullingOutputs()
    {
        static std::vector<const CullingOutput*> outputs;
        return outputs;
    }

    // Keeps the address and not the contents, so the list shows which output was passed but must
    // not be read through after the record is gone.
    void RecordAfterCulling(const CullingOutput& output, const RendererCullData*)
    {
        AfterCullingOutputs().push_back(&output);
    }
}

// The set-up and the drawing of a map are marked on the profiler and the device; the after-culling
// callbacks see the light's caster lists; the map takes the tier's depth format only on the
// renderers that ask for it.
TEST(RenderShadowMap, MarkedOnTheDeviceAfterCullingSeesTheCastersDepthFormatByRenderer)
{
    const struct
    {
        GfxDeviceRenderer renderer;
        // The header asks for format 2 in every case. The first three renderers take it, the
        // others get 1.
        int depthFormat;
    } cases[] = {{kGfxRendererD3D11, 2}, {kGfxRendererMetal, 2}, {kGfxRendererD3D12, 2}, {kGfxRendererOpenGLES3x, 1},
        {kGfxRendererOpenGLCore, 1}, {kGfxRendererVulkan, 1}, {kGfxRendererNull, 1}};
    for (const auto& c : cases)
    {
        ShadowCasterShaderScene scene("Lab/Marked Caster");
        scene.device.SetRenderer(c.renderer);
        ShadowedSpot spot;
        std::vector<std::string> log;
        CasterNodeSource casters({scene.material}, log);
        AfterCullingOutputs().clear();
        GlobalCallbacks::Get().afterCulling.Register(RecordAfterCulling);
        CullResults results;
        results.GetOrCreateShadowCullData();
        ShadowedLight& record = AppendShadowedLight(results.shadowedLights);
        // An empty list of its own gives the record an address to compare with; the caster still
        // comes from the extra source.
        record.casterIndexLists = LUDEX_NEW(CullingOutput, kMemTempJobAlloc)();
        results.extraNodeSources.push_back(&casters);
        ShadowMapJobHeader* header = PrepareShadowMap(results, spot.active,
            MinMaxAABB(Vector3f(-1, -1, -1), Vector3f(1, 1, 1)));
        // Unregistered before the first ASSERT that could leave the test, so the callback does not
        // stay behind for later tests.
        GlobalCallbacks::Get().afterCulling.Unregister(RecordAfterCulling);
        ASSERT_NE(nullptr, header);
        // One entry with the very same address: the callbacks run once for the light and get the
        // record's own lists, not a copy.
        EXPECT_EQ(std::vector<const CullingOutput*>{record.casterIndexLists}, AfterCullingOutputs());
        // Written after the set-up, so it replaces whatever format the set-up chose and
        // RenderShadowMap has to decide on this value.
        header->depthFormat = 2;
        ShaderPassContext context;
        RenderTexture* map = RenderShadowMap(*header, context, 0);
        ASSERT_NE(nullptr, map);
        EXPECT_EQ(c.depthFormat, map->GetDepthFormat()) << "renderer " << int(c.renderer);
        const std::vector<std::string> expected = {"begin Shadows.PrepareShadowmap", "end Shadows.PrepareShadowmap",
            "begin Shadows.RenderShadowMap", "end Shadows.RenderShadowMap"};
        // The full list in order: the set-up's marker is closed before the drawing's opens, and no
        // other event comes between them.
        EXPECT_EQ(expected, scene.device.events);
        GetRenderBufferManager().ReleaseTempBuffer(map);
        header->Release();
    }
}

// A VR device may ask for the 16-bit depth format for the map's dimension, on a renderer that would
// take the tier's.
TEST(RenderShadowMap, AVRDeviceMayForceTheShallowDepthFormatForTheMapsDimension)
{
    struct ShallowDepthVRDevice : IVRDevice
    {
        int forcedDimension = -1;
        std::vector<int> asked;
        // Records the question before answering, so the test can check how often and for which
        // dimension the device was asked.
        bool ForcesDepthFormat16(int32_t dimension) override
        {
            asked.push_back(dimension);
            return dimension == forcedDimension;
        }
    };
    const struct
    {
        int forcedDimension;
        // The spot light's map is 2D, so forcing 2D gives format 1, while forcing cube maps leaves
        // the requested 2.
        int depthFormat;
    } cases[] = {{kTexDim2D, 1}, {kTexDimCUBE, 2}};
    for (const auto& c : cases)
    {
        ShadowCasterShaderScene scene("Lab/Shallow Caster");
        // This renderer takes format 2, as the test above shows, so a result of 1 can only come
        // from the VR device.
        scene.device.SetRenderer(kGfxRendererD3D11);
        ShadowedSpot spot;
        std::vector<std::string> log;
        CasterNodeSource casters({scene.material}, log);
        CullResults results;
        results.GetOrCreateShadowCullData();
        ShadowedLight& record = AppendShadowedLight(results.shadowedLights);
        record.casterIndexLists = LUDEX_NEW(CullingOutput, kMemTempJobAlloc)();
        results.extraNodeSources.push_back(&casters);
        ShadowMapJobHeader* header = PrepareShadowMap(results, spot.active,
            MinMaxAABB(Vector3f(-1, -1, -1), Vector3f(1, 1, 1)));
        ASSERT_NE(nullptr, header);
        header->depthFormat = 2;
        ShallowDepthVRDevice vr;
        vr.forcedDimension = c.forcedDimension;
        IVRDevice* previousVR = InstalledVRDevice();
        SetVRDevice(&vr);
        ShaderPassContext context;
        RenderTexture* map = RenderShadowMap(*header, context, 0);
        // Restored before the ASSERT, so an early return does not leave the global pointing at the
        // local device.
        SetVRDevice(previousVR);
        ASSERT_NE(nullptr, map);
        EXPECT_EQ(std::vector<int>{kTexDim2D}, vr.asked);
        EXPECT_EQ(c.depthFormat, map->GetDepthFormat()) << "forced for dimension " << c.forcedDimension;
        GetRenderBufferManager().ReleaseTempBuffer(map);
        header->Release();
    }
}

namespace
{
    std::vector<std::pair<size_t, Vector4f>>& LODFadeDraws()
    {
        static std::vector<std::pair<size_t, Vector4f>> draws;
        return draws;
    }

    void RecordLODFade(const RenderNode* nodes, uint32_t nodeIndex, int32_t, int32_t)
    {
        // Keeps the node's index with the value, so the comparison also covers the order in which
        // casters are drawn.
        LODFadeDraws().push_back(
            {size_t(nodeIndex), GetGfxDevice().GetBuiltinParamValues().GetVectorParam(kBuiltinVecLODFade)});
        (void)nodes;
    }

    // One caster in front of the next along the spot's axis: no fade, cross-fading in, out.
    void PlaceFadingCaster(RenderNode& node, size_t index)
    {
        // The first node has a fade value but mode 0, and is expected to draw with zeros: the
        // value counts only while a cross-fade mode is set.
        const uint16_t fades[] = {0x1234, 0x8000, 0x4000};
        const uint8_t modes[] = {0, 2, 3};
        // Centres at z = 2, 4 and 6 lie within the light's range of 10 and keep the casters in
        // node order from front to back.
        node.worldAABB = AABB(Vector3f(0, 0, 2.0f + 2.0f * float(index)), Vector3f(0.5f, 0.5f, 0.5f));
        node.lodFade = fades[index % 3];
        node.lodFadeMode = modes[index % 3];
    }
}

// Casters draw with their own LOD fade values, and the pass is applied again where cross-fading
// starts, so the caster pass sees the cross-fade keyword of its node.
TEST(RenderShadowMap, CastersDrawWithTheirLODFadeAndCrossFadingAppliesThePassAgain)
{
    ShadowCasterShaderScene scene("Lab/Fading Caster");
    ShadowedSpot spot;
    spot.light->spotCotangent = 1.0f;
    std::vector<std::string> log;
    CasterNodeSource casters({scene.material, scene.material, scene.material}, log, &RecordLODFade, &PlaceFadingCaster);
    LODFadeDraws().clear();
    // A value that none of the casters should have, so a draw that failed to set its own fade
    // would show sevens.
    scene.device.GetBuiltinParamValues().SetVectorParam(kBuiltinVecLODFade, Vector4f(7, 7, 7, 7));
    {
        CullResults results;
        results.GetOrCreateShadowCullData();
        AppendShadowedLight(results.shadowedLights);
        results.extraNodeSources.push_back(&casters);
        ShadowMapJobHeader* header = PrepareShadowMap(results, spot.active,
            MinMaxAABB(Vector3f(-1, -1, -1), Vector3f(1, 1, 10)));
        ASSERT_NE(nullptr, header);
        ShaderPassContext context;
        // Drops the calls made during set-up, so the count below covers only the drawing of the
        // map.
        scene.device.ClearCalls();
        RenderTexture* map = RenderShadowMap(*header, context, 0);
        ASSERT_NE(nullptr, map);
        // Three casters need two applications: the third is cross-fading like the second, so the
        // keyword does not change between them.
        EXPECT_EQ(2u, scene.device.CountOf("SetBlendState"))
            << "the pass of the first caster, then the cross-fading one";
        GetRenderBufferManager().ReleaseTempBuffer(map);
        header->Release();
    }
    // The 16-bit fade is scaled by 65535: 0x8000 gives about 0.5 and 0x4000 about 0.25. Fading out
    // is told from fading in by the negative sign.
    const float in = float(0x8000) / 65535.0f, out = float(0x4000) / 65535.0f;
    const std::vector<std::pair<size_t, Vector4f>> expected = {{0, Vector4f(0, 0, 0, 0)}, {1, Vector4f(in, in, 0, 0)},
        {2, Vector4f(-out, -out, 0, 0)}};
    EXPECT_EQ(expected, LODFadeDraws());
}

namespace
{
    // Per draw: the node and the cull mode forced at its draw.
    std::vector<std::pair<size_t, int>>& CullModeDraws()
    {
        static std::vector<std::pair<size_t, int>> draws;
        return draws;
    }

    // Reads the forced mode during the draw, since the device has its former mode back once the
    // map is finished.
    void RecordCullMode(const RenderNode*, uint32_t nodeIndex, int32_t, int32_t)
    {
        CullModeDraws().push_back({size_t(nodeIndex), GetGfxDevice().GetForcedCullMode()});
    }

    // One material over three meshes, front to back along the spot's axis; the last caster shares
    // the third mesh and casts two-sided.
    void PlaceMeshCaster(RenderNode& node, size_t index)
    {
        node.worldAABB = AABB(Vector3f(0, 0, 2.0f + 2.0f * float(index)), Vector3f(0.5f, 0.5f, 0.5f));
        // Gives the ids 2, 4, 6 and 6. The lowest bit stays clear because the sort key drops it;
        // ids differing only there would look like one mesh.
        node.geometryID = uint32_t(std::min<size_t>(index, 2) + 1) << 1;
        // Shadow-casting mode 2 in the renderer's flags is the two-sided one; the other nodes keep
        // their default flags.
        if (index == 3)
            node.rendererFlags = 2u << BaseRenderer::kShadowCastingShift;
    }
}

// Casters of one material keep its caster pass applied from mesh to mesh; a two-sided caster applies it
// again with culling off. Every caster counts in the device's shadow-caster statistics.
TEST(RenderShadowMap, CastersOfOneMaterialKeepThePassAcrossMeshesUntilTheSidednessChanges)
{
    ShadowCasterShaderScene scene("Lab/Mesh Caster");
    ShadowedSpot spot;
    spot.light->spotCotangent = 1.0f;
    std::vector<std::string> log;
    CasterNodeSource casters({scene.material, scene.material, scene.material, scene.material}, log, &RecordCullMode,
        &PlaceMeshCaster);
    CullModeDraws().clear();
    {
        CullResults results;
        results.GetOrCreateShadowCullData();
        AppendShadowedLight(results.shadowedLights);
        results.extraNodeSources.push_back(&casters);
        ShadowMapJobHeader* header = PrepareShadowMap(results, spot.active,
            MinMaxAABB(Vector3f(-1, -1, -1), Vector3f(1, 1, 10)));
        ASSERT_NE(nullptr, header);
        ShaderPassContext context;
        scene.device.ClearCalls();
        // Starts the statistics from zero, so the shadow-caster count covers this map alone.
        scene.device.GetFrameStats().ResetCounters();
        // Whatever mode is in force now is the expected one, both for the ordinary casters and
        // after the map is done.
        const int cull = scene.device.GetForcedCullMode();
        RenderTexture* map = RenderShadowMap(*header, context, 0);
        ASSERT_NE(nullptr, map);
        // The mesh changes between the first three casters without a new application. The fourth
        // shares the third's mesh but differs in sidedness, and that alone applies the pass again.
        EXPECT_EQ(2u, scene.device.CountOf("SetBlendState")) << "the first caster's pass, then the two-sided one's";
        EXPECT_EQ(4u, scene.device.GetFrameStats().shadowCasters);
        const std::vector<std::pair<size_t, int>> expected = {{0, cull}, {1, cull}, {2, cull}, {3, int(kCullOff)}};
        EXPECT_EQ(expected, CullModeDraws());
        EXPECT_EQ(cull, scene.device.GetForcedCullMode());
        GetRenderBufferManager().ReleaseTempBuffer(map);
        header->Release();
    }
}

namespace
{
    Transform* s_MovedInAfterCulling = nullptr;

    // Uses the pointer without a check: the test sets it before registering this callback and
    // clears it only after unregistering.
    void MoveRendererAfterCulling(const CullingOutput&, const RendererCullData*)
    {
        s_MovedInAfterCulling->SetPosition(Vector3f(10, 0, 0));
    }
}

// A renderer that an after-culling callback moves is where it now is for the map's casters.
TEST(PrepareShadowMap, RenderersMovedByAfterCullingCallbacksAreUpdated)
{
    ShadowCasterShaderScene scene("Lab/Moved Caster");
    Sprite* sprite = static_cast<Sprite*>(
        Object::Produce(TypeOf<Sprite>(), TypeOf<Sprite>(), 0, kMemBaseObject, kCreateObjectDefault));
    // 200 by 100 pixels at 100 per unit make a sprite of 2 by 1 units. With the pivot in the
    // middle its bounds are centred on the transform, so the centre's x can be compared with the
    // position directly.
    sprite->Initialize(Rectf(0, 0, 200, 100), Vector2f(0.5f, 0.5f), 100);
    GameObject& go = CreateGameObject("moved", "Transform", "SpriteRenderer", nullptr);
    SpriteRenderer& renderer = *go.QueryComponent<SpriteRenderer>();
    renderer.SetSprite(sprite);
    RendererScene& rendererScene = GetRendererScene();
    // A first update gives the scene bounds at the starting place. The check for 0 after it makes
    // sure that the 10 found later comes from the set-up.
    GetRendererUpdateManager().UpdateAll(rendererScene);
    ASSERT_EQ(0.0f, rendererScene.GetBounds(renderer.GetSceneHandle()).GetCenter().x);

    ShadowedSpot spot;
    std::vector<std::string> log;
    CasterNodeSource casters({scene.material}, log);
    CullResults results;
    results.GetOrCreateShadowCullData();
    ShadowedLight& record = AppendShadowedLight(results.shadowedLights);
    record.casterIndexLists = LUDEX_NEW(CullingOutput, kMemTempJobAlloc)();
    results.extraNodeSources.push_back(&casters);
    s_MovedInAfterCulling = &renderer.GetTransform();
    GlobalCallbacks::Get().afterCulling.Register(MoveRendererAfterCulling);
    ShadowMapJobHeader* header = PrepareShadowMap(results, spot.active,
        MinMaxAABB(Vector3f(-1, -1, -1), Vector3f(1, 1, 1)));
    GlobalCallbacks::Get().afterCulling.Unregister(MoveRendererAfterCulling);
    s_MovedInAfterCulling = nullptr;
    ASSERT_NE(nullptr, header);
    // Read without a further UpdateAll and before the fence: the set-up itself has to bring the
    // bounds up to date before it returns.
    EXPECT_EQ(10.0f, rendererScene.GetBounds(renderer.GetSceneHandle()).GetCenter().x);
    // The header is not drawn here, so its jobs are waited for explicitly before it and the
    // objects are given up.
    SyncFence(header->fence);
    header->Release();
    // The renderer refers to the sprite, so the object goes first and the sprite after it.
    DestroyObjectHighLevel(&go);
    Object::DestroyObject(sprite);
}
