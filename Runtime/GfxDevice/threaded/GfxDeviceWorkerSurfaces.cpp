// The render thread's half of the client's surface records: it makes, describes and frees the
// real surface behind each record and hands the device real surfaces in place of records.
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/GfxDevice/threaded/ClientDeviceState.h"
#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/threaded/GfxCommands.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClientRecords.h"

using namespace gfxstream;

// Sets the given colour and depth surfaces as the device's back buffer, then brings the surfaces
// behind the client's own back buffer records in line with them. Those records are separate from
// the given surfaces, so their descriptions have to be copied across.
void GfxDeviceWorker::RunSetBackBuffers(GfxDevice& device, RenderSurfaceBase* color, RenderSurfaceBase* depth,
    RenderSurfaceBase* backBufferColor, RenderSurfaceBase* backBufferDepth)
{
    RenderSurfaceBase* const given[2] = {ResolveRenderSurface(color), ResolveRenderSurface(depth)};
    device.SetBackBufferColorDepthSurface(given[0], given[1]);
    RenderSurfaceBase* const targets[2] = {ClientRealSurface(backBufferColor), ClientRealSurface(backBufferDepth)};
    for (int i = 0; i < 2; ++i)
    {
        // Colour and depth are judged separately, so one may be copied while the other is skipped.
        // Nothing is copied if either side is missing, or if both are the same surface and already
        // agree.
        if (given[i] == nullptr || targets[i] == nullptr || given[i] == targets[i])
            continue;
        device.CopyRenderSurfaceDesc(targets[i], given[i]);
        // Set after the copy so that the description taken from the given surface cannot overwrite
        // it.
        targets[i]->isBackBuffer = 1;
    }
}

RenderSurfaceBase* GfxDeviceWorker::RealSurface(RenderSurfaceBase* surface) const
{
    // The result can be null, for instance for a null record, and several commands below test for
    // that before calling the device.
    return ClientRealSurface(surface);
}

bool GfxDeviceWorker::RunSurfaceCommand(uint32_t id, ThreadedStreamBuffer& stream)
{
    // The second group is tried only if the first does not know the id. This works because the
    // first returns false without reading, so the record is still whole for the second.
    return RunSurfaceRecordCommand(id, stream) || RunRenderTargetCommand(id, stream);
}

