// Reading the XR fuzz targets' inputs: bytes, little-endian words, short texts and blocks, zero
// past the end; and the check that traps when a result breaks its own rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class XRFuzzReader
{
public:
    XRFuzzReader(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
    bool AtEnd() const { return m_Offset >= m_Size; }
    uint8_t Byte() { return m_Offset < m_Size ? m_Data[m_Offset++] : 0; }
    uint32_t Word()
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= uint32_t(Byte()) << (8 * i);
        return value;
    }
    // A length byte and that many bytes (NUL-terminated for the callee; may hold NULs and be long).
    std::string Text()
    {
        const size_t length = Byte() * 2u;
        std::string text;
        for (size_t i = 0; i < length && !AtEnd(); ++i)
            text.push_back(char(Byte()));
        return text;
    }
    void Bytes(void* out, size_t size)
    {
        auto* bytes = static_cast<uint8_t*>(out);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = Byte();
    }
    const uint8_t* Block(size_t size)
    {
        static uint8_t s_Block[256];
        for (size_t i = 0; i < size && i < sizeof(s_Block); ++i)
            s_Block[i] = Byte();
        return s_Block;
    }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Offset = 0;
};

// Traps when a result breaks its own rules.
inline void XRFuzzCheck(bool condition)
{
    if (!condition)
        __builtin_trap();
}
