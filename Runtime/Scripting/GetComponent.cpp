#include "Runtime/Scripting/GetComponent.h"

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    // Layout of the core library's List`1: items array, count, version.
    constexpr intptr_t kListItemsOffset = 16;
    constexpr intptr_t kListSizeOffset = 24;
    constexpr intptr_t kListVersionOffset = 28;

    enum FilterKind
    {
        kFilterNative = 0,
        kFilterManagedClass = 1,
        kFilterInterface = 2,
    };

    struct Filter
    {
        FilterKind kind;
        ScriptingClassPtr klass;
        const ClassDescriptor* native;

        bool Matches(const GameObject& gameObject, int index) const
        {
            const uint32_t typeIndex = uint32_t(gameObject.GetComponentTypeIndexAtIndex(index));
            switch (kind)
            {
                case kFilterNative: return typeIndex - native->runtimeTypeIndex < native->descendantCount;
                case kFilterInterface:
                {
                    ScriptingClassPtr own = ScriptClassOf(gameObject, index);
                    if (own == nullptr)
                    {
                        const RuntimeTypeArray& types = GetRuntimeTypeArray();
                        if (typeIndex >= types.count)
                            return false;
                        own = Scripting::FindManagedClassForNativeType(types.types[typeIndex]);
                    }
                    return own != nullptr && ScriptingApi::ClassIsSubclassOf(own, klass);
                }
                case kFilterManagedClass:
                default:
                {
                    // Script components only, by the class of their managed instance.
                    ScriptingClassPtr own = ScriptClassOf(gameObject, index);
                    return own != nullptr && (own == klass || ScriptingApi::ClassHasAncestor(own, klass));
                }
            }
        }

        static ScriptingClassPtr ScriptClassOf(const GameObject& gameObject, int index)
        {
            Component* component = gameObject.GetComponentAtIndex(index);
            if (!component->IsScriptBehaviour())
                return nullptr;
            const MonoBehaviour* behaviour = static_cast<const MonoBehaviour*>(component);
            return behaviour->GetInstance() != nullptr ? behaviour->GetClass() : nullptr;
        }
    };

    // A script component answers its script instance; other components their wrapper.
    ScriptingObjectPtr ComponentWrapper(Component* component)
    {
        if (component != nullptr && component->IsScriptBehaviour())
            return static_cast<MonoBehaviour*>(component)->GetInstance();
        return Scripting::GetManagedWrapper(component);
    }

    Filter Classify(ScriptingClassPtr klass)
    {
        Filter filter{kFilterManagedClass, klass, nullptr};
        if (klass == nullptr)
            return filter;
        if (const ClassDescriptor* native = static_cast<const ClassDescriptor*>(ScriptingClassGetUserData(klass)))
        {
            filter.kind = kFilterNative;
            filter.native = native;
        }
        else if (ScriptingApi::ClassIsInterface(klass))
            filter.kind = kFilterInterface;
        return filter;
    }

    class Search
    {
    public:
        Search(const ComponentQueryRequest& request, const Filter& filter, ScriptingExceptionPtr* exception)
            : m_Request(request), m_Filter(filter), m_Exception(exception), m_Found(kMemTempAlloc)
        {
        }

        dynamic_array<Component*>& Found() { return m_Found; }

        // False once the search is over (a single match found, or an error).
        bool Examine(GameObject& gameObject)
        {
            const int count = gameObject.GetComponentCount();
            for (int i = 0; i < count; ++i)
            {
                if (!m_Filter.Matches(gameObject, i))
                    continue;
                if (m_Found.empty() && m_Found.capacity() < 10)
                    m_Found.reserve(10);
                m_Found.push_back(gameObject.GetComponentAtIndex(i));
                if (m_Request.single)
                    return false;
            }
            return true;
        }

        bool Down(GameObject& gameObject)
        {
            if (!Examine(gameObject))
                return false;
            Transform* transform = gameObject.QueryTransform();
            if (transform == nullptr)
                return true;
            const int children = transform->GetChildrenCount();
            for (int i = 0; i < children; ++i)
            {
                GameObject* child = transform->GetChild(i).GetGameObjectPtr();
                if (child == nullptr)
                {
                    *m_Exception = Scripting::CreateInvalidOperationException("%s",
                        "Accessing game object transform hiearchy before loading of scene has completed. This is not "
                        "allowed.");
                    return false;
                }
                if ((child->IsSelfActive() || m_Request.includeInactive) && !Down(*child))
                    return false;
            }
            return true;
        }

        void Up(GameObject& start)
        {
            for (GameObject* gameObject = &start; gameObject != nullptr;)
            {
                if ((m_Request.includeInactive || gameObject->IsActive()) && !Examine(*gameObject))
                    return;
                Transform* transform = gameObject->QueryTransform();
                Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
                gameObject = parent != nullptr ? parent->GetGameObjectPtr() : nullptr;
            }
        }

    private:
        const ComponentQueryRequest& m_Request;
        const Filter& m_Filter;
        ScriptingExceptionPtr* m_Exception;
        dynamic_array<Component*> m_Found;
    };

    ScriptingObjectPtr StoreResults(const ComponentQueryRequest& request, ScriptingClassPtr klass,
        const dynamic_array<Component*>& found)
    {
        ScriptingClassPtr elementClass = request.typedArray && klass != nullptr
            ? klass
            : Scripting::FindClassInAssembly("LudexEngine.CoreModule.dll", "LudexEngine", "Component");
        const intptr_t n = intptr_t(found.size());
        if (request.resultList == nullptr)
        {
            ScriptingArrayPtr array = ScriptingApi::NewArray(elementClass, int32_t(sizeof(void*)), n);
            for (intptr_t i = 0; i < n; ++i)
                Scripting::SetArrayElement(array, i, ComponentWrapper(found[size_t(i)]));
            return array;
        }

        char* list = reinterpret_cast<char*>(request.resultList);
        ScriptingArrayPtr items = *reinterpret_cast<ScriptingArrayPtr*>(list + kListItemsOffset);
        if (ScriptingApi::ArrayLength(items) < n)
        {
            items = ScriptingApi::NewArray(elementClass, int32_t(sizeof(void*)), n);
            ScriptingApi::StoreReference(list + kListItemsOffset, items);
        }
        const intptr_t length = ScriptingApi::ArrayLength(items);
        for (intptr_t i = 0; i < length; ++i)
            Scripting::SetArrayElement(items, i, i < n ? ComponentWrapper(found[size_t(i)]) : nullptr);
        *reinterpret_cast<int32_t*>(list + kListSizeOffset) = int32_t(n);
        *reinterpret_cast<int32_t*>(list + kListVersionOffset) += 1;
        return nullptr;
    }
}

