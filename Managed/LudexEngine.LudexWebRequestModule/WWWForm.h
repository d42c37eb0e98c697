// LudexEngine.WWWForm: form fields collected for a POST, given as a form URL-encoded body and the
// header that names it.
#pragma once

#include "Managed/Corlib/CorlibCollections.h"
#include "Managed/Corlib/CorlibText.h"
#include "Managed/LudexEngine.CoreModule/CoreModule.h"

namespace LudexEngine::LudexWebRequestModule
{
    using ByteArray = ostrel::Array<uint8_t>;
    using StringDictionary = System::Collections::Generic::Dictionary<System::String*, System::String*>;

    // The media type of form URL encoding.
    inline constexpr const char* kFormUrlEncodedType = "application/x-www-form-urlencoded";

    struct WWWForm : System::Object
    {
        // The encoded value and the name of each field, in the order they were added.
        ostrel::Ref<System::Collections::Generic::List<ByteArray*>> formData;
        ostrel::Ref<System::Collections::Generic::List<System::String*>> fieldNames;
        // 40 letters and digits from the engine's random generator.
        ostrel::Ref<ByteArray> boundary;

        void _ctor();
        static System::Text::Encoding* get_DefaultEncoding();
        // The value in UTF-8.
        void AddField(System::String* fieldName, System::String* value);
        // A null encoding raises NullReferenceException, a null value ArgumentNullException; either
        // leaves the form as it was.
        void AddField(System::String* fieldName, System::String* value, System::Text::Encoding* e);
        // The number's decimal text.
        void AddField(System::String* fieldName, int32_t i);
        // A new dictionary holding the Content-Type of form URL encoding.
        StringDictionary* get_headers();
        // name=value pairs joined by '&', both URL-encoded; empty for a form without fields.
        ByteArray* get_data();
    };
}

namespace LudexEngine
{
    using LudexWebRequestModule::WWWForm;
}
