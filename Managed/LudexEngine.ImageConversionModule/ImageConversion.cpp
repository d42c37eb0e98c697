#include "Managed/LudexEngine.ImageConversionModule/ImageConversion.h"

#include <png.h>

#include <cstring>

namespace LudexEngine::ImageConversionModule
{
    namespace
    {
        // Larger images are refused rather than decoded.
        constexpr uint32_t kMaxImageSide = 4096;
    }

    bool ImageConversion::LoadImage(Texture2D* texture, ostrel::Array<uint8_t>* data, bool markNonReadable)
    {
        if (texture == nullptr)
            ostrel::Throw(ostrel_api_new_argument_null("tex"));
        if (data == nullptr)
            ostrel::Throw(ostrel_api_new_argument_null("data"));
        png_image image;
        std::memset(&image, 0, sizeof(image));
        image.version = PNG_IMAGE_VERSION;
        if (data->Length() == 0 || !png_image_begin_read_from_memory(&image, data->Data(), size_t(data->Length())))
        {
            png_image_free(&image);
            return false;
        }
        if (image.width == 0 || image.height == 0 || image.width > kMaxImageSide || image.height > kMaxImageSide)
        {
            png_image_free(&image);
            return false;
        }
        image.format = PNG_FORMAT_RGBA;
        const int32_t width = int32_t(image.width), height = int32_t(image.height);
        ostrel::Ref<ostrel::Array<uint8_t>> pixels = ostrel::Array<uint8_t>::New(int64_t(width) * height * 4);
        // Bottom row first, as textures store them.
        const png_int_32 stride = -png_int_32(width * 4);
        if (!png_image_finish_read(&image, nullptr, pixels->Data(), stride, nullptr))
        {
            png_image_free(&image);
            return false;
        }
        ostrel::Ref<ostrel::Array<Color>> colors = ostrel::Array<Color>::New(int64_t(width) * height);
        const uint8_t* p = pixels->Data();
        for (int64_t i = 0; i < int64_t(width) * height; ++i, p += 4)
            (*colors)[i] = Color{p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
        ostrel::Ref<Texture2D> target = texture;
        if (!target->Resize(width, height, TextureFormat::RGBA32, false))
            return false;
        target->SetPixels(colors);
        target->Apply(false, markNonReadable);
        return true;
    }
}

OSTREL_NAMESPACE(LudexEngine::ImageConversionModule, "LudexEngine.ImageConversionModule.dll", "LudexEngine")

OSTREL_CLASS(LudexEngine::ImageConversionModule::ImageConversion, System::Object, Sealed)
{
    OSTREL_METHODS(LoadImage)
}
