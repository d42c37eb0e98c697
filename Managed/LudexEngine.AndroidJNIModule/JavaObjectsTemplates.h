// The typed calls, field accesses and array conversions of JavaObjects.h, chosen by their result or
// element type. Included by JavaObjects.h only.
#pragma once

namespace LudexEngine::AndroidJNIModule
{
    // Tells whether T is a pointer to a managed array. The base case has no Element, so code may
    // name Element only where value is known to be true.
    template<typename T>
    struct IsManagedArray : std::false_type
    {
    };
    // Element is the stored type: an array of strings gives ostrel::Ref of System::String, not
    // String*, and FromJavaArray compares against that form.
    template<typename E>
    struct IsManagedArray<ostrel::Array<E>*> : std::true_type
    {
        using Element = E;
    };

    // The kinds a typed call, field or array element can have.
    template<typename T>
    constexpr bool kIsJniPrimitive = std::is_same_v<T, int32_t> || std::is_same_v<T, bool> ||
        std::is_same_v<T, int8_t> || std::is_same_v<T, int16_t> || std::is_same_v<T, int64_t> ||
        std::is_same_v<T, float> || std::is_same_v<T, double> || std::is_same_v<T, char16_t>;
    // Arithmetic kinds without a typed JNI call here, such as uint32_t and uint64_t, and raw
    // handles. Reads answer T{}, array conversions answer null and writes do nothing. uint8_t is
    // left out because it has its own branches, which go through the signed byte.
    template<typename T>
    constexpr bool kIsOtherPrimitive =
        (std::is_arithmetic_v<T> && !kIsJniPrimitive<T> && !std::is_same_v<T, uint8_t>) ||
        std::is_same_v<T, System::IntPtr>;

    // The guarded typed call of a primitive kind, on an object (instance) or a class (static).
    template<typename T>
    T CallPrimitive(bool isStatic, System::IntPtr target, System::IntPtr id, ostrel::Array<jvalue>* args)
    {
        using G = AndroidJNIGuarded;
        // The last branch takes whatever is left, which is char16_t only while callers check
        // kIsJniPrimitive first. The target must be a class handle when isStatic is true and an
        // object handle otherwise.
        if constexpr (std::is_same_v<T, int32_t>)
            return isStatic ? G::CallStaticIntMethod(target, id, args) : G::CallIntMethod(target, id, args);
        else if constexpr (std::is_same_v<T, bool>)
            return isStatic ? G::CallStaticBooleanMethod(target, id, args) : G::CallBooleanMethod(target, id, args);
        else if constexpr (std::is_same_v<T, int8_t>)
            return isStatic ? G::CallStaticSByteMethod(target, id, args) : G::CallSByteMethod(target, id, args);
        else if constexpr (std::is_same_v<T, int16_t>)
            return isStatic ? G::CallStaticShortMethod(target, id, args) : G::CallShortMethod(target, id, args);
        else if constexpr (std::is_same_v<T, int64_t>)
            return isStatic ? G::CallStaticLongMethod(target, id, args) : G::CallLongMethod(target, id, args);
        else if constexpr (std::is_same_v<T, float>)
            return isStatic ? G::CallStaticFloatMethod(target, id, args) : G::CallFloatMethod(target, id, args);
        else if constexpr (std::is_same_v<T, double>)
            return isStatic ? G::CallStaticDoubleMethod(target, id, args) : G::CallDoubleMethod(target, id, args);
        else
            return isStatic ? G::CallStaticCharMethod(target, id, args) : G::CallCharMethod(target, id, args);
    }

    // Picks the static getter that matches T. As in CallPrimitive, the final branch relies on the
    // caller having checked kIsJniPrimitive.
    template<typename T>
    T ReadStaticPrimitive(System::IntPtr jclass, System::IntPtr id)
    {
        using G = AndroidJNIGuarded;
        if constexpr (std::is_same_v<T, int32_t>)
            return G::GetStaticIntField(jclass, id);
        else if constexpr (std::is_same_v<T, bool>)
            return G::GetStaticBooleanField(jclass, id);
        else if constexpr (std::is_same_v<T, int8_t>)
            return G::GetStaticSByteField(jclass, id);
        else if constexpr (std::is_same_v<T, int16_t>)
            return G::GetStaticShortField(jclass, id);
        else if constexpr (std::is_same_v<T, int64_t>)
            return G::GetStaticLongField(jclass, id);
        else if constexpr (std::is_same_v<T, float>)
            return G::GetStaticFloatField(jclass, id);
        else if constexpr (std::is_same_v<T, double>)
            return G::GetStaticDoubleField(jclass, id);
        else
            return G::GetStaticCharField(jclass, id);
    }

