/*
 * Turns "itempage", "rewardpanel" and "promolist" entries of the content text into scene objects,
 * with the fields and button calls of their scripts filled in. HandleScreenEntries registers a
 * handler for each kind, and a handler passes its entry and the parent panel to the matching Add
 * function. That function checks the entry's children through PanelParts, then builds with
 * SceneWriter from the numbers, colours and words the parts hold. Errors gather in SceneContent: a
 * helper that meets one reports it and carries on, so the Add functions test Ok() before they
 * build and return it again at the end.
 */
#include "Tools/ContentBuilder/GameScenesInternal.h"

#include <initializer_list>
#include <string>
#include <vector>

#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/HomeAndMenus.h"
#include "Game/Scripts/PromoPanels.h"
#include "Game/Scripts/Rewards.h"
#include "Game/Scripts/Shop.h"
#include "Managed/LudexEngine.UI/UiImage.h"
#include "Managed/LudexEngine.UI/UiLayoutGroups.h"
#include "Managed/LudexEngine.UI/UiSelectable.h"
#include "Managed/LudexEngine.UI/UiTextGraphic.h"
#include "Modules/Animation/Animator.h"
#include "Modules/Animation/AnimatorController/AnimatorController.h"
#include "Runtime/Transform/Transform.h"

namespace GameScenes
{
    // Sorts the children of an entry into named parts: each kind in `kinds` has to be there
    // exactly once, without words of its own. A constructor can't return a result, so a mistake is
    // reported through content.Fail and the caller has to ask content.Ok() before it relies on the
    // parts.
    PanelParts::PanelParts(SceneContent& content, const ContentText::Entry& panel,
        std::initializer_list<const char*> kinds, const char* listed)
        : m_Content(content)
    {
        for (const ContentText::Entry& child : panel.children)
        {
            // Children of the `listed` kind may repeat and are left to the caller, which walks
            // them itself; an item page passes "item" here. With a null `listed` no child is let
            // through unchecked.
            if (listed != nullptr && child.kind == listed)
                continue;
            bool known = false;
            for (const char* kind : kinds)
                known = known || child.kind == kind;
            // Find looks through the parts accepted so far, so a second child of the same kind is
            // caught here. For example, a second "row" finds the first one and fails, as does a
            // kind outside the list.
            if (!known || Find(child.kind.c_str()) != nullptr || !child.words.empty())
            {
                content.Fail(child, "'" + child.kind + "' is no part of the " + panel.kind + ", or is there twice");
                return;
            }
            // Pointers into panel.children are kept, not copies, so the entry has to outlive this
            // object and its children must not be moved meanwhile.
            m_Parts.push_back(&child);
        }
        // The loop above refuses strange and repeated children but can't notice an absent one, so
        // the expected kinds are gone through once more. The first one without a part is reported
        // against the panel, as there is no child to point to.
        for (const char* kind : kinds)
            if (Find(kind) == nullptr)
            {
                content.Fail(panel, "the " + panel.kind + " needs its " + kind);
                return;
            }
    }

    // A linear search by kind, null when there is no such part. The constructor relies on that
    // null both to spot repeats and to find what is absent.
    const ContentText::Entry* PanelParts::Find(const char* kind) const
    {
        for (const ContentText::Entry* part : m_Parts)
            if (part->kind == kind)
                return part;
        return nullptr;
    }

    // Gives a reference in either case, so the readers below need no null test and building can go
    // on after a failed check.
    const ContentText::Entry& PanelParts::operator[](const char* kind) const
    {
        // Only read when the parts are all there; an empty entry otherwise, whose reads fail.
        static const ContentText::Entry kMissing;
        const ContentText::Entry* part = Find(kind);
        return part != nullptr ? *part : kMissing;
    }

    // Reads a number of one part, with 0 as the fallback handed to FloatOf. Rect, Box, Text and
    // Button take their places and sizes through it, so those four keys mean the same for the
    // different parts.
    float PanelParts::Float(const char* kind, const char* key)
    {
        return m_Content.FloatOf((*this)[kind], key, 0);
    }

    ColorRGBAf PanelParts::Color(const char* kind, const char* key)
    {
        return m_Content.ColorOf((*this)[kind], key);
    }

