// Encoded image bytes to pixels and back: PNG and JPEG decoders reading through a reader function,
// and the PNG, JPEG, TGA and OpenEXR writers appending to a byte buffer. Rows are flipped between the
// files' top-down order and the textures' bottom-up order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/ImageReference.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace ImageConversion
{
    // read(context, destination, count) returns the number of bytes copied.
    typedef size_t (*ReadFunction)(void* context, void* destination, size_t count);

    struct MemoryReader
    {
        const uint8_t* data = nullptr;
        size_t remaining = 0;

        // Copies min(count, remaining) bytes and advances.
        static size_t Read(void* context, void* destination, size_t count);
    };

    // One per decoding call. Once failed, further operations do nothing.
    class ImageDecoder
    {
    public:
        virtual ~ImageDecoder() = default;
        // Stores the reader and reads the header; false when the header is not understood.
        bool Open(void* readerContext, ReadFunction read);
        virtual bool ReadHeader() = 0;
        // Decodes into pixels laid out in format (its accepted formats depend on the decoder).
        virtual bool Decode(uint8_t* pixels, int rowBytes, bool flipVertically, int32_t format) = 0;

        bool IsFailed() const { return m_Failed; }
        // Reads through the reader given to Open.
        size_t ReadInput(void* destination, size_t count)
        {
            return m_Read ? m_Read(m_ReaderContext, destination, count) : 0;
        }
        uint32_t GetWidth() const { return m_Width; }
        uint32_t GetHeight() const { return m_Height; }

    protected:
        void Fail()
        {
            m_Failed = true;
            m_Width = m_Height = 0;
        }

        bool m_Failed = false;
        uint32_t m_Width = 0, m_Height = 0;
        void* m_ReaderContext = nullptr;
        ReadFunction m_Read = nullptr;
    };

    // Decodes into formats 4 (RGBA32), 5 (ARGB32) and 14 (BGRA32).
    class PngDecoder : public ImageDecoder
    {
    public:
        ~PngDecoder() override;
        bool ReadHeader() override;
        bool Decode(uint8_t* pixels, int rowBytes, bool flipVertically, int32_t format) override;

    private:
        void Release();
        void* m_Png = nullptr;   // png_structp
        void* m_Info = nullptr;  // png_infop
    };

    struct JpegState;

    // Decodes into formats 3 (RGB24), 4, 5, 8 (BGR24) and 14.
    class JpegDecoder : public ImageDecoder
    {
    public:
        ~JpegDecoder() override;
        bool ReadHeader() override;
        bool Decode(uint8_t* pixels, int rowBytes, bool flipVertically, int32_t format) override;

    private:
        void Release();
        JpegState* m_State = nullptr;
    };

    // Appends n bytes; a full buffer grows to max(size + n, capacity * 3 / 2).
    void AppendBytes(dynamic_array<uint8_t>& buffer, const void* bytes, size_t count);

    // The writers take 8-bit images of 3 (R, G, B) or 4 (R, G, B, A) channels stored bottom row first
    // and append the file to out; false when nothing could be written.
    bool WritePng(const uint8_t* pixels, int width, int height, int rowBytes, int channels,
        dynamic_array<uint8_t>& out);
    bool WriteJpeg(const uint8_t* pixels, int width, int height, int rowBytes, int quality,
        dynamic_array<uint8_t>& out);
    bool WriteTga(const uint8_t* pixels, int width, int height, int rowBytes, int channels,
        dynamic_array<uint8_t>& out);
    // EXR flags: 0x1 32-bit floats (else halves); compression 0x2 ZIP, 0x4 RLE, 0x8 PIZ, the first set
    // bit winning, none uncompressed.
    enum ExrFlags : uint32_t
    {
        kExrFloat = 0x1,
        kExrCompressZip = 0x2,
        kExrCompressRle = 0x4,
        kExrCompressPiz = 0x8,
    };
    // The tinyexr compression type of the flags.
    int ExrCompressionOfFlags(uint32_t flags);
    // image: format 20 (RGBA float) or 23 (RGB float).
    bool WriteExr(const ImageReference& image, uint32_t flags, dynamic_array<uint8_t>& out);

    // The 8 x 8 RGB24 placeholder (a red question mark on white), bottom row first.
    const uint8_t* GetPlaceholderImage();

    // The format sets the encoders and the loader test.
    bool IsCompressedFormat(int32_t format);
    bool IsFloatingPointFormat(int32_t format);
    bool HasAlphaFormat(int32_t format);
}
