// What the animation binding classes of the particle modules share: the reference an index resolves
// to (a field and its write rule), the helpers that build references, and the class template each
// module's class is made from with LUDEX_MODULE_BINDINGS, in that module's own source. The objects are
// collected in the order of the binding places of ParticleSystemModules.def.
#pragma once

#include <cmath>
#include <cstdint>
#include <iterator>

#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemAnimationBinding.h"

namespace particle_property_bindings
{
    inline const ClassDescriptor* const kBool = &TypeContainer<bool>::rtti;
    inline const ClassDescriptor* const kFloat = &TypeContainer<float>::rtti;
    inline constexpr float kInf = INFINITY;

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

    inline PropertyRef Flag(bool& b)
    {
        return PropertyRef{PropertyRef::kFlag, &b};
    }
    inline PropertyRef Float(float& f, float lo = -kInf, float hi = kInf)
    {
        return PropertyRef{PropertyRef::kFloat, &f, 0, 0, lo, hi};
    }
    inline PropertyRef Int(int32_t& i, float lo, float hi)
    {
        return PropertyRef{PropertyRef::kInt, &i, 0, 0, lo, hi};
    }
    inline PropertyRef Channel(ColorRGBAf& c, int channel)
    {
        float* const channels[4] = {&c.r, &c.g, &c.b, &c.a};
        return Float(*channels[channel]);
    }
    // The min colour's r, g, b, a, then the max colour's, for k in [0, 8).
    inline PropertyRef GradientChannel(MinMaxGradient& g, int k)
    {
        return Channel(k < 4 ? g.minColor : g.maxColor, k & 3);
    }
    // Scalar for an even k, minScalar for an odd one.
    inline PropertyRef Curve(MinMaxCurve& c, int k, float lo = -kInf, float hi = kInf)
    {
        return PropertyRef{(k & 1) ? PropertyRef::kMinScalar : PropertyRef::kScalar, &c, 0, 0, lo, hi};
    }
    // Rows alternating scalar and minScalar over a list of curves, starting at row `first`.
    inline PropertyRef CurveRow(MinMaxCurve* const* curves, int index, int first, float lo = -kInf, float hi = kInf)
    {
        const int k = index - first;
        return Curve(*curves[k / 2], k, lo, hi);
    }
    inline PropertyRef Component(float* vector, int count, int component, float lo, float hi)
    {
        return PropertyRef{PropertyRef::kComponent, vector, count, component, lo, hi};
    }
    inline PropertyRef SpeedRange(Vector2f& range, int component)
    {
        return Component(&range.x, 2, component, 0.0f, kInf);
    }

    float Read(ParticleSystem& system, const PropertyRef& ref);
    void Write(ParticleSystem& system, const PropertyRef& ref, float x);

    inline constexpr float kLimit = 100000.0f;
    inline constexpr float kMaxRotation = 1745.3292f;
    // The largest float below 2^31, the top of the unbounded integer settings.
    inline constexpr float kIntTop = 2147483520.0f;

    // The main settings, which come first in the initial module's class (indices 0 to 2), outside its table.
    extern const ModulePropertyInfo kMainSettings[3];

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
            // The main settings the initial module's class writes wait too: the update job reads them.
            ParticleSystem::SyncJobs(system, Derived::kWaitAll);
            Write(system, Derived::Resolve(system, index), value);
        }
    };

    // The object of a module's binding class; defined by LUDEX_MODULE_BINDINGS beside the module.
    template<class Module>
    IParticleSystemModulePropertyBindings& ModulePropertyBindings();
}

// The binding class of one module, <Module>PropertyBindings, and its object. The source that uses it
// defines kTable and Resolve in particle_property_bindings' unnamed namespace.
// The class name cannot be parenthesised.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define LUDEX_MODULE_BINDINGS(Module, WaitAll, First) \
    namespace particle_property_bindings \
    { \
        namespace \
        { \
            class Module##PropertyBindings : public TableModulePropertyBindings<Module##PropertyBindings> \
            { \
            public: \
                static const ModulePropertyInfo kTable[]; \
                static constexpr bool kWaitAll = WaitAll; \
                static constexpr int32_t kFirstIndex = First; \
                static PropertyRef Resolve(ParticleSystem& system, int32_t index); \
            }; \
        } \
        template<> \
        IParticleSystemModulePropertyBindings& ModulePropertyBindings<Module>() \
        { \
            static Module##PropertyBindings bindings; \
            return bindings; \
        } \
    }
// NOLINTEND(bugprone-macro-parentheses)
