/*
 * Turns packed program data into Metal functions and render pipelines, and feeds a draw's
 * parameter values to the device. CreateGpuProgramMetal decodes the data and triggers the first
 * compile; GetFunction then compiles one variant per remap and keeps it. Pipelines are cached
 * inside programs under keys that hold raw fragment program pointers, so a mutex-guarded list of
 * live programs lets a dying program be removed from the other caches. ApplyParameters reads one
 * byte stream whose blocks have no index, so each must be consumed fully and in order.
 */
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/InstancingProps.h"
#include "Runtime/GfxDevice/metal/BufferMetal.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GraphicsCapsMetal.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    // Mixes the bits of one 32-bit half with shifts, adds and xors. The sums rely on unsigned
    // arithmetic wrapping modulo 2^32.
    uint32_t HashRemapHalf(uint32_t x)
    {
        x = x + (x << 12) + 0x7ED55D16u;
        x = x ^ (x >> 19) ^ 0xC761C23Cu;
        x = x + (x << 5);
        x = (x + 0xE9F8CC1Du) ^ ((x + 0x165667B1u) << 9);
        x = x + (x << 3) + 0xFD7046C5u;
        return x;
    }

    // Copies byte by byte, so the address needs no alignment. It does no bounds check: four
    // readable bytes are the caller's duty.
    uint32_t ReadWord(const uint8_t* bytes)
    {
        uint32_t word = 0;
        std::memcpy(&word, bytes, 4);
        return word;
    }

    // Element bytes of a values block by the parameter's place: scalars, vectors, matrices.
    uint32_t ElementBytes(uint32_t position, uint32_t scalars, uint32_t vectors)
    {
        // With 3 scalars and 2 vectors, positions 0 to 2 take 4 bytes, 3 and 4 take 16, and 5
        // onwards take 64.
        return position < scalars ? 4u : (position < scalars + vectors ? 16u : 64u);
    }

    // The floats of one value record converted to the parameter's type, as they go into the buffer.
    void ConvertValues(const GpuProgramValueParam& param, const float* values, uint32_t count, uint32_t stride,
        std::vector<uint8_t>& out)
    {
        // The output vector is shared between calls, so old content has to go first.
        out.clear();
        // A vector of three columns still produces four values. Only a single, non-array vector of
        // two columns is cut to two, so it writes 8 bytes as floats instead of 16.
        uint32_t perElement = param.isMatrix ? 16u : (param.columns <= 1 ? 1u : 4u);
        if (!param.isMatrix && param.columns == 2 && count == 1)
            perElement = 2;
        for (uint32_t e = 0; e < count; ++e)
            for (uint32_t i = 0; i < perElement; ++i)
            {
                // The stride counts floats in the source: 1 for scalars, 4 for vectors and 16 for
                // matrices. The converted elements are packed one after another.
                const float value = values[e * stride + i];
                switch (param.type)
                {
                    case 0:
                        out.insert(out.end(), reinterpret_cast<const uint8_t*>(&value),
                            reinterpret_cast<const uint8_t*>(&value) + 4);
                        break;
                    case 2: out.push_back(value != 0.0f ? 1 : 0); break;
                    case 3:
                    {
                        const uint16_t half = InstancingFloatToHalf(value);
                        out.insert(out.end(), reinterpret_cast<const uint8_t*>(&half),
                            reinterpret_cast<const uint8_t*>(&half) + 2);
                        break;
                    }
                    case 4:
                    {
                        // The cast drops the fraction toward zero, so -2.7 becomes -2. The value
                        // must fit 16 bits, since C++ defines no result outside that range.
                        const int16_t word = static_cast<int16_t>(value);
                        out.insert(out.end(), reinterpret_cast<const uint8_t*>(&word),
                            reinterpret_cast<const uint8_t*>(&word) + 2);
                        break;
                    }
                    default:
                    {
                        const int32_t word = static_cast<int32_t>(value);
                        out.insert(out.end(), reinterpret_cast<const uint8_t*>(&word),
                            reinterpret_cast<const uint8_t*>(&word) + 4);
                        break;
                    }
                }
            }
    }
}