// Surface records: allocation, resources, descriptions and their switches.
bool GfxDeviceWorker::RunSurfaceRecordCommand(uint32_t id, ThreadedStreamBuffer& stream)
{
    GfxDevice& device = *m_RealDevice;
    switch (id)
    {
        case kGfxCmd_AllocRenderSurface:
        {
            // The client made the record beforehand; this command only fills in its real surface.
            // Commands that use the surface must therefore come later in the stream.
            ClientDeviceRenderSurface* surface = ReadPointer<ClientDeviceRenderSurface>(stream);
            const bool isColor = ReadByte(stream);
            surface->real = device.AllocRenderSurface(isColor);
            return true;
        }
        case kGfxCmd_DeallocRenderSurface:
        {
            RenderSurfaceBase* surface = ReadPointer<RenderSurfaceBase>(stream);
            // The real surface goes first, since the record is what leads to it. A record that
            // never received a real surface is still freed.
            if (surface != nullptr)
            {
                if (RenderSurfaceBase* real = RealSurface(surface))
                    device.DeallocRenderSurface(real);
                // The record itself ends here, on the render thread, so no later command may name
                // it, and it must have been allocated under the same label.
                LUDEX_FREE(kMemGfxThread, surface);
            }
            PublishRead(stream);
            return true;
        }
        case kGfxCmd_CreateColorSurfaceResource:
        case kGfxCmd_CreateDepthSurfaceResource:
        {
            const ClientSurfaceResourceRecord record = ReadRecordCopy<ClientSurfaceResourceRecord>(stream, true);
            RenderSurfaceBase* real = RealSurface(record.surface);
            // Without a real surface there is nothing to create. The command still counts as
            // handled, because its record has been read.
            if (real == nullptr)
                return true;
            // The description travels inside the command, so the client's record is not consulted
            // for it. It has to be in place before the create call, which is given only the
            // surface and the flags.
            CopyClientSurfaceDescription(*real, record.description);
            const bool created = id == kGfxCmd_CreateColorSurfaceResource
                ? device.CreateColorSurfaceResource(real, record.flags)
                : device.CreateDepthSurfaceResource(real, record.flags);
            // Later users of the real surface see the failure; the client's record is the main thread's.
            if (!created)
                real->flags |= kSurfaceCreateFailed;
            return true;
        }
        case kGfxCmd_DestroyRenderSurfaceResource:
            // The pointer is read inside the condition, so it is consumed even when there is no
            // real surface to destroy.
            if (RenderSurfaceBase* real = RealSurface(ReadPointer<RenderSurfaceBase>(stream)))
                device.DestroyRenderSurfaceResource(real);
            PublishRead(stream);
            return true;
        case kGfxCmd_CopyRenderSurfaceDesc:
        {
            // The destination was recorded before the source. Both are read before either is
            // tested, so a missing surface skips the copy without leaving a pointer behind in the
            // stream.
            RenderSurfaceBase* destination = RealSurface(ReadPointer<RenderSurfaceBase>(stream));
            RenderSurfaceBase* source = RealSurface(ReadPointer<RenderSurfaceBase>(stream));
            if (destination != nullptr && source != nullptr)
                device.CopyRenderSurfaceDesc(destination, source);
            return true;
        }
        case kGfxCmd_DeviceOperation127:
            // This pointer is passed on as recorded, without the translation that surface records
            // get.
            device.DeviceOperation127(ReadPointer<void>(stream));
            PublishRead(stream);
            return true;
        case kGfxCmd_SurfaceOperation133:
        case kGfxCmd_SurfaceOperation134:
        {
            // Both operations record the same thing, a surface and then one byte, and differ only
            // in the device method called.
            RenderSurfaceBase* surface = RealSurface(ReadPointer<RenderSurfaceBase>(stream));
            const bool value = ReadByte(stream);
            if (id == kGfxCmd_SurfaceOperation133)
                device.SurfaceOperation133(surface, value);
            else
                device.SurfaceOperation134(surface, value);
            PublishRead(stream);
            return true;
        }
        case kGfxCmd_SurfaceOperation135:
        {
            // Each value is read in its own statement, in recorded order, and only the trailing
            // float is read inside the call. With two reads among the arguments, the compiler
            // could choose which came first.
            RenderSurfaceBase* surface = RealSurface(ReadPointer<RenderSurfaceBase>(stream));
            const int a = static_cast<int>(ReadU32(stream));
            const int b = static_cast<int>(ReadU32(stream));
            const bool c = ReadByte(stream);
            device.SurfaceOperation135(surface, a, b, c, ReadF32(stream));
            PublishRead(stream);
            return true;
        }
        case kGfxCmd_SurfaceOperation136:
        {
            // The recorded order mixes widths: surface, byte, two words, byte, float. Moving any
            // of these statements would make later values come from the wrong bytes.
            RenderSurfaceBase* surface = RealSurface(ReadPointer<RenderSurfaceBase>(stream));
            const bool a = ReadByte(stream);
            const int b = static_cast<int>(ReadU32(stream));
            const int c = static_cast<int>(ReadU32(stream));
            const bool d = ReadByte(stream);
            device.SurfaceOperation136(surface, a, b, c, d, ReadF32(stream));
            PublishRead(stream);
            return true;
        }
        case kGfxCmd_SurfaceOperation137:
        {
            RenderSurfaceBase* surface = RealSurface(ReadPointer<RenderSurfaceBase>(stream));
            // The first factor is read ahead of the call so that the two floats cannot change
            // places.
            const float scaleX = ReadF32(stream);
            device.ScaleRenderSurface(surface, scaleX, ReadF32(stream));
            PublishRead(stream);
            return true;
        }
        default: return false;
    }
}

