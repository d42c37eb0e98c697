// How a sliced or tiled sprite renderer lays its sprite out, as colliders that follow it receive
// it with the "OnSpriteTilingPropertyChange" message.
#pragma once

#include <cmath>
#include <cstdint>

#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"

struct SpriteTilingProperty;

// The stored form belongs to the colliders that keep a copy (defined with them).
template<class TransferFunction>
void TransferSpriteTilingProperty(SpriteTilingProperty& property, TransferFunction& transfer);

struct SpriteTilingProperty
{
    Vector4f border;  // the sprite's border in units
    Vector2f pivot;
    Vector2f oldSize;  // the sprite's size in units
    Vector2f newSize;  // the renderer's drawing size
    int32_t drawMode = 0;
    bool adaptiveTiling = false;
    float adaptiveTilingThreshold = 0.0f;

    static const char* GetTypeString() { return "SpriteTilingProperty"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferSpriteTilingProperty(*this, transfer);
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
