// Bodies and declarations of the core module's small classes.
#include "Managed/LudexEngine.CoreModule/CoreSmallClasses.h"

#include "Managed/InternalCall.h"
#include <iterator>
#include <string>
#include <vector>

namespace
{
    // The three stubs are called from the one-line wrappers further down, which pass their
    // argument on unchanged.
    LUDEX_ICALL_STUB(s_ExtractArrayFromList, LudexEngine_NoAllocHelpers, ExtractArrayFromList)
    LUDEX_ICALL_STUB(s_DestroyLocal, LudexEngine_iOS_NotificationHelper, DestroyLocal)
    LUDEX_ICALL_STUB(s_DestroyRemote, LudexEngine_iOS_NotificationHelper, DestroyRemote)

    std::u16string Text(System::String* text)
    {
        // A null string reads as empty text. The length is passed explicitly, so zero characters
        // inside the string are kept instead of ending it.
        return text == nullptr ? std::u16string() : std::u16string(text->chars, size_t(text->length));
    }
    System::String* NewText(const std::u16string& text)
    {
        // The length goes along with the data, so no terminator is looked for and the size has to
        // fit in 32 bits.
        return ostrel::NewStringUTF16(text.data(), int32_t(text.size()));
    }
    bool IsWhiteSpace(char16_t c)
    {
        // The range from tab to carriage return takes in line feed, vertical tab and form feed.
        // 0x85 is the next-line control and 0xA0 the no-break space. Other Unicode spaces, such as
        // U+2003, count as text here.
        return c == u' ' || (c >= u'\t' && c <= u'\r') || c == 0x85 || c == 0xA0;
    }
    std::u16string Trimmed(const std::u16string& text)
    {
        // The kept text is the half-open range from begin to end. For blank text the first loop
        // moves begin up to end, the second loop then stops at once, and the result is empty.
        size_t begin = 0, end = text.size();
        while (begin < end && IsWhiteSpace(text[begin]))
            ++begin;
        while (end > begin && IsWhiteSpace(text[end - 1]))
            --end;
        return text.substr(begin, end - begin);
    }

    // The type's own attributes of the class (or a subclass of it).
    std::vector<System::Object*> OwnAttributes(System::Type* type, ostrel::Class* attribute)
    {
        // A null type raises the same exception that a managed call on a null reference would,
        // before the type is used.
        if (type == nullptr)
            ostrel::ThrowNew("System", "NullReferenceException",
                "Object reference not set to an instance of an object.");
        // The array is fetched before the attribute info is freed, and the loop then reads only
        // the array. If there is no array, the result is an empty list.
        OstrelCustomAttrInfo* info = ostrel_api_custom_attrs_of_class(type->GetClass());
        auto* all = reinterpret_cast<ostrel::Array<ostrel::Ref<System::Object>>*>(ostrel_api_custom_attrs_array(info));
        ostrel_api_custom_attrs_free(info);
        std::vector<System::Object*> found;
        for (int64_t i = 0; all != nullptr && i < all->Length(); ++i)
        {
            System::Object* object = all->Data()[i];
            // Null elements are skipped, and a subclass of the attribute passes too. A caller that
            // needs the exact class must compare klass itself, as GetObsoleteTypeRedirection does.
            if (object != nullptr && ostrel_api_class_has_ancestor(object->klass, attribute))
                found.push_back(object);
        }
        return found;
    }
}

namespace LudexEngine
{
    int32_t NoAllocHelpers::LengthOrZero(System::Array* array)
    {
        // The length is narrowed to 32 bits for the managed int result.
        return array == nullptr ? 0 : int32_t(array->length);
    }
    System::Array* NoAllocHelpers::ExtractArrayFromList(System::Object* list)
    {
        return s_ExtractArrayFromList(list);
    }

