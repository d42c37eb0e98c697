// The system share sheet and what it shares: texts, URLs and images, with values under keys (the
// mail subject under "subject"). Headless, a presented sheet only holds its items for whoever asks.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "Platform/UIKit/View.h"
#include "Runtime/Core/Containers/String.h"

namespace plat
{
    struct ActivityItem
    {
        enum Kind
        {
            kText,
            kURL,
            kImage,
        };
        Kind kind = kText;
        core::string text;               // the text, or the URL's string
        std::vector<uint8_t> imageData;  // an image's encoded bytes, as read from a file or a download
    };

    class ActivityViewController : public ViewController
    {
    public:
        explicit ActivityViewController(std::vector<ActivityItem> items) : m_Items(std::move(items)) {}

        const std::vector<ActivityItem>& GetActivityItems() const { return m_Items; }
        void SetValueForKey(const char* key, const core::string& value);
        // Empty when nothing is set under the key.
        core::string GetValueForKey(const char* key) const;

    private:
        std::vector<ActivityItem> m_Items;
        std::vector<std::pair<core::string, core::string>> m_Values;
    };

    // Reads an http or https URL to its end before returning (redirects followed, within a time
    // and size limit). False with a reason when the transfer fails or the server answers an error.
    bool DataWithContentsOfURL(const char* url, std::vector<uint8_t>& out, core::string& error);
}
