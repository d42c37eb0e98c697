/*
 * Translates between managed values and Java. Signatures are built from values or types; member
 * IDs are looked up through JavaReflection first and through plain JNI when that fails. BoxToJava
 * and UnboxFromJava convert single values, arrays are unboxed element by element, and
 * DispatchProxyCall uses both directions, through the proxy, to run a call coming from Java. Local
 * references and temporary wrappers are released by small scope guards, because many of these
 * calls can throw.
 */
#include "Managed/LudexEngine.AndroidJNIModule/JavaObjects.h"

#include <string>

#include "Managed/LudexEngine.AndroidJNIModule/JavaObjectsInternal.h"

namespace LudexEngine::AndroidJNIModule
{
    namespace
    {
        // The flag, not the returned text, tells whether t was handled: it is true with an empty
        // descriptor for primitives that have no letter here, such as uint32, and false with null
        // for everything else.
        const char* PrimitiveDescriptor(ostrel::Class* t, bool& isPrimitive)
        {
            isPrimitive = true;
            if (IsExactly<int32_t>(t))
                return "I";
            if (IsExactly<bool>(t))
                return "Z";
            if (IsExactly<uint8_t>(t))
            {
                // Java's byte is signed, so uint8 and int8 share the letter B and values above 127
                // change their meaning on the way.
                WarnByteDeprecated();
                return "B";
            }
            if (IsExactly<int8_t>(t))
                return "B";
            if (IsExactly<int16_t>(t))
                return "S";
            if (IsExactly<int64_t>(t))
                return "J";
            if (IsExactly<float>(t))
                return "F";
            if (IsExactly<double>(t))
                return "D";
            if (IsExactly<char16_t>(t))
                return "C";
            if ((t->kind & ostrel::CK_Primitive) != 0 || IsExactly<System::IntPtr>(t))
                return "";
            isPrimitive = false;
            return nullptr;
        }

        std::string Signature(ostrel::Class* t, System::Object* value, bool valueIsType);

        // Adds just the leading L and the closing semicolon; the name itself goes in unchanged, so
        // "a.B" becomes "La.B;".
        std::string ReferenceDescriptor(String* javaName)
        {
            return "L" + Utf8(javaName) + ";";
        }

        // Describes t either as a type (valueIsType) or as the class of a concrete value. The
        // difference matters for proxies and JavaObject, whose Java class can be asked from an
        // instance alone. Arrays recurse on the element type, always as a type: int32[][] gives
        // "[" + "[" + "I", that is "[[I".
        std::string Signature(ostrel::Class* t, System::Object* value, bool valueIsType)
        {
            bool isPrimitive = false;
            if (const char* primitive = PrimitiveDescriptor(t, isPrimitive); isPrimitive)
                return primitive;
            if (IsExactly<String>(t))
                return std::string("L") + kJavaStringClass + ";";
            // A proxy is described by the Java interface it implements, not by its managed class.
            // Derives covers subclasses such as JavaRunnableProxy. A proxy type without an
            // instance has no interface to ask and ends at the error below.
            if (!valueIsType && value != nullptr && Derives<JavaProxy>(t))
            {
                // Wraps the class handle as an ordinary object, so that getName is called on the
                // Class itself.
                ostrel::Ref<JavaObject> interfaze = ostrel::New<JavaObject>(
                    static_cast<JavaProxy*>(value)->javaInterface->GetRawClass());
                return ReferenceDescriptor(interfaze->Call<String*>(Str("getName"), NoArguments()));
            }
            if (IsExactly<JavaRunnable>(t))
                return std::string("L") + kJavaRunnableInterface + ";";
            if (IsExactly<JavaClass>(t))
                return "Ljava/lang/Class;";
            if (IsExactly<JavaObject>(t))
            {
                // Without an instance the Java class is unknown, so the general object class is
                // used; with one, the wrapped object's own class name is.
                if (valueIsType || value == nullptr)
                    return std::string("L") + kJavaObjectClass + ";";
                return ReferenceDescriptor(JavaClassNameOf(static_cast<JavaObject*>(value)));
            }
            // The runtime's arrays all have rank 1 (a jagged array is an array of arrays), so there is
            // no multi-dimensional array to refuse.
            if (IsArrayClass(t))
                return "[" + Signature(t->elementClass, nullptr, true);
            // Does not return, so no path leaves the function without a value.
            RaiseJniError(std::string("JNI: Unknown signature for type '") + ostrel_api_class_name(t) +
                "' (obj = " + (value != nullptr ? ostrel_api_class_name(value->klass) : "null") + ") " +
                (valueIsType ? "equal" : "instance"));
        }
    }

