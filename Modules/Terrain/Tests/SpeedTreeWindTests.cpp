// The tree wind simulation: transitions, curve sampling, the shader vectors, gusts and the
// manager's stepping of shared and local winds.
#include <gtest/gtest.h>

#include <cmath>

#include "Modules/Terrain/SpeedTreeWindManager.h"
#include "Modules/Terrain/TerrainStatics.h"
#include "Modules/Wind/Public/WindModule.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Utilities/MemoryPool.h"

namespace
{
    // Curves whose point i is base + i, so a sample shows which points were blended.
    void FillTreeWindCurve(float* curve, float base)
    {
        for (int i = 0; i < SpeedTreeWind::kCurvePoints; ++i)
            curve[i] = base + float(i);
    }

    void MakeTreeWindParameters(SpeedTreeWind& wind)
    {
        SpeedTreeWind::Parameters& p = wind.GetParameters();
        p.strengthResponse = 2.0f;
        p.directionResponse = 4.0f;
        for (int k = 0; k < SpeedTreeWind::kComponentCount; ++k)
            FillTreeWindCurve(p.frequencies[k], float(k + 1));
        p.globalDivisor = 4.0f;
        p.globalExponent = 1.5f;
        FillTreeWindCurve(p.globalMain, 100.0f);
        FillTreeWindCurve(p.globalAdherence, 200.0f);
        for (SpeedTreeWind::Branch& b : p.branches)
        {
            FillTreeWindCurve(b.main, 10.0f);
            FillTreeWindCurve(b.adherence, 20.0f);
            FillTreeWindCurve(b.whip, 30.0f);
            b.turbulence = 0.25f;
            b.twitch = 0.5f;
            b.twitchScale = 0.75f;
        }
        for (SpeedTreeWind::LeafGroup& l : p.leaves)
        {
            FillTreeWindCurve(l.ripple, 40.0f);
            FillTreeWindCurve(l.twitch, 50.0f);
            l.twitchScalar = 2.0f;
            l.rippleScalar = 3.0f;
        }
        p.anchorOffset = 1.0f;
        p.anchorDistanceScale = 2.0f;
        p.anchorScale = 0.5f;
        p.travelFactor = 1.0f;
        p.options[SpeedTreeWind::kOptionBranch1AdherenceScaling] = 1;
    }

    // Counts its calls; gives a fixed vector for directional and another for spherical asks.
    class FakeTreeWindService : public IWind
    {
    public:
        Vector3f directional = Vector3f::zero;
        Vector3f spherical = Vector3f::zero;
        int directionalCalls = 0;
        int sphericalCalls = 0;
        AABB lastBox;
        WindZoneListNode head;

        Vector4f ComputeTotalWindForce(const AABB&) override { return Vector4f::zero; }
        Vector3f ComputeWindVector(const AABB& box, int32_t mode) override
        {
            lastBox = box;
            if (mode == kWindZoneDirectional)
            {
                ++directionalCalls;
                return directional;
            }
            ++sphericalCalls;
            return spherical;
        }
        WindZoneListNode& GetWindZones() override { return head; }
        IWindZone* GetWindZoneInterface(GameObject&) override { return nullptr; }
    };

    class ScopedTreeWindService
    {
    public:
        explicit ScopedTreeWindService(IWind* service) : m_Saved(&GetWindModule()) { SetWindModule(service); }
        ~ScopedTreeWindService() { SetWindModule(m_Saved); }

    private:
        IWind* m_Saved;
    };
}

