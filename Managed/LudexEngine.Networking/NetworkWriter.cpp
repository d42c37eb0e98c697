// The buffer's growth and bounds, and the writer's encodings.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Managed/LudexEngine.Networking/LogFilter.h"
#include "Managed/LudexEngine.Networking/NetworkBuffer.h"
#include "Managed/LudexEngine.Networking/NetworkIdentity.h"
#include "Managed/LudexEngine.Networking/NetworkMessages.h"
#include "Managed/LudexEngine.Networking/NetworkText.h"

namespace LudexEngine::Networking
{
    // Turns values into bytes in a growable array, ready to send. NetworkWriter encodes numbers,
    // strings, byte arrays, engine values and object references, and appends them through its
    // NetBuffer, which keeps the position and the bounds. A message starts with BeginMessage,
    // which leaves two bytes for the size, goes on through the value writers, and needs
    // PatchMessageSize at the end to fill those bytes in. NetBuffer has a single position, which
    // both its reads and its appends advance. Appends call EnsureSpace first, and that may swap
    // the array for a larger one. All writers share one static scratch array for encoding strings.
    void NetBuffer::_ctor()
    {
        m_Buffer = ByteArray::New(kInitialSize);
        m_Pos = 0;
    }

    // Wraps the given array without copying it. Writes land in the caller's array until
    // EnsureSpace has to replace it; after that the caller's array gets no more of them.
    void NetBuffer::_ctor(ByteArray* buffer)
    {
        if (buffer == nullptr)
            ostrel::ThrowNew("System", "ArgumentNullException", "NetBuffer: the byte array is null");
        m_Buffer = buffer;
        m_Pos = 0;
    }

    void NetBuffer::RaiseOutOfRange(const char* what)
    {
        char text[256];
        std::snprintf(text, sizeof(text), "%s NetBuffer sz:%d pos:%u", what, get_Capacity(), m_Pos);
        ostrel::ThrowNew("System", "IndexOutOfRangeException", text);
    }

    uint8_t NetBuffer::ReadByte()
    {
        if (m_Pos >= uint32_t(get_Capacity()))
            RaiseOutOfRange("ReadByte out of range:");
        return m_Buffer->Data()[m_Pos++];
    }

    void NetBuffer::ReadBytes(ByteArray* destination, uint32_t count)
    {
        // The sum is taken in 64 bits: at position 10 a count of 4294967295 would wrap to 9 in 32
        // bits and pass the check.
        if (uint64_t(m_Pos) + count > uint64_t(get_Capacity()))
        {
            char what[64];
            std::snprintf(what, sizeof(what), "ReadBytes out of range: (%u)", count);
            RaiseOutOfRange(what);
        }
        if (destination == nullptr || uint64_t(destination->Length()) < count)
            ostrel::ThrowNew("System", "ArgumentException", "ReadBytes: the destination is too small");
        std::memcpy(destination->Data(), m_Buffer->Data() + m_Pos, count);
        m_Pos += count;
    }

    void NetBuffer::WriteByte(uint8_t value)
    {
        EnsureSpace(1);
        m_Buffer->Data()[m_Pos++] = value;
    }

    void NetBuffer::WriteByte2(uint8_t b0, uint8_t b1)
    {
        EnsureSpace(2);
        // The pointer is taken after EnsureSpace, since growth replaces the array and a pointer
        // taken earlier would address the old one.
        uint8_t* at = m_Buffer->Data() + m_Pos;
        at[0] = b0;
        at[1] = b1;
        m_Pos += 2;
    }

    void NetBuffer::WriteByte4(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3)
    {
        EnsureSpace(4);
        uint8_t* at = m_Buffer->Data() + m_Pos;
        at[0] = b0;
        at[1] = b1;
        at[2] = b2;
        at[3] = b3;
        m_Pos += 4;
    }

    void NetBuffer::WriteByte8(const uint8_t* bytes)
    {
        EnsureSpace(8);
        std::memcpy(m_Buffer->Data() + m_Pos, bytes, 8);
        m_Pos += 8;
    }

    void NetBuffer::WriteBytes(ByteArray* source, uint16_t count)
    {
        EnsureSpace(count);
        // With a count of 0 the source is not touched, so it may be null. Otherwise it must hold
        // at least count bytes, which the NetworkWriter methods below see to before they call.
        if (count != 0)
            std::memcpy(m_Buffer->Data() + m_Pos, source->Data(), count);
        m_Pos += count;
    }

