// The sprite tiling a box collider follows: the sprite renderer's last tiling description and the
// automatic tiling switch.
#pragma once

#include <cmath>

#include "Modules/Physics2D/Physics2DSerialize.h"
#include "Runtime/GameObjects/Component.h"
#include "Runtime/Geometry/AABB.h"

struct SpriteTilingProperty
{
    Vector4f border;
    Vector2f pivot;
    Vector2f oldSize;
    Vector2f newSize;
    int32_t drawMode = 0;
    bool adaptiveTiling = false;
    float adaptiveTilingThreshold = 0.0f;

    LUDEX_DECLARE_SERIALIZE(SpriteTilingProperty)

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        SerializedVector4f storedBorder(border);
        SerializedVector2f storedPivot(pivot), storedOld(oldSize), storedNew(newSize);
        transfer.Transfer(storedBorder, "border");
        transfer.Transfer(storedPivot, "pivot");
        transfer.Transfer(storedOld, "oldSize");
        transfer.Transfer(storedNew, "newSize");
        transfer.Transfer(adaptiveTilingThreshold, "adaptiveTilingThreshold");
        transfer.Transfer(drawMode, "drawMode");
        TransferBool(transfer, adaptiveTiling, "adaptiveTiling");
        transfer.Align();
        if constexpr (TransferFunction::kIsReading)
        {
            border = storedBorder.Get();
            pivot = storedPivot.Get();
            oldSize = storedOld.Get();
            newSize = storedNew.Get();
        }
    }

    bool operator==(const SpriteTilingProperty& o) const
    {
        return border.x == o.border.x && border.y == o.border.y && border.z == o.border.z && border.w == o.border.w &&
            pivot.x == o.pivot.x && pivot.y == o.pivot.y && oldSize.x == o.oldSize.x && oldSize.y == o.oldSize.y &&
            newSize.x == o.newSize.x && newSize.y == o.newSize.y && drawMode == o.drawMode &&
            adaptiveTiling == o.adaptiveTiling &&
            std::fabs(adaptiveTilingThreshold - o.adaptiveTilingThreshold) <= 1e-6f;
    }
    bool operator!=(const SpriteTilingProperty& o) const { return !(*this == o); }
};

class ColliderTilingExtension
{
public:
    virtual ~ColliderTilingExtension() {}

    void ResetTiling() { m_AutoTiling = false; }
    // Stores a differing property; with automatic tiling the owner rebuilds.
    void SetSpriteTilingProperty(const SpriteTilingProperty& property)
    {
        if (property == m_SpriteTilingProperty)
            return;
        m_SpriteTilingProperty = property;
        if (m_AutoTiling)
            OnTilingChanged();
    }
    // Takes the description of the sprite renderer on the collider's game object, when there is
    // one; a change is stored without the change hook.
    void RefreshSpriteTilingProperty(const Component& collider);
    // The sprite renderer's local bounds; without one, the local bounds of the game object's
    // renderers and whether there are some. Without a game object the bounds stay as given.
    bool GetSpriteBounds(const Component& collider, AABB& bounds) const;
    bool IsTilingActive() const { return m_AutoTiling && m_SpriteTilingProperty.drawMode != 0; }
    bool GetAutoTiling() const { return m_AutoTiling; }
    const SpriteTilingProperty& GetSpriteTilingProperty() const { return m_SpriteTilingProperty; }

    template<class TransferFunction>
    void TransferTiling(TransferFunction& transfer)
    {
        transfer.Transfer(m_SpriteTilingProperty, "m_SpriteTilingProperty");
        TransferBool(transfer, m_AutoTiling, "m_AutoTiling");
        transfer.Align();
    }

protected:
    virtual void OnTilingChanged() = 0;

    SpriteTilingProperty m_SpriteTilingProperty;
    bool m_AutoTiling = false;
};
