// The modules of one particle system, made from the rows of ParticleSystemModules.def: the members in
// memory order, and visits of them in the order of a column (stored order, binding objects, steps of a pass).
#pragma once

#include <array>
#include <cstddef>
#include <type_traits>
#include <utility>

#include "Modules/ParticleSystem/Modules/ClampVelocityModule.h"
#include "Modules/ParticleSystem/Modules/CollisionModule.h"
#include "Modules/ParticleSystem/Modules/ColorModule.h"
#include "Modules/ParticleSystem/Modules/CustomDataModule.h"
#include "Modules/ParticleSystem/Modules/EmissionModule.h"
#include "Modules/ParticleSystem/Modules/ExternalForcesModule.h"
#include "Modules/ParticleSystem/Modules/ForceModule.h"
#include "Modules/ParticleSystem/Modules/InitialModule.h"
#include "Modules/ParticleSystem/Modules/LightsModule.h"
#include "Modules/ParticleSystem/Modules/NoiseModule.h"
#include "Modules/ParticleSystem/Modules/OtherModules.h"
#include "Modules/ParticleSystem/Modules/RotationBySpeedModule.h"
#include "Modules/ParticleSystem/Modules/RotationModule.h"
#include "Modules/ParticleSystem/Modules/ShapeModule.h"
#include "Modules/ParticleSystem/Modules/SizeBySpeedModule.h"
#include "Modules/ParticleSystem/Modules/SizeModule.h"
#include "Modules/ParticleSystem/Modules/SubModule.h"
#include "Modules/ParticleSystem/Modules/TrailModule.h"
#include "Modules/ParticleSystem/Modules/TriggerModule.h"
#include "Modules/ParticleSystem/Modules/UVModule.h"
#include "Modules/ParticleSystem/Modules/VelocityModule.h"

namespace particle_module_list
{
    // The columns by memory index.
    inline constexpr const char* kNames[] = {
#define LUDEX_PARTICLE_MODULE(Class, member, stored, bindings, beforeIntegration, sizes) #Class,
#include "Modules/ParticleSystem/ParticleSystemModules.def"
#undef LUDEX_PARTICLE_MODULE
    };
    inline constexpr int kStored[] = {
#define LUDEX_PARTICLE_MODULE(Class, member, stored, bindings, beforeIntegration, sizes) stored,
#include "Modules/ParticleSystem/ParticleSystemModules.def"
#undef LUDEX_PARTICLE_MODULE
    };
    inline constexpr int kBindings[] = {
#define LUDEX_PARTICLE_MODULE(Class, member, stored, bindings, beforeIntegration, sizes) bindings,
#include "Modules/ParticleSystem/ParticleSystemModules.def"
#undef LUDEX_PARTICLE_MODULE
    };
    inline constexpr int kBeforeIntegration[] = {
#define LUDEX_PARTICLE_MODULE(Class, member, stored, bindings, beforeIntegration, sizes) beforeIntegration,
#include "Modules/ParticleSystem/ParticleSystemModules.def"
#undef LUDEX_PARTICLE_MODULE
    };
    inline constexpr int kSizes[] = {
#define LUDEX_PARTICLE_MODULE(Class, member, stored, bindings, beforeIntegration, sizes) sizes,
#include "Modules/ParticleSystem/ParticleSystemModules.def"
#undef LUDEX_PARTICLE_MODULE
    };
    enum ModuleIndex : size_t
    {
#define LUDEX_PARTICLE_MODULE(Class, member, stored, bindings, beforeIntegration, sizes) kIndex_##member,
#include "Modules/ParticleSystem/ParticleSystemModules.def"
#undef LUDEX_PARTICLE_MODULE
        kModuleCount
    };

    // The number of rows a column places (key above 0).
    template<const auto& Keys>
    constexpr size_t CountPlaced()
    {
        size_t n = 0;
        for (int key : Keys)
            n += key > 0 ? 1 : 0;
        return n;
    }

