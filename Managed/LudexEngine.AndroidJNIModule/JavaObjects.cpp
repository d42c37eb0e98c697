#include "Managed/LudexEngine.AndroidJNIModule/JavaObjects.h"

#include <string>

#include "Managed/LudexEngine.CoreModule/Logging.h"

namespace LudexEngine::AndroidJNIModule
{
    using AndroidJNIApi::AndroidJNIHelper;
    using G = AndroidJNIGuarded;
    using System::IntPtr;
    using System::String;

    namespace
    {
        constexpr IntPtr kNone{nullptr};

        // The Java classes the conversions name.
        constexpr const char* kJavaObjectClass = "java/lang/Object";
        constexpr const char* kJavaStringClass = "java/lang/String";
        constexpr const char* kJavaRunnableInterface = "java/lang/Runnable";
        constexpr const char* kReflectionHelper = "com/ludex3d/player/JniReflection";
        // The boxing classes, in the order of the primitive kinds below.
        struct BoxingClass
        {
            const char* javaName;  // dotted, as the class's name query answers
            const char* valueMethod;
            const char* valueSignature;
        };
        constexpr BoxingClass kIntegerBox{"java.lang.Integer", "intValue", "()I"};
        constexpr BoxingClass kBooleanBox{"java.lang.Boolean", "booleanValue", "()Z"};
        constexpr BoxingClass kByteBox{"java.lang.Byte", "byteValue", "()B"};
        constexpr BoxingClass kShortBox{"java.lang.Short", "shortValue", "()S"};
        constexpr BoxingClass kLongBox{"java.lang.Long", "longValue", "()J"};
        constexpr BoxingClass kFloatBox{"java.lang.Float", "floatValue", "()F"};
        constexpr BoxingClass kDoubleBox{"java.lang.Double", "doubleValue", "()D"};
        constexpr BoxingClass kCharacterBox{"java.lang.Character", "charValue", "()C"};

        String* Str(const char* text)
        {
            return ostrel::NewString(text);
        }
        std::string Utf8(String* text)
        {
            std::string out;
            for (int32_t i = 0; text != nullptr && i < text->length; ++i)
            {
                const char16_t unit = text->chars[i];
                out.push_back(unit < 0x80 ? char(unit) : '?');  // class names and signatures are ASCII
            }
            return out;
        }
        bool IsZero(IntPtr handle)
        {
            return handle.value == nullptr;
        }
        template<typename T>
        bool IsExactly(ostrel::Class* klass)
        {
            return klass == ostrel::ClassOf<T>();
        }
        template<typename T>
        bool Derives(ostrel::Class* klass)
        {
            return klass != nullptr && ostrel_api_class_has_ancestor(klass, ostrel::ClassOf<T>());
        }
        bool IsArrayClass(ostrel::Class* klass)
        {
            return klass != nullptr && klass->IsArray();
        }
        ObjectArray* OneArgument(System::Object* value)
        {
            ObjectArray* args = ObjectArray::New(1);
            (*args)[0] = value;
            return args;
        }
        ObjectArray* NoArguments()
        {
            return ObjectArray::New(0);
        }
        String* ReplaceDots(String* name)
        {
            std::string text = Utf8(name);
            for (char& c : text)
                if (c == '.')
                    c = '/';
            return Str(text.c_str());
        }
        // A static helper call whose Java strings are released when it ends, also when it raises.
        template<typename Call>
        auto WithJavaStrings(std::initializer_list<String*> texts, Call&& call)
        {
            IntPtr strings[4] = {};
            size_t count = 0;
            for (String* text : texts)
                strings[count++] = G::NewStringFromStr(text);
            struct Release
            {
                IntPtr* strings;
                size_t count;
                ~Release()
                {
                    for (size_t i = 0; i < count; ++i)
                        G::DeleteLocalRef(strings[i]);
                }
            } release{strings, count};
            return call(strings);
        }
        // The class name of a Java object, through its class query and the class's name query.
        String* JavaClassNameOf(JavaObject* object)
        {
            ostrel::Ref<JavaObject> javaClass = object->Call<JavaObject*>(Str("getClass"), NoArguments());
            struct Dispose
            {
                JavaObject* javaClass;
                ~Dispose()
                {
                    if (javaClass != nullptr)
                        javaClass->Dispose();
                }
            } dispose{javaClass.Get()};
            if (javaClass.Get() == nullptr)
                return Str("");
            return javaClass->Call<String*>(Str("getName"), NoArguments());
        }
    }

    void RaiseJniError(const std::string& message)
    {
        ostrel::ThrowNew("System", "Exception", message.c_str());
    }

    void WarnByteDeprecated()
    {
        LudexEngine::Debug::LogWarning(
            Str("Passing System.Byte to or from Java is deprecated and will be removed; use System.SByte"));
    }

    // ---- global references --------------------------------------------------------------------

