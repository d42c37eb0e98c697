// Time values, the host clock, global queues and timers, URLs, data, notifications, observation and
// pixel buffers of the media kit.
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <thread>

#include "Platform/MediaKit/MediaKit.h"
#include "Platform/MediaKit/MediaKitInternal.h"
#include "Runtime/Utilities/Word.h"

// Implements CMTime arithmetic, dispatch queues and timers, NSURL, notifications, key-value
// observation and pixel buffers on standard C++ threads, locks and clocks. Each queue runs its
// tasks in order on one worker thread, and a resumed timer sends its handler to its queue from a
// ticker thread. Clock and timers each have a manual mode, in which MediaKitAdvance and
// MediaKitFireTimers replace real time; timers must be resumed after that mode is set.
// Process-wide lists hold players and timers weakly, so being listed does not keep them alive.
// Notifications and observer calls arrive on the posting thread under a recursive lock.
const CMTime kCMTimeZero{0, 1, kCMTimeFlags_Valid, 0};
const CMTime kCMTimeInvalid{0, 0, 0, 0};
// The infinities are valid times with a timescale of 0. Their meaning lies in the flags alone, so
// the flags must be tested before dividing by the scale.
const CMTime kCMTimePositiveInfinity{0, 0, kCMTimeFlags_Valid | kCMTimeFlags_PositiveInfinity, 0};
const CMTime kCMTimeNegativeInfinity{0, 0, kCMTimeFlags_Valid | kCMTimeFlags_NegativeInfinity, 0};

CMTime CMTimeMake(int64_t value, int32_t timescale)
{
    if (timescale <= 0)
        return kCMTimeInvalid;
    return CMTime{value, timescale, kCMTimeFlags_Valid, 0};
}

CMTime CMTimeMakeWithSeconds(double seconds, int32_t preferredTimescale)
{
    if (std::isnan(seconds) || preferredTimescale <= 0)
        return kCMTimeInvalid;
    if (std::isinf(seconds))
        return seconds > 0 ? kCMTimePositiveInfinity : kCMTimeNegativeInfinity;
    // Rounds to the nearest tick: 1.5 seconds at a scale of 600 gives 900.
    const double value = std::round(seconds * preferredTimescale);
    // int64_t ends near 9.223e18 and converting a larger double is undefined, so the limit sits
    // just below that and bigger times become an infinity of the same sign.
    if (std::fabs(value) >= 9.2e18)
        return seconds > 0 ? kCMTimePositiveInfinity : kCMTimeNegativeInfinity;
    return CMTimeMake(int64_t(value), preferredTimescale);
}

double CMTimeGetSeconds(CMTime time)
{
    if (time.flags & kCMTimeFlags_PositiveInfinity)
        return INFINITY;
    if (time.flags & kCMTimeFlags_NegativeInfinity)
        return -INFINITY;
    if (!CMTIME_IS_NUMERIC(time))
        return NAN;
    return double(time.value) / double(time.timescale);
}

CMTime CMTimeMultiply(CMTime time, int32_t multiplier)
{
    if (!CMTIME_IS_NUMERIC(time))
        return time;
    int64_t value = 0;
    // An overflow gives the infinity with the sign of the true product: two negative factors go to
    // the positive one, mixed signs to the negative one. A zero factor cannot overflow, so it
    // needs no case here.
    if (__builtin_mul_overflow(time.value, int64_t(multiplier), &value))
        return (time.value < 0) == (multiplier < 0) ? kCMTimePositiveInfinity : kCMTimeNegativeInfinity;
    CMTime result = time;
    result.value = value;
    return result;
}

// Goes through seconds as a double, so very large values lose the exactness that CMTimeMultiply
// keeps. The scale is kept: 900/600 times 0.5 is 0.75 seconds, stored as 450/600.
CMTime CMTimeMultiplyByFloat64(CMTime time, double multiplier)
{
    if (!CMTIME_IS_NUMERIC(time))
        return time;
    return CMTimeMakeWithSeconds(CMTimeGetSeconds(time) * multiplier, time.timescale);
}

