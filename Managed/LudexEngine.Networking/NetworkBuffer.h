// The byte encoding of everything the package sends: the growable buffer, the writer and the reader.
#pragma once

#include "Managed/Corlib/CorlibCollections.h"
#include "Managed/LudexEngine.CoreModule/Color.h"
#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.CoreModule/Quaternion.h"
#include "Managed/LudexEngine.CoreModule/Rect.h"
#include "Managed/LudexEngine.CoreModule/Transform.h"
#include "Managed/LudexEngine.CoreModule/Vector.h"
#include "Managed/LudexEngine.Networking/NetworkIds.h"

namespace LudexEngine::Networking
{
    typedef ostrel::Array<uint8_t> ByteArray;
    typedef System::ArraySegment<uint8_t> ByteSegment;
    struct MessageBase;
    struct NetworkIdentity;

    // One byte array and one position, the next byte to write or read.
    struct NetBuffer : System::Object
    {
        ostrel::Ref<ByteArray> m_Buffer;
        uint32_t m_Pos;

        static const int32_t kInitialSize = 64;
        // Growth past this many bytes logs a warning at every step.
        static const uint32_t kBufferSizeWarning = 134217728u;

        void _ctor();
        void _ctor(ByteArray* buffer);
        uint32_t get_Position() const { return m_Pos; }
        int32_t get_Capacity() const { return int32_t(m_Buffer->Length()); }
        uint8_t ReadByte();
        void ReadBytes(ByteArray* destination, uint32_t count);
        void WriteByte(uint8_t value);
        void WriteByte2(uint8_t b0, uint8_t b1);
        void WriteByte4(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3);
        void WriteByte8(const uint8_t* bytes);
        void WriteBytes(ByteArray* source, uint16_t count);
        void WriteBytesAt(ByteArray* source, uint16_t targetOffset, uint16_t count);
        void EnsureSpace(uint32_t count);
        void PatchMessageSize();
        void Rewind() { m_Pos = 0; }
        void Replace(ByteArray* buffer);
        // The bytes written so far, without a copy: the array, offset 0, the position.
        ByteSegment UsedSegment() const { return ByteSegment{m_Buffer.Get(), 0, int32_t(m_Pos)}; }
        System::String* ToStringImpl();
        System::String* ToString() { return ToStringImpl(); }
        // Throws the out-of-range error with the buffer's text form after the given text.
        [[noreturn]] void RaiseOutOfRange(const char* what);
    };

    // The bit patterns of floats and doubles.
    struct FloatBits : System::Object
    {
        static float ToSingle(uint32_t bits);
        static double ToDouble(uint64_t bits);
        static uint32_t FromSingle(float value);
        static uint64_t FromDouble(double value);
    };

    struct NetworkWriter : System::Object
    {
        ostrel::Ref<NetBuffer> m_Buffer;

        // Shared by all writers: the UTF-8 bytes of one string on their way into a buffer.
        static inline ostrel::Ref<ByteArray> s_StringWriteBuffer;
        static const int32_t kMaxStringLength = 32768;
        static const int32_t kMaxBytesCount = 65536;

        void _ctor();
        void _ctor(ByteArray* buffer);
        // Positions above 32767 come out negative.
        int16_t get_Position() const { return int16_t(uint16_t(m_Buffer->m_Pos & 0xFFFFu)); }
        ByteArray* ToArray();
        ByteArray* AsArray() { return m_Buffer->m_Buffer; }
        ByteSegment UsedSegment() const { return m_Buffer->UsedSegment(); }
        void Rewind() { m_Buffer->Rewind(); }
        void BeginMessage(int16_t messageType);
        void EndMessage() { m_Buffer->PatchMessageSize(); }
        void WriteMessage(MessageBase* message);

