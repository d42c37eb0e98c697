// Particle lights: which particles carry a light, what each light is built from, how culling takes
// them into a camera's visible lights, how lights are reused and released, and the stored form.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/Tests/ParticleTestSupport.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/InstalledGlobals.h"
#include "Testing/RecordingGfxDevice.h"

namespace
{
    // Fixed and square, so nothing worked out from the screen's size depends on the machine that
    // runs the tests.
    class LightsTestScreen : public ScreenManager
    {
    public:
        int32_t GetWidth() override { return 400; }
        int32_t GetHeight() override { return 400; }
    };

    // Most tests here fill the particle arrays by hand and call BuildLights, so each light can be
    // worked out from known inputs; the camera tests go through Play and the scheduled updates
    // instead.
    class ParticleLightsTest : public ParticleTests::SceneTest
    {
    protected:
        GameObject& Make(const char* name, const char* component) { return NewRoot(name, component); }
        ParticleSystem& NewSystem() { return *Make("lit", "ParticleSystem").QueryComponent<ParticleSystem>(); }
        // A switched-off light, so that only its particle copies reach culling.
        Light& NewTemplate(int32_t type, float range, float intensity, const ColorRGBAf& color)
        {
            Light& light = *Make("template", "Light").QueryComponent<Light>();
            light.SetEnabled(false);
            SharedLightData& data = light.GetWritableData();
            data.m_Type = type;
            data.m_Range = range;
            data.m_Intensity = intensity;
            data.m_Color = color;
            // Comes after the four fields, so that it works from their final values.
            data.Precalc();
            return light;
        }

        // n particles at rest at x = i, moving along +y, with the colour and 3D size given, all lit.
        static void AddLitParticles(ParticleSystem& system, size_t n, uint32_t color, const Vector3f& size)
        {
            ParticleSystemParticles& ps = system.GetParticles();
            // The flag storage must exist before the loop at the end of this function writes to
            // it.
            ps.EnableLightFlags();
            if (size.y != size.x || size.z != size.x)
                ps.Enable3DSize();
            // The lambda runs with the index of a particle to fill and has to give a value to each
            // array the lights read, because nothing is simulated before the lights are built.
            ParticleTests::AddTestParticles(ps, n, [&](size_t i) {
                for (int c = 0; c < 3; ++c)
                {
                    ps.position[c].data()[i] = c == 0 ? float(i) : 0.0f;
                    ps.velocity[c].data()[i] = c == 1 ? 2.0f : 0.0f;
                    ps.animatedVelocity[c].data()[i] = 0.0f;
                    // The y and z size arrays are written only when 3D sizes are on. A uniform
                    // size such as (1.5, 1.5, 1.5) leaves them off and stores x alone, which also
                    // covers the path with a single size per particle.
                    if (c == 0 || ps.uses3DSize)
                        ps.startSize[c].data()[i] = (&size.x)[c];
                }
                // Red sits in the lowest byte: 0x660033FF is red 0xFF = 255, green 0x33 = 51, blue
                // 0 and alpha 0x66 = 102.
                ps.color.data()[i] = color;
                ps.randomSeed.data()[i] = uint32_t(i) * 977u;
                ps.agePercent.data()[i] = 50.0f;
                // The inverse of a lifetime of 2 seconds; with agePercent at 50 the particle is
                // halfway through it.
                ps.invStartLifetime.data()[i] = 0.5f;
            });
            // Set directly instead of through ChooseParticles, so these tests do not depend on the
            // ratio or on the random generator.
            for (size_t i = 0; i < n; ++i)
                ps.lightFlags[i] = true;
        }

        static void BuildLights(ParticleSystem& system, bool meshParticles = false)
        {
            LightsModule& lights = system.GetModules().lights;
            // Must run before Update: this is where the module takes in the current template, and
            // the culling test calls it alone to pick up a changed culling mask.
            lights.PrepareUpdate(meshParticles);
            lights.Update(system.GetModules(), system.GetReadOnlyState(), system.GetState(), system.GetParticles(), 0,
                system.GetParticleCount());
        }
    };

    // Copies the flags of the half-open range from first to end, so that a whole pattern can be
    // compared in one expectation. The caller keeps end within the particles' flag storage.
    std::vector<bool> LightBits(const ParticleSystemParticles& ps, size_t first, size_t end)
    {
        std::vector<bool> bits;
        for (size_t i = first; i < end; ++i)
            bits.push_back(ps.lightFlags[i]);
        return bits;
    }
}