    // Makes an object with a place and size but no picture; callers add an image or children to
    // it. The parent comes as a pointer here, while Box, Text and Button take a reference.
    GameObject& PanelParts::Rect(SceneWriter& w, const char* kind, const char* name, GameObject* parent)
    {
        return w.Rect(name, parent, Float(kind, "x"), Float(kind, "y"), Float(kind, "w"), Float(kind, "h"));
    }

    // Like Rect, but also hands the part's colour to the writer, so a part built this way needs a
    // colour as well as a place.
    GameObject& PanelParts::Box(SceneWriter& w, const char* kind, const char* name, GameObject& parent)
    {
        return w.Box(name, parent, Float(kind, "x"), Float(kind, "y"), Float(kind, "w"), Float(kind, "h"), Color(kind));
    }

    // A `text` that isn't null replaces the part's own words, which is how an item's key or a
    // reward's amount gets into a part that otherwise gives only place and style. An empty string
    // counts as given: it writes an empty text and doesn't fall back to the part's "text".
    UIN::Text* PanelParts::Text(SceneWriter& w, const char* kind, const char* name, GameObject& parent,
        const char* text)
    {
        const ContentText::Entry& part = (*this)[kind];
        const std::string written = text != nullptr ? std::string(text) : m_Content.TextOf(part, "text");
        const std::string align = m_Content.TextOf(part, "align");
        // Left gives 3, right gives 5 and anything else 4, so a part without 'align' is centred
        // just like one that says "centre". A misspelt word also gets 4 here, but the test below
        // reports it.
        const int32_t alignment = align == "left" ? 3 : (align == "right" ? 5 : 4);
        if (!align.empty() && align != "left" && align != "right" && align != "centre")
            m_Content.Fail(part, "'align' is not left, centre or right: " + align);
        // The fallback of 0 is below the smallest size accepted, so leaving the size out is
        // reported in the same way as writing 0 or a negative one.
        const int size = m_Content.IntOf(part, "size", 0);
        if (size <= 0)
            m_Content.Fail(part, "a " + part.kind + " needs a 'size' above 0");
        return w.Text(name, parent, Float(kind, "x"), Float(kind, "y"), Float(kind, "w"), Float(kind, "h"),
            written.c_str(), size, Color(kind), alignment);
    }

    // Builds a button whose label is optional. `out` is passed on to the writer for callers that
    // need the button's object as well as its component, as the popup's close button does.
    UIN::Button* PanelParts::Button(SceneWriter& w, const char* kind, const char* name, GameObject& parent,
        GameObject** out)
    {
        const ContentText::Entry& part = (*this)[kind];
        const std::string label = m_Content.TextOf(part, "label");
        const int labelSize = m_Content.IntOf(part, "labelSize", 0);
        // A size is asked for only when there is a label to draw, so a plain coloured button may
        // leave out both keys.
        if (!label.empty() && labelSize <= 0)
            m_Content.Fail(part, "a labelled " + part.kind + " needs a 'labelSize' above 0");
        // An empty label is passed as null rather than as an empty string, which is how the writer
        // is told that the button has none.
        return w.Button(name, parent, Float(kind, "x"), Float(kind, "y"), Float(kind, "w"), Float(kind, "h"),
            Color(kind), label.empty() ? nullptr : label.c_str(), labelSize, nullptr, nullptr, nullptr, out);
    }

    namespace
    {
        using ostrel::Ref;