// Returns -1, 0 or 1. An invalid time sorts before a valid one, negative infinity included, and
// two invalid times are equal.
int32_t CMTimeCompare(CMTime a, CMTime b)
{
    if (CMTIME_IS_VALID(a) != CMTIME_IS_VALID(b))
        return CMTIME_IS_VALID(a) ? 1 : -1;
    if (!CMTIME_IS_VALID(a))
        return 0;
    const double x = CMTimeGetSeconds(a);
    const double y = CMTimeGetSeconds(b);
    if (CMTIME_IS_NUMERIC(a) && CMTIME_IS_NUMERIC(b))
    {
        // Exact for equal scales; cross-multiplied in 128 bits otherwise.
        const __int128 l = __int128(a.value) * b.timescale;
        // For 1/2 against 300/600 the products are 1 * 600 and 300 * 2, so the times are equal
        // although their fields differ.
        const __int128 r = __int128(b.value) * a.timescale;
        return l < r ? -1 : (l > r ? 1 : 0);
    }
    return x < y ? -1 : (x > y ? 1 : 0);
}

// ---- Host clock and players

namespace
{
    struct ClockState
    {
        std::mutex lock;
        bool manual = false;
        double manualTime = 0;
        std::vector<std::weak_ptr<AVPlayer>> players;
    };
    ClockState& Clock()
    {
        // Never freed, so the lock and the list stay usable for code that still runs while static
        // objects are destroyed at exit.
        static ClockState* state = new ClockState();
        return *state;
    }
}

double MediaKitHostTime()
{
    ClockState& c = Clock();
    std::lock_guard<std::mutex> guard(c.lock);
    if (c.manual)
        return c.manualTime;
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Manual time starts at 0 and is kept across switches: turning the mode off and on again continues
// from the last manual value.
void MediaKitSetManualClock(bool manual)
{
    ClockState& c = Clock();
    std::lock_guard<std::mutex> guard(c.lock);
    c.manual = manual;
}

void media_kit::RegisterPlayer(const std::shared_ptr<AVPlayer>& player)
{
    ClockState& c = Clock();
    std::lock_guard<std::mutex> guard(c.lock);
    c.players.push_back(player);
}

// Moves the manual clock before the players, so in manual mode a player asking for the host time
// inside Advance gets the new time. Players advance in either mode.
void MediaKitAdvance(double seconds)
{
    // Strong references are collected under the lock, but Advance runs after its release. The
    // mutex is not recursive, so a player calling MediaKitHostTime with it held would deadlock.
    std::vector<std::shared_ptr<AVPlayer>> live;
    {
        ClockState& c = Clock();
        std::lock_guard<std::mutex> guard(c.lock);
        if (c.manual)
            c.manualTime += seconds;
        for (size_t i = 0; i < c.players.size();)
        {
            if (std::shared_ptr<AVPlayer> p = c.players[i].lock())
            {
                live.push_back(p);
                ++i;
            }
            else
                c.players.erase(c.players.begin() + i);
        }
    }
    for (const std::shared_ptr<AVPlayer>& p : live)
        p->Advance(seconds);
}

// ---- Queues

struct DispatchQueue
{
    std::mutex lock;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<std::function<void()>> tasks;
    std::thread worker;
    std::thread::id workerId;
    bool running = false;
    // True while a task runs outside the lock. An empty deque alone does not mean idle, because
    // Run pops a task before calling it.
    bool busy = false;
    bool stopping = false;

    void Run()
    {
        std::unique_lock<std::mutex> guard(lock);
        for (;;)
        {
            wake.wait(guard, [this] { return stopping || !tasks.empty(); });
            // Stopping ends the loop only when the deque is empty, so tasks queued before
            // destruction still run.
            if (tasks.empty())
                return;
            std::function<void()> task = std::move(tasks.front());
            tasks.pop_front();
            busy = true;
            guard.unlock();
            task();
            // Destroys the captures while the lock is free, so that a captured object's destructor
            // can queue work here without deadlock.
            task = nullptr;
            guard.lock();
            busy = false;
            if (tasks.empty())
                idle.notify_all();
        }
    }
    void Push(std::function<void()> task)
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!running)
        {
            running = true;
            // The worker starts with the first task. It blocks on the lock until this call ends,
            // so it finds workerId and the task already set.
            worker = std::thread([this] { Run(); });
            workerId = worker.get_id();
        }
        tasks.push_back(std::move(task));
        wake.notify_one();
    }
    // Must not be called from a task on this queue: busy stays true until that task returns, so
    // the wait would not end.
    void WaitIdle()
    {
        std::unique_lock<std::mutex> guard(lock);
        idle.wait(guard, [this] { return tasks.empty() && !busy; });
    }
    ~DispatchQueue()
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            stopping = true;
            wake.notify_all();
        }
        if (worker.joinable())
            worker.join();
    }
};

