/*
 * Turns the promotions description into assets: one drawn picture for each application and two
 * JSON feed texts that name those pictures. ReadPromotions checks the entries and fills a
 * PromoFeedContent, and nothing is made until the whole description has passed. AddPromoResources
 * then draws the textures, builds both texts from the same entries and returns each asset with its
 * resource name. An empty list means the content failed, with the reason left in the content
 * error.
 */
#include "Tools/ContentBuilder/GameScenesInternal.h"

#include <string>
#include <vector>

#include "Game/Scripts/GameLiterals.h"
#include "Runtime/Mono/TextAsset.h"

namespace GameScenes
{
    namespace
    {
        // A promoted application of the built-in feeds (Promotions.content).
        struct PromoEntry
        {
            std::string image;
            std::string title;
            std::string bundle;
            ColorRGBAf color;
        };

        // The feed's number, the pictures' size in pixels with the radius of their disc, and the applications.
        struct PromoFeedContent
        {
            int number = 0;
            int pictureSize = 0;
            float discRadius = 0;
            std::vector<PromoEntry> entries;
        };

        // A text the feed's JSON holds as it is.
        bool PlainFeedText(const std::string& text)
        {
            // The cast matters where char is signed: bytes of UTF-8 letters would be negative
            // there and be taken for control characters. Quotes, backslashes and control
            // characters are refused because PromoFeedText writes texts without escaping them.
            for (char c : text)
                if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < ' ')
                    return false;
            // An empty text is refused too, so a promotion without a title or bundle fails.
            return !text.empty();
        }

        bool ReadPromotions(SceneContent& content, const ContentText::Document& document, PromoFeedContent& feed)
        {
            for (const ContentText::Entry& entry : document.entries)
            {
                if (!entry.children.empty())
                    return content.Fail(entry, "a " + entry.kind + " has no children");
                if (entry.kind == "feed")
                {
                    feed.number = content.IntOf(entry, "number", 0);
                    feed.pictureSize = content.IntOf(entry, "pictureSize", 0);
                    feed.discRadius = content.FloatOf(entry, "discRadius", 0);
                    // A feed without a pictureSize reads as 0 and is refused here, so a size of 0
                    // after the loop can only mean that there was no feed entry.
                    if (feed.pictureSize < 1 || feed.pictureSize > 1024 || feed.discRadius < 0)
                        return content.Fail(entry, "a feed's pictures are 1 to 1024 pixels with a disc not below 0");
                    continue;
                }
                if (entry.kind != "promotion")
                    return content.Fail(entry, "the promotions are a feed and promotion entries, not a " + entry.kind);
                PromoEntry promo;
                // Any number of words but one leaves the name empty, which the length check below
                // refuses.
                promo.image = entry.words.size() == 1 ? entry.words[0] : std::string();
                promo.title = content.TextOf(entry, "title");
                promo.bundle = content.TextOf(entry, "bundle");
                promo.color = content.ColorOf(entry, "color");
                // The name must be longer than the extension: ".png" alone has 4 characters and is
                // refused. AddPromoResources cuts 4 characters off and relies on something being
                // left.
                if (promo.image.size() <= 4 || promo.image.compare(promo.image.size() - 4, 4, ".png") != 0 ||
                    !PlainFeedText(promo.image))
                    return content.Fail(entry, "a promotion names its picture, a .png file");
                if (!PlainFeedText(promo.title) || !PlainFeedText(promo.bundle))
                    return content.Fail(entry, "a promotion's title and bundle are texts without quotes or \\");
                feed.entries.push_back(promo);
            }
            if (feed.pictureSize == 0)
                ReportContentError(document.file + ": the promotions need their feed");
            // TextOf and ColorOf report a fault without stopping the loop, so the content's state
            // is asked for once more.
            return feed.pictureSize != 0 && content.Ok();
        }

        // Both feeds hold every application; the featured feed numbers them in order.
        std::string PromoFeedText(const PromoFeedContent& feed, bool featured)
        {
            std::string text = std::string("{\"") + GameLiterals::Promo::kFeedNumberKey +
                "\": " + std::to_string(feed.number) + ", \"" + GameLiterals::Promo::kItemsKey + "\": [";
            // Counts the entries written: it decides whether a comma is due and is the order in
            // the featured feed, so the first application gets 0.
            int number = 0;
            for (const PromoEntry& entry : feed.entries)
            {
                if (number > 0)
                    text += ", ";
                text += std::string("{\"") + GameLiterals::Promo::kTitleKey + "\": \"" + entry.title + "\", \"" +
                    GameLiterals::Promo::kImageKey + "\": \"" + entry.image + "\", \"" +
                    GameLiterals::Promo::kBundleKey + "\": \"" + entry.bundle + "\"";
                if (featured)
                    text += std::string(", \"") + GameLiterals::Promo::kOrderKey + "\": " + std::to_string(number);
                text += "}";
                ++number;
            }
            return text + "]}";
        }
    }

    std::vector<std::pair<std::string, Object*>> AddPromoResources(Authoring& a, const char* file)
    {
        std::vector<std::pair<std::string, Object*>> assets;
        ContentText::Document document;
        if (!ReadContent("Promotions.content", document))
            return assets;
        SceneWriter w(a, file);
        SceneContent content(w, document);
        PromoFeedContent feed;
        // Finish comes after the reading, since it looks for attributes that nothing has read.
        if (!ReadPromotions(content, document, feed) || !content.Finish())
            return assets;
        // The local IDs run on from the pictures to the texts: with three pictures they take 7000
        // to 7002 and the two feeds 7003 and 7004.
        int64_t id = 7000;
        // The pictures: a coloured card with a white disc, named like their files less the extension.
        const float centre = float(feed.pictureSize - 1) * 0.5f;
        for (const PromoEntry& entry : feed.entries)
        {
            std::string name = entry.image;
            name.resize(name.size() - 4);
            const ColorRGBAf c = entry.color;
            Texture2D& texture = DrawTexture(
                a.b, name.c_str(), id++, feed.pictureSize, feed.pictureSize,
                [&](int x, int y) {
                    const float dx = float(x) - centre, dy = float(y) - centre;
                    // Measured between pixel centres, with the edge left out. For a picture of 5
                    // pixels the centre is 2; with a radius of 2, pixel (2, 1) is white, while (2,
                    // 0) has a squared distance of 4 and keeps the card's colour.
                    if (dx * dx + dy * dy < feed.discRadius * feed.discRadius)
                        return Rgba{255, 255, 255, 255};
                    // The channels are cut, not rounded: 0.5 gives 127.
                    return Rgba{uint8_t(c.r * 255.0f), uint8_t(c.g * 255.0f), uint8_t(c.b * 255.0f), 255};
                },
                file);
            assets.emplace_back(std::string(GameLiterals::Promo::kImagesFolder) + "/" + name, &texture);
        }
        // The built-in feed texts, named like the feed files less their extension.
        for (const bool featured : {false, true})
        {
            std::string name = featured ? GameLiterals::Promo::kFeaturedFeedFile : GameLiterals::Promo::kListFeedFile;
            // The feed file constants must end in an extension of 4 characters, dot included.
            name.resize(name.size() - 4);
            TextAsset& text = a.b.Make<TextAsset>(file, id++);
            text.SetName(name.c_str());
            text.SetText(core::string(PromoFeedText(feed, featured).c_str()));
            assets.emplace_back(name, &text);
        }
        return assets;
    }
}
