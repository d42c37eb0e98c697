// The kind 9 executors: script fields filled from a JSONRead. A member that is absent leaves its
// field as it was; arrays of another length get a new managed array.
#include "Modules/JSONSerialize/JSONScriptingObject.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ScriptFieldReadExecutors.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/TypedScriptingTraits.h"

namespace
{
    // How the shared reading executors reach a JSONRead.
    struct JSONReadAccess
    {
        typedef JSONRead Transfer;
        typedef JSONObjectReference ObjectReference;

        template<class T>
        static bool Read(JSONRead& r, const char* name, uint32_t metaFlags, T& value)
        {
            r.Transfer(value, name, metaFlags);
            return r.DidReadLastProperty();
        }
        // A string member's bytes up to a NUL, in place; any other value as the text it reads as.
        template<class Store>
        static void ReadText(JSONRead& r, const char* name, uint32_t metaFlags, Store&& store)
        {
            r.TransferWith(name, metaFlags, JSONTypeName<core::string>::kName, false, [&](const JSONValue& node) {
                if (node.IsString())
                {
                    store(node.GetString(), strnlen(node.GetString(), node.GetStringLength()));
                    return;
                }
                core::string text;
                r.ReadValue(node, text);
                store(text.c_str(), text.size());
            });
        }
        // The member was there and was null or an array.
        template<class Sequence>
        static bool ReadSequence(JSONRead& r, const char* name, uint32_t metaFlags, Sequence& values)
        {
            r.Transfer(values, name, metaFlags);
            return r.DidReadLastProperty() && !r.LastSequenceWasRejected();
        }
        template<class Fill>
        static void ReadMember(JSONRead& r, const char* name, uint32_t metaFlags, const char* typeName, Fill&& fill)
        {
            r.TransferWith(name, metaFlags, typeName, false, [&](const JSONValue&) { fill(); });
        }
        // Null has no elements; anything else but an array logs "Unexpected node type." and is left.
        template<class Begin, class Each>
        static void ReadElements(JSONRead& r, const char* name, uint32_t metaFlags, const char* elementTypeName,
            Begin&& begin, Each&& each)
        {
            r.TransferWith(name, metaFlags, "Array", false, [&](const JSONValue& node) {
                if (!node.IsNull() && !node.IsArray())
                {
                    JSONRead::LogUnexpectedNodeType();
                    return;
                }
                const int32_t n = begin(node.IsArray() ? int32_t(node.Size()) : 0);
                const char* savedType = r.GetCurrentTypeName();
                for (int32_t i = 0; i < n; ++i)
                {
                    r.SetCurrentNode(&node[rapidjson::SizeType(i)]);
                    r.SetCurrentTypeName(elementTypeName);
                    each(i);
                }
                r.SetCurrentNode(&node);
                r.SetCurrentTypeName(savedType);
            });
        }
        static uint32_t Flags(const JSONRead& r) { return r.GetFlags(); }
        static bool SkipsCallbacks(const JSONRead& r)
        {
            return (r.GetFlags() & JSONTransferFlags::kSkipSerializationCallbacks) != 0;
        }
        static ManagedReferencesRegistry* Registry(const JSONRead& r)
        {
            return static_cast<ManagedReferencesRegistry*>(r.GetManagedTransferContext());
        }
    };
}

TransferFunctionScriptingTraits* CreateJSONReadScriptingTraits(const SerializationScriptingClasses& classes)
{
    TransferFunctionScriptingTraits* traits = LUDEX_NEW(TransferFunctionScriptingTraits, kMemSerialization)();
    FillTypedScriptingTraits<ScriptFieldReadExecutors<JSONReadAccess>>(*traits, classes);
    return traits;
}
