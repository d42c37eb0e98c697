// Image: properties, layout sizes, material and texture choice, and the list of images waiting for
// their sprite's texture (its geometry and alpha hit test: ImageGeometry.cpp).
#include <algorithm>
#include <cmath>

#include "Managed/LudexEngine.CoreModule/Logging.h"
#include "Managed/LudexEngine.CoreModule/Mathf.h"
#include "Managed/LudexEngine.CoreModule/ScriptAttributes.h"
#include "Managed/LudexEngine.UI/ImageInternal.h"
#include "Managed/LudexEngine.UI/UiFormerKey.h"
#include "Managed/LudexEngine.UI/UiImage.h"
#include "Managed/LudexEngine.UI/UiObsolete.h"

namespace LudexEngine::UI
{
    // The scratch arrays are static, so images share them, and what they hold means nothing once a
    // mesh is built. The geometry code relies on their length of four: the Vector2 pair holds four
    // grid lines an axis for a sliced sprite, the Vector3 pair the four corners of a quad for a
    // filled one.
    void Image::_cctor()
    {
        s_VertScratch = ostrel::Array<Vector2>::New(4);
        s_UvScratch = ostrel::Array<Vector2>::New(4);
        s_Xy = ostrel::Array<Vector3>::New(4);
        s_Uv = ostrel::Array<Vector3>::New(4);
        s_TrackedTexturelessImages = ostrel::New<List<Image*>>();
        // Stays false until TrackImage has added the atlas callback, so nothing is subscribed
        // before the first textureless sprite turns up.
        s_Initialized = false;
    }

    void Image::_ctor()
    {
        m_Type = ImageType::Simple;
        m_FillCenter = true;
        m_FillMethod = FillMethod::Radial360;
        m_FillAmount = 1.0f;
        m_FillClockwise = true;
        m_FillOrigin = 0;
        m_PixelsPerUnitMultiplier = 1.0f;
        m_AlphaHitTestMinimumThreshold = 0.0f;
        // This stands for the canvas reference until a live canvas has been read. With it, a
        // sprite of 100 pixels per unit gives a GetPixelsPerUnit of 1.
        m_CachedReferencePixelsPerUnit = 100.0f;
        MaskableGraphic::_ctor();
        SetUseLegacyMeshGeneration(false);
    }

    // The override wins only while it is live, so destroying it brings m_Sprite back without a
    // setter call. The result may still be null or a destroyed sprite, which is why callers test
    // it with IsLiveImageObject before use.
    Sprite* Image::GetActiveSprite()
    {
        return IsLiveImageObject(m_OverrideSprite) ? m_OverrideSprite.Get() : m_Sprite.Get();
    }

    // ---- properties ---------------------------------------------------------------------------

    void Image::SetSprite(Sprite* value)
    {
        // The two skip flags compare the old sprite with the new one, so they must be worked out
        // before m_Sprite is overwritten, and be in place before SetAllDirty is called.
        if (IsLiveImageObject(m_Sprite))
        {
            if (LudexEngine::Object::op_Equality(m_Sprite, value))
                return;
            const bool live = IsLiveImageObject(value);
            const Vector2 oldSize = m_Sprite->get_rect().get_size();
            // A null or destroyed new sprite counts as 0 by 0. Going from a 64 by 64 sprite to
            // another of that size sets m_SkipLayoutDirty, while going to 64 by 32 or to no sprite
            // clears it.
            const Vector2 newSize = live ? value->get_rect().get_size() : Vector2{0.0f, 0.0f};
            m_SkipLayoutDirty = oldSize.x == newSize.x && oldSize.y == newSize.y;
            // Two sprites cut from one texture leave the texture as it was, so the material step
            // can be skipped for them.
            m_SkipMaterialDirty = LudexEngine::Object::op_Equality(m_Sprite->get_texture(),
                live ? value->get_texture() : nullptr);
        }
        else
        {
            // Going from no live sprite to no live sprite changes nothing on screen, so m_Sprite
            // is left as it is and no redraw is asked for.
            if (!IsLiveImageObject(value))
                return;
            // Without a sprite the preferred size is 0, so a first sprite of size 0 by 0 makes no
            // difference to the layout.
            m_SkipLayoutDirty = Vector2::op_Equality(value->get_rect().get_size(), Vector2{0.0f, 0.0f});
            m_SkipMaterialDirty = !IsLiveImageObject(value->get_texture());
        }
        // TrackSprite reads the sprite back through GetActiveSprite, so the new value has to be
        // stored before it runs.
        m_Sprite = value;
        SetAllDirty();
        TrackSprite();
    }

