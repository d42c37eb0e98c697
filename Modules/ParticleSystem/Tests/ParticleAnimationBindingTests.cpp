// Animation bindings of particle settings: every property path resolves by its CRC-32 to its own
// field with the value type it is animated as, and writes obey each setting's limits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemAnimationBinding.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Utilities/CRC32.h"

namespace
{
    // One expected binding: a property path and the value type it must report. The row's position
    // matters too, because EveryPathBindsToItsOwnField derives the value it writes from the row
    // index.
    struct PathRow
    {
        // Spelled exactly as an animation clip would name it, since the lookup key is a checksum
        // of these characters and a change of case gives another key.
        const char* path;
        // True when the path must bind as the bool type, false when it must bind as the float
        // type. Whole-number settings such as cycleCount, and the 0-or-1 collidesWithDynamic, are
        // false here because they are still bound as floats.
        bool flag;
    };

    // The full list of animatable paths, grouped by module rather than sorted by key. Its length
    // must equal the binding's own entry count, so a path added to or removed from the binding
    // needs the same change here. Inserting a row shifts the index of the rows after it and with
    // it the values they are tested with, which is harmless as long as those values stay inside
    // each setting's limits.
    const PathRow kPaths[] = {
        {"ClampVelocityModule.enabled", true},
        {"ClampVelocityModule.x.scalar", false},
        {"ClampVelocityModule.x.minScalar", false},
        {"ClampVelocityModule.y.scalar", false},
        {"ClampVelocityModule.y.minScalar", false},
        {"ClampVelocityModule.z.scalar", false},
        {"ClampVelocityModule.z.minScalar", false},
        {"ClampVelocityModule.magnitude.scalar", false},
        {"ClampVelocityModule.magnitude.minScalar", false},
        {"ClampVelocityModule.dampen", false},
        {"ClampVelocityModule.drag.scalar", false},
        {"ClampVelocityModule.drag.minScalar", false},
        {"CollisionModule.enabled", true},
        {"CollisionModule.m_Dampen.scalar", false},
        {"CollisionModule.m_Dampen.minScalar", false},
        {"CollisionModule.m_Bounce.scalar", false},
        {"CollisionModule.m_Bounce.minScalar", false},
        {"CollisionModule.m_EnergyLossOnCollision.scalar", false},
        {"CollisionModule.m_EnergyLossOnCollision.minScalar", false},
        {"CollisionModule.minKillSpeed", false},
        {"CollisionModule.maxKillSpeed", false},
        {"CollisionModule.collidesWithDynamic", false},
        {"CollisionModule.radiusScale", false},
        {"CollisionModule.colliderForce", false},
        {"ColorBySpeedModule.enabled", true},
        {"ColorBySpeedModule.gradient.minColor.r", false},
        {"ColorBySpeedModule.gradient.minColor.g", false},
        {"ColorBySpeedModule.gradient.minColor.b", false},
        {"ColorBySpeedModule.gradient.minColor.a", false},
        {"ColorBySpeedModule.gradient.maxColor.r", false},
        {"ColorBySpeedModule.gradient.maxColor.g", false},
        {"ColorBySpeedModule.gradient.maxColor.b", false},
        {"ColorBySpeedModule.gradient.maxColor.a", false},
        {"ColorBySpeedModule.range.x", false},
        {"ColorBySpeedModule.range.y", false},
        {"ColorModule.enabled", true},
        {"ColorModule.gradient.minColor.r", false},
        {"ColorModule.gradient.minColor.g", false},
        {"ColorModule.gradient.minColor.b", false},
        {"ColorModule.gradient.minColor.a", false},
        {"ColorModule.gradient.maxColor.r", false},
        {"ColorModule.gradient.maxColor.g", false},
        {"ColorModule.gradient.maxColor.b", false},
        {"ColorModule.gradient.maxColor.a", false},
        {"CustomDataModule.enabled", true},
        {"CustomDataModule.vector0_0.scalar", false},
        {"CustomDataModule.vector0_0.minScalar", false},
        {"CustomDataModule.vector0_1.scalar", false},
        {"CustomDataModule.vector0_1.minScalar", false},
        {"CustomDataModule.vector0_2.scalar", false},
        {"CustomDataModule.vector0_2.minScalar", false},
        {"CustomDataModule.vector0_3.scalar", false},
        {"CustomDataModule.vector0_3.minScalar", false},
        {"CustomDataModule.vector1_0.scalar", false},
        {"CustomDataModule.vector1_0.minScalar", false},
        {"CustomDataModule.vector1_1.scalar", false},
        {"CustomDataModule.vector1_1.minScalar", false},
        {"CustomDataModule.vector1_2.scalar", false},
        {"CustomDataModule.vector1_2.minScalar", false},
        {"CustomDataModule.vector1_3.scalar", false},
        {"CustomDataModule.vector1_3.minScalar", false},
        {"CustomDataModule.color0.minColor.r", false},
        {"CustomDataModule.color0.minColor.g", false},
        {"CustomDataModule.color0.minColor.b", false},
        {"CustomDataModule.color0.minColor.a", false},
        {"CustomDataModule.color0.maxColor.r", false},
        {"CustomDataModule.color0.maxColor.g", false},
        {"CustomDataModule.color0.maxColor.b", false},
        {"CustomDataModule.color0.maxColor.a", false},
        {"CustomDataModule.color1.minColor.r", false},
        {"CustomDataModule.color1.minColor.g", false},
        {"CustomDataModule.color1.minColor.b", false},
        {"CustomDataModule.color1.minColor.a", false},
        {"CustomDataModule.color1.maxColor.r", false},
        {"CustomDataModule.color1.maxColor.g", false},
        {"CustomDataModule.color1.maxColor.b", false},
        {"CustomDataModule.color1.maxColor.a", false},
        {"ExternalForcesModule.enabled", true},
        {"ExternalForcesModule.multiplierCurve.scalar", false},
        {"ExternalForcesModule.multiplierCurve.minScalar", false},
        {"EmissionModule.enabled", true},
        {"EmissionModule.rateOverTime.scalar", false},
        {"EmissionModule.rateOverTime.minScalar", false},
        {"EmissionModule.rateOverDistance.scalar", false},
        {"EmissionModule.rateOverDistance.minScalar", false},
        {"EmissionModule.m_Bursts.Array.data[0].countCurve.scalar", false},
        {"EmissionModule.m_Bursts.Array.data[0].countCurve.minScalar", false},
        {"EmissionModule.m_Bursts.Array.data[1].countCurve.scalar", false},
        {"EmissionModule.m_Bursts.Array.data[1].countCurve.minScalar", false},
        {"EmissionModule.m_Bursts.Array.data[2].countCurve.scalar", false},
        {"EmissionModule.m_Bursts.Array.data[2].countCurve.minScalar", false},
        {"EmissionModule.m_Bursts.Array.data[3].countCurve.scalar", false},
        {"EmissionModule.m_Bursts.Array.data[3].countCurve.minScalar", false},
        {"EmissionModule.m_Bursts.Array.data[4].countCurve.scalar", false},
        {"EmissionModule.m_Bursts.Array.data[4].countCurve.minScalar", false},
        {"EmissionModule.m_Bursts.Array.data[5].countCurve.scalar", false},
        {"EmissionModule.m_Bursts.Array.data[5].countCurve.minScalar", false},
        {"EmissionModule.m_Bursts.Array.data[6].countCurve.scalar", false},
        {"EmissionModule.m_Bursts.Array.data[6].countCurve.minScalar", false},
        {"EmissionModule.m_Bursts.Array.data[7].countCurve.scalar", false},
        {"EmissionModule.m_Bursts.Array.data[7].countCurve.minScalar", false},
        {"EmissionModule.m_Bursts.Array.data[0].time", false},
        {"EmissionModule.m_Bursts.Array.data[1].time", false},
        {"EmissionModule.m_Bursts.Array.data[2].time", false},
        {"EmissionModule.m_Bursts.Array.data[3].time", false},
        {"EmissionModule.m_Bursts.Array.data[4].time", false},
        {"EmissionModule.m_Bursts.Array.data[5].time", false},
        {"EmissionModule.m_Bursts.Array.data[6].time", false},
        {"EmissionModule.m_Bursts.Array.data[7].time", false},
        {"EmissionModule.m_Bursts.Array.data[0].cycleCount", false},
        {"EmissionModule.m_Bursts.Array.data[1].cycleCount", false},
        {"EmissionModule.m_Bursts.Array.data[2].cycleCount", false},
        {"EmissionModule.m_Bursts.Array.data[3].cycleCount", false},
        {"EmissionModule.m_Bursts.Array.data[4].cycleCount", false},
        {"EmissionModule.m_Bursts.Array.data[5].cycleCount", false},
        {"EmissionModule.m_Bursts.Array.data[6].cycleCount", false},
        {"EmissionModule.m_Bursts.Array.data[7].cycleCount", false},
        {"EmissionModule.m_Bursts.Array.data[0].repeatInterval", false},
        {"EmissionModule.m_Bursts.Array.data[1].repeatInterval", false},
        {"EmissionModule.m_Bursts.Array.data[2].repeatInterval", false},
        {"EmissionModule.m_Bursts.Array.data[3].repeatInterval", false},
        {"EmissionModule.m_Bursts.Array.data[4].repeatInterval", false},
        {"EmissionModule.m_Bursts.Array.data[5].repeatInterval", false},
        {"EmissionModule.m_Bursts.Array.data[6].repeatInterval", false},
        {"EmissionModule.m_Bursts.Array.data[7].repeatInterval", false},
        {"EmissionModule.m_Bursts.Array.data[0].probability", false},
        {"EmissionModule.m_Bursts.Array.data[1].probability", false},
        {"EmissionModule.m_Bursts.Array.data[2].probability", false},
        {"EmissionModule.m_Bursts.Array.data[3].probability", false},
        {"EmissionModule.m_Bursts.Array.data[4].probability", false},
        {"EmissionModule.m_Bursts.Array.data[5].probability", false},
        {"EmissionModule.m_Bursts.Array.data[6].probability", false},
        {"EmissionModule.m_Bursts.Array.data[7].probability", false},
        {"EmissionModule.m_BurstCount", false},
        {"ForceModule.enabled", true},
        {"ForceModule.x.scalar", false},
        {"ForceModule.x.minScalar", false},
        {"ForceModule.y.scalar", false},
        {"ForceModule.y.minScalar", false},
        {"ForceModule.z.scalar", false},
        {"ForceModule.z.minScalar", false},
        {"ForceModule.randomizePerFrame", true},
        {"InheritVelocityModule.enabled", true},
        {"InheritVelocityModule.m_Curve.scalar", false},
        {"InheritVelocityModule.m_Curve.minScalar", false},
        {"looping", true},
        {"simulationSpeed", false},
        {"startDelay", false},
        {"InitialModule.startLifetime.scalar", false},
        {"InitialModule.startLifetime.minScalar", false},
        {"InitialModule.startSpeed.scalar", false},
        {"InitialModule.startSpeed.minScalar", false},
        {"InitialModule.startSize.scalar", false},
        {"InitialModule.startSize.minScalar", false},
        {"InitialModule.startSizeY.scalar", false},
        {"InitialModule.startSizeY.minScalar", false},
        {"InitialModule.startSizeZ.scalar", false},
        {"InitialModule.startSizeZ.minScalar", false},
        {"InitialModule.startRotationX.scalar", false},
        {"InitialModule.startRotationX.minScalar", false},
        {"InitialModule.startRotationY.scalar", false},
        {"InitialModule.startRotationY.minScalar", false},
        {"InitialModule.startRotation.scalar", false},
        {"InitialModule.startRotation.minScalar", false},
        {"InitialModule.startColor.minColor.r", false},
        {"InitialModule.startColor.minColor.g", false},
        {"InitialModule.startColor.minColor.b", false},
        {"InitialModule.startColor.minColor.a", false},
        {"InitialModule.startColor.maxColor.r", false},
        {"InitialModule.startColor.maxColor.g", false},
        {"InitialModule.startColor.maxColor.b", false},
        {"InitialModule.startColor.maxColor.a", false},
        {"InitialModule.randomizeRotationDirection", false},
        {"InitialModule.gravityModifier.scalar", false},
        {"InitialModule.gravityModifier.minScalar", false},
        {"LightsModule.enabled", true},
        {"LightsModule.ratio", false},
        {"LightsModule.randomDistribution", true},
        {"LightsModule.useParticleColor", true},
        {"LightsModule.sizeAffectsRange", true},
        {"LightsModule.alphaAffectsIntensity", true},
        {"LightsModule.rangeCurve.scalar", false},
        {"LightsModule.rangeCurve.minScalar", false},
        {"LightsModule.intensityCurve.scalar", false},
        {"LightsModule.intensityCurve.minScalar", false},
        {"NoiseModule.enabled", true},
        {"NoiseModule.strength.scalar", false},
        {"NoiseModule.strength.minScalar", false},
        {"NoiseModule.strengthY.scalar", false},
        {"NoiseModule.strengthY.minScalar", false},
        {"NoiseModule.strengthZ.scalar", false},
        {"NoiseModule.strengthZ.minScalar", false},
        {"NoiseModule.frequency", false},
        {"NoiseModule.damping", true},
        {"NoiseModule.octaveMultiplier", false},
        {"NoiseModule.octaveScale", false},
        {"NoiseModule.scrollSpeed.scalar", false},
        {"NoiseModule.scrollSpeed.minScalar", false},
        {"NoiseModule.remap.scalar", false},
        {"NoiseModule.remap.minScalar", false},
        {"NoiseModule.remapY.scalar", false},
        {"NoiseModule.remapY.minScalar", false},
        {"NoiseModule.remapZ.scalar", false},
        {"NoiseModule.remapZ.minScalar", false},
        {"NoiseModule.positionAmount.scalar", false},
        {"NoiseModule.positionAmount.minScalar", false},
        {"NoiseModule.rotationAmount.scalar", false},
        {"NoiseModule.rotationAmount.minScalar", false},
        {"NoiseModule.sizeAmount.scalar", false},
        {"NoiseModule.sizeAmount.minScalar", false},
        {"RotationBySpeedModule.enabled", true},
        {"RotationBySpeedModule.x.scalar", false},
        {"RotationBySpeedModule.x.minScalar", false},
        {"RotationBySpeedModule.y.scalar", false},
        {"RotationBySpeedModule.y.minScalar", false},
        {"RotationBySpeedModule.curve.scalar", false},
        {"RotationBySpeedModule.curve.minScalar", false},
        {"RotationBySpeedModule.range.x", false},
        {"RotationBySpeedModule.range.y", false},
        {"RotationModule.enabled", true},
        {"RotationModule.x.scalar", false},
        {"RotationModule.x.minScalar", false},
        {"RotationModule.y.scalar", false},
        {"RotationModule.y.minScalar", false},
        {"RotationModule.curve.scalar", false},
        {"RotationModule.curve.minScalar", false},
        {"ShapeModule.enabled", true},
        {"ShapeModule.radius.value", false},
        {"ShapeModule.radius.spread", false},
        {"ShapeModule.radius.speed.scalar", false},
        {"ShapeModule.radius.speed.minScalar", false},
        {"ShapeModule.radiusThickness", false},
        {"ShapeModule.angle", false},
        {"ShapeModule.length", false},
        {"ShapeModule.boxThickness.x", false},
        {"ShapeModule.boxThickness.y", false},
        {"ShapeModule.boxThickness.z", false},
        {"ShapeModule.arc.value", false},
        {"ShapeModule.arc.spread", false},
        {"ShapeModule.arc.speed.scalar", false},
        {"ShapeModule.arc.speed.minScalar", false},
        {"ShapeModule.m_MeshMaterialIndex", false},
        {"ShapeModule.m_MeshNormalOffset", false},
        {"ShapeModule.m_MeshSpawn.value", false},
        {"ShapeModule.m_MeshSpawn.spread", false},
        {"ShapeModule.m_MeshSpawn.speed.scalar", false},
        {"ShapeModule.m_MeshSpawn.speed.minScalar", false},
        {"ShapeModule.alignToDirection", true},
        {"ShapeModule.randomDirectionAmount", false},
        {"ShapeModule.sphericalDirectionAmount", false},
        {"ShapeModule.randomPositionAmount", false},
        {"ShapeModule.m_UseMeshMaterialIndex", true},
        {"ShapeModule.m_UseMeshColors", true},
        {"ShapeModule.m_Position.x", false},
        {"ShapeModule.m_Position.y", false},
        {"ShapeModule.m_Position.z", false},
        {"ShapeModule.m_Rotation.x", false},
        {"ShapeModule.m_Rotation.y", false},
        {"ShapeModule.m_Rotation.z", false},
        {"ShapeModule.m_Scale.x", false},
        {"ShapeModule.m_Scale.y", false},
        {"ShapeModule.m_Scale.z", false},
        {"ShapeModule.m_TextureClipThreshold", false},
        {"SizeBySpeedModule.enabled", true},
        {"SizeBySpeedModule.curve.scalar", false},
        {"SizeBySpeedModule.curve.minScalar", false},
        {"SizeBySpeedModule.y.scalar", false},
        {"SizeBySpeedModule.y.minScalar", false},
        {"SizeBySpeedModule.z.scalar", false},
        {"SizeBySpeedModule.z.minScalar", false},
        {"SizeBySpeedModule.range.x", false},
        {"SizeBySpeedModule.range.y", false},
        {"SizeModule.enabled", true},
        {"SizeModule.curve.scalar", false},
        {"SizeModule.curve.minScalar", false},
        {"SizeModule.y.scalar", false},
        {"SizeModule.y.minScalar", false},
        {"SizeModule.z.scalar", false},
        {"SizeModule.z.minScalar", false},
        {"TrailModule.enabled", true},
        {"TrailModule.ratio", false},
        {"TrailModule.lifetime.scalar", false},
        {"TrailModule.lifetime.minScalar", false},
        {"TrailModule.minVertexDistance", false},
        {"TrailModule.dieWithParticles", true},
        {"TrailModule.sizeAffectsWidth", true},
        {"TrailModule.sizeAffectsLifetime", true},
        {"TrailModule.inheritParticleColor", true},
        {"TrailModule.colorOverLifetime.minColor.r", false},
        {"TrailModule.colorOverLifetime.minColor.g", false},
        {"TrailModule.colorOverLifetime.minColor.b", false},
        {"TrailModule.colorOverLifetime.minColor.a", false},
        {"TrailModule.colorOverLifetime.maxColor.r", false},
        {"TrailModule.colorOverLifetime.maxColor.g", false},
        {"TrailModule.colorOverLifetime.maxColor.b", false},
        {"TrailModule.colorOverLifetime.maxColor.a", false},
        {"TrailModule.widthOverTrail.scalar", false},
        {"TrailModule.widthOverTrail.minScalar", false},
        {"TrailModule.colorOverTrail.minColor.r", false},
        {"TrailModule.colorOverTrail.minColor.g", false},
        {"TrailModule.colorOverTrail.minColor.b", false},
        {"TrailModule.colorOverTrail.minColor.a", false},
        {"TrailModule.colorOverTrail.maxColor.r", false},
        {"TrailModule.colorOverTrail.maxColor.g", false},
        {"TrailModule.colorOverTrail.maxColor.b", false},
        {"TrailModule.colorOverTrail.maxColor.a", false},
        {"TrailModule.shadowBias", false},
        {"TriggerModule.enabled", true},
        {"TriggerModule.radiusScale", false},
        {"UVModule.enabled", true},
        {"UVModule.frameOverTime.scalar", false},
        {"UVModule.frameOverTime.minScalar", false},
        {"UVModule.startFrame.scalar", false},
        {"UVModule.startFrame.minScalar", false},
        {"UVModule.fps", false},
        {"UVModule.speedRange.x", false},
        {"UVModule.speedRange.y", false},
        {"VelocityModule.enabled", true},
        {"VelocityModule.x.scalar", false},
        {"VelocityModule.x.minScalar", false},
        {"VelocityModule.y.scalar", false},
        {"VelocityModule.y.minScalar", false},
        {"VelocityModule.z.scalar", false},
        {"VelocityModule.z.minScalar", false},
        {"VelocityModule.orbitalX.scalar", false},
        {"VelocityModule.orbitalX.minScalar", false},
        {"VelocityModule.orbitalY.scalar", false},
        {"VelocityModule.orbitalY.minScalar", false},
        {"VelocityModule.orbitalZ.scalar", false},
        {"VelocityModule.orbitalZ.minScalar", false},
        {"VelocityModule.orbitalOffsetX.scalar", false},
        {"VelocityModule.orbitalOffsetX.minScalar", false},
        {"VelocityModule.orbitalOffsetY.scalar", false},
        {"VelocityModule.orbitalOffsetY.minScalar", false},
        {"VelocityModule.orbitalOffsetZ.scalar", false},
        {"VelocityModule.orbitalOffsetZ.minScalar", false},
        {"VelocityModule.radial.scalar", false},
        {"VelocityModule.radial.minScalar", false},
        {"VelocityModule.speedModifier.scalar", false},
        {"VelocityModule.speedModifier.minScalar", false},
    };

