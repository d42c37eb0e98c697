/*
 * Decodes PNG and JPEG through libpng and libjpeg, and writes PNG, JPEG, TGA and EXR into a
 * growing byte array. Open stores the read callback and parses the header, which sets width and
 * height; Decode then pulls the remaining input through the same callback and frees the library
 * state, so a decoder serves one image. Both libraries report errors by longjmp, so the calls that
 * can fail sit in small helpers that arm setjmp, while their callers own the memory and free it
 * afterwards. The writers take the bottom row of the picture first in memory.
 */
#include "Modules/ImageConversion/ImageConversionCore.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <png.h>
// jpeglib.h needs the standard types of <cstdio> first.
#include <jpeglib.h>
#include <tinyexr.h>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Logging/LogAssert.h"

namespace ImageConversion
{
    // ---- reading ------------------------------------------------------------------------------

    size_t MemoryReader::Read(void* context, void* destination, size_t count)
    {
        // A request past the end is cut to what remains: with 3 bytes left, a read of 8 copies 3
        // and returns 3, and the next read returns 0. Callers recognise the end by the short
        // count.
        MemoryReader* reader = static_cast<MemoryReader*>(context);
        const size_t n = std::min(count, reader->remaining);
        // Empty input may come with a null pointer, which memcpy does not accept even for a count
        // of zero.
        if (n != 0)
            std::memcpy(destination, reader->data, n);
        reader->data += n;
        reader->remaining -= n;
        return n;
    }

    bool ImageDecoder::Open(void* readerContext, ReadFunction read)
    {
        if (m_Failed)
            return false;
        // Only the pointer is kept, and Decode reads through it later, so the reader must outlive
        // the decode and not just this call.
        m_ReaderContext = readerContext;
        m_Read = read;
        return ReadHeader();
    }

    // ---- PNG ----------------------------------------------------------------------------------

    namespace
    {
        void PngErrorExit(png_structp png, png_const_charp)
        {
            // libpng does not allow an error handler to return. The jump goes to the setjmp last
            // armed on this struct, so that frame must still be running.
            png_longjmp(png, 1);
        }

        void PngQuietWarning(png_structp, png_const_charp) {}
    }

    namespace
    {
        // The library reads through this; a short read is the library error "Read Error".
        void PngReadData(png_structp png, png_bytep destination, size_t count)
        {
            // The callback cannot report a count to libpng, so a short read has to become an error
            // or the library would parse bytes that were never filled.
            if (static_cast<ImageDecoder*>(png_get_io_ptr(png))->ReadInput(destination, count) < count)
                png_error(png, "Read Error");
        }
    }

    PngDecoder::~PngDecoder()
    {
        // Covers a decoder that was opened but never decoded. After Decode there is nothing left
        // to free.
        Release();
    }

    void PngDecoder::Release()
    {
        if (m_Png == nullptr)
            return;
        png_structp png = static_cast<png_structp>(m_Png);
        png_infop info = static_cast<png_infop>(m_Info);
        // The info struct is null when its creation failed after the png struct was made; the png
        // struct is then destroyed alone.
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        m_Png = nullptr;
        m_Info = nullptr;
    }

    namespace
    {
        // Kept free of objects with destructors: the library's errors jump back into it.
        bool PngReadInfo(png_structp png, png_infop info, png_uint_32* width, png_uint_32* height)
        {
            // An error inside png_read_info, a short read included, comes back here as a second
            // return from setjmp.
            if (setjmp(png_jmpbuf(png)))
                return false;
            png_read_info(png, info);
            *width = png_get_image_width(png, info);
            *height = png_get_image_height(png, info);
            return true;
        }

