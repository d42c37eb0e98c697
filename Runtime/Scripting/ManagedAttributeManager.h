// Answers for script classes the questions that class attributes decide: which class forbids a
// second component of its kind, which components a class requires, and its default execution
// order. Every answer is cached per class, negative ones too.
#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "Runtime/ScriptingBackend/ScriptingApi.h"
#include "Runtime/Utilities/dynamic_array.h"

// How an attribute class may be used (its AttributeUsage, or the defaults).
struct AttributeUsageInfo
{
    uint8_t allowMultiple;
    uint8_t inherited;
    int32_t validTargets;  // AttributeTargets bits
};

// The attribute classes one scan looks for, with their usage.
struct AttributeQuery
{
    enum
    {
        kMaxAttributeTypes = 16,
        kSearchClass = 1,
        kTargetClass = 4,
        kTypeLikeTargets = 0x41C
    };

    int32_t searchTargets = kSearchClass;
    int32_t count = 0;
    ScriptingClassPtr types[kMaxAttributeTypes] = {};
    AttributeUsageInfo usage[kMaxAttributeTypes] = {};

    // Appends the type and reads its usage; false when the query is full.
    bool Add(ScriptingClassPtr type);
    void ReadUsage(int32_t index);
};

// Walks the class attributes of one class that a query asks for, one match per Next.
class CustomAttributeScan
{
public:
    CustomAttributeScan() = default;
    ~CustomAttributeScan() { End(); }
    CustomAttributeScan(const CustomAttributeScan&) = delete;
    CustomAttributeScan& operator=(const CustomAttributeScan&) = delete;

    void Begin(ScriptingClassPtr klass, const AttributeQuery& query);
    // This scan while a match is current, null at the end.
    CustomAttributeScan* Next();
    ScriptingArrayPtr GetAttributeArray();
    // The n-th attribute object of the matched type, null past the end.
    ScriptingObjectPtr GetAttributeAt(int64_t n);
    ScriptingClassPtr GetMatchedType() const { return m_MatchedType; }
    void End();

private:
    void ClearMatch();
    ScriptingCustomAttrsPtr InfoOf(ScriptingClassPtr klass);
    void FreeInfos();

    const AttributeQuery* m_Query = nullptr;
    ScriptingClassPtr m_Class = nullptr;
    int32_t m_Targets = 0;
    int32_t m_MatchKind = 0;
    ScriptingGCHandle m_Attributes;
    bool m_HasArray = false;
    ScriptingClassPtr m_MatchedType = nullptr;
    ScriptingCustomAttrsPtr m_MatchedInfo = nullptr;
    int64_t m_MatchCount = 0;
    int32_t m_NextType = 0;
    int32_t m_State = 0;  // 0 before the first Next, 1 inherited mode, 2 own mode, 3 ended
    ScriptingCustomAttrsPtr m_OwnInfo = nullptr;
    dynamic_array<std::pair<ScriptingClassPtr, ScriptingCustomAttrsPtr>> m_Infos;
};

class ManagedAttributeManager
{
public:
    static void Initialize();
    static void Cleanup();
    static void ClearCaches();

    // The most basal class of the hierarchy that carries DisallowMultipleComponent, or null.
    ScriptingClassPtr FindDisallowMultipleComponentClass(ScriptingClassPtr klass);
    // The class's own RequireComponent types first, then its bases'; repetitions kept.
    void GetRequiredComponents(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& out);
    // "m_Order" of the class's DefaultExecutionOrder, 0 without one.
    int32_t GetDefaultExecutionOrder(ScriptingClassPtr klass);

    // How many classes each cache holds (disallow-multiple, required, order).
    size_t GetCachedClassCount() const
    {
        return m_DisallowMultiple.size() + m_Required.size() + m_ExecutionOrder.size();
    }

private:
    std::map<ScriptingClassPtr, ScriptingClassPtr> m_DisallowMultiple;
    std::map<ScriptingClassPtr, dynamic_array<ScriptingClassPtr>> m_Required;
    std::map<ScriptingClassPtr, int32_t> m_ExecutionOrder;
};

// Null before Initialize and after Cleanup.
ManagedAttributeManager* GetManagedAttributeManager();
// The manager, started on first use: an answer never depends on whether the engine's start-up or an
// earlier question made it.
ManagedAttributeManager& GetOrCreateManagedAttributeManager();
