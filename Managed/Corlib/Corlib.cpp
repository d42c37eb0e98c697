// Declarations of the core library classes.
#include "Managed/Corlib/Corlib.h"

using namespace ostrel;

#define CORLIB "mscorlib.dll"

OSTREL_CLASS(System::Object, CORLIB, "System", "Object", void, TA_Public | TA_Serializable)
    OSTREL_CTOR(_ctor)
    OSTREL_VIRTUAL(Equals, MA_Public)
    OSTREL_VIRTUAL(GetHashCode, MA_Public)
    OSTREL_METHOD(GetType, MA_Public)
    OSTREL_VIRTUAL(ToString, MA_Public)
OSTREL_END_CLASS()

OSTREL_CLASS(System::ValueType, CORLIB, "System", "ValueType", System::Object, TA_Public | TA_Abstract | TA_Serializable)
OSTREL_END_CLASS()

OSTREL_CLASS(System::Enum, CORLIB, "System", "Enum", System::ValueType, TA_Public | TA_Abstract | TA_Serializable)
OSTREL_END_CLASS()

OSTREL_PRIMITIVE(ostrel::VoidTag, "Void", kTypeVoid)
OSTREL_END_CLASS()
OSTREL_PRIMITIVE(bool, "Boolean", kTypeBoolean)
OSTREL_END_CLASS()
OSTREL_PRIMITIVE(char16_t, "Char", kTypeChar)
OSTREL_END_CLASS()
OSTREL_PRIMITIVE(int8_t, "SByte", kTypeI1)
OSTREL_END_CLASS()
OSTREL_PRIMITIVE(uint8_t, "Byte", kTypeU1)
OSTREL_END_CLASS()
OSTREL_PRIMITIVE(int16_t, "Int16", kTypeI2)
OSTREL_END_CLASS()
OSTREL_PRIMITIVE(uint16_t, "UInt16", kTypeU2)
OSTREL_END_CLASS()
OSTREL_PRIMITIVE(int32_t, "Int32", kTypeI4)
OSTREL_END_CLASS()
OSTREL_PRIMITIVE(uint32_t, "UInt32", kTypeU4)
OSTREL_END_CLASS()
OSTREL_PRIMITIVE(int64_t, "Int64", kTypeI8)
OSTREL_END_CLASS()
OSTREL_PRIMITIVE(uint64_t, "UInt64", kTypeU8)
OSTREL_END_CLASS()
OSTREL_PRIMITIVE(float, "Single", kTypeR4)
OSTREL_END_CLASS()
OSTREL_PRIMITIVE(double, "Double", kTypeR8)
OSTREL_END_CLASS()
OSTREL_PRIMITIVE(ostrel::IntPtr, "IntPtr", kTypeI)
OSTREL_END_CLASS()

OSTREL_CLASS(System::String, CORLIB, "System", "String", System::Object, TA_Public | TA_Sealed | TA_Serializable)
    OSTREL_FIELD_AS("_stringLength", length, FA_Private)
    b.Field<char16_t>("_firstChar", offsetof(Self, chars), FA_Private);
    OSTREL_METHOD(get_Length, MA_Public | MA_SpecialName)
    OSTREL_METHOD(get_Chars, MA_Public | MA_SpecialName)
    OSTREL_OVERRIDE(Equals, MA_Public)
    OSTREL_OVERRIDE(GetHashCode, MA_Public)
    OSTREL_OVERRIDE(ToString, MA_Public)
    OSTREL_METHOD(Concat, MA_Public)
    OSTREL_METHOD(IsNullOrEmpty, MA_Public)
    OSTREL_METHOD_AS("op_Equality", op_Equality, MA_Public | MA_SpecialName)
OSTREL_END_CLASS()

OSTREL_CLASS(System::Array, CORLIB, "System", "Array", System::Object, TA_Public | TA_Abstract | TA_Serializable)
OSTREL_END_CLASS()