// Calls ChooseParticles directly on a resized particle array, so that the start index and the
// count can be chosen apart from the array's size. The two ways of choosing differ in what the
// count limits: random draws run on to the end of the array, while the every-nth counter stops at
// the count.
TEST_F(ParticleLightsTest, RatioChoosesRandomOrEveryNthParticleAcrossEmissions)
{
    ParticleSystem& system = NewSystem();
    LightsModule& lights = system.GetModules().lights;
    ParticleSystemParticles& ps = system.GetParticles();
    ps.EnableLightFlags();
    // Room for the largest size used below, 12, so the resizes that imitate separate emissions
    // stay within the reserve.
    ps.ArrayReserve(32);
    ps.ArrayResize(12);
    ParticleSystemReadOnlyState settings(kMemParticles);
    settings.randomSeed = 77u;

    // At random: ratio 0 draws nothing, ratio 1 lights every particle (a draw never exceeds 1).
    lights.SeedRandom(settings);
    // A copy by value. A draw would advance the generator's state, so an equal w afterwards shows
    // that ratio 0 consumed no random numbers.
    const Rand seeded = lights.random;
    lights.ratio = 0.0f;
    lights.ChooseParticles(ps, 0, 12);
    EXPECT_EQ(std::vector<bool>(12, false), LightBits(ps, 0, 12));
    EXPECT_EQ(seeded.w, lights.random.w);
    lights.ratio = 1.0f;
    lights.ChooseParticles(ps, 0, 12);
    EXPECT_EQ(std::vector<bool>(12, true), LightBits(ps, 0, 12));
    // A share of 0.5 follows the generator's draws, one per particle up to the count.
    lights.SeedRandom(settings);
    lights.ratio = 0.5f;
    // Starts at 4 with a count of 3 while the array holds 12 particles. The flags of 4 to 11 are
    // checked, so eight draws are expected and not three. The flags were all true before this
    // call, so one left unwritten would show up wherever a draw says false.
    lights.ChooseParticles(ps, 4, 3);
    // A fresh generator with the module's seed repeats its sequence from the start: particle 4
    // pairs with the first draw and particle 11 with the eighth.
    Rand expected(77u);
    for (size_t i = 4; i < 12; ++i)
        EXPECT_EQ(expected.GetFloat() <= 0.5f, bool(ps.lightFlags[i])) << i;

    // Every fourth particle, carried from one emission to the next; past n nothing is counted.
    lights.randomDistribution = false;
    lights.ratio = 0.25f;
    lights.SeedRandom(settings);
    ps.ArrayResize(3);
    // Three steps of 0.25 leave the accumulator at 0.75 and light nothing. The next emission's
    // first particle, index 3, brings it to 1 and is lit; four steps later index 7 is lit as well.
    lights.ChooseParticles(ps, 0, 3);
    ps.ArrayResize(8);
    lights.ChooseParticles(ps, 3, 5);
    EXPECT_EQ((std::vector<bool>{false, false, false, true, false, false, false, true}), LightBits(ps, 0, 8));
    // An exact comparison is sound here, as 0.25 and its sums have exact binary values.
    EXPECT_EQ(0.0f, lights.ratioAccumulator);
    ps.ArrayResize(12);
    // Four new particles but a count of 2: the accumulator takes two steps, to 0.5, yet the flags
    // of 10 and 11 must still read false rather than keep what an earlier call stored there.
    lights.ChooseParticles(ps, 8, 2);
    EXPECT_EQ((std::vector<bool>{false, false, false, false}), LightBits(ps, 8, 12));
    EXPECT_EQ(0.5f, lights.ratioAccumulator);
}