    // Writes an instance field, so the handle is an object and not a class. A uint8_t does not
    // come through here, since Set converts it and calls SetSByteField itself.
    template<typename T>
    void WritePrimitive(System::IntPtr object, System::IntPtr id, T value)
    {
        using G = AndroidJNIGuarded;
        if constexpr (std::is_same_v<T, int32_t>)
            G::SetIntField(object, id, value);
        else if constexpr (std::is_same_v<T, bool>)
            G::SetBooleanField(object, id, value);
        else if constexpr (std::is_same_v<T, int8_t>)
            G::SetSByteField(object, id, value);
        else if constexpr (std::is_same_v<T, int16_t>)
            G::SetShortField(object, id, value);
        else if constexpr (std::is_same_v<T, int64_t>)
            G::SetLongField(object, id, value);
        else if constexpr (std::is_same_v<T, float>)
            G::SetFloatField(object, id, value);
        else if constexpr (std::is_same_v<T, double>)
            G::SetDoubleField(object, id, value);
        else
            G::SetCharField(object, id, value);
    }

    // A reference result: null for zero, else wrapped or converted by T.
    template<typename T>
    T FromReference(System::IntPtr reference)
    {
        // Has to come before the wrapping, because the wrapping constructors raise on a zero
        // handle, while here a Java null reaches the caller as null.
        if (reference.value == nullptr)
            return nullptr;
        // Both wrap functions delete the local reference, so it must not be used after them.
        if constexpr (std::is_same_v<T, JavaClass*>)
            return JavaClass::WrapLocalClass(reference);
        else if constexpr (std::is_same_v<T, JavaObject*>)
            return JavaObject::WrapLocalObject(reference);
        else
            return AndroidJNIApi::AndroidJNIHelper::FromJavaArray<T>(reference);
    }

    // The types FromReference can convert. A type added here needs a branch there too, since the
    // last branch assumes an array and FromJavaArray refuses other types at compile time.
    template<typename T>
    constexpr bool kIsReferenceResult = std::is_same_v<T, JavaClass*> || std::is_same_v<T, JavaObject*> ||
        IsManagedArray<T>::value;

    // Finds the method by name and signature, converts the arguments, then picks the guarded JNI
    // call for T at compile time. T takes part in the lookup as well as the conversion: with
    // int32_t and an empty argument array the signature is "()I".
    template<typename T>
    T JavaObject::CallTyped(bool isStatic, System::String* methodName, ObjectArray* args)
    {
        // The new array's single element is null, the same meaning the untyped calls give to a
        // null array.
        if (args == nullptr)
            args = ObjectArray::New(1);
        const System::IntPtr jclass = GetRawClass();
        // The object handle is asked for only by an instance call; a static call goes to the class
        // handle already read.
        const System::IntPtr target = isStatic ? jclass : GetRawObject();
        const System::IntPtr id = AndroidJNIApi::AndroidJNIHelper::GetMethodID(jclass, methodName,
            _AndroidJNIHelper::MethodSignature(args, ostrel::ArgClassOf<T>()), isStatic);
        ostrel::Array<jvalue>* jniArgs = AndroidJNIApi::AndroidJNIHelper::BuildArgumentArray(args);
        // Declared before the Java call so the arguments are released on return and on a raise.
        // The return value is computed first, so a result is converted while the arguments are
        // still held.
        struct Release
        {
            ObjectArray* args;
            ostrel::Array<jvalue>* jniArgs;
            ~Release() { AndroidJNIApi::AndroidJNIHelper::ReleaseArgumentArray(args, jniArgs); }
        } release{args, jniArgs};
        using G = AndroidJNIGuarded;
        // The choice must be made with if constexpr: the discarded branches return types that
        // would not convert to T.
        if constexpr (kIsJniPrimitive<T>)
            return CallPrimitive<T>(isStatic, target, id, jniArgs);
        else if constexpr (std::is_same_v<T, uint8_t>)
        {
            WarnByteDeprecated();
            // Java bytes are signed, so a returned -56 arrives as int8_t and the cast turns it
            // into 200.
            return uint8_t(CallPrimitive<int8_t>(isStatic, target, id, jniArgs));
        }
        else if constexpr (kIsOtherPrimitive<T>)
            return T{};
        else if constexpr (std::is_same_v<T, System::String*>)
            return isStatic ? G::CallStaticStringMethod(target, id, jniArgs) : G::CallStringMethod(target, id, jniArgs);
        else if constexpr (kIsReferenceResult<T>)
            return FromReference<T>(
                isStatic ? G::CallStaticObjectMethod(target, id, jniArgs) : G::CallObjectMethod(target, id, jniArgs));
        else
            RaiseJniError(std::string("JNI: Unknown return type '") + ostrel::ArgClassOf<T>()->name + "'");
    }