        void WriteByte(uint8_t value) { m_Buffer->WriteByte(value); }
        void WriteSByte(int8_t value) { m_Buffer->WriteByte(uint8_t(value)); }
        void WriteChar(char16_t value) { m_Buffer->WriteByte(uint8_t(value & 0xFF)); }
        void WriteBoolean(bool value) { m_Buffer->WriteByte(value ? 1 : 0); }
        void WriteInt16(int16_t value) { WriteUInt16(uint16_t(value)); }
        void WriteUInt16(uint16_t value) { m_Buffer->WriteByte2(uint8_t(value & 0xFF), uint8_t(value >> 8)); }
        void WriteInt32(int32_t value) { WriteUInt32(uint32_t(value)); }
        void WriteUInt32(uint32_t value);
        void WriteInt64(int64_t value) { WriteUInt64(uint64_t(value)); }
        void WriteUInt64(uint64_t value);
        void WriteSingle(float value) { WriteUInt32(FloatBits::FromSingle(value)); }
        void WriteDouble(double value) { WriteUInt64(FloatBits::FromDouble(value)); }
        // Low, middle and high words of the magnitude, then the flags word.
        void WriteDecimal(System::Decimal value);
        void WritePackedUInt32(uint32_t value);
        void WritePackedUInt64(uint64_t value);
        void WriteObjectId(NetworkObjectId id) { WritePackedUInt32(id.m_Value); }
        void WriteSceneObjectId(NetworkSceneObjectId id) { WritePackedUInt32(id.m_Value); }
        void WriteAssetId(NetworkAssetId id);
        // None and the empty text both give 00 00; 32768 UTF-8 bytes or more raise.
        void WriteString(System::String* value);
        void WriteBytes(ByteArray* buffer, int32_t count);
        void WriteBytesAt(ByteArray* buffer, int32_t targetOffset, int32_t count);
        void WriteBytesAndSize(ByteArray* buffer, int32_t count);
        void WriteBytesFull(ByteArray* buffer);
        void WriteVector2(Vector2 value);
        void WriteVector3(Vector3 value);
        void WriteVector4(Vector4 value);
        void WriteColor(Color value);
        void WriteColor32(Color32 value);
        void WriteQuaternion(Quaternion value);
        void WriteRect(Rect value);
        void WritePlane(Plane value);
        void WriteRay(Ray value);
        // Row by row.
        void WriteMatrix4x4(Matrix4x4 value);
        // References travel as the object id of their NetworkIdentity; 0 stands for none.
        void WriteIdentity(NetworkIdentity* value);
        void WriteTransform(Transform* value);
        void WriteGameObject(GameObject* value);

    private:
        bool CheckBytesCount(ByteArray* buffer, int32_t count, const char* what);
    };

    struct NetworkReader : System::Object
    {
        ostrel::Ref<NetBuffer> m_Buffer;

        // Shared by all readers: 1024 bytes at first, doubled whenever a string needs more.
        static inline ostrel::Ref<ByteArray> s_StringReadBuffer;
        static const int32_t kInitialStringBufferSize = 1024;

        void _ctor();
        void _ctor(ByteArray* buffer);
        // Over the writer's whole array, stale bytes past its position included.
        void _ctor(NetworkWriter* writer);
        uint32_t get_Position() const { return m_Buffer->m_Pos; }
        int32_t get_Length() const { return m_Buffer->get_Capacity(); }
        void Rewind() { m_Buffer->Rewind(); }
        void Replace(ByteArray* buffer) { m_Buffer->Replace(buffer); }
        System::String* ToStringImpl() { return m_Buffer->ToStringImpl(); }
        System::String* ToString() { return ToStringImpl(); }

        uint8_t ReadByte() { return m_Buffer->ReadByte(); }
        int8_t ReadSByte() { return int8_t(m_Buffer->ReadByte()); }
        char16_t ReadChar() { return char16_t(m_Buffer->ReadByte()); }
        bool ReadBoolean() { return m_Buffer->ReadByte() == 1; }
        int16_t ReadInt16() { return int16_t(ReadUInt16()); }
        uint16_t ReadUInt16();
        int32_t ReadInt32() { return int32_t(ReadUInt32()); }
        uint32_t ReadUInt32();
        int64_t ReadInt64() { return int64_t(ReadUInt64()); }
        uint64_t ReadUInt64();
        float ReadSingle() { return FloatBits::ToSingle(ReadUInt32()); }
        double ReadDouble() { return FloatBits::ToDouble(ReadUInt64()); }
        // ArgumentException for invalid flags, after the 16 bytes were consumed.
        System::Decimal ReadDecimal();
        uint32_t ReadPackedUInt32();
        uint64_t ReadPackedUInt64();
        NetworkObjectId ReadObjectId() { return NetworkObjectId{ReadPackedUInt32()}; }
        NetworkSceneObjectId ReadSceneObjectId() { return NetworkSceneObjectId{ReadPackedUInt32()}; }
        NetworkAssetId ReadAssetId();
        System::String* ReadString();
        ByteArray* ReadBytes(int32_t count);
        // Never none: a count of 0 gives a new empty array.
        ByteArray* ReadBytesAndSize();
        Vector2 ReadVector2();
        Vector3 ReadVector3();
        Vector4 ReadVector4();
        Color ReadColor();
        Color32 ReadColor32();
        Quaternion ReadQuaternion();
        Rect ReadRect();
        Plane ReadPlane();
        Ray ReadRay();
        Matrix4x4 ReadMatrix4x4();
        NetworkIdentity* ReadIdentity();
        Transform* ReadTransform();
        GameObject* ReadGameObject();
    };
}