// Goes through the emission path rather than ChooseParticles, to show that emitting itself sets up
// the flag storage and applies the ratio to the new particles.
TEST_F(ParticleLightsTest, ScriptEmissionWithParamsLightsParticlesByTheRatio)
{
    ParticleSystem& system = NewSystem();
    LightsModule& lights = system.GetModules().lights;
    lights.enabled = true;
    lights.randomDistribution = false;
    lights.ratio = 0.5f;
    EmitParams params;
    // Zeroing clears the "Set" markers along with the values, so only the lifetime and the size
    // marked below are given by the params.
    std::memset(&params, 0, sizeof(params));
    params.particle.startLifetime = params.particle.remainingLifetime = 5.0f;
    params.particle.startSize[0] = 1.0f;
    params.startLifetimeSet = params.startSizeSet = 1;
    system.EmitWithParams(params, 4);
    const ParticleSystemParticles& ps = system.GetParticles();
    ASSERT_EQ(4u, ps.array_size());
    // The test never enables the flags itself, so emission has to do it when the module is on.
    // Reading them without this check would touch storage that may not exist.
    ASSERT_TRUE(ps.usesLightFlags);
    // Steps of 0.5 reach 1 at the second and the fourth particle.
    EXPECT_EQ((std::vector<bool>{false, true, false, true}), LightBits(ps, 0, 4));

    // With the module off, new particles carry no light.
    lights.enabled = false;
    // The flag storage from the first call is still there, so the new entries 4 and 5 have to be
    // written as false.
    system.EmitWithParams(params, 2);
    EXPECT_EQ((std::vector<bool>{false, false}), LightBits(ps, 4, 6));
}

// Each case switches the three flags on a fresh system while all share one template, so a
// difference between cases can only come from the flags.
TEST_F(ParticleLightsTest, LightsTakeColourIntensityAndRangeFromTheParticleByTheFlags)
{
    struct Case
    {
        bool color, alpha, size;
        // Red, green and blue are compared; the alpha given here is not.
        ColorRGBAf expectedColor;
        float intensity, range;
    };
    const ColorRGBAf blue(0, 0, 1, 1);
    // Particle colour (255, 51, 0, 102): alpha 0.4; size 1.5; template range 3, intensity 2.
    const Case cases[] = {
        {true, true, true, ColorRGBAf(1.0f, 0.2f, 0.0f, 0.4f), 0.8f, 4.5f},
        {false, false, false, blue, 2.0f, 3.0f},
        {false, true, false, blue, 0.8f, 3.0f},
        {true, false, false, ColorRGBAf(1.0f, 0.2f, 0.0f, 0.4f), 2.0f, 3.0f},
        {false, false, true, blue, 2.0f, 4.5f},
    };
    Light& lamp = NewTemplate(kLightPoint, 3.0f, 2.0f, blue);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.color << c.alpha << c.size);
        ParticleSystem& system = NewSystem();
        LightsModule& lights = system.GetModules().lights;
        lights.light = PPtr<Light>(&lamp);
        lights.useParticleColor = c.color;
        lights.alphaAffectsIntensity = c.alpha;
        lights.sizeAffectsRange = c.size;
        AddLitParticles(system, 3, 0x660033FFu, Vector3f(1.5f, 1.5f, 1.5f));
        BuildLights(system);
        ASSERT_EQ(3u, lights.GetActiveLights().size());
        // The last light belongs to the particle at x = 2. Its position differs from the origin,
        // so a light that was never moved would be noticed.
        const SharedLightData& built = *lights.GetActiveLights()[2];
        EXPECT_NEAR(c.expectedColor.r, built.m_Color.r, 1e-6f);
        EXPECT_NEAR(c.expectedColor.g, built.m_Color.g, 1e-6f);
        EXPECT_NEAR(c.expectedColor.b, built.m_Color.b, 1e-6f);
        EXPECT_NEAR(c.intensity, built.m_Intensity, 1e-5f);
        EXPECT_NEAR(c.range, built.m_Range, 1e-5f);
        // A point light only moves, to its particle.
        EXPECT_EQ(Vector3f(2, 0, 0), built.GetPosition());
        // The particle moves along +y, yet the light keeps facing +z: motion does not turn a point
        // light.
        EXPECT_EQ(Vector3f(0, 0, 1), built.GetForward());
        // The inverse matrix has to follow the move as well; for a pure translation to x = 2 its
        // position is x = -2.
        EXPECT_EQ(Vector3f(-2, 0, 0), built.worldToLocal.GetPosition());
        EXPECT_EQ(kLightPoint, built.m_Type);
        // The copies are allocated under the particle system's memory label.
        EXPECT_EQ(kMemParticles.identifier, built.label.identifier);
        // A copy must not share the template's instance ID, or the two could not be told apart by
        // it.
        EXPECT_NE(lamp.GetSharedData()->instanceID, built.instanceID);
    }
}

