// Shape checks and mass properties computed by the engine instead of by Box2D, whose own code
// aborts on degenerate input.
#pragma once

#include <box2d/b2_math.h>

class b2Shape;

// The convex polygon Box2D will build from the points, in out (up to 8 points), or false when the
// points are degenerate: fewer than 3 or more than 8, non-finite, welded closer than 0.0025,
// collinear, with a zero-length edge or without area.
bool MakeValidPolygon2D(const b2Vec2* points, int count, b2Vec2* out, int& outCount);

// The vertices Box2D's polygon set-up makes of the points (its welding and hull), or 0 when one of
// its checks would fail.
int Box2DPolygonHull(const b2Vec2* points, int count, b2Vec2* vertices);

struct ShapeMass2D
{
    double mass = 0.0;
    double centerX = 0.0;
    double centerY = 0.0;
    // About the body origin.
    double inertia = 0.0;
};

// Mass properties of a circle or polygon shape (a polygon's skin radius is not counted).
ShapeMass2D ComputeShapeMass2D(const b2Shape& shape, double density);
