// Interned render-state descriptions: the first request for a description stores a copy of it,
// later requests for a byte-equal description return that same copy, so states compare by
// address. Readers take a read lock; a new description is copied under the write lock, and a
// table replaced by growth is freed at once.
#pragma once

#include <cstddef>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/utilities/GfxDoubleCache.h"
#include "Runtime/Threads/ReadWriteLock.h"

template<class Desc, class Object>
class GfxDeviceStateCache
{
public:
    explicit GfxDeviceStateCache(MemLabelId label) : m_Table(label), m_Label(label) {}
    ~GfxDeviceStateCache() { Clear(); }
    GfxDeviceStateCache(const GfxDeviceStateCache&) = delete;
    GfxDeviceStateCache& operator=(const GfxDeviceStateCache&) = delete;

    // The interned object of the description; Object starts with the description.
    const Object* GetOrCreate(const Desc& desc)
    {
        {
            ReadWriteLock::AutoReadLock lock(m_Lock);
            if (Object* const* found = m_Table.Find(desc))
                return *found;
        }
        ReadWriteLock::AutoWriteLock lock(m_Lock);
        return m_Table.GetOrCreate(desc, [this](const Desc& key) {
            return ::ludex_memory_detail::LabelledNew<Object>{m_Label,
                "Runtime/GfxDevice/utilities/GfxDeviceStateCache", __LINE__}(Object{key});
        });
    }

    // Frees every interned copy.
    void Clear()
    {
        ReadWriteLock::AutoWriteLock lock(m_Lock);
        m_Table.ForEach([this](const Desc&, Object*& object) {
            LUDEX_DELETE(object, m_Label);
            object = nullptr;
        });
        m_Table.Clear();
    }

    size_t GetCount() const { return static_cast<size_t>(m_Table.GetElementCount()); }

private:
    GfxDoubleCache<Desc, Object*, GfxGenericHash<Desc>, MemCmpEqualTo<Desc>,
        GfxDoubleCacheConcurrencyPolicy::ReadLockedGet>
        m_Table;
    ReadWriteLock m_Lock;
    MemLabelId m_Label;
};
