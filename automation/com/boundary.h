#pragma once

#include "foundation/error.h"

#include <algorithm>
#include <initializer_list>
#include <memory>

// The one mapping from our codes to what a client receives.
constexpr HRESULT ErrorCodeToHResult(EErrorCode code)
{
    switch (code)
    {
    case kErr_None:
        return S_OK;
    case kErr_OutOfBounds:
        return TYPE_E_BUFFERTOOSMALL;
    case kErr_InvalidParameter:
        return E_UNEXPECTED;
    default:
        return E_FAIL;
    }
}

// Passes a failing HRESULT on.
#define RETURN_IF_FAILED(expression)                                                                                   \
    do                                                                                                                 \
    {                                                                                                                  \
        if (const HRESULT failure_ = (expression); FAILED(failure_))                                                   \
        {                                                                                                              \
            return failure_;                                                                                           \
        }                                                                                                              \
    } while (false)

namespace Com
{

// What the body of a method answers: an HRESULT, or one of our codes. Left to convert by itself, a code would be a
// positive HRESULT, which is a success.
class [[nodiscard]] Result
{
public:
    Result(HRESULT result) : m_Result(result) {}
    Result(EErrorCode code) : m_Result(ErrorCodeToHResult(code)) {}

    HRESULT Get() const { return m_Result; }

private:
    HRESULT m_Result;
};

// The pointers that a method cannot do without.
using Required = std::initializer_list<const void*>;

// Runs the body of a COM method, unless a required pointer is null. No exception gets past it.
template <class Body>
HRESULT Guard(Required pointers, Body&& body) noexcept
{
    if (std::ranges::count(pointers, nullptr) > 0)
    {
        return E_POINTER;
    }
    HRESULT result = E_FAIL;
    const EErrorCode thrown = Common::Error::ContainExceptions(THIS_FUNCTION, [&] { result = Result(body()).Get(); });
    return thrown == kErr_OutOfMemory ? E_OUTOFMEMORY : result;
}

// The same for a method that needs something of a control's. The body gets that, and it lasts until the body is done.
// If the control has been uninitialised or released, the answer is E_UNEXPECTED.
template <class Needed, class Body>
HRESULT GuardWith(const std::weak_ptr<Needed>& needed, Required pointers, Body&& body) noexcept
{
    return Guard(pointers, [&] {
        const std::shared_ptr<Needed> locked = needed.lock();
        return locked ? Result(body(*locked)) : Result(E_UNEXPECTED);
    });
}

// The whole body of a method that hands out a value.
template <class Value>
HRESULT Answer(Value* out, std::type_identity_t<Value> value)
{
    if (!out)
    {
        return E_POINTER;
    }
    *out = value;
    return S_OK;
}

constexpr VARIANT_BOOL ToVariantBool(bool value)
{
    return value ? VARIANT_TRUE : VARIANT_FALSE;
}

// Only VARIANT_TRUE is true: existing clients that pass 1 have always stored false.
constexpr bool FromVariantBool(VARIANT_BOOL value)
{
    return value == VARIANT_TRUE;
}

} // namespace Com
