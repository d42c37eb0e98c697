// The module property bindings: the write rules every binding class shares, and the objects of the
// classes in the order of the binding places of ParticleSystemModules.def.
#include "Modules/ParticleSystem/ParticleSystemModulePropertyBindings.h"

#include <utility>

namespace particle_property_bindings
{
    // Turns one float from animation into a write on a particle setting, and the setting back into
    // a float for reads. The rule in a PropertyRef selects the case in Read or Write, its field
    // gives the memory, and lo and hi bound what is stored. Looping, speed and delay skip the
    // field and go through the system's own accessors. Write does not wait for jobs itself, so its
    // caller must do that first, as SetFloatValue does. The last function hands out the binding
    // objects as one ordered array.
    const ModulePropertyInfo kMainSettings[3] = {{"looping", kBool, 0}, {"simulationSpeed", kFloat, 1},
        {"startDelay", kFloat, 2}};

    namespace
    {
        float Bounded(float x, float lo, float hi)
        {
            // Infinite on both sides means no bounds were given, so x passes through unchanged,
            // NaN included.
            if (lo == -kInf && hi == kInf)
                return x;
            return particle_serialize::ClampFloat(x, lo, hi);
        }

        void BoundCurve(MinMaxCurve& curve, float lo, float hi)
        {
            if (lo == -kInf && hi == kInf)
            {
                // For a minScalar write without bounds this is the only rebuild, since WriteCurve
                // rebuilds by itself only after a scalar write.
                curve.RebuildPolynomial();
                return;
            }
            // With lo = 0 and no upper bound, scalar -2 and minScalar 5 become 0 and 5. The
            // rebuild follows the raise of scalar, so it works from the bounded value.
            if (hi == kInf)
            {
                curve.scalar = particle_serialize::AtLeast(curve.scalar, lo);
                curve.RebuildPolynomial();
                curve.minScalar = particle_serialize::AtLeast(curve.minScalar, lo);
                return;
            }
            ClampMinMaxCurveScalars(curve, lo, hi);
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
            // Both scalars are bounded whichever one was written, so this write also corrects an
            // out-of-range value in the other.
            BoundCurve(curve, ref.lo, ref.hi);
        }

    }

    // The rule alone decides the type field is cast to, so a PropertyRef must pair the two
    // correctly. A kNone reference reads as 0.
    float Read(ParticleSystem& system, const PropertyRef& ref)
    {
        switch (ref.rule)
        {
            case PropertyRef::kFlag:
            case PropertyRef::kFlagNonZero: return *static_cast<bool*>(ref.field) ? 1.0f : 0.0f;
            case PropertyRef::kFloat: return *static_cast<float*>(ref.field);
            // Beyond 2^24 a float cannot hold each integer: 16777217 reads back as 16777216.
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

    void Write(ParticleSystem& system, const PropertyRef& ref, float x)
    {
        switch (ref.rule)
        {
            // Small values count as off: 0.0005 stores false here but true under kFlagNonZero. NaN
            // fails both comparisons and stores false.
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
                // Bounding covers the whole vector, not just the written component. With bounds
                // [0, infinity), writing 7 to component 1 of {-1, 5} leaves {0, 7}.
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
}

namespace
{
    template<size_t... K>
    IParticleSystemModulePropertyBindings* const* ModuleBindingsInOrder(std::index_sequence<K...>)
    {
        // Must be constexpr, because each kPlaced[K] is used as a template argument.
        static constexpr auto kPlaced = particle_module_list::PlacedRows<particle_module_list::kBindings>();
        // The pack expands in the order of K, so entry i belongs to row i of kPlaced. The objects
        // are function-local statics, so the pointers outlive the call and callers do not own
        // them.
        static IParticleSystemModulePropertyBindings* const kBindings[] = {
            &particle_property_bindings::ModulePropertyBindings<ParticleModuleClass<kPlaced[K]>>()...};
        return kBindings;
    }
}

IParticleSystemModulePropertyBindings* const* GetParticleModulePropertyBindings(size_t& count)
{
    constexpr size_t kCount = particle_module_list::CountPlaced<particle_module_list::kBindings>();
    count = kCount;
    return ModuleBindingsInOrder(std::make_index_sequence<kCount>());
}
