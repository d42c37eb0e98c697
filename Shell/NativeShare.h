// The glue's small view controller: a simple alert, or the system share sheet for a text, a URL,
// an image and a subject, presented from the root view controller.
#pragma once

#include <memory>

#include "Platform/UIKit/ActivityView.h"
#include "Platform/UIKit/View.h"

// An alert with the title, the message and one "OK" button.
void ShowSimpleAlert(const char* title, const char* message);

class iOSNativeShare : public plat::ViewController
{
public:
    // Texts are UTF-8; null or empty texts are left out.
    static std::unique_ptr<iOSNativeShare> withTitle(const char* title, const char* message);
    // The image is an http(s) URL, read before the sheet is shown, or a file path.
    static std::unique_ptr<iOSNativeShare> withText(const char* text, const char* url, const char* image,
        const char* subject);

    iOSNativeShare() = default;
    // Dismisses its sheet when that is still shown.
    ~iOSNativeShare() override;

    void initWithTitle(const char* title, const char* message);
    void initWithText(const char* text, const char* url, const char* image, const char* subject);

    plat::ActivityViewController* GetActivityViewController() const { return m_Sheet.get(); }

private:
    std::unique_ptr<plat::ActivityViewController> m_Sheet;
};
