#include "Runtime/Scripting/ManagedAttributeManager.h"

#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "artifacts/iOS/codegenerator/CoreScriptingClasses.h"

namespace
{
    ManagedAttributeManager* g_ManagedAttributeManager = nullptr;

    ScriptingFieldPtr AttributeFieldOf(ScriptingClassPtr klass, const char* name)
    {
        return klass != nullptr ? ScriptingApi::ClassFindField(klass, name) : nullptr;
    }

    // A field that does not exist reads as 0 or null.
    int32_t ReadAttributeInt(ScriptingObjectPtr object, ScriptingFieldPtr field)
    {
        if (object == nullptr || field == nullptr)
            return 0;
        int32_t value;
        __builtin_memcpy(&value, reinterpret_cast<const char*>(object) + ScriptingApi::FieldOffset(field),
            sizeof(value));
        return value;
    }

    uint8_t ReadAttributeByte(ScriptingObjectPtr object, ScriptingFieldPtr field)
    {
        if (object == nullptr || field == nullptr)
            return 0;
        return *(reinterpret_cast<const uint8_t*>(object) + ScriptingApi::FieldOffset(field));
    }

    ScriptingObjectPtr ReadAttributeReference(ScriptingObjectPtr object, ScriptingFieldPtr field)
    {
        if (object == nullptr || field == nullptr)
            return nullptr;
        ScriptingObjectPtr value;
        __builtin_memcpy(&value, reinterpret_cast<const char*>(object) + ScriptingApi::FieldOffset(field),
            sizeof(value));
        return value;
    }

    bool MayTargetClasses(const AttributeUsageInfo& usage)
    {
        return (usage.validTargets & AttributeQuery::kTargetClass) != 0;
    }
}

bool AttributeQuery::Add(ScriptingClassPtr type)
{
    if (count >= kMaxAttributeTypes)
        return false;
    types[count] = type;
    usage[count] = AttributeUsageInfo{0, 0, 0};
    ReadUsage(count);
    ++count;
    return true;
}

void AttributeQuery::ReadUsage(int32_t index)
{
    AttributeUsageInfo& info = usage[index];
    info = AttributeUsageInfo{0, 0, 0};
    const CommonScriptingClasses& common = GetCommonScriptingClasses();
    ScriptingClassPtr usageClass = common.attributeUsageAttribute;
    if (types[index] != nullptr && types[index] == usageClass)
    {
        info = AttributeUsageInfo{0, 1, kTargetClass};
        return;
    }
    bool found = false;
    if (usageClass != nullptr)
    {
        const bool newNames = AttributeFieldOf(usageClass, "m_attributeTarget") != nullptr;
        ScriptingFieldPtr targetField = AttributeFieldOf(usageClass, newNames ? "m_attributeTarget" : "valid_on");
        ScriptingFieldPtr inheritedField = AttributeFieldOf(usageClass, newNames ? "m_inherited" : "inherited");
        ScriptingFieldPtr multipleField = AttributeFieldOf(usageClass, newNames ? "m_allowMultiple" : "allow_multiple");
        for (ScriptingClassPtr c = types[index]; c != nullptr && c != common.attribute;
             c = ScriptingApi::ClassParent(c))
        {
            ScriptingCustomAttrsPtr attrs = ScriptingApi::CustomAttrsOfClass(c);
            if (attrs == nullptr)
                continue;
            if (ScriptingApi::CustomAttrsHas(attrs, usageClass))
            {
                ScriptingObjectPtr attribute = ScriptingApi::CustomAttrsGetAttribute(attrs, usageClass);
                info.allowMultiple = ReadAttributeByte(attribute, multipleField) != 0;
                info.inherited = ReadAttributeByte(attribute, inheritedField) != 0;
                info.validTargets = ReadAttributeInt(attribute, targetField);
                found = true;
            }
            ScriptingApi::CustomAttrsFree(attrs);
            if (found)
                break;
        }
    }
    if (!found && info.validTargets == 0)
        info = AttributeUsageInfo{0, 1, -1};
}

void CustomAttributeScan::Begin(ScriptingClassPtr klass, const AttributeQuery& query)
{
    End();
    m_Query = &query;
    m_Class = klass;
    m_Targets = query.searchTargets;
    bool anyTypeLike = false;
    for (int32_t i = 0; i < query.count; ++i)
        anyTypeLike = anyTypeLike || (query.usage[i].validTargets & AttributeQuery::kTypeLikeTargets) != 0;
    if (!anyTypeLike)
        m_Targets &= ~AttributeQuery::kSearchClass;
    m_State = 0;
    m_NextType = 0;
}

ScriptingCustomAttrsPtr CustomAttributeScan::InfoOf(ScriptingClassPtr klass)
{
    for (const auto& entry : m_Infos)
        if (entry.first == klass)
            return entry.second;
    ScriptingCustomAttrsPtr info = ScriptingApi::CustomAttrsOfClass(klass);
    if (m_Infos.empty())
        m_Infos.reserve(16);
    m_Infos.push_back(std::make_pair(klass, info));
    return info;
}

