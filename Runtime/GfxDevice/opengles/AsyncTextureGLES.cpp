/*
 * Creates 2D textures on a borrowed GL context that shares objects with the device's own, so the
 * pixel upload can run away from the device thread. Start must come first, as it records the
 * context to share with. AsyncTextureCreate then borrows a lease, uploads and returns it, and
 * AsyncTextureFinish registers the result under its ID. The pool's lists and failure flag are
 * shared between threads and guarded by one mutex.
 */
#include "Runtime/GfxDevice/opengles/AsyncTextureGLES.h"

#include "Platform/EGL/ContextEGL.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    const uint32_t kMaxAsyncTextureIDGLES = 1048575;

    // A texture made on a borrowed context, waiting for the device thread to register it.
    struct AsyncTextureGLES
    {
        TextureID id;
        TextureRecordGLES* record;
    };
}

UploadContextsGLES::UploadContextsGLES() : m_Free(kMemGfxDevice), m_All(kMemGfxDevice) {}

// m_All owns the leases; m_Free only points at some of the same objects, so deleting through it as
// well would free them twice.
UploadContextsGLES::~UploadContextsGLES()
{
    for (Lease* lease : m_All)
    {
        LUDEX_DELETE(lease->api, kMemGfxDevice);
        DestroyContextEGL(lease->context);
        LUDEX_DELETE(lease, kMemGfxDevice);
    }
}

bool UploadContextsGLES::Start(const ApiGLES& main)
{
    Mutex::AutoLock lock(m_Mutex);
    m_Main = &main;
    // Taken from the calling thread, so Start has to run where the context to share with is
    // current.
    m_Share = GetCurrentContextGLES();
    m_Failed = m_Share == nullptr;
    return !m_Failed;
}

// Callers hold m_Mutex. A failed creation sets m_Failed, so later calls give null without trying
// again. The new lease is not put in m_Free; that is left to the caller.
UploadContextsGLES::Lease* UploadContextsGLES::MakeLease()
{
    if (m_Failed)
        return nullptr;
    void* context = CreateSharedContextEGL(m_Share);
    if (context == nullptr)
    {
        // Logged by the stand-in; textures are then created on the device thread.
        m_Failed = true;
        return nullptr;
    }
    Lease* lease = LUDEX_NEW(Lease, kMemGfxDevice)();
    lease->context = context;
    m_All.push_back(lease);
    return lease;
}

bool UploadContextsGLES::IsAvailable()
{
    Mutex::AutoLock lock(m_Mutex);
    if (!m_All.empty())
        return true;
    Lease* lease = MakeLease();
    if (lease != nullptr)
        m_Free.push_back(lease);
    return lease != nullptr;
}

// The pool grows to the peak number of simultaneous borrowers: three threads holding leases at
// once need three contexts, which later calls reuse.
UploadContextsGLES::Lease* UploadContextsGLES::Acquire()
{
    Lease* lease = nullptr;
    {
        Mutex::AutoLock lock(m_Mutex);
        if (!m_Free.empty())
        {
            lease = m_Free.back();
            m_Free.pop_back();
        }
        else
            lease = MakeLease();
    }
    if (lease == nullptr)
        return nullptr;
    lease->previous = GetCurrentContextGLES();
    if (!MakeCurrentEGL(lease->context))
    {
        MakeCurrentEGL(lease->previous);
        Mutex::AutoLock lock(m_Mutex);
        m_Free.push_back(lease);
        return nullptr;
    }
    if (lease->api == nullptr)
    {
        // Made on the first borrowing thread, with the lease's context current.
        lease->api = LUDEX_NEW(ApiGLES, kMemGfxDevice)();
        lease->api->InitFrom(*m_Main);
        lease->api->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    }
    return lease;
}

void UploadContextsGLES::Release(Lease* lease)
{
    // Waits for the upload to complete before another context may use the texture. It acts on the
    // current context, so it must precede the switch back.
    lease->api->glFinish();
    MakeCurrentEGL(lease->previous);
    lease->previous = nullptr;
    Mutex::AutoLock lock(m_Mutex);
    // Listed only once the context is no longer current here, since another thread may take it
    // immediately and a context can be current on just one thread.
    m_Free.push_back(lease);
}

size_t UploadContextsGLES::GetContextCount() const
{
    Mutex::AutoLock lock(m_Mutex);
    return m_All.size();
}

bool GfxDeviceGLES::AsyncTextureCreateSupported(TextureID, int dimension, int, int, int, uint8_t outAnswer[2])
{
    outAnswer[0] = outAnswer[1] = 0;
    if (dimension != 2 || !m_UploadContexts.IsAvailable())
        return false;
    // Created under a fresh ID with its pixels: no separate copy.
    outAnswer[0] = 1;
    return true;
}

void* GfxDeviceGLES::AsyncTextureCreate(TextureID id, int dimension, const void* data, int width, int height,
    int format, int mipCount, uint32_t, int)
{
    if (dimension != 2 || id > kMaxAsyncTextureIDGLES)
        return nullptr;
    UploadContextsGLES::Lease* lease = m_UploadContexts.Acquire();
    if (lease == nullptr)
        return nullptr;
    ApiGLES& api = *lease->api;
    TextureRecordGLES* record = TextureIdMapGLES::NewRecord();
    record->target = GL_TEXTURE_2D;
    record->texture = api.GenTexture();
    api.BindTexture(0, record->texture, record->target);
    const bool uploaded = UploadTextureImageGLES(api, *record, dimension, static_cast<const uint8_t*>(data), 0, width,
        height, 1, format, mipCount);
    // The borrowed context keeps no hold on the texture.
    api.BindTexture(0, 0, record->target);
    // Needs the borrowed context current, hence before Release.
    if (!uploaded)
        api.glDeleteTextures(1, &record->texture);
    m_UploadContexts.Release(lease);
    if (!uploaded)
    {
        TextureIdMapGLES::DeleteRecord(record);
        return nullptr;
    }
    // The caller now holds the texture and its record until AsyncTextureFinish takes them over.
    return LUDEX_NEW(AsyncTextureGLES, kMemGfxDevice)(AsyncTextureGLES{id, record});
}

void GfxDeviceGLES::AsyncTextureFinish(void* texture)
{
    AsyncTextureGLES* created = static_cast<AsyncTextureGLES*>(texture);
    if (created == nullptr)
        return;
    // Whatever the ID held before goes.
    DeleteTexture(created->id);
    TextureIdMapGLES::SetRecord(created->id, created->record);
    LUDEX_DELETE(created, kMemGfxDevice);
}
