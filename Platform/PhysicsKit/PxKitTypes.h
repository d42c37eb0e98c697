// The 3D physics kit's value types (vectors, quaternions, transforms, bounds, filter data, tolerances),
// its error codes, the host's memory, error and assert callbacks, and the tasks the kit hands to the
// host's dispatcher. Part of the kit's interface (PxKit.h).
#pragma once

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace physx
{
    typedef uint8_t PxU8;
    typedef uint16_t PxU16;
    typedef int16_t PxI16;
    typedef uint32_t PxU32;
    typedef int32_t PxI32;
    typedef uint64_t PxU64;
    typedef float PxReal;
    typedef double PxF64;

    // The host passes this to PxCreateFoundation, and the next one to PxCreateBasePhysics and
    // PxCreateCooking.
    static const PxU32 PX_FOUNDATION_VERSION = 0x1000000;
    static const PxU32 PX_PHYSICS_VERSION = 0x3040200;

    struct PxVec3
    {
        PxReal x = 0, y = 0, z = 0;
        PxVec3() = default;
        PxVec3(PxReal ax, PxReal ay, PxReal az) : x(ax), y(ay), z(az) {}
        PxVec3 operator+(const PxVec3& o) const { return PxVec3(x + o.x, y + o.y, z + o.z); }
        PxVec3 operator-(const PxVec3& o) const { return PxVec3(x - o.x, y - o.y, z - o.z); }
        PxVec3 operator-() const { return PxVec3(-x, -y, -z); }
        PxVec3 operator*(PxReal s) const { return PxVec3(x * s, y * s, z * s); }
        PxReal dot(const PxVec3& o) const { return x * o.x + y * o.y + z * o.z; }
        // Right-handed: (1, 0, 0) cross (0, 1, 0) gives (0, 0, 1). Swapping the operands flips the
        // sign.
        PxVec3 cross(const PxVec3& o) const { return PxVec3(y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x); }
        PxReal magnitude() const { return std::sqrt(dot(*this)); }
        bool isFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }
    };

    // A position in double precision, which the capsule controller uses for its place in the
    // world; the rest of the kit's poses are in PxReal.
    struct PxExtendedVec3
    {
        PxF64 x = 0, y = 0, z = 0;
        PxExtendedVec3() = default;
        PxExtendedVec3(PxF64 ax, PxF64 ay, PxF64 az) : x(ax), y(ay), z(az) {}
    };

    struct PxQuat
    {
        // The default is the identity rotation, so a default PxTransform passes isValid.
        PxReal x = 0, y = 0, z = 0, w = 1;
        PxQuat() = default;
        PxQuat(PxReal ax, PxReal ay, PxReal az, PxReal aw) : x(ax), y(ay), z(az), w(aw) {}
        bool isFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z) && std::isfinite(w); }
        // PxTransform::isValid compares this with 1 to within 1e-3, which lets the length be off
        // by about 0.0005. A quaternion of (0, 0, 0, 2) gives 4 and is refused.
        PxReal magnitudeSquared() const { return x * x + y * y + z * z + w * w; }
    };

    struct PxTransform
    {
        // The rotation is stored first although the constructors take the position first.
        PxQuat q;
        PxVec3 p;
        PxTransform() = default;
        explicit PxTransform(const PxVec3& position) : p(position) {}
        PxTransform(const PxVec3& position, const PxQuat& rotation) : q(rotation), p(position) {}
        // Finite, with a unit rotation.
        bool isValid() const { return p.isFinite() && q.isFinite() && std::fabs(q.magnitudeSquared() - 1.0f) < 1e-3f; }
    };

    struct PxBounds3
    {
        // By default both corners lie at the origin. That is a point there and not an empty box,
        // so bounds grown from it would take in the origin.
        PxVec3 minimum, maximum;
    };

    struct PxFilterData
    {
        PxU32 word0 = 0, word1 = 0, word2 = 0, word3 = 0;
        PxFilterData() = default;
        PxFilterData(PxU32 w0, PxU32 w1, PxU32 w2, PxU32 w3) : word0(w0), word1(w1), word2(w2), word3(w3) {}
    };

    struct PxTolerancesScale
    {
        PxReal length = 1.0f;
        PxReal mass = 1000.0f;
        PxReal speed = 10.0f;
    };

    namespace PxErrorCode
    {
        // The codes from eDEBUG_INFO to ePERF_WARNING are one bit each, so they can be combined in
        // a mask; eMASK_ALL, as -1, has every bit set.
        enum Enum
        {
            eNO_ERROR = 0,
            eDEBUG_INFO = 1,
            eDEBUG_WARNING = 2,
            eINVALID_PARAMETER = 4,
            eINVALID_OPERATION = 8,
            eOUT_OF_MEMORY = 16,
            eINTERNAL_ERROR = 32,
            eABORT = 64,
            ePERF_WARNING = 128,
            eMASK_ALL = -1
        };
    }

    // Host callbacks: memory, error reports and asserts.
    class PxAllocatorCallback
    {
    public:
        virtual ~PxAllocatorCallback() {}
        virtual void* allocate(size_t size, const char* typeName, const char* filename, int line) = 0;
        virtual void deallocate(void* ptr) = 0;
    };

    class PxErrorCallback
    {
    public:
        virtual ~PxErrorCallback() {}
        virtual void reportError(PxErrorCode::Enum code, const char* message, const char* file, int line) = 0;
    };

    class PxAssertHandler
    {
    public:
        virtual ~PxAssertHandler() {}
        virtual void operator()(const char* expression, const char* file, int line, bool& ignore) = 0;
    };

    // Tasks: the kit hands runnable tasks to the host's dispatcher; a light task runs once its
    // reference count drops to zero, then releases its continuation.
    class PxTaskManager;

    class PxBaseTask
    {
    public:
        virtual ~PxBaseTask() {}
        virtual void run() = 0;
        virtual const char* getName() const = 0;
        virtual void addReference() = 0;
        virtual void removeReference() = 0;
        virtual PxI32 getReference() const = 0;
        virtual void release() = 0;
        PxTaskManager* getTaskManager() const { return mTm; }

    protected:
        PxU64 mContextID = 0;
        PxTaskManager* mTm = nullptr;
    };

    class PxCpuDispatcher
    {
    public:
        // The host has to call run and then release for each task, on this thread or another.
        // Release is what lets the continuation start, so leaving it out stalls the chain.
        virtual void submitTask(PxBaseTask& task) = 0;
        virtual PxU32 getWorkerCount() const = 0;
        virtual ~PxCpuDispatcher() {}
    };

    class PxLightCpuTask : public PxBaseTask
    {
    public:
        // Holds the task with one reference and takes one on the continuation.
        void setContinuation(PxTaskManager& tm, PxBaseTask* continuation);
        void addReference() override;
        void removeReference() override;
        // The answer may be out of date at once when other threads hold references, so it suits
        // checks better than decisions.
        PxI32 getReference() const override { return mRefCount.load(std::memory_order_acquire); }
        void release() override
        {
            // Drops the reference that setContinuation took. With several tasks ahead of one
            // continuation, the last of them to release lets it run; a null continuation ends the
            // chain.
            if (mCont)
                mCont->removeReference();
        }

    protected:
        // The manager changes mRefCount directly in addReference.
        friend class PxTaskManager;
        // Not owned: the task holds a reference count on it and does not delete it, so the
        // continuation has to live until this task has released it.
        PxBaseTask* mCont = nullptr;
        // Zero until setContinuation puts the first reference on. That reference keeps the task
        // from being submitted while its owner is still setting it up.
        std::atomic<PxI32> mRefCount{0};
    };

    class PxTaskManager
    {
    public:
        explicit PxTaskManager(PxCpuDispatcher* dispatcher) : m_Dispatcher(dispatcher) {}
        PxCpuDispatcher* getCpuDispatcher() const { return m_Dispatcher; }
        // Atomic, because tasks that finish on different workers may share one continuation.
        void addReference(PxLightCpuTask& task) { task.mRefCount.fetch_add(1, std::memory_order_acq_rel); }
        // Submits the task through the dispatcher when its count reaches zero.
        void decrReference(PxLightCpuTask& task);

    private:
        // Not owned; the host keeps the dispatcher alive as long as the manager uses it.
        PxCpuDispatcher* m_Dispatcher;
    };
}
