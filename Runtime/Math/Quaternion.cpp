/*
 * Converts rotations between quaternions, axis-angle, Euler angles and matrices, and interpolates
 * between them. In a product the right-hand factor acts first, which ties each Euler order to its
 * multiplication sequence. The switch that builds a quaternion from Euler angles and the axis
 * table used for the way back share the numbering of RotationOrder and must change together.
 * Rotations built from directions go through a 3x3 matrix and then MatrixToQuaternion, which
 * normalises its result. The conversions out of a quaternion expect unit length and do not check
 * it.
 */
#include "Runtime/Math/Quaternion.h"

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"

// The axis must already have length 1, because its length scales the vector part directly. A 90
// degree turn about z gives (0, 0, 0.7071, 0.7071).
Quaternionf AxisAngleToQuaternion(const Vector3f& unitAxis, float angle)
{
    float half = angle * 0.5f;
    float s = std::sin(half);
    return Quaternionf(unitAxis.x * s, unitAxis.y * s, unitAxis.z * s, std::cos(half));
}

void QuaternionMultiply3(const Quaternionf& a, const Quaternionf& b, const Quaternionf& c, Quaternionf& out)
{
    out = (a * b) * c;
}

Quaternionf EulerToQuaternion(const Vector3f& euler, int order)
{
    // Each factor below is a turn about one axis and holds the sine and cosine of half its angle.
    Vector3f half = euler * 0.5f;
    Quaternionf qx(std::sin(half.x), 0.0f, 0.0f, std::cos(half.x));
    Quaternionf qy(0.0f, std::sin(half.y), 0.0f, std::cos(half.y));
    Quaternionf qz(0.0f, 0.0f, std::sin(half.z), std::cos(half.z));

    Quaternionf r;
    switch (order)
    {
        // Read the product from right to left: x turns first, then y, then z, all about the fixed
        // axes.
        case kOrderXYZ: QuaternionMultiply3(qz, qy, qx, r); break;
        case kOrderXZY: QuaternionMultiply3(qy, qz, qx, r); break;
        case kOrderYZX: QuaternionMultiply3(qx, qz, qy, r); break;
        case kOrderYXZ: QuaternionMultiply3(qz, qx, qy, r); break;
        case kOrderZXY: QuaternionMultiply3(qy, qx, qz, r); break;
        case kOrderZYX: QuaternionMultiply3(qx, qy, qz, r); break;
        default: r = Quaternionf::identity; break;
    }
    return r;
}

namespace
{
    // Which Euler component is applied first, second and last for each order.
    struct OrderAxes
    {
        // Component indices into the Euler vector: 0 is x, 1 is y, 2 is z.
        int first, middle, last;
        float middleSign;  // the sign rule of the middle angle's arcsine
    };

    // Rows are looked up by the RotationOrder value, so their sequence must match the enum.
    constexpr OrderAxes kOrderAxes[kRotationOrderCount] = {
        {0, 1, 2, -1.0f},  // x, y, z
        {0, 2, 1, 1.0f},   // x, z, y
        {1, 2, 0, -1.0f},  // y, z, x
        {1, 0, 2, 1.0f},   // y, x, z
        {2, 0, 1, -1.0f},  // z, x, y
        {2, 1, 0, 1.0f},   // z, y, x
    };
}