    void JavaGlobalRef::_ctor(IntPtr jobject)
    {
        m_jobject = IsZero(jobject) ? kNone : AndroidJNI::NewGlobalRef(jobject);
    }

    IntPtr JavaGlobalRef::op_Implicit(JavaGlobalRef* reference)
    {
        if (reference == nullptr)
            ostrel_aot_throw_null_reference();
        return reference->m_jobject;
    }

    void JavaGlobalRef::Dispose()
    {
        if (m_disposed)
            return;
        m_disposed = true;
        if (!IsZero(m_jobject))
            G::DeleteGlobalRef(m_jobject);
    }

    // ---- objects and classes ------------------------------------------------------------------

    void JavaObject::_ctor(String* className, ObjectArray* args)
    {
        if (args == nullptr)
            args = OneArgument(nullptr);
        if (className == nullptr)
            ostrel_aot_throw_null_reference();
        m_jclass = ostrel::New<JavaGlobalRef>(G::FindClass(ReplaceDots(className)));
        ostrel::Array<jvalue>* jniArgs = AndroidJNIHelper::BuildArgumentArray(args);
        struct Release
        {
            ObjectArray* args;
            ostrel::Array<jvalue>* jniArgs;
            ~Release() { AndroidJNIHelper::ReleaseArgumentArray(args, jniArgs); }
        } release{args, jniArgs};
        const IntPtr constructor = AndroidJNIHelper::GetConstructorID(m_jclass->m_jobject, args);
        const IntPtr object = G::NewObject(m_jclass->m_jobject, constructor, jniArgs);
        m_jobject = ostrel::New<JavaGlobalRef>(object);
        G::DeleteLocalRef(object);
    }

    void JavaObject::_ctor(IntPtr jobject)
    {
        if (IsZero(jobject))
            RaiseJniError("JNI: Init'd AndroidJavaObject with null ptr!");
        const IntPtr jclass = G::GetObjectClass(jobject);
        m_jobject = ostrel::New<JavaGlobalRef>(jobject);
        m_jclass = ostrel::New<JavaGlobalRef>(jclass);
        G::DeleteLocalRef(jclass);
    }

    void JavaObject::Call(String* methodName, ObjectArray* args)
    {
        if (args == nullptr)
            args = OneArgument(nullptr);
        const IntPtr id = AndroidJNIHelper::GetMethodID(GetRawClass(), methodName, args, false);
        ostrel::Array<jvalue>* jniArgs = AndroidJNIHelper::BuildArgumentArray(args);
        struct Release
        {
            ObjectArray* args;
            ostrel::Array<jvalue>* jniArgs;
            ~Release() { AndroidJNIHelper::ReleaseArgumentArray(args, jniArgs); }
        } release{args, jniArgs};
        G::CallVoidMethod(GetRawObject(), id, jniArgs);
    }

    void JavaObject::CallStatic(String* methodName, ObjectArray* args)
    {
        if (args == nullptr)
            args = OneArgument(nullptr);
        const IntPtr id = AndroidJNIHelper::GetMethodID(GetRawClass(), methodName, args, true);
        ostrel::Array<jvalue>* jniArgs = AndroidJNIHelper::BuildArgumentArray(args);
        struct Release
        {
            ObjectArray* args;
            ostrel::Array<jvalue>* jniArgs;
            ~Release() { AndroidJNIHelper::ReleaseArgumentArray(args, jniArgs); }
        } release{args, jniArgs};
        G::CallStaticVoidMethod(GetRawClass(), id, jniArgs);
    }

    IntPtr JavaObject::GetRawObject()
    {
        return JavaGlobalRef::op_Implicit(m_jobject);
    }

    IntPtr JavaObject::GetRawClass()
    {
        return JavaGlobalRef::op_Implicit(m_jclass);
    }

    void JavaObject::Dispose()
    {
        DisposeStep(true);
        System::GC::SuppressFinalize(this);
    }

    void JavaObject::Finalize()
    {
        DisposeStep(false);
    }

    void JavaObject::DisposeStepImpl(bool)
    {
        if (JavaGlobalRef* object = m_jobject)
            object->Dispose();
        if (JavaGlobalRef* klass = m_jclass)
            klass->Dispose();
        m_jobject = nullptr;
        m_jclass = nullptr;
    }

    JavaObject* JavaObject::WrapLocalObject(IntPtr local)
    {
        struct Release
        {
            IntPtr local;
            ~Release() { G::DeleteLocalRef(local); }
        } release{local};
        return ostrel::New<JavaObject>(local);
    }

    void JavaClass::_ctor(String* className)
    {
        if (className == nullptr)
            ostrel_aot_throw_null_reference();
        m_jobject = ostrel::New<JavaGlobalRef>(kNone);
        m_jclass = ostrel::New<JavaGlobalRef>(G::FindClass(ReplaceDots(className)));
    }

