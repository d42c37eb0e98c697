// The internal calls of LudexEngine.ImageConversion: loading image bytes into a texture and a
// readable texture's PNG bytes.
#include <cstring>

#include "Modules/ImageConversion/ImageConversion.h"
#include "Modules/ImageConversion/Texture2D_EncodeTo.h"
#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"

namespace ImageConversionBindings
{
    bool LoadImage(ScriptingObjectPtr tex, ScriptingArrayPtr data, uint8_t markNonReadable)
    {
        // A null texture raises ArgumentNullException here, before the bytes are touched.
        // EncodeToPNG below takes the pointer instead and answers null for the same input.
        Texture2D& texture = ManagedSelf<Texture2D>(tex).GetReferenceOrArgumentNull("tex");
        // The loader gets a native copy of the managed array. A null array leaves this buffer
        // empty, so the loader is called with size 0 and decides the outcome itself.
        dynamic_array<uint8_t> bytes(kMemImage);
        if (data != nullptr)
        {
            // The new bytes can stay uninitialized because the copy below overwrites all of them.
            // An empty array skips the copy, since it has no element 0 to take the address of.
            bytes.resize_uninitialized(size_t(ScriptingApi::ArrayLength(data)));
            if (!bytes.empty())
                std::memcpy(bytes.data(), ScriptingArrayElementPtr(data, 1, 0), bytes.size());
        }
        // Read before loading, because the load may reinitialise the texture in another format.
        // Formats 10 to 12 ask for a compressed result: 12 gives kLoadCompressed, 5 gives
        // kLoadUncompressed.
        const int32_t format = texture.GetTextureFormat();
        const int32_t compressMode = format >= 10 && format <= 12
            ? ImageConversion::kLoadCompressed
            : ImageConversion::kLoadUncompressed;
        return ImageConversion::LoadImageIntoTexture(texture, bytes.data(), bytes.size(), compressMode,
            markNonReadable != 0);
    }

    ScriptingArrayPtr EncodeToPNG(ScriptingObjectPtr tex)
    {
        Texture2D* texture = ManagedSelf<Texture2D>(tex).GetPtr();
        if (texture == nullptr)
            return nullptr;
        // Tested before encoding so that the script sees an exception naming the texture; a
        // failure inside the encoder only comes back as null.
        if (!texture->IsReadable())
            Scripting::RaiseArgumentException(
                "Texture '%s' is not readable, the texture memory can not be accessed "
                "from scripts. You can make the texture readable in the Texture Import "
                "Settings.",
                texture->GetName());
        dynamic_array<uint8_t> buffer(kMemImage);
        if (!ImageConversion::EncodeTo(*texture, buffer, kTextureEncodePNG, 0))
            return nullptr;
        // The scripting manager's record, or the class itself before there is a manager.
        ScriptingClassPtr byteClass = GetCommonScriptingClasses().byte;
        if (byteClass == nullptr)
            byteClass = Scripting::RequireCorlibClass("System", "Byte");
        if (byteClass == nullptr)
            return nullptr;
        // Sized to exactly the encoded byte count, with one byte per element, so the copy below
        // fills the whole array.
        ScriptingArrayPtr array = ScriptingApi::NewArray(byteClass, 1, intptr_t(buffer.size()));
        std::memcpy(ScriptingArrayElementPtr(array, 1, 0), buffer.data(), buffer.size());
        return array;
    }
}

LUDEX_BINDING_REGISTRATION(LudexEngine_ImageConversion, LoadImage, &ImageConversionBindings::LoadImage)
LUDEX_BINDING_REGISTRATION(LudexEngine_ImageConversion, EncodeToPNG, &ImageConversionBindings::EncodeToPNG)
