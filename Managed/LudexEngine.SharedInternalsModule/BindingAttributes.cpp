/*
 * Checks and stores the constructor arguments of the binding attributes, then registers each
 * attribute type with the runtime's reflection data. Constructors that require a header or a
 * native name pass it through one shared check before storing it, so a bad argument raises an
 * exception before the field is written. Trivial constructors and the property accessors are
 * defined inline in the header; the bodies here are those that check text or build a string. The
 * registration blocks must agree with the header: each names the base type, the fields, the
 * constructor signatures and the methods under which the type is exposed.
 */
#include "Managed/LudexEngine.SharedInternalsModule/BindingAttributes.h"

#include <string>

namespace LudexEngine::Bindings
{
    namespace
    {
        // Shared by the header and name checks, which differ only in the parameter name and the
        // message for empty text. Text that is only white space passes, since just null and zero
        // length are tested.
        void CheckText(System::String* text, const char* parameter, const char* emptyMessage)
        {
            // The null test must come first, because the next test reads text->length.
            if (text == nullptr)
                ostrel::Throw(ostrel_api_new_argument_null(parameter));
            // The parameter name is appended on a second line, so an empty header reports "The
            // header must name a native header; it is empty." followed by "Parameter name:
            // header".
            if (text->length == 0)
                ostrel::ThrowNew("System", "ArgumentException",
                    (std::string(emptyMessage) + "\nParameter name: " + parameter).c_str());
        }
    }

    void CheckHeaderText(System::String* header)
    {
        CheckText(header, "header", "The header must name a native header; it is empty.");
    }

    void CheckNameText(System::String* name)
    {
        CheckText(name, "name", "The native name must not be empty.");
    }

    void BindingHeaderAttribute::_ctor(System::String* header)
    {
        // Checked before the store, so a rejected header leaves the field untouched. The other
        // checking constructors keep the same order.
        CheckHeaderText(header);
        Header = header;
    }

    void BindingMethodAttribute::_ctor(System::String* name)
    {
        CheckNameText(name);
        Name = name;
    }

    // The longer constructors chain to the shorter ones, so the name is checked once, in the
    // one-argument form. A bad name throws out of the whole chain before any flag is set: with an
    // empty name and both flags true, neither flag is written.
    void BindingMethodAttribute::_ctor(System::String* name, bool isFreeFunction)
    {
        _ctor(name);
        IsFreeFunction = isFreeFunction;
    }

    void BindingMethodAttribute::_ctor(System::String* name, bool isFreeFunction, bool isThreadSafe)
    {
        _ctor(name, isFreeFunction);
        IsThreadSafe = isThreadSafe;
    }

    void BindingNameAttribute::_ctor(System::String* name)
    {
        CheckNameText(name);
        Name = name;
    }

    // The only BindingTypeAttribute constructor that checks its argument; the others, inline in
    // the header, take no header at all.
    void BindingTypeAttribute::_ctor(System::String* header)
    {
        CheckHeaderText(header);
        Header = header;
    }

    void BindingClassAttribute::_ctor(System::String* qualifiedNativeName)
    {
        // The name is stored as given, without the checks used above. The derived declaration is
        // built once, here: "Foo::Bar" yields "class Foo::Bar". Setting QualifiedNativeName later
        // does not rebuild it.
        QualifiedNativeName = qualifiedNativeName;
        Declaration = System::String::Concat(ostrel::NewString("class "), qualifiedNativeName);
    }
}

// clang-format off
OSTREL_NAMESPACE(LudexEngine::Bindings, "LudexEngine.SharedInternalsModule.dll", "LudexEngine.Bindings")

OSTREL_CLASS(LudexEngine::Bindings::BindingHeaderAttribute, System::Attribute, Sealed)
{
    // The names listed must match the members in the header, including the accessors its property
    // macro generates.
    OSTREL_FIELDS(Header)
    OSTREL_CTOR(void(System::String*))
    OSTREL_METHODS(get_Header, set_Header)
}

