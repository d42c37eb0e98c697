// The menus' small behaviours: the promotion frame animation, the parent hider, the effect on hits,
// the analytics start, the canvas scaler's match by aspect and the keyed number table.
#include "Game/Scripts/MenuBehaviours.h"

#include <cstdio>
#include <string>

#include "Game/Scripts/AppBootstrap.h"
#include "Game/Scripts/Effects.h"
#include "Game/Scripts/HomeAndMenus.h"
#include "Game/Scripts/Kits/AnalyticsKit.h"
#include "Game/Scripts/MenuBehaviours.h"
#include "Game/Scripts/Messenger.h"
#include "Game/Scripts/SmallBehaviours.h"
#include "Game/Scripts/StageBehaviours.h"
#include "Managed/LudexEngine.CoreModule/Screen.h"
#include "Managed/LudexEngine.CoreModule/Sprite.h"
#include "Managed/LudexEngine.UI/UiLayoutGroups.h"
#include "Managed/LudexEngine.UIModule/UIModule.h"

namespace Game
{
    using Text::Str;
    namespace M = GameLiterals::Menus;

    // ---- promotion frame animation ------------------------------------------------------------

    void SpriteFrameAnimator::Awake()
    {
        // The latest animator to wake takes over Instance. OnDestroy clears it only if it still
        // points at the dying object, so an older animator cannot wipe out a newer one.
        Instance = this;
        image = GetComponent<LudexEngine::UI::Image>();
        if (SpriteCatalog::s_Instance)
            frames = Ref<SpriteCatalog>(SpriteCatalog::s_Instance)->LoadAllSortedByName();
        // The image stays hidden until the promotion event arrives with true.
        image->set_enabled(false);
    }

    void SpriteFrameAnimator::OnDestroy()
    {
        if (Instance.Get() == this)
            Instance = nullptr;
    }

    void SpriteFrameAnimator::OnEnable()
    {
        Messenger::AddListener<bool>(Str(GameLiterals::Events::kPromoAvailabilityChanged),
            ostrel::NewDelegate<BoolCallback, &SpriteFrameAnimator::SetPlaying>(this));
    }

    void SpriteFrameAnimator::OnDisable()
    {
        // A newly built delegate still removes the one added in OnEnable, because delegates are
        // matched by target and method, not by identity.
        Messenger::RemoveListener<bool>(Str(GameLiterals::Events::kPromoAvailabilityChanged),
            ostrel::NewDelegate<BoolCallback, &SpriteFrameAnimator::SetPlaying>(this));
    }

    // The frame index and the next frame time are kept while stopped, so the animation later goes
    // on from the frame it had reached.
    void SpriteFrameAnimator::SetPlaying(bool on)
    {
        image->set_enabled(on);
        playing = on;
    }

    void SpriteFrameAnimator::Update()
    {
        using LudexEngine::Time;
        // The next time must be strictly in the past: with a frame time of 0.1, a frame set at 2.0
        // is replaced in the first update after 2.1.
        if (!playing || !(nextFrameTime < Time::get_time()))
            return;
        const int32_t count = frames->get_Count();
        // A frame asset is a sprite or an object whose sprite renderer holds one.
        Ref<LudexEngine::Object> frame = frames->get_Item(frameIndex);
        // The soft cast gives null for anything but a sprite. The checked cast below then requires
        // a game object.
        LudexEngine::Sprite* sprite = ostrel::As<LudexEngine::Sprite>(frame.Get());
        if (sprite == nullptr)
            sprite = Ref<LudexEngine::SpriteRenderer>(
                Ref<LudexEngine::GameObject>(LudexEngine::CastChecked<LudexEngine::GameObject>(frame.Get()))
                    ->GetComponent<LudexEngine::SpriteRenderer>())
                         ->get_sprite();
        image->SetSprite(sprite);
        // Counted from now and not from the missed due time, so a slow update delays the animation
        // instead of making it skip frames.
        nextFrameTime = Time::get_time() + frameTime;
        frameIndex = frameIndex + 1 >= count ? 0 : frameIndex + 1;
    }

    // ---- parent hider and analytics -----------------------------------------------------------

    void ParentToggler::HideParent()
    {
        // This object sits below the parent, so it becomes inactive together with it.
        Ref<LudexEngine::Transform>(Ref<LudexEngine::Transform>(get_transform())->get_parent())
            ->get_gameObject()
            ->SetActive(false);
    }

    void AnalyticsStarter::Start()
    {
        // The check is asynchronous; its status arrives later in OnDependencies, and the kit's
        // default instance is not touched before that.
        AnalyticsApp::CheckAndFixDependenciesAsync(
            ostrel::NewDelegate<IntCallback, &AnalyticsStarter::OnDependencies>(this));
    }

    void AnalyticsStarter::OnDependencies(int32_t status)
    {
        if (status != 0)
        {
            char text[128];
            // The message is cut at 127 characters plus the terminator if the format yields more.
            std::snprintf(text, sizeof(text), M::kAnalyticsErrorFormat, status);
            LudexEngine::Debug::LogError(Str(text));
            return;
        }
        AnalyticsApp::get_DefaultInstance();
    }