    String* _AndroidJNIHelper::BuildSignature(System::Object* value)
    {
        if (value == nullptr)
            return Str("Ljava/lang/Object;");
        // A Type object stands for the type it describes: the int32 type gives "I", just as the
        // boxed value 5 does.
        if (value->klass == ostrel::ClassOf<System::Type>())
            return Str(Signature(ostrel_api_class_from_type_object(value), value, true).c_str());
        return Str(Signature(value->klass, value, false).c_str());
    }

    String* _AndroidJNIHelper::SignatureOfClass(ostrel::Class* type)
    {
        return Str(Signature(type, nullptr, true).c_str());
    }

    // Arguments are described in order between parentheses, then the result. For the arguments 5
    // and true with a float result the text is "(IZ)F"; a null args array with a null or void
    // result gives "()V".
    String* _AndroidJNIHelper::MethodSignature(ObjectArray* args, ostrel::Class* result)
    {
        std::string text = "(";
        for (int64_t i = 0; args != nullptr && i < args->Length(); ++i)
            text += Utf8(BuildSignature((*args)[i]));
        text += ")";
        text += result == nullptr || result == ostrel::ClassOf<ostrel::VoidTag>()
            ? "V"
            : Signature(result, nullptr, true);
        return Str(text.c_str());
    }

    // Tries reflection first, then an exact JNI lookup of "<init>", the name JNI uses for
    // constructors.
    IntPtr _AndroidJNIHelper::GetConstructorID(IntPtr jclass, String* signature)
    {
        IntPtr reflected = kNone;
        // Deletes the reflected object on every way out, after the ID has been taken from it. It
        // holds a pointer because reflected gets its value later; if the lookup threw, the value
        // is still zero and the guarded delete does nothing.
        struct Release
        {
            IntPtr* reflected;
            ~Release() { G::DeleteLocalRef(*reflected); }
        } release{&reflected};
        try
        {
            reflected = JavaReflection::LookupConstructor(jclass, signature);
            return G::FromReflectedMethod(reflected);
        }
        catch (const ostrel::ManagedException&)
        {
            const IntPtr id = G::GetMethodID(jclass, Str("<init>"), signature);
            if (!IsZero(id))
                return id;
            // Both lookups failed, so the reflection error is raised again. If the JNI lookup
            // itself throws, its exception leaves instead.
            throw;
        }
    }

    // Turns a failed lookup into zero, for callers that have another way to go or a better error
    // to raise.
    IntPtr _AndroidJNIHelper::TryGetMethodID(IntPtr jclass, String* methodName, String* signature, bool isStatic)
    {
        try
        {
            return isStatic
                ? G::GetStaticMethodID(jclass, methodName, signature)
                : G::GetMethodID(jclass, methodName, signature);
        }
        catch (const ostrel::ManagedException&)
        {
            return kNone;
        }
    }

    IntPtr _AndroidJNIHelper::GetMethodID(IntPtr jclass, String* methodName, String* signature, bool isStatic)
    {
        IntPtr reflected = kNone;
        struct Release
        {
            IntPtr* reflected;
            ~Release() { G::DeleteLocalRef(*reflected); }
        } release{&reflected};
        try
        {
            reflected = JavaReflection::LookupMethod(jclass, methodName, signature, isStatic);
            return G::FromReflectedMethod(reflected);
        }
        catch (const ostrel::ManagedException&)
        {
            // The fallback goes through TryGetMethodID so that it cannot replace the current
            // exception; when it finds nothing, the rethrow below reports the reflection error.
            const IntPtr id = TryGetMethodID(jclass, methodName, signature, isStatic);
            if (!IsZero(id))
                return id;
            throw;
        }
    }