OSTREL_CLASS(LudexEngine::Bindings::BindingConditionAttribute, System::Attribute, Sealed)
{
    // The two constructors share a name and are told apart by signature alone, so each signature
    // must match an overload exactly.
    OSTREL_FIELDS(Condition, Enabled)
    OSTREL_CTOR(void(System::String*))
    OSTREL_CTOR(void(System::String*, bool))
    OSTREL_METHODS(get_Condition, set_Condition, get_Enabled, set_Enabled)
}

OSTREL_CLASS(LudexEngine::Bindings::BindingAccessorAttribute, System::Attribute, Sealed)
{
    OSTREL_FIELDS(Name, Kind)
    OSTREL_CTOR(void(System::String*))
    OSTREL_CTOR(void(System::String*, int32_t))
    OSTREL_METHODS(get_Name, set_Name, get_Kind, set_Kind)
}

// The one type here not marked Sealed, because the property, free function and thread safety
// attributes derive from it.
OSTREL_CLASS(LudexEngine::Bindings::BindingMethodAttribute, System::Attribute)
{
    OSTREL_FIELDS(Name, IsThreadSafe, IsFreeFunction, RaisesFromNative, TakesReceiver)
    OSTREL_CTOR(void())
    OSTREL_CTOR(void(System::String*))
    OSTREL_CTOR(void(System::String*, bool))
    OSTREL_CTOR(void(System::String*, bool, bool))
    OSTREL_METHODS(get_Name, set_Name, get_IsThreadSafe, set_IsThreadSafe, get_IsFreeFunction, set_IsFreeFunction,
        get_RaisesFromNative, set_RaisesFromNative, get_TakesReceiver, set_TakesReceiver)
}

OSTREL_CLASS(LudexEngine::Bindings::BindingPropertyAttribute, LudexEngine::Bindings::BindingMethodAttribute, Sealed)
{
    // Only the member added by this type is listed; the name and the flags are registered with the
    // base. The constructors are listed again, since each type declares its own.
    OSTREL_FIELDS(TargetType)
    OSTREL_CTOR(void())
    OSTREL_CTOR(void(System::String*))
    OSTREL_CTOR(void(System::String*, int32_t))
    OSTREL_CTOR(void(System::String*, bool, int32_t))
    OSTREL_METHODS(get_TargetType, set_TargetType)
}

OSTREL_CLASS(LudexEngine::Bindings::BindingFreeFunctionAttribute, LudexEngine::Bindings::BindingMethodAttribute, Sealed)
{
    // No field list: this type only presets fields that its base already registers.
    OSTREL_CTOR(void())
    OSTREL_CTOR(void(System::String*))
    OSTREL_CTOR(void(System::String*, bool))
}

OSTREL_CLASS(LudexEngine::Bindings::BindingThreadSafeAttribute, LudexEngine::Bindings::BindingMethodAttribute, Sealed)
{
    OSTREL_CTOR(void())
}

OSTREL_CLASS(LudexEngine::Bindings::BindingNameAttribute, System::Attribute, Sealed)
{
    OSTREL_FIELDS(Name)
    OSTREL_CTOR(void(System::String*))
    OSTREL_METHODS(get_Name, set_Name)
}

OSTREL_CLASS(LudexEngine::Bindings::BindingTypeAttribute, System::Attribute, Sealed)
{
    // The two one-argument constructors differ only in taking a number or a string, so the
    // signature decides whether the argument becomes the options or the header.
    OSTREL_FIELDS(Header, IntermediateScriptingStructName, CodegenOptions)
    OSTREL_CTOR(void())
    OSTREL_CTOR(void(int32_t))
    OSTREL_CTOR(void(System::String*))
    OSTREL_CTOR(void(int32_t, System::String*))
    OSTREL_METHODS(get_Header, set_Header, get_IntermediateScriptingStructName, set_IntermediateScriptingStructName,
        get_CodegenOptions, set_CodegenOptions)
}