    void JavaClass::_ctor(IntPtr jclass)
    {
        if (IsZero(jclass))
            RaiseJniError("JNI: Init'd AndroidJavaClass with null ptr!");
        m_jobject = ostrel::New<JavaGlobalRef>(kNone);
        m_jclass = ostrel::New<JavaGlobalRef>(jclass);
    }

    JavaClass* JavaClass::WrapLocalClass(IntPtr local)
    {
        struct Release
        {
            IntPtr local;
            ~Release() { G::DeleteLocalRef(local); }
        } release{local};
        return ostrel::New<JavaClass>(local);
    }

    // ---- the reflection helper ----------------------------------------------------------------

    void JavaReflection::StaticInitialize()
    {
        s_ReflectionHelperClass = ostrel::New<JavaGlobalRef>(G::FindClass(Str(kReflectionHelper)));
        const IntPtr helper = s_ReflectionHelperClass->m_jobject;
        const struct
        {
            IntPtr* id;
            const char* name;
            const char* signature;
        } statics[] = {{&s_ReflectionHelperGetConstructorID, "lookupConstructor",
                           "(Ljava/lang/Class;Ljava/lang/String;)Ljava/lang/reflect/Constructor;"},
            {&s_ReflectionHelperGetMethodID, "lookupMethod",
                "(Ljava/lang/Class;Ljava/lang/String;Ljava/lang/String;Z)Ljava/lang/reflect/Method;"},
            {&s_ReflectionHelperGetFieldID, "lookupField",
                "(Ljava/lang/Class;Ljava/lang/String;Ljava/lang/String;Z)Ljava/lang/reflect/Field;"},
            {&s_ReflectionHelperGetFieldSignature, "fieldSignature", "(Ljava/lang/reflect/Field;)Ljava/lang/String;"},
            {&s_ReflectionHelperNewProxyInstance, "createProxy", "(JLjava/lang/Class;)Ljava/lang/Object;"},
            {&s_ReflectionHelperSetNativeExceptionOnProxy, "setProxyException", "(Ljava/lang/Object;JZ)V"}};
        for (const auto& method : statics)
            *method.id = G::GetStaticMethodID(helper, Str(method.name), Str(method.signature));
        const IntPtr fieldClass = G::FindClass(Str("java/lang/reflect/Field"));
        s_FieldGetDeclaringClass = G::GetMethodID(fieldClass, Str("getDeclaringClass"), Str("()Ljava/lang/Class;"));
        G::DeleteLocalRef(fieldClass);
    }

    namespace
    {
        IntPtr HelperClass()
        {
            ostrel::ClassInit<JavaReflection>();
            return JavaReflection::s_ReflectionHelperClass->m_jobject;
        }
    }

    IntPtr JavaReflection::LookupConstructor(IntPtr jclass, String* signature)
    {
        const IntPtr helper = HelperClass();
        return WithJavaStrings({signature}, [&](IntPtr* strings) {
            ostrel::Array<jvalue>* args = ostrel::Array<jvalue>::New(2);
            (*args)[0].l = jclass;
            (*args)[1].l = strings[0];
            return G::CallStaticObjectMethod(helper, s_ReflectionHelperGetConstructorID, args);
        });
    }

    IntPtr JavaReflection::LookupMethod(IntPtr jclass, String* methodName, String* signature, bool isStatic)
    {
        const IntPtr helper = HelperClass();
        return WithJavaStrings({methodName, signature}, [&](IntPtr* strings) {
            ostrel::Array<jvalue>* args = ostrel::Array<jvalue>::New(4);
            (*args)[0].l = jclass;
            (*args)[1].l = strings[0];
            (*args)[2].l = strings[1];
            (*args)[3].z = isStatic;
            return G::CallStaticObjectMethod(helper, s_ReflectionHelperGetMethodID, args);
        });
    }

    IntPtr JavaReflection::LookupField(IntPtr jclass, String* fieldName, String* signature, bool isStatic)
    {
        const IntPtr helper = HelperClass();
        return WithJavaStrings({fieldName, signature}, [&](IntPtr* strings) {
            ostrel::Array<jvalue>* args = ostrel::Array<jvalue>::New(4);
            (*args)[0].l = jclass;
            (*args)[1].l = strings[0];
            (*args)[2].l = strings[1];
            (*args)[3].z = isStatic;
            return G::CallStaticObjectMethod(helper, s_ReflectionHelperGetFieldID, args);
        });
    }

    String* JavaReflection::FieldSignature(IntPtr field)
    {
        const IntPtr helper = HelperClass();
        ostrel::Array<jvalue>* args = ostrel::Array<jvalue>::New(1);
        (*args)[0].l = field;
        return G::CallStaticStringMethod(helper, s_ReflectionHelperGetFieldSignature, args);
    }

    IntPtr JavaReflection::FieldDeclaringClass(IntPtr field)
    {
        HelperClass();
        return G::CallObjectMethod(field, s_FieldGetDeclaringClass, nullptr);
    }