// Reads the angles from entries of the rotation matrix written out in quaternion terms: the middle
// angle comes from a single sine, the outer two from arctangents. Close to a middle angle of +-90
// degrees both arctangent arguments shrink towards 0, so a separate branch takes over there.
Vector3f QuaternionToEuler(const Quaternionf& q, int order)
{
    // The table lookup further down relies on this range check.
    if (order < 0 || order >= kRotationOrderCount)
        return Vector3f::zero;

    const float x = q.x, y = q.y, z = q.z, w = q.w;
    const float xx = x * x, yy = y * y, zz = z * z, ww = w * w;
    // For a unit quaternion A, B and C are the diagonal entries of its rotation matrix.
    const float A = ww + xx - yy - zz;
    const float B = ww - xx + yy - zz;
    const float C = ww - xx - yy + zz;

    // Sine product of the middle angle and the arctangent arguments of the other two.
    float P, firstN, firstD, lastN, lastD;
    switch (order)
    {
        case kOrderXYZ:
            P = x * z - y * w;
            firstN = 2 * (y * z + x * w);
            firstD = C;
            lastN = 2 * (x * y + z * w);
            lastD = A;
            break;
        case kOrderXZY:
            P = x * y + z * w;
            firstN = 2 * (x * w - y * z);
            firstD = B;
            lastN = 2 * (y * w - x * z);
            lastD = A;
            break;
        case kOrderYZX:
            P = x * y - z * w;
            firstN = 2 * (x * z + y * w);
            firstD = A;
            lastN = 2 * (y * z + x * w);
            lastD = B;
            break;
        case kOrderYXZ:
            P = y * z + x * w;
            firstN = 2 * (y * w - x * z);
            firstD = C;
            lastN = 2 * (z * w - x * y);
            lastD = B;
            break;
        case kOrderZXY:
            P = y * z - x * w;
            firstN = 2 * (x * y + z * w);
            firstD = B;
            lastN = 2 * (x * z + y * w);
            lastD = C;
            break;
        // Only kOrderZYX can arrive here, since other values were turned away above.
        default:
            P = x * z + y * w;
            firstN = 2 * (z * w - x * y);
            firstD = A;
            lastN = 2 * (x * w - y * z);
            lastD = C;
            break;
    }

    const OrderAxes& axes = kOrderAxes[order];
    Vector3f euler;
    // P is half the sine, hence the doubling. For kOrderXYZ and 90 degrees about y, y = w = 0.7071
    // gives P = -0.5, asin(-1) = -90 degrees, and the sign -1 turns it into +90. The clamp stops
    // rounding from feeding asin a value beyond 1.
    euler[axes.middle] = axes.middleSign * std::asin(clamp(2.0f * P, -1.0f, 1.0f));

    // The limit is a sine of 0.999998, so the lock branch covers roughly the last 0.1 degree
    // before +-90.
    if (std::fabs(P) < 0.499999f)
    {
        euler[axes.first] = std::atan2(firstN, firstD);
        euler[axes.last] = std::atan2(lastN, lastD);
        return euler;
    }

    // Gimbal lock: the first-applied angle is 0 and the last-applied one takes the whole
    // rotation about the common axis.
    float U, V;
    switch (order)
    {
        case kOrderXYZ:
            // At the exact lock y * z + x * w is 0 and only the products with P remain. P has
            // opposite signs at +90 and -90 degrees, which keeps atan2 in the right quadrant for
            // both. The other orders follow the same pattern with their own terms.
            U = P * (x * w - y * z) + (y * z + x * w) * (x * z + y * w);
            V = (y * z + x * w) * (x * w - y * z) - P * (x * z + y * w);
            break;
        case kOrderXZY:
            U = P * (y * z + x * w) + (x * w - y * z) * (x * y - z * w);
            V = (x * w - y * z) * (y * z + x * w) - P * (x * y - z * w);
            break;
        case kOrderYZX:
            U = P * (y * w - x * z) + (x * z + y * w) * (x * y + z * w);
            V = (x * z + y * w) * (y * w - x * z) - P * (x * y + z * w);
            break;
        case kOrderYXZ:
            U = P * (x * z + y * w) + (y * w - x * z) * (y * z - x * w);
            V = (y * w - x * z) * (x * z + y * w) - P * (y * z - x * w);
            break;
        case kOrderZXY:
            U = (x * y + z * w) * (y * z + x * w) + (x * w - y * z) * (x * y - z * w);
            V = (x * w - y * z) * (y * z + x * w) - (x * y + z * w) * (x * y - z * w);
            break;
        default:
            U = P * (x * y + z * w) + (z * w - x * y) * (x * z - y * w);
            V = (z * w - x * y) * (x * y + z * w) - P * (x * z - y * w);
            break;
    }
    euler[axes.first] = 0.0f;
    euler[axes.last] = std::atan2(U, V);
    return euler;
}

// Doubling the components once up front lets every entry be formed from plain products.
void QuaternionToMatrix(const Quaternionf& q, Matrix3x3f& m)
{
    float x2 = q.x * 2.0f, y2 = q.y * 2.0f, z2 = q.z * 2.0f;
    float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
    float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
    float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;

    // Elements are stored column by column: the first three are the image of the x axis. The signs
    // of the w terms must agree with the differences taken in MatrixToQuaternion, or a round trip
    // would return the inverse rotation.
    m.m_Data[0] = 1.0f - (yy + zz);
    m.m_Data[1] = xy + wz;
    m.m_Data[2] = xz - wy;
    m.m_Data[3] = xy - wz;
    m.m_Data[4] = 1.0f - (xx + zz);
    m.m_Data[5] = yz + wx;
    m.m_Data[6] = xz + wy;
    m.m_Data[7] = yz - wx;
    m.m_Data[8] = 1.0f - (xx + yy);
}

