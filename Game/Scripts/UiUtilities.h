// Small shared services: built-in translations of the game's own texts, the stack of open menu
// screens, delayed actions, a deep child search and conversions.
#pragma once

#include "Game/Scripts/GameCommon.h"
#include "Managed/LudexEngine.CoreModule/Sprite.h"
#include "Managed/LudexEngine.CoreModule/Transform.h"

namespace Game
{
    struct UiListEntry;

    struct BuiltInTexts : System::Object
    {
        static void _cctor() { Initialize(); }
        static void Initialize();
        // The Chinese translation under the three Chinese system languages, otherwise the text.
        static System::String* Get(System::String* text);
        static int32_t get_Count();
    };

    struct CanvasSetup : LudexEngine::MonoBehaviour
    {
        Ref<System::Collections::Generic::List<UiListEntry*>> screens;

        void Awake();
        System::Collections::Generic::List<UiListEntry*>* Screens() { return screens; }
        // The menu canvas renders through its camera when set, as an overlay otherwise; nothing
        // without the canvas object.
        static void SetRenderMode(bool cameraMode);
        // Pushes the screen and places it last on this layer (shown, with its show notification
        // when animate is set); screen 0 switches the canvas to overlay, any other to camera.
        void Open(int32_t screenId, bool animate);
        // Pops the top screen and lets it hide; nothing on an empty stack.
        void CloseTop(bool animate);
        void Replace(int32_t screenId);
        // Hides every screen, top first, and empties the stack.
        void CloseAll();
    };

    struct CoroutineRunner : LudexEngine::MonoBehaviour
    {
        static inline Ref<CoroutineRunner> Instance;

        void Awake() { Instance = this; }
        void OnDestroy();
        void RunAfter(Callback* action, float seconds);
        void RunAfterRealtime(Callback* action, float seconds);
        void StopNamed();
        ostrel::Coroutine RunAfterRoutine(Callback* action, float seconds);
        ostrel::Coroutine RunAfterRealtimeRoutine(Callback* action, float seconds);
    };

    struct ChildFinder : System::Object
    {
        static LudexEngine::GameObject* FindDeep(LudexEngine::GameObject* root, System::String* name);
    };

    struct GameUtils : System::Object
    {
        // A sprite over the whole texture, pivot at its lower left corner, 100 pixels per unit;
        // null raises NullReferenceException, a texture other than Texture2D InvalidCastException.
        static LudexEngine::Sprite* TextureToSprite(LudexEngine::Texture* texture);
        static void DestroyChildren(LudexEngine::Transform* transform);
        static System::String* FormatMinutesSeconds(int32_t seconds);
        // Seconds and milliseconds from 1970-01-01 00:00 UTC to the date; a date of local or
        // unspecified kind is taken as local time.
        static int32_t EpochSeconds(System::DateTime date);
        static int64_t EpochMilliseconds(System::DateTime date);
        // Reads the rectangle of the screen into a new RGB24 texture without mips, writes its PNG to
        // the application data folder (GameLiterals::kScreenshotFileName), logs the path and answers
        // the texture. A file that cannot be written is logged as an error instead.
        static LudexEngine::Texture2D* CaptureScreenshot(LudexEngine::Rect rect);
    };
}