    IntPtr JavaReflection::CreateProxyInstance(int64_t delegateHandle, IntPtr interfaze)
    {
        const IntPtr helper = HelperClass();
        ostrel::Array<jvalue>* args = ostrel::Array<jvalue>::New(2);
        (*args)[0].j = delegateHandle;
        (*args)[1].l = interfaze;
        return G::CallStaticObjectMethod(helper, s_ReflectionHelperNewProxyInstance, args);
    }

    void JavaReflection::SetProxyException(IntPtr proxy, System::Exception* exception, bool methodNotFound)
    {
        const IntPtr helper = HelperClass();
        ostrel::Array<jvalue>* args = ostrel::Array<jvalue>::New(3);
        (*args)[0].l = proxy;
        (*args)[1].j = int64_t(ostrel_api_gchandle_new(exception, false));
        (*args)[2].z = methodNotFound;
        G::CallStaticVoidMethod(helper, s_ReflectionHelperSetNativeExceptionOnProxy, args);
    }

    // ---- signatures and IDs -------------------------------------------------------------------

    namespace
    {
        const char* PrimitiveDescriptor(ostrel::Class* t, bool& isPrimitive)
        {
            isPrimitive = true;
            if (IsExactly<int32_t>(t))
                return "I";
            if (IsExactly<bool>(t))
                return "Z";
            if (IsExactly<uint8_t>(t))
            {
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

        std::string ReferenceDescriptor(String* javaName)
        {
            return "L" + Utf8(javaName) + ";";
        }

        std::string Signature(ostrel::Class* t, System::Object* value, bool valueIsType)
        {
            bool isPrimitive = false;
            if (const char* primitive = PrimitiveDescriptor(t, isPrimitive); isPrimitive)
                return primitive;
            if (IsExactly<String>(t))
                return std::string("L") + kJavaStringClass + ";";
            if (!valueIsType && value != nullptr && Derives<JavaProxy>(t))
            {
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
                if (valueIsType || value == nullptr)
                    return std::string("L") + kJavaObjectClass + ";";
                return ReferenceDescriptor(JavaClassNameOf(static_cast<JavaObject*>(value)));
            }
            if (IsArrayClass(t))
                return "[" + Signature(t->elementClass, nullptr, true);
            RaiseJniError(std::string("JNI: Unknown signature for type '") + ostrel_api_class_name(t) +
                "' (obj = " + (value != nullptr ? ostrel_api_class_name(value->klass) : "null") + ") " +
                (valueIsType ? "equal" : "instance"));
        }
    }

    String* _AndroidJNIHelper::BuildSignature(System::Object* value)
    {
        if (value == nullptr)
            return Str("Ljava/lang/Object;");
        if (value->klass == ostrel::ClassOf<System::Type>())
            return Str(Signature(ostrel_api_class_from_type_object(value), value, true).c_str());
        return Str(Signature(value->klass, value, false).c_str());
    }

    String* _AndroidJNIHelper::SignatureOfClass(ostrel::Class* type)
    {
        return Str(Signature(type, nullptr, true).c_str());
    }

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

    IntPtr _AndroidJNIHelper::GetConstructorID(IntPtr jclass, String* signature)
    {
        IntPtr reflected = kNone;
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
            throw;
        }
    }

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
            const IntPtr id = TryGetMethodID(jclass, methodName, signature, isStatic);
            if (!IsZero(id))
                return id;
            throw;
        }
    }

    IntPtr _AndroidJNIHelper::GetFieldID(IntPtr jclass, String* fieldName, String* signature, bool isStatic)
    {
        AndroidJNI::PushLocalFrame(10);
        struct PopFrame
        {
            ~PopFrame() { AndroidJNI::PopLocalFrame(kNone); }
        } pop;
        ostrel::Ref<System::Object> remembered;
        try
        {
            const IntPtr field = JavaReflection::LookupField(jclass, fieldName, signature, isStatic);
            if (!isStatic)
                jclass = JavaReflection::FieldDeclaringClass(field);
            signature = JavaReflection::FieldSignature(field);
        }
        catch (const ostrel::ManagedException& exception)
        {
            remembered = exception.Get();
        }
        const IntPtr id = isStatic
            ? G::GetStaticFieldID(jclass, fieldName, signature)
            : G::GetFieldID(jclass, fieldName, signature);
        if (IsZero(id))
        {
            if (remembered.Get() != nullptr)
                ostrel::Throw(remembered.Get());
            RaiseJniError("Field " + Utf8(fieldName) + " or type signature " + Utf8(signature) + " not found");
        }
        return id;
    }

    // ---- boxing -------------------------------------------------------------------------------

    namespace
    {
        JavaObject* Boxed(const char* dottedClass, System::Object* value)
        {
            return ostrel::New<JavaObject>(Str(dottedClass), OneArgument(value));
        }
    }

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
        if ((t->kind & ostrel::CK_Primitive) != 0 || IsExactly<System::IntPtr>(t))
            RaiseJniError(std::string("JNI; not allowed to box the value of type ") + ostrel_api_class_name(t));
        if (IsExactly<String>(t))
            return Boxed("java.lang.String", value);
        if (Derives<JavaClass>(t))
            return ostrel::New<JavaObject>(static_cast<JavaClass*>(value)->GetRawClass());
        if (Derives<JavaObject>(t))
            return static_cast<JavaObject*>(value);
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
        template<typename T>
        System::Object* BoxedValue(JavaObject* object, const BoxingClass& box)
        {
            return ostrel::Box(object->Call<T>(Str(box.valueMethod), NoArguments()));
        }
    }

    System::Object* _AndroidJNIHelper::UnboxFromJava(JavaObject* object)
    {
        if (object == nullptr)
            return nullptr;
        ostrel::Ref<JavaObject> javaClass = object->Call<JavaObject*>(Str("getClass"), NoArguments());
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
        if (javaClass.Get() != nullptr && javaClass->Call<bool>(Str("isArray"), NoArguments()))
            return UnboxJavaArray(object);
        return object;
    }

    namespace
    {
        template<typename E>
        System::Array* UnboxElements(JavaClass* reflectArray, JavaObject* array, int32_t length)
        {
            ostrel::Array<E>* result = ostrel::Array<E>::New(length);
            for (int32_t i = 0; i < length; ++i)
            {
                ostrel::Ref<JavaObject> element = reflectArray->CallStatic<JavaObject*>(Str("get"), [&] {
                    ObjectArray* args = ObjectArray::New(2);
                    (*args)[0] = array;
                    (*args)[1] = ostrel::Box(i);
                    return args;
                }());
                System::Object* value = _AndroidJNIHelper::UnboxFromJava(element);
                if constexpr (std::is_arithmetic_v<E>)
                    (*result)[i] = ostrel::Unbox<E>(value);
                else
                {
                    using Target = typename ostrel::IsRef<E>::Target;
                    if (value != nullptr && ostrel::As<Target>(value) == nullptr)
                        ostrel_aot_throw_invalid_cast();
                    (*result)[i] = static_cast<Target*>(value);
                }
            }
            return result;
        }
    }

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
            RaiseJniError("JNI; Unknown primitive array element type " + name);
        }
        if (name == "java.lang.String")
            return UnboxElements<ostrel::Ref<String>>(reflectArray, array, length);
        if (name == "java.lang.Class")
            return UnboxElements<ostrel::Ref<JavaClass>>(reflectArray, array, length);
        return UnboxElements<ostrel::Ref<JavaObject>>(reflectArray, array, length);
    }

    // ---- proxies ------------------------------------------------------------------------------

    void JavaProxy::_ctor(String* javaInterfaceName)
    {
        javaInterface = ostrel::New<JavaClass>(javaInterfaceName);
    }

    void JavaProxy::_ctor(JavaClass* javaInterfaceClass)
    {
        javaInterface = javaInterfaceClass;
    }

    IntPtr JavaProxy::GetRawProxy()
    {
        IntPtr local = kNone;
        if (!IsZero(proxyObject))
        {
            local = AndroidJNI::NewLocalRef(proxyObject);
            if (IsZero(local))
            {
                AndroidJNI::DeleteWeakGlobalRef(proxyObject);
                proxyObject = kNone;
            }
        }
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

        OstrelMethod* FindExactMethod(ostrel::Class* klass, const std::string& name,
            const std::vector<ostrel::Class*>& types)
        {
            for (ostrel::Class* c = klass; c != nullptr; c = ostrel_api_class_parent(c))
            {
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
                if (raised != nullptr)
                    ostrel::Throw(raised);
                return _AndroidJNIHelper::BoxToJava(result);
            }
        }
        catch (const ostrel::ManagedException& exception)
        {
            auto* error = static_cast<System::Exception*>(exception.Get());
            const std::string text = "Invocation of " + MethodText(klass, methodName, types) + " failed";
            ostrel::Throw(ostrel::New<System::Reflection::TargetInvocationException>(Str(text.c_str()), error));
        }
        const std::string text = "No such proxy method: " + MethodText(klass, methodName, types);
        System::Exception* missing = static_cast<System::Exception*>(
            ostrel::NewException(ostrel::ClassOf<System::Exception>(), text.c_str()));
        JavaReflection::SetProxyException(GetRawProxy(), missing, true);
        return nullptr;
    }

    void JavaRunnableProxy::_ctor(JavaRunnable* runnable)
    {
        JavaProxy::_ctor(Str(kJavaRunnableInterface));
        mRunnable = runnable;
    }

    IntPtr _AndroidJNIHelper::DispatchProxyCall(JavaProxy* proxy, IntPtr methodName, IntPtr args)
    {
        try
        {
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
            const IntPtr local = AndroidJNI::NewLocalRef(result->GetRawObject());
            result->Dispose();
            return local;
        }
        catch (const ostrel::ManagedException& exception)
        {
            JavaReflection::SetProxyException(proxy->GetRawProxy(), static_cast<System::Exception*>(exception.Get()),
                false);
            return kNone;
        }
    }
}