void QuaternionToMatrix(const Quaternionf& q, Matrix4x4f& m)
{
    Matrix3x3f r;
    QuaternionToMatrix(q, r);
    m = r;
}

// Picks the component to extract by square root so that the divisor stays large, then gets the
// other three from sums and differences of mirrored entries.
void MatrixToQuaternion(const Matrix3x3f& m, Quaternionf& q)
{
    float trace = m(0, 0) + m(1, 1) + m(2, 2);
    // For a rotation matrix the trace is 4w^2 - 1, so a positive trace means |w| > 0.5 and r is
    // above 1.
    if (trace > 0.0f)
    {
        float r = std::sqrt(trace + 1.0f);
        q.w = 0.5f * r;
        float f = 0.5f / r;
        q.x = (m(2, 1) - m(1, 2)) * f;
        q.y = (m(0, 2) - m(2, 0)) * f;
        q.z = (m(1, 0) - m(0, 1)) * f;
    }
    else
    {
        int i = 0;
        if (m(1, 1) > m(0, 0))
            i = 1;
        // Compares with the winner so far, so i ends on the largest diagonal entry and the root is
        // taken of 4 * q[i]^2, at least 1 for a rotation. For 180 degrees about x the diagonal is
        // (1, -1, -1): r = 2, giving q.x = 1 and w = 0.
        if (m(2, 2) > m(i, i))
            i = 2;
        int j = (i + 1) % 3;
        int k = (j + 1) % 3;
        float r = std::sqrt(m(i, i) - m(j, j) - m(k, k) + 1.0f);
        float f = 0.5f / r;
        q[i] = 0.5f * r;
        q.w = (m(k, j) - m(j, k)) * f;
        q[j] = (m(j, i) + m(i, j)) * f;
        q[k] = (m(k, i) + m(i, k)) * f;
    }
    // Takes out the length error left by a matrix that is not perfectly orthonormal.
    q = Normalize(q);
}

void MatrixToQuaternion(const Matrix4x4f& m, Quaternionf& q)
{
    Matrix3x3f r(m);
    MatrixToQuaternion(r, q);
}

Quaternionf Lerp(const Quaternionf& a, const Quaternionf& b, float t)
{
    // q and -q are the same rotation; flipping b when the dot product is negative avoids the long
    // way round.
    Quaternionf target = Dot(a, b) < 0.0f ? -b : b;
    return Normalize(a + (target - a) * t);
}

Quaternionf Slerp(const Quaternionf& a, const Quaternionf& b, float t)
{
    float d = Dot(a, b);
    Quaternionf target = b;
    if (d < 0.0f)
    {
        target = -b;
        d = -d;
    }
    // From about 18 degrees between the quaternions downwards, the sine in the divisor gets small,
    // so the linear form is used instead.
    if (d < 0.95f)
    {
        float angle = std::acos(d);
        float invSin = 1.0f / std::sin(angle);
        float wa = std::sin((1.0f - t) * angle) * invSin;
        float wb = std::sin(t * angle) * invSin;
        // For unit inputs these weights already give a unit result, so no normalising follows. t
        // is not clamped.
        return a * wa + target * wb;
    }
    return Normalize(a + (target - a) * t);
}

float QuaternionAngle(const Quaternionf& a, const Quaternionf& b)
{
    // The dot product is the cosine of half the angle. The absolute value makes q and -q count as
    // equal, so the result lies in 0..pi.
    return 2.0f * std::acos(FloatMin(std::fabs(Dot(a, b)), 1.0f));
}

Quaternionf FromToRotation(const Vector3f& from, const Vector3f& to)
{
    float fromLength = Magnitude(from);
    float toLength = Magnitude(to);
    // Checked before the divisions below, which need a nonzero length.
    if (fromLength < 0.00001f || toLength < 0.00001f)
        return Quaternionf::identity;
    Matrix3x3f m;
    FromToRotationMatrix(from / fromLength, to / toLength, m);
    Quaternionf q;
    MatrixToQuaternion(m, q);
    return q;
}

bool LookRotationToQuaternion(const Vector3f& forward, const Vector3f& up, Quaternionf* out)
{
    Matrix3x3f m;
    if (!LookRotationToMatrix(forward, up, &m))
        return false;
    // out is dereferenced only on this success path.
    MatrixToQuaternion(m, *out);
    return true;
}