ScriptingObjectPtr GetComponentsOfType(const ComponentQueryRequest& request, ScriptingExceptionPtr* exception)
{
    *exception = nullptr;
    if (request.type == nullptr)
    {
        *exception = Scripting::CreateArgumentException("Type cannot be null.");
        return nullptr;
    }
    ScriptingClassPtr klass = ScriptingApi::ClassFromTypeObject(request.type);
    const Filter filter = Classify(klass);
    Search search(request, filter, exception);
    if (!request.recursive)
        search.Examine(*request.gameObject);
    else if (request.direction == kComponentQueryUp)
        search.Up(*request.gameObject);
    else
        search.Down(*request.gameObject);
    if (*exception != nullptr)
        return nullptr;

    if (request.single)
        return search.Found().empty() ? nullptr : ComponentWrapper(search.Found()[0]);
    return StoreResults(request, klass, search.Found());
}

ScriptingObjectPtr GetComponentsOfTypeOrRaise(const ComponentQueryRequest& request)
{
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = GetComponentsOfType(request, &exception);
    if (exception != nullptr)
        ScriptingApi::RaiseException(exception);
    return result;
}

ScriptingObjectPtr GetComponentFastPath(GameObject& gameObject, ScriptingObjectPtr type)
{
    ScriptingClassPtr klass = type != nullptr ? ScriptingApi::ClassFromTypeObject(type) : nullptr;
    if (klass != nullptr)
    {
        if (const ClassDescriptor* native = static_cast<const ClassDescriptor*>(ScriptingClassGetUserData(klass)))
            return Scripting::GetManagedWrapper(gameObject.QueryComponentByType(native));
    }
    ComponentQueryRequest request;
    request.gameObject = &gameObject;
    request.type = type;
    request.single = true;
    request.includeInactive = true;
    request.typedArray = true;
    return GetComponentsOfTypeOrRaise(request);
}