OSTREL_CLASS(System::Type, CORLIB, "System", "Type", System::Object, TA_Public | TA_Serializable)
    OSTREL_FIELD(_impl, FA_Private)
OSTREL_END_CLASS()

OSTREL_CLASS(System::Attribute, CORLIB, "System", "Attribute", System::Object, TA_Public | TA_Abstract | TA_Serializable)
    OSTREL_CTOR(_ctor)
OSTREL_END_CLASS()

OSTREL_CLASS(System::Threading::Thread, CORLIB, "System.Threading", "Thread", System::Object, TA_Public | TA_Sealed)
    OSTREL_FIELD(_native, FA_Private)
OSTREL_END_CLASS()

OSTREL_CLASS(System::Exception, CORLIB, "System", "Exception", System::Object, TA_Public | TA_Serializable)
    OSTREL_FIELD(_message, FA_Private)
    OSTREL_FIELD(_innerException, FA_Private)
    OSTREL_FIELD(_stackTrace, FA_Private)
    OSTREL_FIELD(_HResult, FA_Private)
    OSTREL_CTOR(_ctor)
    OSTREL_METHOD_AS(".ctor", _ctorMessage, MA_Public | MA_SpecialName | MA_RTSpecialName)
    OSTREL_METHOD(get_Message, MA_Public | MA_Virtual | MA_NewSlot | MA_SpecialName)
    OSTREL_METHOD(get_StackTrace, MA_Public | MA_Virtual | MA_NewSlot | MA_SpecialName)
    OSTREL_METHOD(get_InnerException, MA_Public | MA_SpecialName)
    OSTREL_OVERRIDE(ToString, MA_Public)
OSTREL_END_CLASS()

#define CORLIB_EXCEPTION(Type, Parent) \
    OSTREL_CLASS(System::Type, CORLIB, "System", #Type, System::Parent, TA_Public | TA_Serializable) \
    OSTREL_END_CLASS()

CORLIB_EXCEPTION(SystemException, Exception)
CORLIB_EXCEPTION(NullReferenceException, SystemException)
CORLIB_EXCEPTION(IndexOutOfRangeException, SystemException)
CORLIB_EXCEPTION(InvalidCastException, SystemException)
CORLIB_EXCEPTION(InvalidOperationException, SystemException)
CORLIB_EXCEPTION(ObjectDisposedException, InvalidOperationException)
CORLIB_EXCEPTION(NotSupportedException, SystemException)
CORLIB_EXCEPTION(NotImplementedException, SystemException)
CORLIB_EXCEPTION(ArgumentException, SystemException)
CORLIB_EXCEPTION(ArgumentNullException, ArgumentException)
CORLIB_EXCEPTION(ArgumentOutOfRangeException, ArgumentException)
CORLIB_EXCEPTION(FormatException, SystemException)
CORLIB_EXCEPTION(ArithmeticException, SystemException)
CORLIB_EXCEPTION(OverflowException, ArithmeticException)
CORLIB_EXCEPTION(DivideByZeroException, ArithmeticException)
CORLIB_EXCEPTION(OutOfMemoryException, SystemException)
CORLIB_EXCEPTION(MissingMethodException, SystemException)
CORLIB_EXCEPTION(TypeInitializationException, SystemException)

OSTREL_INTERFACE(System::IDisposable, CORLIB, "System", "IDisposable", TA_Public)
    OSTREL_ABSTRACT(Dispose, MA_Public)
OSTREL_END_CLASS()

OSTREL_INTERFACE(System::Collections::IEnumerator, CORLIB, "System.Collections", "IEnumerator", TA_Public)
    OSTREL_ABSTRACT(MoveNext, MA_Public)
    OSTREL_ABSTRACT(get_Current, MA_Public | MA_SpecialName)
    OSTREL_ABSTRACT(Reset, MA_Public)
OSTREL_END_CLASS()

OSTREL_GENERIC_CLASS(System::Collections::Generic::List, CORLIB, "System.Collections.Generic", "List`1", System::Object,
    TA_Public | TA_Serializable)