        // Sets up transformations that bring the file's colour types to four 8-bit channels, then
        // reads all rows into the caller's pixels. The rows array must have height entries and
        // stays owned by the caller, who can free it even after an error jumps out midway. On
        // false the pixels may be partly written.
        bool PngReadImage(png_structp png, png_infop info, uint8_t* pixels, int rowBytes, bool flip, int32_t format,
            uint32_t height, png_bytep* rows)
        {
            // Armed again because the jump target set in PngReadInfo ended with that function's
            // frame.
            if (setjmp(png_jmpbuf(png)))
                return false;
            const int colorType = png_get_color_type(png, info);
            const int bitDepth = png_get_bit_depth(png, info);
            // Covers only an alpha channel of the colour type itself. Transparency from a tRNS
            // chunk is handled further down.
            const bool hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0;
            switch (format)
            {
                case kTexFormatBGRA32:
                    png_set_bgr(png);
                    if (!hasAlpha)
                        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
                    break;
                case kTexFormatARGB32:
                    if (!hasAlpha)
                        png_set_add_alpha(png, 0xFF, PNG_FILLER_BEFORE);
                    // A file with alpha delivers R, G, B, A; the swap turns that into A, R, G, B.
                    png_set_swap_alpha(png);
                    break;
                case kTexFormatRGBA32:
                    if (!hasAlpha)
                        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
                    break;
                // A layout without transformations here, such as RGB24, fails before a pixel is
                // read.
                default: return false;
            }
            // Drops the low byte of each sample, so 0x80FF becomes 0x80.
            if (bitDepth == 16)
                png_set_strip_16(png);
            // Spreads packed samples to one per byte: a byte holding eight 1-bit pixels becomes
            // eight bytes.
            if (bitDepth < 8)
                png_set_packing(png);
            // From here on, data with a wrong checksum is used without a warning. The chunks
            // before the image data were read in Open, under the library's default handling.
            png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
            if (colorType == PNG_COLOR_TYPE_PALETTE)
                png_set_palette_to_rgb(png);
            // Scales the value as well as widening it: a 2-bit grey of 3 becomes 255, where
            // unpacking alone would leave 3.
            if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
                png_set_expand_gray_1_2_4_to_8(png);
            // Transparency stored beside the colours becomes a real alpha channel and takes the
            // place of the constant 0xFF requested above.
            if (png_get_valid(png, info, PNG_INFO_tRNS))
                png_set_tRNS_to_alpha(png);
            // Grey files have one or two channels; repeating the grey as R, G and B is needed to
            // reach the four channels checked below.
            if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
                png_set_gray_to_rgb(png);
            // Samples are corrected only when the library reports a gamma for the file; otherwise
            // they pass as stored. The first number given to png_set_gamma is the screen gamma.
            double fileGamma = 0.0;
            if (png_get_gAMA(png, info, &fileGamma))
                png_set_gamma(png, 2.0, fileGamma);
            // Gives 7 passes for an Adam7 interlaced file and 1 for others. It must be called
            // before png_read_update_info.
            const int passes = png_set_interlace_handling(png);
            // Applies the transformations to the info struct, so the row size, channels and depth
            // tested next describe the output and not the file. Further transformations must be
            // set above this call.
            png_read_update_info(png, info);
            // The transformations above give four bytes a pixel; anything wider would overrun the rows.
            if (png_get_rowbytes(png, info) > size_t(rowBytes) || png_get_channels(png, info) != 4 ||
                png_get_bit_depth(png, info) != 8)
                return false;
            // Input row 0 is the top of the picture. Flipped with a height of 5, row 0 goes to
            // memory row 4 and row 4 to memory row 0.
            for (uint32_t i = 0; i < height; ++i)
                rows[i] = pixels + size_t(flip ? height - 1 - i : i) * size_t(rowBytes);
            // Each pass fills in more pixels of the same rows, so the pointers and the pixels must
            // stay untouched between passes.
            for (int pass = 0; pass < passes; ++pass)
                png_read_rows(png, rows, nullptr, height);
            // Reads on to the closing chunk, so a file cut off right after its last pixel still
            // fails.
            png_read_end(png, nullptr);
            return true;
        }
    }