namespace
{
    // The live programs whose pipeline caches may hold keys naming another program.
    std::mutex& LiveProgramsMutex()
    {
        // The mutex is allocated once and never freed, so programs destroyed during process exit
        // can still lock it. The list below is kept alive in the same way.
        static std::mutex* mutex = new std::mutex();
        return *mutex;
    }
    // Read or change the list only while holding LiveProgramsMutex, as programs add and remove
    // themselves from it.
    std::vector<GpuProgramMetal*>& LivePrograms()
    {
        static std::vector<GpuProgramMetal*>* programs = new std::vector<GpuProgramMetal*>();
        return *programs;
    }
}

// Folds a 64-bit remap into 32 significant bits, so different remaps can share a hash and lookups
// must still compare the full key.
size_t MetalRemapHash::operator()(uint64_t remap) const
{
    const uint32_t lo = HashRemapHalf(static_cast<uint32_t>(remap));
    const uint32_t hi = HashRemapHalf(static_cast<uint32_t>(remap >> 32));
    return lo ^ (lo >> 16) ^ hi ^ (hi >> 16);
}

// Unpacks sixteen 4-bit numbers, lowest first. The first eight fill the input table and the rest
// the output table, so a remap ending in hex 21 starts the input table with 1,2.
core::string MetalRemapPreamble(uint64_t remap)
{
    int n[16];
    for (int i = 0; i < 16; ++i)
        n[i] = static_cast<int>((remap >> (4 * i)) & 0xF);
    // The longest text, with two digits in every place, is 91 characters and a terminator, so 160
    // bytes hold it.
    char text[160];
    std::snprintf(text, sizeof(text),
        "#define XLT_REMAP_I {%d,%d,%d,%d,%d,%d,%d,%d}\n#define XLT_REMAP_O {%d,%d,%d,%d,%d,%d,%d,%d}", n[0], n[1],
        n[2], n[3], n[4], n[5], n[6], n[7], n[8], n[9], n[10], n[11], n[12], n[13], n[14], n[15]);
    return core::string(text);
}

// Returns a null library when there is no device or the compile fails, and callers must test for
// that before using it.
mtl::Ref<mtl::Library> CompileMetalLibrary(const char* source, size_t length, uint64_t remap)
{
    GfxDeviceMetal* device = GetMetalGfxDevice();
    if (device == nullptr)
        return mtl::Ref<mtl::Library>();
    const std::string text(source, length);
    mtl::Ref<mtl::CompileOptions> options = NewMetalObject<mtl::CompileOptions>("MTLCompileOptions");
    // Fast math is a per-source choice: finding the marker word anywhere in the text, even in a
    // comment, turns it off.
    options->setFastMathEnabled(text.find("LUDEX_DISABLE_FASTMATH") == std::string::npos);
    std::string full = text;
    // The defines must stand before the source for the preprocessor to see them. Without a remap
    // the source is compiled unchanged.
    if (remap != metal::kNoRemap)
        full = std::string(MetalRemapPreamble(remap).c_str()) + "\n" + std::string(text.c_str());
    mtl::Error error;
    mtl::Ref<mtl::Library> library = device->GetMetalDevice().newLibraryWithSource(full, options, &error);
    // Metal can report warnings here together with a usable library. The messages are therefore
    // only printed, and success is judged by the returned library.
    if (!error.localizedDescription.empty() || !error.localizedFailureReason.empty())
    {
        ConsolePrintf("%s\n%s\n\n",
            error.localizedDescription.empty() ? "<unknown>" : error.localizedDescription.c_str(),
            error.localizedFailureReason.c_str());
        ConsolePrintLongText(text.c_str(), 0);
    }
    return library;
}

// The library must not be null, as it is used without a test. A missing entry point is logged and
// gives a null function.
mtl::Ref<mtl::Function> GetMetalEntryPoint(const mtl::Ref<mtl::Library>& library, const char* name)
{
    mtl::Ref<mtl::Function> function = library->newFunctionWithName(name);
    if (!function)
        ConsolePrintf("Metal: Failed to get shader entry point '%s'\n", name);
    return function;
}

GpuProgramMetal::GpuProgramMetal()
    : m_Name(kMemString), m_Source(kMemString), m_EntryName(kMemString), m_Pipelines(kMemGfxDevice)
{
    m_ProgramWord = 2;
    std::lock_guard<std::mutex> lock(LiveProgramsMutex());
    LivePrograms().push_back(this);
}