namespace
{
    struct Queues
    {
        DispatchQueue high, normal, low;
    };
    Queues& GlobalQueues()
    {
        static Queues queues;
        return queues;
    }
}

// The sign picks the queue: 2 gives high, 0 normal, -2 low. The second argument is ignored, and
// the caller does not own the returned pointer.
dispatch_queue_t dispatch_get_global_queue(long priority, unsigned long)
{
    Queues& q = GlobalQueues();
    if (priority > 0)
        return &q.high;
    return priority < 0 ? &q.low : &q.normal;
}

void dispatch_async(dispatch_queue_t queue, std::function<void()> task)
{
    queue->Push(std::move(task));
}

void dispatch_sync(dispatch_queue_t queue, const std::function<void()>& task)
{
    {
        std::lock_guard<std::mutex> guard(queue->lock);
        if (queue->running && queue->workerId == std::this_thread::get_id())
        {
            // This is the queue's own worker, so the task runs inline; waiting for a queued task
            // would block the thread that has to run it. The lock is dropped so the task can push
            // here, and retaken because guard unlocks it on return.
            queue->lock.unlock();
            task();
            queue->lock.lock();
            return;
        }
    }
    std::mutex doneLock;
    std::condition_variable doneSignal;
    bool done = false;
    queue->Push([&] {
        task();
        // Signals with doneLock held, so the waiter cannot return and destroy the mutex and the
        // condition variable, both locals of this call, while they are in use.
        std::lock_guard<std::mutex> guard(doneLock);
        done = true;
        doneSignal.notify_all();
    });
    std::unique_lock<std::mutex> guard(doneLock);
    doneSignal.wait(guard, [&] { return done; });
}

void MediaKitWaitIdle()
{
    Queues& q = GlobalQueues();
    // Tasks queue tasks on other queues: go round until a pass finds every queue idle.
    for (int pass = 0; pass < 4; ++pass)
    {
        // A low task that queues work on normal during the first pass is waited for in the second.
        q.normal.WaitIdle();
        q.high.WaitIdle();
        q.low.WaitIdle();
    }
}

// ---- Timers

struct DispatchTimerSource
{
    dispatch_queue_t queue;
    uint64_t intervalNs;
    std::function<void()> handler;
    std::atomic<bool> cancelled{false};
    bool resumed = false;
    std::thread ticker;
    std::mutex lock;
    std::condition_variable wake;

    ~DispatchTimerSource()
    {
        if (ticker.joinable())
        {
            // A thread cannot join itself, so the ticker is detached when the last reference goes
            // away on it.
            if (ticker.get_id() == std::this_thread::get_id())
                ticker.detach();
            else
                ticker.join();
        }
    }
};

namespace
{
    struct TimerState
    {
        std::mutex lock;
        bool manual = false;
        std::vector<std::weak_ptr<DispatchTimerSource>> timers;
    };
    TimerState& Timers()
    {
        static TimerState* state = new TimerState();
        return *state;
    }
}

// The timer does nothing until dispatch_resume. An interval of 0 becomes 1 ns, and the third
// argument is ignored.
dispatch_source_t dispatch_timer_create(dispatch_queue_t queue, uint64_t intervalNs, uint64_t,
    std::function<void()> handler)
{
    auto timer = std::make_shared<DispatchTimerSource>();
    timer->queue = queue;
    timer->intervalNs = intervalNs ? intervalNs : 1;
    timer->handler = std::move(handler);
    TimerState& t = Timers();
    std::lock_guard<std::mutex> guard(t.lock);
    t.timers.push_back(timer);
    return timer;
}