OSTREL_CLASS(LudexEngine::Bindings::BindingClassAttribute, System::Attribute, Sealed)
{
    OSTREL_FIELDS(QualifiedNativeName, Declaration)
    OSTREL_CTOR(void(System::String*))
    OSTREL_CTOR(void(System::String*, System::String*))
    OSTREL_METHODS(get_QualifiedNativeName, set_QualifiedNativeName, get_Declaration, set_Declaration)
}

OSTREL_CLASS(LudexEngine::Bindings::NativeVisibleAttribute, System::Attribute, Sealed)
{
    OSTREL_FIELDS(Name)
    OSTREL_CTOR(void())
    OSTREL_CTOR(void(System::String*))
    OSTREL_METHODS(get_Name, set_Name)
}

OSTREL_CLASS(LudexEngine::Bindings::NativeKeepAttribute, System::Attribute, Sealed)
{
    OSTREL_FIELDS(Name, IsOptional, KeepsMembers)
    OSTREL_CTOR(void())
    OSTREL_CTOR(void(System::String*))
    OSTREL_METHODS(get_Name, set_Name, get_IsOptional, set_IsOptional, get_KeepsMembers, set_KeepsMembers)
}

OSTREL_CLASS(LudexEngine::Bindings::AssetExtensionAttribute, System::Attribute, Sealed)
{
    // Only getters are registered, which makes both values read-only once constructed.
    OSTREL_FIELDS(preferredExtension, otherExtensions)
    OSTREL_CTOR(void(System::String*, ostrel::Array<ostrel::Ref<System::String>>*))
    OSTREL_METHODS(get_preferredExtension, get_otherExtensions)
}

OSTREL_CLASS(LudexEngine::Bindings::ModuleVisibleAttribute, System::Attribute, Sealed)
{
    // The array constructor is registered although its argument is not stored, so that annotations
    // which pass module names can still be constructed.
    OSTREL_CTOR(void())
    OSTREL_CTOR(void(ostrel::Array<ostrel::Ref<System::String>>*))
}

OSTREL_CLASS(LudexEngine::Bindings::NativeOptionalAttribute, System::Attribute, Sealed)
{
    OSTREL_FIELDS(Enabled)
    OSTREL_CTOR(void())
    OSTREL_METHODS(get_Enabled, set_Enabled)
}

OSTREL_CLASS(LudexEngine::Bindings::NativeValueAttribute, System::Attribute, Sealed)
{
    OSTREL_FIELDS(Value)
    OSTREL_CTOR(void())
    OSTREL_METHODS(get_Value, set_Value)
}

OSTREL_CLASS(LudexEngine::Bindings::NativeStaticMemberAttribute, System::Attribute, Sealed)
{
    // Enabled, Value and IsStatic each have a setter, so an annotation can override whatever the
    // constructor left.
    OSTREL_FIELDS(IsStatic)
    OSTREL_CTOR(void())
    OSTREL_METHODS(get_IsStatic, set_IsStatic)
}

// These six have no fields or methods to list, only the parameterless constructor needed to create
// them.
OSTREL_CLASS(LudexEngine::Bindings::NonNullArgumentAttribute, System::Attribute, Sealed) { OSTREL_CTOR(void()) }
OSTREL_CLASS(LudexEngine::Bindings::RawArgumentAttribute, System::Attribute, Sealed) { OSTREL_CTOR(void()) }
OSTREL_CLASS(LudexEngine::Bindings::WritableArgumentAttribute, System::Attribute, Sealed) { OSTREL_CTOR(void()) }
OSTREL_CLASS(LudexEngine::Bindings::SkipBindingAttribute, System::Attribute, Sealed) { OSTREL_CTOR(void()) }
OSTREL_CLASS(LudexEngine::Bindings::RaisesFromNativeAttribute, System::Attribute, Sealed) { OSTREL_CTOR(void()) }
OSTREL_CLASS(LudexEngine::Bindings::PointerAccessorAttribute, System::Attribute, Sealed) { OSTREL_CTOR(void()) }
// clang-format on