    // The plain pointer test settles the case of no override before and none now. Otherwise
    // op_Equality decides whether the two are the same object. A change here leaves the skip flags
    // of SetSprite alone.
    void Image::SetOverrideSprite(Sprite* value)
    {
        Sprite* current = m_OverrideSprite;
        if ((current == nullptr && value == nullptr) ||
            (current != nullptr && LudexEngine::Object::op_Equality(current, value)))
            return;
        m_OverrideSprite = value;
        SetAllDirty();
        TrackSprite();
    }

    // Like the setters below that compare first, this returns early on an equal value, so code
    // that assigns the same value each frame does not cause a new mesh each frame.
    void Image::SetImageType(ImageType value)
    {
        if (m_Type == value)
            return;
        m_Type = value;
        SetVerticesDirty();
    }

    void Image::SetPreserveAspect(bool value)
    {
        if (m_PreserveAspect == value)
            return;
        m_PreserveAspect = value;
        SetVerticesDirty();
    }

    void Image::SetFillCenter(bool value)
    {
        if (m_FillCenter == value)
            return;
        m_FillCenter = value;
        SetVerticesDirty();
    }

    // An origin has a meaning only together with its method: Horizontal and Vertical know 0 and 1,
    // the radial methods 0 to 3. A new method therefore starts again from origin 0, and a caller
    // that wants both must set the method first and the origin second.
    void Image::SetFillMethod(FillMethod value)
    {
        if (m_FillMethod == value)
            return;
        m_FillMethod = value;
        SetVerticesDirty();
        m_FillOrigin = 0;
    }

    // The clamped value is what gets compared, so setting 1.5 on an image already at 1 asks for no
    // redraw.
    void Image::SetFillAmount(float value)
    {
        const float clamped = Mathf::Clamp01(value);
        if (m_FillAmount == clamped)
            return;
        m_FillAmount = clamped;
        SetVerticesDirty();
    }

    void Image::SetFillClockwise(bool value)
    {
        if (m_FillClockwise == value)
            return;
        m_FillClockwise = value;
        SetVerticesDirty();
    }

    // The value is stored without a range check. The radial code wraps its corner index with
    // CornerOf, and OnAfterDeserializeImpl limits the range for loaded values.
    void Image::SetFillOrigin(int32_t value)
    {
        if (m_FillOrigin == value)
            return;
        m_FillOrigin = value;
        SetVerticesDirty();
    }

    void Image::SetUseSpriteMesh(bool value)
    {
        if (m_UseSpriteMesh == value)
            return;
        m_UseSpriteMesh = value;
        SetVerticesDirty();
    }

    // Zero, negative and tiny values are stored as 0.01, so the multiplier stays positive.
    void Image::SetPixelsPerUnitMultiplier(float value)
    {
        m_PixelsPerUnitMultiplier = Mathf::Max(0.01f, value);
    }

    // The squared length of the four border widths is above zero as soon as one of them is not
    // zero, so a border on a single side is enough. Without a live sprite the answer is false.
    bool Image::HasBorder()
    {
        Sprite* sprite = GetActiveSprite();
        return IsLiveImageObject(sprite) && sprite->get_border().get_sqrMagnitude() > 0.0f;
    }

