// The module property bindings: one stateless class per module, its constant table of paths and
// a switch from a property's index to its field and write rule; one object of each class, in the order
// ParticleSystemModules.def gives them.
#include <array>
#include <cmath>
#include <type_traits>
#include <utility>

#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemAnimationBinding.h"

namespace
{
    const ClassDescriptor* const kBool = &TypeContainer<bool>::rtti;
    const ClassDescriptor* const kFloat = &TypeContainer<float>::rtti;
    constexpr float kInf = INFINITY;

    // What an index resolves to: the field and the rule its writes follow.
    struct PropertyRef
    {
        enum Rule : uint8_t
        {
            kNone,
            kFlag,         // true when |x| > 0.001 (NaN false)
            kFlagNonZero,  // true for any x other than 0
            kFloat,        // clamped to [lo, hi]
            kInt,          // truncated toward zero, clamped to [lo, hi]
            kScalar,       // the curve's scalar, rebuilt, then both scalars bounded by [lo, hi]
            kMinScalar,    // the same for minScalar
            kComponent,    // one component of a vector, then every component clamped to [lo, hi]
            kLooping,      // main settings, through the system's own setters
            kSimulationSpeed,
            kStartDelay,
        };
        Rule rule = kNone;
        void* field = nullptr;
        int32_t count = 0;
        int32_t component = 0;
        float lo = -kInf;
        float hi = kInf;
    };

    PropertyRef Flag(bool& b)
    {
        return PropertyRef{PropertyRef::kFlag, &b};
    }
    PropertyRef Float(float& f, float lo = -kInf, float hi = kInf)
    {
        return PropertyRef{PropertyRef::kFloat, &f, 0, 0, lo, hi};
    }
    PropertyRef Int(int32_t& i, float lo, float hi)
    {
        return PropertyRef{PropertyRef::kInt, &i, 0, 0, lo, hi};
    }
    PropertyRef Channel(ColorRGBAf& c, int channel)
    {
        float* const channels[4] = {&c.r, &c.g, &c.b, &c.a};
        return Float(*channels[channel]);
    }
    // The min colour's r, g, b, a, then the max colour's, for k in [0, 8).
    PropertyRef GradientChannel(MinMaxGradient& g, int k)
    {
        return Channel(k < 4 ? g.minColor : g.maxColor, k & 3);
    }
    // Scalar for an even k, minScalar for an odd one.
    PropertyRef Curve(MinMaxCurve& c, int k, float lo = -kInf, float hi = kInf)
    {
        return PropertyRef{(k & 1) ? PropertyRef::kMinScalar : PropertyRef::kScalar, &c, 0, 0, lo, hi};
    }
    // Rows alternating scalar and minScalar over a list of curves, starting at row `first`.
    PropertyRef CurveRow(MinMaxCurve* const* curves, int index, int first, float lo = -kInf, float hi = kInf)
    {
        const int k = index - first;
        return Curve(*curves[k / 2], k, lo, hi);
    }
    PropertyRef Component(float* vector, int count, int component, float lo, float hi)
    {
        return PropertyRef{PropertyRef::kComponent, vector, count, component, lo, hi};
    }
    PropertyRef SpeedRange(Vector2f& range, int component)
    {
        return Component(&range.x, 2, component, 0.0f, kInf);
    }

    float Bounded(float x, float lo, float hi)
    {
        if (lo == -kInf && hi == kInf)
            return x;
        return particle_serialize::ClampFloat(x, lo, hi);
    }

    void BoundCurve(MinMaxCurve& curve, float lo, float hi)
    {
        if (lo == -kInf && hi == kInf)
        {
            curve.RebuildPolynomial();
            return;
        }
        if (hi == kInf)
        {
            curve.scalar = particle_serialize::AtLeast(curve.scalar, lo);
            curve.RebuildPolynomial();
            curve.minScalar = particle_serialize::AtLeast(curve.minScalar, lo);
            return;
        }
        ClampMinMaxCurveScalars(curve, lo, hi);
    }

    float Read(ParticleSystem& system, const PropertyRef& ref)
    {
        switch (ref.rule)
        {
            case PropertyRef::kFlag:
            case PropertyRef::kFlagNonZero: return *static_cast<bool*>(ref.field) ? 1.0f : 0.0f;
            case PropertyRef::kFloat: return *static_cast<float*>(ref.field);
            case PropertyRef::kInt: return static_cast<float>(*static_cast<int32_t*>(ref.field));
            case PropertyRef::kScalar: return static_cast<MinMaxCurve*>(ref.field)->scalar;
            case PropertyRef::kMinScalar: return static_cast<MinMaxCurve*>(ref.field)->minScalar;
            case PropertyRef::kComponent: return static_cast<float*>(ref.field)[ref.component];
            case PropertyRef::kLooping: return system.GetLooping() ? 1.0f : 0.0f;
            case PropertyRef::kSimulationSpeed: return system.GetSimulationSpeed();
            case PropertyRef::kStartDelay: return system.GetStartDelay();
            case PropertyRef::kNone: break;
        }
        return 0.0f;
    }

    void WriteCurve(const PropertyRef& ref, float x)
    {
        MinMaxCurve& curve = *static_cast<MinMaxCurve*>(ref.field);
        if (ref.rule == PropertyRef::kScalar)
        {
            curve.scalar = x;
            curve.RebuildPolynomial();
        }
        else
            curve.minScalar = x;
        BoundCurve(curve, ref.lo, ref.hi);
    }

    void Write(ParticleSystem& system, const PropertyRef& ref, float x)
    {
        switch (ref.rule)
        {
            case PropertyRef::kFlag: *static_cast<bool*>(ref.field) = x > 0.001f || x < -0.001f; break;
            case PropertyRef::kFlagNonZero: *static_cast<bool*>(ref.field) = x != 0.0f; break;
            case PropertyRef::kFloat: *static_cast<float*>(ref.field) = Bounded(x, ref.lo, ref.hi); break;
            case PropertyRef::kInt:
                // Bounds are whole numbers, so clamping before the truncation gives the same value
                // and keeps NaN and huge values out of the conversion.
                *static_cast<int32_t*>(ref.field) = static_cast<int32_t>(
                    particle_serialize::ClampFloat(x, ref.lo, ref.hi));
                break;
            case PropertyRef::kScalar:
            case PropertyRef::kMinScalar: WriteCurve(ref, x); break;
            case PropertyRef::kComponent:
            {
                float* v = static_cast<float*>(ref.field);
                v[ref.component] = x;
                for (int i = 0; i < ref.count; ++i)
                    v[i] = Bounded(v[i], ref.lo, ref.hi);
                break;
            }
            case PropertyRef::kLooping: system.SetLooping(x > 0.001f || x < -0.001f); break;
            case PropertyRef::kSimulationSpeed: system.SetSimulationSpeed(x); break;
            case PropertyRef::kStartDelay: system.SetStartDelay(x); break;
            case PropertyRef::kNone: break;
        }
    }

