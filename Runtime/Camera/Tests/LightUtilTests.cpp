// Light maths shared by the lighting paths: the falloff, the per-type shader description, the
// main-light and vertex-light shader values and a light's share of spherical harmonics.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Camera/LightUtil.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Camera/Tests/LightProbeTestSupport.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Utilities/SpookyV2.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"

namespace
{
    // Ties one SharedLightData to a scope: the constructor takes it from Create and the destructor
    // gives it back with Release. Keep a Record as a local and don't copy it, since each copy
    // would release the same data again.
    struct Record
    {
        // Only the type is set here. Derived values such as shaderLightData, finalColor and
        // spotCotangent come from Precalc, which a test calls once it has set the other fields.
        explicit Record(int32_t type) : data(SharedLightData::Create(kMemRenderer)) { data->m_Type = type; }
        ~Record() { data->Release(); }
        SharedLightData* operator->() const { return data; }
        SharedLightData& operator*() const { return *data; }
        SharedLightData* data;
    };

    // The type sits in a float slot as the raw bits of an integer. memcpy gets those bits back
    // unchanged, whereas reading the slot as a float and converting it would give another number.
    int32_t StoredType(const SharedLightData& d)
    {
        int32_t type = 0;
        std::memcpy(&type, &d.shaderLightData[kShaderLightType], sizeof(type));
        return type;
    }

    // Looks up a built-in vector's index by name. The check is EXPECT and not ASSERT because
    // ASSERT returns without a value, which a function returning int can't do; the streamed name
    // says which lookup failed.
    int Vector(const char* name)
    {
        int index = -1;
        EXPECT_TRUE(FindBuiltinVector(name, &index)) << name;
        return index;
    }

    int Matrix(const char* name)
    {
        int index = -1;
        EXPECT_TRUE(FindBuiltinMatrix(name, &index)) << name;
        return index;
    }
}

// Falloff takes the squared distance over the squared range. The unfaded curve is 1 / (1 + 25x),
// and from x = 0.64, which is 0.8 squared, a linear fade brings the first two components down to
// zero at x = 1.
TEST(LightUtil, FalloffFadesToZeroOverTheLastFifthOfTheRange)
{
    // x is the input, f the faded value and a the unfaded one. At 0.82 the fade is (1 - 0.82) / (1
    // - 0.64) = 0.5, so f is half of a = 1 / (1 + 20.5). Past the range f stays at 0 while a goes
    // on shrinking.
    const struct
    {
        float x, f, a;
    } cases[] = {{0.0f, 1.0f, 1.0f}, {0.64f, 1.0f / 17.0f, 1.0f / 17.0f}, {0.82f, 0.5f / 21.5f, 1.0f / 21.5f},
        {1.0f, 0.0f, 1.0f / 26.0f}, {2.0f, 0.0f, 1.0f / 51.0f}};
    for (const auto& c : cases)
    {
        const Vector4f v = LightUtil::Falloff(c.x);
        EXPECT_NEAR(c.f, v.x, 1e-6f) << c.x;
        EXPECT_EQ(v.x, v.y);
        EXPECT_NEAR(c.a, v.z, 1e-6f) << c.x;
        EXPECT_EQ(1.0f, v.w);
    }
    // Takes four squared distances and four squared ranges, with no fade at the end: 1 / (1 + 25 d
    // / r). The second lane is 1 / (1 + 25 / 25) = 0.5, and the last, far out of range, is 1 / (1
    // + 625) and not zero.
    const Vector4f four = LightUtil::AttenuationOf4(Vector4f(0, 1, 4, 100), Vector4f(1, 25, 100, 4));
    EXPECT_FLOAT_EQ(1.0f, four.x);
    EXPECT_FLOAT_EQ(0.5f, four.y);
    EXPECT_FLOAT_EQ(0.5f, four.z);
    EXPECT_FLOAT_EQ(1.0f / 626.0f, four.w);
}