    // Gives sprite pixels for one canvas unit. A sprite of 200 pixels per unit on a canvas with
    // reference 100 gives 2, so 64 sprite pixels take 32 units. The call also stores the canvas
    // reference it reads, and that stored value is used when there is no live canvas.
    float Image::GetPixelsPerUnit()
    {
        Sprite* sprite = GetActiveSprite();
        const float spritePixelsPerUnit = IsLiveImageObject(sprite) ? sprite->get_pixelsPerUnit() : 100.0f;
        Canvas* canvas = GetCanvas();
        if (IsLiveImageObject(canvas))
            m_CachedReferencePixelsPerUnit = canvas->get_referencePixelsPerUnit();
        return spritePixelsPerUnit / m_CachedReferencePixelsPerUnit;
    }

    // ---- graphic overrides --------------------------------------------------------------------

    Texture* Image::GetMainTextureImpl()
    {
        Sprite* sprite = GetActiveSprite();
        // A live sprite decides the result even when its texture is missing. The material's
        // texture and the white texture are fallbacks for having no sprite, not for a sprite still
        // waiting for its atlas.
        if (IsLiveImageObject(sprite))
            return sprite->get_texture();
        Material* material = GetMaterial();
        if (IsLiveImageObject(material))
        {
            // The cast gives null for a main texture of another type, which then falls through to
            // the white texture.
            auto* texture = ostrel::As<Texture>(material->get_mainTexture());
            if (IsLiveImageObject(texture))
                return texture;
        }
        return s_WhiteTexture;
    }

    // The order sets the priority: a material assigned to the image wins, then the shared material
    // for sprites that keep their alpha in a second texture, then the default one.
    Material* Image::GetMaterialImpl()
    {
        if (IsLiveImageObject(m_Material))
            return m_Material;
        Sprite* sprite = GetActiveSprite();
        if (IsLiveImageObject(sprite) && IsLiveImageObject(sprite->get_associatedAlphaSplitTexture()))
        {
            // The material is fetched on first need and kept in a static for later images. Testing
            // for a live object rather than for null means it is fetched again after being
            // destroyed.
            if (!IsLiveImageObject(s_Etc1DefaultMaterial))
                s_Etc1DefaultMaterial = Canvas::GetETC1SupportedCanvasMaterial();
            return s_Etc1DefaultMaterial;
        }
        return GetDefaultMaterial();
    }

    // The second texture goes straight to the canvas renderer, since GetMaterialImpl chooses a
    // material but hands over no alpha texture. Without a live sprite the renderer's alpha texture
    // is cleared.
    void Image::UpdateMaterialImpl()
    {
        Graphic::UpdateMaterialImpl();
        Sprite* sprite = GetActiveSprite();
        if (!IsLiveImageObject(sprite))
        {
            GetCanvasRenderer()->SetAlphaTexture(nullptr);
            return;
        }
        Texture2D* alpha = sprite->get_associatedAlphaSplitTexture();
        if (IsLiveImageObject(alpha))
            GetCanvasRenderer()->SetAlphaTexture(alpha);
    }

    void Image::SetNativeSizeImpl()
    {
        Sprite* sprite = GetActiveSprite();
        if (!IsLiveImageObject(sprite))
            return;
        const Rect rect = sprite->get_rect();
        const float w = rect.width / GetPixelsPerUnit();
        const float h = rect.height / GetPixelsPerUnit();
        RectTransform* rectTransform = GetRectTransform();
        // With both anchors at one point, sizeDelta is the size itself and not a difference from
        // the parent's size. A sprite of 128 by 64 pixels at 2 pixels per unit thus becomes 64 by
        // 32.
        rectTransform->set_anchorMax(rectTransform->get_anchorMin());
        rectTransform->set_sizeDelta(Vector2{w, h});
        SetAllDirty();
    }

    void Image::OnEnable()
    {
        MaskableGraphic::OnEnable();
        // OnDisable takes the image off the waiting list, so one whose sprite still has no texture
        // must be put back here.
        TrackSprite();
    }

    void Image::OnDisable()
    {
        MaskableGraphic::OnDisable();
        // m_Tracked says that the image has been put on the list at some time, not that it is
        // there now: RebuildImage drops entries without touching the flag. UnTrackImage therefore
        // has to cope with an image it does not find.
        if (m_Tracked)
            UnTrackImage(this);
    }

