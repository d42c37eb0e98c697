/*
 * Collects form fields and turns them into the body and header of a URL-encoded POST. Names and
 * encoded values sit in two parallel lists, so index i in one belongs to index i in the other, and
 * the shorter AddField overloads end in the one that takes an encoding. Values are encoded when
 * they are added, names only when get_data builds the body. Building leaves the lists unchanged,
 * so it can be repeated after more fields are added.
 */
#include "Managed/LudexEngine.LudexWebRequestModule/WWWForm.h"

#include <cstring>
#include <string>
#include <vector>

#include "Managed/LudexEngine.CoreModule/Mathf.h"
#include "Managed/LudexEngine.LudexWebRequestModule/WebTranscoder.h"

namespace LudexEngine::LudexWebRequestModule
{
    void WWWForm::_ctor()
    {
        System::Object::_ctor();
        formData = ostrel::New<System::Collections::Generic::List<ByteArray*>>();
        fieldNames = ostrel::New<System::Collections::Generic::List<System::String*>>();
        boundary = ByteArray::New(40);
        for (int32_t i = 0; i < 40; ++i)
        {
            int32_t r = Random::RandomRangeInt(48, 110);
            // Closes the gaps between digits, capitals and small letters in ASCII: 48 to 57 stay
            // '0' to '9', 58 becomes 65 'A', 83 becomes 90 'Z', 84 becomes 97 'a' and 109 becomes
            // 122 'z'.
            r = r < 58 ? r : r + 7 <= 90 ? r + 7 : r + 13;
            boundary->Data()[i] = uint8_t(r);
        }
    }

    System::Text::Encoding* WWWForm::get_DefaultEncoding()
    {
        return System::Text::Encoding::get_ASCII();
    }

    void WWWForm::AddField(System::String* fieldName, System::String* value)
    {
        AddField(fieldName, value, System::Text::Encoding::get_UTF8());
    }

    void WWWForm::AddField(System::String* fieldName, System::String* value, System::Text::Encoding* e)
    {
        if (e == nullptr)
            ostrel_aot_throw_null_reference();
        // Encoded before either list grows, so a refused value leaves them in step.
        ByteArray* encoded = e->GetBytes(value);
        fieldNames->Add(fieldName);
        formData->Add(encoded);
    }

    void WWWForm::AddField(System::String* fieldName, int32_t i)
    {
        AddField(fieldName, ostrel::NewString(std::to_string(i).c_str()));
    }

    StringDictionary* WWWForm::get_headers()
    {
        StringDictionary* headers = ostrel::New<StringDictionary>();
        headers->set_Item(ostrel::NewString("Content-Type"), ostrel::NewString(kFormUrlEncodedType));
        return headers;
    }

    ByteArray* WWWForm::get_data()
    {
        std::vector<uint8_t> body;
        body.reserve(1024);
        for (int32_t i = 0; i < formData->get_Count(); ++i)
        {
            // Names become UTF-8 here, whatever encoding the value was added with; the value's
            // stored bytes are only escaped.
            ostrel::Ref<ByteArray> name = WebTranscoder::URLEncode(
                System::Text::Encoding::get_UTF8()->GetBytes(fieldNames->get_Item(i)));
            ostrel::Ref<ByteArray> value = WebTranscoder::URLEncode(formData->get_Item(i));
            // No separator goes before the first field, so a=1 and b=2 give a=1&b=2.
            if (i > 0)
                body.push_back('&');
            body.insert(body.end(), name->Data(), name->Data() + name->length);
            body.push_back('=');
            body.insert(body.end(), value->Data(), value->Data() + value->length);
        }
        ByteArray* data = ByteArray::New(intptr_t(body.size()));
        // An empty vector's data() may be null, which memcpy must not be given even for zero
        // bytes.
        if (!body.empty())
            std::memcpy(data->Data(), body.data(), body.size());
        return data;
    }
}

OSTREL_CLASS(LudexEngine::LudexWebRequestModule::WWWForm, System::Object, Sealed)
{
    OSTREL_FIELD(formData, Private)
    OSTREL_FIELD(fieldNames, Private)
    OSTREL_FIELD(boundary, Private)
    OSTREL_CTOR()
    OSTREL_METHOD(get_DefaultEncoding)
    OSTREL_OVERLOAD(AddField, void(System::String*, System::String*))
    OSTREL_OVERLOAD(AddField, void(System::String*, System::String*, System::Text::Encoding*))
    OSTREL_OVERLOAD(AddField, void(System::String*, int32_t))
    OSTREL_METHODS(get_headers, get_data)
}