TEST(LightUtil, ShaderLightDataDescribesEachType)
{
    // The active colour space is global state, so it is saved here and put back below. The checks
    // in between are EXPECTs, which don't leave the test early and so can't skip the restore.
    const ColorSpace saved = GetActiveColorSpace();
    SetActiveColorSpace(kColorSpaceLinear);
    Record spot(kLightSpot), directional(kLightDirectional), point(kLightPoint), disc(kLightDisc);
    // The loop goes over raw pointers so that the Records themselves aren't copied.
    for (SharedLightData* d : {spot.data, directional.data, point.data, disc.data})
    {
        d->localToWorld.SetTranslate(Vector3f(1, 2, 3));
        d->m_Range = 5.0f;
        d->m_SpotAngle = 60.0f;
        d->m_Color = ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f);
        d->Precalc();
    }
    // Slots 0 to 3 hold the position with w = 1, and slots 4 to 7 the forward axis with w = 0,
    // here +z because localToWorld only translates.
    const float* s = spot->shaderLightData;
    EXPECT_EQ(Vector4f(1, 2, 3, 1), Vector4f(s[0], s[1], s[2], s[3]));
    EXPECT_EQ(Vector4f(0, 0, 1, 0), Vector4f(s[4], s[5], s[6], s[7]));
    EXPECT_FLOAT_EQ(1.0f, s[kShaderLightAttenuation]);  // 25 / 5²
    EXPECT_FLOAT_EQ(60.0f, s[kShaderLightSpotAngle]);
    EXPECT_FLOAT_EQ(5.0f, s[kShaderLightRange]);
    EXPECT_EQ(kLightSpot, StoredType(*spot));
    // The cotangent of half the spot angle: 60 degrees gives cot 30 = 1.7320508.
    EXPECT_NEAR(1.7320508f, spot->spotCotangent, 1e-5f);

    // A directional light has no position, so its forward axis takes the first four slots.
    // Attenuation 0 means no loss with distance, and a spot angle of -1 marks a light without a
    // cone.
    const float* d = directional->shaderLightData;
    EXPECT_EQ(Vector4f(0, 0, 1, 0), Vector4f(d[0], d[1], d[2], d[3]));
    EXPECT_EQ(0.0f, d[kShaderLightAttenuation]);
    EXPECT_EQ(-1.0f, d[kShaderLightSpotAngle]);
    EXPECT_EQ(kLightDirectional, StoredType(*directional));

    const float* p = point->shaderLightData;
    EXPECT_EQ(Vector4f(1, 2, 3, 1), Vector4f(p[0], p[1], p[2], p[3]));
    EXPECT_EQ(-1.0f, p[kShaderLightSpotAngle]);

    // Area lights keep the construction values except colour, range, angle and type.
    const float* a = disc->shaderLightData;
    EXPECT_EQ(Vector4f(0, 0, 0, 1), Vector4f(a[0], a[1], a[2], a[3]));
    EXPECT_FLOAT_EQ(5.5f, a[kShaderLightRange]);  // half the disc plus the range
    EXPECT_EQ(kLightDisc, StoredType(*disc));

    // Linear space keeps the linear final colour; gamma space converts it back.
    EXPECT_FLOAT_EQ(point->finalColor.g, p[9]);
    // The colour is converted when Precalc runs, so switching the space has no effect on the
    // stored data until Precalc is called again. Slot 9 is green, set to 0.25 above.
    SetActiveColorSpace(kColorSpaceGamma);
    point->Precalc();
    EXPECT_NEAR(0.25f, point->shaderLightData[9], 1e-5f);
    SetActiveColorSpace(saved);

    // The capture starts just before the call and the whole message list is compared, so exactly
    // one message is expected. ComputeShaderLightData is called directly to leave the rest of
    // Precalc out of it.
    LogCapture log;
    point->m_Type = 7;
    LightUtil::ComputeShaderLightData(*point);
    EXPECT_EQ(std::vector<std::string>{"Unsupported light type"}, log.Messages());
}

// Runs SetupMainLight for each type with and without a cookie, and checks the returned fallback,
// the keyword, the position, the colour and the light matrix.
TEST(LightUtil, MainLightSetsItsPositionMatrixColourAndKeyword)
{
    // fallback is the value SetupMainLight returns: 1 for a spot and 2 for a point light that has
    // no cookie of its own, and 0 in the other cases. A spot has the same keyword either way,
    // while point and directional lights have a separate one for cookies.
    struct Case
    {
        int32_t type;
        bool cookie;
        int keyword;
        int32_t fallback;
    };
    const Case cases[] = {{kLightSpot, true, kLightKeywordSpot, 0}, {kLightSpot, false, kLightKeywordSpot, 1},
        {kLightPoint, false, kLightKeywordPoint, 2}, {kLightPoint, true, kLightKeywordPointCookie, 0},
        {kLightDirectional, false, kLightKeywordDirectional, 0},
        {kLightDirectional, true, kLightKeywordDirectionalCookie, 0}};
    for (const Case& c : cases)
    {
        Record light(c.type);
        light->hasCookie = c.cookie;
        light->m_Range = 4.0f;
        light->m_CookieSize = 2.0f;
        // The two matrices are set separately and must stay inverses of each other. The light sits
        // at z = 8 and looks along +z.
        light->localToWorld.SetTranslate(Vector3f(0, 0, 8));
        light->worldToLocal.SetTranslate(Vector3f(0, 0, -8));
        light->Precalc();
        BuiltinShaderParamValues builtins;
        // Starts from a known matrix, so that the directional case without a cookie can show that
        // it isn't written.
        builtins.SetMatrixParam(Matrix("_LightMatrix0"), Matrix4x4f::identity);
        ShaderKeywordSet keywords;
        // A keyword left over from an earlier light. Setup has to turn it off unless it is the one
        // wanted, and the loop below checks that exactly one keyword in the range is on.
        keywords.Enable(kLightKeywordPointCookie);
        EXPECT_EQ(c.fallback, LightUtil::SetupMainLight(*light, builtins, keywords, 2.0f)) << c.type;
        for (int k = kLightKeywordSpot; k <= kLightKeywordPointCookie; ++k)
            EXPECT_EQ(k == c.keyword, keywords.IsEnabled(k)) << c.type << " " << k;
        const Vector4f pos = builtins.GetVectorParam(Vector("_WorldSpaceLightPos0"));
        // For a directional light the vector points towards the light, against its forward axis,
        // with w = 0. The other types give the position with w = 1.
        EXPECT_EQ(c.type == kLightDirectional ? Vector4f(0, 0, -1, 0) : Vector4f(0, 0, 8, 1), pos) << c.type;
        // The 2.0f passed as the last argument scales the colour.
        EXPECT_FLOAT_EQ(2.0f * light->GetShaderColor().r, builtins.GetVectorParam(Vector("_LightColor0")).x);

        // A point at the light's range along its axis maps to the edge of the light's texture space.
        const Matrix4x4f& m = builtins.GetMatrixParam(Matrix("_LightMatrix0"));
        // The light is at z = 8 with range 4, so z = 12 is 4 units ahead and 4 / 4 = 1 after
        // scaling by the range.
        const Vector4f edge = m.MultiplyVector4(Vector4f(0, 0, 12, 1));
        if (c.type == kLightPoint)
        {
            EXPECT_FLOAT_EQ(1.0f, edge.z);
        }
        else if (c.type == kLightSpot)
        {
            EXPECT_FLOAT_EQ(1.0f, edge.z);
            // w grows with depth, so dividing by it narrows the cookie to the cone. At full range
            // it is 2 / cot(half angle), the width of the cone there over the range.
            EXPECT_NEAR(2.0f / light->spotCotangent, edge.w, 1e-5f);
        }
        else if (c.cookie)
        {
            // With a cookie size of 2, one unit sideways is 1 / 2, and the shift to the texture's
            // centre adds 0.5: x = 1.0 is the cookie's edge and y stays at 0.5.
            const Vector4f side = m.MultiplyVector4(Vector4f(1, 0, 12, 1));
            EXPECT_EQ(Vector4f(1.0f, 0.5f, 0.0f, 1.0f), side);
        }
        else
        {
            for (int i = 0; i < 16; ++i)
                EXPECT_EQ(Matrix4x4f::identity.GetPtr()[i], m.GetPtr()[i]) << i;  // left as it was
        }
    }
}