// Checks that the tint is applied before the particle's colour reaches the light. Speed 2 in the
// range 0 to 4 reads the black to white gradient at 0.5.
TEST_F(ParticleLightsTest, ParticleColourOfALightIsTintedByColourBySpeed)
{
    // Particle colour (255, 51, 0, 102) moving at 2: the gradient's middle of the range 0 to 4 is half grey.
    Light& lamp = NewTemplate(kLightPoint, 3.0f, 2.0f, ColorRGBAf(0, 0, 1, 1));
    ParticleSystem& system = NewSystem();
    ParticleSystemModuleSet& modules = system.GetModules();
    modules.lights.light = PPtr<Light>(&lamp);
    // Without this flag the light would take the template's blue and the tint would have nothing
    // to act on.
    modules.lights.useParticleColor = true;
    modules.colorBySpeed.enabled = true;
    modules.colorBySpeed.range = Vector2f(0.0f, 4.0f);
    const GradientColorKey keys[2] = {{ColorRGBAf(0, 0, 0, 1), 0.0f}, {ColorRGBAf(1, 1, 1, 1), 1.0f}};
    modules.colorBySpeed.gradient.GetOrCreateMaxGradient().SetColorKeys(keys, 2);
    AddLitParticles(system, 1, 0x660033FFu, Vector3f(1, 1, 1));
    BuildLights(system);
    ASSERT_EQ(1u, modules.lights.GetActiveLights().size());
    const ColorRGBA32 grey = modules.colorBySpeed.gradient.Evaluate(0.5f, 0.0f);
    // Built with the same 8-bit multiplication, so the expected value includes its rounding and
    // the tolerance can stay at 1e-6.
    const ColorRGBA32 expected = MultiplyColorSingle(ColorRGBA32(255, 51, 0, 102), grey);
    const SharedLightData& built = *modules.lights.GetActiveLights()[0];
    EXPECT_NEAR(expected.r / 255.0f, built.m_Color.r, 1e-6f);
    EXPECT_NEAR(expected.g / 255.0f, built.m_Color.g, 1e-6f);
    // Guards against a gradient that has no effect: the expected colour comes from the same
    // gradient, but an untinted red would be 1.0, well above this limit.
    EXPECT_LT(built.m_Color.r, 0.51f);
}
// The template's range is 1, so the range of a built light is the scale factor itself. Spot lights
// are used because, unlike point lights, they turn with the particle.
TEST_F(ParticleLightsTest, RangeFollowsSizesRenderModeEmitterScaleAndCurveAndSpotsFaceTheMotion)
{
    Light& spot = NewTemplate(kLightSpot, 1.0f, 1.0f, ColorRGBAf(1, 1, 1, 1));
    struct Case
    {
        Vector3f size;
        bool mesh;
        Vector3f emitterScale;
        float curve;
        float range;
    };
    // A billboard of size (2, 8, 1) uses the geometric mean of width and height, sqrt(2 x 8) = 4.
    // As a mesh the depth counts too, cbrt(2 x 8 x 1) = 2.52. An emitter scale of 2 doubles the
    // range, a zero scale on x leaves a tiny positive range instead of 0, and a curve at 0.5 turns
    // size 3 into 1.5.
    const Case cases[] = {
        {Vector3f(2, 8, 1), false, Vector3f(1, 1, 1), 1.0f, 4.0f},
        {Vector3f(2, 8, 1), true, Vector3f(1, 1, 1), 1.0f, std::cbrt(16.0f)},
        {Vector3f(1, 1, 1), false, Vector3f(2, 2, 2), 1.0f, 2.0f},
        {Vector3f(1, 1, 1), false, Vector3f(0, 1, 1), 1.0f, 0.00001f},
        {Vector3f(3, 3, 3), false, Vector3f(1, 1, 1), 0.5f, 1.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.size.y << " mesh " << c.mesh << " scale " << c.emitterScale.x);
        ParticleSystem& system = NewSystem();
        LightsModule& lights = system.GetModules().lights;
        lights.light = PPtr<Light>(&spot);
        lights.rangeCurve.Reset(kMMCScalar, c.curve);
        // Written straight into the state, since no update runs here that would take the scale
        // from the transform.
        system.GetState().emitterScale = c.emitterScale;
        AddLitParticles(system, 2, 0xFFFFFFFFu, c.size);
        // The second particle is at rest.
        system.GetParticles().velocity[1].data()[1] = 0.0f;
        BuildLights(system, c.mesh);
        ASSERT_EQ(2u, lights.GetActiveLights().size());
        EXPECT_NEAR(c.range, lights.GetActiveLights()[0]->m_Range, 1e-5f);
        const Vector3f moving = lights.GetActiveLights()[0]->GetForward();
        const Vector3f resting = lights.GetActiveLights()[1]->GetForward();
        // The first particle moves along +y and its light faces that way; with no velocity to
        // follow, the second light falls back to +x.
        EXPECT_NEAR(1.0f, moving.y, 1e-5f);
        EXPECT_NEAR(1.0f, resting.x, 1e-5f);
    }
}