TEST(SpeedTreeWind, FirstAdvanceHasNoTimeStepAndLaterOnesIntegrateThePhases)
{
    SpeedTreeWind wind;
    MakeTreeWindParameters(wind);
    wind.SetTarget(Vector4f(1, 0, 0, 0.5f));  // same direction, new strength: a transition from -1
    wind.Advance(true, 3.0);
    EXPECT_EQ(wind.GetLastTime(), 3.0);
    for (int k = 0; k < SpeedTreeWind::kComponentCount; ++k)
        EXPECT_EQ(wind.GetPhase(k), 0.0f) << k;
    EXPECT_EQ(wind.GetTravelOffset(0), 0.0f);

    // Strength transition: e = 0.5, so it ends 2 * 0.5 + 0.5 * 2 * 0.5 = 1.5 s after -1.
    EXPECT_DOUBLE_EQ(wind.GetStrengthTransitionEnd(), 0.5);
    EXPECT_FLOAT_EQ(wind.GetBaseStrength(), 0.5f);
    const float e = wind.GetOutputVector(SpeedTreeWind::kWindVector).w;
    EXPECT_FLOAT_EQ(e, 0.5f);

    wind.Advance(true, 3.5);
    // E = 0.5 samples points 4 and 5 half each: frequency curve k gives k + 1 + 4.5.
    for (int k = 0; k < SpeedTreeWind::kComponentCount; ++k)
        EXPECT_FLOAT_EQ(wind.GetPhase(k), 0.5f * (float(k + 1) + 4.5f)) << k;
    EXPECT_FLOAT_EQ(wind.GetTravelOffset(0), 0.5f * 0.5f);  // dt * travel * direction.x * E
    EXPECT_FLOAT_EQ(wind.GetTravelOffset(1), 0.0f);
}

TEST(SpeedTreeWind, OutputVectorsFollowTheTable)
{
    SpeedTreeWind wind;
    MakeTreeWindParameters(wind);
    wind.GetParameters().frequencies[SpeedTreeWind::kComponentLeaf2Twitch][9] = 0.0f;
    wind.SetTarget(Vector4f(0, 1, 0, 1.0f));
    wind.Advance(true, 0.0);
    wind.Advance(true, 100.0);  // both transitions done: direction (0, 1, 0), E = 1
    const Vector4f* o = wind.GetOutputVectors();
    EXPECT_EQ(o[SpeedTreeWind::kWindVector], Vector4f(0, 1, 0, 1));
    // E = 1 takes the last curve point with fraction 0.
    EXPECT_EQ(o[SpeedTreeWind::kWindGlobal], Vector4f(wind.GetPhase(0), 109.0f, 0.25f, 1.5f));
    EXPECT_EQ(o[SpeedTreeWind::kWindBranch], Vector4f(wind.GetPhase(1), 19.0f, wind.GetPhase(2), 19.0f));
    EXPECT_EQ(o[SpeedTreeWind::kWindBranchTwitch], Vector4f(0.5f, 0.75f, 0.5f, 0.75f));
    EXPECT_EQ(o[SpeedTreeWind::kWindBranchWhip].x, 39.0f);
    // Anchor: base 0 + normalise(0, 1 + 1, 0) * 0.5 * 2 = (0, 1, 0).
    EXPECT_EQ(o[SpeedTreeWind::kWindBranchAnchor], Vector4f(0, 1, 0, 1));
    // Branch 1's adherence is scaled by the anchor scale, branch 2's is not.
    EXPECT_EQ(o[SpeedTreeWind::kWindBranchAdherences].x, 209.0f);
    EXPECT_EQ(o[SpeedTreeWind::kWindBranchAdherences].y, 29.0f * 0.5f);
    EXPECT_EQ(o[SpeedTreeWind::kWindBranchAdherences].z, 29.0f);
    EXPECT_EQ(o[SpeedTreeWind::kWindLeaf1Ripple].y, 49.0f);
    EXPECT_EQ(o[SpeedTreeWind::kWindLeaf1Ripple].z, 3.0f);
    // Twitch term: (1 / frequency) * scalar * 10, or 0 when the frequency is 0.
    EXPECT_FLOAT_EQ(o[SpeedTreeWind::kWindLeaf1Twitch].y, (1.0f / 15.0f) * 2.0f * 10.0f);
    EXPECT_EQ(o[SpeedTreeWind::kWindLeaf1Twitch].z, wind.GetPhase(SpeedTreeWind::kComponentLeaf1Twitch));
    EXPECT_EQ(o[SpeedTreeWind::kWindLeaf2Twitch].y, 0.0f);

    // A zero divisor sends 1; not advancing writes the neutral vectors.
    wind.GetParameters().globalDivisor = 0.0f;
    wind.Advance(true, 101.0);
    EXPECT_EQ(o[SpeedTreeWind::kWindGlobal].z, 1.0f);
    wind.Advance(false, 102.0);
    EXPECT_EQ(o[SpeedTreeWind::kWindVector], Vector4f(1, 0, 0, 0));
    EXPECT_EQ(o[SpeedTreeWind::kWindGlobal], Vector4f(0, 0, 1, 1));
    EXPECT_EQ(o[SpeedTreeWind::kWindLeaf1Ripple], Vector4f(0, 0, 1, 0));
    EXPECT_EQ(o[SpeedTreeWind::kWindFrondRipple], Vector4f(0, 0, 0, 1));
    EXPECT_EQ(o[SpeedTreeWind::kWindBranchAdherences].x, 0.0f);
}