void dispatch_resume(const dispatch_source_t& timer)
{
    if (!timer || timer->resumed)
        return;
    timer->resumed = true;
    {
        TimerState& t = Timers();
        std::lock_guard<std::mutex> guard(t.lock);
        // The mode is read once, here. A timer resumed in manual mode gets no ticker, and since
        // resumed is already set, leaving the mode later does not start one.
        if (t.manual)
            return;
    }
    std::weak_ptr<DispatchTimerSource> weak = timer;
    DispatchTimerSource* raw = timer.get();
    timer->ticker = std::thread([weak, raw] {
        for (;;)
        {
            std::shared_ptr<DispatchTimerSource> self = weak.lock();
            if (!self || self->cancelled.load())
                return;
            // The handler runs before the first wait, and the interval counts from its end: with
            // 10 ms and a handler of 3 ms, runs start about 13 ms apart. The flag is tested again
            // on the queue because a cancel may come while the task waits there.
            dispatch_sync(self->queue, [&] {
                if (!self->cancelled.load())
                    self->handler();
            });
            std::unique_lock<std::mutex> guard(raw->lock);
            const auto interval = std::chrono::nanoseconds(self->intervalNs);
            self.reset();
            raw->wake.wait_for(guard, interval, [raw] { return raw->cancelled.load(); });
        }
    });
}

void dispatch_source_cancel(const dispatch_source_t& timer)
{
    if (!timer)
        return;
    // Setting the flag under the lock the ticker waits with keeps the wake-up from falling between
    // its test and its sleep. A handler already running is not waited for.
    std::lock_guard<std::mutex> guard(timer->lock);
    timer->cancelled.store(true);
    timer->wake.notify_all();
}

void MediaKitSetManualTimers(bool manual)
{
    TimerState& t = Timers();
    std::lock_guard<std::mutex> guard(t.lock);
    t.manual = manual;
}

// Runs handlers on the calling thread, not on the timer's queue, and without the list lock, so a
// handler may create or count timers.
void MediaKitFireTimers()
{
    std::vector<std::shared_ptr<DispatchTimerSource>> live;
    {
        TimerState& t = Timers();
        std::lock_guard<std::mutex> guard(t.lock);
        for (const std::weak_ptr<DispatchTimerSource>& w : t.timers)
            if (std::shared_ptr<DispatchTimerSource> s = w.lock())
                if (s->resumed && !s->cancelled.load())
                    live.push_back(s);
    }
    for (const std::shared_ptr<DispatchTimerSource>& s : live)
        if (!s->cancelled.load())
            s->handler();
}

// Removes dead and cancelled timers while counting. Timers created but not yet resumed are counted
// too.
size_t MediaKitLiveTimerCount()
{
    TimerState& t = Timers();
    std::lock_guard<std::mutex> guard(t.lock);
    size_t count = 0;
    for (size_t i = 0; i < t.timers.size();)
    {
        std::shared_ptr<DispatchTimerSource> s = t.timers[i].lock();
        if (!s || s->cancelled.load())
        {
            t.timers.erase(t.timers.begin() + i);
            continue;
        }
        ++count;
        ++i;
    }
    return count;
}

// ---- URLs and data

namespace
{
    bool IsSchemeChar(char c, bool first)
    {
        const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        return alpha || (!first && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
    }
}

std::string MediaKitPercentEscape(const std::string& text)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text)
    {
        // Works on bytes, so a space becomes %20 and a two-byte UTF-8 letter becomes two escapes.
        // Escaping the percent sign itself lets MediaKitPercentDecode restore the exact text.
        if (c <= 0x20 || c >= 0x7F || c == '%' || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' ||
            c == '`' || c == '{' || c == '}' || c == '|')
        {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
        else
            out += char(c);
    }
    return out;
}

std::string MediaKitPercentDecode(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        // Without two hex digits after it, the percent sign is kept as it stands. "%41" gives "A"
        // (4 * 16 + 1 = 65), while "%4" and "%zz" pass through unchanged.
        if (text[i] == '%' && i + 2 < text.size() + 0 && HexDigitOf(text[i + 1]) >= 0 && HexDigitOf(text[i + 2]) >= 0)
        {
            out += char(HexDigitOf(text[i + 1]) * 16 + HexDigitOf(text[i + 2]));
            i += 2;
        }
        else
            out += text[i];
    }
    return out;
}