// Follows the shared light objects by pointer and by reference count. The module holds one
// reference to each light; a higher count means somebody else still reads it, and such a light
// must not be rewritten.
TEST_F(ParticleLightsTest, LightsAreReusedWhileHeldOnesWaitAndANewTemplateFlushesThem)
{
    Light& first = NewTemplate(kLightPoint, 2.0f, 1.0f, ColorRGBAf(1, 1, 1, 1));
    Light& second = NewTemplate(kLightPoint, 5.0f, 1.0f, ColorRGBAf(1, 0, 0, 1));
    ParticleSystem& system = NewSystem();
    LightsModule& lights = system.GetModules().lights;
    lights.light = PPtr<Light>(&first);
    AddLitParticles(system, 3, 0xFFFFFFFFu, Vector3f(1, 1, 1));
    BuildLights(system);
    // A copy of the pointers, because the module's own list changes with each later build.
    const std::vector<SharedLightData*> built(lights.GetActiveLights().begin(), lights.GetActiveLights().end());
    ASSERT_EQ(3u, built.size());

    // Rebuilt in place; one held by rendering stays listed, oldest, and a new light takes its part.
    BuildLights(system);
    // The same pointers in the same order: with nobody else holding them, the three lights are
    // rewritten rather than replaced.
    EXPECT_TRUE(std::equal(built.begin(), built.end(), lights.GetActiveLights().begin()));
    // Stands in for a renderer that still reads the light built for an earlier frame.
    built[0]->AddRef();
    BuildLights(system);
    // The held light plus three for the current particles.
    ASSERT_EQ(4u, lights.GetActiveLights().size());
    EXPECT_EQ(built[0], lights.GetActiveLights()[0]);
    built[0]->Release();
    // With the extra reference gone the light can be reused. Three of the four lights are needed,
    // so the fourth moves to the free list.
    BuildLights(system);
    EXPECT_EQ(3u, lights.GetActiveLights().size());
    EXPECT_EQ(1u, lights.GetFreeLightCount());

    // Another template object: every light goes, and the new ones copy it.
    built[1]->AddRef();
    lights.light = PPtr<Light>(&second);
    BuildLights(system);
    // Only the test's reference is left, so the Release that follows is the last one and the
    // pointer must not be used after it.
    EXPECT_EQ(1, built[1]->refCount.load());
    built[1]->Release();
    ASSERT_EQ(3u, lights.GetActiveLights().size());
    EXPECT_EQ(5.0f, lights.GetActiveLights()[0]->m_Range);
    // The free list is emptied too; a spare light copied from the old template would otherwise
    // come back with its settings.
    EXPECT_EQ(0u, lights.GetFreeLightCount());

    // Without a resolvable template nothing is built; a reset drops the template and every light.
    lights.light = PPtr<Light>();
    BuildLights(system);
    EXPECT_TRUE(lights.GetActiveLights().empty());
    EXPECT_EQ(nullptr, lights.GetTemplate());
    lights.light = PPtr<Light>(&second);
    BuildLights(system);
    lights.ResetDefaults();
    EXPECT_TRUE(lights.GetActiveLights().empty());
    EXPECT_EQ(0u, lights.GetFreeLightCount());
    // Back to the light's own reference: the module keeps none on the template's data after a
    // reset.
    EXPECT_EQ(1, second.GetSharedData()->refCount.load());
}

namespace
{
    // A camera at (0, 0, -10) looking along +z at a system whose burst puts `count` particles at the origin.
    struct LitScene
    {
        int count = 8;
        float ratio = 1.0f;
        bool random = true;
        // Limits what culling takes, not what is built: with 8 lit particles and a maximum of 5, 8
        // lights exist and 5 become visible.
        int32_t maxLights = 20;
        int32_t lightType = kLightPoint;
    };
}