    // Tells which paths store a whole number, so that the round-trip test gives them a value that
    // survives truncation. Matching the tail covers all eight bursts at once:
    // "EmissionModule.m_Bursts.Array.data[3].cycleCount" ends in "cycleCount". The "m_" in the
    // last tail matters, as it keeps the bool path "ShapeModule.m_UseMeshMaterialIndex" from
    // matching.
    bool IsIntegerPath(const std::string& path)
    {
        auto endsWith = [&path](const char* tail) {
            const size_t n = std::strlen(tail);
            // The length test must come first. For "looping" (7 characters) against "cycleCount"
            // (10), the unsigned subtraction would wrap to a huge position and compare would throw
            // std::out_of_range.
            return path.size() >= n && path.compare(path.size() - n, n, tail) == 0;
        };
        return endsWith("cycleCount") || endsWith("m_BurstCount") || endsWith("m_MeshMaterialIndex");
    }

    // Gives each test a fresh game object with its own particle system, plus helpers that go the
    // whole way from a path to a value: resolve the path to a key, bind the key to a curve, then
    // read or write through the curve. GoogleTest builds a new fixture per test, so settings
    // written by one test are not seen by the next.
    class ParticleAnimationBindingTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // Comes before any object is created, and also makes the engine-wide binding that
            // EngineStartCreatesTheBinding looks for.
            Physics2DTests::EnsureEngineStarted();
            GameObject& go = CreateGameObject("animated", "Transform", nullptr);
            // The ID is kept instead of the pointer, so that TearDown can ask whether the object
            // still exists before it destroys it.
            m_Root = go.GetInstanceID();
            // The cast relies on the type passed in the same call: the component asked for is a
            // ParticleSystem, so the returned pointer refers to one.
            m_System = static_cast<ParticleSystem*>(AddComponent(go, TypeOf<ParticleSystem>()));
        }
        // Looks the object up by its ID and does nothing if it no longer resolves, so a test may
        // destroy the object itself. Destroying the root takes the particle system with it, which
        // is why m_System needs no cleanup of its own.
        void TearDown() override
        {
            if (GameObject* root = PPtr<GameObject>::FromInstanceID(m_Root))
                DestroyObjectHighLevel(root);
        }

        // Resolves and binds the path; the curve targets the test's system.
        bool Bind(const char* path, BoundCurve& curve, const ClassDescriptor** type = nullptr)
        {
            GenericBinding binding;
            // An unknown path stops here, before the curve or the type output is touched, so the
            // caller's values stay as they were.
            if (!m_Binding.ResolvePath(core::string(path), false, binding))
                return false;
            // ReadFloat and WriteFloat receive only the curve, so it has to carry the object as
            // well as the property index.
            curve.targetObject = m_System;
            // Fills in the curve's property index and returns the value type. A null type means
            // that the binding was refused.
            const ClassDescriptor* bound = m_Binding.BindProperty(*m_System, binding, curve.propertyIndex);
            // The type is passed on even when it is null, so a caller that asks for it can tell a
            // refused binding from a path that did not resolve.
            if (type)
                *type = bound;
            return bound != nullptr;
        }
        // Binds the path afresh on every call, so no curve has to be kept between a write and a
        // later read.
        void Write(const char* path, float value)
        {
            BoundCurve curve;
            // A failed ASSERT returns from this helper only. The write is skipped and the failure
            // is recorded, but the calling test carries on with its next statement.
            ASSERT_TRUE(Bind(path, curve)) << path;
            m_Binding.WriteFloat(curve, value);
        }
        // Returns the stored value after the setting's limits were applied, which may differ from
        // the value last passed to Write.
        float Read(const char* path)
        {
            BoundCurve curve;
            // EXPECT is used because GoogleTest's ASSERT macros return without a value, and so
            // compile only in functions that return void.
            EXPECT_TRUE(Bind(path, curve)) << path;
            return m_Binding.ReadFloat(curve);
        }

        // The fixture's own instance, used in place of the one the engine creates at start. It is
        // ready as soon as it is constructed; no test registers paths with it.
        ParticleSystemPropertyBinding m_Binding;
        // Belongs to the game object behind m_Root and is valid only between SetUp and TearDown.
        ParticleSystem* m_System = nullptr;
        // Instance ID of the game object that owns m_System; 0 until SetUp has run.
        int32_t m_Root = 0;
    };
}

