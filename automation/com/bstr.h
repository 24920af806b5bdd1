#pragma once

#include "automation/com/boundary.h"
#include "foundation/handles.h"

#include <oleauto.h>

#include <new>
#include <string>

namespace Com
{

DECLARE_UNIQUE_RESOURCE(CBstr, BSTR, SysFreeString);

// A copy for the client to free, which is null only if the text is. Throws std::bad_alloc.
inline BSTR MakeBstr(const wchar_t* text)
{
    BSTR copy = SysAllocString(text);
    if (text && !copy)
    {
        throw std::bad_alloc();
    }
    return copy;
}

// Frees what the client had there.
inline void ReplaceBstr(BSTR& target, const wchar_t* text)
{
    SysFreeString(std::exchange(target, MakeBstr(text)));
}

// The whole body of a getter of a stored name or path: read(std::wstring&) gives an EErrorCode.
template <class Read>
HRESULT AnswerStoredText(BSTR* out, Read&& read)
{
    return Guard({out}, [&]() -> Result {
        if (*out)
        {
            return E_INVALIDARG;
        }
        std::wstring text;
        const EErrorCode code = read(text);
        if (code == kErr_NotFound)
        {
            // A success with a null text. Clients meet it for every application that has no icon.
            return HRESULT{kErr_NotFound};
        }
        RETURN_IF_ERROR(code);
        *out = MakeBstr(text.c_str());
        return S_OK;
    });
}

} // namespace Com