GpuProgramMetal::~GpuProgramMetal()
{
    {
        // The program leaves the list first, so the walk below does not visit a program that is
        // being destroyed. The inner scope also frees the lock, which ForgetFragmentProgram takes
        // again and which is not recursive.
        std::lock_guard<std::mutex> lock(LiveProgramsMutex());
        std::vector<GpuProgramMetal*>& live = LivePrograms();
        live.erase(std::remove(live.begin(), live.end(), this), live.end());
    }
    ForgetFragmentProgram(this);
    if (m_Stage == 1)
        m_Pipelines.Clear();
}

// Erases every pipeline built with this fragment program. Keys compare by address, so a later
// program allocated at the same address could otherwise match an old key and get the wrong
// pipeline.
void GpuProgramMetal::ForgetFragmentProgram(const GpuProgramMetal* fragment)
{
    std::lock_guard<std::mutex> lock(LiveProgramsMutex());
    for (GpuProgramMetal* program : LivePrograms())
    {
        // Matching keys are collected first and erased afterwards, so the cache does not change
        // while ForEach is walking it.
        std::vector<metal::PipeKey> stale;
        program->m_Pipelines.ForEach([&](const metal::PipeKey& key, mtl::Ref<mtl::RenderPipelineState>&) {
            if (key.fragmentProgram == fragment)
                stale.push_back(key);
        });
        for (const metal::PipeKey& key : stale)
            program->m_Pipelines.Erase(key);
    }
}

// Call this before the first compile: GetFunction fills in the tessellation fields that are still
// 0, and a later header would overwrite them.
void GpuProgramMetal::SetHeader(const MetalProgramHeader& header)
{
    m_Header = header;
}

void GpuProgramMetal::CreateFromSource(int32_t programType, const char* entryName, const char* source, size_t length)
{
    // Type 23 becomes stage 1, which ApplyParameters treats as vertex. Every other type becomes
    // stage 2, the fragment stage.
    m_Stage = programType == 23 ? 1 : 2;
    m_Kind = static_cast<int32_t>(m_Stage);
    m_Source.assign(source, length);
    m_EntryName = entryName;
    // Compiling the plain variant at once reveals a broken program at creation instead of at its
    // first draw.
    if (!GetFunction(metal::kNoRemap))
        m_NotSupported = true;
}

// Unlike CreateFromSource, this reports a failed compile through its return value and leaves the
// not-supported mark alone.
bool GpuProgramMetal::CreateFromText(uint32_t stage, const char* source, size_t length, const char* entryName)
{
    m_Stage = stage;
    m_Kind = stage == 1 ? 1 : 2;
    m_Source.assign(source, length);
    m_EntryName = entryName;
    return bool(GetFunction(metal::kNoRemap));
}

// Looks the remap up first and compiles only on a miss. Failures are not stored, so asking again
// for a variant that failed compiles and logs it again.
mtl::Ref<mtl::Function> GpuProgramMetal::GetFunction(uint64_t remap)
{
    auto found = m_Functions.find(remap);
    if (found != m_Functions.end())
        return found->second;
    mtl::Ref<mtl::Library> library = CompileMetalLibrary(m_Source.c_str(), m_Source.size(), remap);
    if (!library)
        return mtl::Ref<mtl::Function>();
    mtl::Ref<mtl::Function> function = GetMetalEntryPoint(library, m_EntryName.c_str());
    if (!function)
        return function;
    m_Functions.emplace(remap, function);
    // Only a vertex function that declares a patch type carries tessellation data, and it is read
    // only where the device supports tessellation.
    if (m_Stage == 1 && GetCapsMetal(GetGraphicsCaps()).hasTessellation && function->patchType != 0)
    {
        m_PatchType = function->patchType;
        m_PatchControlPointCount = function->patchControlPointCount;
        // Aims at about 32 control points per thread group: 3 per patch give 10 patches and 4 give
        // 8. A value from the program data is left alone.
        if (m_Header.patchesPerThreadgroup == 0 && m_PatchControlPointCount > 0)
            m_Header.patchesPerThreadgroup = static_cast<uint32_t>(32 / m_PatchControlPointCount);
        if (m_Header.maxTessFactor == 0)
            m_Header.maxTessFactor = 64;
        // An odd limit is raised to the next even number, so 63 becomes 64.
        if (m_Header.maxTessFactor & 1)
            ++m_Header.maxTessFactor;
        // The kernel comes from the same library as the function. If it is absent, m_PatchKernel
        // is not set here, and DrawTessellatedPass draws nothing for a program without one.
        if (mtl::Ref<mtl::Function> kernel = library->newFunctionWithName("patchKernel"))
        {
            m_TessFactorStepFunction = 1;
            m_PatchKernel = kernel;
        }
    }
    return function;
}