// Runs the whole path for each case: a burst emits, the update jobs build the lights, and a camera
// culls them. Built and visible counts are checked apart, so that a failure tells which half went
// wrong.
TEST_F(ParticleLightsTest, CameraCullingTakesTheSystemsLightsByRatioAndMaximum)
{
    struct Case
    {
        LitScene scene;
        size_t built;
        size_t visible;
    };
    // Random choice is used only with ratios 0 and 1, whose outcome does not depend on the draws.
    // The shares in between count particles: 0.25 lights two of eight and 0.5 lights four.
    const Case cases[] = {
        {{8, 1.0f, true, 20}, 8, 8},
        {{8, 0.25f, false, 20}, 2, 2},
        {{8, 1.0f, true, 5}, 8, 5},
        {{8, 0.0f, true, 20}, 0, 0},
        {{8, 0.5f, false, 0}, 4, 0},
        // A directional template: no culling pass takes its type.
        {{8, 1.0f, true, 20, kLightDirectional}, 8, 0},
        {{8, 1.0f, true, 20, kLightSpot}, 8, 8},
    };
    ScopedRecordingGfxDevice device;
    LightsTestScreen screen;
    // The replacement lives on this function's stack, so the previous screen manager has to be put
    // back before the function ends.
    ScreenManager* previous = InstalledScreenManager();
    SetScreenManager(&screen);
    GameObject& eye = Make("eye", "Camera");
    eye.QueryComponent<Transform>()->SetPosition(Vector3f(0, 0, -10));
    Camera& camera = *eye.QueryComponent<Camera>();
    camera.SetFieldOfView(90.0f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "ratio " << c.scene.ratio << " max " << c.scene.maxLights);
        Light& lamp = NewTemplate(c.scene.lightType, 2.0f, 1.0f, ColorRGBAf(1, 1, 1, 1));
        GameObject& go = Make("lit", "ParticleSystem");
        ParticleSystem& system = *go.QueryComponent<ParticleSystem>();
        // Not yet seen by the camera: it must not pause.
        system.GetReadOnlyState().cullingMode = 3;
        ParticleSystemModuleSet& m = system.GetModules();
        // With no shape and no speed the particles stay at the origin, in front of the camera.
        m.shape.enabled = false;
        m.initial.startSpeed.Reset(kMMCScalar, 0.0f);
        // Far longer than the two steps of 0.02 seconds, so no particle dies before the count is
        // checked.
        m.initial.startLifetime.Reset(kMMCScalar, 100.0f);
        // Both ends of the range are equal, so the start colour does not depend on a random pick.
        m.initial.startColor.minColor = m.initial.startColor.maxColor = ColorRGBAf(1.0f, 0.6f, 0.2f, 1.0f);
        // Only the burst emits, which makes the particle count exact.
        m.emission.data.rateOverTime.Reset(kMMCScalar, 0.0f);
        m.emission.data.burstCount = 1;
        m.emission.data.bursts[0].countCurve.Reset(kMMCScalar, float(c.scene.count));
        m.lights.enabled = true;
        m.lights.light = PPtr<Light>(&lamp);
        m.lights.ratio = c.scene.ratio;
        m.lights.randomDistribution = c.scene.random;
        m.lights.maxLights = c.scene.maxLights;
        system.Play(false);
        // The first frame emits, the second builds the lights.
        for (int frame = 0; frame < 2; ++frame)
        {
            ParticleSystem::ScheduleAllUpdates(0.02f, 0.02f);
            ParticleSystem::EndUpdateAll();
        }
        ASSERT_EQ(size_t(c.scene.count), system.GetParticleCount());
        const dynamic_array<SharedLightData*>& built = m.lights.GetActiveLights();
        ASSERT_EQ(c.built, built.size());
        // The culled list is not assumed to hold this system's lights alone; looking up the
        // pointer picks them out.
        const std::set<const SharedLightData*> ours(built.begin(), built.end());

        CameraCullResults results;
        camera.CullForFrame(results);
        ASSERT_TRUE(results.isCulled);
        // Culling may still be running in jobs, so the light list is read only after they have
        // finished.
        results.cullResults->SyncAllFences();
        const ActiveLights& active = results.cullResults->activeLights;
        size_t taken = 0;
        for (const ActiveLight& record : active.lights)
        {
            if (ours.count(record.light) == 0)
                continue;
            ++taken;
            // The particle's colour, and a range of the template's times the start size.
            EXPECT_NEAR(0.6f, record.light->m_Color.g, 0.003f);
            EXPECT_FLOAT_EQ(2.0f, record.range);
            EXPECT_TRUE(record.onScreen);
            // One reference from the module and one from the cull results, which keeps a light
            // from being rewritten while a frame uses it.
            EXPECT_EQ(2, record.light->refCount.load());
            // The count was already raised for this record, hence the minus one. The maximum cuts
            // off the end of the list, so the visible lights match the built ones from the front.
            EXPECT_EQ(built[taken - 1], record.light) << "oldest first";
        }
        EXPECT_EQ(c.visible, taken);
        if (c.visible > 0)
        {
            EXPECT_EQ(c.visible,
                active.counts[c.scene.lightType == kLightSpot ? kOnscreenSpotLightCount : kOnscreenPointLightCount]);
        }
        results.cullResults->Release();
        // Cleared by hand after the Release, so that the wrapper is not left pointing at results
        // it no longer owns.
        results.cullResults = nullptr;
        // Releasing the results has to give back the reference taken on each visible light; the
        // lights that were not taken stay at 1 throughout.
        for (SharedLightData* light : built)
            EXPECT_EQ(1, light->refCount.load());
        // The updates are scheduled for all systems together, so this one is stopped before the
        // next case schedules its frames.
        system.Stop(0);
        ParticleSystem::EndUpdateAll();
    }
    SetScreenManager(previous);
}

