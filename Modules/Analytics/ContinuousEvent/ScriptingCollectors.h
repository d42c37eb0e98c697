// Continuous-event collectors that are managed objects: each samples by calling the object's
// parameterless "Invoke", and the makers of their factories by managed value type.
#pragma once

#include <map>

#include "Modules/Analytics/ContinuousEvent/EventData.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"

namespace LudexEngine::Analytics::ContinuousEvent
{
    class Factory;

    template<class T>
    class CollectorScriptingObjectT : public CollectorT<T>
    {
    public:
        explicit CollectorScriptingObjectT(ScriptingObjectPtr object) { Bind(object); }
        // Holds the object and looks "Invoke" up again.
        void Bind(ScriptingObjectPtr object);
        // The unboxed result of "Invoke"; the type's zero without an object, a method or a result.
        T Collect() override;

    protected:
        ~CollectorScriptingObjectT() override { m_Object.Release(); }

    private:
        ScriptingMethodPtr m_Invoke = nullptr;
        ScriptingGCHandle m_Object;
    };

    // Makes and binds the factories of one managed value type.
    class ScriptingObjectTypeToFactory : public RefCount
    {
    public:
        virtual Factory* CreateFactory(ScriptingObjectPtr object) = 0;
        virtual void BindCollectorObject(Factory* factory, const core::string& collectorName,
            ScriptingObjectPtr object) = 0;
        // count elements of the managed array become the event's histogram thresholds.
        virtual void SetHistogramThresholds(EventData* data, int32_t count, ScriptingArrayPtr values) = 0;
    };

    template<class T>
    class ScriptingObjectTypeToFactoryT : public ScriptingObjectTypeToFactory
    {
    public:
        Factory* CreateFactory(ScriptingObjectPtr object) override;
        void BindCollectorObject(Factory* factory, const core::string& collectorName,
            ScriptingObjectPtr object) override;
        void SetHistogramThresholds(EventData* data, int32_t count, ScriptingArrayPtr values) override;
    };
}