    namespace Scripting::APIUpdating
    {
        void MovedFromAttribute::_ctor(System::String* sourceNamespace)
        {
            // This constructor records a namespace move only: className and assembly stay null
            // with their flags false. Given "Old.Space", nameSpaceHasChanged becomes true; given
            // null, it stays false. autoUpdateAPI is true either way.
            className = nullptr;
            classHasChanged = false;
            nameSpace = sourceNamespace;
            nameSpaceHasChanged = sourceNamespace != nullptr;
            assembly = nullptr;
            assemblyHasChanged = false;
            autoUpdateAPI = true;
        }
    }

    namespace HiddenScripting::APIUpdating
    {
        bool APIUpdaterRuntimeHelpers::GetMovedFromAttributeDataForType(System::Type* sourceType,
            System::String** assembly, System::String** nsp, System::String** klass)
        {
            *klass = nullptr;
            *assembly = nullptr;
            *nsp = nullptr;
            using Scripting::APIUpdating::MovedFromAttribute;
            // The three results are cleared before this lookup, so they are null both when it
            // raises for a null type and when the method returns false.
            const std::vector<System::Object*> attributes = OwnAttributes(sourceType,
                ostrel::ClassOf<MovedFromAttribute>());
            if (attributes.size() != 1)
                return false;
            // The static cast holds because OwnAttributes keeps only objects of this class or its
            // descendants. Names that the attribute holds as null are handed on as null, still
            // with a result of true.
            auto* moved = static_cast<MovedFromAttribute*>(attributes[0]);
            *klass = moved->className;
            *nsp = moved->nameSpace;
            *assembly = moved->assembly;
            return true;
        }

        bool APIUpdaterRuntimeHelpers::GetObsoleteTypeRedirection(System::Type* sourceType,
            System::String** assemblyName, System::String** nsp, System::String** className)
        {
            // The lookup runs before the results are cleared, so a null sourceType raises with the
            // caller's values untouched. Each later return of false comes before a result is
            // filled in, which leaves all three null.
            const std::vector<System::Object*> attributes = OwnAttributes(sourceType,
                ostrel::ClassOf<System::ObsoleteAttribute>());
            *assemblyName = nullptr;
            *nsp = nullptr;
            *className = nullptr;
            if (attributes.size() != 1)
                return false;
            // A subclass of ObsoleteAttribute is counted in the list above but is not accepted: it
            // raises InvalidCastException instead of returning false.
            if (attributes[0]->klass != ostrel::ClassOf<System::ObsoleteAttribute>())
                ostrel::ThrowNew("System", "InvalidCastException", "Specified cast is not valid.");
            System::String* message = static_cast<System::ObsoleteAttribute*>(attributes[0])->get_Message();
            // A marker without a message raises too; false is kept for a message that holds no
            // redirection.
            if (message == nullptr)
                ostrel::ThrowNew("System", "NullReferenceException",
                    "Object reference not set to an instance of an object.");
            const std::u16string text = Text(message);
            const std::string markerUtf8 = kObsoleteRedirectionMarker;
            // Copying byte by byte into UTF-16 is correct only while the marker is plain ASCII.
            const std::u16string marker(markerUtf8.begin(), markerUtf8.end());
            const size_t at = text.find(marker);
            if (at == std::u16string::npos)
                return false;
            // Everything after the first marker is taken as the target. "Use Thing
            // (LudexUpgradable) -> [My.Asm] New.Space.Thing" leaves "[My.Asm] New.Space.Thing".
            std::u16string rest = Trimmed(text.substr(at + marker.size()));
            if (rest.empty())
                return false;
            if (rest[0] == u'[')
            {
                // In "[My.Asm] New.Space.Thing" the bracket closes at index 7, so six characters
                // from index 1 give "My.Asm". The rest is trimmed again to drop the space after
                // the bracket. An unclosed bracket returns false.
                const size_t close = rest.find(u']');
                if (close == std::u16string::npos)
                    return false;
                *assemblyName = NewText(rest.substr(1, close - 1));
                rest = Trimmed(rest.substr(close + 1));
            }
            else
            {
                // Without brackets the class is taken to stay in the source type's own assembly.
                // The ".dll" ending is cut, so "Game.dll" gives "Game"; the size test keeps at
                // least one character of the name.
                std::string assembly = ostrel_api_class_assembly_name(sourceType->GetClass());
                if (assembly.size() > 4 && assembly.compare(assembly.size() - 4, 4, ".dll") == 0)
                    assembly.resize(assembly.size() - 4);
                *assemblyName = ostrel::NewString(assembly.c_str());
            }
            // The last dot parts the class from its namespace: "New.Space.Thing" splits at index 9
            // into "New.Space" and "Thing". With no dot, or with nothing before it, the namespace
            // is that of sourceType.
            const size_t dot = rest.rfind(u'.');
            std::u16string space;
            if (dot == std::u16string::npos)
                *className = NewText(rest);
            else
            {
                *className = NewText(rest.substr(dot + 1));
                space = rest.substr(0, dot);
            }
            *nsp = space.empty() ? sourceType->get_Namespace() : NewText(space);
            return true;
        }
    }