    // The main settings, which come first in the initial module's class (indices 0 to 2), outside its table.
    const ModulePropertyInfo kMainSettings[] = {{"looping", kBool, 0}, {"simulationSpeed", kFloat, 1},
        {"startDelay", kFloat, 2}};

    // The shared part of every class: the table, the range check, the job wait before a write.
    // Derived supplies kTable, kWaitAll, kFirstIndex (3 after the main settings, else 0) and
    // Resolve(system, index).
    template<class Derived>
    class TableModulePropertyBindings : public IParticleSystemModulePropertyBindings
    {
    public:
        static constexpr int32_t kCount = int32_t(std::size(Derived::kTable)) + Derived::kFirstIndex;

        void AddProperties(EntryList& entries) override
        {
            static_assert(Derived::kFirstIndex == 0 || Derived::kFirstIndex == int32_t(std::size(kMainSettings)));
            if constexpr (Derived::kFirstIndex > 0)
                ParticleSystemPropertyBinding::AddModuleProperties(entries, kMainSettings, std::size(kMainSettings),
                    this);
            ParticleSystemPropertyBinding::AddModuleProperties(entries, Derived::kTable, std::size(Derived::kTable),
                this);
        }
        float GetFloatValue(ParticleSystem& system, int32_t index) override
        {
            if (index < 0 || index >= kCount)
                return 0.0f;
            return Read(system, Derived::Resolve(system, index));
        }
        void SetFloatValue(ParticleSystem& system, int32_t index, float value) override
        {
            if (index < 0 || index >= kCount)
                return;
            ParticleSystem::SyncJobs(system, Derived::kWaitAll);
            Write(system, Derived::Resolve(system, index), value);
        }
    };

    // The binding class of a module class; void for a module without one.
    template<class Module>
    struct PropertyBindingsOf
    {
        using type = void;
    };

    // The binding class of one module, <Module>PropertyBindings, with a table of Rows rows.
    // The class name cannot be parenthesised.
    // NOLINTBEGIN(bugprone-macro-parentheses)
#define LUDEX_MODULE_BINDINGS(Module, Rows, WaitAll, First) \
    class Module##PropertyBindings : public TableModulePropertyBindings<Module##PropertyBindings> \
    { \
    public: \
        static const ModulePropertyInfo kTable[Rows]; \
        static constexpr bool kWaitAll = WaitAll; \
        static constexpr int32_t kFirstIndex = First; \
        static PropertyRef Resolve(ParticleSystem& system, int32_t index); \
    }; \
    template<> \
    struct PropertyBindingsOf<Module> \
    { \
        using type = Module##PropertyBindings; \
    };
    // NOLINTEND(bugprone-macro-parentheses)

    LUDEX_MODULE_BINDINGS(ClampVelocityModule, 12, false, 0)
    LUDEX_MODULE_BINDINGS(CollisionModule, 12, false, 0)
    LUDEX_MODULE_BINDINGS(ColorBySpeedModule, 11, true, 0)
    LUDEX_MODULE_BINDINGS(ColorModule, 9, false, 0)
    LUDEX_MODULE_BINDINGS(CustomDataModule, 33, false, 0)
    LUDEX_MODULE_BINDINGS(ExternalForcesModule, 3, false, 0)
    LUDEX_MODULE_BINDINGS(EmissionModule, 54, false, 0)
    LUDEX_MODULE_BINDINGS(ForceModule, 8, false, 0)
    LUDEX_MODULE_BINDINGS(InheritVelocityModule, 3, false, 0)
    LUDEX_MODULE_BINDINGS(LightsModule, 10, false, 0)
    LUDEX_MODULE_BINDINGS(NoiseModule, 25, false, 0)
    LUDEX_MODULE_BINDINGS(RotationBySpeedModule, 9, false, 0)
    LUDEX_MODULE_BINDINGS(RotationModule, 7, false, 0)
    LUDEX_MODULE_BINDINGS(ShapeModule, 37, false, 0)
    LUDEX_MODULE_BINDINGS(SizeBySpeedModule, 9, false, 0)
    LUDEX_MODULE_BINDINGS(SizeModule, 7, false, 0)
    LUDEX_MODULE_BINDINGS(TrailModule, 28, true, 0)
    LUDEX_MODULE_BINDINGS(TriggerModule, 2, false, 0)
    LUDEX_MODULE_BINDINGS(UVModule, 8, true, 0)
    LUDEX_MODULE_BINDINGS(VelocityModule, 23, false, 0)
    LUDEX_MODULE_BINDINGS(InitialModule, 27, false, 3)
#undef LUDEX_MODULE_BINDINGS