TEST_F(ParticleAnimationBindingTest, EngineStartCreatesTheBinding)
{
    // Asks for the engine's shared instance, not m_Binding, so this checks that SetUp's engine
    // start really created one.
    EXPECT_NE(nullptr, GetParticleSystemPropertyBinding());
    // Pins the constant to its number, so that a change to it fails here.
    EXPECT_EQ(27, kParticleSystemBindingType);
}

// Checks the lookup table itself: it has as many entries as kPaths has rows, its keys rise
// strictly in signed order, and its checksum matches known values. A search by key can depend on
// the order, and two paths with the same key could not be told apart.
TEST_F(ParticleAnimationBindingTest, KeysAreTheStandardCrcOfThePathsSortedAndDistinct)
{
    const std::vector<ParticleSystemPropertyBinding::Entry>& entries = m_Binding.GetEntries();
    // Must hold before the loops are worth running. Together with the round-trip test, where each
    // row of kPaths has to bind, equal counts show that the binding has no path that the list
    // lacks.
    ASSERT_EQ(std::size(kPaths), entries.size());
    std::set<uint32_t> keys;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        keys.insert(entries[i].key);
        if (i > 0)
        {
            // The keys are compared as signed numbers, so those with the top bit set come first:
            // 0xFFFFFFFF counts as -1 and sorts before 0x372B461D. An unsigned comparison would
            // put it last and reject a correctly sorted table. The strict "less than" also rules
            // out equal neighbours.
            EXPECT_LT(int32_t(entries[i - 1].key), int32_t(entries[i].key));
        }
    }
    // The set drops repeated keys, so its size falls below the entry count if any key occurs
    // twice, wherever the two stand in the table.
    EXPECT_EQ(entries.size(), keys.size());
    // Values of the zlib checksum.
    GenericBinding binding;
    // The returned flag is ignored here because only the stored key matters.
    m_Binding.ResolvePath(core::string("looping"), false, binding);
    // A literal is used instead of a call to ComputeCRC32. If the function and the table both
    // changed to another checksum they would still agree with each other, but not with this
    // number.
    EXPECT_EQ(0x372B461Du, binding.attribute);
    m_Binding.ResolvePath(core::string("SizeModule.curve.scalar"), false, binding);
    EXPECT_EQ(0x7CF1BE61u, binding.attribute);
}