    namespace iOS
    {
        void NotificationHelper::DestroyLocal(System::IntPtr target)
        {
            // LocalNotification's finaliser calls this with its handle, so it can run without a
            // request from script code.
            s_DestroyLocal(target);
        }
        void NotificationHelper::DestroyRemote(System::IntPtr target)
        {
            s_DestroyRemote(target);
        }
    }
}

namespace LudexEngine
{
    bool TrackedReference::op_Equality(TrackedReference* x, TrackedReference* y)
    {
        // The order of the tests matters: once both-null is settled, each single-null branch can
        // read the other handle. Two distinct handles with the same address are equal, and so are
        // two whose address is zero. GetHashCode is made from the same address, so equal handles
        // hash alike.
        if (x == nullptr && y == nullptr)
            return true;
        if (x == nullptr)
            return y->trackedPtr.value == nullptr;
        if (y == nullptr)
            return x->trackedPtr.value == nullptr;
        return x->trackedPtr.value == y->trackedPtr.value;
    }
}

namespace LudexEngineInternal
{
    void InferenceRuleAttribute::_ctor(InferenceRule rule)
    {
        // The value's name, as the boxed enumeration value's text.
        static const char* const kNames[] = {"TextureToTexture2D", "TextureToRenderTexture", "TextureToTexture3D",
            "TextureToCubemap", "TextureToTexture2DArray"};
        // The names above must stay in the order of the enumerators, as the value is the index. A
        // negative value turns into a huge unsigned index and fails the bounds test, so values
        // outside the table are stored as digits: 7 gives "7" and -1 gives "-1".
        const auto index = size_t(rule);
        m_Rule = index < std::size(kNames)
            ? ostrel::NewString(kNames[index])
            : ostrel::NewString(std::to_string(int32_t(rule)).c_str());
    }
}

// clang-format off
OSTREL_NAMESPACE(LudexEngine::Scripting::APIUpdating, "LudexEngine.CoreModule.dll", "LudexEngine.Scripting.APIUpdating")
OSTREL_NAMESPACE(LudexEngine::HiddenScripting::APIUpdating, "LudexEngine.CoreModule.dll", "LudexEngine._Scripting.APIUpdating")
OSTREL_NAMESPACE(LudexEngine::iOS, "LudexEngine.CoreModule.dll", "LudexEngine.iOS")

OSTREL_CLASS(LudexEngine::ContextMenu, System::Attribute, Sealed)
{
    // The two shorter constructors chain to the longest one, with validate false and priority
    // 1000000 for what they are not given.
    OSTREL_FIELDS(menuItem, validate, priority)
    OSTREL_CTOR(void(System::String*))
    OSTREL_CTOR(void(System::String*, bool))
    OSTREL_CTOR(void(System::String*, bool, int32_t))
}