        // A page of items the menu unlocks with coins: each row an unlockable item with its name, price, picture
        // and its locked and unlocked looks, filled in by the page's layout when it starts.
        // An "itempage" entry: the rows' container's place, the rows' parts, and its "item" entries (key, price,
        // colour), the rows from the first row's place down by the row's step.
        bool AddItemPage(SceneWriter& w, SceneContent& content, const ContentText::Entry& page, GameObject& panel)
        {
            // One "item" entry after reading, held until the rows are built so that the whole list
            // can be checked before the first object is made.
            struct PageItem
            {
                std::string key;
                int32_t price;
                ColorRGBAf color;
            };
            PanelParts parts(content, page,
                {"row", "picture", "name", "price", "locked", "lockedLabel", "unlocked", "unlockedLabel", "coins"},
                "item");
            std::vector<PageItem> items;
            for (const ContentText::Entry& entry : page.children)
                if (entry.kind == "item")
                {
                    // PanelParts skipped the items, so their form is checked here: exactly one
                    // word, the key, and nothing indented below it. That makes words[0] valid in
                    // the line that follows.
                    if (entry.words.size() != 1 || !entry.children.empty())
                        return content.Fail(entry, "an item page's item has its key and no children");
                    items.push_back(
                        PageItem{entry.words[0], content.IntOf(entry, "price", 0), content.ColorOf(entry, "color")});
                }
            // The page's place and the row's spacing are read before the Ok() test, so mistakes in
            // them stop the page before anything is added to the panel.
            const float place[4] = {content.FloatOf(page, "x", 0), content.FloatOf(page, "y", 0),
                content.FloatOf(page, "w", 0), content.FloatOf(page, "h", 0)};
            const float rowX = parts.Float("row", "x"), firstY = parts.Float("row", "y");
            const float rowStep = parts.Float("row", "step");
            if (!content.Ok())
                return false;
            // An entry without items is accepted: the count is 0, the arrays are empty and only
            // the container and the coin text are built.
            const int count = int(items.size());
            auto* layout = w.Script<Game::PageLayout>(panel, "PageLayout");
            GameObject& container = w.Rect("Items", &panel, place[0], place[1], place[2], place[3]);
            layout->container = Wrapper<LudexEngine::Transform>(container.QueryTransform());
            // Sprites, keys and prices run in parallel: index i in each belongs to row i, in the
            // order of the "item" entries. A new array of this kind has to be sized by `count` and
            // filled in the loop below.
            layout->sprites = ostrel::Array<Ref<LudexEngine::Sprite>>::New(count);
            layout->keys = ostrel::Array<Ref<System::String>>::New(count);
            layout->prices = ostrel::Array<int32_t>::New(count);
            // Given an array of length 0 instead of being left unset; the rows built here are not
            // put into it.
            layout->stageButtons = ostrel::Array<Ref<Game::UnlockableItem>>::New(0);
            for (int i = 0; i < count; ++i)
            {
                // Rows go downwards as y falls. With a first y of 200 and a step of 90, rows 0, 1
                // and 2 lie at 200, 110 and 20. The step is a distance between row places, so it
                // has to exceed the row's height for a gap to remain.
                const float y = firstY - float(i) * rowStep;
                GameObject& row = w.Box("Item", container, rowX, y, parts.Float("row", "w"), parts.Float("row", "h"),
                    parts.Color("row"));
                auto* item = w.Script<Game::UnlockableItem>(row, "UnlockableItem");
                GameObject& picture = parts.Rect(w, "picture", "Picture", &row);
                item->image = w.Image(picture, items[size_t(i)].color, w.a.disc);
                // The key serves twice: it is the name shown in the row and, further down, the
                // entry of the layout's keys. Changing how a name is shown here must leave the
                // stored key alone.
                item->nameText = parts.Text(w, "name", "Name", row, items[size_t(i)].key.c_str());
                item->priceText = parts.Text(w, "price", "Price", row);
                GameObject& locked = parts.Box(w, "locked", "Locked", row);
                parts.Text(w, "lockedLabel", "Label", locked);
                GameObject& open = parts.Box(w, "unlocked", "Unlocked", row);
                parts.Text(w, "unlockedLabel", "Label", open);
                // Both looks are built and left switched on, one over the other's row; the item
                // holds a reference to each so that they can be switched separately.
                item->lockedLook = Wrapper<LudexEngine::GameObject>(&locked);
                item->unlockedLook = Wrapper<LudexEngine::GameObject>(&open);
                (*layout->sprites)[i] = Wrapper<LudexEngine::Sprite>(w.a.disc);
                (*layout->keys)[i] = ostrel::NewString(items[size_t(i)].key.c_str());
                (*layout->prices)[i] = items[size_t(i)].price;
            }
            // The coin text hangs on the panel rather than on the container, so it is placed
            // relative to the panel and isn't among the rows.
            layout->coinText = parts.Text(w, "coins", "Coins", panel);
            // The parts' texts and sizes are first read while building, so mistakes found there
            // show up only in this second test.
            return content.Ok();
        }