    // Copies to a fixed offset instead of the current position. The position only moves forward:
    // at position 20, writing 4 bytes at offset 6 leaves it at 20, while 4 bytes at offset 18 move
    // it to 22.
    void NetBuffer::WriteBytesAt(ByteArray* source, uint16_t targetOffset, uint16_t count)
    {
        const uint32_t end = uint32_t(targetOffset) + count;
        EnsureSpace(end);
        if (count != 0)
            std::memcpy(m_Buffer->Data() + targetOffset, source->Data(), count);
        if (end > m_Pos)
            m_Pos = end;
    }

    // Makes room for count bytes after the position by moving the content to an array about one
    // and a half times as large, in several steps if needed. Callers must fetch Data() again
    // afterwards.
    void NetBuffer::EnsureSpace(uint32_t count)
    {
        const uint64_t needed = uint64_t(m_Pos) + count;
        const int64_t capacity = m_Buffer->Length();
        // The comparison is strict, so an array that would be filled exactly is grown too:
        // capacity 10, position 8 and count 2 give needed 10, and the array grows to 15.
        if (needed < uint64_t(capacity))
            return;
        // An empty caller's array grows as one of a byte would: half of nothing would never grow.
        float grown = std::ceil(float(std::max<int64_t>(capacity, 1)) * 1.5f);
        // Repeats the step until the request fits: capacity 4 and needed 20 go through 6, 9 and 14
        // to 21.
        while (needed >= uint64_t(grown))
        {
            grown = std::ceil(grown * 1.5f);
            if (grown > float(kBufferSizeWarning))
                NetLogWarning("NetworkBuffer size is %.0f bytes!", double(grown));
        }
        ByteArray* larger = ByteArray::New(intptr_t(grown));
        std::memcpy(larger->Data(), m_Buffer->Data(), size_t(capacity));
        m_Buffer = larger;
    }

    // Writes the body size, lowest byte first, into the two bytes that BeginMessage left at the
    // start. The header is 4 bytes, size and type, and is not counted: at position 304 the size is
    // 300, stored as 0x2C, 0x01. The position must be at least 4.
    void NetBuffer::PatchMessageSize()
    {
        const uint16_t size = uint16_t((m_Pos - 4) & 0xFFFFu);
        uint8_t* data = m_Buffer->Data();
        data[0] = uint8_t(size & 0xFF);
        data[1] = uint8_t(size >> 8);
    }

    void NetBuffer::Replace(ByteArray* buffer)
    {
        if (buffer == nullptr)
            ostrel::ThrowNew("System", "ArgumentNullException", "NetBuffer: the byte array is null");
        m_Buffer = buffer;
        m_Pos = 0;
    }

    System::String* NetBuffer::ToStringImpl()
    {
        char text[64];
        std::snprintf(text, sizeof(text), "NetBuf sz:%d pos:%u", get_Capacity(), m_Pos);
        return ostrel::NewString(text);
    }

    // Reinterprets the bits instead of converting the number: 0x3F800000 becomes 1.0f. Copying
    // with memcpy keeps this defined in C++, where reading through a cast pointer would break the
    // aliasing rules.
    float FloatBits::ToSingle(uint32_t bits)
    {
        float value;
        std::memcpy(&value, &bits, sizeof(value));
        return value;
    }
    double FloatBits::ToDouble(uint64_t bits)
    {
        double value;
        std::memcpy(&value, &bits, sizeof(value));
        return value;
    }
    uint32_t FloatBits::FromSingle(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        return bits;
    }
    uint64_t FloatBits::FromDouble(double value)
    {
        uint64_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        return bits;
    }

    void NetworkWriter::_ctor()
    {
        m_Buffer = ostrel::New<NetBuffer>();
        // The scratch array for strings is made by the first writer and then shared by all of
        // them. Both constructors check for it, so WriteString can use it without a test.
        if (s_StringWriteBuffer.Get() == nullptr)
            s_StringWriteBuffer = ByteArray::New(kMaxStringLength);
    }

    void NetworkWriter::_ctor(ByteArray* buffer)
    {
        m_Buffer = ostrel::New<NetBuffer>(buffer);
        if (s_StringWriteBuffer.Get() == nullptr)
            s_StringWriteBuffer = ByteArray::New(kMaxStringLength);
    }

    ByteArray* NetworkWriter::ToArray()
    {
        ByteArray* copy = ByteArray::New(intptr_t(m_Buffer->m_Pos));
        if (m_Buffer->m_Pos != 0)
            std::memcpy(copy->Data(), m_Buffer->m_Buffer->Data(), m_Buffer->m_Pos);
        return copy;
    }

