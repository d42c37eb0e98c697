// What a game object with many components keeps beside its list so that the questions adding or
// loading a component asks (is a class there, where is its first component, which components hear a
// message, is this component listed, which messages does the object support) cost the same at any count: for
// each class of component in the list, how many the list holds and the index of the first; for each component,
// how often it is listed and the bits it gave the supported-messages mask; for each bit, how many components give
// it. The list stays the record of order; the table follows every change to it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/hash_map.h"
#include "Runtime/Utilities/dynamic_array.h"

struct ClassDescriptor;
struct ComponentPair;
namespace Ludex
{
    class Component;
}
class MessageHandler;

// Entries of component lists read by walks over them on this thread: tests count the work of an add.
extern thread_local uint64_t t_ComponentListVisits;

class ComponentClassTable
{
public:
    // Game objects with fewer components walk their list instead.
    static constexpr size_t kMinComponents = 16;

    explicit ComponentClassTable(MemLabelId label) : m_Entries(label), m_Listed(label) {}

    void Rebuild(const ComponentPair* pairs, size_t count);
    // The pair now at `index` came in; the pairs after it moved up by one.
    void Inserted(const ComponentPair* pairs, size_t count, size_t index);
    // `erased` went out of `index`; the pairs after it moved down by one.
    void Erased(const ComponentPair* pairs, size_t count, size_t index, const ComponentPair& erased);

    // The index of the first component of the class or of a class derived from it; -1 for none.
    int FirstDerivedFrom(const ClassDescriptor* type) const;
    int FirstOfClass(uint32_t typeIndex) const;
    bool Holds(const Ludex::Component* component) const { return m_Listed.contains(component); }
    // The supported-messages bits a listed component gives (a component that came in gives none until set).
    void SetMessageBits(const Ludex::Component* component, uint32_t bits);
    // The OR of the components' bits.
    uint32_t MessageMask() const;
    // The components whose classes the handler has a message for.
    struct Receivers
    {
        static constexpr size_t kMaxSingles = 8;
        size_t count = 0;
        int first = -1;  // the index of the first of them, -1 for none
        // When each of their classes has one component here (and there are few), their indices in order.
        bool singles = true;
        size_t singleCount = 0;
        uint32_t single[kMaxSingles];
    };
    void FindReceivers(const MessageHandler& handler, int32_t messageID, Receivers& out) const;

private:
    // Slots without a component (a damaged file's) are left out.
    struct Entry
    {
        uint32_t typeIndex;
        uint32_t count;
        uint32_t first;
    };
    Entry* LowerBound(uint32_t typeIndex);
    const Entry* LowerBound(uint32_t typeIndex) const;
    struct Listed
    {
        uint32_t entries = 0;
        uint32_t bits = 0;
    };
    void Add(const ComponentPair& pair, uint32_t index);
    void CountBits(uint32_t bits, int32_t by);

    dynamic_array<Entry> m_Entries;  // by class index
    core::hash_map<const Ludex::Component*, Listed> m_Listed;
    uint32_t m_BitCounts[32] = {};
};