        // The coins popup of a reward panel, stored hidden: a shaking box that bursts into the amount counted up,
        // with its close button; and the shade behind it. A "popup" entry: its place, the shade's colour and its
        // parts.
        struct RewardPopup
        {
            // What the reward panel needs back: the host and the shade to store in its script, and
            // the close button to wire to that script's ClosePopup.
            GameObject* host;
            GameObject* shade;
            UIN::Button* closeButton;
        };

        // Builds the popup under `root`, not under the panel. It returns no success flag: a wrong
        // or absent part is reported to `content`, building goes on with the empty entry, and the
        // caller's closing Ok() turns that into a failure.
        RewardPopup AddRewardPopup(SceneWriter& w, SceneContent& content, const ContentText::Entry& entry,
            GameObject& root)
        {
            PanelParts parts(content, entry,
                {"backdrop", "box", "boxLabel", "title", "titleText", "coins", "coinsText", "coinsLabel",
                    "coinsLabelText", "close"});
            // The shade is a sibling of the popup, made before it, and not its child. Switching
            // the popup on therefore doesn't bring the shade along, which is why the panel's
            // script gets a reference to both.
            GameObject& shade = w.Fill("PopupShade", &root);
            w.Image(shade, content.ColorOf(entry, "shade"), nullptr);
            shade.SetActive(false);
            GameObject& host = w.Rect("RewardPopup", &root, content.FloatOf(entry, "x", 0),
                content.FloatOf(entry, "y", 0), content.FloatOf(entry, "w", 0), content.FloatOf(entry, "h", 0));
            auto* popup = w.Script<Game::PopupEvents>(host, "PopupEvents");
            GameObject& backdrop = parts.Box(w, "backdrop", "Backdrop", host);
            GameObject& box = parts.Box(w, "box", "Box", host);
            parts.Text(w, "boxLabel", "Label", box);
            // Switched off by itself, besides the host below, so activating the host alone still
            // leaves the box hidden.
            box.SetActive(false);
            GameObject& title = parts.Rect(w, "title", "Title", &host);
            parts.Text(w, "titleText", "Text", title);
            GameObject& coins = parts.Rect(w, "coins", "Coins", &host);
            popup->amountText = parts.Text(w, "coinsText", "Amount", coins);
            GameObject& coinsLabel = parts.Rect(w, "coinsLabel", "CoinsLabel", &host);
            parts.Text(w, "coinsLabelText", "Text", coinsLabel);
            // An object without a picture, made to fill the popup's fourth content slot, as the
            // entry has just three things to put in these slots.
            GameObject& spare = w.Rect("Sparkle", &host, 0, 0, 10, 10);
            GameObject* closeObject = nullptr;
            // closeObject is filled in by this call, so the button has to be made before the
            // references below are set. The same object goes into two fields: it is the second
            // content piece and also the popup's close button.
            UIN::Button* close = parts.Button(w, "close", "Close", host, &closeObject);
            popup->box = Wrapper<LudexEngine::Transform>(box.QueryTransform());
            popup->content1 = Wrapper<LudexEngine::GameObject>(&title);
            popup->content2 = Wrapper<LudexEngine::GameObject>(closeObject);
            popup->content3 = Wrapper<LudexEngine::GameObject>(&coins);
            popup->content4 = Wrapper<LudexEngine::GameObject>(&spare);
            popup->backdrop = Wrapper<LudexEngine::GameObject>(&backdrop);
            popup->closeButton = Wrapper<LudexEngine::GameObject>(closeObject);
            // Done last, once the children and references are in place, so the popup is stored
            // hidden as the shade is.
            host.SetActive(false);
            return RewardPopup{&host, &shade, close};
        }