// Returns null for empty text and for text holding a space, a control character or DEL. Text
// without a scheme is accepted and leaves scheme empty.
std::shared_ptr<NSURL> NSURL::URLWithString(const std::string& text)
{
    if (text.empty())
        return nullptr;
    for (unsigned char c : text)
        if (c <= 0x20 || c == 0x7F)
            return nullptr;
    auto url = std::make_shared<NSURL>();
    url->absoluteString = text;
    size_t i = 0;
    while (i < text.size() && IsSchemeChar(text[i], i == 0))
        ++i;
    if (i > 0 && i < text.size() && text[i] == ':')
        url->scheme = text.substr(0, i);
    if (url->scheme.size() == 4 && strncasecmp(url->scheme.c_str(), "file", 4) == 0)
    {
        url->isFileURL = true;
        std::string rest = text.substr(5);
        if (rest.compare(0, 2, "//") == 0)
        {
            rest = rest.substr(2);
            const size_t slash = rest.find('/');
            rest = slash == std::string::npos ? std::string() : rest.substr(slash);
        }
        url->path = MediaKitPercentDecode(rest);
    }
    return url;
}

std::shared_ptr<NSURL> NSURL::fileURLWithPath(const std::string& path)
{
    auto url = std::make_shared<NSURL>();
    url->absoluteString = "file://" + MediaKitPercentEscape(path);
    url->scheme = "file";
    url->path = path;
    url->isFileURL = true;
    return url;
}

// The bytes are not copied, so they must stay valid for the life of the object. The destructor
// runs the deallocator if there is one.
NSData::NSData(const void* b, size_t l, std::function<void()> d)
    : bytes(static_cast<const uint8_t*>(b)), length(l), deallocator(std::move(d))
{
}

NSData::~NSData()
{
    if (deallocator)
        deallocator();
}

// ---- Notifications

const char* const AVPlayerItemDidPlayToEndTimeNotification = "AVPlayerItemDidPlayToEndTimeNotification";
const char* const AVPlayerItemFailedToPlayToEndTimeNotification = "AVPlayerItemFailedToPlayToEndTimeNotification";
const char* const AVPlayerItemPlaybackStalledNotification = "AVPlayerItemPlaybackStalledNotification";
const char* const AVAudioSessionRouteChangeNotification = "AVAudioSessionRouteChangeNotification";
const char* const AVAudioSessionRouteChangeReasonKey = "AVAudioSessionRouteChangeReasonKey";

NSNotificationCenter& NSNotificationCenter::defaultCenter()
{
    static NSNotificationCenter* center = new NSNotificationCenter();
    return *center;
}

void NSNotificationCenter::addObserver(const void* observer, std::function<void(const NSNotification&)> handler,
    const std::string& name, const void* object)
{
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    // Each registration gets its own shared handler, whose address serves as its identity in
    // postNotification. Adding an observer twice makes two entries and two calls.
    m_Entries.push_back(Entry{observer, name, object,
        std::make_shared<std::function<void(const NSNotification&)>>(std::move(handler))});
}

// A null object removes the observer's entries for that name whatever object they were registered
// with.
void NSNotificationCenter::removeObserver(const void* observer, const std::string& name, const void* object)
{
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    for (size_t i = 0; i < m_Entries.size();)
    {
        const Entry& e = m_Entries[i];
        if (e.observer == observer && e.name == name && (object == nullptr || e.object == object))
            m_Entries.erase(m_Entries.begin() + i);
        else
            ++i;
    }
}

void NSNotificationCenter::removeObserver(const void* observer)
{
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    for (size_t i = 0; i < m_Entries.size();)
    {
        if (m_Entries[i].observer == observer)
            m_Entries.erase(m_Entries.begin() + i);
        else
            ++i;
    }
}

void NSNotificationCenter::postNotification(const NSNotification& notification)
{
    // Delivered under the lock, so that a removal waits for a delivery in progress.
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    // Handlers may add or remove observers on this thread. Walking a copy keeps the loop valid,
    // and the shared pointer keeps a handler alive even if it removes itself while running.
    std::vector<Entry> matching;
    for (const Entry& e : m_Entries)
        if (e.name == notification.name && (e.object == nullptr || e.object == notification.object))
            matching.push_back(e);
    for (const Entry& e : matching)
    {
        bool stillThere = false;
        // An earlier handler may have removed this entry, so it is looked up again before the
        // call.
        for (const Entry& now : m_Entries)
            stillThere |= now.handler == e.handler;
        if (stillThere)
            (*e.handler)(notification);
    }
}