void CustomAttributeScan::FreeInfos()
{
    for (const auto& entry : m_Infos)
        if (entry.second != nullptr)
            ScriptingApi::CustomAttrsFree(entry.second);
    m_Infos.clear_dealloc();
    m_OwnInfo = nullptr;
}

void CustomAttributeScan::ClearMatch()
{
    if (m_HasArray)
    {
        m_Attributes.Release();
        m_HasArray = false;
    }
    m_MatchKind = 0;
    m_MatchCount = 0;
    m_MatchedType = nullptr;
    m_MatchedInfo = nullptr;
}

CustomAttributeScan* CustomAttributeScan::Next()
{
    ClearMatch();
    if (m_Query == nullptr || m_State == 3)
        return nullptr;
    const AttributeQuery& query = *m_Query;
    if (m_State == 0)
    {
        if ((m_Targets & AttributeQuery::kSearchClass) == 0 || m_Class == nullptr)
        {
            m_State = 3;
            return nullptr;
        }
        m_OwnInfo = InfoOf(m_Class);
        bool inheritedMode = false;
        for (int32_t i = 0; i < query.count; ++i)
            inheritedMode = inheritedMode || (query.usage[i].inherited && MayTargetClasses(query.usage[i]));
        if (inheritedMode)
            m_State = 1;
        else if (m_OwnInfo != nullptr)
            m_State = 2;
        else
        {
            FreeInfos();
            m_State = 3;
            return nullptr;
        }
    }
    const CommonScriptingClasses& common = GetCommonScriptingClasses();
    while (m_NextType < query.count)
    {
        const int32_t index = m_NextType++;
        ScriptingClassPtr type = query.types[index];
        if (type == nullptr)
            continue;
        ScriptingCustomAttrsPtr carrier = nullptr;
        if (m_State == 1)
        {
            if (!MayTargetClasses(query.usage[index]))
                continue;
            if (query.usage[index].inherited)
            {
                for (ScriptingClassPtr c = m_Class; c != nullptr && c != common.object && c != common.valueType;
                     c = ScriptingApi::ClassParent(c))
                {
                    ScriptingCustomAttrsPtr info = InfoOf(c);
                    if (info != nullptr && ScriptingApi::CustomAttrsHas(info, type))
                    {
                        carrier = info;
                        break;
                    }
                }
            }
            else if (m_OwnInfo != nullptr && ScriptingApi::CustomAttrsHas(m_OwnInfo, type))
                carrier = m_OwnInfo;
        }
        else if (m_OwnInfo != nullptr && ScriptingApi::CustomAttrsHas(m_OwnInfo, type))
            carrier = m_OwnInfo;
        if (carrier != nullptr)
        {
            m_MatchKind = 1;
            m_MatchedType = type;
            m_MatchedInfo = carrier;
            return this;
        }
    }
    FreeInfos();
    m_State = 3;
    return nullptr;
}

ScriptingArrayPtr CustomAttributeScan::GetAttributeArray()
{
    if (m_MatchKind == 0 || m_MatchedInfo == nullptr)
        return nullptr;
    if (!m_HasArray)
    {
        ScriptingArrayPtr array = ScriptingApi::CustomAttrsToArray(m_MatchedInfo);
        m_Attributes.AcquireStrong(array);
        m_HasArray = true;
        m_MatchCount = 0;
        const intptr_t length = ScriptingApi::ArrayLength(array);
        for (intptr_t i = 0; i < length; ++i)
        {
            ScriptingObjectPtr attribute = *static_cast<ScriptingObjectPtr*>(ScriptingArrayElementPtr(array, 8, i));
            if (attribute != nullptr &&
                ScriptingApi::ClassHasAncestor(ScriptingApi::ObjectClass(attribute), m_MatchedType))
                ++m_MatchCount;
        }
    }
    return static_cast<ScriptingArrayPtr>(m_Attributes.Resolve());
}

ScriptingObjectPtr CustomAttributeScan::GetAttributeAt(int64_t n)
{
    ScriptingArrayPtr array = GetAttributeArray();
    if (array == nullptr || n < 0 || n >= m_MatchCount)
        return nullptr;
    const intptr_t length = ScriptingApi::ArrayLength(array);
    int64_t seen = 0;
    for (intptr_t i = 0; i < length; ++i)
    {
        ScriptingObjectPtr attribute = *static_cast<ScriptingObjectPtr*>(ScriptingArrayElementPtr(array, 8, i));
        if (attribute != nullptr && ScriptingApi::ClassHasAncestor(ScriptingApi::ObjectClass(attribute), m_MatchedType))
            if (seen++ == n)
                return attribute;
    }
    return nullptr;
}

