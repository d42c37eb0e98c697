// Renamed serialized fields: per (class type name, new field name), the old names that files
// written before the rename store for that field. The converting reader consults it when a field
// is not found under its own name.
#pragma once

#include <cstring>
#include <map>
#include <set>
#include <utility>

#include "Runtime/Allocator/MemoryLabels.h"

class TransferNameConversions
{
public:
    struct CStrLess
    {
        bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
    };
    struct KeyLess
    {
        bool operator()(const std::pair<const char*, const char*>& a,
            const std::pair<const char*, const char*>& b) const
        {
            const int c = std::strcmp(a.first, b.first);
            return c != 0 ? c < 0 : std::strcmp(a.second, b.second) < 0;
        }
    };
    typedef std::set<const char*, CStrLess> OldNames;
    typedef std::map<std::pair<const char*, const char*>, OldNames, KeyLess> Renames;

    // With copyNames the table keeps its own copies of old names (label Serialization); without,
    // it keeps the given pointers, which must live for the whole run.
    explicit TransferNameConversions(bool copyNames = false) : m_CopyNames(copyNames) {}
    ~TransferNameConversions();
    TransferNameConversions(const TransferNameConversions&) = delete;
    TransferNameConversions& operator=(const TransferNameConversions&) = delete;

    void Add(const char* classTypeName, const char* oldName, const char* newName);
    const OldNames* Find(const char* classTypeName, const char* newName) const;
    static bool Contains(const OldNames* set, const char* name) { return set && set->count(name) != 0; }

    // The engine-wide table (null before engine start and after shutdown).
    static TransferNameConversions* Get();

private:
    Renames m_Renames;
    bool m_CopyNames;
};

void AddFieldRenameConversion(const char* classTypeName, const char* oldName, const char* newName);
// Registers the rename for the named class and every non-abstract class derived from it.
void AddFieldRenameConversionForDerivedClasses(const char* className, const char* oldName, const char* newName);