    // ---- effect on hits -----------------------------------------------------------------------

    void EffectOnEvents::OnCollisionEnter2D(P2D::Collision2D* collision)
    {
        Ref<LudexEngine::GameObject> other = Ref<P2D::Collision2D>(collision)->get_gameObject();
        // The ignored layer is kept as text, so the layer number is turned into text first: layer
        // 8 compares as "8". Leaving here, before the trigger is set, means such a hit does not
        // use up the effect.
        if (Text::Equals(Str(std::to_string(other->get_layer())), M::kEffectIgnoredLayer))
            return;
        // Particles and sound come with the first accepted hit only, while the panel below is
        // shown on each accepted hit.
        if (!triggered)
        {
            triggered = true;
            particles->Play(true);
            // A first hit while the home panel is open plays no sound, and since the trigger is
            // already spent, later hits play none either.
            if (!HomeScreen::PanelOpen)
            {
                Ref<SoundToggle>(FindObjectOfType<SoundToggle>())->PlayEffectSound();
                // Invoke finds the method by its text name, so renaming that method means changing
                // the constant too.
                Invoke(Str(M::kStopSoundMethod), M::kStopSoundSeconds);
            }
        }
        Ref<AnimatedPanel>(FindObjectOfType<AnimatedPanel>())->Show();
    }

    void EffectOnEvents::StopSound()
    {
        Ref<SoundToggle>(FindObjectOfType<SoundToggle>())->StopEffectSound();
    }

    // ---- canvas aspect scaler -----------------------------------------------------------------

    void CanvasAspectScaler::OnDestroy()
    {
        if (Instance.Get() == this)
            Instance = nullptr;
    }

    // A match of 1 scales the canvas by screen height and 0 by width. If the reference were 0.6,
    // an aspect of 0.75 would give 1 and one of 0.5 would give 0; an aspect equal to the reference
    // gives 0.
    float CanvasAspectScaler::MatchFor(float aspect)
    {
        // The class's static set-up must have run before ReferenceAspect is read.
        ostrel::ClassInit<GameConfig>();
        return aspect > GameConfig::ReferenceAspect ? 1.0f : 0.0f;
    }

    void CanvasAspectScaler::Start()
    {
        // Both sides are converted before dividing, because whole numbers would drop the fraction:
        // 1080 by 1920 gives 0.5625 instead of 0.
        const float aspect = float(LudexEngine::Screen::get_width()) / float(LudexEngine::Screen::get_height());
        Ref<LudexEngine::UI::CanvasScaler>(GetComponent<LudexEngine::UI::CanvasScaler>())
            ->set_matchWidthOrHeight(MatchFor(aspect));
    }

    // This and the next two static readers go through Instance, so they need a scaler that is
    // awake. Width and height are in canvas units; multiplying by ScaleFactor gives screen pixels.
    float CanvasAspectScaler::CanvasWidth()
    {
        auto* rect = ostrel::As<LudexEngine::RectTransform>(Ref<CanvasAspectScaler>(Instance)->get_transform());
        return Ref<LudexEngine::RectTransform>(rect)->get_sizeDelta().x;
    }

    float CanvasAspectScaler::CanvasHeight()
    {
        auto* rect = ostrel::As<LudexEngine::RectTransform>(Ref<CanvasAspectScaler>(Instance)->get_transform());
        return Ref<LudexEngine::RectTransform>(rect)->get_sizeDelta().y;
    }

    float CanvasAspectScaler::ScaleFactor()
    {
        return Ref<LudexEngine::UIModule::Canvas>(
            Ref<CanvasAspectScaler>(Instance)->GetComponent<LudexEngine::UIModule::Canvas>())
            ->get_scaleFactor();
    }

    // ---- keyed number table -------------------------------------------------------------------

    int32_t KeyedIntTable::Lookup(System::String* name)
    {
        // A table without an entry array counts as empty.
        const int64_t count = entries ? entries->Length() : 0;
        for (int64_t i = 0; i < count; ++i)
        {
            Ref<KeyedIntEntry> entry = (*entries)[i];
            // The search stops at the first match, so of two entries with the same name the
            // earlier one wins.
            if (System::String::op_Equality(entry->name, name))
            {
                lastValue = entry->value;
                break;
            }
        }
        // A name without an entry leaves lastValue alone, so the call returns the value of the
        // last lookup that matched: after a match with 5, an unknown name also gives 5.
        return lastValue;
    }
}

// clang-format off
OSTREL_CLASS(Game::ParentToggler, LudexEngine::MonoBehaviour)
{
    OSTREL_METHODS(HideParent)
}

OSTREL_CLASS(Game::AnalyticsStarter, LudexEngine::MonoBehaviour)
{
    OSTREL_METHODS(Start, OnDependencies)
}
