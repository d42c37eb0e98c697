// The home menu's coin shop items, the popups shown when coins are short, the animated menu panels,
// the featured promotion popup and the UI event binding helpers.
#include <cstdio>
#include <string>

#include "Game/Scripts/AppBootstrap.h"
#include "Game/Scripts/Attempt.h"
#include "Game/Scripts/Effects.h"
#include "Game/Scripts/HomeAndMenus.h"
#include "Game/Scripts/Kits/TweenKit.h"
#include "Game/Scripts/Persistence.h"
#include "Game/Scripts/Promotion.h"
#include "Game/Scripts/Shop.h"
#include "Game/Scripts/SmallBehaviours.h"
#include "Game/Scripts/UiUtilities.h"
#include "Game/Scripts/WebPage.h"
#include "Managed/LudexEngine.CoreModule/Mathf.h"
#include "Managed/LudexEngine.InputLegacyModule/Input.h"

namespace Game
{
    using LudexEngine::PlayerPrefs;
    using Text::Str;
    namespace M = GameLiterals::Menus;
    using Animator = LudexEngine::AnimationModule::Animator;

    namespace
    {
        // Refresh and Buy must build the key the same way, or a bought item would show as locked
        // after the next refresh.
        System::String* UnlockKeyOf(System::String* itemKey)
        {
            return Text::Concat(itemKey, Str(GameLiterals::Prefs::kUnlockSuffix));
        }
        System::String* ShopDecimal(int32_t value)
        {
            return Str(std::to_string(value));
        }
        void Trigger(Animator* animator, const char* name)
        {
            Ref<Animator>(animator)->SetTrigger(Str(name));
        }
        void Untrigger(Animator* animator, const char* name)
        {
            Ref<Animator>(animator)->ResetTrigger(Str(name));
        }
        // Show: the hide trigger reset, the show trigger fired; hide the other way round.
        void ShowThrough(Animator* animator)
        {
            Untrigger(animator, GameLiterals::AnimatorParams::kHide);
            Trigger(animator, GameLiterals::AnimatorParams::kShow);
        }
        void HideThrough(Animator* animator)
        {
            Untrigger(animator, GameLiterals::AnimatorParams::kShow);
            Trigger(animator, GameLiterals::AnimatorParams::kHide);
        }
        // Clears both requests without firing one. A missing or destroyed animator is accepted
        // here, while showing and hiding need a live one.
        void ResetThrough(Animator* animator)
        {
            if (!LudexEngine::Object::op_Implicit(animator))
                return;
            Untrigger(animator, GameLiterals::AnimatorParams::kShow);
            Untrigger(animator, GameLiterals::AnimatorParams::kHide);
        }
    }

    // ---- shop items ---------------------------------------------------------------------------

    void UnlockableItem::Refresh()
    {
        unlocked = PlayerPrefs::GetInt(UnlockKeyOf(itemKey), 0) != 0 ||
            PlayerPrefs::GetInt(Str(GameLiterals::Prefs::kUnlockAll), 0) != 0;
        lockedLook->SetActive(!unlocked);
        unlockedLook->SetActive(unlocked);
        nameText->SetText(BuiltInTexts::Get(itemKey));
        priceText->SetText(ShopDecimal(price));
    }

    // Relies on the unlocked flag from the last Refresh, so Refresh should have run before the
    // item can be clicked.
    void UnlockableItem::Buy()
    {
        if (unlocked)
            return;
        // A balance equal to the price is enough and leaves zero coins.
        if (CoinWallet::Coins < price)
        {
            LudexEngine::Debug::Log(Text::Concat(Str(M::kNotEnoughCoinsLog), itemKey));
            // The popup gets the gap as well as the price: at a price of 100 with 30 coins, 70 are
            // missing. Nothing is stored or charged on this path.
            Ref<CoinShopPopup>(CoinShopPopup::Instance)->Show(itemKey, price, WrapSub(price, CoinWallet::Coins));
            return;
        }
        PlayerPrefs::SetInt(UnlockKeyOf(itemKey), 1);
        CoinWallet::Coins = WrapSub(CoinWallet::Coins, price);
        CoinWallet::Save();
        // The flag and both looks are updated directly, so no Refresh is needed. The flag also
        // makes a second click return at the top instead of charging again.
        unlocked = true;
        lockedLook->SetActive(false);
        unlockedLook->SetActive(true);
        Ref<GameData>(GameData::Instance)->AddCounterB(1);
        // The purchase is stored and charged before the sound is looked up, so it does not depend
        // on the sound object being there.
        Ref<SoundToggle>(FindObjectOfType<SoundToggle>())->PlayPurchaseSound();
        LudexEngine::Debug::Log(Text::Concat(Str(M::kBoughtLog), itemKey));
    }