namespace LudexEngine::AndroidJNIApi
{
    using AndroidJNIModule::_AndroidJNIHelper;  // NOLINT(bugprone-reserved-identifier): the managed class's name
    using AndroidJNIModule::AndroidJNIGuarded;
    using AndroidJNIModule::JavaObject;
    using AndroidJNIModule::JavaProxy;
    using AndroidJNIModule::JavaRunnable;
    using System::IntPtr;
    using G = AndroidJNIGuarded;

    IntPtr AndroidJNIHelper::GetConstructorID(IntPtr jclass, System::String* signature)
    {
        return _AndroidJNIHelper::GetConstructorID(jclass, signature);
    }

    IntPtr AndroidJNIHelper::GetConstructorID(IntPtr jclass, ObjectArray* args)
    {
        return _AndroidJNIHelper::GetConstructorID(jclass, _AndroidJNIHelper::MethodSignature(args, nullptr));
    }

    IntPtr AndroidJNIHelper::GetMethodID(IntPtr jclass, System::String* methodName, System::String* signature,
        bool isStatic)
    {
        return _AndroidJNIHelper::GetMethodID(jclass, methodName, signature, isStatic);
    }

    IntPtr AndroidJNIHelper::GetMethodID(IntPtr jclass, System::String* methodName, ObjectArray* args, bool isStatic)
    {
        return _AndroidJNIHelper::GetMethodID(jclass, methodName, _AndroidJNIHelper::MethodSignature(args, nullptr),
            isStatic);
    }