// Every path binds with its value type and reaches a field of its own: each is written with a
// distinct value first, then all are read back.
TEST_F(ParticleAnimationBindingTest, EveryPathBindsToItsOwnField)
{
    // The expected types are looked up by persistent ID and checked for null first, so the
    // comparisons below are made against real type descriptors.
    const ClassDescriptor* boolType = FindTypeByPersistentTypeID(100001);
    const ClassDescriptor* floatType = FindTypeByPersistentTypeID(100002);
    ASSERT_NE(nullptr, boolType);
    ASSERT_NE(nullptr, floatType);
    const size_t n = std::size(kPaths);
    // Remembers what each row was given, since reading starts only after the last write.
    std::vector<float> written(n);
    for (size_t i = 0; i < n; ++i)
    {
        const std::string path = kPaths[i].path;
        BoundCurve curve;
        const ClassDescriptor* type = nullptr;
        // This ASSERT stands in the test body itself, so a path that fails to bind ends the test
        // instead of leaving a gap in the written values.
        ASSERT_TRUE(Bind(kPaths[i].path, curve, &type)) << path;
        // Only flagged rows expect the bool type. Counts and indices are expected as floats, just
        // like ordinary scalars.
        EXPECT_EQ(kPaths[i].flag ? boolType : floatType, type) << path;
        // The property index is the path's checksum reinterpreted as a signed number, not a
        // position in a table. "looping" has the key 0x372B461D and so the index 925582877; a key
        // with its top bit set gives a negative index. The length leaves out the terminating zero,
        // which must not enter the checksum.
        EXPECT_EQ(int32_t(ComputeCRC32(path.data(), path.size())), curve.propertyIndex) << path;
        // Spreads the values evenly from 0.1 for row 0 to just under 0.9 for the last row, so that
        // each plain float gets its own. The span keeps clear of limits such as 0.0001 at the
        // bottom and 0.9999 or 1 at the top; a clamped value would not read back as written.
        float value = 0.1f + 0.8f * float(i) / float(n);
        // Settings that hold only on or off get 0 or 1 by turns: row 12,
        // "CollisionModule.enabled", gets 0 and row 21, "CollisionModule.collidesWithDynamic",
        // gets 1. The latter has to be named because its flag is false. Whole-number settings get
        // 0 to 7, which stays below the burst limit of 8 and gives the eight consecutive
        // cycleCount rows eight different values. The octave scale has a lower limit of 1, so its
        // fraction is moved up by 1.
        if (kPaths[i].flag || path == "CollisionModule.collidesWithDynamic")
            value = float(i % 2);
        else if (IsIntegerPath(path))
            value = float(i % 8);
        else if (path == "NoiseModule.octaveScale")
            value += 1.0f;
        // Stored after all the adjustments above, so the later comparison uses the value really
        // sent.
        written[i] = value;
        // A write can also clamp the other scalar of the same curve. As every value chosen here is
        // within its limits, that leaves a neighbour written earlier unchanged.
        m_Binding.WriteFloat(curve, value);
    }
    // Reading waits until everything is written. If two paths led to the same field, the later
    // write would have replaced the earlier value and the first path would read back the wrong
    // number; reading straight after each write would hide that.
    for (size_t i = 0; i < n; ++i)
        EXPECT_FLOAT_EQ(written[i], Read(kPaths[i].path)) << kPaths[i].path;
}