    // Applies the same two tests as Buy, without its popup, log or charge.
    bool UnlockableItem::CanBuy()
    {
        return !unlocked && CoinWallet::Coins >= price;
    }

    void UnlockableItem::Select()
    {
        if (!unlocked)
            return;
        // The stage index is set before loading begins, so it is in place when the stage scene
        // opens.
        GameState::StageIndex = stageIndex;
        Ref<HomeScreen> home = HomeScreen::Instance;
        Ref<LoadingOverlay>(home->transitionPanel)->Begin(Str(GameLiterals::Scenes::kStage));
        LudexEngine::Debug::Log(Text::Concat(Str(M::kSelectedLog), ShopDecimal(stageIndex)));
    }

    void UnlockableItem::SetSprite(LudexEngine::Sprite* sprite)
    {
        image->SetSprite(sprite);
    }

    // Items keep their unlocked flag between refreshes, so a change to the pref that unlocks
    // everything reaches them through this call.
    void UnlockableItemList::RefreshAll()
    {
        for (int32_t i = 0; i < items->get_Count(); ++i)
            Ref<UnlockableItem>(items->get_Item(i))->Refresh();
    }

    // ---- coin shop popups ---------------------------------------------------------------------

    void CoinShopPopup::Awake()
    {
        Instance = this;
    }

    void CoinShopPopup::OnDestroy()
    {
        // Another popup may have registered itself before this one is destroyed, for instance
        // during a scene change. Its registration must not be wiped.
        if (Instance.Get() == this)
            Instance = nullptr;
    }

    void CoinShopPopup::RefreshCoins()
    {
        coinsText->SetText(ShopDecimal(CoinWallet::Coins));
    }

    // Keeps the request in the fields, then makes the root active before firing the trigger, as an
    // animator on an inactive object does not play. A second call replaces the values of the
    // first.
    void CoinShopPopup::Show(System::String* itemKey, int32_t itemPrice, int32_t missing)
    {
        shownKey = itemKey;
        shownPrice = itemPrice;
        shownMissing = missing;
        popupRoot->SetActive(true);
        ShowThrough(animator);
    }

    // Only the animation is started; the root stays active and the stored values stay as they are.
    void CoinShopPopup::Hide()
    {
        HideThrough(animator);
    }

    void CoinShopPopup::ResetTriggers()
    {
        ResetThrough(animator);
    }

    // Works like CoinShopPopup but has its own Instance, so both popups can exist side by side.
    void SkinCoinShopPopup::Awake()
    {
        Instance = this;
    }

    void SkinCoinShopPopup::OnDestroy()
    {
        // The same guard as in CoinShopPopup: only the registered popup clears the field.
        if (Instance.Get() == this)
            Instance = nullptr;
    }

    void SkinCoinShopPopup::RefreshCoins()
    {
        coinsText->SetText(ShopDecimal(CoinWallet::Coins));
    }

    // The root is made active before the trigger here too, and the three values replace those of
    // the previous request.
    void SkinCoinShopPopup::Show(System::String* itemKey, int32_t itemPrice, int32_t missing)
    {
        shownKey = itemKey;
        shownPrice = itemPrice;
        shownMissing = missing;
        popupRoot->SetActive(true);
        ShowThrough(animator);
    }

    void SkinCoinShopPopup::Hide()
    {
        HideThrough(animator);
    }

    void SkinCoinShopPopup::ResetTriggers()
    {
        ResetThrough(animator);
    }

    // ---- menu panels --------------------------------------------------------------------------

    void MenuPanels::Awake()
    {
        Instance = this;
    }

    void MenuPanels::OnDestroy()
    {
        if (Instance.Get() == this)
            Instance = nullptr;
    }

    // Two labels show the same balance, and both have to be written to stay equal. Nothing here
    // follows the wallet, so this must be called after the coins change.
    void MenuPanels::RefreshCoins()
    {
        coinsText1->SetText(ShopDecimal(CoinWallet::Coins));
        coinsText2->SetText(ShopDecimal(CoinWallet::Coins));
    }

    void MenuPanels::ShowPanel1()
    {
        panel1->SetActive(true);
        ShowThrough(animator1);
    }

    void MenuPanels::ShowPanel2()
    {
        panel2->SetActive(true);
        ShowThrough(animator2);
    }

    // Unlike the other two, this panel is not made active here, so its object must already be
    // active for the animation to show.
    void MenuPanels::ShowPanel3()
    {
        ShowThrough(animator3);
    }

    // Hiding fires the trigger and leaves the panel object active, as with the popups.
    void MenuPanels::HidePanel1()
    {
        HideThrough(animator1);
    }

    void MenuPanels::HidePanel2()
    {
        HideThrough(animator2);
    }

    void MenuPanels::HidePanel3()
    {
        HideThrough(animator3);
    }

    void MenuPanels::ResetPanel1()
    {
        ResetThrough(animator1);
    }