    void NetworkWriter::BeginMessage(int16_t messageType)
    {
        Rewind();
        // Holds the place of the size, which PatchMessageSize writes to indexes 0 and 1 once the
        // length is known. The rewind before it matters, as the message has to start at index 0.
        m_Buffer->WriteByte2(0, 0);
        WriteInt16(messageType);
    }

    void NetworkWriter::WriteUInt32(uint32_t value)
    {
        m_Buffer->WriteByte4(uint8_t(value & 0xFF), uint8_t((value >> 8) & 0xFF), uint8_t((value >> 16) & 0xFF),
            uint8_t(value >> 24));
    }

    void NetworkWriter::WriteUInt64(uint64_t value)
    {
        uint8_t bytes[8];
        for (int i = 0; i < 8; ++i)
            bytes[i] = uint8_t((value >> (8 * i)) & 0xFF);
        m_Buffer->WriteByte8(bytes);
    }

    void NetworkWriter::WriteDecimal(System::Decimal value)
    {
        WriteInt32(value.lo);
        WriteInt32(value.mid);
        WriteInt32(value.hi);
        WriteInt32(value.flags);
    }

    // Writes 1 to 5 bytes, fewer for smaller values. The first byte tells the form: up to 240 it
    // is the value itself, 241 to 248 start two bytes, 249 three, 250 four and 251 five. A reader
    // has to use the same ranges and offsets.
    void NetworkWriter::WritePackedUInt32(uint32_t value)
    {
        if (value <= 240)
            WriteByte(uint8_t(value));
        else if (value <= 2287)
        {
            // The first byte carries the upper part of value - 240. For 1000 that is 760: 760 /
            // 256 + 241 = 243 and 760 % 256 = 248. The largest, 2287, gives 248 and 255.
            WriteByte(uint8_t((value - 240) / 256 + 241));
            WriteByte(uint8_t((value - 240) % 256));
        }
        else if (value <= 67823)
        {
            // Subtracting 2288, the first value of this range, makes two bytes enough: 67823 -
            // 2288 = 65535, sent as 255, 255.
            WriteByte(249);
            WriteByte(uint8_t((value - 2288) / 256));
            WriteByte(uint8_t((value - 2288) % 256));
        }
        else if (value <= 16777215)
        {
            WriteByte(250);
            WriteByte(uint8_t(value & 0xFF));
            WriteByte(uint8_t((value >> 8) & 0xFF));
            WriteByte(uint8_t((value >> 16) & 0xFF));
        }
        else
        {
            WriteByte(251);
            WriteByte(uint8_t(value & 0xFF));
            WriteByte(uint8_t((value >> 8) & 0xFF));
            WriteByte(uint8_t((value >> 16) & 0xFF));
            WriteByte(uint8_t(value >> 24));
        }
    }

    void NetworkWriter::WritePackedUInt64(uint64_t value)
    {
        if (value <= 0xFFFFFFFFull)
        {
            WritePackedUInt32(uint32_t(value));
            return;
        }
        // 252 to 255 introduce 5 to 8 little-endian bytes, the fewest that hold the value.
        int count = 5;
        // Starts at 5 because smaller values have already left. For 2^40, shifting by 40 leaves 1
        // and by 48 leaves 0, so count is 6 and the first byte 253. The test count < 8 also keeps
        // the shift below 64 bits, where C++ leaves it undefined.
        while (count < 8 && (value >> (8 * count)) != 0)
            ++count;
        WriteByte(uint8_t(247 + count));
        for (int i = 0; i < count; ++i)
            WriteByte(uint8_t((value >> (8 * i)) & 0xFF));
    }

    void NetworkWriter::WriteAssetId(NetworkAssetId id)
    {
        for (int i = 0; i < 16; ++i)
            WriteByte(id.GetByte(i));
    }

    void NetworkWriter::WriteString(System::String* value)
    {
        // Null and empty strings both become a zero length, so a reader cannot tell them apart.
        if (value == nullptr || value->length == 0)
        {
            m_Buffer->WriteByte2(0, 0);
            return;
        }
        const int64_t count = NetUtf8ByteCount(value);
        // The limit applies to encoded bytes, while the error text gives the string's own length.
        // A string that passes also fits the scratch array, which has kMaxStringLength bytes.
        if (count >= kMaxStringLength)
        {
            char text[128];
            std::snprintf(text, sizeof(text), "Serialize(string) too long: %d", value->length);
            ostrel::ThrowNew("System", "IndexOutOfRangeException", text);
        }
        WriteUInt16(uint16_t(count));
        // Nothing else may use the scratch array between the encoding and the copy, since every
        // writer encodes into the same one.
        NetEncodeUtf8(value, s_StringWriteBuffer->Data());
        m_Buffer->WriteBytes(s_StringWriteBuffer, uint16_t(count));
    }

