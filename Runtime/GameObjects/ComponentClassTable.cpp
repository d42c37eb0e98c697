/*
 * Keeps per-class and per-component counts of a component list in step with it, so that lookups
 * need not walk the list. Inserted and Erased take the list as it stands after the change and must
 * be called once for each change, in order, because they shift the stored first indices; Rebuild
 * starts over from a whole list. The class entries stay sorted by class index, which the lookups
 * rely on.
 */
#include "Runtime/GameObjects/ComponentClassTable.h"

#include <algorithm>

#include "Runtime/BaseClasses/ClassDescriptor.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/GameObjects/GameObject.h"

thread_local uint64_t t_ComponentListVisits = 0;

ComponentClassTable::Entry* ComponentClassTable::LowerBound(uint32_t typeIndex)
{
    return std::lower_bound(m_Entries.begin(), m_Entries.end(), typeIndex, [](const Entry& entry, uint32_t key) {
        return entry.typeIndex < key;
    });
}

const ComponentClassTable::Entry* ComponentClassTable::LowerBound(uint32_t typeIndex) const
{
    return const_cast<ComponentClassTable*>(this)->LowerBound(typeIndex);
}

void ComponentClassTable::Add(const ComponentPair& pair, uint32_t index)
{
    ++m_Listed[pair.component].entries;
    const uint32_t typeIndex = uint32_t(pair.typeIndex);
    Entry* entry = LowerBound(typeIndex);
    if (entry != m_Entries.end() && entry->typeIndex == typeIndex)
    {
        ++entry->count;
        entry->first = std::min(entry->first, index);
    }
    else
        m_Entries.insert(entry, Entry{typeIndex, 1, index});
}

// Clearing the listed components drops their message bits too, so these must be set again
// afterwards.
void ComponentClassTable::Rebuild(const ComponentPair* pairs, size_t count)
{
    m_Entries.clear();
    m_Listed.clear();
    std::fill(m_BitCounts, m_BitCounts + 32, 0u);
    t_ComponentListVisits += count;
    for (size_t i = 0; i < count; ++i)
        if (pairs[i].component)
            Add(pairs[i], uint32_t(i));
}

void ComponentClassTable::Inserted(const ComponentPair* pairs, size_t count, size_t index)
{
    // The shift comes before Add, whose index is already right. Inserting at 3 turns firsts 0, 3,
    // 5 into 0, 4, 6; if the new pair is of the second class, Add brings that 4 back to 3.
    if (index + 1 != count)
        for (Entry& entry : m_Entries)
            if (entry.first >= index)
                ++entry.first;
    if (pairs[index].component)
        Add(pairs[index], uint32_t(index));
}

void ComponentClassTable::Erased(const ComponentPair* pairs, size_t count, size_t index, const ComponentPair& erased)
{
    for (Entry& entry : m_Entries)
        if (entry.first > index)
            --entry.first;
    if (!erased.component)
        return;
    auto listed = m_Listed.find(erased.component);
    // Bits are counted once per component however often it is listed, so they go with its last
    // listing.
    if (listed != m_Listed.end() && --listed->second.entries == 0)
    {
        CountBits(listed->second.bits, -1);
        m_Listed.erase(listed);
    }
    const uint32_t typeIndex = uint32_t(erased.typeIndex);
    Entry* entry = LowerBound(typeIndex);
    if (entry == m_Entries.end() || entry->typeIndex != typeIndex)
        return;
    if (--entry->count == 0)
    {
        m_Entries.erase(entry);
        return;
    }
    // Erasing a later component of the class leaves its first as it is. If a class sat at 2 and 6
    // and 2 was erased, the other is now at 5, and the search from 2 finds it.
    if (entry->first != index)
        return;
    // The class's first component went: the next one of the class is further on.
    for (size_t i = index; i < count; ++i)
    {
        ++t_ComponentListVisits;
        if (pairs[i].component && uint32_t(pairs[i].typeIndex) == typeIndex)
        {
            entry->first = uint32_t(i);
            return;
        }
    }
}

void ComponentClassTable::CountBits(uint32_t bits, int32_t by)
{
    // Adding uint32_t(-1) wraps around and so takes one off. A value of 5 touches counters 0 and
    // 2.
    for (uint32_t bit = 0; bits != 0; ++bit, bits >>= 1)
        if (bits & 1)
            m_BitCounts[bit] += uint32_t(by);
}

void ComponentClassTable::SetMessageBits(const Ludex::Component* component, uint32_t bits)
{
    auto listed = m_Listed.find(component);
    if (listed == m_Listed.end() || listed->second.bits == bits)
        return;
    CountBits(listed->second.bits, -1);
    CountBits(bits, 1);
    listed->second.bits = bits;
}

uint32_t ComponentClassTable::MessageMask() const
{
    uint32_t mask = 0;
    for (uint32_t bit = 0; bit < 32; ++bit)
        if (m_BitCounts[bit] != 0)
            mask |= 1u << bit;
    return mask;
}

int ComponentClassTable::FirstDerivedFrom(const ClassDescriptor* type) const
{
    // The range test needs a class and those derived from it to have consecutive indices: base 40
    // with descendantCount 3 takes in 40, 41 and 42. Entries are in class order, not list order,
    // so the smallest first has to be searched for.
    const uint32_t base = type->runtimeTypeIndex;
    int first = -1;
    for (const Entry* entry = LowerBound(base);
         entry != m_Entries.end() && entry->typeIndex - base < type->descendantCount; ++entry)
        if (first < 0 || int(entry->first) < first)
            first = int(entry->first);
    return first;
}

int ComponentClassTable::FirstOfClass(uint32_t typeIndex) const
{
    const Entry* entry = LowerBound(typeIndex);
    return entry != m_Entries.end() && entry->typeIndex == typeIndex ? int(entry->first) : -1;
}

void ComponentClassTable::FindReceivers(const MessageHandler& handler, int32_t messageID, Receivers& out) const
{
    out = Receivers();
    for (const Entry& entry : m_Entries)
    {
        if (!handler.WillHandleMessage(entry.typeIndex, messageID))
            continue;
        out.count += entry.count;
        if (out.first < 0 || int(entry.first) < out.first)
            out.first = int(entry.first);
        // A class with several components, or a ninth class, clears the flag; the indices in
        // `single` are then incomplete.
        if (entry.count != 1 || out.singleCount == Receivers::kMaxSingles)
            out.singles = false;
        else
            out.single[out.singleCount++] = entry.first;
    }
    // Classes were visited by class index, so firsts found as 7 and 2 become 2 and 7 here.
    if (out.singles)
        std::sort(out.single, out.single + out.singleCount);
}