    template<typename T>
    T JavaObject::Call(System::String* methodName, ObjectArray* args)
    {
        return CallTyped<T>(false, methodName, args);
    }

    template<typename T>
    T JavaObject::CallStatic(System::String* methodName, ObjectArray* args)
    {
        return CallTyped<T>(true, methodName, args);
    }

    // The ID must come from a static lookup on this object's class with T's signature, as
    // GetStatic does; nothing here checks that the two agree.
    template<typename T>
    T JavaObject::ReadStatic(System::IntPtr fieldId)
    {
        const System::IntPtr jclass = GetRawClass();
        using G = AndroidJNIGuarded;
        if constexpr (kIsJniPrimitive<T>)
            return ReadStaticPrimitive<T>(jclass, fieldId);
        else if constexpr (std::is_same_v<T, uint8_t>)
        {
            WarnByteDeprecated();
            return uint8_t(G::GetStaticSByteField(jclass, fieldId));
        }
        else if constexpr (kIsOtherPrimitive<T>)
            return T{};
        else if constexpr (std::is_same_v<T, System::String*>)
            return G::GetStaticStringField(jclass, fieldId);
        else if constexpr (kIsReferenceResult<T>)
            return FromReference<T>(G::GetStaticObjectField(jclass, fieldId));
        else
            RaiseJniError(std::string("JNI: Unknown field type '") + ostrel::ArgClassOf<T>()->name + "'");
    }

    template<typename T>
    T JavaObject::GetStatic(System::String* fieldName)
    {
        // T alone decides the signature, so asking for the same name as int32_t and as int64_t
        // looks for "I" and "J", two different fields.
        const System::IntPtr id = AndroidJNIApi::AndroidJNIHelper::GetFieldID(GetRawClass(), fieldName,
            _AndroidJNIHelper::SignatureOfClass(ostrel::ArgClassOf<T>()), true);
        return ReadStatic<T>(id);
    }

    // Writes an instance field, with T choosing both the signature and the setter. Pointer types
    // are matched exactly, so a pointer to some other class derived from JavaObject ends in the
    // final raise.
    template<typename T>
    void JavaObject::Set(System::String* fieldName, T value)
    {
        const System::IntPtr id = AndroidJNIApi::AndroidJNIHelper::GetFieldID(GetRawClass(), fieldName,
            _AndroidJNIHelper::SignatureOfClass(ostrel::ArgClassOf<T>()), false);
        const System::IntPtr object = GetRawObject();
        using G = AndroidJNIGuarded;
        if constexpr (kIsJniPrimitive<T>)
            WritePrimitive<T>(object, id, value);
        else if constexpr (std::is_same_v<T, uint8_t>)
        {
            WarnByteDeprecated();
            // The reverse of the read: 200 is stored as -56, the same eight bits.
            G::SetSByteField(object, id, int8_t(value));
        }
        else if constexpr (kIsOtherPrimitive<T>)
            return;
        else if constexpr (std::is_same_v<T, System::String*>)
            G::SetStringField(object, id, value);
        else if constexpr (std::is_same_v<T, JavaClass*>)
        {
            // A null wrapper has no handle to read, so it raises instead of setting the Java field
            // to null.
            if (value == nullptr)
                ostrel_aot_throw_null_reference();
            // Passes the class handle, because a JavaClass's object handle is zero and would store
            // null.
            G::SetObjectField(object, id, value->GetRawClass());
        }
        else if constexpr (std::is_same_v<T, JavaObject*>)
        {
            // Null raises as for a class, whereas a null string is not checked here and goes on to
            // SetStringField.
            if (value == nullptr)
                ostrel_aot_throw_null_reference();
            G::SetObjectField(object, id, value->GetRawObject());
        }
        else if constexpr (IsManagedArray<T>::value)
            G::SetObjectField(object, id, AndroidJNIApi::AndroidJNIHelper::ToJavaArray(value));
        else
            RaiseJniError(std::string("JNI: Unknown field type '") + ostrel::ArgClassOf<T>()->name + "'");
    }
}