void CustomAttributeScan::End()
{
    ClearMatch();
    FreeInfos();
    m_Query = nullptr;
    m_State = 3;
}

void ManagedAttributeManager::Initialize()
{
    if (g_ManagedAttributeManager != nullptr)
        return;
    g_ManagedAttributeManager = new ManagedAttributeManager();
    GlobalCallbacks::Get().beforeDomainUnload.Register(&ManagedAttributeManager::ClearCaches);
}

void ManagedAttributeManager::Cleanup()
{
    if (g_ManagedAttributeManager == nullptr)
        return;
    GlobalCallbacks::Get().beforeDomainUnload.Unregister(&ManagedAttributeManager::ClearCaches);
    delete g_ManagedAttributeManager;
    g_ManagedAttributeManager = nullptr;
}

void ManagedAttributeManager::ClearCaches()
{
    if (g_ManagedAttributeManager == nullptr)
        return;
    g_ManagedAttributeManager->m_DisallowMultiple.clear();
    g_ManagedAttributeManager->m_Required.clear();
    g_ManagedAttributeManager->m_ExecutionOrder.clear();
}

ScriptingClassPtr ManagedAttributeManager::FindDisallowMultipleComponentClass(ScriptingClassPtr klass)
{
    auto cached = m_DisallowMultiple.find(klass);
    if (cached != m_DisallowMultiple.end())
        return cached->second;
    ScriptingClassPtr answer = nullptr;
    ScriptingClassPtr attributeClass = GetCoreScriptingClasses().disallowMultipleComponent;
    if (attributeClass != nullptr)
    {
        AttributeQuery query;
        query.Add(attributeClass);
        for (ScriptingClassPtr c = klass; c != nullptr; c = ScriptingApi::ClassParent(c))
        {
            CustomAttributeScan scan;
            scan.Begin(c, query);
            if (scan.Next() != nullptr)
                answer = c;
            scan.End();
        }
    }
    m_DisallowMultiple[klass] = answer;
    return answer;
}

void ManagedAttributeManager::GetRequiredComponents(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& out)
{
    out.clear();
    auto cached = m_Required.find(klass);
    if (cached != m_Required.end())
    {
        out.insert(out.end(), cached->second.begin(), cached->second.end());
        return;
    }
    ScriptingClassPtr attributeClass = GetCoreScriptingClasses().requireComponent;
    if (attributeClass != nullptr)
    {
        ScriptingFieldPtr fields[3] = {AttributeFieldOf(attributeClass, "m_Type0"),
            AttributeFieldOf(attributeClass, "m_Type1"), AttributeFieldOf(attributeClass, "m_Type2")};
        AttributeQuery query;
        query.Add(attributeClass);
        for (ScriptingClassPtr c = klass; c != nullptr; c = ScriptingApi::ClassParent(c))
        {
            CustomAttributeScan scan;
            scan.Begin(c, query);
            while (scan.Next() != nullptr)
            {
                scan.GetAttributeArray();
                for (int64_t n = 0;; ++n)
                {
                    ScriptingObjectPtr attribute = scan.GetAttributeAt(n);
                    if (attribute == nullptr)
                        break;
                    for (ScriptingFieldPtr field : fields)
                        if (ScriptingObjectPtr type = ReadAttributeReference(attribute, field))
                            if (ScriptingClassPtr required = ScriptingApi::ClassFromTypeObject(type))
                                out.push_back(required);
                }
            }
            scan.End();
        }
    }
    dynamic_array<ScriptingClassPtr>& stored = m_Required[klass];
    stored.assign(out.begin(), out.end());
}

int32_t ManagedAttributeManager::GetDefaultExecutionOrder(ScriptingClassPtr klass)
{
    auto cached = m_ExecutionOrder.find(klass);
    if (cached != m_ExecutionOrder.end())
        return cached->second;
    int32_t order = 0;
    ScriptingClassPtr attributeClass = GetCoreScriptingClasses().defaultExecutionOrder;
    if (attributeClass != nullptr && klass != nullptr)
    {
        ScriptingFieldPtr orderField = AttributeFieldOf(attributeClass, "m_Order");
        AttributeQuery query;
        query.Add(attributeClass);
        CustomAttributeScan scan;
        scan.Begin(klass, query);
        if (scan.Next() != nullptr)
            order = ReadAttributeInt(scan.GetAttributeAt(0), orderField);
        scan.End();
    }
    m_ExecutionOrder[klass] = order;
    return order;
}

ManagedAttributeManager* GetManagedAttributeManager()
{
    return g_ManagedAttributeManager;
}

ManagedAttributeManager& GetOrCreateManagedAttributeManager()
{
    if (g_ManagedAttributeManager == nullptr)
        ManagedAttributeManager::Initialize();
    return *g_ManagedAttributeManager;
}