// Checks how SetupVertexLights4 packs up to four lights by component, one vector each for x and z
// of the positions, and how the two fades and the occlusion scale the colours.
TEST(LightUtil, FourVertexLightsAndTheirFades)
{
    Record a(kLightPoint), b(kLightPoint), main(kLightDirectional);
    a->m_Range = 5.0f;
    a->localToWorld.SetTranslate(Vector3f(1, 2, 3));
    b->m_Range = 10.0f;
    b->localToWorld.SetTranslate(Vector3f(4, 5, 6));
    for (SharedLightData* d : {a.data, b.data, main.data})
        d->Precalc();
    VertexLights4 v;
    v.lights[0] = a.data;
    v.lights[1] = b.data;
    // Slots from count on aren't read as lights: they get position 0, attenuation 1 and a black
    // colour, as the checks below show.
    v.count = 2;
    v.lastPixelLightFade = 0.25f;
    v.lastVertexLightFade = 0.5f;
    v.occlusion[1] = 0.5f;
    BuiltinShaderParamValues builtins;
    ShaderKeywordSet keywords;
    LightUtil::SetupVertexLights4(v, nullptr, builtins, keywords);
    EXPECT_TRUE(keywords.IsEnabled(kLightKeywordVertexLightOn));
    EXPECT_EQ(Vector4f(1, 4, 0, 0), builtins.GetVectorParam(Vector("ludex_4LightPosX0")));
    EXPECT_EQ(Vector4f(3, 6, 0, 0), builtins.GetVectorParam(Vector("ludex_4LightPosZ0")));
    // Each entry is 25 over the squared range: 25 / 25 = 1 and 25 / 100 = 0.25.
    EXPECT_EQ(Vector4f(1.0f, 0.25f, 1.0f, 1.0f), builtins.GetVectorParam(Vector("ludex_4LightAtten0")));
    const float white = a->GetShaderColor().r;
    // The first vertex light is the last pixel light seen again, so it gets what the pixel pass
    // leaves: 1 - 0.25 = 0.75. The second, the last one in use, gets 0.5 fade times 0.5 occlusion
    // = 0.25.
    EXPECT_FLOAT_EQ(0.75f * white, builtins.GetVectorParam(Vector("ludex_LightColor0")).x);  // 1 - pixel fade
    EXPECT_FLOAT_EQ(0.25f * white, builtins.GetVectorParam(Vector("ludex_LightColor1")).x);  // vertex fade × occlusion
    EXPECT_EQ(Vector4f(0, 0, 0, 0), builtins.GetVectorParam(Vector("ludex_LightColor2")));
    // Without a main light its values are zero.
    EXPECT_EQ(Vector4f(0, 0, 0, 0), builtins.GetVectorParam(Vector("_LightColor0")));

    // The same keyword set is used again, so the vertex light keyword from the first call must be
    // turned off when there are no lights left.
    v.count = 0;
    LightUtil::SetupVertexLights4(v, main.data, builtins, keywords);
    EXPECT_FALSE(keywords.IsEnabled(kLightKeywordVertexLightOn));
    EXPECT_TRUE(keywords.IsEnabled(kLightKeywordDirectional));
}

