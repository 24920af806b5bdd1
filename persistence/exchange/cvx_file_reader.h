#pragma once

#include "foundation/error.h"
#include "foundation/handles.h"
#include "foundation/settings_traits.h"

#include <tinyxml.h>

#include <string>
#include <utility>

namespace AudioGraphSettings::Registry
{

// Reads an exchange file, which may come from anybody. It takes more than CCvxFileWriter writes: a root of any name,
// any value as an attribute or as a child, and "true" and "false".
class CCvxFileReader
{
public:
    // Reads and parses the whole file. One that is no XML, no UTF-8 or far beyond any real exchange file in size or
    // depth is kErr_CannotRead. Until this has succeeded, the other operations answer kErr_InvalidOperation.
    EErrorCode OpenFile(const wchar_t* path);
    EErrorCode OpenFile(CFile file);

    // Empties the key, and writes the file's settings of that source into it. One that is missing or unreadable in the
    // file is skipped. It goes on after a failed write and answers with the first. Without Settings, nothing changes.
    EErrorCode FillSettingsKey(HKEY key, EAudioGraphSettingSource source) const;

    // The entry "DefaultProfileID", the only one that anything reads.
    EErrorCode ReadDataElement(std::wstring& text) const;

private:
    // A child of the root, or why there is none.
    std::pair<const TiXmlElement*, EErrorCode> GetXmlElement(const char* name) const;

    static EErrorCode FillSetting(HKEY key, const SettingTraits& traits, const TiXmlElement& element);
    static EErrorCode FillArray(HKEY key, const SettingTraits& traits, const TiXmlElement& element);

    template <class Value>
    static EErrorCode FillValue(HKEY key, EAudioGraphSetting id, const TiXmlElement& element);

    static EErrorCode GetValue(const TiXmlElement& element, std::wstring& text);

    template <class Number>
    static EErrorCode ParseElementValue(const std::wstring& text, Number& number);

    TiXmlDocument m_Document;
    const TiXmlElement* m_Root = nullptr; // Null until a file is open.
};

} // namespace AudioGraphSettings::Registry