namespace LudexEngine::AndroidJNIApi
{
    // Converts primitive arrays with one guarded call, and string and object arrays element by
    // element. The Java array's reference is not deleted here.
    template<typename T>
    T AndroidJNIHelper::FromJavaArray(System::IntPtr array)
    {
        // T is the array pointer, not the element type: a pointer to ostrel::Array of int32_t
        // compiles, plain int32_t stops here.
        static_assert(AndroidJNIModule::IsManagedArray<T>::value, "FromJavaArray makes a managed array");
        using E = typename AndroidJNIModule::IsManagedArray<T>::Element;
        using G = AndroidJNIModule::AndroidJNIGuarded;
        if constexpr (std::is_same_v<E, int32_t>)
            return G::FromIntArray(array);
        else if constexpr (std::is_same_v<E, bool>)
            return G::FromBooleanArray(array);
        else if constexpr (std::is_same_v<E, uint8_t>)
        {
            // Logged once per array, however many elements it has.
            AndroidJNIModule::WarnByteDeprecated();
            return G::FromByteArray(array);
        }
        else if constexpr (std::is_same_v<E, int8_t>)
            return G::FromSByteArray(array);
        else if constexpr (std::is_same_v<E, int16_t>)
            return G::FromShortArray(array);
        else if constexpr (std::is_same_v<E, int64_t>)
            return G::FromLongArray(array);
        else if constexpr (std::is_same_v<E, float>)
            return G::FromFloatArray(array);
        else if constexpr (std::is_same_v<E, double>)
            return G::FromDoubleArray(array);
        else if constexpr (std::is_same_v<E, char16_t>)
            return G::FromCharArray(array);
        else if constexpr (AndroidJNIModule::kIsOtherPrimitive<E>)
            return nullptr;
        else if constexpr (std::is_same_v<E, ostrel::Ref<System::String>>)
        {
            const int32_t length = G::GetArrayLength(array);
            // A Java array of length zero gives an empty managed array, not null.
            T result = ostrel::Array<ostrel::Ref<System::String>>::New(length);
            for (int32_t i = 0; i < length; ++i)
            {
                const System::IntPtr element = G::GetObjectArrayElement(array, i);
                (*result)[i] = G::GetStringChars(element);
                // Each element read makes a new local reference and JNI's local table is limited,
                // so deleting inside the loop holds one at a time instead of one per element.
                G::DeleteLocalRef(element);
            }
            return result;
        }
        else if constexpr (std::is_same_v<E, ostrel::Ref<AndroidJNIModule::JavaObject>>)
        {
            const int32_t length = G::GetArrayLength(array);
            T result = ostrel::Array<ostrel::Ref<AndroidJNIModule::JavaObject>>::New(length);
            for (int32_t i = 0; i < length; ++i)
            {
                const System::IntPtr element = G::GetObjectArrayElement(array, i);
                (*result)[i] = ostrel::New<AndroidJNIModule::JavaObject>(element);
                // The new JavaObject holds its own global references by now, so dropping the local
                // one does not affect it.
                G::DeleteLocalRef(element);
            }
            return result;
        }
        else
            AndroidJNIModule::RaiseJniError(
                std::string("JNI: Unknown generic array type '") + ostrel::ArgClassOf<E>()->name + "'");
    }
}