// Render targets, resolves, grabs, back buffers and displays.
bool GfxDeviceWorker::RunRenderTargetCommand(uint32_t id, ThreadedStreamBuffer& stream)
{
    GfxDevice& device = *m_RealDevice;
    switch (id)
    {
        case kGfxCmd_SetRenderTargets:
        {
            const GfxRenderTargetSetup setup = ReadRecordCopy<GfxRenderTargetSetup>(stream, true);
            // The recorded setup names client records, so it is converted to one with real
            // surfaces before the device sees it. The read is published once the targets are set.
            device.ValidateAndSetRenderTargets(RealRenderTargetSetup(device, setup, false));
            PublishRead(stream);
            return true;
        }
        case kGfxCmd_BeginRenderPass:
        {
            const RenderPassSetup setup = ReadClientRenderPass(stream);
            // The setup is a local value by now, and the read is published before the pass begins,
            // the reverse of the order used for render targets. The conversion to real surfaces
            // then works from that local.
            PublishRead(stream);
            device.ValidateAndBeginRenderPass(RealRenderPassSetup(setup, false));
            return true;
        }
        case kGfxCmd_NextSubPass:
            device.ValidateAndNextSubPass();
            PublishRead(stream);
            return true;
        case kGfxCmd_EndRenderPass:
            device.ValidateAndEndRenderPass();
            PublishRead(stream);
            return true;
        case kGfxCmd_DiscardContents:
        {
            // The device takes a handle, so the real surface is wrapped in a temporary one that
            // lasts for this case.
            RenderSurfaceHandle surface(RealSurface(ReadPointer<RenderSurfaceBase>(stream)));
            device.DiscardContents(surface);
            return true;
        }
        case kGfxCmd_ResolveColorSurface:
        case kGfxCmd_ResolveDepthIntoTexture:
        {
            // Here the source comes first, the opposite of kGfxCmd_CopyRenderSurfaceDesc. The two
            // resolve commands share this layout, and the id picks the method.
            RenderSurfaceHandle source(RealSurface(ReadPointer<RenderSurfaceBase>(stream)));
            RenderSurfaceHandle destination(RealSurface(ReadPointer<RenderSurfaceBase>(stream)));
            if (id == kGfxCmd_ResolveColorSurface)
                device.ResolveColorSurface(source, destination);
            else
                device.ResolveDepthIntoTexture(source, destination);
            return true;
        }
        case kGfxCmd_GenerateRenderTextureMips:
            device.GenerateRenderTextureMips(RealSurface(ReadPointer<RenderSurfaceBase>(stream)));
            return true;
        case kGfxCmd_GrabIntoRenderTexture:
        {
            const ClientGrabRecord r = ReadRecordCopy<ClientGrabRecord>(stream, true);
            // Only the two surfaces need translating; the rectangle goes to the device as
            // recorded.
            device.GrabIntoRenderTexture(RenderSurfaceHandle(RealSurface(r.color)),
                RenderSurfaceHandle(RealSurface(r.depth)), r.x, r.y, r.width, r.height);
            return true;
        }
        case kGfxCmd_SetBackBufferColorDepthSurface:
        {
            // Four pointers follow in fixed order: the surfaces to use, then the client's back
            // buffer records. They stay untranslated here because RunSetBackBuffers resolves each
            // pair in its own way.
            RenderSurfaceBase* color = ReadPointer<RenderSurfaceBase>(stream);
            RenderSurfaceBase* depth = ReadPointer<RenderSurfaceBase>(stream);
            RenderSurfaceBase* backBufferColor = ReadPointer<RenderSurfaceBase>(stream);
            RenderSurfaceBase* backBufferDepth = ReadPointer<RenderSurfaceBase>(stream);
            RunSetBackBuffers(device, color, depth, backBufferColor, backBufferDepth);
            return true;
        }
        case kGfxCmd_RecreateBackBuffer:
        case kGfxCmd_SelectDisplay:
        {
            // These are required by the device calls but are not what the records are pointed at.
            // The surfaces stored below are asked from the device afterwards, so they are its
            // current back buffer.
            RenderSurfaceHandle color, depth;
            // A display that was not selected leaves the back buffer, and so the records, as they were.
            bool repoint = true;
            if (id == kGfxCmd_RecreateBackBuffer)
                device.RecreateBackBuffer(ReadPointer<void>(stream), color, depth);
            else
                repoint = device.SelectDisplay(static_cast<int>(ReadU32(stream)), color, depth);
            // Elements of a braced list are evaluated left to right, so colour is reliably read
            // before depth. Both are read even when the selection failed, since they are in the
            // stream either way.
            ClientDeviceRenderSurface* records[2] = {ReadPointer<ClientDeviceRenderSurface>(stream),
                ReadPointer<ClientDeviceRenderSurface>(stream)};
            // The recording thread may read the records meanwhile: a selection is not waited for.
            if (repoint && records[0] != nullptr)
                StoreClientRealSurface(*records[0], device.GetBackBufferColorSurface().object);
            // Either record may be null, in which case the other is still updated.
            if (repoint && records[1] != nullptr)
                StoreClientRealSurface(*records[1], device.GetBackBufferDepthSurface().object);
            // The signal comes after both stores, so a thread waiting for the recreation finds the
            // records already pointing at the new surfaces. Selecting a display sends no reply.
            if (id == kGfxCmd_RecreateBackBuffer)
                m_Reply.Signal();
            return true;
        }
        default: return false;
    }
}
