/*
 * Provides a rectangle template for float and 32-bit integer coordinates. Maximum edges are
 * computed from corner plus size on demand, so moving x or y moves the whole rectangle. Sizes are
 * stored as given, and negative ones are treated as empty.
 */
#pragma once

#include <cstdint>

#include "Runtime/Math/Vector2.h"

// Axis-aligned rectangle stored as a corner (x, y) and a size (width, height).
template<typename T>
struct RectT
{
    T x, y, width, height;

    constexpr RectT() : x(0), y(0), width(0), height(0) {}
    constexpr RectT(T inX, T inY, T inWidth, T inHeight) : x(inX), y(inY), width(inWidth), height(inHeight) {}

    T GetXMin() const { return x; }
    T GetYMin() const { return y; }
    T GetXMax() const { return x + width; }
    T GetYMax() const { return y + height; }
    T GetWidth() const { return width; }
    T GetHeight() const { return height; }

    void Set(T inX, T inY, T inWidth, T inHeight)
    {
        x = inX;
        y = inY;
        width = inWidth;
        height = inHeight;
    }
    // Edges are not sorted: xMax below xMin gives a negative width.
    void SetMinMax(T xMin, T yMin, T xMax, T yMax)
    {
        x = xMin;
        y = yMin;
        width = xMax - xMin;
        height = yMax - yMin;
    }
    bool IsEmpty() const { return width <= 0 || height <= 0; }

    // Inclusive of the minimum edges, exclusive of the maximum edges.
    bool Contains(T px, T py) const { return px >= x && px < x + width && py >= y && py < y + height; }

    // Becomes its intersection with `bounds`; width and height never go below 0.
    void Clamp(const RectT& bounds)
    {
        // All four edges are worked out before any member changes, because GetXMax and GetYMax
        // read x, y and the sizes. Clamping (0, 0, 10, 10) to (5, 5, 10, 10) gives (5, 5, 5, 5).
        // Without overlap the size becomes 0 in the separated direction.
        T xMin = x > bounds.x ? x : bounds.x;
        T yMin = y > bounds.y ? y : bounds.y;
        T xMax = GetXMax() < bounds.GetXMax() ? GetXMax() : bounds.GetXMax();
        T yMax = GetYMax() < bounds.GetYMax() ? GetYMax() : bounds.GetYMax();
        x = xMin;
        y = yMin;
        width = xMax > xMin ? xMax - xMin : T(0);
        height = yMax > yMin ? yMax - yMin : T(0);
    }

    // Exact comparison; a NaN member makes a float rectangle unequal even to itself.
    bool operator==(const RectT& r) const { return x == r.x && y == r.y && width == r.width && height == r.height; }
    bool operator!=(const RectT& r) const { return !(*this == r); }
};

typedef RectT<float> Rectf;
typedef RectT<int32_t> RectInt;

static_assert(sizeof(Rectf) == 16 && sizeof(RectInt) == 16, "rectangles are four 32-bit values");

inline Vector2f GetCenter(const Rectf& r)
{
    return Vector2f(r.x + r.width * 0.5f, r.y + r.height * 0.5f);
}