    bool PngDecoder::ReadHeader()
    {
        if (m_Failed)
            return false;
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, &PngErrorExit, &PngQuietWarning);
        png_infop info = png ? png_create_info_struct(png) : nullptr;
        // Stored before the null check so that Release can free a png struct whose info struct
        // could not be made.
        m_Png = png;
        m_Info = info;
        png_uint_32 width = 0, height = 0;
        if (png == nullptr || info == nullptr)
        {
            Release();
            Fail();
            return false;
        }
        // PngReadData casts the void pointer back to ImageDecoder, so it has to be stored as
        // exactly that type.
        png_set_read_fn(png, static_cast<ImageDecoder*>(this), &PngReadData);
        if (!PngReadInfo(png, info, &width, &height))
        {
            Release();
            Fail();
            return false;
        }
        m_Width = width;
        m_Height = height;
        return true;
    }

    bool PngDecoder::Decode(uint8_t* pixels, int rowBytes, bool flipVertically, int32_t format)
    {
        // The struct exists only between a successful Open and the first Decode, so a second
        // Decode returns false here.
        if (m_Failed || m_Png == nullptr)
            return false;
        // Allocated outside PngReadImage so that it is freed below even when a library error jumps
        // out of the read. The minimum of one entry avoids a zero-sized request.
        png_bytep* rows = static_cast<png_bytep*>(LUDEX_MALLOC(kMemImage, sizeof(png_bytep) * std::max(m_Height, 1u)));
        const bool ok = PngReadImage(static_cast<png_structp>(m_Png), static_cast<png_infop>(m_Info), pixels, rowBytes,
            flipVertically, format, m_Height, rows);
        LUDEX_FREE(kMemImage, rows);
        Release();
        if (!ok)
            Fail();
        return ok;
    }

    // ---- JPEG ---------------------------------------------------------------------------------

    namespace
    {
        constexpr size_t kJpegBufferSize = 65536;
        const JOCTET kJpegEndOfImage[2] = {0xFF, 0xD9};
    }

    // Holds everything one JPEG decode needs. The C callbacks receive only the address of info and
    // find the rest from it, so info has to be embedded by value. ReadHeader zeroes the whole
    // struct before filling it.
    struct JpegState
    {
        jpeg_decompress_struct info;
        jpeg_error_mgr error;
        jmp_buf jump;
        jpeg_source_mgr source;
        JOCTET* buffer;
        ImageDecoder* decoder;
        // Tells Release whether there is a libjpeg object to destroy.
        bool created;
    };

    namespace
    {
        JpegState* StateOf(j_common_ptr info)
        {
            // Steps back from info to the struct around it, so it is valid only for an info that
            // lives inside a JpegState.
            return reinterpret_cast<JpegState*>(reinterpret_cast<uint8_t*>(info) - offsetof(JpegState, info));
        }

        // Replaces libjpeg's default handler, which would end the process. It logs the message,
        // then jumps to the helper that last armed the state's jump buffer.
        [[noreturn]] void JpegErrorExit(j_common_ptr info)
        {
            char message[JMSG_LENGTH_MAX];
            (*info->err->format_message)(info, message);
            LUDEX_LOG_WARNING("%s", message);
            std::longjmp(StateOf(info)->jump, 1);
        }

        // Warnings (a truncated scan, for one) are not reported.
        void JpegQuietMessage(j_common_ptr) {}

        // Nothing to prepare: the zeroed source holds no bytes, so the library's first read calls
        // JpegFillInput.
        void JpegInitSource(j_decompress_ptr) {}
        void JpegTermSource(j_decompress_ptr) {}

        // Refills the buffer from the decoder's reader. At the end of the data it still delivers
        // the two marker bytes, so it can return TRUE without leaving the library an empty buffer.
        boolean JpegFillInput(j_decompress_ptr info)
        {
            JpegState* state = StateOf(reinterpret_cast<j_common_ptr>(info));
            size_t n = state->decoder->ReadInput(state->buffer, kJpegBufferSize);
            if (n < kJpegBufferSize)
            {
                // Short data ends with an end-of-image marker, so a cut scan still decodes.
                const size_t marker = std::min(sizeof(kJpegEndOfImage), kJpegBufferSize - n);
                // After a read of 65535 bytes only the marker's first byte, 0xFF, fits. The next
                // fill starts with 0xFF, 0xD9, and the pair is still recognised because 0xFF may
                // repeat before a marker code.
                std::memcpy(state->buffer + n, kJpegEndOfImage, marker);
                n += marker;
            }
            state->source.next_input_byte = state->buffer;
            state->source.bytes_in_buffer = n;
            return TRUE;
        }

        void JpegSkipInput(j_decompress_ptr info, long count)
        {
            if (count <= 0)
                return;
            jpeg_source_mgr& source = *info->src;
            // Drops whole buffers until the rest of the skip lies within one. To skip 70000 with
            // 10000 buffered, 60000 are left after the refill; a full buffer of 65536 then keeps
            // its last 5536 bytes.
            while (size_t(count) > source.bytes_in_buffer)
            {
                count -= long(source.bytes_in_buffer);
                JpegFillInput(info);
                // Past the end of the data the fill gives only its end-of-image marker: keep it for the
                // decoder instead of skipping a long segment two bytes at a time.
                if (source.bytes_in_buffer == sizeof(kJpegEndOfImage))
                    return;
            }
            source.next_input_byte += count;
            source.bytes_in_buffer -= size_t(count);
        }

        bool JpegReadHeader(JpegState* state)
        {
            // Also catches a failure while creating the decompressor. The created flag is still
            // false then, so Release does not destroy it.
            if (setjmp(state->jump))
                return false;
            jpeg_create_decompress(&state->info);
            state->created = true;
            // Must follow jpeg_create_decompress, which clears the struct but keeps its error
            // manager.
            state->info.src = &state->source;
            return jpeg_read_header(&state->info, TRUE) == JPEG_HEADER_OK && state->info.image_height != 0;
        }

        // Reads all rows into the caller's pixels in the requested colour space. A conversion
        // libjpeg does not offer, such as CMYK to RGB, raises a library error and ends as false.
        bool JpegReadImage(JpegState* state, uint8_t* pixels, int rowBytes, bool flip, J_COLOR_SPACE space)
        {
            if (setjmp(state->jump))
                return false;
            // jpeg_read_header sets a default output space and jpeg_start_decompress fixes the
            // conversion, so the choice has to be made between the two.
            state->info.out_color_space = space;
            jpeg_start_decompress(&state->info);
            const JDIMENSION height = state->info.output_height;
            // Keeps each row within the caller's stride: 5 pixels take 15 bytes as RGB and fit a
            // stride of 16, but take 20 as RGBA and are refused.
            if (size_t(state->info.output_width) * size_t(state->info.output_components) > size_t(rowBytes))
                return false;
            // The library advances output_scanline with each row it delivers, so it serves as the
            // loop counter.
            while (state->info.output_scanline < height)
            {
                const JDIMENSION i = state->info.output_scanline;
                JSAMPROW row = pixels + size_t(flip ? height - 1 - i : i) * size_t(rowBytes);
                jpeg_read_scanlines(&state->info, &row, 1);
            }
            jpeg_finish_decompress(&state->info);
            return true;
        }
    }

    JpegDecoder::~JpegDecoder()
    {
        Release();
    }

    void JpegDecoder::Release()
    {
        if (m_State == nullptr)
            return;
        if (m_State->created)
            jpeg_destroy_decompress(&m_State->info);
        LUDEX_FREE(kMemImage, m_State->buffer);
        LUDEX_DELETE(m_State, kMemImage);
        m_State = nullptr;
    }

    bool JpegDecoder::ReadHeader()
    {
        if (m_Failed)
            return false;
        m_State = LUDEX_NEW(JpegState, kMemImage)();
        std::memset(static_cast<void*>(m_State), 0, sizeof(JpegState));
        m_State->buffer = static_cast<JOCTET*>(LUDEX_MALLOC(kMemImage, kJpegBufferSize));
        m_State->decoder = this;
        // The error manager must be in place before the decompressor is created, as creation
        // itself can fail. jpeg_std_error fills in every handler, so the replacements come after
        // it.
        m_State->info.err = jpeg_std_error(&m_State->error);
        m_State->error.error_exit = &JpegErrorExit;
        m_State->error.output_message = &JpegQuietMessage;
        m_State->source.init_source = &JpegInitSource;
        m_State->source.fill_input_buffer = &JpegFillInput;
        m_State->source.skip_input_data = &JpegSkipInput;
        m_State->source.resync_to_restart = &jpeg_resync_to_restart;
        m_State->source.term_source = &JpegTermSource;
        if (!JpegReadHeader(m_State))
        {
            Release();
            Fail();
            return false;
        }
        m_Width = m_State->info.image_width;
        m_Height = m_State->info.image_height;
        return true;
    }

    bool JpegDecoder::Decode(uint8_t* pixels, int rowBytes, bool flipVertically, int32_t format)
    {
        if (m_Failed || m_State == nullptr)
            return false;
        // Formats without a match stay unknown and fail before a row is read. The JCS_EXT spaces
        // come from libjpeg-turbo and write the texture's byte order directly, with alpha set to
        // 255.
        J_COLOR_SPACE space = JCS_UNKNOWN;
        switch (format)
        {
            case kTexFormatRGB24: space = JCS_EXT_RGB; break;
            case kTexFormatRGBA32: space = JCS_EXT_RGBA; break;
            case kTexFormatARGB32: space = JCS_EXT_ARGB; break;
            case kTexFormatBGR24: space = JCS_EXT_BGR; break;
            case kTexFormatBGRA32: space = JCS_EXT_BGRA; break;
            default: break;
        }
        const bool ok = space != JCS_UNKNOWN && JpegReadImage(m_State, pixels, rowBytes, flipVertically, space);
        Release();
        if (!ok)
            Fail();
        return ok;
    }

    // ---- writing ------------------------------------------------------------------------------

    void AppendBytes(dynamic_array<uint8_t>& buffer, const void* bytes, size_t count)
    {
        const size_t size = buffer.size();
        // Grows by at least half the capacity so that many small appends stay cheap: at a full 100
        // bytes, adding 10 reserves 150 and adding 400 reserves 500. The source must not lie
        // inside the buffer, which may move.
        if (size + count > buffer.capacity())
            buffer.reserve(std::max(size + count, buffer.capacity() + buffer.capacity() / 2), true);
        buffer.resize_uninitialized(size + count);
        if (count != 0)
            std::memcpy(buffer.data() + size, bytes, count);
    }

    namespace
    {
        void PngWriteData(png_structp png, png_bytep data, size_t count)
        {
            AppendBytes(*static_cast<dynamic_array<uint8_t>*>(png_get_io_ptr(png)), data, count);
        }

        // Needed although it does nothing: given no flush function, libpng uses its own, which
        // treats the io pointer as a FILE.
        void PngFlush(png_structp) {}

        bool PngWriteRows(png_structp png, png_infop info, const uint8_t* pixels, int width, int height, int rowBytes,
            int channels)
        {
            if (setjmp(png_jmpbuf(png)))
                return false;
            png_set_compression_level(png, 1);
            png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8,
                channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
            png_write_info(png, info);
            // PNG stores the top row first, which is the last one in memory.
            for (int y = height - 1; y >= 0; --y)
                png_write_row(png, pixels + size_t(y) * size_t(rowBytes));
            png_write_end(png, info);
            return true;
        }
    }

    bool WritePng(const uint8_t* pixels, int width, int height, int rowBytes, int channels, dynamic_array<uint8_t>& out)
    {
        if ((channels != 3 && channels != 4) || width <= 0 || height <= 0 || pixels == nullptr)
            return false;
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, &PngErrorExit, &PngQuietWarning);
        png_infop info = png ? png_create_info_struct(png) : nullptr;
        bool ok = false;
        if (png && info)
        {
            png_set_write_fn(png, &out, &PngWriteData, &PngFlush);
            // Bytes appended before a failure stay in the output array, so its content counts only
            // when the result is true.
            ok = PngWriteRows(png, info, pixels, width, height, rowBytes, channels);
        }
        png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
        return ok;
    }

    namespace
    {
        constexpr size_t kJpegOutputSize = 65535;

        // The compression counterpart of JpegState, again found from the address of info. The
        // remaining field is the space left unused in the buffer at the end.
        struct JpegWriteState
        {
            jpeg_compress_struct info;
            jpeg_error_mgr error;
            jmp_buf jump;
            jpeg_destination_mgr destination;
            JOCTET* buffer;
            size_t remaining;
            dynamic_array<uint8_t>* out;
        };

        JpegWriteState* WriteStateOf(j_common_ptr info)
        {
            return reinterpret_cast<JpegWriteState*>(reinterpret_cast<uint8_t*>(info) - offsetof(JpegWriteState, info));
        }

        [[noreturn]] void JpegWriteErrorExit(j_common_ptr info)
        {
            char message[JMSG_LENGTH_MAX];
            (*info->err->format_message)(info, message);
            LUDEX_LOG_WARNING("%s", message);
            std::longjmp(WriteStateOf(info)->jump, 1);
        }

        void JpegStartDestination(j_compress_ptr info)
        {
            JpegWriteState* state = WriteStateOf(reinterpret_cast<j_common_ptr>(info));
            state->destination.next_output_byte = state->buffer;
            state->destination.free_in_buffer = kJpegOutputSize;
        }

        boolean JpegEmptyDestination(j_compress_ptr info)
        {
            JpegWriteState* state = WriteStateOf(reinterpret_cast<j_common_ptr>(info));
            // The library calls this when the buffer is full and expects all of it to be written,
            // so the free count is not consulted.
            AppendBytes(*state->out, state->buffer, kJpegOutputSize);
            state->destination.next_output_byte = state->buffer;
            state->destination.free_in_buffer = kJpegOutputSize;
            return TRUE;
        }

        void JpegTermDestination(j_compress_ptr info)
        {
            JpegWriteState* state = WriteStateOf(reinterpret_cast<j_common_ptr>(info));
            // The last piece stays in the buffer for WriteJpeg to append. For 70000 bytes of
            // output, 65535 were flushed earlier and 4465 are left, so 61070 is recorded here and
            // 65535 - 61070 gives the 4465 back.
            state->remaining = state->destination.free_in_buffer;
        }

        bool JpegWriteRows(JpegWriteState* state, const uint8_t* pixels, int width, int height, int rowBytes,
            int quality)
        {
            if (setjmp(state->jump))
                return false;
            state->info.image_width = JDIMENSION(width);
            state->info.image_height = JDIMENSION(height);
            state->info.input_components = 3;
            // Must be set before jpeg_set_defaults, which chooses the file's colour space from it.
            state->info.in_color_space = JCS_RGB;
            jpeg_set_defaults(&state->info);
            // Scales the tables that jpeg_set_defaults installed, hence the order. FALSE lets low
            // qualities use table values above 255.
            jpeg_set_quality(&state->info, quality, FALSE);
            jpeg_start_compress(&state->info, TRUE);
            for (int y = height - 1; y >= 0; --y)
            {
                JSAMPROW row = const_cast<JSAMPROW>(pixels + size_t(y) * size_t(rowBytes));
                jpeg_write_scanlines(&state->info, &row, 1);
            }
            jpeg_finish_compress(&state->info);
            return true;
        }

        bool JpegCreate(JpegWriteState* state)
        {
            // A failure here leaves no compressor, so WriteJpeg then skips both the writing and
            // the destroy call.
            if (setjmp(state->jump))
                return false;
            jpeg_create_compress(&state->info);
            return true;
        }
    }

    bool WriteJpeg(const uint8_t* pixels, int width, int height, int rowBytes, int quality, dynamic_array<uint8_t>& out)
    {
        // There is no channel argument: rows are read as three bytes a pixel in R, G, B order, and
        // rowBytes may be larger than that.
        if (width <= 0 || height <= 0 || pixels == nullptr)
            return false;
        JpegWriteState* state = LUDEX_NEW(JpegWriteState, kMemImage)();
        std::memset(static_cast<void*>(state), 0, sizeof(JpegWriteState));
        state->info.err = jpeg_std_error(&state->error);
        state->error.error_exit = &JpegWriteErrorExit;
        state->error.output_message = &JpegQuietMessage;
        state->out = &out;
        bool ok = false;
        if (JpegCreate(state))
        {
            state->buffer = static_cast<JOCTET*>(LUDEX_MALLOC(kMemDefault, kJpegOutputSize));
            state->destination.init_destination = &JpegStartDestination;
            state->destination.empty_output_buffer = &JpegEmptyDestination;
            state->destination.term_destination = &JpegTermDestination;
            // Attached only after creation, because jpeg_create_compress clears the struct.
            state->info.dest = &state->destination;
            ok = JpegWriteRows(state, pixels, width, height, rowBytes, quality);
            if (ok)
                AppendBytes(out, state->buffer, kJpegOutputSize - state->remaining);
            jpeg_destroy_compress(&state->info);
            LUDEX_FREE(kMemDefault, state->buffer);
        }
        LUDEX_DELETE(state, kMemImage);
        return ok;
    }

    bool WriteTga(const uint8_t* pixels, int width, int height, int rowBytes, int channels, dynamic_array<uint8_t>& out)
    {
        // The header stores each side in 16 bits, so 65535 is the largest side accepted.
        if ((channels != 3 && channels != 4) || width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF ||
            pixels == nullptr)
            return false;
        uint8_t header[18] = {};
        // Type 2 is uncompressed true colour. The origin bits left at zero mean bottom left, so
        // rows are written in memory order without the reversal the PNG and JPEG writers need.
        header[2] = 2;
        // Sides are stored low byte first: a width of 300 is written as 0x2C, 0x01.
        header[12] = uint8_t(width & 0xFF);
        header[13] = uint8_t(width >> 8);
        header[14] = uint8_t(height & 0xFF);
        header[15] = uint8_t(height >> 8);
        header[16] = uint8_t(channels * 8);
        AppendBytes(out, header, sizeof(header));
        dynamic_array<uint8_t> row(kMemImage);
        row.resize_uninitialized(size_t(width) * size_t(channels));
        for (int y = 0; y < height; ++y)
        {
            std::memcpy(row.data(), pixels + size_t(y) * size_t(rowBytes), row.size());
            // TGA puts blue first, so bytes 0 and 2 of each pixel trade places, in a copy because
            // the source is const.
            for (size_t x = 0; x < row.size(); x += size_t(channels))
                std::swap(row[x], row[x + 2]);
            AppendBytes(out, row.data(), row.size());
        }
        return true;
    }

    int ExrCompressionOfFlags(uint32_t flags)
    {
        // When several bits are set the first match wins: ZIP, then RLE, then PIZ.
        if (flags & kExrCompressZip)
            return TINYEXR_COMPRESSIONTYPE_ZIP;
        if (flags & kExrCompressRle)
            return TINYEXR_COMPRESSIONTYPE_RLE;
        if (flags & kExrCompressPiz)
            return TINYEXR_COMPRESSIONTYPE_PIZ;
        return TINYEXR_COMPRESSIONTYPE_NONE;
    }

    bool WriteExr(const ImageReference& image, uint32_t flags, dynamic_array<uint8_t>& out)
    {
        // Only the two float layouts are written; another format gives 0 channels and is refused.
        const int channels = image.format == kTexFormatRGBAFloat ? 4 : image.format == kTexFormatRGBFloat ? 3 : 0;
        if (channels == 0 || image.width <= 0 || image.height <= 0 || image.image == nullptr)
            return false;
        const size_t pixelCount = size_t(image.width) * size_t(image.height);
        // Planes in the order A (when present), B, G, R; each top row first.
        dynamic_array<float> planes(kMemImage);
        planes.resize_uninitialized(pixelCount * size_t(channels));
        // The source channel for each plane. RGBA gives 3, 2, 1, 0, so plane 0 is A; RGB gives 2,
        // 1, 0, so plane 0 is B and the last entry is unused.
        const int sourceChannel[4] = {channels == 4 ? 3 : 2, channels == 4 ? 2 : 1, channels == 4 ? 1 : 0, 0};
        for (int c = 0; c < channels; ++c)
        {
            float* plane = planes.data() + pixelCount * size_t(c);
            for (int y = 0; y < image.height; ++y)
            {
                // Here y counts from the top of the picture: in an image of 4 rows, y = 0 reads
                // memory row 3.
                const float* row = reinterpret_cast<const float*>(image.GetRow(image.height - 1 - y));
                for (int x = 0; x < image.width; ++x)
                    plane[size_t(y) * size_t(image.width) + size_t(x)] = row[size_t(x) * channels + sourceChannel[c]];
            }
        }
        const char* names[4] = {"A", "B", "G", "R"};
        // Skips the name A for three channels, so that names and planes stay in step.
        const int firstName = channels == 4 ? 0 : 1;
        EXRChannelInfo infos[4];
        int pixelTypes[4], requestedTypes[4];
        unsigned char* pointers[4];
        for (int c = 0; c < channels; ++c)
        {
            std::memset(&infos[c], 0, sizeof(EXRChannelInfo));
            std::strncpy(infos[c].name, names[firstName + c], sizeof(infos[c].name) - 1);
            pixelTypes[c] = TINYEXR_PIXELTYPE_FLOAT;
            // The input planes are 32-bit floats either way; without the float flag the library
            // converts to half while saving.
            requestedTypes[c] = (flags & kExrFloat) ? TINYEXR_PIXELTYPE_FLOAT : TINYEXR_PIXELTYPE_HALF;
            pointers[c] = reinterpret_cast<unsigned char*>(planes.data() + pixelCount * size_t(c));
        }
        EXRHeader header;
        InitEXRHeader(&header);
        header.num_channels = channels;
        // The header and the image only borrow these local arrays and the planes, so the library's
        // FreeEXRHeader and FreeEXRImage, which would free them, must not be called on them.
        header.channels = infos;
        header.pixel_types = pixelTypes;
        header.requested_pixel_types = requestedTypes;
        header.compression_type = ExrCompressionOfFlags(flags);
        EXRImage exr;
        InitEXRImage(&exr);
        exr.num_channels = channels;
        exr.images = pointers;
        exr.width = image.width;
        exr.height = image.height;
        unsigned char* memory = nullptr;
        const char* error = nullptr;
        const size_t size = SaveEXRImageToMemory(&exr, &header, &memory, &error);
        if (error != nullptr)
            FreeEXRErrorMessage(error);
        if (size == 0 || memory == nullptr)
        {
            std::free(memory);
            return false;
        }
        AppendBytes(out, memory, size);
        // The library allocates the result with malloc, and AppendBytes has already copied it.
        std::free(memory);
        return true;
    }

    // ---- placeholder and format sets ------------------------------------------------------------

    namespace
    {
        constexpr uint8_t W[3] = {255, 255, 255};
        constexpr uint8_t R[3] = {255, 0, 0};
        // Rows from the bottom of the picture up.
        constexpr const char* kPlaceholderRows[8] = {"WWWRRWWW", "WWWRRWWW", "WWWWWWWW", "WWWRRWWW", "WWWWRRWW",
            "WRRWWRRW", "WRRWWRRW", "WWRRRRWW"};

        // Expands the letter rows into tightly packed RGB bytes in a constexpr constructor, so the
        // constant image needs no set-up at run time.
        struct PlaceholderPixels
        {
            uint8_t bytes[8 * 8 * 3];
            constexpr PlaceholderPixels() : bytes()
            {
                // Row 0 has its first R at x = 3, so bytes 9 to 11 become 255, 0, 0.
                for (int y = 0; y < 8; ++y)
                    for (int x = 0; x < 8; ++x)
                        for (int c = 0; c < 3; ++c)
                            bytes[(y * 8 + x) * 3 + c] = kPlaceholderRows[y][x] == 'R' ? R[c] : W[c];
            }
        };
        constexpr PlaceholderPixels kPlaceholder;

        bool InRange(int32_t format, int32_t first, int32_t last)
        {
            return format >= first && format <= last;
        }
    }

    const uint8_t* GetPlaceholderImage()
    {
        return kPlaceholder.bytes;
    }

    bool IsCompressedFormat(int32_t format)
    {
        // Both ends of each range count: 12 is compressed and 13 is not.
        return InRange(format, 10, 12) || InRange(format, 24, 34) || InRange(format, 41, 53) || InRange(format, 64, 71);
    }

    bool IsFloatingPointFormat(int32_t format)
    {
        return IsHDRTextureFormat(format);
    }

    bool HasAlphaFormat(int32_t format)
    {
        return HasAlphaTextureFormat(format);
    }
}
