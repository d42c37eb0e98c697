// Coroutines: the iterator object that steps a C++ coroutine for the runtime.
#include <coroutine>

#include "Platform/Ostrel/OstrelInternal.h"

namespace ostrel
{
    bool CoroutineIterator::MoveNext()
    {
        if (_frame.value == nullptr || _state < 0)
            return false;  // ended, disposed, or called from its own body
        std::coroutine_handle<> handle = std::coroutine_handle<>::from_address(_frame.value);
        int32_t steps = _state;
        _state = -1;
        handle.resume();  // a managed exception from the body ends the coroutine and propagates
        if (handle.done())
        {
            _current = nullptr;
            return false;
        }
        _state = steps + 1;
        return true;
    }

    void CoroutineIterator::Reset()
    {
        ThrowNew("System", "NotSupportedException", "Specified method is not supported.", nullptr, 0);
    }

    void CoroutineIterator::Dispose()
    {
        void* frame = _frame.value;
        if (frame == nullptr || (_state < 0 && !std::coroutine_handle<>::from_address(frame).done()))
            return;  // already disposed, or running
        _frame.value = nullptr;
        _state = -1;
        _current = nullptr;
        std::coroutine_handle<>::from_address(frame).destroy();
    }
}
