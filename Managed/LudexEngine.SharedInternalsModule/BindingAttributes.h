// The binding annotations of "LudexEngine.SharedInternalsModule.dll": declarative attributes that
// record how a managed element is bound to native code (its header, build condition, accessor,
// native name, function or type, thread safety). Only reflection makes them; the engine never
// reads them, and the binding generators give the flags without a documented meaning here theirs.
#pragma once

#include "Managed/Corlib/Corlib.h"

namespace LudexEngine::Bindings
{
    // ArgumentNullException for a null text, ArgumentException (with the parameter) for an empty one.
    void CheckHeaderText(System::String* header);
    // Both checks are declared here and defined in the source file; the constructors that use them
    // are defined there as well.
    void CheckNameText(System::String* name);

// NOLINTBEGIN(bugprone-macro-parentheses): the type is a declaration's, not an expression
#define LUDEX_BINDING_PROPERTY(Type, field) \
    Type get_##field() \
    { \
        return field; \
    } \
    void set_##field(Type value) \
    { \
        field = value; \
    }
    // NOLINTEND(bugprone-macro-parentheses)

    struct BindingHeaderAttribute : System::Attribute
    {
        // The field name is also the property name: the macro pastes it into get_Header and
        // set_Header, and the registration lists both. Renaming the field renames the accessors
        // and breaks those lists.
        ostrel::Ref<System::String> Header;

        void _ctor(System::String* header);
        // The generated setter assigns without any check, so the null and empty tests apply to
        // construction only. The getter relies on the reference wrapper converting to a plain
        // pointer.
        LUDEX_BINDING_PROPERTY(System::String*, Header)
    };

    struct BindingConditionAttribute : System::Attribute
    {
        ostrel::Ref<System::String> Condition;
        bool Enabled;

        // A condition given alone counts as enabled; both forms end in the two-argument
        // constructor, so the fields are stored in one place.
        void _ctor(System::String* condition) { _ctor(condition, true); }
        void _ctor(System::String* condition, bool enabled)
        {
            Condition = condition;
            Enabled = enabled;
        }
        LUDEX_BINDING_PROPERTY(System::String*, Condition)
        LUDEX_BINDING_PROPERTY(bool, Enabled)
    };

    // Kind 0: an accessor expression; 1: an expression giving a pointer; 2: a class or namespace
    // whose members are reached with "::".
    struct BindingAccessorAttribute : System::Attribute
    {
        ostrel::Ref<System::String> Name;
        int32_t Kind;

        // Without a kind the name is taken as kind 0, a plain accessor expression. The kind is
        // stored without a range check.
        void _ctor(System::String* name) { _ctor(name, 0); }
        void _ctor(System::String* name, int32_t kind)
        {
            Name = name;
            Kind = kind;
        }
        LUDEX_BINDING_PROPERTY(System::String*, Name)
        LUDEX_BINDING_PROPERTY(int32_t, Kind)
    };

    // Base of the property, free function and thread safety attributes, which reuse these fields
    // and add at most one of their own.
    struct BindingMethodAttribute : System::Attribute
    {
        ostrel::Ref<System::String> Name;
        bool IsThreadSafe;
        bool IsFreeFunction;
        // No constructor sets this flag or TakesReceiver, here or in the derived attributes; they
        // change only through their setters.
        bool RaisesFromNative;
        bool TakesReceiver;

        // Writes nothing, so an unnamed attribute counts on a new object starting out zeroed: null
        // name, all flags false.
        void _ctor() {}
        void _ctor(System::String* name);
        void _ctor(System::String* name, bool isFreeFunction);
        void _ctor(System::String* name, bool isFreeFunction, bool isThreadSafe);
        LUDEX_BINDING_PROPERTY(System::String*, Name)
        LUDEX_BINDING_PROPERTY(bool, IsThreadSafe)
        LUDEX_BINDING_PROPERTY(bool, IsFreeFunction)
        LUDEX_BINDING_PROPERTY(bool, RaisesFromNative)
        LUDEX_BINDING_PROPERTY(bool, TakesReceiver)
    };

    // Target kind 0: a property of that name; 1: a native member path.
    struct BindingPropertyAttribute : BindingMethodAttribute
    {
        int32_t TargetType;

        void _ctor() {}
        // The base must be named explicitly. Declaring _ctor here hides the base's overloads, so a
        // plain _ctor(name) would call this same method without end.
        void _ctor(System::String* name) { BindingMethodAttribute::_ctor(name); }
        // The second argument is the target kind, not the free function flag it is in the base. A
        // bool passed here converts to a number: true becomes TargetType 1 and leaves
        // IsFreeFunction alone.
        void _ctor(System::String* name, int32_t targetType)
        {
            BindingMethodAttribute::_ctor(name);
            TargetType = targetType;
        }
        void _ctor(System::String* name, bool isFreeFunction, int32_t targetType)
        {
            BindingMethodAttribute::_ctor(name, isFreeFunction);
            TargetType = targetType;
        }
        LUDEX_BINDING_PROPERTY(int32_t, TargetType)
    };

    struct BindingFreeFunctionAttribute : BindingMethodAttribute
    {
        // Sets the flag directly, because the base constructors that set it all require a name.
        void _ctor() { IsFreeFunction = true; }
        void _ctor(System::String* name) { BindingMethodAttribute::_ctor(name, true); }
        // The bool means thread safety here, whereas in the base's two-argument form it means free
        // function. Passing true to the base for the latter keeps the two from being confused.
        void _ctor(System::String* name, bool isThreadSafe) { BindingMethodAttribute::_ctor(name, true, isThreadSafe); }
    };

