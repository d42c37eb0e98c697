// The reader: bounds-checked mirrors of the writer's encodings, and references resolved against the
// object tables.
#include <cstdio>
#include <cstring>

#include "Managed/LudexEngine.Networking/ClientScene.h"
#include "Managed/LudexEngine.Networking/LogFilter.h"
#include "Managed/LudexEngine.Networking/NetworkBuffer.h"
#include "Managed/LudexEngine.Networking/NetworkIdentity.h"
#include "Managed/LudexEngine.Networking/NetworkServer.h"
#include "Managed/LudexEngine.Networking/NetworkText.h"

namespace LudexEngine::Networking
{
    namespace
    {
        // The string buffer is static and so shared by all readers. Each constructor makes sure it
        // exists, and ReadString asks again before use, so whichever comes first creates it and
        // the later calls change nothing.
        void EnsureReaderStringBuffer()
        {
            if (NetworkReader::s_StringReadBuffer.Get() == nullptr)
                NetworkReader::s_StringReadBuffer = ByteArray::New(NetworkReader::kInitialStringBufferSize);
        }

        // An id that finds no object is logged at debug level only and is not raised as an error:
        // the read methods hand back null, and their callers have to expect it.
        void LogUnresolvedReference(const char* what, uint32_t id)
        {
            if (LogFilter::get_DebugOn())
                NetLogLine("%s netId:%u not found", what, id);
        }
    }

    void NetworkReader::_ctor()
    {
        m_Buffer = ostrel::New<NetBuffer>();
        EnsureReaderStringBuffer();
    }

    void NetworkReader::_ctor(ByteArray* buffer)
    {
        m_Buffer = ostrel::New<NetBuffer>(buffer);
        EnsureReaderStringBuffer();
    }

    void NetworkReader::_ctor(NetworkWriter* writer)
    {
        // The test has to come before AsArray, which is called through the writer in the very next
        // step.
        if (writer == nullptr)
            ostrel::ThrowNew("System", "ArgumentNullException", "NetworkReader: the writer is null");
        m_Buffer = ostrel::New<NetBuffer>(writer->AsArray());
        EnsureReaderStringBuffer();
    }

    // The low byte comes first: the bytes 0x34, 0x12 give 0x1234. The two ReadByte calls stand in
    // separate statements because C++ does not fix the order of calls within one expression.
    uint16_t NetworkReader::ReadUInt16()
    {
        uint16_t value = ReadByte();
        value = uint16_t(value | (uint16_t(ReadByte()) << 8));
        return value;
    }

    uint32_t NetworkReader::ReadUInt32()
    {
        uint32_t value = 0;
        // Byte i lands at bit 8 * i, lowest first. The cast to unsigned before the shift keeps a
        // top byte of 128 or more out of the sign bit of an int.
        for (int i = 0; i < 4; ++i)
            value |= uint32_t(ReadByte()) << (8 * i);
        return value;
    }

    uint64_t NetworkReader::ReadUInt64()
    {
        uint64_t value = 0;
        for (int i = 0; i < 8; ++i)
            value |= uint64_t(ReadByte()) << (8 * i);
        return value;
    }

    System::Decimal NetworkReader::ReadDecimal()
    {
        // The four parts are read into locals because the order in which call arguments are
        // evaluated is unspecified; read inside the call to _ctor they could come off the buffer
        // in another order.
        const int32_t lo = ReadInt32();
        const int32_t mid = ReadInt32();
        const int32_t hi = ReadInt32();
        const int32_t flags = ReadInt32();
        System::Decimal value;
        value._ctor(lo, mid, hi, flags);
        return value;
    }

    // The first byte holds small values outright and otherwise tells how many bytes follow. Up to
    // 240 it is the value itself. 241 to 248 take one more byte: 241, 0 is 240 and 248, 255 is
    // 2287. 249 takes two more, starting at 2288 and reaching 67823. 250 takes three bytes and 251
    // four, lowest first and without an offset.
    uint32_t NetworkReader::ReadPackedUInt32()
    {
        const uint32_t a0 = ReadByte();
        if (a0 < 241)
            return a0;
        const uint32_t a1 = ReadByte();
        if (a0 <= 248)
            return 240 + 256 * (a0 - 241) + a1;
        const uint32_t a2 = ReadByte();
        if (a0 == 249)
            return 2288 + 256 * a1 + a2;
        const uint32_t a3 = ReadByte();
        if (a0 == 250)
            return a1 + (a2 << 8) + (a3 << 16);
        // 252 to 255 come from the 64-bit form only; they read as 251 here.
        const uint32_t a4 = ReadByte();
        return a1 + (a2 << 8) + (a3 << 16) + (a4 << 24);
    }