    void MenuPanels::ResetPanel2()
    {
        ResetThrough(animator2);
    }

    void MenuPanels::ResetPanel3()
    {
        ResetThrough(animator3);
    }

    // ---- featured promotion popup -------------------------------------------------------------

    namespace
    {
        // Objects are found by name at run time, so renaming one in the scene breaks the lookup
        // without any error at build time.
        LudexEngine::GameObject* Child(LudexEngine::GameObject* root, const char* name)
        {
            return ChildFinder::FindDeep(root, Str(name));
        }
        template<typename T>
        T* ComponentOf(LudexEngine::GameObject* go)
        {
            return Ref<LudexEngine::GameObject>(go)->GetComponent<T>();
        }
    }

    // The panel is looked up first, because the other names are searched beneath it. The picture
    // object supplies both the image and a button, so clicking the picture does the same as the
    // open button.
    void MenuButtons::Awake()
    {
        using LudexEngine::UI::Button;
        popupPanel = Child(get_gameObject(), M::kPromoPanel);
        pulseObject = Child(popupPanel, M::kPulseObject);
        LudexEngine::GameObject* pictureObject = Child(popupPanel, M::kPicture);
        picture = ComponentOf<LudexEngine::UI::RawImage>(pictureObject);
        closeButton = ComponentOf<Button>(Child(popupPanel, M::kCloseButton));
        spareButton = ComponentOf<Button>(Child(popupPanel, M::kSpareButton));
        openButton = ComponentOf<Button>(Child(popupPanel, M::kOpenButton));
        pictureButton = ComponentOf<Button>(pictureObject);
        UiEventRelay::AddClick(closeButton, ostrel::NewDelegate<Callback, &MenuButtons::HidePanel>(this));
        UiEventRelay::AddClick(openButton, ostrel::NewDelegate<Callback, &MenuButtons::OpenPromoTarget>(this));
        UiEventRelay::AddClick(pictureButton, ostrel::NewDelegate<Callback, &MenuButtons::OpenPromoTarget>(this));
    }

    // Decides whether the promotion popup shows. It does when forced, or when the bootstrap's
    // counter has reached the feed's number; otherwise the panel is hidden.
    void MenuButtons::CheckPromo(bool force)
    {
        Ref<PromoFeed> feed = PromoFeed::Instance;
        const bool live = LudexEngine::Object::op_Implicit(feed);
        // A missing feed and a feed without a list both count as zero items. The order of the
        // tests keeps a missing feed from being read.
        const int32_t count = live && feed->featuredItems ? feed->featuredItems->get_Count() : 0;
        LudexEngine::Debug::Log(Text::Concat(Str(M::kPromoCheckLog), ShopDecimal(count)));
        // With nothing to show, the panel stays as it is and the counter is not reset.
        if (!live || count == 0)
            return;
        bool due = false;
        Ref<AppBootstrap> bootstrap = AppBootstrap::Instance;
        // With a feed number of 3, a counter of 3 or more is due and starts again from 0. The
        // reset also happens when the call is forced, so a forced popup can use up a due one.
        if (bootstrap->promotionCounter >= feed->feedNumber)
        {
            bootstrap->promotionCounter = 0;
            due = true;
        }
        if (force || due)
            ShowPromo();
        else
            HidePanel();
    }

    // Expects a live feed with a list of items, which CheckPromo has checked before calling.
    void MenuButtons::ShowPromo()
    {
        Ref<PromoFeed> feed = PromoFeed::Instance;
        const int32_t count = feed->featuredItems->get_Count();
        int32_t index = LudexEngine::Random::RandomRangeInt(0, count);
        char text[96];
        // The format must take exactly two integers, the index and the count. Text longer than the
        // buffer is cut off, not written past its end.
        std::snprintf(text, sizeof(text), M::kPromoPickLog, index, count);
        LudexEngine::Debug::Log(Str(text));
        if (index >= count)
            index = 0;
        popupPanel->SetActive(true);
        shownItem = feed->featuredItems->get_Item(index);
        LudexEngine::Debug::Log(Text::Concat(Str(M::kPromoShownLog), ShopDecimal(index)));
        picture->SetTexture(Ref<FeaturedPromoItem>(shownItem)->image);

        // The old tween is stopped first, or two of them would drive the same scale. It can stop
        // in the middle of a pulse, so the scale is set back to 1 before the new one starts from
        // it.
        if (pulseTween)
            pulseTween->Kill();
        Ref<LudexEngine::Transform> pulse = pulseObject->get_transform();
        pulse->set_localScale(LudexEngine::Vector3{1, 1, 1});
        pulseTween =
            Ref<Tween>(TweenKit::ScaleTo(pulse, M::kPulseScale, M::kPulseSeconds))
                ->SetEase(TweenEase::Linear)
                ->SetLoops(-1, TweenLoop::Yoyo)
                ->Play();
    }