    // Reflection here refines the inputs rather than giving the ID: it supplies the class that
    // declares the field and the field's real signature, and the JNI lookup then runs with those.
    // If reflection fails, the lookup still runs with what is known.
    IntPtr _AndroidJNIHelper::GetFieldID(IntPtr jclass, String* fieldName, String* signature, bool isStatic)
    {
        // The field and its declaring class are local references made inside this frame; the frame
        // frees them together instead of one by one.
        AndroidJNI::PushLocalFrame(10);
        struct PopFrame
        {
            // Passes no reference out of the frame. The field ID is not a reference, so it
            // survives the pop.
            ~PopFrame() { AndroidJNI::PopLocalFrame(kNone); }
        } pop;
        ostrel::Ref<System::Object> remembered;
        try
        {
            const IntPtr field = JavaReflection::LookupField(jclass, fieldName, signature, isStatic);
            // An instance field may be inherited, so the lookup moves to the class that declares
            // it. For static fields the caller's class is kept.
            if (!isStatic)
                jclass = JavaReflection::FieldDeclaringClass(field);
            signature = JavaReflection::FieldSignature(field);
        }
        catch (const ostrel::ManagedException& exception)
        {
            // Kept instead of rethrown, because the JNI lookup may still succeed. The managed
            // reference also keeps the exception object alive until then.
            remembered = exception.Get();
        }
        const IntPtr id = isStatic
            ? G::GetStaticFieldID(jclass, fieldName, signature)
            : G::GetFieldID(jclass, fieldName, signature);
        if (IsZero(id))
        {
            // The reflection error says more than the general message, so it is preferred when
            // there is one.
            if (remembered.Get() != nullptr)
                ostrel::Throw(remembered.Get());
            RaiseJniError("Field " + Utf8(fieldName) + " or type signature " + Utf8(signature) + " not found");
        }
        return id;
    }

    // ---- boxing -------------------------------------------------------------------------------

    namespace
    {
        // Builds the Java object by passing the value to the one-argument constructor of the named
        // class.
        JavaObject* Boxed(const char* dottedClass, System::Object* value)
        {
            return ostrel::New<JavaObject>(Str(dottedClass), OneArgument(value));
        }
    }

    // Picks the Java form by the exact class of the value. A JavaObject is returned as it is, not
    // copied, so disposing the result disposes the argument as well; most other kinds get a new
    // wrapper.
    JavaObject* _AndroidJNIHelper::BoxToJava(System::Object* value)
    {
        if (value == nullptr)
            return nullptr;
        ostrel::Class* t = value->klass;
        if (IsExactly<int32_t>(t))
            return Boxed(kIntegerBox.javaName, value);
        if (IsExactly<bool>(t))
            return Boxed(kBooleanBox.javaName, value);
        if (IsExactly<int8_t>(t))
            return Boxed(kByteBox.javaName, value);
        // Java's byte is signed, so the bits are reinterpreted: 200 is sent as -56.
        if (IsExactly<uint8_t>(t))
            return Boxed(kByteBox.javaName, ostrel::Box(int8_t(ostrel::Unbox<uint8_t>(value))));
        if (IsExactly<int16_t>(t))
            return Boxed(kShortBox.javaName, value);
        if (IsExactly<int64_t>(t))
            return Boxed(kLongBox.javaName, value);
        if (IsExactly<float>(t))
            return Boxed(kFloatBox.javaName, value);
        if (IsExactly<double>(t))
            return Boxed(kDoubleBox.javaName, value);
        if (IsExactly<char16_t>(t))
            return Boxed(kCharacterBox.javaName, value);
        // Catches the primitives not handled above, such as unsigned integers wider than a byte,
        // before the reference types are tried.
        if ((t->kind & ostrel::CK_Primitive) != 0 || IsExactly<System::IntPtr>(t))
            RaiseJniError(std::string("JNI; not allowed to box the value of type ") + ostrel_api_class_name(t));
        if (IsExactly<String>(t))
            return Boxed("java.lang.String", value);
        // Has to come before the JavaObject test: a class is passed on as the Java Class object it
        // stands for.
        if (Derives<JavaClass>(t))
            return ostrel::New<JavaObject>(static_cast<JavaClass*>(value)->GetRawClass());
        if (Derives<JavaObject>(t))
            return static_cast<JavaObject*>(value);
        // ToJavaArray returns a local reference, which WrapLocalObject turns into a wrapper; the
        // runnable below takes the same path.
        if (IsArrayClass(t))
            return JavaObject::WrapLocalObject(AndroidJNIHelper::ToJavaArray(static_cast<System::Array*>(value)));
        if (Derives<JavaProxy>(t))
            return static_cast<JavaProxy*>(value)->GetProxyObject();
        if (IsExactly<JavaRunnable>(t))
            return JavaObject::WrapLocalObject(AndroidJNIHelper::CreateJavaRunnable(static_cast<JavaRunnable*>(value)));
        RaiseJniError(std::string("JNI; not allowed to box the value of type ") + ostrel_api_class_name(t));
    }