TEST(SpeedTreeWind, DirectionTransitionsTakeTimeByTheTurnAndPassTheHalfwayVector)
{
    struct Case
    {
        const char* name;
        Vector3f target;
        double duration;  // of a direction response of 4 s
    };
    const Case cases[] = {
        {"reversed", Vector3f(-1, 0, 0), 4.0},
        {"right angle", Vector3f(0, 0, 1), 3.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SpeedTreeWind wind;
        MakeTreeWindParameters(wind);
        wind.Advance(true, 10.0);
        wind.SetTarget(Vector4f(c.target, 0.0f));
        EXPECT_DOUBLE_EQ(wind.GetDirectionTransitionEnd() - 10.0, c.duration);
    }

    // At 90 degrees the path goes through the normalised halfway vector at the blend's midpoint.
    SpeedTreeWind turn;
    MakeTreeWindParameters(turn);
    turn.Advance(true, 0.0);
    turn.SetTarget(Vector4f(0, 0, 1, 0.0f));
    EXPECT_NEAR(turn.GetHalfwayDirection().x, 0.70710677f, 1e-6f);
    turn.Advance(true, 1.5);  // s = 0.5 gives f = 0.5
    EXPECT_NEAR(turn.GetDirection().x, 0.70710677f, 1e-6f);
    EXPECT_NEAR(turn.GetDirection().z, 0.70710677f, 1e-6f);

    // Exact opposites: the halfway vector is zero; start direction, then zero, then the target.
    SpeedTreeWind back;
    MakeTreeWindParameters(back);
    back.Advance(true, 0.0);
    back.SetTarget(Vector4f(-1, 0, 0, 0.0f));
    EXPECT_EQ(back.GetHalfwayDirection(), Vector3f::zero);
    back.Advance(true, 1.0);
    EXPECT_EQ(back.GetDirection(), Vector3f(1, 0, 0));
    back.Advance(true, 2.0);
    EXPECT_EQ(back.GetDirection(), Vector3f::zero);
    back.Advance(true, 3.0);
    EXPECT_EQ(back.GetDirection(), Vector3f(-1, 0, 0));
}

TEST(SpeedTreeWind, ZeroResponseTimesKeepTheStrengthAndSnapTheDirection)
{
    SpeedTreeWind wind;
    MakeTreeWindParameters(wind);
    wind.GetParameters().strengthResponse = 0.0f;
    wind.GetParameters().directionResponse = 0.0f;
    wind.Advance(true, 1.0);
    wind.SetTarget(Vector4f(0, -1, 0, 0.8f));
    wind.Advance(true, 2.0);
    EXPECT_EQ(wind.GetDirection(), Vector3f(0, -1, 0));
    EXPECT_EQ(wind.GetBaseStrength(), 0.0f);  // the strength captured when the target was set
}

TEST(SpeedTreeWind, CurveSamplingAtTheEnds)
{
    float curve[10];
    FillTreeWindCurve(curve, 0.0f);
    EXPECT_EQ(SpeedTreeWind::SampleCurve(curve, 1.0f), 9.0f);
    EXPECT_EQ(SpeedTreeWind::SampleCurve(curve, 0.5f), 4.5f);
    EXPECT_EQ(SpeedTreeWind::SampleCurve(curve, 0.0f), 0.0f);
    EXPECT_EQ(SpeedTreeWind::SampleCurve(curve, 5.0f), 9.0f);
    EXPECT_EQ(SpeedTreeWind::SampleCurve(curve, -3.0f), 0.0f);
    EXPECT_EQ(SpeedTreeWind::SampleCurve(curve, std::nanf("")), 0.0f);
}

TEST(SpeedTreeWind, GustsRiseHoldAndFallWithinTheirBounds)
{
    SpeedTreeWind wind;
    MakeTreeWindParameters(wind);
    SpeedTreeWind::Parameters& p = wind.GetParameters();
    p.gustFrequency = 1e6f;  // a gust starts at the first chance
    p.gustStrengthMin = 0.4f;
    p.gustStrengthMax = 0.6f;
    p.gustDurationMin = 1.0f;
    p.gustDurationMax = 2.0f;
    p.gustRiseScalar = 1.0f;
    p.gustFallScalar = 1.0f;

    // Disabled: the gust strength stays at its last value.
    wind.Advance(true, 0.0);
    wind.Advance(true, 0.5);
    EXPECT_EQ(wind.GetGustStrength(), 0.0f);

    wind.SetGustingEnabled(true);
    wind.Advance(true, 1.0);
    ASSERT_GT(wind.GetGustRiseEnd(), 1.0);
    EXPECT_GE(wind.GetGustFallStart(), wind.GetGustRiseEnd() + 1.0);
    EXPECT_LE(wind.GetGustFallStart(), wind.GetGustRiseEnd() + 2.0);
    EXPECT_GT(wind.GetGustEnd(), wind.GetGustFallStart());
    EXPECT_GE(wind.GetGustTarget(), 0.4);
    EXPECT_LE(wind.GetGustTarget(), 0.6);

    // Halfway up the rise the gust is halfway to its target; after the end it is 0.
    const double riseMid = 1.0 + (wind.GetGustRiseEnd() - 1.0) * 0.5;
    wind.GetParameters().gustFrequency = 0.0f;
    wind.Advance(true, riseMid);
    EXPECT_NEAR(wind.GetGustStrength(), 0.5 * wind.GetGustTarget(), 1e-6);
    wind.Advance(true, wind.GetGustEnd() + 1.0);
    EXPECT_EQ(wind.GetGustStrength(), 0.0f);
    const float e = wind.GetOutputVector(SpeedTreeWind::kWindVector).w;
    EXPECT_GE(e, 0.0f);
    EXPECT_LE(e, 1.0f);
}

TEST(SpeedTreeWindManager, StepsFlaggedWindsAndMovesOnlyTheClockOfOthers)
{
    SpeedTreeWindManager manager;
    FakeTreeWindService service;
    ScopedTreeWindService install(&service);
    service.directional = Vector3f(0, 0, 3);

    SpeedTreeWind shared;
    MakeTreeWindParameters(shared);
    const size_t index = manager.AddSharedWind(&shared);
    manager.SetSharedWindNeedsUpdate(index);
    manager.Update(1.0f);
    EXPECT_EQ(shared.GetTargetDirection(), Vector3f(0, 0, 1));
    EXPECT_EQ(shared.GetTargetStrength(), 3.0f);
    EXPECT_EQ(manager.GetLastUpdateTime(), 1.0f);

    // Not flagged for several frames: the phases stay, and the next step is one frame long.
    const float phase = shared.GetPhase(0);
    manager.Update(2.0f);
    manager.Update(3.0f);
    EXPECT_EQ(shared.GetPhase(0), phase);
    EXPECT_EQ(shared.GetLastTime(), 3.0);
    manager.SetSharedWindNeedsUpdate(index);
    manager.Update(3.5f);
    EXPECT_FLOAT_EQ(shared.GetPhase(0) - phase, 0.5f * (1.0f + 9.0f));  // E = 1 after the clamp

    // No wind: the target direction stays, the strength goes to 0.
    service.directional = Vector3f(0, 0, 1e-7f);
    manager.SetSharedWindNeedsUpdate(index);
    manager.Update(4.0f);
    EXPECT_EQ(shared.GetTargetDirection(), Vector3f(0, 0, 1));
    EXPECT_EQ(shared.GetTargetStrength(), 0.0f);
    manager.RemoveSharedWind(&shared);
    EXPECT_EQ(manager.GetSharedWindCount(), 0u);
}

TEST(SpeedTreeWindManager, LocalWindsAddTheSphericalZonesOfTheirBox)
{
    SpeedTreeWindManager manager;
    FakeTreeWindService service;
    ScopedTreeWindService install(&service);
    service.directional = Vector3f(1, 0, 0);
    service.spherical = Vector3f(0, 1, 0);

    SpeedTreeWindManager::LocalWind* local = manager.CreateLocalWind(AABB(Vector3f(5, 0, 0), Vector3f(1, 2, 1)));
    ASSERT_NE(local, nullptr);
    MakeTreeWindParameters(local->wind);
    local->needsUpdate = true;
    manager.Update(1.0f);
    EXPECT_FALSE(local->needsUpdate);
    EXPECT_EQ(service.lastBox, AABB(Vector3f(5, 0, 0), Vector3f(1, 2, 1)));
    EXPECT_NEAR(local->wind.GetTargetDirection().x, 0.70710677f, 1e-6f);
    EXPECT_NEAR(local->wind.GetTargetDirection().y, 0.70710677f, 1e-6f);
    EXPECT_FLOAT_EQ(local->wind.GetTargetStrength(), std::sqrt(2.0f));

    // The directional wind is keyed by the last update's time: asked again once after each update.
    const int calls = service.directionalCalls;
    EXPECT_EQ(manager.GetGlobalWind(), Vector3f(1, 0, 0));
    EXPECT_EQ(service.directionalCalls, calls + 1);
    manager.Update(2.0f);
    EXPECT_EQ(service.directionalCalls, calls + 1);
    manager.Update(3.0f);
    EXPECT_EQ(service.directionalCalls, calls + 2);
    manager.DestroyLocalWind(local);
    EXPECT_EQ(manager.GetLocalWindCount(), 0u);
    // Records it does not hold and indices past the end are ignored.
    SpeedTreeWindManager::LocalWind stranger;
    manager.DestroyLocalWind(&stranger);
    manager.DestroyLocalWind(nullptr);
    manager.SetSharedWindNeedsUpdate(99);

    // Without a service every wind is zero.
    SetWindModule(nullptr);
    SpeedTreeWindManager alone;
    EXPECT_EQ(alone.GetGlobalWind(), Vector3f::zero);
}

TEST(SpeedTreeWindManager, StartsWithTheEngineAndClearsEverythingAtShutdown)
{
    ASSERT_NE(GetSpeedTreeWindManager(), nullptr);
    ASSERT_NE(GetSpeedTreeLocalWindPool(), nullptr);
    EXPECT_STREQ(GetSpeedTreeLocalWindPool()->GetName(), "SpeedTreeLocalWind");
    EXPECT_EQ(PlayerLoopCallback(GetPlayerLoopCallbacks().slots[PlayerLoopCallbacks::kPreUpdateWindUpdate]),
        PlayerLoopCallback(&SpeedTreeWindUpdate));
    EXPECT_NE(GetSpeedTreeWindSheetHash(false), 0u);
    EXPECT_NE(GetSpeedTreeWindSheetHash(false), GetSpeedTreeWindSheetHash(true));

    // The sheet gets room for all its properties at once, whatever room it had before.
    ShaderPropertySheet sheet;
    sheet.ReserveProperties(3);
    BuildWindPropertySheet(sheet, true);
    EXPECT_EQ(sheet.GetPropertyCount(), 4);
    EXPECT_EQ(sheet.GetPropertyCapacity(), 4u);
    sheet.ReserveProperties(5);
    BuildWindPropertySheet(sheet, false);
    EXPECT_EQ(sheet.GetPropertyCount(), 16);
    EXPECT_EQ(sheet.GetPropertyCapacity(), 16u);
    EXPECT_EQ(GetSpeedTreeWindPropertyIDs()[SpeedTreeWind::kWindFrondRipple],
        PropertyIdFromName("_ST_WindFrondRipple"));

    CleanupSpeedTreeWindManager();
    EXPECT_EQ(GetSpeedTreeWindManager(), nullptr);
    EXPECT_EQ(GetSpeedTreeLocalWindPool(), nullptr);
    EXPECT_EQ(PlayerLoopCallback(GetPlayerLoopCallbacks().slots[PlayerLoopCallbacks::kPreUpdateWindUpdate]),
        PlayerLoopCallback(nullptr));
    SpeedTreeWindUpdate();  // nothing to step
    InitializeSpeedTreeWindManager();
    EXPECT_NE(GetSpeedTreeWindManager(), nullptr);
}