    // Tells whether count bytes can be taken from the buffer, and logs an error if not. The
    // callers cast count to 16 bits only after it has passed.
    bool NetworkWriter::CheckBytesCount(ByteArray* buffer, int32_t count, const char* what)
    {
        if (count >= kMaxBytesCount)
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("NetworkWriter %s: buffer is too large (%d) bytes. The maximum buffer size is 64K bytes.",
                    what, count);
            return false;
        }
        if (count < 0 || buffer == nullptr || int64_t(count) > buffer->Length())
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("NetworkWriter %s: the count %d lies outside the array", what, count);
            return false;
        }
        return true;
    }

    void NetworkWriter::WriteBytes(ByteArray* buffer, int32_t count)
    {
        if (CheckBytesCount(buffer, count, "WriteBytes"))
            m_Buffer->WriteBytes(buffer, uint16_t(count));
    }

    void NetworkWriter::WriteBytesAt(ByteArray* buffer, int32_t targetOffset, int32_t count)
    {
        if (!CheckBytesCount(buffer, count, "WriteBytesAt"))
            return;
        if (targetOffset < 0 || int64_t(targetOffset) + count >= kMaxBytesCount)
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("NetworkWriter WriteBytesAt: offset %d and count %d pass the 64K bytes maximum",
                    targetOffset, count);
            return;
        }
        m_Buffer->WriteBytesAt(buffer, uint16_t(targetOffset), uint16_t(count));
    }

    void NetworkWriter::WriteBytesAndSize(ByteArray* buffer, int32_t count)
    {
        // Null and a zero count are valid here and send a zero size, where WriteBytes refuses a
        // null array.
        if (buffer == nullptr || count == 0)
        {
            WriteUInt16(0);
            return;
        }
        if (!CheckBytesCount(buffer, count, "WriteBytesAndSize"))
            return;
        WriteUInt16(uint16_t(count));
        m_Buffer->WriteBytes(buffer, uint16_t(count));
    }

    void NetworkWriter::WriteBytesFull(ByteArray* buffer)
    {
        if (buffer == nullptr)
        {
            WriteUInt16(0);
            return;
        }
        const int64_t length = buffer->Length();
        if (length >= kMaxBytesCount)
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("NetworkWriter WriteBytesFull: buffer is too large (%lld) bytes. The maximum buffer size "
                            "is 64K bytes.",
                    static_cast<long long>(length));
            return;
        }
        WriteUInt16(uint16_t(length));
        m_Buffer->WriteBytes(buffer, uint16_t(length));
    }

    void NetworkWriter::WriteVector2(Vector2 value)
    {
        WriteSingle(value.x);
        WriteSingle(value.y);
    }
    void NetworkWriter::WriteVector3(Vector3 value)
    {
        WriteSingle(value.x);
        WriteSingle(value.y);
        WriteSingle(value.z);
    }
    void NetworkWriter::WriteVector4(Vector4 value)
    {
        WriteSingle(value.x);
        WriteSingle(value.y);
        WriteSingle(value.z);
        WriteSingle(value.w);
    }
    void NetworkWriter::WriteColor(Color value)
    {
        WriteSingle(value.r);
        WriteSingle(value.g);
        WriteSingle(value.b);
        WriteSingle(value.a);
    }
    void NetworkWriter::WriteColor32(Color32 value)
    {
        WriteByte(value.r);
        WriteByte(value.g);
        WriteByte(value.b);
        WriteByte(value.a);
    }
    void NetworkWriter::WriteQuaternion(Quaternion value)
    {
        WriteSingle(value.x);
        WriteSingle(value.y);
        WriteSingle(value.z);
        WriteSingle(value.w);
    }
    void NetworkWriter::WriteRect(Rect value)
    {
        WriteSingle(value.get_xMin());
        WriteSingle(value.get_yMin());
        WriteSingle(value.get_width());
        WriteSingle(value.get_height());
    }
    void NetworkWriter::WritePlane(Plane value)
    {
        WriteVector3(value.get_normal());
        WriteSingle(value.get_distance());
    }
    void NetworkWriter::WriteRay(Ray value)
    {
        WriteVector3(value.get_origin());
        WriteVector3(value.get_direction());
    }
    void NetworkWriter::WriteMatrix4x4(Matrix4x4 value)
    {
        // Sends row by row, while the index row + 4 * column steps through the elements as 0, 4,
        // 8, 12, 1, 5 and so on. A reader has to place them in that order.
        for (int32_t row = 0; row < 4; ++row)
            for (int32_t column = 0; column < 4; ++column)
                WriteSingle(value.Element(row + 4 * column));
    }

    void NetworkWriter::WriteIdentity(NetworkIdentity* value)
    {
        // No identity is sent as a single 0, which is also the packed form of id 0.
        if (!LudexEngine::Object::op_Implicit(value))
        {
            WriteByte(0);
            return;
        }
        WritePackedUInt32(value->get_ObjectId().m_Value);
    }

    void NetworkWriter::WriteTransform(Transform* value)
    {
        if (!LudexEngine::Object::op_Implicit(value) || !LudexEngine::Object::op_Implicit(value->get_gameObject()))
        {
            WriteByte(0);
            return;
        }
        NetworkIdentity* identity = value->get_gameObject()->GetComponent<NetworkIdentity>();
        if (LudexEngine::Object::op_Implicit(identity))
        {
            WritePackedUInt32(identity->get_ObjectId().m_Value);
            return;
        }
        if (LogFilter::get_WarningOn())
            NetLogWarning("NetworkWriter %s has no NetworkIdentity", NetTextOf(value->get_name()).c_str());
        // The 0 is written whether or not the warning is logged, so the reader always finds an id
        // here.
        WriteByte(0);
    }

    void NetworkWriter::WriteGameObject(GameObject* value)
    {
        if (!LudexEngine::Object::op_Implicit(value))
        {
            WriteByte(0);
            return;
        }
        NetworkIdentity* identity = value->GetComponent<NetworkIdentity>();
        if (LudexEngine::Object::op_Implicit(identity))
        {
            WritePackedUInt32(identity->get_ObjectId().m_Value);
            return;
        }
        if (LogFilter::get_WarningOn())
            NetLogWarning("NetworkWriter %s has no NetworkIdentity", NetTextOf(value->get_name()).c_str());
        WriteByte(0);
    }
}

