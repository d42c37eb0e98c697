/*
 * Holds the vector operations that need branches for awkward input: normalizing at extreme scales,
 * finding a perpendicular and rotating between two directions. SlerpVector relies on
 * OrthoNormalVector for its axis when the two directions are opposite, and falls back to Lerp when
 * an angle cannot be found reliably.
 */
#include "Runtime/Math/Vector3.h"

#include "Runtime/Math/Matrix3x3.h"

// Example: (3, 0, -4) has z dominant, so the ratios are 0 and 0.75, h is 1 / sqrt(1.5625) = 0.8,
// the result is (0.6, 0, -0.8) and the reciprocal length is 0.8 / 4 = 0.2.
Vector3f NormalizeRobust(const Vector3f& v, float epsilon, float& outReciprocalLength)
{
    float c[3];
    for (int i = 0; i < 3; ++i)
        c[i] = std::fabs(v[i]) <= epsilon ? 0.0f : v[i];

    int dominant;
    if (std::fabs(c[0]) >= std::fabs(c[1]) && std::fabs(c[0]) >= std::fabs(c[2]))
        dominant = 0;
    else if (std::fabs(c[1]) >= std::fabs(c[2]))
        dominant = 1;
    else
        dominant = 2;

    float m = c[dominant];
    if (m == 0.0f)
    {
        outReciprocalLength = 0.0f;
        return Vector3f(0.0f, 1.0f, 0.0f);
    }

    // Scale by the dominant component's magnitude: dividing by the signed component would flip
    // the other two components (and the reciprocal) when it is negative.
    int a = (dominant + 1) % 3;
    int b = (dominant + 2) % 3;
    float absM = std::fabs(m);
    float ra = c[a] / absM;
    float rb = c[b] / absM;
    float h = 1.0f / std::sqrt(ra * ra + rb * rb + 1.0f);

    Vector3f result;
    result[a] = ra * h;
    result[b] = rb * h;
    // The ratios already carry their own signs; the dominant component was divided out by
    // magnitude, so its sign is put back here.
    result[dominant] = m < 0.0f ? -h : h;
    outReciprocalLength = h / absM;
    return result;
}

Vector3f NormalizeRobust(const Vector3f& v, float epsilon)
{
    float unused;
    return NormalizeRobust(v, epsilon, unused);
}

// Expects a unit vector. If z squared is above one half, y and z give a divisor well away from
// zero; otherwise x and y hold at least half of the squared length and do the same.
Vector3f OrthoNormalVector(const Vector3f& v)
{
    if (std::fabs(v.z) > 0.70710677f)
    {
        float k = 1.0f / std::sqrt(v.y * v.y + v.z * v.z);
        return Vector3f(0.0f, -v.z * k, v.y * k);
    }
    float k = 1.0f / std::sqrt(v.x * v.x + v.y * v.y);
    return Vector3f(-v.y * k, v.x * k, 0.0f);
}

Vector3f SlerpVector(const Vector3f& from, const Vector3f& to, float t)
{
    float lenFrom = Magnitude(from);
    float lenTo = Magnitude(to);
    if (lenFrom < 0.00001f || lenTo < 0.00001f)
        return Lerp(from, to, t);

    float cosom = Dot(from, to) / (lenFrom * lenTo);
    // Nearly parallel vectors have a cross product close to zero, which gives no usable axis. Past
    // this test and the opposite case below, cosom is also within the range acos accepts.
    if (cosom > 0.99999f)
        return Lerp(from, to, t);

    Vector3f unitFrom = from / lenFrom;
    Matrix3x3f m;
    // Opposite vectors have no usable cross product either, but a half turn about a perpendicular
    // axis reaches the target, so the angle is t * kPI.
    if (cosom < -0.99999f)
        m.SetAxisAngle(OrthoNormalVector(unitFrom), t * kPI);
    else
        m.SetAxisAngle(Normalize(Cross(from, to)), t * std::acos(cosom));

    // Length is blended apart from direction: lengths 2 and 4 at t = 0.5 give 3.
    float length = (1.0f - t) * lenFrom + t * lenTo;
    return m.MultiplyVector3(unitFrom) * length;
}
