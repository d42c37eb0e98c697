// The settings interface, the module base and the field transfers every module uses.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Modules/ParticleSystem/ParticleSystemCurves.h"
#include "Modules/ParticleSystem/ParticleSystemGradients.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTraits.h"

// What the modules below share: virtual destruction through the base and a way back to default
// settings. ParticleSystemModule adds the enabled flag on top of it.
class IParticleSystemProperties
{
public:
    virtual ~IParticleSystemProperties() = default;
    virtual void ResetDefaults() = 0;
};

namespace particle_serialize
{
    // A bool stored as one byte; any byte other than 0 reads as true, so no other value reaches a bool.
    struct StoredParticleBool
    {
        bool& value;
    };

    // Clamps to [lo, hi]; a NaN from data becomes lo.
    inline float ClampFloat(float v, float lo, float hi)
    {
        // The negated test is what catches a NaN: comparisons with NaN are false, so !(v >= lo)
        // holds and lo is returned, where v < lo would let it through.
        if (!(v >= lo))
            return lo;
        return v > hi ? hi : v;
    }
    inline float AtLeast(float v, float lo)
    {
        // A NaN fails v >= lo and gives lo. There is no upper limit, so positive infinity passes.
        return v >= lo ? v : lo;
    }
    inline int32_t ClampInt(int32_t v, int32_t lo, int32_t hi)
    {
        // std::clamp requires lo <= hi; a reversed range is undefined behaviour.
        return std::clamp(v, lo, hi);
    }

    template<class TransferFunction>
    void TransferParticleBool(TransferFunction& transfer, bool& value, const char* name)
    {
        // The wrapper holds a reference, so a read lands directly in the caller's bool, by way of
        // the one-byte traits below.
        StoredParticleBool stored{value};
        transfer.Transfer(stored, name);
    }

    struct StoredVector2f
    {
        // Holds a reference to the caller's vector, so reading x and y fills that vector in place.
        LUDEX_DECLARE_SERIALIZE(Vector2f)
        Vector2f& v;

        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(v.x, "x");
            transfer.Transfer(v.y, "y");
        }
    };

    template<class TransferFunction>
    void TransferVector2(TransferFunction& transfer, Vector2f& value, const char* name)
    {
        StoredVector2f stored{value};
        transfer.Transfer(stored, name, kColorMetaFlags);
    }

    // A curve field: its node, then the polynomial flag rebuilt.
    template<class TransferFunction>
    void TransferMinMaxCurve(TransferFunction& transfer, MinMaxCurve& curve, const char* name)
    {
        transfer.Transfer(curve, name);
        curve.RebuildPolynomial();
    }

    // The same, then both scalars raised to at least 0.
    template<class TransferFunction>
    void TransferMinMaxCurveNonNegative(TransferFunction& transfer, MinMaxCurve& curve, const char* name)
    {
        TransferMinMaxCurve(transfer, curve, name);
        curve.scalar = AtLeast(curve.scalar, 0.0f);
        curve.minScalar = AtLeast(curve.minScalar, 0.0f);
        // The call above rebuilt the polynomial from the scalars as read. They may have been
        // raised since, so it has to be rebuilt once more.
        curve.RebuildPolynomial();
    }

    template<class TransferFunction>
    void TransferMinMaxCurveClamped(TransferFunction& transfer, MinMaxCurve& curve, const char* name, float lo,
        float hi)
    {
        TransferMinMaxCurve(transfer, curve, name);
        ClampMinMaxCurveScalars(curve, lo, hi);
    }

    template<class TransferFunction>
    void TransferMinMaxGradient(TransferFunction& transfer, MinMaxGradient& gradient, const char* name)
    {
        transfer.Transfer(gradient, name);
    }
}

template<>
struct SerializeTraits<particle_serialize::StoredParticleBool, void>
{
    static const char* GetTypeString() { return "bool"; }
    static constexpr size_t kMinimumStoredSize = 1;

    template<class TransferFunction>
    static void Transfer(particle_serialize::StoredParticleBool& data, TransferFunction& transfer)
    {
        // Writing stores exactly 0 or 1. Reading replaces the byte first and then compares it with
        // 0, so a stored 2 becomes true.
        uint8_t byte = data.value ? 1 : 0;
        transfer.TransferBasicData(byte);
        if constexpr (TransferFunction::kIsReading)
            data.value = byte != 0;
    }
};

class ParticleSystemModule : public IParticleSystemProperties
{
public:
    // A bare module starts disabled; a derived constructor that calls ResetDefaults may change
    // that.
    ParticleSystemModule() : enabled(false) {}

    template<class TransferFunction>
    void TransferModuleBase(TransferFunction& transfer)
    {
        particle_serialize::TransferParticleBool(transfer, enabled, "enabled");
        // The flag takes a single byte, so the stream is aligned before the fields of the derived
        // module. Reading and writing must align at the same point, or later fields shift.
        transfer.Align();
    }

    bool enabled;
};