// Leaves a scheduled update open on purpose and culls in the middle of it.
TEST_F(ParticleLightsTest, ACameraFoldsInThePendingParticleUpdatesBeforeItCulls)
{
    // A camera culling between the frame's scheduling and its end (a script rendering in late update)
    // reads the particle renderers' bounds, which the update jobs write.
    ScopedRecordingGfxDevice device;
    LightsTestScreen screen;
    ScreenManager* previous = InstalledScreenManager();
    SetScreenManager(&screen);
    Camera& camera = *Make("eye", "Camera").QueryComponent<Camera>();
    ParticleSystem& system = NewSystem();
    system.Play(false);
    ParticleSystem::ScheduleAllUpdates(0.02f, 0.02f);
    // Without a job really pending, the check after the cull would hold trivially.
    ASSERT_TRUE(system.IsJobPending());
    CameraCullResults results;
    camera.CullForFrame(results);
    // EndUpdateAll has not run yet, so only the cull can have finished the job.
    EXPECT_FALSE(system.IsJobPending());
    // This test does not need the cull to produce results; they are released only if there are
    // some.
    if (results.cullResults)
    {
        results.cullResults->SyncAllFences();
        results.cullResults->Release();
        results.cullResults = nullptr;
    }
    // Closes the update opened by ScheduleAllUpdates, even though the cull has already folded in
    // the job.
    ParticleSystem::EndUpdateAll();
    SetScreenManager(previous);
}

// Calls AddVisibleLights directly with a hand-made frustum. The maximum of 5 counts the lights
// looked at, not those taken: among lights 0 to 4 the ones without range are skipped, which leaves
// 1 and 4, and lights 5 to 7 are never reached although they are bright.
TEST_F(ParticleLightsTest, CullingSkipsDarkAndZeroRangeLightsAmongTheFirstMaximum)
{
    Light& lamp = NewTemplate(kLightPoint, 2.0f, 1.0f, ColorRGBAf(1, 1, 1, 1));
    ParticleSystem& system = NewSystem();
    LightsModule& lights = system.GetModules().lights;
    lights.light = PPtr<Light>(&lamp);
    lights.maxLights = 5;
    AddLitParticles(system, 8, 0xFFFFFFFFu, Vector3f(1, 1, 1));
    // Particles 0, 2 and 3 have size 0: no range.
    for (size_t i : {0, 2, 3})
        system.GetParticles().startSize[0].data()[i] = 0.0f;
    BuildLights(system);

    CullResults results;
    // A box reaching 10 units from the origin on each side, with normals pointing inward. The
    // lights sit at x = 0 to 7 with a range of at most 2, so the planes reject none of them.
    const Plane planes[6] = {Plane(1, 0, 0, 10), Plane(-1, 0, 0, 10), Plane(0, 1, 0, 10), Plane(0, -1, 0, 10),
        Plane(0, 0, 1, 10), Plane(0, 0, -1, 10)};
    SetupCullingParameters(results.sceneCullParameters, planes, 6, ~0u, uint64_t(1) << 63);
    ShadowCullData& data = results.GetOrCreateShadowCullData();
    // The light culling context is set up from this data, so the planes have to be in place before
    // SetupLightCullingContext.
    std::copy(planes, planes + 6, data.frustumPlanesA);
    data.cameraFlag = true;
    LightCullingContext context;
    SetupLightCullingContext(context, data);
    // Passed on from call to call without being reset, so the final check for 2 shows that the
    // later calls added nothing.
    int32_t counter = 0;
    lights.AddVisibleLights(context, results, context.callbackLights, counter, kLightPoint);
    ASSERT_EQ(2, counter);
    ASSERT_EQ(2u, context.callbackLights.size());
    // The lights are in particle order and those without range are still built, so list index and
    // particle index agree.
    EXPECT_EQ(lights.GetActiveLights()[1], context.callbackLights[0].light);
    EXPECT_EQ(lights.GetActiveLights()[4], context.callbackLights[1].light);
    // A type other than the template's, or a layer mask the template is not in, takes none.
    lights.AddVisibleLights(context, results, context.callbackLights, counter, kLightSpot);
    lamp.GetWritableData().m_CullingMask = 0;
    // The changed mask takes effect only once the module has read the template again.
    lights.PrepareUpdate(false);
    lights.AddVisibleLights(context, results, context.callbackLights, counter, kLightPoint);
    EXPECT_EQ(2, counter);
}