OSTREL_CLASS(LudexEngine::AssetCreationMenuAttribute, System::Attribute, Sealed)
{
    // The constructor takes and stores nothing; the three setters fill these fields.
    OSTREL_FIELD(m_MenuName, Private)
    OSTREL_FIELD(m_FileName, Private)
    OSTREL_FIELD(m_Order, Private)
    OSTREL_CTOR()
    OSTREL_METHODS(set_menuName, set_fileName, set_order)
}

OSTREL_CLASS(LudexEngine::ScriptingUtility, System::Object)
{
    OSTREL_METHODS(IsManagedCodeWorking)
}

OSTREL_CLASS(LudexEngine::NoAllocHelpers, System::Object, Sealed)
{
    OSTREL_METHODS(LengthOrZero, ExtractArrayFromList)
}

OSTREL_CLASS(LudexEngine::Scripting::APIUpdating::MovedFromAttribute, System::Attribute, Sealed)
{
    OSTREL_FIELD(className, Internal)
    OSTREL_FIELD(nameSpace, Internal)
    OSTREL_FIELD(assembly, Internal)
    OSTREL_FIELD(classHasChanged, Internal)
    OSTREL_FIELD(nameSpaceHasChanged, Internal)
    OSTREL_FIELD(assemblyHasChanged, Internal)
    OSTREL_FIELD(autoUpdateAPI, Internal)
    OSTREL_CTOR(void(System::String*))
}

OSTREL_CLASS(LudexEngine::HiddenScripting::APIUpdating::APIUpdaterRuntimeHelpers, System::Object, Sealed)
{
    OSTREL_METHODS(GetMovedFromAttributeDataForType, GetObsoleteTypeRedirection)
}

OSTREL_CLASS(LudexEngine::iOS::NotificationHelper, System::Object, Sealed)
{
    OSTREL_METHODS(DestroyLocal, DestroyRemote)
}

OSTREL_CLASS(LudexEngine::iOS::LocalNotification, System::Object, Sealed)
{
    // referenceDateTicks is static and is set by the static constructor, while each object carries
    // its own nativeNotification for the finaliser to release.
    OSTREL_FIELD(nativeNotification, Private)
    OSTREL_FIELD(referenceDateTicks, Private)
    OSTREL_CCTOR(_cctor)
    OSTREL_FINALIZER(Finalize)
}

OSTREL_CLASS(LudexEngine::iOS::RemoteNotification, System::Object, Sealed)
{
    OSTREL_FIELD(nativeNotification, Private)
    OSTREL_FINALIZER(Finalize)
}

OSTREL_ENUM(LudexEngineInternal::InferenceRule)
{
    // A new enumerator belongs here, in the enum and at the same position in the name table of
    // InferenceRuleAttribute's constructor.
    OSTREL_ENUM_VALUES(TextureToTexture2D, TextureToRenderTexture, TextureToTexture3D, TextureToCubemap,
        TextureToTexture2DArray)
}

OSTREL_CLASS(LudexEngineInternal::InferenceRuleAttribute, System::Attribute, Sealed)
{
    // The field is a string, not the enumeration value: both constructors store text, and ToString
    // returns it as it is.
    OSTREL_FIELD(m_Rule, Private)
    OSTREL_CTOR(void(LudexEngineInternal::InferenceRule))
    OSTREL_CTOR(void(System::String*))
    OSTREL_OVERRIDE(ToString)
}

OSTREL_CLASS(LudexEngineInternal::ObjectStack, System::Collections::Stack)
{
    OSTREL_CTOR()
}

OSTREL_CLASS(LudexEngine::TrackedReference, System::Object)
{
    // Equals goes through op_Equality, so a change to that operator changes both, and GetHashCode
    // has to keep agreeing with them.
    OSTREL_FIELD(trackedPtr, Internal)
    OSTREL_METHODS(op_Equality, op_Inequality)
    OSTREL_OVERRIDES(Equals, GetHashCode)
}