    IntPtr AndroidJNIHelper::GetFieldID(IntPtr jclass, System::String* fieldName, System::String* signature,
        bool isStatic)
    {
        return _AndroidJNIHelper::GetFieldID(jclass, fieldName, signature, isStatic);
    }

    ostrel::Array<jvalue>* AndroidJNIHelper::BuildArgumentArray(ObjectArray* args)
    {
        const int64_t count = args != nullptr ? args->Length() : 0;
        ostrel::Array<jvalue>* slots = ostrel::Array<jvalue>::New(count);
        for (int64_t i = 0; i < count; ++i)
        {
            System::Object* argument = (*args)[i];
            jvalue& slot = (*slots)[i];
            if (argument == nullptr)
                continue;
            ostrel::Class* t = argument->klass;
            if (t == ostrel::ClassOf<int32_t>())
                slot.i = ostrel::Unbox<int32_t>(argument);
            else if (t == ostrel::ClassOf<bool>())
                slot.z = ostrel::Unbox<bool>(argument);
            else if (t == ostrel::ClassOf<uint8_t>())
            {
                AndroidJNIModule::WarnByteDeprecated();
                slot.b = int8_t(ostrel::Unbox<uint8_t>(argument));
            }
            else if (t == ostrel::ClassOf<int8_t>())
                slot.b = ostrel::Unbox<int8_t>(argument);
            else if (t == ostrel::ClassOf<int16_t>())
                slot.s = ostrel::Unbox<int16_t>(argument);
            else if (t == ostrel::ClassOf<int64_t>())
                slot.j = ostrel::Unbox<int64_t>(argument);
            else if (t == ostrel::ClassOf<float>())
                slot.f = ostrel::Unbox<float>(argument);
            else if (t == ostrel::ClassOf<double>())
                slot.d = ostrel::Unbox<double>(argument);
            else if (t == ostrel::ClassOf<char16_t>())
                slot.c = ostrel::Unbox<char16_t>(argument);
            else if ((t->kind & ostrel::CK_Primitive) != 0 || t == ostrel::ClassOf<System::IntPtr>())
                continue;
            else if (t == ostrel::ClassOf<System::String>())
                slot.l = G::NewStringFromStr(static_cast<System::String*>(argument));
            else if (ostrel_api_class_has_ancestor(t, ostrel::ClassOf<AndroidJNIModule::JavaClass>()))
                slot.l = static_cast<JavaObject*>(argument)->GetRawClass();
            else if (ostrel_api_class_has_ancestor(t, ostrel::ClassOf<JavaObject>()))
                slot.l = static_cast<JavaObject*>(argument)->GetRawObject();
            else if (t->IsArray())
                slot.l = ToJavaArray(static_cast<System::Array*>(argument));
            else if (ostrel_api_class_has_ancestor(t, ostrel::ClassOf<JavaProxy>()))
                slot.l = static_cast<JavaProxy*>(argument)->GetRawProxy();
            else if (t == ostrel::ClassOf<JavaRunnable>())
                slot.l = CreateJavaRunnable(static_cast<JavaRunnable*>(argument));
            else
                AndroidJNIModule::RaiseJniError(
                    std::string("JNI: Unknown argument type '") + ostrel_api_class_name(t) + "'");
        }
        return slots;
    }