// The creating callback runs only when the cache has no pipeline for this key.
mtl::Ref<mtl::RenderPipelineState> GpuProgramMetal::GetPipelineState(const metal::PipeKey& key)
{
    return m_Pipelines.GetOrCreate(key, [this](const metal::PipeKey& k) { return CreateRenderPipelineState(k); });
}

// Walks the stream in a fixed order: loose values, one section per constant buffer, textures,
// buffers, samplers and finally buffer overrides. The parameter table must be the one the stream
// was written for, because the element sizes come from its counts.
void GpuProgramMetal::ApplyParameters(const GpuProgramParameters& parameters, const uint8_t* values)
{
    GfxDeviceMetal* device = GetMetalGfxDevice();
    if (values == nullptr || device == nullptr)
        return;
    const uint8_t* cursor = values;
    auto walkSection = [&cursor](uint32_t scalars, uint32_t vectors, auto&& write) {
        for (;;)
        {
            // Each record starts with two 16-bit numbers, position and element count, followed by
            // the values. The end marker also fills four bytes, but only its first half is tested.
            uint16_t header[2];
            std::memcpy(header, cursor, 4);
            cursor += 4;
            if (header[0] == kGpuValueSectionEnd)
                return;
            const uint32_t bytes = ElementBytes(header[0], scalars, vectors);
            write(header[0], header[1], cursor, bytes);
            // The cursor moves on whatever the callback did with the data. Two vectors advance it
            // by 2 * 16 = 32 bytes.
            cursor += static_cast<size_t>(header[1]) * bytes;
        }
    };
    // Metal keeps no values outside constant buffers.
    walkSection(parameters.GetScalarCount(), parameters.GetVectorCount(),
        [](uint16_t, uint16_t, const uint8_t*, uint32_t) {});
    MetalConstantBufferManager& constants = device->GetConstantBuffers();
    std::vector<uint8_t> converted;
    for (const GpuProgramConstantBuffer& buffer : parameters.GetConstantBuffers())
    {
        // Size goes in the high half and name in the low half, so buffers that share a name but
        // differ in size have separate entries.
        const uint64_t key = (uint64_t(static_cast<uint32_t>(buffer.size)) << 32) |
            static_cast<uint32_t>(buffer.nameID);
        const int entry = constants.FindEntry(key);
        walkSection(buffer.scalarCount, buffer.vectorCount,
            [&](uint16_t index, uint16_t count, const uint8_t* data, uint32_t bytes) {
                // Values without an entry or a matching parameter are ignored, but the walker
                // still steps over them, so the rest of the stream stays in line.
                if (entry < 0 || index >= buffer.values.size())
                    return;
                const GpuProgramValueParam& param = buffer.values[index];
                // The values are copied out because the stream gives no alignment guarantee for
                // reading floats in place.
                std::vector<float> floats(static_cast<size_t>(count) * bytes / 4);
                std::memcpy(floats.data(), data, floats.size() * 4);
                ConvertValues(param, floats.data(), count, bytes / 4, converted);
                constants.WriteEntry(entry, static_cast<uint32_t>(param.index), converted.data(),
                    static_cast<uint32_t>(converted.size()));
            });
    }
    const ShaderType stage = m_Stage == 1 ? kShaderVertex : kShaderFragment;
    cursor = ApplyTextureBindingBlock(cursor, *device, stage);
    const dynamic_array<GpuProgramBufferParam>& bufferParams = parameters.GetBufferParams();
    for (;;)
    {
        // Entries are pairs of index and buffer id. The end marker stands alone with no id after
        // it, and an id of 0 is consumed but binds nothing.
        const uint32_t index = ReadWord(cursor);
        cursor += 4;
        if (index == 0xFFFFFFFFu)
            break;
        const uint32_t id = ReadWord(cursor);
        cursor += 4;
        if (id != 0 && index < bufferParams.size())
            device->BindBufferForDraw(id, bufferParams[index].index, static_cast<int>(m_Stage), false);
    }
    cursor = ApplySamplerBindingBlock(cursor, *device, stage);
    // Unlike the blocks before it, this one starts with a count. Records are 16 bytes long, of
    // which the first 12 are used.
    const uint32_t overrides = ReadWord(cursor);
    cursor += 4;
    for (uint32_t i = 0; i < overrides; ++i, cursor += 16)
    {
        const uint32_t bufferIndex = ReadWord(cursor), id = ReadWord(cursor + 4), offset = ReadWord(cursor + 8);
        auto found = device->GetComputeBuffers().find(id);
        // Skipping an unknown buffer still moves the cursor, because the step is part of the loop
        // header.
        if (id == 0 || found == device->GetComputeBuffers().end())
            continue;
        BufferMetal& buffer = *found->second;
        buffer.GetNativeBuffer();
        // The offset counts from the buffer's own bytes, which may sit inside a larger Metal buffer.
        constants.SetBuffer(static_cast<int>(m_Stage), static_cast<int>(bufferIndex), buffer.GetRegion().buffer,
            buffer.GetRegion().offset + offset, false);
        constants.UnbindIndex(static_cast<int>(bufferIndex), static_cast<int>(m_Stage));
    }
}

