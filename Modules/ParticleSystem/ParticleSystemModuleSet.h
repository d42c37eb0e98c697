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
    // One row of the list: the class name and the places the columns give it (0 for none).
    struct Row
    {
        const char* name;
        int stored;
        int bindings;
        int beforeIntegration;
        int sizes;
    };

    // The rows by memory index.
    inline constexpr Row kRows[] = {
#define LUDEX_PARTICLE_MODULE(Class, member, stored, bindings, beforeIntegration, sizes) \
    {#Class, stored, bindings, beforeIntegration, sizes},
#include "Modules/ParticleSystem/ParticleSystemModules.def"
#undef LUDEX_PARTICLE_MODULE
    };

    // The columns, for the templates below.
    inline constexpr int Row::*kStored = &Row::stored;
    inline constexpr int Row::*kBindings = &Row::bindings;
    inline constexpr int Row::*kBeforeIntegration = &Row::beforeIntegration;
    inline constexpr int Row::*kSizes = &Row::sizes;

    enum ModuleIndex : size_t
    {
#define LUDEX_PARTICLE_MODULE(Class, member, stored, bindings, beforeIntegration, sizes) kIndex_##member,
#include "Modules/ParticleSystem/ParticleSystemModules.def"
#undef LUDEX_PARTICLE_MODULE
        kModuleCount
    };

    // The number of rows a column places (key above 0).
    template<int Row::*Column>
    constexpr size_t CountPlaced()
    {
        size_t n = 0;
        for (const Row& row : kRows)
            n += row.*Column > 0 ? 1 : 0;
        return n;
    }

    // The memory indices of the rows a column places, by increasing key.
    template<int Row::*Column>
    constexpr std::array<size_t, CountPlaced<Column>()> PlacedRows()
    {
        std::array<size_t, CountPlaced<Column>()> rows{};
        size_t n = 0;
        for (size_t i = 0; i < kModuleCount; ++i)
            if (kRows[i].*Column > 0)
                rows[n++] = i;
        for (size_t a = 0; a < n; ++a)
            for (size_t b = a + 1; b < n; ++b)
                if (kRows[rows[b]].*Column < kRows[rows[a]].*Column)
                    std::swap(rows[a], rows[b]);
        return rows;
    }

    // No key is negative and no two placed rows share one.
    template<int Row::*Column>
    constexpr bool KeysDistinct()
    {
        for (size_t a = 0; a < kModuleCount; ++a)
        {
            const int key = kRows[a].*Column;
            if (key < 0)
                return false;
            for (size_t b = a + 1; b < kModuleCount; ++b)
                if (key > 0 && key == kRows[b].*Column)
                    return false;
        }
        return true;
    }

    // The placed rows' keys are 1 to their count.
    template<int Row::*Column>
    constexpr bool KeysDense()
    {
        if (!KeysDistinct<Column>())
            return false;
        for (const Row& row : kRows)
            if (row.*Column > int(CountPlaced<Column>()))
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
    template<int particle_module_list::Row::*Column, class Visit>
    void ForEachPlaced(Visit&& visit)
    {
        static constexpr auto kPlaced = particle_module_list::PlacedRows<Column>();
        [&]<size_t... K>(std::index_sequence<K...>)
        {
            (visit(ModuleAt<kPlaced[K]>(), particle_module_list::kRows[kPlaced[K]].name), ...);
        }
        (std::make_index_sequence<kPlaced.size()>());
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