OSTREL_CLASS(LudexEngine::Networking::NetBuffer, System::Object)
{
    OSTREL_FIELD(m_Buffer, Private)
    OSTREL_FIELD(m_Pos, Private)
    OSTREL_CTOR(void())
    OSTREL_CTOR(void(LudexEngine::Networking::ByteArray*))
    OSTREL_METHODS(get_Position, get_Capacity, ReadByte, ReadBytes, WriteByte, WriteBytes, WriteBytesAt, EnsureSpace,
        PatchMessageSize, Rewind, Replace)
    OSTREL_OVERRIDE(ToString)
}

// Lists only the two conversions from bits; the two to bits are called from C++.
OSTREL_CLASS(LudexEngine::Networking::FloatBits, System::Object)
{
    OSTREL_METHODS(ToSingle, ToDouble)
}

OSTREL_CLASS(LudexEngine::Networking::NetworkWriter, System::Object)
{
    OSTREL_FIELD(m_Buffer, Private)
    OSTREL_FIELD(s_StringWriteBuffer, Private)
    OSTREL_CTOR(void())
    OSTREL_CTOR(void(LudexEngine::Networking::ByteArray*))
    OSTREL_METHODS(get_Position, ToArray, AsArray, Rewind, BeginMessage, EndMessage, WriteMessage, WriteByte,
        WriteSByte, WriteChar, WriteBoolean, WriteInt16, WriteUInt16, WriteInt32, WriteUInt32, WriteInt64, WriteUInt64,
        WriteSingle, WriteDouble, WriteDecimal, WritePackedUInt32, WritePackedUInt64, WriteObjectId, WriteSceneObjectId)
    OSTREL_METHODS(WriteAssetId, WriteString, WriteBytes, WriteBytesAt, WriteBytesAndSize, WriteBytesFull, WriteVector2,
        WriteVector3, WriteVector4, WriteColor, WriteColor32, WriteQuaternion, WriteRect, WritePlane, WriteRay,
        WriteMatrix4x4, WriteIdentity, WriteTransform, WriteGameObject)
}