    namespace
    {
        // T has to match the return type of the box's value method, since the Java call is made
        // for that type.
        template<typename T>
        System::Object* BoxedValue(JavaObject* object, const BoxingClass& box)
        {
            return ostrel::Box(object->Call<T>(Str(box.valueMethod), NoArguments()));
        }
    }

    // Decides by the name of the object's Java class. Anything unknown comes back as the same
    // wrapper, so a caller must compare or check the type before it disposes the argument, as
    // JavaProxy's InvokeImpl does.
    System::Object* _AndroidJNIHelper::UnboxFromJava(JavaObject* object)
    {
        if (object == nullptr)
            return nullptr;
        ostrel::Ref<JavaObject> javaClass = object->Call<JavaObject*>(Str("getClass"), NoArguments());
        // Frees the class wrapper on every return and on exceptions, so its Java reference does
        // not wait for the collector.
        struct Dispose
        {
            JavaObject* javaClass;
            ~Dispose()
            {
                if (javaClass != nullptr)
                    javaClass->Dispose();
            }
        } dispose{javaClass.Get()};
        const std::string name = javaClass.Get() != nullptr
            ? Utf8(javaClass->Call<String*>(Str("getName"), NoArguments()))
            : "";
        if (name == kIntegerBox.javaName)
            return BoxedValue<int32_t>(object, kIntegerBox);
        if (name == kBooleanBox.javaName)
            return BoxedValue<bool>(object, kBooleanBox);
        // Comes back as int8 even if a uint8 was sent: 200 was boxed as -56 and is read as -56.
        if (name == kByteBox.javaName)
            return BoxedValue<int8_t>(object, kByteBox);
        if (name == kShortBox.javaName)
            return BoxedValue<int16_t>(object, kShortBox);
        if (name == kLongBox.javaName)
            return BoxedValue<int64_t>(object, kLongBox);
        if (name == kFloatBox.javaName)
            return BoxedValue<float>(object, kFloatBox);
        if (name == kDoubleBox.javaName)
            return BoxedValue<double>(object, kDoubleBox);
        if (name == kCharacterBox.javaName)
            return BoxedValue<char16_t>(object, kCharacterBox);
        if (name == "java.lang.String")
            return object->Call<String*>(Str("toString"), NoArguments());
        if (name == "java.lang.Class")
            return ostrel::New<JavaClass>(object->GetRawObject());
        // Asked last, since it costs another Java call. An array's class name, such as "[I" for
        // int[], matches none of the names above.
        if (javaClass.Get() != nullptr && javaClass->Call<bool>(Str("isArray"), NoArguments()))
            return UnboxJavaArray(object);
        return object;
    }

    namespace
    {
        // Reads elements through Java's reflective Array.get, which wraps primitives in box
        // objects, and lets UnboxFromJava open them. For an int[] holding 7 and 8, index 0 arrives
        // as an Integer and is stored as the int32 7.
        template<typename E>
        System::Array* UnboxElements(JavaClass* reflectArray, JavaObject* array, int32_t length)
        {
            ostrel::Array<E>* result = ostrel::Array<E>::New(length);
            for (int32_t i = 0; i < length; ++i)
            {
                // The lambda is called on the spot to build the argument pair: the array and the
                // boxed index.
                ostrel::Ref<JavaObject> element = reflectArray->CallStatic<JavaObject*>(Str("get"), [&] {
                    ObjectArray* args = ObjectArray::New(2);
                    (*args)[0] = array;
                    (*args)[1] = ostrel::Box(i);
                    return args;
                }());
                System::Object* value = _AndroidJNIHelper::UnboxFromJava(element);
                // Elements of a primitive array are never null in Java, so this branch unboxes
                // without a check. Reference elements may be null and take the other one.
                if constexpr (std::is_arithmetic_v<E>)
                    (*result)[i] = ostrel::Unbox<E>(value);
                else
                {
                    using Target = typename ostrel::IsRef<E>::Target;
                    // The type is checked before the unchecked static_cast below; an element that
                    // unboxes to something else raises an invalid cast instead of entering the
                    // array under a wrong type.
                    if (value != nullptr && ostrel::As<Target>(value) == nullptr)
                        ostrel_aot_throw_invalid_cast();
                    (*result)[i] = static_cast<Target*>(value);
                }
            }
            return result;
        }
    }

