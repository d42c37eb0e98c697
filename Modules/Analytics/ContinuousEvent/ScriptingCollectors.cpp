/*
 * Samples numeric values from managed objects by calling their "Invoke" method. A maker for a
 * value type builds a factory around a managed object; the factory builds collectors, each with
 * its own strong handle, wraps them in event data and remembers them by name. Binding another
 * object replaces the one in the factory and in the collector of the given name, so an existing
 * event can go on with it.
 */
#include "Modules/Analytics/ContinuousEvent/ScriptingCollectors.h"

#include <algorithm>
#include <cstring>

#include "Modules/Analytics/ContinuousEvent/Manager.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/ScriptingBackend/ScriptingArguments.h"

namespace LudexEngine::Analytics::ContinuousEvent
{
    // Also run by the constructor, on a handle that is still empty. The method is looked up per
    // object, because another object may be of another class, and cached so that Collect does not
    // search by name for each sample.
    template<class T>
    void CollectorScriptingObjectT<T>::Bind(ScriptingObjectPtr object)
    {
        m_Object.Release();
        m_Object.AcquireStrong(object);
        m_Invoke = object != nullptr
            ? ScriptingApi::ClassFindMethod(ScriptingApi::ObjectClass(object), "Invoke", 0)
            : nullptr;
    }

    template<class T>
    T CollectorScriptingObjectT<T>::Collect()
    {
        ScriptingObjectPtr object = m_Object.Resolve();
        if (object == nullptr || m_Invoke == nullptr)
            return T();
        ScriptingArguments arguments;
        ScriptingExceptionPtr exception = nullptr;
        ScriptingObjectPtr result = ScriptingApi::InvokeMethod(m_Invoke, object, arguments, &exception);
        // An exception thrown by the managed code ends here, and the sample is zero.
        if (exception != nullptr || result == nullptr)
            return T();
        T value;
        // Copies sizeof(T) bytes whatever is in the box, so "Invoke" has to return the type that T
        // stands for, such as System.Single for float.
        std::memcpy(&value, ScriptingApi::ObjectUnbox(result), sizeof(T));
        return value;
    }

    template<class T>
    FactoryForScriptingObjectT<T>::~FactoryForScriptingObjectT()
    {
        for (auto& entry : m_Collectors)
            entry.second->Release();
        m_Object.Release();
    }

    template<class T>
    EventData* FactoryForScriptingObjectT<T>::CreateEventData(const core::string& collectorName)
    {
        CollectorScriptingObjectT<T>* collector = new CollectorScriptingObjectT<T>(m_Object.Resolve());
        EventData* data = new EventDataT<T>(collector);
        // The map keeps the creation reference; a name already there keeps its entry.
        if (!m_Collectors.emplace(collectorName, collector).second)
            collector->Release();
        return data;
    }

    // Collectors made later start with the new object; those under other names stay on the old
    // one.
    template<class T>
    void FactoryForScriptingObjectT<T>::Bind(const core::string& collectorName, ScriptingObjectPtr object)
    {
        m_Object.Release();
        m_Object.AcquireStrong(object);
        auto found = m_Collectors.find(collectorName);
        if (found != m_Collectors.end())
            found->second->Bind(object);
    }

    template<class T>
    Factory* ScriptingObjectTypeToFactoryT<T>::CreateFactory(ScriptingObjectPtr object)
    {
        return new FactoryForScriptingObjectT<T>(object);
    }

    template<class T>
    void ScriptingObjectTypeToFactoryT<T>::BindCollectorObject(Factory* factory, const core::string& collectorName,
        ScriptingObjectPtr object)
    {
        // The cast is unchecked: the factory must come from a maker for the same T.
        if (factory != nullptr)
            static_cast<FactoryForScriptingObjectT<T>*>(factory)->Bind(collectorName, object);
    }

    // Small threshold lists stay on the stack. The count is held to the array's length.
    template<class T>
    void ScriptingObjectTypeToFactoryT<T>::SetHistogramThresholds(EventData* data, int32_t count,
        ScriptingArrayPtr values)
    {
        if (data == nullptr || count <= 0 || values == nullptr)
            return;
        const size_t n = std::min<size_t>(size_t(count), size_t(ScriptingApi::ArrayLength32NotNull(values)));
        constexpr size_t kStackBytes = 2000;
        const size_t bytes = (n * sizeof(T) + alignof(T) - 1) / alignof(T) * alignof(T);
        alignas(T) unsigned char stack[kStackBytes];
        // 499 floats take 1996 bytes and fit the stack; 500 take 2000 and go to the heap. The test
        // that frees the buffer must stay the exact opposite of this one.
        T* buffer = bytes < kStackBytes
            ? reinterpret_cast<T*>(stack)
            : static_cast<T*>(LUDEX_MALLOC_ALIGNED(kMemTempAlloc, bytes, alignof(T)));
        std::memcpy(buffer, ScriptingArrayElementPtr(values, int32_t(sizeof(T)), 0), n * sizeof(T));
        // The buffer ends with this method, so the event data must not keep the pointer.
        data->SetThresholds(n, buffer);
        if (bytes >= kStackBytes)
            LUDEX_FREE(kMemTempAlloc, buffer);
    }

    // The member templates are defined in this source file, so other files can link only against
    // the types listed here; a further value type needs a line in each group.
    template class CollectorScriptingObjectT<float>;
    template class CollectorScriptingObjectT<double>;
    template class CollectorScriptingObjectT<int32_t>;
    template class CollectorScriptingObjectT<int64_t>;
    template class FactoryForScriptingObjectT<float>;
    template class FactoryForScriptingObjectT<double>;
    template class FactoryForScriptingObjectT<int32_t>;
    template class FactoryForScriptingObjectT<int64_t>;
    template class ScriptingObjectTypeToFactoryT<float>;
    template class ScriptingObjectTypeToFactoryT<double>;
    template class ScriptingObjectTypeToFactoryT<int32_t>;
    template class ScriptingObjectTypeToFactoryT<int64_t>;
}