    void Image::OnRectTransformDimensionsChange()
    {
        Graphic::OnRectTransformDimensionsChange();
        // The flags describe one sprite swap. A change of the rect is another reason to update, so
        // it must not be swallowed by a skip left over from a swap.
        m_SkipLayoutDirty = false;
        m_SkipMaterialDirty = false;
    }

    void Image::OnTransformParentChanged()
    {
        MaskableGraphic::OnTransformParentChanged();
        m_SkipLayoutDirty = false;
        m_SkipMaterialDirty = false;
    }

    void Image::OnCanvasHierarchyChanged()
    {
        MaskableGraphic::OnCanvasHierarchyChanged();
        Canvas* canvas = GetCanvas();
        if (!IsLiveImageObject(canvas))
        {
            // Back to the constructor's value, so a size computed while there is no canvas does
            // not depend on the last one.
            m_CachedReferencePixelsPerUnit = 100.0f;
            return;
        }
        const float reference = canvas->get_referencePixelsPerUnit();
        if (reference == m_CachedReferencePixelsPerUnit)
            return;
        m_CachedReferencePixelsPerUnit = reference;
        // Border widths and tile sizes are sprite pixels divided by pixels per unit, so these two
        // meshes change with the canvas reference even when the rect does not.
        if (m_Type == ImageType::Sliced || m_Type == ImageType::Tiled)
        {
            SetVerticesDirty();
            SetLayoutDirty();
        }
    }

    // Loaded data goes into the fields without passing the setters, so the ranges are restored
    // here. Origin 2 becomes 0 with Vertical but stays 2 with Radial360, and 5 becomes 0 with
    // either. No redraw is requested.
    void Image::OnAfterDeserializeImpl()
    {
        if (m_FillOrigin < 0)
            m_FillOrigin = 0;
        else if ((m_FillMethod == FillMethod::Horizontal || m_FillMethod == FillMethod::Vertical) && m_FillOrigin > 1)
            m_FillOrigin = 0;
        else if (m_FillOrigin > 3)
            m_FillOrigin = 0;
        m_FillAmount = Mathf::Clamp(m_FillAmount, 0.0f, 1.0f);
    }

    // Sliced and tiled sprites can fill a larger rect by stretching or repeating their middle, so
    // they ask for the sprite's minimum size. Other types ask for its full width: 300 pixels at 2
    // pixels per unit give 150.
    float Image::GetPreferredWidthImpl()
    {
        Sprite* sprite = GetActiveSprite();
        if (!IsLiveImageObject(sprite))
            return 0.0f;
        if (m_Type == ImageType::Sliced || m_Type == ImageType::Tiled)
            return Sprites::DataUtility::GetMinSize(sprite).x / GetPixelsPerUnit();
        return sprite->get_rect().width / GetPixelsPerUnit();
    }

    // Follows the same rules as the width. A change to one should be made in the other, or the two
    // axes would use different scales.
    float Image::GetPreferredHeightImpl()
    {
        Sprite* sprite = GetActiveSprite();
        if (!IsLiveImageObject(sprite))
            return 0.0f;
        if (m_Type == ImageType::Sliced || m_Type == ImageType::Tiled)
            return Sprites::DataUtility::GetMinSize(sprite).y / GetPixelsPerUnit();
        return sprite->get_rect().height / GetPixelsPerUnit();
    }

    // ---- textureless sprites ------------------------------------------------------------------

    void Image::TrackSprite()
    {
        Sprite* sprite = GetActiveSprite();
        // A sprite can be live before the atlas that holds its texture is registered. Such an
        // image goes on the waiting list, and m_Tracked tells OnDisable that there may be an entry
        // to remove.
        if (IsLiveImageObject(sprite) && !IsLiveImageObject(sprite->get_texture()))
        {
            TrackImage(this);
            m_Tracked = true;
        }
    }