    void AndroidJNIHelper::ReleaseArgumentArray(ObjectArray* args, ostrel::Array<jvalue>* jniArgs)
    {
        const int64_t count = args != nullptr ? args->Length() : 0;
        for (int64_t i = 0; i < count && jniArgs != nullptr && i < jniArgs->Length(); ++i)
        {
            System::Object* argument = (*args)[i];
            if (argument == nullptr)
                continue;
            ostrel::Class* t = argument->klass;
            if (t == ostrel::ClassOf<System::String>() || t == ostrel::ClassOf<JavaRunnable>() || t->IsArray())
                G::DeleteLocalRef((*jniArgs)[i].l);
        }
    }

    IntPtr AndroidJNIHelper::ToJavaArray(System::Array* array)
    {
        if (array == nullptr)
            ostrel_aot_throw_null_reference();
        ostrel::Class* e = array->klass->elementClass;
        if (e == ostrel::ClassOf<int32_t>())
            return G::ToIntArray(static_cast<ostrel::Array<int32_t>*>(array));
        if (e == ostrel::ClassOf<bool>())
            return G::ToBooleanArray(static_cast<ostrel::Array<bool>*>(array));
        if (e == ostrel::ClassOf<uint8_t>())
        {
            AndroidJNIModule::WarnByteDeprecated();
            return G::ToByteArray(static_cast<ostrel::Array<uint8_t>*>(array));
        }
        if (e == ostrel::ClassOf<int8_t>())
            return G::ToSByteArray(static_cast<ostrel::Array<int8_t>*>(array));
        if (e == ostrel::ClassOf<int16_t>())
            return G::ToShortArray(static_cast<ostrel::Array<int16_t>*>(array));
        if (e == ostrel::ClassOf<int64_t>())
            return G::ToLongArray(static_cast<ostrel::Array<int64_t>*>(array));
        if (e == ostrel::ClassOf<float>())
            return G::ToFloatArray(static_cast<ostrel::Array<float>*>(array));
        if (e == ostrel::ClassOf<double>())
            return G::ToDoubleArray(static_cast<ostrel::Array<double>*>(array));
        if (e == ostrel::ClassOf<char16_t>())
            return G::ToCharArray(static_cast<ostrel::Array<char16_t>*>(array));
        if ((e->kind & ostrel::CK_Primitive) != 0 || e == ostrel::ClassOf<System::IntPtr>())
            return IntPtr{nullptr};
        if (e == ostrel::ClassOf<System::String>())
        {
            auto* strings = static_cast<ostrel::Array<ostrel::Ref<System::String>>*>(array);
            const IntPtr stringClass = G::FindClass(ostrel::NewString("java/lang/String"));
            const IntPtr result = AndroidJNI::NewObjectArray(int32_t(strings->Length()), stringClass, IntPtr{nullptr});
            for (int64_t i = 0; i < strings->Length(); ++i)
            {
                const IntPtr text = G::NewStringFromStr((*strings)[i]);
                AndroidJNI::SetObjectArrayElement(result, int32_t(i), text);
                G::DeleteLocalRef(text);
            }
            G::DeleteLocalRef(stringClass);
            return result;
        }
        if (e == ostrel::ClassOf<JavaObject>())
        {
            auto* objects = static_cast<ostrel::Array<ostrel::Ref<JavaObject>>*>(array);
            const IntPtr objectClass = G::FindClass(ostrel::NewString("java/lang/Object"));
            auto* slots = ostrel::Array<IntPtr>::New(objects->Length());
            // The class of the first element, or Java's Object class once another class handle shows
            // (handles compare as values: two wrappers of one class count as different).
            IntPtr elementClass{nullptr};
            bool first = true;
            for (int64_t i = 0; i < objects->Length(); ++i)
            {
                JavaObject* element = (*objects)[i];
                if (element == nullptr)
                    continue;
                (*slots)[i] = element->GetRawObject();
                const IntPtr klass = element->GetRawClass();
                if (first)
                    elementClass = klass;
                else if (klass.value != elementClass.value)
                    elementClass = objectClass;
                first = false;
            }
            const IntPtr result = G::ToObjectArray(slots, elementClass);
            G::DeleteLocalRef(objectClass);
            return result;
        }
        AndroidJNIModule::RaiseJniError(std::string("JNI; Unknown array type '") + ostrel_api_class_name(e) + "'");
    }

    IntPtr AndroidJNIHelper::CreateJavaProxy(JavaProxy* proxy)
    {
        const uint32_t handle = ostrel_api_gchandle_new(proxy, false);
        try
        {
            return AndroidJNIModule::JavaReflection::CreateProxyInstance(int64_t(handle),
                proxy->javaInterface->GetRawClass());
        }
        catch (...)
        {
            ostrel_api_gchandle_free(handle);
            throw;
        }
    }