// AddLightToSH treats a light as directional as seen from the centre of the bounds. The result is
// compared with AddDirectionalLight, given the direction towards the light and the scaled colour.
TEST(LightUtil, LightsAddToSphericalHarmonicsAttenuatedByDistance)
{
    Record directional(kLightDirectional), point(kLightPoint);
    point->m_Range = 10.0f;
    point->localToWorld.SetTranslate(Vector3f(0, 5, 0));
    directional->Precalc();
    point->Precalc();
    const AABB bounds(Vector3f(0, 0, 0), Vector3f(1, 1, 1));

    SphericalHarmonicsL2 sh, expected;
    sh.SetZero();
    expected.SetZero();
    LightUtil::AddLightToSH(bounds, *directional, sh, 0.5f);
    // The light looks along +z, so the direction towards it is -z. The 0.5f weight scales all four
    // colour channels.
    expected.AddDirectionalLight(Vector3f(0, 0, -1), ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
        EXPECT_FLOAT_EQ(expected.sh[i], sh.sh[i]) << i;

    // 1 / (1 + 25 × 25 / 100) at distance 5 and range 10.
    sh.SetZero();
    expected.SetZero();
    LightUtil::AddLightToSH(bounds, *point, sh, 1.0f);
    const float k = 1.0f / 7.25f;
    expected.AddDirectionalLight(Vector3f(0, 1, 0), ColorRGBAf(k, k, k, k));
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
        EXPECT_NEAR(expected.sh[i], sh.sh[i], 1e-6f) << i;
}

namespace
{
    // Visible lights of the given types with importance scores, in list order.
    struct ForwardCase
    {
        ActiveLights lights;
        std::vector<ForwardLightEntry> list;

        ForwardCase(std::initializer_list<std::pair<int32_t, float>> entries, bool mainLight = false)
        {
            lights.hasMainLight = mainLight;
            for (const auto& [type, score] : entries)
            {
                ActiveLight light;
                light.light = SharedLightData::Create(kMemRenderer);
                light.light->m_Type = type;
                light.light->Precalc();
                light.type = type;
                light.cullingMask = ~0u;
                lights.lights.push_back(light);
                // The entry's index is the list's size before the push. It matches the light just
                // added because both vectors grow together.
                list.push_back(ForwardLightEntry{int32_t(list.size()), score});
            }
        }
        // The ambient carries 0.5 in its first term and nothing else, so block.sh[0] tells whether
        // the ambient was kept, left out or added to. Layer 0 and no lightmap are passed for the
        // object.
        void Assign(ForwardLightBlock& block, uint32_t flags, int32_t budget)
        {
            SphericalHarmonicsL2 ambient;
            ambient.SetZero();
            ambient.sh[0] = 0.5f;
            LightUtil::AssignForwardLights(block, list.data(), int32_t(list.size()), lights,
                AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), 0, false, flags, budget, ambient);
        }
        // Points into the vector, so it is valid as long as lights isn't added to. Tests compare
        // these pointers to see which light landed where.
        const ActiveLight* At(int i) const { return &lights.lights[size_t(i)]; }
    };
}

// Lights come sorted by falling score: the main light is taken out, the budget fills the pixel
// lights, up to four go per vertex, and the rest go into the SH. One block is used again across
// calls, so each call must also clear what the last one left.
TEST(LightUtil, ForwardAssignmentSplitsLightsWithFades)
{
    // A budget of two: the second light fades out into the vertex lights ahead of the third.
    ForwardCase three({{kLightPoint, 10.0f}, {kLightPoint, 5.0f}, {kLightPoint, 4.9f}});
    ForwardLightBlock block;
    three.Assign(block, 0, 2);
    EXPECT_EQ(nullptr, block.mainLight);
    ASSERT_EQ(2, block.pixelLightCount);
    EXPECT_EQ(three.At(0), block.pixelLights[0]);
    EXPECT_EQ(three.At(1), block.pixelLights[1]);
    // The fade is the gap to the next score over the gap between both neighbours: 0.1 / 5.101,
    // about 0.02. The light also heads the vertex list, where SetupVertexLights4 gives it 1 -
    // fade, so it doesn't pop when two lights swap rank.
    EXPECT_FLOAT_EQ((5.0f - 4.9f) / (10.0f - 4.9f + 0.001f), block.lastPixelLightFade);
    ASSERT_EQ(2, block.vertexLightCount);
    EXPECT_EQ(three.At(1), block.vertexLights[0]);
    EXPECT_EQ(three.At(2), block.vertexLights[1]);
    EXPECT_EQ(1.0f, block.lastVertexLightFade);  // the last light has no neighbour after it
    EXPECT_EQ(0.5f, block.sh[0]);                // the ambient probe, nothing added

    // Four vertex lights already: the faded pixel light pushes the fourth out, and the last vertex
    // light left fades by its own neighbours.
    ForwardCase eight({{kLightPoint, 10.0f}, {kLightPoint, 8.0f}, {kLightPoint, 7.0f}, {kLightPoint, 6.0f},
        {kLightPoint, 5.0f}, {kLightPoint, 4.5f}, {kLightPoint, 1.0f}, {kLightPoint, 0.0f}});
    // Scores 10 and 8 go per pixel. Scores 7, 6, 5 and 4.5 would fill the vertex slots, but the
    // copy of 8 comes first, leaving 8, 7, 6 and 5. The last fade is 0.5 / 1.501, about 0.33, from
    // neighbours 6 and 4.5.
    eight.Assign(block, 0, 2);
    ASSERT_EQ(4, block.vertexLightCount);
    EXPECT_EQ(eight.At(1), block.vertexLights[0]);
    EXPECT_EQ(eight.At(4), block.vertexLights[3]);
    EXPECT_FLOAT_EQ((5.0f - 4.5f) / (6.0f - 4.5f + 0.001f), block.lastVertexLightFade);

    // Without additional lights only the main light stays; pixel-only drops the rest.
    ForwardCase withSun({{kLightDirectional, 20.0f}, {kLightPoint, 5.0f}, {kLightDirectional, 1.0f}}, true);
    withSun.Assign(block, kForwardLightsNoAdditionalLights, 4);
    EXPECT_EQ(withSun.At(0), block.mainLight);
    EXPECT_EQ(0, block.pixelLightCount + block.vertexLightCount);
    withSun.Assign(block, kForwardLightsNoAdditionalPixelLights | kForwardLightsPixelOnly, 4);
    // Neither the point light nor the second sun is moved elsewhere: both counts are 0 and the SH
    // still holds just the ambient.
    EXPECT_EQ(0, block.pixelLightCount + block.vertexLightCount);
    EXPECT_EQ(0.5f, block.sh[0]);
    // Without per-pixel lights the point light is per vertex and the second sun goes to the SH.
    withSun.Assign(block, kForwardLightsNoAdditionalPixelLights, 4);
    EXPECT_EQ(1, block.vertexLightCount);
    EXPECT_EQ(withSun.At(1), block.vertexLights[0]);
    EXPECT_NE(0.5f, block.sh[0]);

    // Not important lights never go per pixel; a probe mode leaves the ambient out.
    ForwardCase unimportant({{kLightPoint, 5.0f}, {kLightPoint, 4.0f}});
    // Light 0 has the higher score yet goes per vertex, so the render mode comes before the score.
    // The probe mode is packed into the flags above kForwardLightsProbeModeShift and comes back in
    // block.probeMode.
    unimportant.lights.lights[0].renderMode = 2;
    unimportant.Assign(block, 3u << kForwardLightsProbeModeShift, 4);
    EXPECT_EQ(1, block.pixelLightCount);
    EXPECT_EQ(unimportant.At(1), block.pixelLights[0]);
    EXPECT_EQ(unimportant.At(0), block.vertexLights[0]);
    EXPECT_EQ(3, block.probeMode);
    EXPECT_EQ(0.0f, block.sh[0]);
}