// The values differ from one another and both curves use other modes than a plain constant, so
// that a field that is skipped or read out of order is noticed.
TEST_F(ParticleLightsTest, StoredFormRoundTripsAndClampsOnEveryRead)
{
    ParticleSystem& source = NewSystem();
    Light& lamp = NewTemplate(kLightPoint, 1.0f, 1.0f, ColorRGBAf(1, 1, 1, 1));
    LightsModule& stored = source.GetModules().lights;
    stored.enabled = true;
    stored.ratio = 0.3f;
    stored.light = PPtr<Light>(&lamp);
    stored.randomDistribution = false;
    stored.useParticleColor = false;
    stored.sizeAffectsRange = true;
    stored.alphaAffectsIntensity = false;
    stored.rangeCurve.Reset(kMMCTwoConstants, 4.0f);
    stored.rangeCurve.minScalar = 2.0f;
    stored.intensityCurve.Reset(kMMCCurve, 3.0f);
    stored.maxLights = 7;
    ParticleSystem& copy = NewSystem();
    LightsModule& read = copy.GetModules().lights;
    ParticleTests::RoundTrip(stored, read);
    // Comparing the written bytes covers the whole stored form, including fields that have no
    // expectation of their own below.
    EXPECT_EQ(ParticleTests::WriteStreamed(stored), ParticleTests::WriteStreamed(read));
    EXPECT_EQ(lamp.GetInstanceID(), read.light.GetInstanceID());
    EXPECT_EQ(7, read.maxLights);
    EXPECT_FALSE(read.useParticleColor);
    EXPECT_EQ(2.0f, read.rangeCurve.minScalar);

    // Out of range on disk: ratio 1.5 reads as 1, maxLights -3 as 0, negative curve scalars as 0.
    stored.ratio = 1.5f;
    stored.maxLights = -3;
    stored.intensityCurve.scalar = -2.0f;
    stored.rangeCurve.minScalar = -1.0f;
    // The bytes are made before the clamp in memory, so they still hold 1.5, -3 and the negative
    // scalars. The values checked after reading them therefore show that reading clamps too.
    const dynamic_array<uint8_t> bytes = ParticleTests::WriteStreamed(stored);
    EXPECT_EQ(1.0f, stored.ratio) << "writing clamps in memory after the bytes";
    ParticleTests::ReadStreamed(read, bytes);
    EXPECT_EQ(1.0f, read.ratio);
    EXPECT_EQ(0, read.maxLights);
    EXPECT_EQ(0.0f, read.intensityCurve.scalar);
    EXPECT_EQ(0.0f, read.rangeCurve.minScalar);

    // The converting reader takes the fields by name.
    LightsModule byName(kMemParticles);
    // The write above clamped maxLights to 0 in memory; 9 is a value that nothing earlier has set.
    source.GetModules().lights.maxLights = 9;
    ParticleTests::ReadConverting(source.GetModules().lights, byName);
    EXPECT_EQ(9, byName.maxLights);
    EXPECT_TRUE(byName.sizeAffectsRange);
    EXPECT_FALSE(byName.randomDistribution);
}
