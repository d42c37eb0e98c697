// The systems of a transform dispatch that watch classes: a system registered for a class is interested
// in the transforms whose game object holds a component of that class or of a class derived from it.
// Mask holds one bit a system.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Core/Containers/hash_map.h"
#include "Runtime/Utilities/dynamic_array.h"

template<class Mask>
class TransformClassInterests
{
public:
    void AddSystem(Mask bit, const ClassDescriptor* type)
    {
        m_FilteredSystems |= bit;
        dynamic_array<const ClassDescriptor*> types(kMemTempAlloc);
        FindAllDerivedTypes(type, types, true);
        for (const ClassDescriptor* t : types)
            m_SystemsByClass[t->runtimeTypeIndex] |= bit;
    }

    void RemoveSystem(Mask bit)
    {
        if ((m_FilteredSystems & bit) == 0)
            return;
        for (auto& entry : m_SystemsByClass)
            entry.second &= ~bit;
        m_FilteredSystems &= ~bit;
    }

    Mask GetFilteredSystems() const { return m_FilteredSystems; }
    bool IsKnown(const ClassDescriptor* type) const
    {
        return m_SystemsByClass.find(type->runtimeTypeIndex) != m_SystemsByClass.end();
    }
    // The systems watching exactly this class (0 when none).
    Mask GetSystems(const ClassDescriptor* type) const
    {
        auto it = m_SystemsByClass.find(type->runtimeTypeIndex);
        return it == m_SystemsByClass.end() ? Mask(0) : it->second;
    }

    // An entry's interests with its class-watching systems taken again from the owner's components.
    template<class Owner>
    Mask Recalculate(Mask interests, const Owner* owner) const
    {
        interests &= ~m_FilteredSystems;
        if (owner)
            owner->ForEachInterestClass([&](uint32_t typeIndex) {
                auto it = m_SystemsByClass.find(typeIndex);
                if (it != m_SystemsByClass.end())
                    interests |= it->second;
            });
        return interests;
    }

private:
    Mask m_FilteredSystems = 0;
    core::hash_map<uint32_t, Mask> m_SystemsByClass;
};