    void Image::TrackImage(Image* image)
    {
        // One subscription serves the whole list. Adding the callback again for a later image
        // would run RebuildImage more than once for an atlas.
        if (!s_Initialized)
        {
            U2D::SpriteAtlasManager::add_atlasRegistered(
                ostrel::NewDelegate<U2D::SpriteAtlasManager::AtlasCallback, &Image::RebuildImage>());
            s_Initialized = true;
        }
        s_TrackedTexturelessImages->Add(image);
    }

    void Image::RebuildImage(U2D::SpriteAtlas* spriteAtlas)
    {
        List<Image*>* tracked = s_TrackedTexturelessImages;
        // Walking backwards means RemoveAt shifts only entries that have been visited, so none is
        // passed over.
        for (int32_t i = tracked->get_Count() - 1; i >= 0; --i)
        {
            // A redraw's dirty callbacks may have taken entries out (an image disabled there).
            if (i >= tracked->get_Count())
            {
                // The loop's own decrement follows, so the walk goes on at the last entry left:
                // with i at 5 and 3 entries left, i becomes 3 and then 2. With an empty list it
                // becomes 0, then -1, and the loop ends.
                i = tracked->get_Count();
                continue;
            }
            Image* image = tracked->get_Item(i);
            // An image given its sprite while disabled and destroyed since has nothing to redraw.
            if (!IsLiveImageObject(image))
            {
                tracked->RemoveAt(i);
                continue;
            }
            if (spriteAtlas->CanBindTo(image->GetActiveSprite()))
            {
                // Removal comes before the redraw because the callbacks of SetAllDirty may change
                // the list, after which index i could belong to another image.
                tracked->RemoveAt(i);
                image->SetAllDirty();
            }
        }
    }

    // Compares pointers, takes out the first match and stops. An image that is not on the list
    // leaves it unchanged.
    void Image::UnTrackImage(Image* image)
    {
        List<Image*>* tracked = s_TrackedTexturelessImages;
        for (int32_t i = 0; i < tracked->get_Count(); ++i)
            if (tracked->get_Item(i) == image)
            {
                tracked->RemoveAt(i);
                return;
            }
    }
}

namespace
{
    constexpr const char* kEventAlphaThresholdNotice =
        "eventAlphaThreshold has been deprecated. Use eventMinimumAlphaThreshold instead (LudexUpgradable) -> "
        "alphaHitTestMinimumThreshold";
}

// clang-format off
OSTREL_ENUM(LudexEngine::UI::ImageType)
{
    // Sliced and Tiled are the types that draw borders. Filled shares the plain scaling of Simple
    // in the alpha hit test.
    OSTREL_ENUM_VALUES(Simple, Sliced, Tiled, Filled)
}

// The method decides which origins count: 0 and 1 for the first two, 0 to 3 for the radial ones.
OSTREL_ENUM(LudexEngine::UI::FillMethod)
{
    OSTREL_ENUM_VALUES(Horizontal, Vertical, Radial90, Radial180, Radial360)
}