GpuProgram* CreateGpuProgramMetal(int32_t programType, const dynamic_array<uint8_t>& data)
{
    GpuProgramMetal* program = LUDEX_NEW(GpuProgramMetal, kMemShader)();
    const size_t size = data.size();
    // Empty data gives back the program as constructed, with no compile attempted.
    if (size == 0)
        return program;
    MetalProgramHeader header;
    const uint8_t* bytes = data.data();
    // The size test comes first, since the fields read below reach up to byte 32. Shorter data, or
    // data without the magic word, is read in the headerless form.
    const bool hasHeader = size >= 32 && ReadWord(bytes) == MetalProgramHeader::kMagic;
    if (hasHeader)
    {
        header.entryNameOffset = ReadWord(bytes + 4);
        header.version = ReadWord(bytes + 8);
        header.sourceOffset = ReadWord(bytes + 12);
        header.tessPartitionMode = ReadWord(bytes + 16);
        header.tessWindingOrder = ReadWord(bytes + 20);
        header.maxTessFactor = ReadWord(bytes + 24);
        header.patchesPerThreadgroup = ReadWord(bytes + 28);
        // The ninth word exists only from version 2 on and needs 36 bytes. Otherwise the slot is
        // 0.
        header.tessBufferIndex = header.version >= 2 && size >= 36 ? ReadWord(bytes + 32) : 0;
    }
    else
    {
        header = MetalProgramHeader();
        // Without a header the data is a 4-byte source offset followed directly by the entry name.
        // Data too short for that offset gets a value that fails the range check below.
        header.entryNameOffset = 4;
        header.version = 0;
        header.sourceOffset = size >= 4 ? ReadWord(bytes) : 0xFFFFFFFFu;
    }
    // The entry name must end inside the data. Damaged data is marked not supported rather than left
    // looking usable: a program that never compiles would otherwise be chosen and draw nothing, where a
    // program that reports itself unsupported lets the shader fall back.
    const bool nameInside = header.entryNameOffset < size &&
        std::memchr(bytes + header.entryNameOffset, 0, size - header.entryNameOffset) != nullptr;
    if (header.sourceOffset >= size || !nameInside)
    {
        ConsolePrintf("Metal: Damaged GPU program data (%u bytes, source at %u, entry name at %u)\n",
            static_cast<unsigned>(size), header.sourceOffset, header.entryNameOffset);
        program->MarkNotSupported();
        return program;
    }
    program->SetHeader(header);
    // The name ends at its zero byte, while the source has no terminator to rely on and runs to
    // the end of the data: 100 bytes with the source at 40 give a length of 60.
    program->CreateFromSource(programType, reinterpret_cast<const char*>(bytes + header.entryNameOffset),
        reinterpret_cast<const char*>(bytes + header.sourceOffset), size - header.sourceOffset);
    return program;
}