    // Chooses the managed element type from the Java component type; length and elements are read
    // through java.lang.reflect.Array, which works for arrays of all kinds.
    System::Array* _AndroidJNIHelper::UnboxJavaArray(JavaObject* array)
    {
        if (array == nullptr)
            return nullptr;
        ostrel::Ref<JavaClass> reflectArray = ostrel::New<JavaClass>(Str("java/lang/reflect/Array"));
        const int32_t length = reflectArray->CallStatic<int32_t>(Str("getLength"), OneArgument(array));
        ostrel::Ref<JavaObject> arrayClass = array->Call<JavaObject*>(Str("getClass"), NoArguments());
        ostrel::Ref<JavaObject> elementClass = arrayClass.Get() != nullptr
            ? arrayClass->Call<JavaObject*>(Str("getComponentType"), NoArguments())
            : nullptr;
        const std::string name = elementClass.Get() != nullptr
            ? Utf8(elementClass->Call<String*>(Str("getName"), NoArguments()))
            : "";
        // isPrimitive is asked besides the name, so that names like "int" are compared just for
        // real primitive components.
        if (elementClass.Get() != nullptr && elementClass->Call<bool>(Str("isPrimitive"), NoArguments()))
        {
            if (name == "int")
                return UnboxElements<int32_t>(reflectArray, array, length);
            if (name == "boolean")
                return UnboxElements<bool>(reflectArray, array, length);
            if (name == "byte")
                return UnboxElements<int8_t>(reflectArray, array, length);
            if (name == "short")
                return UnboxElements<int16_t>(reflectArray, array, length);
            if (name == "long")
                return UnboxElements<int64_t>(reflectArray, array, length);
            if (name == "float")
                return UnboxElements<float>(reflectArray, array, length);
            if (name == "double")
                return UnboxElements<double>(reflectArray, array, length);
            if (name == "char")
                return UnboxElements<char16_t>(reflectArray, array, length);
            // The eight names above are all of Java's primitive types that can be array elements,
            // so this is a guard against an unexpected answer.
            RaiseJniError("JNI; Unknown primitive array element type " + name);
        }
        if (name == "java.lang.String")
            return UnboxElements<ostrel::Ref<String>>(reflectArray, array, length);
        if (name == "java.lang.Class")
            return UnboxElements<ostrel::Ref<JavaClass>>(reflectArray, array, length);
        return UnboxElements<ostrel::Ref<JavaObject>>(reflectArray, array, length);
    }

    // Entry for a call that Java makes on a proxy. A managed exception must not unwind into Java's
    // frames, so it is attached to the Java proxy and zero is returned, the same value as for a
    // null result.
    IntPtr _AndroidJNIHelper::DispatchProxyCall(JavaProxy* proxy, IntPtr methodName, IntPtr args)
    {
        try
        {
            // A zero handle means that Java passed no argument array, which counts as no
            // arguments.
            const int32_t count = IsZero(args) ? 0 : G::GetArrayLength(args);
            auto* javaArgs = ostrel::Array<ostrel::Ref<JavaObject>>::New(count);
            for (int32_t i = 0; i < count; ++i)
            {
                const IntPtr element = G::GetObjectArrayElement(args, i);
                (*javaArgs)[i] = IsZero(element) ? nullptr : ostrel::New<JavaObject>(element);
            }
            ostrel::Ref<JavaObject> result = proxy->Invoke(AndroidJNI::GetStringChars(methodName), javaArgs);
            if (result.Get() == nullptr)
                return kNone;
            // The local reference is taken before the wrapper is disposed; in the other order the
            // object could lose its last reference before it reaches Java.
            const IntPtr local = AndroidJNI::NewLocalRef(result->GetRawObject());
            result->Dispose();
            return local;
        }
        catch (const ostrel::ManagedException& exception)
        {
            // The false flag says that the method existed but failed. A TargetInvocationException
            // from InvokeWithArguments arrives here with the method's text.
            JavaReflection::SetProxyException(proxy->GetRawProxy(), static_cast<System::Exception*>(exception.Get()),
                false);
            return kNone;
        }
    }
}

// clang-format off
OSTREL_CLASS(LudexEngine::AndroidJNIModule::_AndroidJNIHelper, System::Object, Sealed)
{
    OSTREL_METHODS(BuildSignature, GetConstructorID, GetMethodID, TryGetMethodID, GetFieldID, UnboxFromJava,
        UnboxJavaArray, BoxToJava, DispatchProxyCall)
}
// clang-format on