// The fields marked NotSerialized hold state of the running image. m_Tracked is among them, so a
// loaded image is judged afresh by TrackSprite when it is enabled.
OSTREL_CLASS(LudexEngine::UI::Image, LudexEngine::UI::MaskableGraphic)
{
    OSTREL_IMPLEMENTS(LudexEngine::ISerializationCallbackReceiver)
    OSTREL_IMPLEMENTS(LudexEngine::UI::ILayoutElement)
    OSTREL_IMPLEMENTS(LudexEngine::UIModule::IRaycastLocationFilter)
    OSTREL_FIELD(s_Etc1DefaultMaterial, Protected)
    OSTREL_FIELD(s_VertScratch, Private | ReadOnly)
    OSTREL_FIELD(s_UvScratch, Private | ReadOnly)
    OSTREL_FIELD(s_Xy, Private | ReadOnly)
    OSTREL_FIELD(s_Uv, Private | ReadOnly)
    OSTREL_FIELD(s_TrackedTexturelessImages, Private)
    OSTREL_FIELD(s_Initialized, Private)
    OSTREL_FIELD(m_Sprite, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    UI_FORMER_KEY("m_Frame")
    OSTREL_FIELD(m_Type, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_PreserveAspect, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_FillCenter, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_FillMethod, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_FillAmount, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_FillClockwise, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_FillOrigin, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_UseSpriteMesh, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_PixelsPerUnitMultiplier, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_OverrideSprite, Private | NotSerialized)
    OSTREL_FIELD(m_AlphaHitTestMinimumThreshold, Private | NotSerialized)
    OSTREL_FIELD(m_Tracked, Private | NotSerialized)
    OSTREL_FIELD(m_CachedReferencePixelsPerUnit, Private | NotSerialized)
    OSTREL_CCTOR(_cctor)
    OSTREL_CTOR()
    OSTREL_METHODS(GetActiveSprite, GetSprite, SetSprite, GetOverrideSprite, SetOverrideSprite, GetImageType,
        SetImageType, GetPreserveAspect, SetPreserveAspect, GetFillCenter, SetFillCenter, GetFillMethod,
        SetFillMethod, GetFillAmount, SetFillAmount, GetFillClockwise, SetFillClockwise, GetFillOrigin,
        SetFillOrigin, GetUseSpriteMesh, SetUseSpriteMesh, get_alphaHitTestMinimumThreshold,
        set_alphaHitTestMinimumThreshold)
    OSTREL_METHOD(get_eventAlphaThreshold)
    UI_OBSOLETE(kEventAlphaThresholdNotice)
    OSTREL_METHOD(set_eventAlphaThreshold)
    UI_OBSOLETE(kEventAlphaThresholdNotice)
    OSTREL_METHODS(GetPixelsPerUnitMultiplier, SetPixelsPerUnitMultiplier, HasBorder, GetPixelsPerUnit,
        GetMultipliedPixelsPerUnit)
    OSTREL_OVERRIDE(GetMainTexture)
    OSTREL_OVERRIDE(GetMaterial)
    OSTREL_OVERRIDE(UpdateMaterial, Protected)
    OSTREL_OVERRIDE(OnPopulateMesh, Protected)
    OSTREL_OVERRIDE(SetNativeSize)
    OSTREL_METHODS(OnEnable, OnDisable, OnRectTransformDimensionsChange, OnTransformParentChanged,
        OnCanvasHierarchyChanged)
    OSTREL_VIRTUALS(OnBeforeSerialize, OnAfterDeserialize, CalculateHorizontalInput, CalculateVerticalInput,
        GetMinWidth, GetPreferredWidth, GetFlexibleWidth, GetMinHeight, GetPreferredHeight, GetFlexibleHeight,
        GetLayoutPriority, AcceptsRaycastAt)
    OSTREL_METHODS(TrackImage, UnTrackImage, RebuildImage, TrackSprite, GetDrawingDimensions, PreserveSpriteAspectRatio,
        GetAdjustedBorders, GenerateSimpleSprite, GenerateSprite, GenerateSlicedSprite, GenerateTiledSprite,
        GenerateFilledSprite, MapCoordinate)
    OSTREL_STATIC_OVERLOAD(AddQuad, void(LudexEngine::UI::VertexHelper*, ostrel::Array<LudexEngine::Vector3>*,
        LudexEngine::Color32, ostrel::Array<LudexEngine::Vector3>*))
    OSTREL_STATIC_OVERLOAD(AddQuad, void(LudexEngine::UI::VertexHelper*, LudexEngine::Vector2, LudexEngine::Vector2,
        LudexEngine::Color32, LudexEngine::Vector2, LudexEngine::Vector2))
    OSTREL_STATIC_OVERLOAD(RadialCut, bool(ostrel::Array<LudexEngine::Vector3>*,
        ostrel::Array<LudexEngine::Vector3>*, float, bool, int32_t))
    OSTREL_STATIC_OVERLOAD(RadialCut, void(ostrel::Array<LudexEngine::Vector3>*, float, float, bool, int32_t))
}
