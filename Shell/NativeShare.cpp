/*
 * Shows a one-button alert or the system share sheet over the root view controller. The two
 * factories create an object and run its init method at once, so presentation is requested before
 * they return. For a share, the texts become activity items, an image is loaded into memory first,
 * and the finished sheet is handed to the root controller as a bare pointer. The object keeps
 * ownership, so it must live for as long as the sheet is to stay on screen.
 */
#include "Shell/NativeShare.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "Platform/UIKit/Alert.h"
#include "Shell/LudexAppController.h"

namespace
{
    bool HasText(const char* text)
    {
        return text != nullptr && *text != '\0';
    }

    // A folder or device is refused before the open. The buffer is cut to the bytes really read,
    // and an empty file succeeds with an empty image.
    bool ReadImageFile(const char* path, std::vector<uint8_t>& image)
    {
        struct stat info;
        if (stat(path, &info) != 0 || !S_ISREG(info.st_mode))
            return false;
        FILE* file = std::fopen(path, "rb");
        if (file == nullptr)
            return false;
        image.resize(size_t(info.st_size));
        const size_t read = image.empty() ? 0 : std::fread(image.data(), 1, image.size(), file);
        std::fclose(file);
        image.resize(read);
        return true;
    }

    plat::ActivityItem Item(plat::ActivityItem::Kind kind, const char* text)
    {
        plat::ActivityItem item;
        item.kind = kind;
        item.text = text;
        return item;
    }

    // The image of the share sheet, or an alert saying why there is none.
    bool LoadShareImage(const char* source, std::vector<uint8_t>& image)
    {
        // The four letters match both http and https; any other source is taken as a file path.
        if (std::strncmp(source, "http", 4) == 0)
        {
            core::string error;
            if (plat::DataWithContentsOfURL(source, image, error))
                return true;
            ShowSimpleAlert("Error", "Cannot load image");
            return false;
        }
        if (ReadImageFile(source, image))
            return true;
        ShowSimpleAlert("Error", "Cannot find image");
        return false;
    }
}

void ShowSimpleAlert(const char* title, const char* message)
{
    plat::PresentAlert(title, message, "OK", nullptr, nullptr);
}

std::unique_ptr<iOSNativeShare> iOSNativeShare::withTitle(const char* title, const char* message)
{
    std::unique_ptr<iOSNativeShare> share(new iOSNativeShare());
    share->initWithTitle(title, message);
    return share;
}

std::unique_ptr<iOSNativeShare> iOSNativeShare::withText(const char* text, const char* url, const char* image,
    const char* subject)
{
    std::unique_ptr<iOSNativeShare> share(new iOSNativeShare());
    share->initWithText(text, url, image, subject);
    return share;
}

iOSNativeShare::~iOSNativeShare()
{
    // The presented sheet is known to the root controller by pointer only, so it is dismissed
    // before m_Sheet frees it.
    if (m_Sheet && m_Sheet->GetPresentingViewController() != nullptr)
        m_Sheet->DismissViewController(false);
}

void iOSNativeShare::initWithTitle(const char* title, const char* message)
{
    ShowSimpleAlert(title, message);
}

void iOSNativeShare::initWithText(const char* text, const char* url, const char* image, const char* subject)
{
    std::vector<plat::ActivityItem> items;
    if (HasText(text))
        items.push_back(Item(plat::ActivityItem::kText, text));
    if (HasText(url))
        items.push_back(Item(plat::ActivityItem::kURL, url));
    std::vector<uint8_t> picture;
    // A failed load has shown its own alert by now, and the sheet still follows with the remaining
    // items.
    if (HasText(image) && LoadShareImage(image, picture))
    {
        items.push_back(Item(plat::ActivityItem::kImage, ""));
        items.back().imageData = std::move(picture);
    }
    // The assignment below destroys the earlier sheet, so one still on screen is dismissed first.
    if (m_Sheet && m_Sheet->GetPresentingViewController() != nullptr)
        m_Sheet->DismissViewController(false);
    m_Sheet = std::make_unique<plat::ActivityViewController>(std::move(items));
    m_Sheet->SetValueForKey("subject", core::string(subject != nullptr ? subject : ""));
    if (plat::ViewController* root = LudexGetRootViewController())
        root->PresentViewController(m_Sheet.get(), true);
}