    // The same ranges as ReadPackedUInt32 up to a first byte of 250, computed in 64 bits so that
    // the later shifts do not lose high bits.
    uint64_t NetworkReader::ReadPackedUInt64()
    {
        const uint64_t a0 = ReadByte();
        if (a0 < 241)
            return a0;
        const uint64_t a1 = ReadByte();
        if (a0 <= 248)
            return 240 + 256 * (a0 - 241) + a1;
        const uint64_t a2 = ReadByte();
        if (a0 == 249)
            return 2288 + 256 * a1 + a2;
        const uint64_t a3 = ReadByte();
        if (a0 == 250)
            return a1 + (a2 << 8) + (a3 << 16);
        // 251 to 255 take 4 to 8 little-endian bytes; three are read already.
        const int count = int(a0) - 247;
        // With a first byte of 251 the count is 4 and the loop reads one more byte; with 255 it is
        // 8 and the loop reads five, the last of them shifted by 56.
        uint64_t value = a1 + (a2 << 8) + (a3 << 16);
        for (int i = 3; i < count; ++i)
            value |= uint64_t(ReadByte()) << (8 * i);
        return value;
    }

    // Sixteen raw bytes in index order, with no length in front.
    NetworkAssetId NetworkReader::ReadAssetId()
    {
        NetworkAssetId id{0, 0};
        for (int i = 0; i < 16; ++i)
            id.SetByte(i, ReadByte());
        return id;
    }

    // The text is a 16-bit count of bytes, not characters, followed by that much UTF-8. A count of
    // 0 gives an empty string, never null.
    System::String* NetworkReader::ReadString()
    {
        const uint16_t count = ReadUInt16();
        if (count == 0)
            return ostrel::NewString("");
        // The limit is exclusive, and it is tested before the shared buffer grows or a byte of the
        // text is read, so it also bounds how large that buffer can become.
        if (count >= NetworkWriter::kMaxStringLength)
        {
            char text[96];
            std::snprintf(text, sizeof(text), "ReadString() too long: %u", unsigned(count));
            ostrel::ThrowNew("System", "IndexOutOfRangeException", text);
        }
        EnsureReaderStringBuffer();
        // Doubles until the text fits: from 1024 bytes, a count of 3000 would go through 2048 to
        // 4096. The old contents are not copied, since each call fills the buffer afresh, and the
        // larger buffer stays for later strings.
        while (s_StringReadBuffer->Length() < count)
            s_StringReadBuffer = ByteArray::New(intptr_t(s_StringReadBuffer->Length() * 2));
        m_Buffer->ReadBytes(s_StringReadBuffer, count);
        // The count must be passed on: bytes past it may be left over from an earlier, longer
        // string.
        return NetDecodeUtf8(s_StringReadBuffer->Data(), count);
    }

    ByteArray* NetworkReader::ReadBytes(int32_t count)
    {
        // Negative counts are refused first because the count is cast to unsigned below, where -1
        // would become 4294967295.
        if (count < 0)
        {
            char text[96];
            std::snprintf(text, sizeof(text), "NetworkReader ReadBytes %d", count);
            ostrel::ThrowNew("System", "IndexOutOfRangeException", text);
        }
        // The sum is taken in 64 bits so it cannot wrap around. Testing here, ahead of the
        // allocation, means that a count beyond the buffer is caught before an array of that size
        // is asked for.
        if (uint64_t(m_Buffer->m_Pos) + uint32_t(count) > uint64_t(m_Buffer->get_Capacity()))
        {
            char what[64];
            std::snprintf(what, sizeof(what), "ReadBytes out of range: (%d)", count);
            m_Buffer->RaiseOutOfRange(what);
        }
        ByteArray* bytes = ByteArray::New(count);
        m_Buffer->ReadBytes(bytes, uint32_t(count));
        return bytes;
    }

    // The 16-bit length limits the result to 65535 bytes. A length of 0 gives an empty array, so
    // callers need no null test.
    ByteArray* NetworkReader::ReadBytesAndSize()
    {
        const uint16_t count = ReadUInt16();
        if (count == 0)
            return ByteArray::New(0);
        return ReadBytes(count);
    }