// Checks the limits and conversions applied on the way in: first a table of single writes, each
// read back, then cases where one write also affects a neighbouring field or a value derived from
// the setting.
TEST_F(ParticleAnimationBindingTest, WritesFollowEachSettingsRule)
{
    // A reference to the live settings, so the test can plant values without passing through the
    // binding's limits and can see fields that were not written themselves.
    ParticleSystemModuleSet& modules = m_System->GetModules();
    // One write and the value expected back from it.
    struct Case
    {
        const char* path;
        // Sent as it is, including negative, oversized and NaN input.
        float value;
        // Kept apart from the written path so that a row could observe a different setting; in
        // each row below the two are the same.
        const char* readPath;
        // The value after clamping, truncation or conversion to a flag.
        float expected;
    };
    // The two kinds of flag differ: "enabled" ignores tiny values of either sign (0.0005 gives 0,
    // -0.002 gives 1), while damping turns on for 0.0005 as well. Whole numbers drop their
    // fraction and are then limited, so a burst count of 2.9 becomes 2 and 12.7 becomes 8. NaN
    // becomes 0 for a flag or a count. A cycle count of 1e20 ends at 2147483520, the largest float
    // below 2^31, so that it still fits a signed 32-bit integer. Force has no lower limit at zero,
    // so -7 is kept.
    const Case cases[] = {
        {"SizeModule.enabled", 0.0005f, "SizeModule.enabled", 0.0f},
        {"SizeModule.enabled", -0.002f, "SizeModule.enabled", 1.0f},
        {"SizeModule.enabled", NAN, "SizeModule.enabled", 0.0f},
        {"NoiseModule.damping", 0.5f, "NoiseModule.damping", 1.0f},
        {"NoiseModule.damping", 0.0005f, "NoiseModule.damping", 1.0f},
        {"NoiseModule.damping", 0.0f, "NoiseModule.damping", 0.0f},
        {"CollisionModule.m_Bounce.scalar", 3.0f, "CollisionModule.m_Bounce.scalar", 2.0f},
        {"CollisionModule.m_Dampen.minScalar", -1.0f, "CollisionModule.m_Dampen.minScalar", 0.0f},
        {"CollisionModule.radiusScale", 0.0f, "CollisionModule.radiusScale", 0.0001f},
        {"EmissionModule.m_BurstCount", 12.7f, "EmissionModule.m_BurstCount", 8.0f},
        {"EmissionModule.m_BurstCount", 2.9f, "EmissionModule.m_BurstCount", 2.0f},
        {"EmissionModule.m_Bursts.Array.data[5].cycleCount", -3.5f, "EmissionModule.m_Bursts.Array.data[5].cycleCount",
            0.0f},
        {"EmissionModule.m_Bursts.Array.data[5].cycleCount", NAN, "EmissionModule.m_Bursts.Array.data[5].cycleCount",
            0.0f},
        {"EmissionModule.m_Bursts.Array.data[5].cycleCount", 1e20f, "EmissionModule.m_Bursts.Array.data[5].cycleCount",
            2147483520.0f},
        {"UVModule.startFrame.scalar", 1.0f, "UVModule.startFrame.scalar", 0.9999f},
        {"UVModule.fps", 0.0f, "UVModule.fps", 0.0001f},
        {"InitialModule.startRotation.scalar", 5000.0f, "InitialModule.startRotation.scalar", 1745.3292f},
        {"InitialModule.startLifetime.minScalar", -1.0f, "InitialModule.startLifetime.minScalar", 0.0001f},
        {"InitialModule.randomizeRotationDirection", 2.0f, "InitialModule.randomizeRotationDirection", 1.0f},
        {"simulationSpeed", 500.0f, "simulationSpeed", 100.0f},
        {"looping", 0.0f, "looping", 0.0f},
        {"TriggerModule.radiusScale", 0.0f, "TriggerModule.radiusScale", 0.0001f},
        {"LightsModule.ratio", 1.5f, "LightsModule.ratio", 1.0f},
        {"LightsModule.intensityCurve.minScalar", -3.0f, "LightsModule.intensityCurve.minScalar", 0.0f},
        {"ShapeModule.angle", 120.0f, "ShapeModule.angle", 90.0f},
        {"ShapeModule.m_MeshMaterialIndex", -2.0f, "ShapeModule.m_MeshMaterialIndex", 0.0f},
        {"TrailModule.ratio", -1.0f, "TrailModule.ratio", 0.0f},
        {"NoiseModule.octaveScale", 0.0f, "NoiseModule.octaveScale", 1.0f},
        {"ForceModule.x.scalar", -7.0f, "ForceModule.x.scalar", -7.0f},
    };
    for (const Case& c : cases)
    {
        // The rows run in order on one system, and some depend on what came before. The second
        // "enabled" row leaves the flag at 1, so the NaN row after it shows that NaN really writes
        // 0 and is not merely skipped.
        Write(c.path, c.value);
        // Compares with a tolerance of a few float steps, as limits such as 0.9999 and 1745.3292
        // have no exact binary form.
        EXPECT_FLOAT_EQ(c.expected, Read(c.readPath)) << c.path << " = " << c.value;
    }

    // A lower bound applies to both scalars of the curve; a range to both components.
    modules.clampVelocity.x.scalar = -4.0f;
    // Only minScalar is written, yet the -4 planted in scalar must rise to 0 too. Both ends of a
    // random range are thus kept valid, whichever of them is animated.
    Write("ClampVelocityModule.x.minScalar", -2.0f);
    EXPECT_EQ(0.0f, modules.clampVelocity.x.scalar);
    EXPECT_EQ(0.0f, modules.clampVelocity.x.minScalar);
    modules.uv.speedRange.y = -1.0f;
    // The same for a pair: writing -5 to x also lifts the -1 planted in y, so neither end of the
    // speed range is left below 0.
    Write("UVModule.speedRange.x", -5.0f);
    EXPECT_EQ(0.0f, modules.uv.speedRange.x);
    EXPECT_EQ(0.0f, modules.uv.speedRange.y);
    // Planted directly, so 3 and -1 get in although they lie outside the range of 0 to 1 that a
    // write enforces.
    modules.shape.boxThickness = Vector3f(3.0f, 0.5f, -1.0f);
    // Writing y limits the whole vector: x falls from 3 to 1, the new y from 2 to 1, and z rises
    // from -1 to 0. The old y of 0.5 is simply replaced.
    Write("ShapeModule.boxThickness.y", 2.0f);
    EXPECT_EQ(1.0f, modules.shape.boxThickness.x);
    EXPECT_EQ(1.0f, modules.shape.boxThickness.y);
    EXPECT_EQ(0.0f, modules.shape.boxThickness.z);
    modules.shape.meshMaterialIndex = 3;
    // Checks the read direction alone: an index set in the module directly, without a write
    // through the binding, comes back as the float 3.
    EXPECT_EQ(3.0f, Read("ShapeModule.m_MeshMaterialIndex"));

    // A curve's scalar write rebuilds its polynomial form.
    modules.size.curve.Reset(kMMCScalar, 1.0f);
    // The curve was just reset to a constant 1. If the write changed the scalar but left the form
    // used for evaluation as it was, Evaluate would still answer 1 instead of 0.25.
    Write("SizeModule.curve.scalar", 0.25f);
    EXPECT_FLOAT_EQ(0.25f, modules.size.curve.Evaluate(0.5f, 0.0f));

    // The start delay is the curve's scalar, and the pending delay is drawn from it again.
    Write("startDelay", 2.5f);
    // The setting itself, which has to hold the written delay unchanged.
    EXPECT_EQ(2.5f, m_System->GetReadOnlyState().startDelay.scalar);
    // The countdown in the running state is a separate value. Without the new draw it would keep
    // the delay from before the write, and the animated setting would have no effect on the
    // pending start.
    EXPECT_FLOAT_EQ(2.5f, m_System->GetState().startDelayRemaining);
}