void AVAudioSessionPostRouteChange(int64_t reason)
{
    NSNotification n;
    n.name = AVAudioSessionRouteChangeNotification;
    n.userInfo[AVAudioSessionRouteChangeReasonKey] = reason;
    NSNotificationCenter::defaultCenter().postNotification(n);
}

AVAudioSession& AVAudioSession::sharedInstance()
{
    static AVAudioSession session;
    return session;
}

bool AVAudioSession::setActive(bool active)
{
    m_Active.store(active);
    return true;
}

// ---- Observation

void KVObservable::addObserver(KVObserver* observer, const std::string& keyPath, bool initial, void* context)
{
    std::lock_guard<std::recursive_mutex> guard(m_ObserverLock);
    m_Observers.push_back(Entry{observer, keyPath, context});
    // The initial call comes before addObserver returns, on the same thread, so the observer must
    // be ready to be notified when it registers.
    if (initial)
        observer->observeValueForKeyPath(keyPath, this, IsValueNull(keyPath), context);
}

void KVObservable::removeObserver(KVObserver* observer, const std::string& keyPath)
{
    std::lock_guard<std::recursive_mutex> guard(m_ObserverLock);
    for (size_t i = 0; i < m_Observers.size();)
    {
        if (m_Observers[i].observer == observer && m_Observers[i].keyPath == keyPath)
            m_Observers.erase(m_Observers.begin() + i);
        else
            ++i;
    }
}

void KVObservable::DidChangeValue(const std::string& keyPath)
{
    std::lock_guard<std::recursive_mutex> guard(m_ObserverLock);
    // Walks a copy because an observer may change the registrations from inside its call, which
    // the recursive lock permits on this thread.
    const std::vector<Entry> entries = m_Observers;
    for (const Entry& e : entries)
        if (e.keyPath == keyPath)
            e.observer->observeValueForKeyPath(keyPath, this, IsValueNull(keyPath), e.context);
}

// ---- Pixel buffers

namespace
{
    std::atomic<int32_t> s_LivePixelBuffers{0};
}

struct CVPixelBuffer
{
    // Starts at 1: the creator holds a reference and gives it up with CVPixelBufferRelease.
    std::atomic<int32_t> refs{1};
    size_t width, height, rowBytes;
    uint32_t format;
    std::vector<uint8_t> pixels;
};

CVPixelBufferRef CVPixelBufferCreate(size_t width, size_t height, uint32_t pixelFormat)
{
    CVPixelBuffer* b = new CVPixelBuffer();
    b->width = width;
    b->height = height;
    // Rows take four bytes per pixel without padding, whatever the format: a width of 1920 gives
    // 7680 bytes.
    b->rowBytes = width * 4;
    b->format = pixelFormat;
    b->pixels.assign(b->rowBytes * height, 0);
    s_LivePixelBuffers.fetch_add(1);
    return b;
}

CVPixelBufferRef CVPixelBufferRetain(CVPixelBufferRef buffer)
{
    if (buffer)
        buffer->refs.fetch_add(1, std::memory_order_relaxed);
    return buffer;
}

void CVPixelBufferRelease(CVPixelBufferRef buffer)
{
    // fetch_sub returns the old count, so 1 marks the last reference. The acquire-release order
    // makes other holders' writes visible before the delete.
    if (buffer && buffer->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        delete buffer;
        s_LivePixelBuffers.fetch_sub(1);
    }
}

size_t CVPixelBufferGetWidth(CVPixelBufferRef b)
{
    return b ? b->width : 0;
}
size_t CVPixelBufferGetHeight(CVPixelBufferRef b)
{
    return b ? b->height : 0;
}
size_t CVPixelBufferGetBytesPerRow(CVPixelBufferRef b)
{
    return b ? b->rowBytes : 0;
}
uint32_t CVPixelBufferGetPixelFormatType(CVPixelBufferRef b)
{
    return b ? b->format : 0;
}
uint8_t* CVPixelBufferGetBaseAddress(CVPixelBufferRef b)
{
    return b ? b->pixels.data() : nullptr;
}
int32_t CVPixelBufferLiveCount()
{
    return s_LivePixelBuffers.load();
}
