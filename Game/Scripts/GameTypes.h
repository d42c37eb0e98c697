// The game's classes by name, for the headers of each family to refer to each other, and the
// aliases their fields use.
#pragma once

#include "Game/Scripts/GameCommon.h"
#include "Managed/LudexEngine.CoreModule/Color.h"
#include "Managed/LudexEngine.CoreModule/Vector.h"
#include "Managed/LudexEngine.Physics2DModule/Physics2DModule.h"

namespace Game
{
    struct AnimatedPanel;
    struct CameraFollow;
    struct BlinkingRenderer;
    struct CameraZoom;
    struct CanvasSetup;
    struct ChallengePanel;
    struct ExplosionEffect;
    struct FeaturedPromoItem;
    struct LaunchController;
    struct LaunchVehicle;
    struct LevelObjectSelector;
    struct LevelSelect;
    struct LoadingOverlay;
    struct MenuButtons;
    struct ParentHelper;
    struct PromoItem;
    struct PromoItemView;
    struct RagdollBody;
    struct RagdollLimb;
    struct ResultsPanel;
    struct RewardCalculator;
    struct RiderSpawner;
    struct SkinItem;
    struct SpawnedEffect;
    struct ToggleSprite;
    struct UiListItem;
    struct UiListOrdering;
    struct UnlockableItem;

    template<typename T>
    using ArrayOf = Ref<ostrel::Array<Ref<T>>>;
    template<typename T>
    using ListOf = Ref<System::Collections::Generic::List<T*>>;
    // Components and assets held by their base type: the limbs' renderers, which the content builder
    // sets as components, and the promotion record's texture.
    using ComponentRef = Ref<LudexEngine::Component>;
    using AssetRef = Ref<LudexEngine::Object>;
    namespace P2D = LudexEngine::Physics2DModule;
}