    // The memory indices of the rows a column places, by increasing key.
    template<const auto& Keys>
    constexpr std::array<size_t, CountPlaced<Keys>()> PlacedRows()
    {
        std::array<size_t, CountPlaced<Keys>()> rows{};
        size_t n = 0;
        for (size_t i = 0; i < std::size(Keys); ++i)
            if (Keys[i] > 0)
                rows[n++] = i;
        for (size_t a = 0; a < n; ++a)
            for (size_t b = a + 1; b < n; ++b)
                if (Keys[rows[b]] < Keys[rows[a]])
                    std::swap(rows[a], rows[b]);
        return rows;
    }

    // No key is negative and no two placed rows share one.
    template<const auto& Keys>
    constexpr bool KeysDistinct()
    {
        for (size_t a = 0; a < std::size(Keys); ++a)
        {
            if (Keys[a] < 0)
                return false;
            for (size_t b = a + 1; b < std::size(Keys); ++b)
                if (Keys[a] > 0 && Keys[a] == Keys[b])
                    return false;
        }
        return true;
    }

    // The placed rows' keys are 1 to their count.
    template<const auto& Keys>
    constexpr bool KeysDense()
    {
        if (!KeysDistinct<Keys>())
            return false;
        for (int key : Keys)
            if (key > int(CountPlaced<Keys>()))
                return false;
        return true;
    }

    static_assert(CountPlaced<kStored>() == kModuleCount && KeysDense<kStored>(),
        "ParticleSystemModules.def: every module needs its own stored place, 1 to the number of modules");
    static_assert(KeysDense<kBindings>(),
        "ParticleSystemModules.def: the binding places must be distinct and run from 1 to their count");
    static_assert(KeysDistinct<kBeforeIntegration>(),
        "ParticleSystemModules.def: two modules share a step of the pass before integration");
    static_assert(KeysDistinct<kSizes>(), "ParticleSystemModules.def: two modules share a step of the size pass");
}

// Empty; its initialiser lets every generated module initialiser begin with a comma.
struct ParticleSystemModuleSetStart
{
};

struct alignas(16) ParticleSystemModuleSet : ParticleSystemModuleSetStart
{
    explicit ParticleSystemModuleSet(MemLabelId label);

    // Every module's ResetDefaults in stored order.
    void ResetDefaults();

    // The module of a memory index.
    template<size_t Index>
    auto& ModuleAt()
    {
        using namespace particle_module_list;
#define LUDEX_PARTICLE_MODULE(Class, member, stored, bindings, beforeIntegration, sizes) \
    if constexpr (Index == kIndex_##member) \
        return member; \
    else
#include "Modules/ParticleSystem/ParticleSystemModules.def"
#undef LUDEX_PARTICLE_MODULE
        static_assert(Index < kModuleCount, "no module has this index");
    }

    // Calls visit(module, name) for every module the column places, by increasing key.
    template<const auto& Keys, class Visit>
    void ForEachPlaced(Visit&& visit)
    {
        static constexpr auto kRows = particle_module_list::PlacedRows<Keys>();
        [&]<size_t... K>(std::index_sequence<K...>)
        {
            (visit(ModuleAt<kRows[K]>(), particle_module_list::kNames[kRows[K]]), ...);
        }
        (std::make_index_sequence<kRows.size()>());
    }

    // Calls visit(module, name) for every module in stored order.
    template<class Visit>
    void ForEachStored(Visit&& visit)
    {
        ForEachPlaced<particle_module_list::kStored>(visit);
    }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ForEachStored([&transfer](auto& module, const char* name) { transfer.Transfer(module, name); });
    }

#define LUDEX_PARTICLE_MODULE(Class, member, stored, bindings, beforeIntegration, sizes) Class member;
#include "Modules/ParticleSystem/ParticleSystemModules.def"
#undef LUDEX_PARTICLE_MODULE
};

// The module class of a memory index.
template<size_t Index>
using ParticleModuleClass =
    std::remove_reference_t<decltype(std::declval<ParticleSystemModuleSet&>().ModuleAt<Index>())>;