    // A module has a binding class exactly when its row gives it a binding place.
#define LUDEX_PARTICLE_MODULE(Class, member, stored, bindings, beforeIntegration, sizes) \
    static_assert((bindings > 0) == !std::is_void_v<PropertyBindingsOf<Class>::type>, \
        "ParticleSystemModules.def: " #Class "'s binding place and its binding class disagree");
#include "Modules/ParticleSystem/ParticleSystemModules.def"
#undef LUDEX_PARTICLE_MODULE

    const ModulePropertyInfo ClampVelocityModulePropertyBindings::kTable[] = {
        {"ClampVelocityModule.enabled", kBool, 0},
        {"ClampVelocityModule.x.scalar", kFloat, 1},
        {"ClampVelocityModule.x.minScalar", kFloat, 2},
        {"ClampVelocityModule.y.scalar", kFloat, 3},
        {"ClampVelocityModule.y.minScalar", kFloat, 4},
        {"ClampVelocityModule.z.scalar", kFloat, 5},
        {"ClampVelocityModule.z.minScalar", kFloat, 6},
        {"ClampVelocityModule.magnitude.scalar", kFloat, 7},
        {"ClampVelocityModule.magnitude.minScalar", kFloat, 8},
        {"ClampVelocityModule.dampen", kFloat, 9},
        {"ClampVelocityModule.drag.scalar", kFloat, 10},
        {"ClampVelocityModule.drag.minScalar", kFloat, 11},
    };

    const ModulePropertyInfo CollisionModulePropertyBindings::kTable[] = {
        {"CollisionModule.enabled", kBool, 0},
        {"CollisionModule.m_Dampen.scalar", kFloat, 1},
        {"CollisionModule.m_Dampen.minScalar", kFloat, 2},
        {"CollisionModule.m_Bounce.scalar", kFloat, 3},
        {"CollisionModule.m_Bounce.minScalar", kFloat, 4},
        {"CollisionModule.m_EnergyLossOnCollision.scalar", kFloat, 5},
        {"CollisionModule.m_EnergyLossOnCollision.minScalar", kFloat, 6},
        {"CollisionModule.minKillSpeed", kFloat, 7},
        {"CollisionModule.maxKillSpeed", kFloat, 8},
        {"CollisionModule.collidesWithDynamic", kFloat, 9},
        {"CollisionModule.radiusScale", kFloat, 10},
        {"CollisionModule.colliderForce", kFloat, 11},
    };

    const ModulePropertyInfo ColorBySpeedModulePropertyBindings::kTable[] = {
        {"ColorBySpeedModule.enabled", kBool, 0},
        {"ColorBySpeedModule.gradient.minColor.r", kFloat, 1},
        {"ColorBySpeedModule.gradient.minColor.g", kFloat, 2},
        {"ColorBySpeedModule.gradient.minColor.b", kFloat, 3},
        {"ColorBySpeedModule.gradient.minColor.a", kFloat, 4},
        {"ColorBySpeedModule.gradient.maxColor.r", kFloat, 5},
        {"ColorBySpeedModule.gradient.maxColor.g", kFloat, 6},
        {"ColorBySpeedModule.gradient.maxColor.b", kFloat, 7},
        {"ColorBySpeedModule.gradient.maxColor.a", kFloat, 8},
        {"ColorBySpeedModule.range.x", kFloat, 9},
        {"ColorBySpeedModule.range.y", kFloat, 10},
    };

    const ModulePropertyInfo ColorModulePropertyBindings::kTable[] = {
        {"ColorModule.enabled", kBool, 0},
        {"ColorModule.gradient.minColor.r", kFloat, 1},
        {"ColorModule.gradient.minColor.g", kFloat, 2},
        {"ColorModule.gradient.minColor.b", kFloat, 3},
        {"ColorModule.gradient.minColor.a", kFloat, 4},
        {"ColorModule.gradient.maxColor.r", kFloat, 5},
        {"ColorModule.gradient.maxColor.g", kFloat, 6},
        {"ColorModule.gradient.maxColor.b", kFloat, 7},
        {"ColorModule.gradient.maxColor.a", kFloat, 8},
    };

    const ModulePropertyInfo CustomDataModulePropertyBindings::kTable[] = {
        {"CustomDataModule.enabled", kBool, 0},
        {"CustomDataModule.vector0_0.scalar", kFloat, 1},
        {"CustomDataModule.vector0_0.minScalar", kFloat, 2},
        {"CustomDataModule.vector0_1.scalar", kFloat, 3},
        {"CustomDataModule.vector0_1.minScalar", kFloat, 4},
        {"CustomDataModule.vector0_2.scalar", kFloat, 5},
        {"CustomDataModule.vector0_2.minScalar", kFloat, 6},
        {"CustomDataModule.vector0_3.scalar", kFloat, 7},
        {"CustomDataModule.vector0_3.minScalar", kFloat, 8},
        {"CustomDataModule.vector1_0.scalar", kFloat, 9},
        {"CustomDataModule.vector1_0.minScalar", kFloat, 10},
        {"CustomDataModule.vector1_1.scalar", kFloat, 11},
        {"CustomDataModule.vector1_1.minScalar", kFloat, 12},
        {"CustomDataModule.vector1_2.scalar", kFloat, 13},
        {"CustomDataModule.vector1_2.minScalar", kFloat, 14},
        {"CustomDataModule.vector1_3.scalar", kFloat, 15},
        {"CustomDataModule.vector1_3.minScalar", kFloat, 16},
        {"CustomDataModule.color0.minColor.r", kFloat, 17},
        {"CustomDataModule.color0.minColor.g", kFloat, 18},
        {"CustomDataModule.color0.minColor.b", kFloat, 19},
        {"CustomDataModule.color0.minColor.a", kFloat, 20},
        {"CustomDataModule.color0.maxColor.r", kFloat, 21},
        {"CustomDataModule.color0.maxColor.g", kFloat, 22},
        {"CustomDataModule.color0.maxColor.b", kFloat, 23},
        {"CustomDataModule.color0.maxColor.a", kFloat, 24},
        {"CustomDataModule.color1.minColor.r", kFloat, 25},
        {"CustomDataModule.color1.minColor.g", kFloat, 26},
        {"CustomDataModule.color1.minColor.b", kFloat, 27},
        {"CustomDataModule.color1.minColor.a", kFloat, 28},
        {"CustomDataModule.color1.maxColor.r", kFloat, 29},
        {"CustomDataModule.color1.maxColor.g", kFloat, 30},
        {"CustomDataModule.color1.maxColor.b", kFloat, 31},
        {"CustomDataModule.color1.maxColor.a", kFloat, 32},
    };

    const ModulePropertyInfo ExternalForcesModulePropertyBindings::kTable[] = {
        {"ExternalForcesModule.enabled", kBool, 0},
        {"ExternalForcesModule.multiplierCurve.scalar", kFloat, 1},
        {"ExternalForcesModule.multiplierCurve.minScalar", kFloat, 2},
    };

    const ModulePropertyInfo EmissionModulePropertyBindings::kTable[] = {
        {"EmissionModule.enabled", kBool, 0},
        {"EmissionModule.rateOverTime.scalar", kFloat, 1},
        {"EmissionModule.rateOverTime.minScalar", kFloat, 2},
        {"EmissionModule.rateOverDistance.scalar", kFloat, 3},
        {"EmissionModule.rateOverDistance.minScalar", kFloat, 4},
        {"EmissionModule.m_Bursts.Array.data[0].countCurve.scalar", kFloat, 5},
        {"EmissionModule.m_Bursts.Array.data[0].countCurve.minScalar", kFloat, 6},
        {"EmissionModule.m_Bursts.Array.data[1].countCurve.scalar", kFloat, 7},
        {"EmissionModule.m_Bursts.Array.data[1].countCurve.minScalar", kFloat, 8},
        {"EmissionModule.m_Bursts.Array.data[2].countCurve.scalar", kFloat, 9},
        {"EmissionModule.m_Bursts.Array.data[2].countCurve.minScalar", kFloat, 10},
        {"EmissionModule.m_Bursts.Array.data[3].countCurve.scalar", kFloat, 11},
        {"EmissionModule.m_Bursts.Array.data[3].countCurve.minScalar", kFloat, 12},
        {"EmissionModule.m_Bursts.Array.data[4].countCurve.scalar", kFloat, 13},
        {"EmissionModule.m_Bursts.Array.data[4].countCurve.minScalar", kFloat, 14},
        {"EmissionModule.m_Bursts.Array.data[5].countCurve.scalar", kFloat, 15},
        {"EmissionModule.m_Bursts.Array.data[5].countCurve.minScalar", kFloat, 16},
        {"EmissionModule.m_Bursts.Array.data[6].countCurve.scalar", kFloat, 17},
        {"EmissionModule.m_Bursts.Array.data[6].countCurve.minScalar", kFloat, 18},
        {"EmissionModule.m_Bursts.Array.data[7].countCurve.scalar", kFloat, 19},
        {"EmissionModule.m_Bursts.Array.data[7].countCurve.minScalar", kFloat, 20},
        {"EmissionModule.m_Bursts.Array.data[0].time", kFloat, 21},
        {"EmissionModule.m_Bursts.Array.data[1].time", kFloat, 22},
        {"EmissionModule.m_Bursts.Array.data[2].time", kFloat, 23},
        {"EmissionModule.m_Bursts.Array.data[3].time", kFloat, 24},
        {"EmissionModule.m_Bursts.Array.data[4].time", kFloat, 25},
        {"EmissionModule.m_Bursts.Array.data[5].time", kFloat, 26},
        {"EmissionModule.m_Bursts.Array.data[6].time", kFloat, 27},
        {"EmissionModule.m_Bursts.Array.data[7].time", kFloat, 28},
        {"EmissionModule.m_Bursts.Array.data[0].cycleCount", kFloat, 29},
        {"EmissionModule.m_Bursts.Array.data[1].cycleCount", kFloat, 30},
        {"EmissionModule.m_Bursts.Array.data[2].cycleCount", kFloat, 31},
        {"EmissionModule.m_Bursts.Array.data[3].cycleCount", kFloat, 32},
        {"EmissionModule.m_Bursts.Array.data[4].cycleCount", kFloat, 33},
        {"EmissionModule.m_Bursts.Array.data[5].cycleCount", kFloat, 34},
        {"EmissionModule.m_Bursts.Array.data[6].cycleCount", kFloat, 35},
        {"EmissionModule.m_Bursts.Array.data[7].cycleCount", kFloat, 36},
        {"EmissionModule.m_Bursts.Array.data[0].repeatInterval", kFloat, 37},
        {"EmissionModule.m_Bursts.Array.data[1].repeatInterval", kFloat, 38},
        {"EmissionModule.m_Bursts.Array.data[2].repeatInterval", kFloat, 39},
        {"EmissionModule.m_Bursts.Array.data[3].repeatInterval", kFloat, 40},
        {"EmissionModule.m_Bursts.Array.data[4].repeatInterval", kFloat, 41},
        {"EmissionModule.m_Bursts.Array.data[5].repeatInterval", kFloat, 42},
        {"EmissionModule.m_Bursts.Array.data[6].repeatInterval", kFloat, 43},
        {"EmissionModule.m_Bursts.Array.data[7].repeatInterval", kFloat, 44},
        {"EmissionModule.m_Bursts.Array.data[0].probability", kFloat, 45},
        {"EmissionModule.m_Bursts.Array.data[1].probability", kFloat, 46},
        {"EmissionModule.m_Bursts.Array.data[2].probability", kFloat, 47},
        {"EmissionModule.m_Bursts.Array.data[3].probability", kFloat, 48},
        {"EmissionModule.m_Bursts.Array.data[4].probability", kFloat, 49},
        {"EmissionModule.m_Bursts.Array.data[5].probability", kFloat, 50},
        {"EmissionModule.m_Bursts.Array.data[6].probability", kFloat, 51},
        {"EmissionModule.m_Bursts.Array.data[7].probability", kFloat, 52},
        {"EmissionModule.m_BurstCount", kFloat, 53},
    };

    const ModulePropertyInfo ForceModulePropertyBindings::kTable[] = {
        {"ForceModule.enabled", kBool, 0},
        {"ForceModule.x.scalar", kFloat, 1},
        {"ForceModule.x.minScalar", kFloat, 2},
        {"ForceModule.y.scalar", kFloat, 3},
        {"ForceModule.y.minScalar", kFloat, 4},
        {"ForceModule.z.scalar", kFloat, 5},
        {"ForceModule.z.minScalar", kFloat, 6},
        {"ForceModule.randomizePerFrame", kBool, 7},
    };

    const ModulePropertyInfo InheritVelocityModulePropertyBindings::kTable[] = {
        {"InheritVelocityModule.enabled", kBool, 0},
        {"InheritVelocityModule.m_Curve.scalar", kFloat, 1},
        {"InheritVelocityModule.m_Curve.minScalar", kFloat, 2},
    };

    const ModulePropertyInfo InitialModulePropertyBindings::kTable[] = {
        {"InitialModule.startLifetime.scalar", kFloat, 3},
        {"InitialModule.startLifetime.minScalar", kFloat, 4},
        {"InitialModule.startSpeed.scalar", kFloat, 5},
        {"InitialModule.startSpeed.minScalar", kFloat, 6},
        {"InitialModule.startSize.scalar", kFloat, 7},
        {"InitialModule.startSize.minScalar", kFloat, 8},
        {"InitialModule.startSizeY.scalar", kFloat, 9},
        {"InitialModule.startSizeY.minScalar", kFloat, 10},
        {"InitialModule.startSizeZ.scalar", kFloat, 11},
        {"InitialModule.startSizeZ.minScalar", kFloat, 12},
        {"InitialModule.startRotationX.scalar", kFloat, 13},
        {"InitialModule.startRotationX.minScalar", kFloat, 14},
        {"InitialModule.startRotationY.scalar", kFloat, 15},
        {"InitialModule.startRotationY.minScalar", kFloat, 16},
        {"InitialModule.startRotation.scalar", kFloat, 17},
        {"InitialModule.startRotation.minScalar", kFloat, 18},
        {"InitialModule.startColor.minColor.r", kFloat, 19},
        {"InitialModule.startColor.minColor.g", kFloat, 20},
        {"InitialModule.startColor.minColor.b", kFloat, 21},
        {"InitialModule.startColor.minColor.a", kFloat, 22},
        {"InitialModule.startColor.maxColor.r", kFloat, 23},
        {"InitialModule.startColor.maxColor.g", kFloat, 24},
        {"InitialModule.startColor.maxColor.b", kFloat, 25},
        {"InitialModule.startColor.maxColor.a", kFloat, 26},
        {"InitialModule.randomizeRotationDirection", kFloat, 27},
        {"InitialModule.gravityModifier.scalar", kFloat, 28},
        {"InitialModule.gravityModifier.minScalar", kFloat, 29},
    };

    const ModulePropertyInfo NoiseModulePropertyBindings::kTable[] = {
        {"NoiseModule.enabled", kBool, 0},
        {"NoiseModule.strength.scalar", kFloat, 1},
        {"NoiseModule.strength.minScalar", kFloat, 2},
        {"NoiseModule.strengthY.scalar", kFloat, 3},
        {"NoiseModule.strengthY.minScalar", kFloat, 4},
        {"NoiseModule.strengthZ.scalar", kFloat, 5},
        {"NoiseModule.strengthZ.minScalar", kFloat, 6},
        {"NoiseModule.frequency", kFloat, 7},
        {"NoiseModule.damping", kBool, 8},
        {"NoiseModule.octaveMultiplier", kFloat, 9},
        {"NoiseModule.octaveScale", kFloat, 10},
        {"NoiseModule.scrollSpeed.scalar", kFloat, 11},
        {"NoiseModule.scrollSpeed.minScalar", kFloat, 12},
        {"NoiseModule.remap.scalar", kFloat, 13},
        {"NoiseModule.remap.minScalar", kFloat, 14},
        {"NoiseModule.remapY.scalar", kFloat, 15},
        {"NoiseModule.remapY.minScalar", kFloat, 16},
        {"NoiseModule.remapZ.scalar", kFloat, 17},
        {"NoiseModule.remapZ.minScalar", kFloat, 18},
        {"NoiseModule.positionAmount.scalar", kFloat, 19},
        {"NoiseModule.positionAmount.minScalar", kFloat, 20},
        {"NoiseModule.rotationAmount.scalar", kFloat, 21},
        {"NoiseModule.rotationAmount.minScalar", kFloat, 22},
        {"NoiseModule.sizeAmount.scalar", kFloat, 23},
        {"NoiseModule.sizeAmount.minScalar", kFloat, 24},
    };

    const ModulePropertyInfo RotationBySpeedModulePropertyBindings::kTable[] = {
        {"RotationBySpeedModule.enabled", kBool, 0},
        {"RotationBySpeedModule.x.scalar", kFloat, 1},
        {"RotationBySpeedModule.x.minScalar", kFloat, 2},
        {"RotationBySpeedModule.y.scalar", kFloat, 3},
        {"RotationBySpeedModule.y.minScalar", kFloat, 4},
        {"RotationBySpeedModule.curve.scalar", kFloat, 5},
        {"RotationBySpeedModule.curve.minScalar", kFloat, 6},
        {"RotationBySpeedModule.range.x", kFloat, 7},
        {"RotationBySpeedModule.range.y", kFloat, 8},
    };

    const ModulePropertyInfo RotationModulePropertyBindings::kTable[] = {
        {"RotationModule.enabled", kBool, 0},
        {"RotationModule.x.scalar", kFloat, 1},
        {"RotationModule.x.minScalar", kFloat, 2},
        {"RotationModule.y.scalar", kFloat, 3},
        {"RotationModule.y.minScalar", kFloat, 4},
        {"RotationModule.curve.scalar", kFloat, 5},
        {"RotationModule.curve.minScalar", kFloat, 6},
    };

    const ModulePropertyInfo ShapeModulePropertyBindings::kTable[] = {
        {"ShapeModule.enabled", kBool, 0},
        {"ShapeModule.radius.value", kFloat, 1},
        {"ShapeModule.radius.spread", kFloat, 2},
        {"ShapeModule.radius.speed.scalar", kFloat, 3},
        {"ShapeModule.radius.speed.minScalar", kFloat, 4},
        {"ShapeModule.radiusThickness", kFloat, 5},
        {"ShapeModule.angle", kFloat, 6},
        {"ShapeModule.length", kFloat, 7},
        {"ShapeModule.boxThickness.x", kFloat, 8},
        {"ShapeModule.boxThickness.y", kFloat, 9},
        {"ShapeModule.boxThickness.z", kFloat, 10},
        {"ShapeModule.arc.value", kFloat, 11},
        {"ShapeModule.arc.spread", kFloat, 12},
        {"ShapeModule.arc.speed.scalar", kFloat, 13},
        {"ShapeModule.arc.speed.minScalar", kFloat, 14},
        {"ShapeModule.m_MeshMaterialIndex", kFloat, 15},
        {"ShapeModule.m_MeshNormalOffset", kFloat, 16},
        {"ShapeModule.m_MeshSpawn.value", kFloat, 17},
        {"ShapeModule.m_MeshSpawn.spread", kFloat, 18},
        {"ShapeModule.m_MeshSpawn.speed.scalar", kFloat, 19},
        {"ShapeModule.m_MeshSpawn.speed.minScalar", kFloat, 20},
        {"ShapeModule.alignToDirection", kBool, 21},
        {"ShapeModule.randomDirectionAmount", kFloat, 22},
        {"ShapeModule.sphericalDirectionAmount", kFloat, 23},
        {"ShapeModule.randomPositionAmount", kFloat, 24},
        {"ShapeModule.m_UseMeshMaterialIndex", kBool, 25},
        {"ShapeModule.m_UseMeshColors", kBool, 26},
        {"ShapeModule.m_Position.x", kFloat, 27},
        {"ShapeModule.m_Position.y", kFloat, 28},
        {"ShapeModule.m_Position.z", kFloat, 29},
        {"ShapeModule.m_Rotation.x", kFloat, 30},
        {"ShapeModule.m_Rotation.y", kFloat, 31},
        {"ShapeModule.m_Rotation.z", kFloat, 32},
        {"ShapeModule.m_Scale.x", kFloat, 33},
        {"ShapeModule.m_Scale.y", kFloat, 34},
        {"ShapeModule.m_Scale.z", kFloat, 35},
        {"ShapeModule.m_TextureClipThreshold", kFloat, 36},
    };

    const ModulePropertyInfo SizeBySpeedModulePropertyBindings::kTable[] = {
        {"SizeBySpeedModule.enabled", kBool, 0},
        {"SizeBySpeedModule.curve.scalar", kFloat, 1},
        {"SizeBySpeedModule.curve.minScalar", kFloat, 2},
        {"SizeBySpeedModule.y.scalar", kFloat, 3},
        {"SizeBySpeedModule.y.minScalar", kFloat, 4},
        {"SizeBySpeedModule.z.scalar", kFloat, 5},
        {"SizeBySpeedModule.z.minScalar", kFloat, 6},
        {"SizeBySpeedModule.range.x", kFloat, 7},
        {"SizeBySpeedModule.range.y", kFloat, 8},
    };

    const ModulePropertyInfo SizeModulePropertyBindings::kTable[] = {
        {"SizeModule.enabled", kBool, 0},
        {"SizeModule.curve.scalar", kFloat, 1},
        {"SizeModule.curve.minScalar", kFloat, 2},
        {"SizeModule.y.scalar", kFloat, 3},
        {"SizeModule.y.minScalar", kFloat, 4},
        {"SizeModule.z.scalar", kFloat, 5},
        {"SizeModule.z.minScalar", kFloat, 6},
    };

    const ModulePropertyInfo TrailModulePropertyBindings::kTable[] = {
        {"TrailModule.enabled", kBool, 0},
        {"TrailModule.ratio", kFloat, 1},
        {"TrailModule.lifetime.scalar", kFloat, 2},
        {"TrailModule.lifetime.minScalar", kFloat, 3},
        {"TrailModule.minVertexDistance", kFloat, 4},
        {"TrailModule.dieWithParticles", kBool, 5},
        {"TrailModule.sizeAffectsWidth", kBool, 6},
        {"TrailModule.sizeAffectsLifetime", kBool, 7},
        {"TrailModule.inheritParticleColor", kBool, 8},
        {"TrailModule.colorOverLifetime.minColor.r", kFloat, 9},
        {"TrailModule.colorOverLifetime.minColor.g", kFloat, 10},
        {"TrailModule.colorOverLifetime.minColor.b", kFloat, 11},
        {"TrailModule.colorOverLifetime.minColor.a", kFloat, 12},
        {"TrailModule.colorOverLifetime.maxColor.r", kFloat, 13},
        {"TrailModule.colorOverLifetime.maxColor.g", kFloat, 14},
        {"TrailModule.colorOverLifetime.maxColor.b", kFloat, 15},
        {"TrailModule.colorOverLifetime.maxColor.a", kFloat, 16},
        {"TrailModule.widthOverTrail.scalar", kFloat, 17},
        {"TrailModule.widthOverTrail.minScalar", kFloat, 18},
        {"TrailModule.colorOverTrail.minColor.r", kFloat, 19},
        {"TrailModule.colorOverTrail.minColor.g", kFloat, 20},
        {"TrailModule.colorOverTrail.minColor.b", kFloat, 21},
        {"TrailModule.colorOverTrail.minColor.a", kFloat, 22},
        {"TrailModule.colorOverTrail.maxColor.r", kFloat, 23},
        {"TrailModule.colorOverTrail.maxColor.g", kFloat, 24},
        {"TrailModule.colorOverTrail.maxColor.b", kFloat, 25},
        {"TrailModule.colorOverTrail.maxColor.a", kFloat, 26},
        {"TrailModule.shadowBias", kFloat, 27},
    };

    const ModulePropertyInfo LightsModulePropertyBindings::kTable[] = {
        {"LightsModule.enabled", kBool, 0},
        {"LightsModule.ratio", kFloat, 1},
        {"LightsModule.randomDistribution", kBool, 2},
        {"LightsModule.useParticleColor", kBool, 3},
        {"LightsModule.sizeAffectsRange", kBool, 4},
        {"LightsModule.alphaAffectsIntensity", kBool, 5},
        {"LightsModule.rangeCurve.scalar", kFloat, 6},
        {"LightsModule.rangeCurve.minScalar", kFloat, 7},
        {"LightsModule.intensityCurve.scalar", kFloat, 8},
        {"LightsModule.intensityCurve.minScalar", kFloat, 9},
    };

    const ModulePropertyInfo TriggerModulePropertyBindings::kTable[] = {
        {"TriggerModule.enabled", kBool, 0},
        {"TriggerModule.radiusScale", kFloat, 1},
    };

    const ModulePropertyInfo UVModulePropertyBindings::kTable[] = {
        {"UVModule.enabled", kBool, 0},
        {"UVModule.frameOverTime.scalar", kFloat, 1},
        {"UVModule.frameOverTime.minScalar", kFloat, 2},
        {"UVModule.startFrame.scalar", kFloat, 3},
        {"UVModule.startFrame.minScalar", kFloat, 4},
        {"UVModule.fps", kFloat, 5},
        {"UVModule.speedRange.x", kFloat, 6},
        {"UVModule.speedRange.y", kFloat, 7},
    };

    const ModulePropertyInfo VelocityModulePropertyBindings::kTable[] = {
        {"VelocityModule.enabled", kBool, 0},
        {"VelocityModule.x.scalar", kFloat, 1},
        {"VelocityModule.x.minScalar", kFloat, 2},
        {"VelocityModule.y.scalar", kFloat, 3},
        {"VelocityModule.y.minScalar", kFloat, 4},
        {"VelocityModule.z.scalar", kFloat, 5},
        {"VelocityModule.z.minScalar", kFloat, 6},
        {"VelocityModule.orbitalX.scalar", kFloat, 7},
        {"VelocityModule.orbitalX.minScalar", kFloat, 8},
        {"VelocityModule.orbitalY.scalar", kFloat, 9},
        {"VelocityModule.orbitalY.minScalar", kFloat, 10},
        {"VelocityModule.orbitalZ.scalar", kFloat, 11},
        {"VelocityModule.orbitalZ.minScalar", kFloat, 12},
        {"VelocityModule.orbitalOffsetX.scalar", kFloat, 13},
        {"VelocityModule.orbitalOffsetX.minScalar", kFloat, 14},
        {"VelocityModule.orbitalOffsetY.scalar", kFloat, 15},
        {"VelocityModule.orbitalOffsetY.minScalar", kFloat, 16},
        {"VelocityModule.orbitalOffsetZ.scalar", kFloat, 17},
        {"VelocityModule.orbitalOffsetZ.minScalar", kFloat, 18},
        {"VelocityModule.radial.scalar", kFloat, 19},
        {"VelocityModule.radial.minScalar", kFloat, 20},
        {"VelocityModule.speedModifier.scalar", kFloat, 21},
        {"VelocityModule.speedModifier.minScalar", kFloat, 22},
    };

    constexpr float kLimit = 100000.0f;
    constexpr float kMaxRotation = 1745.3292f;
    // The largest float below 2^31, the top of the unbounded integer settings.
    constexpr float kIntTop = 2147483520.0f;

    PropertyRef ClampVelocityModulePropertyBindings::Resolve(ParticleSystem& system, int32_t index)
    {
        ClampVelocityModule& m = system.GetModules().clampVelocity;
        MinMaxCurve* const curves[] = {&m.x, &m.y, &m.z, &m.magnitude};
        if (index == 0)
            return Flag(m.enabled);
        if (index <= 8)
            return CurveRow(curves, index, 1, 0.0f);
        if (index == 9)
            return Float(m.dampen, 0.0f, 1.0f);
        return Curve(m.drag, index - 10, 0.0f, kLimit);
    }

    PropertyRef CollisionModulePropertyBindings::Resolve(ParticleSystem& system, int32_t index)
    {
        CollisionModule& m = system.GetModules().collision;
        switch (index)
        {
            case 0: return Flag(m.enabled);
            case 1:
            case 2: return Curve(m.dampen, index - 1, 0.0f, 1.0f);
            case 3:
            case 4: return Curve(m.bounce, index - 3, 0.0f, 2.0f);
            case 5:
            case 6: return Curve(m.energyLossOnCollision, index - 5, 0.0f, 1.0f);
            case 7: return Float(m.minKillSpeed, 0.0f);
            case 8: return Float(m.maxKillSpeed, 0.0f);
            case 9: return Flag(m.collidesWithDynamic);
            case 10: return Float(m.radiusScale, 0.0001f);
            default: return Float(m.colliderForce, 0.0f);
        }
    }

    PropertyRef ColorBySpeedModulePropertyBindings::Resolve(ParticleSystem& system, int32_t index)
    {
        ColorBySpeedModule& m = system.GetModules().colorBySpeed;
        if (index == 0)
            return Flag(m.enabled);
        if (index <= 8)
            return GradientChannel(m.gradient, index - 1);
        return SpeedRange(m.range, index - 9);
    }

    PropertyRef ColorModulePropertyBindings::Resolve(ParticleSystem& system, int32_t index)
    {
        ColorModule& m = system.GetModules().color;
        return index == 0 ? Flag(m.enabled) : GradientChannel(m.gradient, index - 1);
    }

    PropertyRef CustomDataModulePropertyBindings::Resolve(ParticleSystem& system, int32_t index)
    {
        CustomDataModule& m = system.GetModules().customData;
        if (index == 0)
            return Flag(m.enabled);
        if (index <= 16)
        {
            const int k = index - 1;
            return Curve(m.vector[k / 8][(k / 2) % 4], k);
        }
        const int k = index - 17;
        return GradientChannel(m.color[k / 8], k % 8);
    }

    PropertyRef ExternalForcesModulePropertyBindings::Resolve(ParticleSystem& system, int32_t index)
    {
        ExternalForcesModule& m = system.GetModules().externalForces;
        return index == 0 ? Flag(m.enabled) : Curve(m.multiplierCurve, index - 1, 0.0f);
    }

    PropertyRef EmissionModulePropertyBindings::Resolve(ParticleSystem& system, int32_t index)
    {
        EmissionModule& m = system.GetModules().emission;
        ParticleSystemEmissionData& d = m.data;
        if (index == 0)
            return Flag(m.enabled);
        if (index <= 4)
        {
            MinMaxCurve* const rates[] = {&d.rateOverTime, &d.rateOverDistance};
            return CurveRow(rates, index, 1, 0.0f, 10000000.0f);
        }
        if (index <= 20)
            return Curve(d.bursts[(index - 5) / 2].countCurve, index - 5, 0.0f);
        if (index == 53)
            return Int(d.burstCount, 0.0f, float(ParticleSystemEmissionData::kMaxNumBursts));
        ParticleSystemEmissionBurst& burst = d.bursts[(index - 21) % 8];
        switch ((index - 21) / 8)
        {
            case 0: return Float(burst.time, 0.0f);
            case 1: return Int(burst.cycleCount, 0.0f, kIntTop);
            case 2: return Float(burst.repeatInterval, 0.0001f);
            default: return Float(burst.probability, 0.0f, 1.0f);
        }
    }

    PropertyRef ForceModulePropertyBindings::Resolve(ParticleSystem& system, int32_t index)
    {
        ForceModule& m = system.GetModules().force;
        MinMaxCurve* const curves[] = {&m.x, &m.y, &m.z};
        if (index == 0)
            return Flag(m.enabled);
        return index == 7 ? Flag(m.randomizePerFrame) : CurveRow(curves, index, 1);
    }

    PropertyRef InheritVelocityModulePropertyBindings::Resolve(ParticleSystem& system, int32_t index)
    {
        InheritVelocityModule& m = system.GetModules().inheritVelocity;
        return index == 0 ? Flag(m.enabled) : Curve(m.curve, index - 1, -kLimit, kLimit);
    }

    PropertyRef InitialModulePropertyBindings::Resolve(ParticleSystem& system, int32_t index)
    {
        InitialModule& m = system.GetModules().initial;
        MinMaxCurve* const sizes[] = {&m.startSize, &m.startSizeY, &m.startSizeZ};
        MinMaxCurve* const rotations[] = {&m.startRotationX, &m.startRotationY, &m.startRotation};
        if (index <= 2)
        {
            const PropertyRef::Rule main[] = {PropertyRef::kLooping, PropertyRef::kSimulationSpeed,
                PropertyRef::kStartDelay};
            return PropertyRef{main[index]};
        }
        if (index <= 4)
            return Curve(m.startLifetime, index - 3, 0.0001f);
        if (index <= 6)
            return Curve(m.startSpeed, index - 5, -kLimit, kLimit);
        if (index <= 12)
            return CurveRow(sizes, index, 7, 0.0f, kLimit);
        if (index <= 18)
            return CurveRow(rotations, index, 13, -kMaxRotation, kMaxRotation);
        if (index <= 26)
            return GradientChannel(m.startColor, index - 19);
        if (index == 27)
            return Float(m.randomizeRotationDirection, 0.0f, 1.0f);
        return Curve(m.gravityModifier, index - 28, -kLimit, kLimit);
    }

    PropertyRef LightsModulePropertyBindings::Resolve(ParticleSystem& system, int32_t index)
    {
        LightsModule& m = system.GetModules().lights;
        bool* const flags[] = {&m.enabled, nullptr, &m.randomDistribution, &m.useParticleColor, &m.sizeAffectsRange,
            &m.alphaAffectsIntensity};
        MinMaxCurve* const curves[] = {&m.rangeCurve, &m.intensityCurve};
        if (index == 1)
            return Float(m.ratio, 0.0f, 1.0f);
        return index <= 5 ? Flag(*flags[index]) : CurveRow(curves, index, 6, 0.0f);
    }

    PropertyRef NoiseModulePropertyBindings::Resolve(ParticleSystem& system, int32_t index)
    {
        NoiseModule& m = system.GetModules().noise;
        MinMaxCurve* const strengths[] = {&m.strength, &m.strengthY, &m.strengthZ};
        MinMaxCurve* const remaps[] = {&m.scrollSpeed, &m.remap, &m.remapY, &m.remapZ};
        MinMaxCurve* const amounts[] = {&m.positionAmount, &m.rotationAmount, &m.sizeAmount};
        switch (index)
        {
            case 0: return Flag(m.enabled);
            case 7: return Float(m.frequency, 0.0001f, kLimit);
            case 8: return PropertyRef{PropertyRef::kFlagNonZero, &m.damping};
            case 9: return Float(m.octaveMultiplier, 0.0f, 1.0f);
            case 10: return Float(m.octaveScale, 1.0f, 4.0f);
            default: break;
        }
        if (index <= 6)
            return CurveRow(strengths, index, 1, -kLimit, kLimit);
        if (index <= 18)
            return CurveRow(remaps, index, 11, -kLimit, kLimit);
        return CurveRow(amounts, index, 19);
    }

    PropertyRef RotationBySpeedModulePropertyBindings::Resolve(ParticleSystem& system, int32_t index)
    {
        RotationBySpeedModule& m = system.GetModules().rotationBySpeed;
        MinMaxCurve* const curves[] = {&m.x, &m.y, &m.curve};
        if (index == 0)
            return Flag(m.enabled);
        return index <= 6 ? CurveRow(curves, index, 1) : SpeedRange(m.range, index - 7);
    }

    PropertyRef RotationModulePropertyBindings::Resolve(ParticleSystem& system, int32_t index)
    {
        RotationModule& m = system.GetModules().rotation;
        MinMaxCurve* const curves[] = {&m.x, &m.y, &m.curve};
        return index == 0 ? Flag(m.enabled) : CurveRow(curves, index, 1);
    }

    // The rows of a value-spread-speed setting (value, spread, speed scalar, speed minScalar).
    PropertyRef MultiModeRow(MultiModeParameter& p, int k, float valueLo, float valueHi)
    {
        if (k == 0)
            return Float(p.value, valueLo, valueHi);
        return k == 1 ? Float(p.spread, 0.0f, 1.0f) : Curve(p.speed, k - 2);
    }

    PropertyRef ShapeModulePropertyBindings::Resolve(ParticleSystem& system, int32_t index)
    {
        ShapeModule& m = system.GetModules().shape;
        switch (index)
        {
            case 0: return Flag(m.enabled);
            case 5: return Float(m.radiusThickness, 0.0f, 1.0f);
            case 6: return Float(m.angle, 0.0f, 90.0f);
            case 7: return Float(m.length, 0.0f);
            case 15: return Int(m.meshMaterialIndex, 0.0f, kIntTop);
            case 16: return Float(m.meshNormalOffset);
            case 21: return Flag(m.alignToDirection);
            case 22: return Float(m.randomDirectionAmount, 0.0f, 1.0f);
            case 23: return Float(m.sphericalDirectionAmount, 0.0f, 1.0f);
            case 24: return Float(m.randomPositionAmount, 0.0f);
            case 25: return Flag(m.useMeshMaterialIndex);
            case 26: return Flag(m.useMeshColors);
            case 36: return Float(m.textureClipThreshold, 0.0f, 1.0f);
            default: break;
        }
        if (index <= 4)
            return MultiModeRow(m.radius, index - 1, 0.0001f, kInf);
        if (index <= 10)
            return Component(&m.boxThickness.x, 3, index - 8, 0.0f, 1.0f);
        if (index <= 14)
            return MultiModeRow(m.arc, index - 11, 0.0f, 360.0f);
        if (index <= 20)
            return MultiModeRow(m.meshSpawn, index - 17, -kInf, kInf);
        Vector3f* const vectors[] = {&m.position, &m.rotation, &m.scale};
        const int k = index - 27;
        return Float((&vectors[k / 3]->x)[k % 3]);
    }

    PropertyRef SizeBySpeedModulePropertyBindings::Resolve(ParticleSystem& system, int32_t index)
    {
        SizeBySpeedModule& m = system.GetModules().sizeBySpeed;
        MinMaxCurve* const curves[] = {&m.curve, &m.y, &m.z};
        if (index == 0)
            return Flag(m.enabled);
        return index <= 6 ? CurveRow(curves, index, 1) : SpeedRange(m.range, index - 7);
    }

    PropertyRef SizeModulePropertyBindings::Resolve(ParticleSystem& system, int32_t index)
    {
        SizeModule& m = system.GetModules().size;
        MinMaxCurve* const curves[] = {&m.curve, &m.y, &m.z};
        return index == 0 ? Flag(m.enabled) : CurveRow(curves, index, 1);
    }

    PropertyRef TrailModulePropertyBindings::Resolve(ParticleSystem& system, int32_t index)
    {
        TrailModule& m = system.GetModules().trail;
        bool* const flags[] = {&m.dieWithParticles, &m.sizeAffectsWidth, &m.sizeAffectsLifetime,
            &m.inheritParticleColor};
        switch (index)
        {
            case 0: return Flag(m.enabled);
            case 1: return Float(m.ratio, 0.0f, 1.0f);
            case 2:
            case 3: return Curve(m.lifetime, index - 2, 0.0f, 1.0f);
            case 4: return Float(m.minVertexDistance, 0.0f);
            case 17:
            case 18: return Curve(m.widthOverTrail, index - 17, 0.0f);
            case 27: return Float(m.shadowBias, 0.0f);
            default: break;
        }
        if (index <= 8)
            return Flag(*flags[index - 5]);
        if (index <= 16)
            return GradientChannel(m.colorOverLifetime, index - 9);
        return GradientChannel(m.colorOverTrail, index - 19);
    }

    PropertyRef TriggerModulePropertyBindings::Resolve(ParticleSystem& system, int32_t index)
    {
        TriggerModule& m = system.GetModules().trigger;
        return index == 0 ? Flag(m.enabled) : Float(m.radiusScale, 0.0001f);
    }

    PropertyRef UVModulePropertyBindings::Resolve(ParticleSystem& system, int32_t index)
    {
        UVModule& m = system.GetModules().uv;
        MinMaxCurve* const curves[] = {&m.frameOverTime, &m.startFrame};
        if (index == 0)
            return Flag(m.enabled);
        if (index <= 4)
            return CurveRow(curves, index, 1, 0.0f, 0.9999f);
        return index == 5 ? Float(m.fps, 0.0001f, kLimit) : SpeedRange(m.speedRange, index - 6);
    }

    PropertyRef VelocityModulePropertyBindings::Resolve(ParticleSystem& system, int32_t index)
    {
        VelocityModule& m = system.GetModules().velocity;
        MinMaxCurve* const curves[] = {&m.x, &m.y, &m.z, &m.orbitalX, &m.orbitalY, &m.orbitalZ, &m.orbitalOffsetX,
            &m.orbitalOffsetY, &m.orbitalOffsetZ, &m.radial, &m.speedModifier};
        return index == 0 ? Flag(m.enabled) : CurveRow(curves, index, 1);
    }

    // One object per binding class, in the order of the list's binding places.
    template<class Module>
    typename PropertyBindingsOf<Module>::type g_Bindings;

    template<size_t... K>
    constexpr std::array<IParticleSystemModulePropertyBindings*, sizeof...(K)> MakeModuleBindings(
        std::index_sequence<K...>)
    {
        constexpr auto kRows = particle_module_list::PlacedRows<particle_module_list::kBindings>();
        return {&g_Bindings<ParticleModuleClass<kRows[K]>>...};
    }

    constexpr std::array g_ModuleBindings = MakeModuleBindings(
        std::make_index_sequence<particle_module_list::CountPlaced<particle_module_list::kBindings>()>());
}

IParticleSystemModulePropertyBindings* const* GetParticleModulePropertyBindings(size_t& count)
{
    count = g_ModuleBindings.size();
    return g_ModuleBindings.data();
}
