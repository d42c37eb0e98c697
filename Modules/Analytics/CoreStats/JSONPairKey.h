// The key of a {"first", "second"} pair element, as the analytics records store their maps.
#pragma once

#include <string>

#include "Runtime/Serialize/JSON/JSONRead.h"

namespace LudexEngine::Analytics
{
    // "first" as text: a number gives its decimal form; absent gives the empty key.
    std::string ReadPairKey(JSONRead& reader, const JSONValue& element);
    // The source the analytics records' "Unexpected node type." names.
    inline constexpr const char* kAnalyticsJSONReadSource = "./Modules/JSONSerialize/Public/JSONRead";
}