        // The free-coins panels: the daily reward (claimed once a day, the wait shown on its bar) and the timed
        // gift (a rewarded video in the day's window, its gifts counted).
        // A "rewardpanel" entry: daily or not, the amount its coin shows and the daily reward's period or the
        // gift's window; its parts, the daily one's bar or the gift's count, and its popup.
        bool AddRewardPanel(SceneWriter& w, SceneContent& content, const ContentText::Entry& entry, GameObject& root,
            GameObject& panel)
        {
            // This flag picks the keys to read, the parts to demand and the script to attach. An
            // entry that leaves it out is a timed gift.
            const bool daily = content.BoolOf(entry, "daily", false);
            const std::string amount = content.TextOf(entry, "amount");
            int period[3] = {};
            std::string window[2];
            if (daily)
            {
                period[0] = content.IntOf(entry, "periodHours", 0);
                period[1] = content.IntOf(entry, "periodMinutes", 0);
                period[2] = content.IntOf(entry, "periodSeconds", 0);
            }
            else
            {
                window[0] = content.TextOf(entry, "windowStart");
                window[1] = content.TextOf(entry, "windowEnd");
            }
            // The two lists differ only in "track" and "bar" against "gifts". A daily entry with a
            // "gifts" child is therefore refused, as is a gift with a bar, instead of the extra
            // part being dropped in silence.
            PanelParts parts = daily
                ? PanelParts(content, entry, {"glow", "coin", "amount", "state", "claim", "track", "bar", "popup"})
                : PanelParts(content, entry, {"glow", "coin", "amount", "state", "claim", "gifts", "popup"});
            if (!content.Ok())
                return false;
            // Button accepts a part without a label, but a claim button without words is refused
            // here, before the first object is made.
            if (content.TextOf(parts["claim"], "label").empty())
                return content.Fail(parts["claim"], "a reward panel's claim needs a 'label'");
            GameObject& glow = parts.Rect(w, "glow", "Glow", &panel);
            w.Image(glow, parts.Color("glow"), w.a.disc);
            // The cast is valid because the component is asked for by the name "Animator"; the
            // name and the type have to change together. Both scripts below get this glow as their
            // animatedObject.
            static_cast<Animator&>(w.AddByName(glow, "Animator")).SetRuntimeAnimatorController(RewardController(w.a));
            GameObject& coin = parts.Rect(w, "coin", "Coin", &panel);
            w.Image(coin, parts.Color("coin"), w.a.disc);
            // The amount comes from the panel's entry and overrides the part's own text; the part
            // gives the place, size and colour.
            parts.Text(w, "amount", "Amount", coin, amount.c_str());
            UIN::Text* label = parts.Text(w, "state", "State", panel);
            UIN::Button* button = parts.Button(w, "claim", "Claim", panel);
            // The popup's children are checked only inside this call, by a PanelParts of its own;
            // the one above merely saw that a "popup" part exists.
            const RewardPopup popup = AddRewardPopup(w, content, parts["popup"], root);
            UIN::Button& close = *popup.closeButton;
            if (daily)
            {
                auto* script = w.Script<Game::DailyRewardPanel>(panel, "DailyRewardPanel");
                script->label = label;
                script->claimButton = button;
                GameObject& track = parts.Box(w, "track", "Track", panel);
                // The bar is a child of the track, so its place and size in the content are
                // relative to the track.
                GameObject& bar = parts.Rect(w, "bar", "Bar", &track);
                script->progressImage = w.Image(bar, parts.Color("bar"), w.a.white);
                // As a horizontally filled image the bar shows progress through its fill amount,
                // from 0 for none to 1 for full width, and its rectangle stays as it is. It is
                // stored at 0, so it starts out empty.
                script->progressImage->SetImageType(UIN::ImageType::Filled);
                script->progressImage->SetFillMethod(UIN::FillMethod::Horizontal);
                script->progressImage->SetFillAmount(0);
                script->periodHours = period[0];
                script->periodMinutes = period[1];
                script->periodSeconds = period[2];
                script->popupHost = Wrapper<LudexEngine::GameObject>(popup.host);
                script->popupShade = Wrapper<LudexEngine::GameObject>(popup.shade);
                script->animatedObject = Wrapper<LudexEngine::GameObject>(&glow);
                // Calls are bound by method name. Renaming OnClaimClicked or ClosePopup in the
                // script means changing the text here too, as the compiler can't tie the two
                // together.
                w.AddCall(*button, script, "OnClaimClicked");
                w.AddCall(close, script, "ClosePopup");
            }
            else
            {
                auto* script = w.Script<Game::RewardTimerPanel>(panel, "RewardTimerPanel");
                script->label = label;
                script->giftButton = button;
                // The window's ends are handed on as the text written in the content, while the
                // daily period above is stored as whole numbers.
                script->windowStartText = ostrel::NewString(window[0].c_str());
                script->windowEndText = ostrel::NewString(window[1].c_str());
                script->giftsText = parts.Text(w, "gifts", "Gifts", panel);
                script->popupHost = Wrapper<LudexEngine::GameObject>(popup.host);
                script->popupShade = Wrapper<LudexEngine::GameObject>(popup.shade);
                script->animatedObject = Wrapper<LudexEngine::GameObject>(&glow);
                w.AddCall(*button, script, "OnGiftClicked");
                w.AddCall(close, script, "ClosePopup");
            }
            return content.Ok();
        }