    void MenuButtons::HidePanel()
    {
        popupPanel->SetActive(false);
    }

    // The panel is closed first, so it is already gone when the player comes back from the page.
    void MenuButtons::OpenPromoTarget()
    {
        HidePanel();
        OpenUrlButton::Open();
    }

    void MenuButtons::Update()
    {
        // True only in the frame in which the key goes down, so holding it does not pick a new
        // item every frame.
        if (LudexEngine::InputLegacyModule::Input::GetKeyDown(LudexEngine::KeyCode(M::kSpaceKey)))
            CheckPromo(true);
    }

    // The pulse has no end of its own and would otherwise keep running for an object that is
    // disabled or about to be destroyed.
    void MenuButtons::OnDisable()
    {
        if (pulseTween)
            pulseTween->Kill();
    }

    // ---- UI event binding ---------------------------------------------------------------------

    UiEventRelay* UiEventRelay::Get(LudexEngine::GameObject* go)
    {
        Ref<LudexEngine::GameObject> target = go;
        UiEventRelay* relay = target->GetComponent<UiEventRelay>();
        if (LudexEngine::Object::op_Implicit(relay))
            return relay;
        return target->AddComponent<UiEventRelay>();
    }

    // The five raise methods work alike: each passes its own handler this object and the shared
    // parameter, and does nothing when no handler is set.
    void UiEventRelay::RaiseFirst()
    {
        if (handlerA)
            handlerA->Invoke(get_gameObject(), parameter);
    }

    void UiEventRelay::RaiseSecond()
    {
        if (handlerB)
            handlerB->Invoke(get_gameObject(), parameter);
    }

    void UiEventRelay::RaiseThird()
    {
        if (handlerC)
            handlerC->Invoke(get_gameObject(), parameter);
    }

    void UiEventRelay::RaiseFourth()
    {
        if (handlerD)
            handlerD->Invoke(get_gameObject(), parameter);
    }

    void UiEventRelay::RaiseFifth()
    {
        if (handlerE)
            handlerE->Invoke(get_gameObject(), parameter);
    }

    // Reuses an existing trigger component, so entries added by several AddTrigger calls gather in
    // one list.
    LudexEngine::EventSystems::EventTrigger* UiEventRelay::GetTrigger(LudexEngine::GameObject* go)
    {
        using LudexEngine::EventSystems::EventTrigger;
        Ref<LudexEngine::GameObject> target = go;
        EventTrigger* trigger = target->GetComponent<EventTrigger>();
        if (LudexEngine::Object::op_Implicit(trigger))
            return trigger;
        return target->AddComponent<EventTrigger>();
    }

    // The button's event takes another delegate type than Callback, so a small binding object
    // holds the callback and its Run method is registered instead. Each call adds a listener:
    // binding the same callback twice makes two.
    void UiEventRelay::AddClick(LudexEngine::UI::Button* button, Callback* callback)
    {
        Ref<LudexEngine::UI::Button> target = button;
        auto* binding = ostrel::New<UiClickBinding>();
        binding->callback = callback;
        target->get_onClick()->AddListener(
            ostrel::NewDelegate<LudexEngine::Events::LudexEventCallback, &UiClickBinding::Run>(binding));
    }

    // Bridges in the same way for the slider's float event, with one new binding per call.
    void UiEventRelay::AddValueListener(LudexEngine::UI::Slider* control, FloatCallback* callback)
    {
        Ref<LudexEngine::UI::Slider> target = control;
        auto* binding = ostrel::New<UiValueBinding>();
        binding->callback = callback;
        target->get_onValueChanged()->AddListener(
            ostrel::NewDelegate<LudexEngine::Events::Generic::LudexEventCallback<float>, &UiValueBinding::Run>(
                binding));
    }

    // Adds one entry per call, even when the object already has one of the same kind; earlier
    // entries are kept.
    void UiEventRelay::AddTrigger(LudexEngine::EventSystems::EventTriggerKind kind, LudexEngine::GameObject* go,
        Callback* callback)
    {
        using namespace LudexEngine::EventSystems;
        EventTrigger* trigger = GetTrigger(go);
        auto* entry = ostrel::New<EventTriggerEntry>();
        entry->eventID = kind;
        auto* binding = ostrel::New<UiTriggerBinding>();
        binding->callback = callback;
        // The entry's callback event is used without being assigned here, so it has to exist as
        // soon as the entry is created.
        Ref<EventTriggerCallback>(entry->callback)
            ->AddListener(ostrel::NewDelegate<LudexEngine::Events::Generic::LudexEventCallback<BaseEventData*>,
                &UiTriggerBinding::Run>(binding));
        // The entry joins the list last, when its kind and its listener are both in place.
        trigger->get_triggers()->Add(entry);
    }
}