// The main light is looked up among the visible lights and then checked against the object,
// whatever the object's list says. The baked shadow state together with the lightmap, and the
// culling mask, can still rule it out.
TEST(LightUtil, ForwardMainLightComesFromTheVisibleLights)
{
    // The sun is visible light 0; the object's own list may lack it or rank it below other lights.
    ForwardCase c({{kLightDirectional, 20.0f}, {kLightPoint, 5.0f}}, true);
    c.lights.lights[1].renderMode = 1;
    SphericalHarmonicsL2 ambient;
    ambient.SetZero();
    const AABB bounds(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    ForwardLightBlock block;
    struct Case
    {
        const char* what;
        std::vector<ForwardLightEntry> list;
        bool lightmapped;
        int32_t bakedShadowState;
        bool expectMain;
    };
    const Case cases[] = {
        {"subtractive sun, lightmapped, not in the list", {{1, 1005.0f}}, true, 1, true},
        {"sun outranked by an important light", {{1, 1005.0f}, {0, 20.0f}}, false, 0, true},
        {"baked sun on a lightmapped object", {{1, 1005.0f}}, true, 2, false},
    };
    for (const Case& k : cases)
    {
        // State 2 on a lightmapped object drops the sun, as its light is already baked in. State 1
        // keeps it even with a lightmap.
        c.lights.lights[0].bakedShadowState = k.bakedShadowState;
        LightUtil::AssignForwardLights(block, k.list.data(), int32_t(k.list.size()), c.lights, bounds, 0, k.lightmapped,
            0, 4, ambient);
        EXPECT_EQ(k.expectMain ? c.At(0) : nullptr, block.mainLight) << k.what;
        // The sun doesn't take a pixel slot even when it is in the list, as in the second case.
        ASSERT_EQ(1, block.pixelLightCount) << k.what;
        EXPECT_EQ(c.At(1), block.pixelLights[0]) << k.what;
        EXPECT_EQ(0, block.vertexLightCount) << k.what;
    }
    // A culling mask without the object's layer keeps the sun out.
    c.lights.lights[0].bakedShadowState = 0;
    // ~1u clears the bit for layer 0, the layer passed for the object.
    c.lights.lights[0].cullingMask = ~1u;
    LightUtil::AssignForwardLights(block, &c.list[1], 1, c.lights, bounds, 0, false, 0, 4, ambient);
    EXPECT_EQ(nullptr, block.mainLight);
}

// AssignForwardLights runs first and fills in the lights, the SH and the probe mode.
// AddForwardLightProbes then adds the probes' SH to that block and sets an occlusion for each
// light.
TEST(LightUtil, ForwardProbesAddTheirSHAndEachLightsOcclusion)
{
    LightProbeTests::LinearProbeSet probes;
    // Probe i sees light 3 at occlusion 0.25 i and light 5 at 2 (clamped).
    std::vector<LightProbeOcclusion> occlusion(probes.positions.size());
    for (size_t i = 0; i < occlusion.size(); ++i)
        occlusion[i] = LightProbeOcclusion{{3, 5, -1, -1}, {0.25f * float(i), 2.0f, 0, 0}, {0, 1, -1, -1}};
    // The context keeps a plain pointer, so the vector must outlive it and not be resized.
    probes.context.occlusion = occlusion.data();
    const Vector3f position(1, 2, 3);
    LightProbeCoords coords;
    ASSERT_TRUE(FindLightProbeCoords(probes.context, position, 0, coords));
    // The blend that the code has to match: corner v of the tetrahedron counts as probe v, with
    // occlusion 0.25 v times its weight.
    float expectedOcclusion = 0.0f;
    for (int v = 0; v < 4; ++v)
        expectedOcclusion += coords.weights[v] * 0.25f * float(v);

    ForwardCase lights({{kLightDirectional, 20.0f}, {kLightPoint, 5.0f}, {kLightPoint, 4.0f}}, true);
    // This index, and not the light's place in the list, links a light to the entries in the
    // probes. The third light keeps its default and stays unoccluded.
    lights.lights.lights[0].bakingOutput.probeOcclusionLightIndex = 3;
    lights.lights.lights[1].bakingOutput.probeOcclusionLightIndex = 5;
    const struct
    {
        uint32_t probeMode;
        bool proxyVolume;
        float red0;  // red constant term added
        bool occluded;
        float bias;  // the distance shadow-mask fade the occlusion is raised by
    } cases[] = {
        {0, false, 0.5f, false, 0.0f},  // no probe mode: the ambient and no occlusion
        {2, false, LightProbeTests::Field(position, 0), true, 0.0f},
        {4, false, LightProbeTests::Field(position, 0), true, 0.0f},
        {3, false, 0.0f, true, 0.0f},  // the real-time probes carry green only
        {2, true, 0.0f, true, 0.0f},   // the proxy volume supplies the SH
        {2, false, LightProbeTests::Field(position, 0), true, 0.125f},
        {2, false, LightProbeTests::Field(position, 0), true, 1.0f},  // clamped to 1
        {0, false, 0.5f, false, 0.5f},
    };
    for (const auto& c : cases)
    {
        ForwardLightBlock block;
        // Without additional pixel lights both point lights go per vertex, which is where their
        // occlusion can be checked.
        lights.Assign(block, (c.probeMode << kForwardLightsProbeModeShift) | kForwardLightsNoAdditionalPixelLights, 4);
        LightUtil::AddForwardLightProbes(block, probes.context, coords, c.proxyVolume, nullptr, c.bias);
        EXPECT_NEAR(c.red0, block.sh[0], 1e-3f) << c.probeMode << " " << c.proxyVolume;
        ASSERT_EQ(lights.At(0), block.mainLight);
        ASSERT_EQ(2, block.vertexLightCount);
        EXPECT_NEAR(c.occluded ? std::clamp(expectedOcclusion + c.bias, 0.0f, 1.0f) : 1.0f, block.mainLightOcclusion,
            1e-5f)
            << c.probeMode << " " << c.bias;
        EXPECT_FLOAT_EQ(1.0f, block.vertexOcclusion[0]);  // 2 clamps to 1
        EXPECT_FLOAT_EQ(1.0f, block.vertexOcclusion[1]);  // no probe occlusion index
    }
}

// Under probe mode 5 the occlusion comes from a vector in the renderer's property sheet, picked by
// each light's channel. If there is no sheet, or the sheet lacks that vector, the probes'
// occlusion is used.
TEST(LightUtil, CustomProbeModeTakesOcclusionFromTheRenderersSheet)
{
    LightProbeTests::LinearProbeSet probes;
    // Every probe holds the same 0.75, so the blend is 0.75 whatever the weights are.
    std::vector<LightProbeOcclusion> occlusion(probes.positions.size(),
        LightProbeOcclusion{{3, -1, -1, -1}, {0.75f, 0, 0, 0}, {0, -1, -1, -1}});
    probes.context.occlusion = occlusion.data();
    LightProbeCoords coords;
    ASSERT_TRUE(FindLightProbeCoords(probes.context, Vector3f(1, 2, 3), 0, coords));
    ForwardCase lights({{kLightDirectional, 20.0f}, {kLightPoint, 5.0f}, {kLightPoint, 4.0f}}, true);
    // The first number is the light's index in the probes and the second its channel in the
    // sheet's vector: channel 1 reads 0.25 and channel 2 reads 0.5.
    lights.lights.lights[0].bakingOutput = LightBakingOutput{3, 1};
    lights.lights.lights[1].bakingOutput = LightBakingOutput{-1, 2};
    lights.lights.lights[2].bakingOutput = LightBakingOutput{-1, -1};
    ShaderPropertySheet sheet;
    sheet.SetVector(ShaderPropertySheet::BuiltinNameCode(47), Vector4f(0.9f, 0.25f, 0.5f, 0.0f));
    ShaderPropertySheet other;
    other.SetVector(ShaderPropertySheet::BuiltinNameCode(48), Vector4f(0, 0, 0, 0));
    // The bias is added before the clamp to 0..1: 0.25 - 0.4 becomes 0, while the light without a
    // channel starts at 1 and drops to 0.6. With the other sheet, 0.75 + 0.2 = 0.95.
    const struct
    {
        const ShaderPropertySheet* sheet;
        float bias, main, first, second;
    } cases[] = {
        {&sheet, 0.0f, 0.25f, 0.5f, 1.0f},  // by each light's channel; no channel: 1
        {&sheet, 0.2f, 0.45f, 0.7f, 1.0f},  // plus the bias, clamped
        {&sheet, -0.4f, 0.0f, 0.1f, 0.6f},
        {&other, 0.2f, 0.95f, 1.0f, 1.0f},  // no occlusion vector: the probes' occlusion, plus the bias
        {nullptr, 0.0f, 0.75f, 1.0f, 1.0f},
    };
    for (const auto& c : cases)
    {
        ForwardLightBlock block;
        lights.Assign(block, (5u << kForwardLightsProbeModeShift) | kForwardLightsNoAdditionalPixelLights, 4);
        LightUtil::AddForwardLightProbes(block, probes.context, coords, false, c.sheet, c.bias);
        EXPECT_EQ(0.0f, block.sh[0]) << "the renderer's sheet holds its probe values";
        EXPECT_NEAR(c.main, block.mainLightOcclusion, 1e-5f) << c.bias;
        ASSERT_EQ(2, block.vertexLightCount);
        EXPECT_NEAR(c.first, block.vertexOcclusion[0], 1e-5f) << c.bias;
        EXPECT_NEAR(c.second, block.vertexOcclusion[1], 1e-5f) << c.bias;
    }
}

TEST(LightUtil, VertexLitAssignmentTakesTheFirstEight)
{
    ForwardCase nine({{kLightPoint, 9}, {kLightPoint, 8}, {kLightPoint, 7}, {kLightPoint, 6}, {kLightPoint, 5},
        {kLightPoint, 4}, {kLightPoint, 3}, {kLightPoint, 2}, {kLightPoint, 1}});
    ForwardLightBlock block;
    // The vertex-lit flag ignores the pixel budget of 4: the first eight lights go per vertex and
    // the ninth is dropped from the list.
    nine.Assign(block, kForwardLightsVertexLit, 4);
    ASSERT_EQ(8, block.vertexLightCount);
    EXPECT_EQ(nine.At(7), block.vertexLights[7]);
    EXPECT_EQ(0, block.pixelLightCount);
}

TEST(LightUtil, VertexLitLightsAreInViewSpace)
{
    ForwardCase lights({{kLightSpot, 3.0f}, {kLightDirectional, 2.0f}, {kLightPoint, 1.0f}});
    SharedLightData& spot = *lights.lights.lights[0].light;
    spot.m_Range = 5.0f;
    spot.m_SpotAngle = 90.0f;
    spot.localToWorld.SetTranslate(Vector3f(1, 2, 3));
    // The ForwardCase constructor ran Precalc with the default range and angle, so it has to run
    // again after these changes.
    spot.Precalc();
    lights.lights.lights[0].fade = 0.5f;
    for (ActiveLight& l : lights.lights.lights)
        if (l.light->m_Type != kLightSpot)
            l.fade = 1.0f;
    ForwardLightBlock block;
    lights.Assign(block, kForwardLightsVertexLit, 0);
    ASSERT_EQ(3, block.vertexLightCount);
    // The view moves the world 10 along z.
    Matrix4x4f view;
    view.SetTranslate(Vector3f(0, 0, 10));
    BuiltinShaderParamValues builtins;
    ShaderKeywordSet keywords;
    LightUtil::SetupVertexLitLights(block, view, builtins, keywords);
    EXPECT_TRUE(keywords.IsEnabled(kLightKeywordSpot));
    // One keyword serves the whole set: with a spot among the lights the point keyword stays off,
    // although slot 2 holds a point light.
    EXPECT_FALSE(keywords.IsEnabled(kLightKeywordPoint));
    EXPECT_EQ(Vector4f(1, 2, 13, 1), builtins.GetVectorParam(Vector("ludex_LightPosition0")));
    // The spot direction is stored negated, pointing from the lit side back towards the light.
    EXPECT_EQ(Vector4f(0, 0, -1, 0), builtins.GetVectorParam(Vector("ludex_SpotDirection0")));
    const Vector4f atten = builtins.GetVectorParam(Vector("ludex_LightAtten0"));
    // x is the cosine of half the angle, cos 45, and y is 1 / (cos 22.5 - cos 45), about 4.61.
    // Together they ramp the cone from 0 at its edge to 1 at half that angle. w is the squared
    // range.
    EXPECT_NEAR(std::cos(3.14159265f / 4.0f), atten.x, 1e-5f);
    EXPECT_NEAR(1.0f / (std::cos(3.14159265f / 8.0f) - std::cos(3.14159265f / 4.0f)), atten.y, 1e-4f);
    EXPECT_FLOAT_EQ(1.0f, atten.z);  // 25 / 5²
    EXPECT_FLOAT_EQ(25.0f, atten.w);
    EXPECT_FLOAT_EQ(0.5f * spot.GetShaderColor().r, builtins.GetVectorParam(Vector("ludex_LightColor0")).x);
    // With w = 0 the view's translation doesn't move a directional light. Below, -1 for a point
    // light's x is a cosine that no direction falls under, so the cone has no effect.
    EXPECT_EQ(Vector4f(0, 0, -1, 0), builtins.GetVectorParam(Vector("ludex_LightPosition1")));  // directional
    EXPECT_EQ(-1.0f, builtins.GetVectorParam(Vector("ludex_LightAtten2")).x);
    EXPECT_EQ(Vector4f(0, 0, 1, 0), builtins.GetVectorParam(Vector("ludex_LightPosition5")));  // unused
    EXPECT_EQ(Vector4f(0, 0, 0, 0), builtins.GetVectorParam(Vector("ludex_LightColor5")));
    EXPECT_EQ(Vector4f(3, 0, 1, 0), builtins.GetVectorParam(Vector("ludex_VertexLightParams")));
}

// The light's rectangle in pixels: edges round to the nearest pixel edge, not outward; the part
// outside the viewport is cut off.
TEST(LightUtil, ScissorRectRoundsEdgesToTheNearestPixel)
{
    const RectInt viewport(10, 20, 100, 50);
    struct Case
    {
        LightScreenRect rect;
        RectInt expected;
    };
    // Edges are rounded one by one and the width is their difference. The first case runs from
    // 22.7 to 72.3, so from 23 to 72 and 49 wide, where rounding its width of 49.6 would give 50.
    // The last case rounds both edges to the same pixel and ends up empty.
    const Case cases[] = {
        {{0.127f, 0.3f, 0.496f, 0.4f}, RectInt(23, 35, 49, 20)},  // 22.7 .. 72.3
        {{0.122f, 0.3f, 0.506f, 0.4f}, RectInt(22, 35, 51, 20)},  // 22.2 .. 72.8
        {{-0.5f, -1.0f, 2.5f, 3.0f}, RectInt(10, 20, 100, 50)},
        {{0.5f, 0.5f, 0.001f, 0.001f}, RectInt(60, 45, 0, 0)},
    };
    for (const Case& c : cases)
    {
        const RectInt r = LightUtil::LightScissorRect(c.rect, viewport);
        EXPECT_EQ(c.expected.x, r.x);
        EXPECT_EQ(c.expected.y, r.y);
        EXPECT_EQ(c.expected.width, r.width);
        EXPECT_EQ(c.expected.height, r.height);
    }
}

// In single-pass stereo one draw covers both eyes, so the scissor spans both eyes' rectangles.
TEST(LightUtil, SinglePassStereoScissorCoversBothEyes)
{
    RecordingGfxDevice device;
    device.SetViewport(RectInt(0, 0, 100, 100));
    ActiveLight light;
    light.type = kLightPoint;
    light.screenRects[0] = LightScreenRect{0.1f, 0.2f, 0.3f, 0.3f};
    light.screenRects[1] = LightScreenRect{0.3f, 0.1f, 0.4f, 0.2f};
    struct Case
    {
        bool stereoLight;
        int mode;
        LightScreenRect left;
        RectInt expected;
    };
    // The rectangles span 10..40 by 20..50 and 30..70 by 10..30, so their union is 10..70 by
    // 10..50. The empty left eye is skipped: counting its point at (50, 50) would stretch the
    // height from 20 to 40.
    const Case cases[] = {
        {true, 0, light.screenRects[0], RectInt(10, 20, 30, 30)},   // mono: the first eye alone
        {false, 2, light.screenRects[0], RectInt(10, 20, 30, 30)},  // a mono cull: one rectangle
        {true, 2, light.screenRects[0], RectInt(10, 10, 60, 40)},
        {true, 3, LightScreenRect{0.5f, 0.5f, 0.0f, 0.0f}, RectInt(30, 10, 40, 20)},  // empty left eye
    };
    for (const Case& c : cases)
    {
        light.stereo = c.stereoLight;
        // The cases hold copies of the first rectangle, so overwriting it here doesn't change the
        // later ones.
        light.screenRects[0] = c.left;
        device.SetSinglePassStereo(c.mode);
        LightUtil::SetLightScissor(device, light, false, RectInt());
        const RectInt r = device.GetScissorRect();
        EXPECT_EQ(c.expected.x, r.x) << c.mode;
        EXPECT_EQ(c.expected.y, r.y) << c.mode;
        EXPECT_EQ(c.expected.width, r.width) << c.mode;
        EXPECT_EQ(c.expected.height, r.height) << c.mode;
    }
    device.SetSinglePassStereo(0);
}

// Two 4-byte messages chained from seeds (0, 0): not one 8-byte message, the order counts, and
// nothing past the two fields is read.
TEST(LightUtil, SortedObjectKeyHashesTwoFieldsOneAfterTheOther)
{
    const uint32_t object[3] = {7, 42, 1};
    const uint32_t otherTail[3] = {7, 42, 2};
    const uint32_t swapped[2] = {42, 7};
    // Hash128 reads the two values as seeds and writes the result back into them, so the second
    // call goes on from the first one's hash.
    uint64_t a = 0, b = 0;
    SpookyHash::Hash128(&object[0], 4, &a, &b);
    SpookyHash::Hash128(&object[1], 4, &a, &b);
    EXPECT_EQ(Hash128(a, b), HashGISortedObjectKey(object));
    uint64_t c = 0, d = 0;
    SpookyHash::Hash128(object, 8, &c, &d);
    EXPECT_NE(Hash128(c, d), HashGISortedObjectKey(object));
    EXPECT_NE(HashGISortedObjectKey(swapped), HashGISortedObjectKey(object));
    EXPECT_EQ(HashGISortedObjectKey(otherTail), HashGISortedObjectKey(object));
}
