/*
 * Turns a plug-in's JSON manifest text into the header members of an XRSubsystemPlugin.
 * ReadXRPluginHeader transfers the fixed members by name, then rebuilds the property map, passing
 * each value to ReadXRPluginProperty, which picks the type tag and fills the matching text or
 * number field.
 */
#include "Modules/XR/XRManifest.h"

#include "Runtime/Serialize/JSON/JSONRead.h"

namespace
{
    // String, floating point, boolean, integer, tested in that order; anything else is empty text.
    XRPluginProperty ReadXRPluginProperty(JSONRead& reader, const JSONValue& value)
    {
        XRPluginProperty property;
        if (value.IsString())
        {
            property.type = XRPluginProperty::kText;
            reader.ReadValue(value, property.text);
        }
        else if (value.IsDouble())
        {
            property.type = XRPluginProperty::kFloat;
            property.number.floating = value.GetDouble();
        }
        else if (value.IsBool())
        {
            property.type = XRPluginProperty::kBoolean;
            property.number.boolean = value.GetBool() ? 1 : 0;
        }
        else if (value.IsInt())
        {
            // A whole number that fits is kept as an integer: 2 arrives here, while 2.0 was
            // already taken as floating point above.
            property.type = XRPluginProperty::kInteger;
            property.number.integer = value.GetInt();
        }
        else if (value.IsNumber())
        {
            // Integers outside the int32 range keep their value as floating point.
            property.type = XRPluginProperty::kFloat;
            // For example, 3000000000 is above 2147483647, so IsInt fails and it is stored as
            // 3000000000.0.
            property.number.floating = value.GetDouble();
        }
        return property;
    }
}

void ReadXRPluginHeader(const char* manifestText, XRSubsystemPlugin& plugin)
{
    JSONRead reader(manifestText, 0, kMemSerialization);
    const JSONValue* root = reader.GetCurrentNode();
    if (root == nullptr || !root->IsObject())
        return;
    reader.Transfer(plugin.name, "name");
    reader.Transfer(plugin.version, "version");
    reader.Transfer(plugin.libraryName, "libraryName");
    reader.Transfer(plugin.supportsManagedProviders, "supportsManagedProviders");
    // Cleared before the section is looked up, so a manifest without a "properties" object leaves
    // the map empty.
    plugin.properties.clear();
    const JSONValue* properties = reader.FindMember(root, "properties");
    if (properties == nullptr || !properties->IsObject())
        return;
    for (auto it = properties->MemberBegin(); it != properties->MemberEnd(); ++it)
    {
        core::string key;
        reader.ReadValue(it->name, key);
        // A key that appears twice keeps its later value.
        plugin.properties[key] = ReadXRPluginProperty(reader, it->value);
    }
}
