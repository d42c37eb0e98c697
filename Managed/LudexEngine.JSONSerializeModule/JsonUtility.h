// "LudexEngine.JSONSerializeModule.dll": LudexEngine.JsonUtility, a script object's serializable
// fields as JSON text, and script objects filled from JSON text, over the JSON module's internal calls.
#pragma once

#include "Managed/LudexEngine.CoreModule/CoreModule.h"

namespace LudexEngine
{
    namespace JSONSerializeModule
    {
        struct JsonUtility : System::Object
        {
            // "" for null; an engine object other than a behaviour script or a scriptable object raises
            // ArgumentException.
            static System::String* ToJson(System::Object* obj);
            static System::String* ToJson(System::Object* obj, bool prettyPrint);
            // A new object of the type filled from the text; null for null or empty text. A null type
            // raises ArgumentNullException, an abstract or engine-object type ArgumentException, and
            // text that does not parse or is no JSON object ArgumentException with the parse error.
            static System::Object* FromJson(System::String* json, System::Type* type);
            template<class T>
            static T* FromJson(System::String* json)
            {
                return static_cast<T*>(FromJson(json, ostrel::TypeObjectOf<T>()));
            }
            // The fields the text names overwritten in the object; nothing for null or empty text.
            static void FromJsonOverwrite(System::String* json, System::Object* objectToOverwrite);
        };
    }

    using JSONSerializeModule::JsonUtility;
}