    Vector2 NetworkReader::ReadVector2()
    {
        const float x = ReadSingle();
        const float y = ReadSingle();
        return Vector2{x, y};
    }
    Vector3 NetworkReader::ReadVector3()
    {
        const float x = ReadSingle();
        const float y = ReadSingle();
        const float z = ReadSingle();
        return Vector3{x, y, z};
    }
    Vector4 NetworkReader::ReadVector4()
    {
        const float x = ReadSingle();
        const float y = ReadSingle();
        const float z = ReadSingle();
        const float w = ReadSingle();
        return Vector4{x, y, z, w};
    }
    Color NetworkReader::ReadColor()
    {
        const Vector4 v = ReadVector4();
        return Color{v.x, v.y, v.z, v.w};
    }
    // One byte per channel, where ReadColor takes a whole float for each.
    Color32 NetworkReader::ReadColor32()
    {
        const uint8_t r = ReadByte();
        const uint8_t g = ReadByte();
        const uint8_t b = ReadByte();
        const uint8_t a = ReadByte();
        return Color32{r, g, b, a};
    }
    Quaternion NetworkReader::ReadQuaternion()
    {
        const Vector4 v = ReadVector4();
        return Quaternion{v.x, v.y, v.z, v.w};
    }
    Rect NetworkReader::ReadRect()
    {
        const Vector4 v = ReadVector4();
        Rect rect;
        rect._ctor(v.x, v.y, v.z, v.w);
        return rect;
    }
    Plane NetworkReader::ReadPlane()
    {
        const Vector3 normal = ReadVector3();
        const float distance = ReadSingle();
        Plane plane;
        plane._ctor(normal, distance);
        return plane;
    }
    Ray NetworkReader::ReadRay()
    {
        const Vector3 origin = ReadVector3();
        const Vector3 direction = ReadVector3();
        Ray ray;
        ray._ctor(origin, direction);
        return ray;
    }
    Matrix4x4 NetworkReader::ReadMatrix4x4()
    {
        // The floats arrive row by row but are stored column by column: the second one read, row 0
        // and column 1, goes to elements[4]. The copy below relies on the matrix being laid out as
        // sixteen floats in that column order.
        float elements[16];
        for (int32_t row = 0; row < 4; ++row)
            for (int32_t column = 0; column < 4; ++column)
                elements[row + 4 * column] = ReadSingle();
        Matrix4x4 matrix;
        std::memcpy(&matrix, elements, sizeof(elements));
        return matrix;
    }

    // The id is consumed before anything is looked up, so an empty or unknown id still leaves the
    // reader at the next value. An empty id means no object and gives null without a log line; an
    // unknown one is logged.
    GameObject* NetworkReader::ReadGameObject()
    {
        const NetworkObjectId id = ReadObjectId();
        if (id.get_IsEmpty())
            return nullptr;
        // While a server is active its table is the one consulted, even if a client runs in the
        // same process.
        GameObject* found = NetworkServer::get_IsActive()
            ? NetworkServer::FindServerObject(id)
            : ClientScene::FindClientObject(id);
        if (!LudexEngine::Object::op_Implicit(found))
        {
            LogUnresolvedReference("ReadGameObject", id.m_Value);
            return nullptr;
        }
        return found;
    }

    // The same lookup as ReadGameObject, after which the component is taken from the object found.
    NetworkIdentity* NetworkReader::ReadIdentity()
    {
        const NetworkObjectId id = ReadObjectId();
        if (id.get_IsEmpty())
            return nullptr;
        GameObject* found = NetworkServer::get_IsActive()
            ? NetworkServer::FindServerObject(id)
            : ClientScene::FindClientObject(id);
        if (!LudexEngine::Object::op_Implicit(found))
        {
            LogUnresolvedReference("ReadIdentity", id.m_Value);
            return nullptr;
        }
        return found->GetComponent<NetworkIdentity>();
    }

    Transform* NetworkReader::ReadTransform()
    {
        const NetworkObjectId id = ReadObjectId();
        if (id.get_IsEmpty())
            return nullptr;
        GameObject* found = ClientScene::FindClientObject(id);
        if (!LudexEngine::Object::op_Implicit(found))
        {
            LogUnresolvedReference("ReadTransform", id.m_Value);
            return nullptr;
        }
        return found->get_transform();
    }
}

// Members are listed here by name and constructors by signature, so renaming a member or changing
// a constructor's parameters means changing this list as well.
OSTREL_CLASS(LudexEngine::Networking::NetworkReader, System::Object)
{
    OSTREL_FIELD(m_Buffer, Private)
    OSTREL_FIELD(s_StringReadBuffer, Private)
    OSTREL_CTOR(void())
    OSTREL_CTOR(void(LudexEngine::Networking::ByteArray*))
    OSTREL_CTOR(void(LudexEngine::Networking::NetworkWriter*))
    OSTREL_METHODS(get_Position, get_Length, Rewind, Replace, ReadByte, ReadSByte, ReadChar, ReadBoolean, ReadInt16,
        ReadUInt16, ReadInt32, ReadUInt32, ReadInt64, ReadUInt64, ReadSingle, ReadDouble, ReadDecimal, ReadPackedUInt32,
        ReadPackedUInt64, ReadObjectId, ReadSceneObjectId, ReadAssetId, ReadString, ReadBytes, ReadBytesAndSize)
    OSTREL_METHODS(ReadVector2, ReadVector3, ReadVector4, ReadColor, ReadColor32, ReadQuaternion, ReadRect, ReadPlane,
        ReadRay, ReadMatrix4x4, ReadIdentity, ReadTransform, ReadGameObject)
    OSTREL_OVERRIDE(ToString)
}
