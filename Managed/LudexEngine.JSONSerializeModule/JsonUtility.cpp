#include "Managed/LudexEngine.JSONSerializeModule/JsonUtility.h"

#include "Managed/InternalCall.h"
#include <string>

namespace LudexEngine::JSONSerializeModule
{
    namespace
    {
        LUDEX_ICALL_STUB(s_JsonUtilityToJsonInternal, LudexEngine_JsonUtility, ToJsonInternal)
        LUDEX_ICALL_STUB(s_JsonUtilityFromJsonInternal, LudexEngine_JsonUtility, FromJsonInternal)

        // An engine object that is neither a behaviour script nor a scriptable object.
        bool IsEngineObjectForJson(System::Object* obj)
        {
            return ostrel::As<LudexEngine::Object>(obj) && !ostrel::As<MonoBehaviour>(obj) &&
                !ostrel::As<ScriptableObject>(obj);
        }

        void CheckEngineObjectForJson(System::Object* obj)
        {
            if (IsEngineObjectForJson(obj))
                ostrel::ThrowNew("System", "ArgumentException",
                    "JsonUtility only supports MonoBehaviour and ScriptableObject among engine objects.");
        }
    }

    System::String* JsonUtility::ToJson(System::Object* obj)
    {
        return ToJson(obj, false);
    }

    System::String* JsonUtility::ToJson(System::Object* obj, bool prettyPrint)
    {
        if (obj == nullptr)
            return ostrel::NewString("");
        CheckEngineObjectForJson(obj);
        return s_JsonUtilityToJsonInternal(obj, prettyPrint ? 1 : 0);
    }

    System::Object* JsonUtility::FromJson(System::String* json, System::Type* type)
    {
        if (json == nullptr || json->get_Length() == 0)
            return nullptr;
        if (type == nullptr)
            ostrel::ThrowNew("System", "ArgumentNullException", "Value cannot be null.\nParameter name: type");
        ostrel::Class* klass = type->GetClass();
        if ((ostrel_api_class_is_abstract(klass) & 1) ||
            ostrel_api_class_is_subclass_of(klass, ostrel::ClassOf<LudexEngine::Object>(), false))
        {
            const std::string message = std::string("Cannot deserialize JSON to new instances of type '") +
                ostrel_api_class_name(klass) + "'.";
            ostrel::ThrowNew("System", "ArgumentException", message.c_str());
        }
        return s_JsonUtilityFromJsonInternal(json, nullptr, type);
    }

    void JsonUtility::FromJsonOverwrite(System::String* json, System::Object* objectToOverwrite)
    {
        if (json == nullptr || json->get_Length() == 0)
            return;
        if (objectToOverwrite == nullptr)
            ostrel::ThrowNew("System", "ArgumentNullException",
                "Value cannot be null.\nParameter name: objectToOverwrite");
        CheckEngineObjectForJson(objectToOverwrite);
        s_JsonUtilityFromJsonInternal(json, objectToOverwrite, objectToOverwrite->GetType());
    }
}

OSTREL_NAMESPACE(LudexEngine::JSONSerializeModule, "LudexEngine.JSONSerializeModule.dll", "LudexEngine")

OSTREL_CLASS(LudexEngine::JSONSerializeModule::JsonUtility, System::Object, Sealed)
{
    OSTREL_STATIC_OVERLOAD(ToJson, System::String*(System::Object*))
    OSTREL_STATIC_OVERLOAD(ToJson, System::String*(System::Object*, bool))
    OSTREL_STATIC_OVERLOAD(FromJson, System::Object*(System::String*, System::Type*))
    OSTREL_METHODS(FromJsonOverwrite)
}