        // The promotion list screen: the list's views made from the hidden template into the content column
        // (its parts: the template, its image and caption; the column with its spacing), its close button, the
        // loading picture until the feed is in, and the two clear side images.
        bool AddPromoList(SceneWriter& w, SceneContent& content, const ContentText::Entry& entry, GameObject& root,
            GameObject& panel)
        {
            namespace PP = GameLiterals::Promo;
            PanelParts parts(content, entry, {"loading", "column", "template", "image", "caption", "close"});
            if (!content.Ok())
                return false;
            // The script sits on the screen's root, and no field of it is set here. The objects
            // below instead carry names from GameLiterals::Promo, so those constants and the
            // parentage are what this function offers for finding them; keep both when
            // rearranging.
            w.Script<Game::PromoList>(root, "PromoList");
            // Fully transparent pictures would still catch taps, so they are taken out of the
            // raycast.
            for (const char* side : PP::kListSideChildren)
                w.Image(w.Rect(side, &root, 0, 0, 10, 10), Hex(0x000000, 0.0f), nullptr)->m_RaycastTarget = false;
            w.Image(parts.Rect(w, "loading", PP::kListLoadingChild, &panel), parts.Color("loading"), w.a.disc);
            GameObject& column = parts.Rect(w, "column", PP::kListContentChild, &panel);
            // The layout group places the column's children from the top, centred. With forced
            // expansion off, spare room isn't shared out among them, so the gap between them stays
            // at the content's spacing.
            auto* layout = w.Ui<UIN::VerticalLayoutGroup>(column, "VerticalLayoutGroup");
            layout->m_Spacing = parts.Float("column", "spacing");
            layout->m_ChildAlignment = UIN::TextAnchor::UpperCenter;
            layout->m_ChildForceExpandWidth = false;
            layout->m_ChildForceExpandHeight = false;
            GameObject& item = parts.Box(w, "template", PP::kListTemplateChild, panel);
            w.Script<Game::PromoItemView>(item, "PromoItemView");
            w.Image(parts.Rect(w, "image", PP::kItemImageChild, &item), parts.Color("image"), nullptr);
            parts.Text(w, "caption", PP::kItemCaptionChild, item);
            // A clear tap area over the whole view.
            w.Button(PP::kItemButtonChild, item, 0, 0, parts.Float("template", "w"), parts.Float("template", "h"),
                Hex(0x000000, 0.0f), nullptr, 0, nullptr, nullptr);
            parts.Button(w, "close", PP::kListCloseChild, panel);
            return content.Ok();
        }
    }

    // The handlers capture `w` and `content` by reference, so both objects have to live for as
    // long as entries may still be handled.
    void HandleScreenEntries(SceneWriter& w, SceneContent& content)
    {
        // The last parameter has no name and is never set: none of these three kinds reports an
        // object of its own back to the caller.
        content.Handle("itempage", [&](const ContentText::Entry& entry, GameObject* parent, GameObject*&) {
            if (parent == nullptr)
                return content.Fail(entry, "a " + entry.kind + " is indented under its panel");
            return AddItemPage(w, content, entry, *parent);
        });
        content.Handle("rewardpanel", [&](const ContentText::Entry& entry, GameObject* parent, GameObject*&) {
            if (parent == nullptr)
                return content.Fail(entry, "a " + entry.kind + " is indented under its panel");
            // The popup and the promotion list's script belong to the screen's root rather than to
            // the panel, so without a root nothing is built and the handler returns false.
            GameObject* root = content.Root();
            return root != nullptr && AddRewardPanel(w, content, entry, *root, *parent);
        });
        content.Handle("promolist", [&](const ContentText::Entry& entry, GameObject* parent, GameObject*&) {
            if (parent == nullptr)
                return content.Fail(entry, "a " + entry.kind + " is indented under its panel");
            GameObject* root = content.Root();
            return root != nullptr && AddPromoList(w, content, entry, *root, *parent);
        });
    }
}
