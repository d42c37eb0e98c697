/*
 * Converts a script object to JSON text and fills one from text, with the field work left to
 * JSONScriptingObject. Reading first parses a copy of the text and rejects anything but an object,
 * and only then creates or changes a script object. Errors travel as strings through the inner
 * functions, and FromJson alone turns them into a script exception.
 */
#include "Modules/JSONSerialize/JSONUtility.h"

#include "Modules/JSONSerialize/JSONScriptingObject.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

namespace
{
    // Indexed directly by RapidJSON's parse error code, so the order must not change. Entry 0 only
    // keeps the later ones aligned, because ParseErrorText turns code 0 away.
    const char* const kJSONUtilityParseErrors[] = {
        "No error.",
        "The document is empty.",
        "The document root must not follow by other values.",
        "Invalid value.",
        "Missing a name for object member.",
        "Missing a colon after a name of object member.",
        "Missing a comma or '}' after an object member.",
        "Missing a comma or ']' after an array element.",
        "Incorrect hex digit after \\u escape in string.",
        "The surrogate pair in string is invalid.",
        "Invalid escape character in string.",
        "Missing a closing quotation mark in string.",
        "Invalid encoding in string.",
        "Number too big to be stored in double.",
        "Miss fraction part in number.",
        "Miss exponent in number.",
        "Terminate parsing due to Handler error.",
        "Unspecific syntax error.",
    };

    // The reader over a private copy of the text, parsed in place; null with the error set.
    JSONRead* MakeJSONUtilityReader(const core::string& json, core::string& copy, core::string& error)
    {
        // Parsing in place overwrites the buffer, which the caller's const text must not suffer,
        // and strings in the document point into it. The caller therefore owns copy and keeps it
        // alive until the reader is deleted.
        copy = core::string(json.c_str(), json.size());
        JSONRead* reader = LUDEX_NEW(JSONRead, kMemTempAlloc)(&copy[0], JSONTransferFlags::kJsonUtility, kMemTempAlloc,
            true);
        if (const int code = reader->GetParseErrorCode())
        {
            LUDEX_DELETE(reader, kMemTempAlloc);
            error = core::string("JSON parse error: ") + JsonSerialize::ParseErrorText(code);
            return nullptr;
        }
        // Valid JSON such as [1,2] or 3 parses without an error but has no members to match
        // against fields.
        if (!reader->GetDocument().IsObject())
        {
            LUDEX_DELETE(reader, kMemTempAlloc);
            error = "JSON must represent an object type.";
            return nullptr;
        }
        return reader;
    }
}

namespace JsonSerialize
{
    const char* ParseErrorText(int code)
    {
        if (code < 1 || code > 17)
            return "Unknown error.";
        return kJSONUtilityParseErrors[code];
    }

    core::string ToJson(ScriptingObjectPtr object, bool prettyPrint)
    {
        core::string result;
        if (!object)
            return result;
        // The object's runtime class is used, so fields of a derived class are written too.
        ScriptingClassPtr klass = ScriptingApi::ObjectClass(object);
        JSONWrite writer(JSONTransferFlags::kJsonUtility);
        JSONWriteScriptingObject(writer, object, klass);
        writer.OutputToString(result, prettyPrint);
        return result;
    }

    ScriptingObjectPtr FromJsonNew(const core::string& json, ScriptingClassPtr klass, core::string& error)
    {
        core::string copy;
        JSONRead* reader = MakeJSONUtilityReader(json, copy, error);
        if (!reader)
            return nullptr;
        // Created only after the text was accepted, so a bad text runs no constructor. With a null
        // class the text is still checked, the read returns at once, and the result is null
        // without an error.
        ScriptingObjectPtr object = klass ? Scripting::NewObjectConstructedLogged(klass) : nullptr;
        JSONReadScriptingObject(*reader, object, klass);
        // The reader goes while copy, the buffer it parsed, still exists.
        LUDEX_DELETE(reader, kMemTempAlloc);
        return object;
    }

    // The class comes from the object itself. A null object with valid text reads nothing and
    // still gives true.
    bool FromJsonOverwrite(const core::string& json, ScriptingObjectPtr object, core::string& error)
    {
        ScriptingClassPtr klass = object ? ScriptingApi::ObjectClass(object) : nullptr;
        core::string copy;
        JSONRead* reader = MakeJSONUtilityReader(json, copy, error);
        if (!reader)
            return false;
        JSONReadScriptingObject(*reader, object, klass);
        LUDEX_DELETE(reader, kMemTempAlloc);
        return true;
    }

    ScriptingObjectPtr FromJson(const core::string& json, ScriptingObjectPtr objectToOverwrite, ScriptingClassPtr klass,
        ScriptingExceptionPtr* exception)
    {
        core::string error;
        ScriptingObjectPtr result = nullptr;
        if (objectToOverwrite)
            result = FromJsonOverwrite(json, objectToOverwrite, error) ? objectToOverwrite : nullptr;
        else
            result = FromJsonNew(json, klass, error);
        // The error text, not a null result, marks failure: a null class also gives null but
        // raises nothing. The exception variable is written only here, so after a success it keeps
        // what the caller put in it.
        if (!error.empty())
        {
            if (exception)
                *exception = Scripting::CreateArgumentException("%s", error.c_str());
            return nullptr;
        }
        return result;
    }
}
