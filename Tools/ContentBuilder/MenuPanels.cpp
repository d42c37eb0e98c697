#include "Tools/ContentBuilder/GameScenesInternal.h"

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
    namespace
    {
        using ostrel::Ref;

        // A page of items the menu unlocks with coins: each row an unlockable item with its name, price, picture
        // and its locked and unlocked looks, filled in by the page's layout when it starts.
        // An "itempage" entry: its "item" entries (key, price, colour) are the rows.
        bool AddItemPage(SceneWriter& w, SceneContent& content, const ContentText::Entry& page, GameObject& panel)
        {
            struct PageItem
            {
                std::string key;
                int32_t price;
                ColorRGBAf color;
            };
            std::vector<PageItem> items;
            for (const ContentText::Entry& entry : page.children)
            {
                if (entry.kind != "item" || entry.words.size() != 1 || !entry.children.empty())
                    return content.Fail(entry, "an item page holds items, each with its key");
                items.push_back(
                    PageItem{entry.words[0], content.IntOf(entry, "price", 0), content.ColorOf(entry, "color")});
            }
            if (!content.Ok())
                return false;
            const int count = int(items.size());
            auto* layout = w.Script<Game::PageLayout>(panel, "PageLayout");
            GameObject& container = w.Rect("Items", &panel, 0, -30, 600, 640);
            layout->container = Wrapper<LudexEngine::Transform>(container.QueryTransform());
            layout->sprites = ostrel::Array<Ref<LudexEngine::Sprite>>::New(count);
            layout->keys = ostrel::Array<Ref<System::String>>::New(count);
            layout->prices = ostrel::Array<int32_t>::New(count);
            layout->stageButtons = ostrel::Array<Ref<Game::UnlockableItem>>::New(0);
            for (int i = 0; i < count; ++i)
            {
                const float y = 240.0f - float(i) * 160.0f;
                GameObject& row = w.Box("Item", container, 0, y, 600, 140, Hex(0x000000, 0.25f));
                auto* item = w.Script<Game::UnlockableItem>(row, "UnlockableItem");
                GameObject& picture = w.Rect("Picture", &row, -220, 0, 110, 110);
                item->image = w.Image(picture, items[size_t(i)].color, w.a.disc);
                item->nameText = w.Text("Name", row, -20, 20, 260, 50, items[size_t(i)].key.c_str(), 32, Hex(0xffffff),
                    3);
                item->priceText = w.Text("Price", row, -20, -28, 260, 44, "0", 28, Hex(0xffd54f), 3);
                GameObject& locked = w.Box("Locked", row, 200, 0, 150, 70, Hex(0xe53935));
                w.Text("Label", locked, 0, 0, 150, 70, "Locked", 28, Hex(0xffffff));
                GameObject& open = w.Box("Unlocked", row, 200, 0, 150, 70, Hex(0x43a047));
                w.Text("Label", open, 0, 0, 150, 70, "Open", 28, Hex(0xffffff));
                item->lockedLook = Wrapper<LudexEngine::GameObject>(&locked);
                item->unlockedLook = Wrapper<LudexEngine::GameObject>(&open);
                (*layout->sprites)[i] = Wrapper<LudexEngine::Sprite>(w.a.disc);
                (*layout->keys)[i] = ostrel::NewString(items[size_t(i)].key.c_str());
                (*layout->prices)[i] = items[size_t(i)].price;
            }
            layout->coinText = w.Text("Coins", panel, 0, -440, 600, 50, "", 30, Hex(0xffd54f));
            return true;
        }

        // The coins popup of a reward panel, stored hidden: a shaking box that bursts into the amount counted up,
        // with its close button; and the shade behind it.
        struct RewardPopup
        {
            GameObject* host;
            GameObject* shade;
            UIN::Button* closeButton;
        };

        RewardPopup AddRewardPopup(SceneWriter& w, GameObject& root)
        {
            GameObject& shade = w.Fill("PopupShade", &root);
            w.Image(shade, Hex(0x000000, 0.6f), nullptr);
            shade.SetActive(false);
            GameObject& host = w.Rect("RewardPopup", &root, 0, 60, 560, 560);
            auto* popup = w.Script<Game::PopupEvents>(host, "PopupEvents");
            GameObject& backdrop = w.Box("Backdrop", host, 0, 0, 560, 560, Hex(0x1a237e, 0.97f));
            GameObject& box = w.Box("Box", host, 0, 0, 200, 200, Hex(0xffb300));
            w.Text("Label", box, 0, 0, 200, 200, "?", 120, Hex(0xffffff));
            box.SetActive(false);
            GameObject& title = w.Rect("Title", &host, 0, 190, 520, 90);
            w.Text("Text", title, 0, 0, 520, 90, "You won!", 56, Hex(0xffeb3b));
            GameObject& coins = w.Rect("Coins", &host, 0, 40, 520, 160);
            popup->amountText = w.Text("Amount", coins, 0, 0, 520, 160, "0", 110, Hex(0xffd54f));
            GameObject& coinsLabel = w.Rect("CoinsLabel", &host, 0, -80, 520, 60);
            w.Text("Text", coinsLabel, 0, 0, 520, 60, "coins", 40, Hex(0xffffff));
            GameObject& spare = w.Rect("Sparkle", &host, 0, 0, 10, 10);
            GameObject* closeObject = nullptr;
            UIN::Button* close = w.Button("Close", host, 0, -200, 260, 90, Hex(0x43a047), "OK", 40, nullptr, nullptr,
                nullptr, &closeObject);
            popup->box = Wrapper<LudexEngine::Transform>(box.QueryTransform());
            popup->content1 = Wrapper<LudexEngine::GameObject>(&title);
            popup->content2 = Wrapper<LudexEngine::GameObject>(closeObject);
            popup->content3 = Wrapper<LudexEngine::GameObject>(&coins);
            popup->content4 = Wrapper<LudexEngine::GameObject>(&spare);
            popup->backdrop = Wrapper<LudexEngine::GameObject>(&backdrop);
            popup->closeButton = Wrapper<LudexEngine::GameObject>(closeObject);
            host.SetActive(false);
            return RewardPopup{&host, &shade, close};
        }

        // The free-coins panels: the daily reward (claimed once a day, the wait shown on its bar) and the timed
        // gift (a rewarded video in the day's window, its gifts counted).
        // A "rewardpanel" entry: daily or not, the amount its coin shows, its button's label and the daily
        // reward's period or the gift's window.
        bool AddRewardPanel(SceneWriter& w, SceneContent& content, const ContentText::Entry& entry, GameObject& root,
            GameObject& panel)
        {
            const bool daily = content.BoolOf(entry, "daily", false);
            const std::string amount = content.TextOf(entry, "amount");
            const std::string buttonLabel = content.TextOf(entry, "button");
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
            if (!entry.children.empty())
                return content.Fail(entry, "a reward panel has no children");
            if (buttonLabel.empty())
                return content.Fail(entry, "a reward panel needs a 'button' label");
            if (!content.Ok())
                return false;
            GameObject& glow = w.Rect("Glow", &panel, 0, 120, 300, 300);
            w.Image(glow, Hex(0xffeb3b, 0.35f), w.a.disc);
            static_cast<Animator&>(w.AddByName(glow, "Animator")).SetRuntimeAnimatorController(RewardController(w.a));
            GameObject& coin = w.Rect("Coin", &panel, 0, 120, 200, 200);
            w.Image(coin, Hex(0xffb300), w.a.disc);
            w.Text("Amount", coin, 0, 0, 200, 200, amount.c_str(), 60, Hex(0xffffff));
            UIN::Text* label = w.Text("State", panel, 0, -70, 600, 70, "", 40, Hex(0xffffff));
            UIN::Button* button = w.Button("Claim", panel, 0, -300, 360, 110, Hex(0x43a047), buttonLabel.c_str(), 44,
                nullptr, nullptr);
            const RewardPopup popup = AddRewardPopup(w, root);
            UIN::Button& close = *popup.closeButton;
            if (daily)
            {
                auto* script = w.Script<Game::DailyRewardPanel>(panel, "DailyRewardPanel");
                script->label = label;
                script->claimButton = button;
                GameObject& track = w.Box("Track", panel, 0, -160, 520, 40, Hex(0x000000, 0.35f));
                GameObject& bar = w.Rect("Bar", &track, 0, 0, 500, 24);
                script->progressImage = w.Image(bar, Hex(0xffd54f), w.a.white);
                script->progressImage->SetImageType(UIN::ImageType::Filled);
                script->progressImage->SetFillMethod(UIN::FillMethod::Horizontal);
                script->progressImage->SetFillAmount(0);
                script->periodHours = period[0];
                script->periodMinutes = period[1];
                script->periodSeconds = period[2];
                script->popupHost = Wrapper<LudexEngine::GameObject>(popup.host);
                script->popupShade = Wrapper<LudexEngine::GameObject>(popup.shade);
                script->animatedObject = Wrapper<LudexEngine::GameObject>(&glow);
                w.AddCall(*button, script, "OnClaimClicked");
                w.AddCall(close, script, "ClosePopup");
            }
            else
            {
                auto* script = w.Script<Game::RewardTimerPanel>(panel, "RewardTimerPanel");
                script->label = label;
                script->giftButton = button;
                script->windowStartText = ostrel::NewString(window[0].c_str());
                script->windowEndText = ostrel::NewString(window[1].c_str());
                script->giftsText = w.Text("Gifts", panel, 0, -160, 600, 50, "", 32, Hex(0xffd54f));
                script->popupHost = Wrapper<LudexEngine::GameObject>(popup.host);
                script->popupShade = Wrapper<LudexEngine::GameObject>(popup.shade);
                script->animatedObject = Wrapper<LudexEngine::GameObject>(&glow);
                w.AddCall(*button, script, "OnGiftClicked");
                w.AddCall(close, script, "ClosePopup");
            }
            return true;
        }

        // The promotion list screen: the list's views made from the hidden template into the content column,
        // its close button, the loading picture until the feed is in, and the two clear side images.
        void AddPromoList(SceneWriter& w, GameObject& root, GameObject& panel)
        {
            namespace PP = GameLiterals::Promo;
            w.Script<Game::PromoList>(root, "PromoList");
            for (const char* side : PP::kListSideChildren)
                w.Image(w.Rect(side, &root, 0, 0, 10, 10), Hex(0x000000, 0.0f), nullptr)->m_RaycastTarget = false;
            w.Image(w.Rect(PP::kListLoadingChild, &panel, 0, 0, 120, 120), Hex(0xffffff, 0.6f), w.a.disc);
            GameObject& content = w.Rect(PP::kListContentChild, &panel, 0, -40, 580, 820);
            auto* column = w.Ui<UIN::VerticalLayoutGroup>(content, "VerticalLayoutGroup");
            column->m_Spacing = 20.0f;
            column->m_ChildAlignment = UIN::TextAnchor::UpperCenter;
            column->m_ChildForceExpandWidth = false;
            column->m_ChildForceExpandHeight = false;
            GameObject& item = w.Box(PP::kListTemplateChild, panel, 0, 0, 560, 200, Hex(0x000000, 0.25f));
            w.Script<Game::PromoItemView>(item, "PromoItemView");
            w.Image(w.Rect(PP::kItemImageChild, &item, -190, 0, 160, 160), Hex(0xffffff), nullptr);
            w.Text(PP::kItemCaptionChild, item, 60, 0, 320, 80, "", 36, Hex(0xffffff), 3);
            w.Button(PP::kItemButtonChild, item, 0, 0, 560, 200, Hex(0x000000, 0.0f), nullptr, 0, nullptr, nullptr);
            w.Button(PP::kListCloseChild, panel, 260, 430, 90, 90, Hex(0xe53935), "X", 44, nullptr, nullptr);
        }
    }

    void HandleScreenEntries(SceneWriter& w, SceneContent& content)
    {
        content.Handle("itempage", [&](const ContentText::Entry& entry, GameObject* parent, GameObject*&) {
            if (parent == nullptr)
                return content.Fail(entry, "a " + entry.kind + " is indented under its panel");
            GameObject& panel = *parent;
            return AddItemPage(w, content, entry, panel);
        });
        content.Handle("rewardpanel", [&](const ContentText::Entry& entry, GameObject* parent, GameObject*&) {
            if (parent == nullptr)
                return content.Fail(entry, "a " + entry.kind + " is indented under its panel");
            GameObject& panel = *parent;
            GameObject* root = content.Root();
            return root != nullptr && AddRewardPanel(w, content, entry, *root, panel);
        });
        content.Handle("promolist", [&](const ContentText::Entry& entry, GameObject* parent, GameObject*&) {
            if (parent == nullptr)
                return content.Fail(entry, "a " + entry.kind + " is indented under its panel");
            GameObject& panel = *parent;
            GameObject* root = content.Root();
            if (!entry.attributes.empty() || !entry.children.empty())
                return content.Fail(entry, "a promotion list has no attributes or children");
            if (root != nullptr)
                AddPromoList(w, *root, panel);
            return root != nullptr;
        });
    }
}