    struct BindingThreadSafeAttribute : BindingMethodAttribute
    {
        // Leaves the name unset; the flag is the whole point of this form.
        void _ctor() { IsThreadSafe = true; }
    };

    struct BindingNameAttribute : System::Attribute
    {
        ostrel::Ref<System::String> Name;

        void _ctor(System::String* name);
        LUDEX_BINDING_PROPERTY(System::String*, Name)
    };

    // Each constructor sets just the fields it is given, so a type made from options has no header
    // and one made from a header keeps zero options. Setters fill in the rest.
    struct BindingTypeAttribute : System::Attribute
    {
        ostrel::Ref<System::String> Header;
        ostrel::Ref<System::String> IntermediateScriptingStructName;
        int32_t CodegenOptions;

        void _ctor() {}
        void _ctor(int32_t codegenOptions) { CodegenOptions = codegenOptions; }
        void _ctor(System::String* header);
        // The struct name is stored unchecked, unlike the header in the string constructor.
        void _ctor(int32_t codegenOptions, System::String* intermediateStructName)
        {
            CodegenOptions = codegenOptions;
            IntermediateScriptingStructName = intermediateStructName;
        }
        LUDEX_BINDING_PROPERTY(System::String*, Header)
        LUDEX_BINDING_PROPERTY(System::String*, IntermediateScriptingStructName)
        LUDEX_BINDING_PROPERTY(int32_t, CodegenOptions)
    };

    struct BindingClassAttribute : System::Attribute
    {
        ostrel::Ref<System::String> QualifiedNativeName;
        ostrel::Ref<System::String> Declaration;

        // The declaration defaults to "class " followed by the name.
        void _ctor(System::String* qualifiedNativeName);
        // Stores the declaration exactly as given, with no prefix added; use this form when the
        // "class " default does not fit, as for a struct.
        void _ctor(System::String* qualifiedNativeName, System::String* declaration)
        {
            QualifiedNativeName = qualifiedNativeName;
            Declaration = declaration;
        }
        LUDEX_BINDING_PROPERTY(System::String*, QualifiedNativeName)
        LUDEX_BINDING_PROPERTY(System::String*, Declaration)
    };

    struct NativeVisibleAttribute : System::Attribute
    {
        ostrel::Ref<System::String> Name;

        void _ctor() {}
        // The name is optional for this attribute, so neither null nor empty text is rejected.
        void _ctor(System::String* name) { Name = name; }
        LUDEX_BINDING_PROPERTY(System::String*, Name)
    };

    // The constructors touch only the name; IsOptional and KeepsMembers stay false until their
    // setters run.
    struct NativeKeepAttribute : System::Attribute
    {
        ostrel::Ref<System::String> Name;
        bool IsOptional;
        bool KeepsMembers;

        void _ctor() {}
        void _ctor(System::String* name) { Name = name; }
        LUDEX_BINDING_PROPERTY(System::String*, Name)
        LUDEX_BINDING_PROPERTY(bool, IsOptional)
        LUDEX_BINDING_PROPERTY(bool, KeepsMembers)
    };

    // Set by the constructor only.
    struct AssetExtensionAttribute : System::Attribute
    {
        ostrel::Ref<System::String> preferredExtension;
        ostrel::Ref<ostrel::Array<ostrel::Ref<System::String>>> otherExtensions;

        // Keeps a reference to the given array and makes no copy of its elements, so a later
        // change to the array shows through get_otherExtensions.
        void _ctor(System::String* preferred, ostrel::Array<ostrel::Ref<System::String>>* others)
        {
            preferredExtension = preferred;
            otherExtensions = others;
        }
        System::String* get_preferredExtension() { return preferredExtension; }
        ostrel::Array<ostrel::Ref<System::String>>* get_otherExtensions() { return otherExtensions; }
    };

    // The module names are not kept.
    struct ModuleVisibleAttribute : System::Attribute
    {
        void _ctor() {}
        // The parameter is unnamed because it is ignored, but it must stay: the registered
        // constructor signature includes it.
        void _ctor(ostrel::Array<ostrel::Ref<System::String>>*) {}
    };

    // Markers with one flag: two set it in their parameterless constructor, one leaves it clear.
    struct NativeOptionalAttribute : System::Attribute
    {
        bool Enabled;

        // Present means enabled. To record the opposite, the setter must run after construction.
        void _ctor() { Enabled = true; }
        LUDEX_BINDING_PROPERTY(bool, Enabled)
    };
    struct NativeValueAttribute : System::Attribute
    {
        bool Value;

        void _ctor() { Value = true; }
        LUDEX_BINDING_PROPERTY(bool, Value)
    };
    struct NativeStaticMemberAttribute : System::Attribute
    {
        bool IsStatic;

        // Unlike the two above, presence alone does not turn the flag on; IsStatic has to be set
        // explicitly.
        void _ctor() {}
        LUDEX_BINDING_PROPERTY(bool, IsStatic)
    };

    // Markers whose presence is all they record.
    struct NonNullArgumentAttribute : System::Attribute
    {
        // Empty but still required, since the registration of each marker names a parameterless
        // _ctor.
        void _ctor() {}
    };
    struct RawArgumentAttribute : System::Attribute
    {
        void _ctor() {}
    };
    struct WritableArgumentAttribute : System::Attribute
    {
        void _ctor() {}
    };
    struct SkipBindingAttribute : System::Attribute
    {
        void _ctor() {}
    };
    // A separate marker from the RaisesFromNative flag of BindingMethodAttribute; setting one does
    // not set the other.
    struct RaisesFromNativeAttribute : System::Attribute
    {
        void _ctor() {}
    };
    struct PointerAccessorAttribute : System::Attribute
    {
        void _ctor() {}
    };

#undef LUDEX_BINDING_PROPERTY
}
