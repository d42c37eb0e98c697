/*
 * Lets a managed object stand behind a Java interface. The Java-side proxy is created on demand
 * and held through a weak reference, so a new one is built when Java has collected the last. Calls
 * enter through Invoke with wrapped Java arguments, which are unboxed and handed to
 * InvokeWithArguments; that finds a managed method by name and exact argument classes, runs it and
 * boxes the result for Java. A missing method is reported to the Java proxy as an exception, while
 * a failing one raises a TargetInvocationException.
 */
#include "Managed/LudexEngine.AndroidJNIModule/JavaObjects.h"

#include <string>

#include "Managed/LudexEngine.AndroidJNIModule/JavaObjectsInternal.h"

namespace LudexEngine::AndroidJNIModule
{
    void JavaProxy::_ctor(String* javaInterfaceName)
    {
        javaInterface = ostrel::New<JavaClass>(javaInterfaceName);
    }

    void JavaProxy::_ctor(JavaClass* javaInterfaceClass)
    {
        javaInterface = javaInterfaceClass;
    }

    // The result is a strong local reference: a weak one does not keep its target alive, so it
    // must be promoted before use.
    IntPtr JavaProxy::GetRawProxy()
    {
        IntPtr local = kNone;
        if (!IsZero(proxyObject))
        {
            local = AndroidJNI::NewLocalRef(proxyObject);
            // JNI yields null when the weak reference's target has been collected. The stale
            // reference is deleted and zeroed here, so that the block below builds a replacement.
            if (IsZero(local))
            {
                AndroidJNI::DeleteWeakGlobalRef(proxyObject);
                proxyObject = kNone;
            }
        }
        // Reached on first use and again after a collection.
        if (IsZero(local))
        {
            local = AndroidJNIHelper::CreateJavaProxy(this);
            proxyObject = AndroidJNI::NewWeakGlobalRef(local);
        }
        return local;
    }

    JavaObject* JavaProxy::GetProxyObject()
    {
        return JavaObject::WrapLocalObject(GetRawProxy());
    }

    void JavaProxy::Finalize()
    {
        G::DeleteWeakGlobalRef(proxyObject);
    }

    // Converts the arguments, then goes through InvokeWithArguments, so a subclass that overrides
    // that method still sees the call. A null array counts as no arguments, and a null element
    // stays null in args.
    JavaObject* JavaProxy::InvokeImpl(String* methodName, ostrel::Array<ostrel::Ref<JavaObject>>* javaArgs)
    {
        const int64_t count = javaArgs != nullptr ? javaArgs->Length() : 0;
        ObjectArray* args = ObjectArray::New(count);
        for (int64_t i = 0; i < count; ++i)
        {
            JavaObject* argument = (*javaArgs)[i];
            if (argument == nullptr)
                continue;
            System::Object* value = _AndroidJNIHelper::UnboxFromJava(argument);
            (*args)[i] = value;
            // UnboxFromJava may return the wrapper itself, or another JavaObject; those now belong
            // to the callee. A wrapper whose content was copied into a plain value is no longer
            // needed and is disposed at once.
            if (value == nullptr || !Derives<JavaObject>(value->klass))
                argument->Dispose();
        }
        return InvokeWithArguments(methodName, args);
    }

    namespace
    {
        std::string MethodText(ostrel::Class* owner, String* methodName, const std::vector<ostrel::Class*>& types)
        {
            std::string text = std::string(ostrel_api_class_name(owner)) + "." + Utf8(methodName) + "(";
            for (size_t i = 0; i < types.size(); ++i)
                text += (i > 0 ? ", " : "") + std::string(ostrel_api_class_name(types[i]));
            return text + ")";
        }

        // Walks from the object's own class up to the root, so a method in a derived class wins
        // over one of the same shape in a base. Parameter classes must be identical: an int32
        // argument does not match an int64 parameter.
        OstrelMethod* FindExactMethod(ostrel::Class* klass, const std::string& name,
            const std::vector<ostrel::Class*>& types)
        {
            for (ostrel::Class* c = klass; c != nullptr; c = ostrel_api_class_parent(c))
            {
                // The iterator belongs to one class and must start at null again for its parent.
                void* iterator = nullptr;
                while (OstrelMethod* method = ostrel_api_class_next_method(c, &iterator))
                {
                    if (name != ostrel_api_method_name(method) ||
                        size_t(ostrel_api_method_param_count(method)) != types.size())
                        continue;
                    bool exact = true;
                    for (size_t i = 0; exact && i < types.size(); ++i)
                        exact = ostrel_api_class_from_type(ostrel_api_method_param_type(method, int32_t(i))) ==
                            types[i];
                    if (exact)
                        return method;
                }
            }
            return nullptr;
        }
    }

    JavaObject* JavaProxy::InvokeWithArgumentsImpl(String* methodName, ObjectArray* args)
    {
        std::vector<ostrel::Class*> types;
        for (int64_t i = 0; args != nullptr && i < args->Length(); ++i)
        {
            System::Object* argument = (*args)[i];
            // A null argument carries no class, so it is looked up as JavaObject and matches a
            // parameter of just that type.
            types.push_back(argument != nullptr ? argument->klass : ostrel::ClassOf<JavaObject>());
        }
        OstrelMethod* method = nullptr;
        try
        {
            method = FindExactMethod(klass, Utf8(methodName), types);
            if (method != nullptr)
            {
                OstrelException* raised = nullptr;
                System::Object* result = ostrel_api_invoke_convert_args(method,
                    ostrel_api_method_is_instance(method) ? this : nullptr,
                    args != nullptr ? reinterpret_cast<System::Object**>(args->Data()) : nullptr,
                    args != nullptr ? int(args->Length()) : 0, &raised);
                // The invocation reports a managed exception through raised instead of throwing;
                // rethrowing it here lets the handler below wrap it with the method's text.
                if (raised != nullptr)
                    ostrel::Throw(raised);
                return _AndroidJNIHelper::BoxToJava(result);
            }
        }
        catch (const ostrel::ManagedException& exception)
        {
            // Failures of the lookup and of boxing the result land here too, not just those of the
            // method itself.
            auto* error = static_cast<System::Exception*>(exception.Get());
            const std::string text = "Invocation of " + MethodText(klass, methodName, types) + " failed";
            ostrel::Throw(ostrel::New<System::Reflection::TargetInvocationException>(Str(text.c_str()), error));
        }
        const std::string text = "No such proxy method: " + MethodText(klass, methodName, types);
        System::Exception* missing = static_cast<System::Exception*>(
            ostrel::NewException(ostrel::ClassOf<System::Exception>(), text.c_str()));
        // The true flag marks the method as not found, unlike the false that DispatchProxyCall
        // passes for exceptions thrown during a call. Null is returned because the error travels
        // through the proxy.
        JavaReflection::SetProxyException(GetRawProxy(), missing, true);
        return nullptr;
    }
}

// clang-format off
OSTREL_CLASS(LudexEngine::AndroidJNIModule::JavaProxy, System::Object)
{
    OSTREL_FIELDS(javaInterface)
    OSTREL_FIELD(proxyObject, Internal)
    OSTREL_CTOR(void(System::String*))
    OSTREL_CTOR(void(LudexEngine::AndroidJNIModule::JavaClass*))
    OSTREL_VIRTUALS(Invoke, InvokeWithArguments)
    OSTREL_METHODS(GetRawProxy, GetProxyObject)
    OSTREL_FINALIZER(Finalize)
}
// clang-format on
