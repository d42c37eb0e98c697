// Streamed byte reader over a memory range. A read past the end of the range fills zeros, marks
// the reader failed and reports the corrupt-file message once, so a truncated object ends up with
// default values.
#pragma once

#include <cstdint>
#include <cstring>

class CachedReader
{
public:
    CachedReader() : m_Data(nullptr), m_Minimum(0), m_Maximum(0), m_Position(0), m_OutOfBounds(false), m_PathName("") {}

    // Begins a read of [position, position + size) of the block.
    void InitRead(const void* data, size_t position, size_t size)
    {
        m_Data = static_cast<const uint8_t*>(data);
        m_Minimum = position;
        m_Maximum = position + size;
        m_Position = position;
        m_OutOfBounds = false;
    }

    // The name the corrupt-file message gives.
    void SetPathName(const char* path) { m_PathName = path ? path : ""; }
    const char* GetPathName() const { return m_PathName; }

    // Marks the data corrupt: later reads yield zeros; the message is logged once per reader.
    void ReportOutOfBounds();

    template<class T>
    void Read(T& value) { ReadBytes(&value, sizeof(T)); }

    void ReadBytes(void* destination, size_t size)
    {
        if (size == 0)
            return;
        if (m_OutOfBounds || size > m_Maximum - m_Position || m_Position > m_Maximum)
        {
            std::memset(destination, 0, size);
            ReportOutOfBounds();
            return;
        }
        std::memcpy(destination, m_Data + m_Position, size);
        m_Position += size;
    }

    void Skip(size_t n)
    {
        if (m_OutOfBounds || n > m_Maximum - m_Position)
        {
            m_Position = m_Maximum;
            ReportOutOfBounds();
            return;
        }
        m_Position += n;
    }

    void Align() { Skip(((m_Position + 3) & ~size_t(3)) - m_Position); }

    size_t GetPosition() const { return m_Position; }
    size_t GetRemaining() const { return m_Maximum - m_Position; }
    bool IsOutOfBounds() const { return m_OutOfBounds; }
    size_t End() const { return m_Position; }

private:
    const uint8_t* m_Data;
    size_t m_Minimum;
    size_t m_Maximum;
    size_t m_Position;
    bool m_OutOfBounds;
    const char* m_PathName;
};
