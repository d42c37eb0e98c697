// Streamed reads of a Texture2D from arbitrary bytes, then a write back and a touch of the last
// pixel of every mip of what was kept.
#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Testing/FuzzSupport.h"

namespace
{
    // Returns a new object on each call. TextureSeeds destroys the ones it makes, while the one
    // held by Target stays for the whole process.
    Texture2D* Produce()
    {
        return static_cast<Texture2D*>(
            Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    }

    // The engine setup happens inside the static's initializer, so it runs once and ends with the
    // Produce call that needs the registered types.
    Texture2D& Target()
    {
        static Texture2D* texture = [] {
            SetMainThreadID();
            GetMemoryManager().InitializeMainThread();
            RunAllInitializers();
            TypeManager::Get().RegisterAllStaticClasses();
            TypeManager::Get().BuildRuntimeTypeTable();
            return Produce();
        }();
        return *texture;
    }

    // RGBA32 with mips, an odd-sized Alpha8, DXT1 and a crunched block.
    fuzz_support::Seeds TextureSeeds()
    {
        fuzz_support::Seeds seeds;
        // Called only for its setup: the seeds may be built before any input runs, and Produce
        // below needs the types registered.
        Target();
        struct Form
        {
            int width, height;
            TextureFormat format;
            uint32_t flags;
        } forms[] = {{8, 4, kTexFormatRGBA32, Texture2D::kMipmapMask}, {3, 5, kTexFormatAlpha8, 0},
            {8, 8, kTexFormatDXT1, Texture2D::kMipmapMask}, {4, 4, kTexFormatDXT5Crunched, 0}};
        for (const Form& form : forms)
        {
            Texture2D* texture = Produce();
            texture->InitTexture(form.width, form.height, form.format, form.flags);
            dynamic_array<uint8_t> bytes(kMemTempAlloc);
            WriteObjectToVector(*texture, bytes);
            seeds.emplace_back(bytes.begin(), bytes.end());
            // The serialized bytes are already copied into the seeds, so the texture is no longer
            // needed.
            Object::DestroyObject(texture);
        }
        return seeds;
    }
}

LUDEX_FUZZ_SEEDS(TextureSeeds())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Texture2D& texture = Target();
    dynamic_array<uint8_t> input(kMemTempAlloc);
    input.assign(data, data + size);
    ReadObjectFromVector(&texture, input);
    // Stops at the first mip that gives no usable image instead of skipping it.
    for (int mip = 0; mip < texture.GetMipmapCount(); ++mip)
    {
        ImageReference image;
        if (!texture.GetWritableImageReference(&image, 0, mip) || image.image == nullptr || image.width <= 0 ||
            image.height <= 0)
            break;
        // Flip the last pixel's bytes, when the reference is an uncompressed one inside the kept data.
        const SharedTextureData* shared = texture.GetSharedTextureData();
        // Block formats have no separate address for a single pixel, so the arithmetic below holds
        // only for uncompressed ones.
        if (shared == nullptr || IsCompressedTextureFormat(image.format))
            break;
        const int bpp = GetBytesPerPixel(image.format);
        const uint8_t* begin = shared->m_Data.data();
        const uint8_t* end = begin + shared->m_Data.size();
        // Row height - 1, column width - 1: for a 3x5 Alpha8 image that is row 4, column 2, with
        // one byte per pixel.
        uint8_t* last = image.GetRow(image.height - 1) + size_t(image.width - 1) * bpp;
        // The whole pixel has to lie inside the shared data, so both its first byte and its end
        // are compared.
        if (last < begin || last + bpp > end)
            break;
        // The exclusive or both reads and writes each byte, so the memory must be readable and
        // writable.
        for (int i = 0; i < bpp; ++i)
            last[i] ^= 0x5A;
    }
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // Runs after the flips, so the written bytes include the changed pixels.
    WriteObjectToVector(texture, bytes);
    return 0;
}