// Covers the ways a binding can be refused or miss: an unknown path, a curve carrying an unknown
// key, a request for an object reference, and an index outside a class's table. In each of them
// nothing is written and a read answers 0.
TEST_F(ParticleAnimationBindingTest, UnknownPathsAndObjectReferencesStayUnbound)
{
    GenericBinding binding;
    // Paths are case-sensitive; the key is stored all the same.
    EXPECT_FALSE(m_Binding.ResolvePath(core::string("sizeModule.enabled"), false, binding));
    // The length 18 is the number of characters in the path without its terminating zero. The
    // failed lookup must still leave this key in the binding, because the steps below use it as a
    // key that is known to match nothing.
    EXPECT_EQ(ComputeCRC32("sizeModule.enabled", 18), binding.attribute);
    int32_t index = -1;
    // No entry has this key, so the bind is refused even though the target object is valid.
    EXPECT_EQ(nullptr, m_Binding.BindProperty(*m_System, binding, index));

    // Built by hand to get past BindProperty, which would have refused this key. It stands for a
    // curve whose property the table does not know.
    BoundCurve unknown;
    unknown.targetObject = m_System;
    unknown.propertyIndex = int32_t(binding.attribute);
    // Must be ignored. The read that follows expects 0, not the 5 passed here, so an unknown key
    // neither stores a value nor hands one back.
    m_Binding.WriteFloat(unknown, 5.0f);
    EXPECT_EQ(0.0f, m_Binding.ReadFloat(unknown));

    // Resolves a real path into the same binding, replacing the unknown key. The checks below
    // therefore start from a key that does have an entry.
    ASSERT_TRUE(m_Binding.ResolvePath(core::string("SizeModule.enabled"), true, binding));
    // Set explicitly, so that the refusal below is due to this flag and not to the path: particle
    // settings are plain values and cannot be bound as object references.
    binding.isObjectReference = true;
    EXPECT_EQ(nullptr, m_Binding.BindProperty(*m_System, binding, index));

    // An index outside a class's table reads 0 and is not written.
    const ParticleSystemPropertyBinding::Entry* entry = m_Binding.Find(binding.attribute);
    // The entry is dereferenced from here on, so the test stops if the key was not found.
    ASSERT_NE(nullptr, entry);
    // The accessor behind an entry takes a position within one module, not a key. kPaths has seven
    // SizeModule paths, which fill positions 0 to 6, so 7 is the first one past the end.
    EXPECT_EQ(0.0f, entry->bindings->GetFloatValue(*m_System, 7));
    // A negative index needs its own check, since testing only the upper end would let -1 through.
    EXPECT_EQ(0.0f, entry->bindings->GetFloatValue(*m_System, -1));
    // Starts from false so that a stray write of 1 would show; had the flag been true already, the
    // check below could not tell.
    m_System->GetModules().size.enabled = false;
    // Uses the same index past the end as the read above, this time to show that a write there
    // changes nothing.
    entry->bindings->SetFloatValue(*m_System, 7, 1.0f);
    // Read straight from the module, so the result does not depend on the accessor being tested.
    EXPECT_FALSE(m_System->GetModules().size.enabled);
}