    IntPtr AndroidJNIHelper::CreateJavaRunnable(JavaRunnable* runnable)
    {
        return CreateJavaProxy(ostrel::New<AndroidJNIModule::JavaRunnableProxy>(runnable));
    }
}

// clang-format off
OSTREL_CLASS(LudexEngine::AndroidJNIModule::JavaGlobalRef, System::Object, Sealed)
{
    OSTREL_FIELD(m_disposed, Private)
    OSTREL_FIELD(m_jobject, Private)
    OSTREL_CTOR(void(System::IntPtr))
    OSTREL_METHODS(op_Implicit, Dispose)
    OSTREL_FINALIZER(Finalize)
}

OSTREL_CLASS(LudexEngine::AndroidJNIModule::JavaObject, System::Object)
{
    OSTREL_FIELD(m_jobject, Private)
    OSTREL_FIELD(m_jclass, Private)
    OSTREL_CTOR(void(System::String*, LudexEngine::AndroidJNIModule::ObjectArray*))
    OSTREL_CTOR(void(System::IntPtr))
    OSTREL_OVERLOAD(Call, void(System::String*, LudexEngine::AndroidJNIModule::ObjectArray*))
    OSTREL_OVERLOAD(CallStatic, void(System::String*, LudexEngine::AndroidJNIModule::ObjectArray*))
    OSTREL_METHODS(GetRawObject, GetRawClass, Dispose, WrapLocalObject)
    OSTREL_VIRTUAL(DisposeStep, Protected)
    OSTREL_FINALIZER(Finalize)
}

OSTREL_CLASS(LudexEngine::AndroidJNIModule::JavaClass, LudexEngine::AndroidJNIModule::JavaObject)
{
    OSTREL_CTOR(void(System::String*))
    OSTREL_CTOR(void(System::IntPtr))
    OSTREL_METHODS(WrapLocalClass)
}

OSTREL_CLASS(LudexEngine::AndroidJNIModule::JavaRunnable, System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}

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

OSTREL_CLASS(LudexEngine::AndroidJNIModule::JavaRunnableProxy, LudexEngine::AndroidJNIModule::JavaProxy)
{
    OSTREL_FIELD(mRunnable, Private)
    OSTREL_CTOR(void(LudexEngine::AndroidJNIModule::JavaRunnable*))
}

OSTREL_CLASS(LudexEngine::AndroidJNIModule::JavaReflection, System::Object, Sealed)
{
    OSTREL_FIELD(s_ReflectionHelperClass, Private)
    OSTREL_FIELD(s_ReflectionHelperGetConstructorID, Private)
    OSTREL_FIELD(s_ReflectionHelperGetMethodID, Private)
    OSTREL_FIELD(s_ReflectionHelperGetFieldID, Private)
    OSTREL_FIELD(s_ReflectionHelperGetFieldSignature, Private)
    OSTREL_FIELD(s_ReflectionHelperNewProxyInstance, Private)
    OSTREL_FIELD(s_ReflectionHelperSetNativeExceptionOnProxy, Private)
    OSTREL_FIELD(s_FieldGetDeclaringClass, Private)
    OSTREL_CCTOR(StaticInitialize)
    OSTREL_METHODS(LookupConstructor, LookupMethod, LookupField, FieldSignature, FieldDeclaringClass,
        CreateProxyInstance, SetProxyException)
}

OSTREL_CLASS(LudexEngine::AndroidJNIModule::_AndroidJNIHelper, System::Object, Sealed)
{
    OSTREL_METHODS(BuildSignature, GetConstructorID, GetMethodID, TryGetMethodID, GetFieldID, UnboxFromJava,
        UnboxJavaArray, BoxToJava, DispatchProxyCall)
}

OSTREL_CLASS(LudexEngine::AndroidJNIApi::AndroidJNIHelper, System::Object, Sealed)
{
    OSTREL_STATIC_OVERLOAD(GetConstructorID, System::IntPtr(System::IntPtr, System::String*))
    OSTREL_STATIC_OVERLOAD(GetConstructorID, System::IntPtr(System::IntPtr, LudexEngine::AndroidJNIModule::ObjectArray*))
    OSTREL_STATIC_OVERLOAD(GetMethodID, System::IntPtr(System::IntPtr, System::String*, System::String*, bool))
    OSTREL_STATIC_OVERLOAD(GetMethodID,
        System::IntPtr(System::IntPtr, System::String*, LudexEngine::AndroidJNIModule::ObjectArray*, bool))
    OSTREL_METHODS(GetFieldID, ToJavaArray, BuildArgumentArray, ReleaseArgumentArray, CreateJavaProxy,
        CreateJavaRunnable)
}
// clang-format on
