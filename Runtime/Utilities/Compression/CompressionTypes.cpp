/*
 * Turns a compression type number into a decompressor and destroys it again. The object does not
 * keep its label, so pass DestroyDecompressor the one used at creation.
 */
#include "Runtime/Utilities/Compression/CompressionTypes.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Compression/Lz4Decompressor.h"
#include "Runtime/Utilities/Compression/LzmaDecompressor.h"

IDecompressor* CreateDecompressor(int type, MemLabelId label)
{
    switch (type)
    {
        case kCompressionNone: return nullptr;
        case kCompressionLzma: return LUDEX_NEW(LzmaDecompressor, label)();
        // Both types hold ordinary LZ4 blocks, so one class serves them; the object made for type
        // 3 reports type 2.
        case kCompressionLz4:
        case kCompressionLz4Alt: return LUDEX_NEW(Lz4Decompressor, label)();
        default:
            LUDEX_LOG_ERROR("Decompressing this format (%d) is not supported on this platform.", type);
            return nullptr;
    }
}

void DestroyDecompressor(IDecompressor* decompressor, MemLabelId label)
{
    if (decompressor)
        LUDEX_DELETE(decompressor, label);
}
