// The scene's running challenge and its panel, and the vehicle select with its items.
#include <cmath>
#include <string>

#include "Game/Scripts/Attempt.h"
#include "Game/Scripts/ChallengeAndSelect.h"
#include "Game/Scripts/Persistence.h"
#include "Game/Scripts/Results.h"
#include "Game/Scripts/Shop.h"
#include "Game/Scripts/UiUtilities.h"
#include "Managed/LudexEngine.CoreModule/Mathf.h"
#include "Managed/LudexEngine.CoreModule/PlayerPrefs.h"
#include "Managed/LudexEngine.CoreModule/Sprite.h"
#include "Managed/LudexEngine.CoreModule/Transform.h"

namespace Game
{
    using LudexEngine::PlayerPrefs;
    namespace C = GameLiterals::Challenge;

    namespace
    {
        std::string ChallengeNumber(int32_t value)
        {
            return std::to_string(value);
        }

        // The argument is a text key, not the text itself. The looked-up text is turned into UTF-8
        // so it can be joined with the other std::string pieces.
        std::string ChallengeLabel(const char* text)
        {
            return Text::Utf8(BuiltInTexts::Get(Text::Str(text)));
        }

        // Nearest integer, halves to even; a value outside the int range (or not a number) gives 0.
        int32_t ChallengeRound(float value)
        {
            // With the default rounding mode 2.5 gives 2 and 3.5 gives 4. Double holds both int
            // limits exactly, which float cannot do for 2147483647.
            const double rounded = std::nearbyint(double(value));
            // The test is written as a negated range because comparisons with NaN are false, so
            // NaN also ends up in the branch that returns 0.
            if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0))
                return 0;
            return int32_t(rounded);
        }

        System::String* ChallengeProgressLine(int32_t reached, int32_t target)
        {
            return Text::Str(std::string(C::kProgressPrefix) + ChallengeNumber(reached) + C::kProgressSeparator +
                ChallengeNumber(target) + C::kProgressSuffix);
        }

        void FirePanelTrigger(LudexEngine::AnimationModule::Animator* animator, const char* name)
        {
            Ref<LudexEngine::AnimationModule::Animator>(animator)->SetTrigger(Text::Str(name));
        }
    }

    // ---- challenge -----------------------------------------------------------------------------

    void RewardCalculator::Start()
    {
        // RollBonus has to run before ShowChallenge, which only copies the reward, description and
        // progress line that the roll has filled in.
        Instance = this;
        progress = 0;
        RollBonus();
        ShowChallenge();
        panel->ResetColours();
    }

    // Draws the next challenge and resets the progress, but leaves the panel alone. UpdateProgress
    // relies on this: it rolls while the panel still shows the finished challenge, and
    // ShowChallenge brings the new one up later.
    void RewardCalculator::RollBonus()
    {
        struct Row
        {
            // The maxima are exclusive, as passed to RandomRangeInt. The first row gives targets
            // from 12 to 49 and rewards from 50 to 249, drawn independently, so a hard target can
            // carry a small reward.
            int32_t targetMin, targetMax, rewardMin, rewardMax;
            const char* unitLabel;
        };
        static const Row kRows[3] = {
            {12, 50, 50, 250, GameLiterals::Results::kCountLabel},
            {10, 30, 60, 300, GameLiterals::Results::kCountLabel},
            {8, 30, 100, 360, C::kSecondsLabel},
        };
        // Gives 1, 2 or 3. The row order, the order of kLabels and the branches in ShowRewards
        // must all agree on what each number means.
        kind = LudexEngine::Random::RandomRangeInt(1, 4);
        const Row& row = kRows[kind - 1];
        Ref<RewardState> drawn = state;
        drawn->target = LudexEngine::Random::RandomRangeInt(row.targetMin, row.targetMax);
        drawn->reward = LudexEngine::Random::RandomRangeInt(row.rewardMin, row.rewardMax);
        drawn->description = Text::Str(ChallengeLabel(C::kLabels[kind - 1]) + ChallengeNumber(drawn->target) +
            C::kSeparator + ChallengeLabel(row.unitLabel) + C::kSuffix);
        // Cleared before the progress line is built, so a fresh challenge reads as zero out of its
        // target.
        progress = 0;
        description = drawn->description;
        reward = drawn->reward;
        target = drawn->target;
        progressLine = ChallengeProgressLine(ChallengeRound(progress), target);
    }

    void RewardCalculator::ShowChallenge()
    {
        panel->ShowLine(Text::Str(ChallengeNumber(reward)), description, progressLine);
    }

    // Adds only the figure that matches the current kind and ignores the other two. Progress
    // carries over between calls until the next roll: with kind 2 and a target of 10, calls with 4
    // and then 7 flips give 4 and then 11, and the second call pays out.
    void RewardCalculator::ShowRewards(float severeHits, float flips, float airTime)
    {
        if (kind == 1)
            progress += severeHits;
        else if (kind == 2)
            progress += flips;
        else if (kind == 3)
            progress += airTime;
        UpdateProgress();
    }

    // Settles the challenge after new progress: pays the reward if the target is met, writes the
    // progress line, and only then rolls the next challenge.
    void RewardCalculator::UpdateProgress()
    {
        // The comparison uses the rounded value, halves to even. A target of 10 is met at 9.5,
        // while a target of 11 is not met at 10.5, which rounds to 10.
        const int32_t reached = ChallengeRound(progress);
        const bool done = reached >= target;
        if (!done)
        {
            LudexEngine::Debug::Log(Text::Str(C::kNotReachedLog));
        }
        else
        {
            // GameData may be absent and is then skipped, but GameSession is used below without a
            // test and must exist whenever a challenge is completed.
            if (GameData::Instance)
                Ref<GameData>(GameData::Instance)->AddCounterA(1);
            LudexEngine::Debug::Log(Text::Str(C::kReachedLog));
            // The reward is credited before RollBonus further down replaces it with that of the
            // next challenge.
            CoinWallet::Coins = SaturatingAdd(CoinWallet::Coins, reward);
            CoinWallet::Save();
            Ref<GameSession>(GameSession::Instance)->ShowCoins();
            panel->SetDoneColour();
        }
        // Still uses the target of the challenge just played, so the panel can show a figure above
        // it, such as 14 for a target of 12.
        progressLine = ChallengeProgressLine(reached, target);
        panel->progressText->SetText(progressLine);
        if (done)
        {
            // Has to come last. It overwrites the target, reward, description, progress and
            // progress line, so from here the fields describe the next challenge while the panel
            // shows the finished one.
            RollBonus();
            completedPending = true;
        }
        else
        {
            completedPending = false;
        }
    }

    // Replaces a finished challenge on the panel with the one already rolled and takes the done
    // colour off. Without a completed challenge waiting it does nothing, so it can be called
    // freely.
    void RewardCalculator::ClearDisplay()
    {
        if (!completedPending)
            return;
        ShowChallenge();
        panel->ResetColours();
        completedPending = false;
    }

    void RewardCalculator::ShowPanel()
    {
        panel->ShowAgain();
    }

    // The calculator runs the timer and the panel only plays its animations.
    void RewardCalculator::ShowPanelTimed()
    {
        panel->Show();
        StartCoroutine(HidePanelLater());
    }

    ostrel::Coroutine RewardCalculator::HidePanelLater()
    {
        // Waits in real time, so a lowered time scale does not keep the panel up longer.
        co_yield ostrel::New<LudexEngine::WaitForSecondsRealtime>(C::kPanelSeconds);
        panel->Hide();
    }

    void ChallengePanel::Begin()
    {
        ResetColours();
    }

    void ChallengePanel::ResetColours()
    {
        descriptionText->SetColor(LudexEngine::Color::get_white());
        progressText->SetColor(LudexEngine::Color::get_white());
    }

    // Colours the progress and description lines and leaves the reward line as it is. ResetColours
    // undoes exactly these two, so a text added here must be added there as well.
    void ChallengePanel::SetDoneColour()
    {
        const LudexEngine::Color done = LudexEngine::Color32::op_Implicit(doneColor);
        progressText->SetColor(done);
        descriptionText->SetColor(done);
    }

    void ChallengePanel::ShowLine(System::String* rewardLine, System::String* descriptionLine,
        System::String* progressLine)
    {
        rewardText->SetText(rewardLine);
        descriptionText->SetText(descriptionLine);
        progressText->SetText(progressLine);
    }

    // The animator is switched on again each time because StopAnimator may have disabled it, and a
    // disabled animator would not play the transition.
    void ChallengePanel::Show()
    {
        get_gameObject()->SetActive(true);
        animator->set_enabled(true);
        FirePanelTrigger(animator, GameLiterals::AnimatorParams::kShow);
    }

    void ChallengePanel::ShowAgain()
    {
        Show();
    }

    // Only starts the hide animation. The object stays active so that the animation can be seen,
    // and Deactivate is the separate step that turns it off.
    void ChallengePanel::Hide()
    {
        animator->set_enabled(true);
        FirePanelTrigger(animator, GameLiterals::AnimatorParams::kHide);
    }

    void ChallengePanel::Deactivate()
    {
        get_gameObject()->SetActive(false);
    }

    void ChallengePanel::StopAnimator()
    {
        animator->set_enabled(false);
    }

    // ---- vehicle select ------------------------------------------------------------------------

    namespace
    {
        // Start, Refresh and Buy all build the preference name here, so an unlock written by one
        // is found by the others.
        System::String* ItemUnlockKey(System::String* key)
        {
            return Text::Str(Text::Utf8(key) + GameLiterals::Prefs::kUnlockSuffix);
        }
    }

    void LevelSelect::Start()
    {
        Instance = this;
        // Written before the items are set up, because Setup ends in Refresh, which reads these
        // flags. Writing 1 again on a later start changes nothing.
        for (const char* key : GameLiterals::VehicleSelect::kFixedUnlocks)
            PlayerPrefs::SetInt(ItemUnlockKey(Text::Str(key)), 1);
        const int32_t count = container->get_childCount();
        items = ostrel::Array<Ref<SkinItem>>::New(count);
        // Items and records are paired by index. The children of the container must stand in the
        // order of the records, each must carry a SkinItem, and there must be at least as many
        // records as children.
        for (int32_t i = 0; i < count; ++i)
            (*items)[i] = container->GetChild(i)->GetComponent<SkinItem>();
        for (int32_t i = 0; i < count; ++i)
            Ref<SkinItem>((*items)[i])->Setup((*records)[i]);
    }

    // Clears the shared pointer only while it still points here. If another select has already put
    // itself there, its registration is kept.
    void LevelSelect::OnDestroy()
    {
        if (Instance.Get() == this)
            Instance = nullptr;
    }

    // Runs the full setup again, so each card reads its unlock flag and price afresh. Start must
    // have filled the items first.
    void LevelSelect::RefreshAll()
    {
        for (int64_t i = 0; i < items->Length(); ++i)
            Ref<SkinItem>((*items)[i])->Setup((*records)[i]);
    }

    void LevelSelect::Show()
    {
        animator->set_enabled(true);
        FirePanelTrigger(animator, GameLiterals::AnimatorParams::kShow);
        animator->get_gameObject()->SetActive(true);
        root->SetActive(true);
    }

    // Only begins the close. The object stays active for the hide animation, and the flag tells
    // FinishClose to deactivate it afterwards.
    void LevelSelect::Close()
    {
        animator->set_enabled(true);
        FirePanelTrigger(animator, GameLiterals::AnimatorParams::kHide);
        closing = true;
    }

    // Stops the animator in either case, but hides its object only if Close was called before.
    // Without that test, the end of the show animation would hide the select too if it arrived
    // here.
    void LevelSelect::FinishClose()
    {
        animator->set_enabled(false);
        if (!closing)
            return;
        animator->get_gameObject()->SetActive(false);
        closing = false;
    }

    // Each item is judged against the whole balance on its own. With 100 coins, two locked items
    // at 80 each count as 2 although only one can be bought. Before Start has filled the items the
    // result is 0.
    int32_t LevelSelect::CountAffordable()
    {
        int32_t count = 0;
        if (items)
            for (int64_t i = 0; i < items->Length(); ++i)
                count = WrapAdd(count, Ref<SkinItem>((*items)[i])->IsAffordableLocked());
        return count;
    }

    void LevelSelectCloser::FinishClose()
    {
        Ref<LevelSelect>(LevelSelect::Instance)->FinishClose();
    }

    // Copies the record into the card and then refreshes it, as Refresh works from the card's own
    // fields. It may be called repeatedly on the same card.
    void SkinItem::Setup(SkinItemRecord* record)
    {
        Ref<SkinItemRecord> from = record;
        key = from->key;
        sprite = from->sprite;
        price = from->price;
        Refresh();
    }

    void SkinItem::Refresh()
    {
        // A missing or empty key marks the plain figure, which has no unlock flag of its own and
        // is therefore always unlocked.
        if (key && key->get_Length() > 0)
        {
            // Either the item's own flag or the unlock-all flag is enough. A preference that was
            // never written reads as 0, so a new item starts out locked.
            unlocked = PlayerPrefs::GetInt(ItemUnlockKey(key), 0) != 0 ||
                PlayerPrefs::GetInt(Text::Str(GameLiterals::Prefs::kUnlockAll), 0) != 0;
            nameText->SetText(BuiltInTexts::Get(key));
            plainFigure = false;
        }
        else
        {
            nameText->SetText(BuiltInTexts::Get(Text::Str(GameLiterals::VehicleSelect::kPlainFigureName)));
            unlocked = true;
            plainFigure = true;
        }
        if (sprite)
            image->SetSprite(sprite);
        else
            image->set_enabled(false);
        if (unlocked)
        {
            buyButton->get_gameObject()->SetActive(false);
        }
        else
        {
            priceText->SetText(Text::Str(ChallengeNumber(price)));
            buyButton->get_gameObject()->SetActive(true);
        }
        // Refresh runs on every Setup, while AddListener appends a handler each time. Without this
        // guard, one click after a second Setup would run Buy twice.
        if (!listening)
        {
            listening = true;
            buyButton->get_onClick()->AddListener(
                ostrel::NewDelegate<LudexEngine::Events::LudexEventCallback, &SkinItem::Buy>(this));
            selectButton->get_onClick()->AddListener(
                ostrel::NewDelegate<LudexEngine::Events::LudexEventCallback, &SkinItem::Select>(this));
        }
    }

    // Without enough coins nothing changes, and the popup, if there is one, is told how many are
    // missing: a price of 500 with 320 coins passes 180. Otherwise the price is taken, the unlock
    // flag is written and the card updates itself without a Refresh.
    void SkinItem::Buy()
    {
        if (!CoinWallet::CanAfford(price))
        {
            if (SkinCoinShopPopup::Instance)
                Ref<SkinCoinShopPopup>(SkinCoinShopPopup::Instance)
                    ->Show(key, price, WrapSub(price, CoinWallet::Coins));
            return;
        }
        CoinWallet::Coins = WrapSub(CoinWallet::Coins, price);
        PlayerPrefs::SetInt(ItemUnlockKey(key), 1);
        // Bought is unlocked at once, so the unlock badge stops counting it before the next refresh.
        unlocked = true;
        CoinWallet::Save();
        Ref<GameSession>(GameSession::Instance)->ShowCoins();
        buyButton->get_gameObject()->SetActive(false);
        if (GameData::Instance)
            Ref<GameData>(GameData::Instance)->AddCounterC(1);
    }

    // The plain figure has no vehicle to select, so it switches vehicle mode off and restarts the
    // attempt itself. The mode is changed first so that the restart already sees it. Other cards
    // hand their key to the vehicle selector.
    void SkinItem::Select()
    {
        Ref<LaunchController> controller = LaunchController::Instance;
        if (plainFigure)
        {
            controller->vehicleMode = false;
            controller->Restart();
        }
        else
        {
            controller->vehicleSelector->SelectVehicle(key);
        }
        Ref<GameSession>(GameSession::Instance)->RefreshAfterSelect();
    }

    // Returns 1 or 0 instead of a bool so that CountAffordable can add the results up.
    int32_t SkinItem::IsAffordableLocked()
    {
        return !unlocked && CoinWallet::CanAfford(price) ? 1 : 0;
    }
}
