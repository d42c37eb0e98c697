// The sprite tiling a box collider follows: the sprite renderer's last tiling description and the
// automatic tiling switch.
#pragma once

#include "Modules/Physics2D/Physics2DSerialize.h"
#include "Runtime/2D/SpriteTiling/SpriteTilingProperty.h"
#include "Runtime/GameObjects/Component.h"
#include "Runtime/Geometry/AABB.h"

template<class TransferFunction>
void TransferSpriteTilingProperty(SpriteTilingProperty& property, TransferFunction& transfer)
{
    SerializedVector4f storedBorder(property.border);
    SerializedVector2f storedPivot(property.pivot), storedOld(property.oldSize), storedNew(property.newSize);
    transfer.Transfer(storedBorder, "border");
    transfer.Transfer(storedPivot, "pivot");
    transfer.Transfer(storedOld, "oldSize");
    transfer.Transfer(storedNew, "newSize");
    transfer.Transfer(property.adaptiveTilingThreshold, "adaptiveTilingThreshold");
    transfer.Transfer(property.drawMode, "drawMode");
    TransferBool(transfer, property.adaptiveTiling, "adaptiveTiling");
    transfer.Align();
    if constexpr (TransferFunction::kIsReading)
    {
        property.border = storedBorder.Get();
        property.pivot = storedPivot.Get();
        property.oldSize = storedOld.Get();
        property.newSize = storedNew.Get();
    }
}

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
