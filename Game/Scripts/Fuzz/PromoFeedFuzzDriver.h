// Arbitrary bytes through the promotion feed reader. The first byte picks the feed kind (bit 0:
// featured); the rest is the feed text. A feed the reader accepts holds at most the item limit,
// and the same bytes read again give the same records. Shared by the fuzz target and the mutation
// test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/PromoFeedReader.h"
#include "Testing/FuzzSupport.h"

namespace promo_feed_fuzz
{
    inline fuzz_support::Seeds Seeds()
    {
        const char* list = R"({"number": 3, "items": [
            {"title": "Sky Jumper", "image": "sky.png", "bundle": "com.example.sky"},
            {"title": "Caf\u00e9 Run", "image": "cafe.png", "bundle": 42}]})";
        const char* featured = R"({"number": "1", "items": [
            {"title": "Deep Dive", "image": "dive.png", "bundle": "com.example.dive", "order": " 7 "}]})";
        return {fuzz_support::Prefixed(0, fuzz_support::Bytes(list)),
            fuzz_support::Prefixed(1, fuzz_support::Bytes(featured)),
            fuzz_support::Prefixed(0, fuzz_support::Bytes(R"({"number": 1, "items": [[[[[[]]]]]]})")),
            fuzz_support::Prefixed(1, fuzz_support::Bytes("{\"number\": 1, \"items\": [{\"title\": \"\xC3\"}]}"))};
    }

    inline const char* Run(const uint8_t* data, size_t size)
    {
        if (size == 0)
            return nullptr;
        const bool featured = (data[0] & 1) != 0;
        const char* text = reinterpret_cast<const char*>(data + 1);
        Game::PromoFeedReader::Feed feed;
        std::string error;
        const bool read = Game::PromoFeedReader::Read(text, size - 1, featured, feed, error);
        if (!read)
            return error.empty() ? "a refused feed without a reason" : nullptr;
        if (feed.entries.size() > GameLiterals::Promo::kMaxFeedItems)
            return "more items than the limit";
        Game::PromoFeedReader::Feed again;
        if (!Game::PromoFeedReader::Read(text, size - 1, featured, again, error) ||
            again.entries.size() != feed.entries.size() || again.feedNumber != feed.feedNumber)
            return "a second read differs";
        for (size_t i = 0; i < feed.entries.size(); ++i)
        {
            const auto& a = feed.entries[i];
            const auto& b = again.entries[i];
            if (a.title != b.title || a.imageFile != b.imageFile || a.bundleIdentifier != b.bundleIdentifier ||
                a.number != b.number)
                return "a second read differs";
            if (!featured && a.number != 0)
                return "a list item with a number";
            // Names that would leave the image folder are never bare.
            if (Game::PromoFeedReader::IsBareFileName(a.imageFile) &&
                (a.imageFile.find('/') != std::string::npos || a.imageFile == ".."))
                return "a path passed as a bare name";
        }
        return nullptr;
    }
}
