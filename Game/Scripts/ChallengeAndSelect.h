// The challenge and its reward, and the vehicle select with its cards.
#pragma once

#include "Game/Scripts/GameTypes.h"
#include "Managed/LudexEngine.AnimationModule/AnimationModule.h"
#include "Managed/LudexEngine.CoreModule/Sprite.h"
#include "Managed/LudexEngine.UI/UiImage.h"
#include "Managed/LudexEngine.UI/UiSelectable.h"
#include "Managed/LudexEngine.UI/UiTextGraphic.h"

namespace Game
{
    // Holds the outcome of the latest roll. RollBonus writes it first and then copies it to the
    // calculator's fields. The same object is reused for each roll.
    struct RewardState : System::Object
    {
        Ref<System::String> description;
        int32_t reward;
        int32_t target;
    };

    // Runs one challenge at a time. ShowRewards feeds it, UpdateProgress pays it out and rolls the
    // next, and ClearDisplay brings that one onto the panel.
    struct RewardCalculator : LudexEngine::MonoBehaviour
    {
        Ref<ChallengePanel> panel;
        Ref<System::String> description;
        Ref<System::String> progressLine;
        int32_t reward;
        int32_t target;
        // Kept as a float so that fractions add up across calls. It is rounded only for the
        // comparison and the display.
        float progress;
        // Severe hits for 1, flips for 2, air time for 3.
        int32_t kind;
        // Created in _ctor, so RollBonus can write to it without a test.
        Ref<RewardState> state;
        // True while the panel still shows a completed challenge and the fields already hold the
        // next one.
        bool completedPending;
        static inline Ref<RewardCalculator> Instance;

        void _ctor() { state = ostrel::New<RewardState>(); }
        void Start();
        void RollBonus();
        void ShowChallenge();
        void ShowRewards(float severeHits, float flips, float airTime);
        void UpdateProgress();
        void ClearDisplay();
        void ShowPanel();
        void ShowPanelTimed();
        ostrel::Coroutine HidePanelLater();
    };

    // Only displays what it is given. The calculator decides on the texts and when the colours
    // change.
    struct ChallengePanel : LudexEngine::MonoBehaviour
    {
        Ref<LudexEngine::AnimationModule::Animator> animator;
        Ref<LudexEngine::UI::Text> rewardText;
        Ref<LudexEngine::UI::Text> descriptionText;
        Ref<LudexEngine::UI::Text> progressText;
        LudexEngine::Color32 doneColor;

        // The start-up message runs Begin.
        void Start() { Begin(); }
        void Begin();
        void ResetColours();
        void SetDoneColour();
        void ShowLine(System::String* rewardLine, System::String* descriptionLine, System::String* progressLine);
        void Show();
        void ShowAgain();
        void Hide();
        void Deactivate();
        void StopAnimator();
    };

    // An empty key stands for the plain figure, whose price is never shown.
    struct SkinItemRecord : System::Object
    {
        Ref<LudexEngine::Sprite> sprite;
        Ref<System::String> key;
        int32_t price;
    };

    // Owns the cards and their open and close animation. Closing takes two steps: Close starts it
    // and FinishClose completes it.
    struct LevelSelect : LudexEngine::MonoBehaviour
    {
        Ref<LudexEngine::GameObject> root;
        Ref<LudexEngine::Transform> container;
        // Filled in Start from the children of the container. Entry i belongs to entry i of the
        // records.
        ArrayOf<SkinItem> items;
        ArrayOf<SkinItemRecord> records;
        Ref<LudexEngine::AnimationModule::Animator> animator;
        bool closing;
        static inline Ref<LevelSelect> Instance;

        void Start();
        void OnDestroy();
        void RefreshAll();
        void Show();
        void Close();
        void FinishClose();
        int32_t CountAffordable();
    };

    // Relays the close animation's end to the select next to its animator.
    struct LevelSelectCloser : LudexEngine::MonoBehaviour
    {
        void FinishClose();
    };

    // A card with its own copy of the record, so a changed record shows only after Setup runs
    // again.
    struct SkinItem : LudexEngine::MonoBehaviour
    {
        Ref<System::String> key;
        Ref<LudexEngine::Sprite> sprite;
        Ref<LudexEngine::UI::Image> image;
        int32_t price;
        Ref<LudexEngine::UI::Text> nameText;
        Ref<LudexEngine::UI::Text> priceText;
        Ref<LudexEngine::UI::Button> buyButton;
        Ref<LudexEngine::UI::Button> selectButton;
        // Cached by Refresh and set by Buy. IsAffordableLocked relies on it and does not read the
        // preferences.
        bool unlocked;
        bool plainFigure;
        // The buttons have their click handlers.
        bool listening;

        void Setup(SkinItemRecord* record);
        void Refresh();
        void Buy();
        void Select();
        int32_t IsAffordableLocked();
    };
}
