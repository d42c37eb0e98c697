// A script's fields as content sets them: the fields the engine's serializer stores for the script's class, the
// kind of value each takes, and a value of content text stored into a managed instance's field, so the bundle's
// stored form carries it and the script has it at load (docs/content-text.md, "Script fields").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/ScriptingBackend/ScriptingApi.h"

namespace GameScenes
{
    // What content can give a field.
    enum class FieldValueKind
    {
        kNumber,       // float, double
        kWhole,        // the integer types, within their range
        kFlag,         // true or false
        kText,         // a string
        kColour,       // Color, Color32
        kVector,       // Vector2, Vector3, Vector4, Quaternion: numbers x,y[,z[,w]]
        kWholeVector,  // Vector2Int, Vector3Int
        kReference,    // an engine object or a script: "@id" of an entry of the file
        kOther,        // arrays, enums, nested classes and the other engine values: not from content
    };

    struct ScriptField
    {
        std::string name;
        ScriptingClassPtr type = nullptr;
        int32_t offset = 0;  // counts the object header
        FieldValueKind kind = FieldValueKind::kOther;
        int count = 1;  // a vector's parts
    };

    // The fields the engine stores for the class (its serialized bases first), in stored order.
    std::vector<ScriptField> SerializedFields(ScriptingClassPtr klass);
    const ScriptField* FindField(const std::vector<ScriptField>& fields, const std::string& name);
    // "a number", "true or false", "three numbers x,y,z", ... for messages.
    std::string DescribeKind(const ScriptField& field);
    // Stores the text as the field's value; false with the reason ("'speed' of Mover is a number, not fast"). A
    // reference field takes no text here: see StoreReference.
    bool StoreValue(ScriptingObjectPtr instance, const char* className, const ScriptField& field,
        const std::string& text, std::string& reason);
    // Stores the object when its class is the reference field's type or derives from it; false when it is not.
    bool StoreReference(ScriptingObjectPtr instance, const ScriptField& field, ScriptingObjectPtr object);
    // The name among the choices closest to a misspelt one (at most two edits away); empty when none is.
    std::string ClosestName(const std::string& name, const std::vector<std::string>& choices);
    // " (did you mean NAME?)" for the closest name; empty when none is close.
    std::string Suggestion(const std::string& name, const std::vector<std::string>& choices);
}
