// Streamed byte writer over a growable memory block.
#pragma once

#include <cstdint>
#include <cstring>

#include "Runtime/Utilities/dynamic_array.h"

class CachedWriter
{
public:
    CachedWriter() : m_Data(nullptr), m_Position(0) {}

    void InitWrite(dynamic_array<uint8_t>& sink)
    {
        m_Data = &sink;
        m_Position = sink.size();
    }

    template<class T>
    void Write(const T& value) { WriteBytes(&value, sizeof(T)); }

    void WriteBytes(const void* source, size_t size)
    {
        if (size == 0)
            return;
        if (m_Position + size > m_Data->size())
            m_Data->resize_uninitialized(m_Position + size, true);  // capacity doubles
        std::memcpy(m_Data->data() + m_Position, source, size);
        m_Position += size;
    }

    void Align4()
    {
        static const uint8_t zeros[4] = {0, 0, 0, 0};
        WriteBytes(zeros, (4 - (m_Position & 3)) & 3);
    }

    size_t GetPosition() const { return m_Position; }
    void SetPosition(size_t position) { m_Position = position; }
    // Trims the storage to the written length.
    bool CompleteWriting()
    {
        if (!m_Data)
            return false;
        if (m_Data->size() > m_Position)
            m_Data->resize_uninitialized(m_Position);
        m_Data->shrink_to_fit();
        return true;
    }

private:
    dynamic_array<uint8_t>* m_Data;
    size_t m_Position;
};
