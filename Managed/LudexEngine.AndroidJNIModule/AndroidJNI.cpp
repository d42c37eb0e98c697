/*
 * Expands the operation list three times to build AndroidJNI: into one internal-call stub a row,
 * into static methods that return their stub's result, and into the registration with the runtime.
 * A row's kind is pasted into macro names, which picks the stub's binding and the method's
 * attributes. These methods do not look for a pending Java exception; AndroidJNIGuarded adds that
 * on top of them.
 */
#include "Managed/LudexEngine.AndroidJNIModule/AndroidJNI.h"

#include <type_traits>

#include "Managed/InternalCall.h"
#include "Managed/LudexEngine.SharedInternalsModule/BindingAttributes.h"

// clang-format off
#define LUDEX_ANDROIDJNI_ICALL(kind, Return, Name, Parameters, Arguments, ...) \
    LUDEX_ANDROIDJNI_STUB_##kind(Name, __VA_ARGS__)
#define LUDEX_ANDROIDJNI_STUB_Checked(Name, ...) LUDEX_ICALL_STUB(s_##Name, LudexEngine_AndroidJNI, Name)
#define LUDEX_ANDROIDJNI_STUB_Release(Name, ...) LUDEX_ICALL_STUB(s_##Name, LudexEngine_AndroidJNI, Name)
#define LUDEX_ANDROIDJNI_STUB_Obsolete(Name, ...) LUDEX_ICALL_STUB(s_##Name, LudexEngine_AndroidJNI, Name)
#define LUDEX_ANDROIDJNI_STUB_Plain(Name, ...) LUDEX_ICALL_STUB(s_##Name, LudexEngine_AndroidJNI, Name)
// Binds the stub to an internal call of another name: the NewString row gives s_NewString, bound
// to NewStringFromStr.
#define LUDEX_ANDROIDJNI_STUB_Same(Name, Call) LUDEX_ICALL_STUB(s_##Name, LudexEngine_AndroidJNI, Call)
// Parameters and Arguments bring their own parentheses, so the FindClass row gets the body "return
// s_FindClass (a0);". Void rows share this form, as C++ lets a void function return a void
// expression.
#define LUDEX_ANDROIDJNI_DEFINE(kind, Return, Name, Parameters, Arguments, ...) \
    Return AndroidJNI::Name Parameters \
    { \
        return s_##Name Arguments; \
    }
#define LUDEX_ANDROIDJNI_REGISTER(kind, Return, Name, Parameters, Arguments, ...) \
    OSTREL_METHOD(Name) LUDEX_ANDROIDJNI_ATTRIBUTES_##kind(Name, __VA_ARGS__)
#define LUDEX_ANDROIDJNI_ATTRIBUTES_Checked(...)
#define LUDEX_ANDROIDJNI_ATTRIBUTES_Release(...)
#define LUDEX_ANDROIDJNI_ATTRIBUTES_Plain(...)
#define LUDEX_ANDROIDJNI_ATTRIBUTES_Same(...)
// The ToByteArray row, for example, gives "AndroidJNI.ToByteArray is obsolete. Use
// AndroidJNI.ToSByteArray method instead".
#define LUDEX_ANDROIDJNI_ATTRIBUTES_Obsolete(Name, Replacement) \
    OSTREL_ATTRIBUTE_INIT(System::ObsoleteAttribute, attribute->_ctor(ostrel::NewString( \
        "AndroidJNI." #Name " is obsolete. Use AndroidJNI." #Replacement " method instead")))
// clang-format on

namespace LudexEngine::AndroidJNIApi
{
    namespace
    {
        // Must stay ahead of the method definitions, whose bodies name these stubs.
        LUDEX_ANDROIDJNI_METHODS(LUDEX_ANDROIDJNI_ICALL)
    }

    LUDEX_ANDROIDJNI_METHODS(LUDEX_ANDROIDJNI_DEFINE)
}

// clang-format off
OSTREL_NAMESPACE(LudexEngine::AndroidJNIApi, "LudexEngine.AndroidJNIModule.dll", "LudexEngine")
OSTREL_NAMESPACE(LudexEngine::AndroidJNIModule, "LudexEngine.AndroidJNIModule.dll", "LudexEngine.AndroidJNIModule")

OSTREL_STRUCT(LudexEngine::AndroidJNIApi::jvalue)
{
    OSTREL_ATTRIBUTE_INIT(LudexEngine::Bindings::BindingTypeAttribute,
        attribute->_ctor(1, ostrel::NewString("ScriptingJvalue")))
    OSTREL_FIELDS(z, b, c, s, i, j, f, d, l)
}

OSTREL_CLASS(LudexEngine::AndroidJNIApi::AndroidJNI, System::Object, Sealed)
{
    // The binding generator's name for the natives' header; here they are declared beside the module's
    // sources (a module without a seam keeps no Public/ folder).
    OSTREL_ATTRIBUTE_INIT(LudexEngine::Bindings::BindingHeaderAttribute,
        attribute->_ctor(ostrel::NewString("Modules/AndroidJNI/Public/AndroidJNIBindingsHelpers")))
    OSTREL_ATTRIBUTE_INIT(LudexEngine::Bindings::BindingAccessorAttribute,
        attribute->_ctor(ostrel::NewString("AndroidJNIBindingsHelpers"), 2))
    OSTREL_ATTRIBUTE_INIT(LudexEngine::Bindings::BindingConditionAttribute,
        attribute->_ctor(ostrel::NewString("PLATFORM_ANDROID")))
    LUDEX_ANDROIDJNI_METHODS(LUDEX_ANDROIDJNI_REGISTER)
}
// clang-format on
