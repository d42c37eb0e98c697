// What the game scenes' sources share: drawn textures, the panels' animator controllers (PanelAnimators.cpp), the
// figure and the cart (FigureAndCart.cpp), the stunt scene's own entries (StageEntries.cpp; StageScene.cpp wires
// the scene), the menu screens' panels (MenuPanels.cpp) and the promotions (PromoResources.cpp).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Graphics/Texture2D.h"
#include "Tools/ContentBuilder/GameScenes.h"
#include "Tools/ContentBuilder/PixelTexture.h"
#include "Tools/ContentBuilder/PlayerDataBuilder.h"
#include "Tools/ContentBuilder/SceneContent.h"
#include "Tools/ContentBuilder/SceneWriter.h"

class AnimatorController;
class Object;
class Transform;

namespace GameScenes
{
    struct Rgba
    {
        uint8_t r, g, b, a;
    };

    template<class PixelFunction>
    Texture2D& DrawTexture(PlayerDataBuilder& b, const char* name, int64_t localID, int width, int height,
        PixelFunction pixel, const char* file = kAssets)
    {
        return MakePixelTexture(b, file, localID, name, width, height, 1, pixel);
    }

    // The panels' animator controllers: the challenge panel's and the reward glow's (made
    // once), the vehicle select's and the results'.
    AnimatorController* PanelController(Authoring& a);
    AnimatorController* SelectController(Authoring& a);
    AnimatorController* ResultsController(Authoring& a);
    AnimatorController* RewardController(Authoring& a);

    // A box or disc of the figure's look (Prefabs/Figure.content).
    struct FigureShape
    {
        std::string name;
        float x = 0, y = 0, width = 1, height = 1;
        ColorRGBAf color;
        int16_t order = 0;
        bool round = false;
    };

    struct FigureLimb
    {
        FigureShape shape;
        float anchorX = 0, anchorY = 0;
        bool secondColor = false;
        bool hasFace = false;
        int16_t faceOrder = 0;
        std::vector<FigureShape> face;
    };

    // The figure prefab's description: the torso's size and look, the limbs, the hit marks and the limbs'
    // tuning.
    struct FigureLook
    {
        float torsoWidth = 1, torsoHeight = 1;
        std::vector<FigureShape> torso;
        std::vector<FigureLimb> limbs;
        ColorRGBAf overlay, severe;
        int16_t overlayOrder = 0, severeOrder = 0;
        float severeScale = 1, maximumForce = 0, freeLimit = 0, flightLimit = 0;
    };

    // Prefabs/Figure.content's entries; false (reported) when they are bad.
    bool ReadFigureLook(SceneContent& content, const ContentText::Document& document, FigureLook& look);
    // The figure the level spawns (or the rider a cart seats) as its look describes it, kept far from the stage at
    // x; its object in figureOut.
    Game::RagdollBody* AddFigure(SceneWriter& w, const FigureLook& look, GameObject*& figureOut, Transform& seat,
        Game::SkinPalette* palette, const char* name, float x);
    // The cart with the rider seated on it and the selector that spawns it at its start: index 0 for a key that
    // names no vehicle, 1 for "cart" (the select's keys count from 1); null (reported) when the cart is bad.
    Game::LevelObjectSelector* AddVehicleSpawner(SceneWriter& w, GameObject& rider, float startX, float startY);

    // What the stunt scene's own entries made.
    struct StageParts
    {
        Game::SkinPalette* palette = nullptr;
        Game::RagdollBody* figureBody = nullptr;
        Game::LevelObjectSelector* vehicleSelector = nullptr;
        Game::LevelSelect* vehicleSelect = nullptr;
        const FigureLook* figureLook = nullptr;
    };

    // The stunt scene's entries its code builds: the palette, the sparks, the impact sounds, the figures, the
    // cart's spawner and the vehicle select.
    void HandleStageEntries(SceneWriter& w, SceneContent& content, StageParts& parts);

    // The parts of a panel its code lays out: the children of the panel's entry, one of each kind and named by
    // it, with the keys of the entries they are made like: a rect's "x= y= w= h=", a box's with "color=", a
    // text's with "size= color= [text=] [align=left/centre/right]" and a button's with "color= [label=
    // labelSize=]".
    class PanelParts
    {
    public:
        // Fails (reported) when a child of the panel is none of the kinds nor of the listed kind (the panel reads
        // those itself), or a kind is missing or there twice.
        PanelParts(SceneContent& content, const ContentText::Entry& panel, std::initializer_list<const char*> kinds,
            const char* listed = nullptr);

        // The part of the kind (an empty entry, whose reads fail, when the panel lacks it).
        const ContentText::Entry& operator[](const char* kind) const;
        float Float(const char* kind, const char* key);
        ColorRGBAf Color(const char* kind, const char* key = "color");
        // The part made like the entry of its kind, under the parent, with the object's name.
        GameObject& Rect(SceneWriter& w, const char* kind, const char* name, GameObject* parent);
        GameObject& Box(SceneWriter& w, const char* kind, const char* name, GameObject& parent);
        // Showing the text when given, the part's "text=" otherwise.
        UIN::Text* Text(SceneWriter& w, const char* kind, const char* name, GameObject& parent,
            const char* text = nullptr);
        UIN::Button* Button(SceneWriter& w, const char* kind, const char* name, GameObject& parent,
            GameObject** out = nullptr);

    private:
        const ContentText::Entry* Find(const char* kind) const;

        SceneContent& m_Content;
        std::vector<const ContentText::Entry*> m_Parts;
    };

    // The menu screens' entries their code builds: the item pages, the reward panels and the promotion list.
    void HandleScreenEntries(SceneWriter& w, SceneContent& content);

    // The promotion pictures and the built-in feed texts in the file; (resource path, asset) each.
    std::vector<std::pair<std::string, Object*>> AddPromoResources(Authoring& a, const char* file);
}
