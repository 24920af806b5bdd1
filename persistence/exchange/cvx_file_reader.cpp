/*
 * Turns an exchange file into registry values. OpenFile parses the text into m_Document and leaves
 * m_Root pointing at its root element; the const readers start from m_Root and refuse to work
 * while it is null. FillSettingsKey walks SettingTraitsTable and not the file, so an element with
 * a name that the table lacks is ignored. For each setting, FillSetting picks by type between
 * FillValue, for scalars and texts, and FillArray, for binary data, and both take their text from
 * GetValue.
 */
#include "persistence/exchange/cvx_file_reader.h"

#include "foundation/base64.h"
#include "foundation/log.h"
#include "foundation/registry_delete.h"
#include "foundation/registry_helper.h"
#include "foundation/text.h"
#include "persistence/engine/registry_settings_repository.h"
#include "persistence/exchange/number_text.h"
#include "persistence/exchange/untrusted_xml.h"

using namespace Win32Helper::RegistryHelper;

namespace AudioGraphSettings::Registry
{
namespace
{

// Null also if the first node of that name is no element.
const TiXmlElement* FindChild(const TiXmlElement& parent, const char* name)
{
    const TiXmlNode* child = parent.FirstChild(name);
    return child ? child->ToElement() : nullptr;
}

} // namespace

EErrorCode CCvxFileReader::OpenFile(const wchar_t* path)
{
    // Binary mode keeps the size found by seeking equal to the bytes that fread delivers. Text
    // mode would fold line ends, and the read would come up short.
    CFile file(_wfopen(path, L"rb"));
    return file ? OpenFile(std::move(file)) : REPORT_ERROR(kErr_CannotRead);
}

EErrorCode CCvxFileReader::OpenFile(CFile file)
{
    // Cleared first, because parsing anew destroys the elements that m_Root points into, and a
    // failure must leave the reader closed.
    m_Root = nullptr;

    // The size is checked before anything is allocated: -1 stands for a failed seek or tell, and
    // more than kMaxXmlSize, 16 << 20 = 16777216 bytes, is refused unread.
    const std::int64_t size = _fseeki64(file.Get(), 0, SEEK_END) == 0 ? _ftelli64(file.Get()) : -1;
    if (size < 0 || size > kMaxXmlSize || _fseeki64(file.Get(), 0, SEEK_SET) != 0)
    {
        return REPORT_ERROR(kErr_CannotRead);
    }
    std::string text(static_cast<std::size_t>(size), '\0');
    if (std::fread(text.data(), 1, text.size(), file.Get()) != text.size())
    {
        return REPORT_ERROR(kErr_CannotOpen);
    }
    text += '\n';

    if (ParseUntrustedXml(text, m_Document))
    {
        m_Root = m_Document.RootElement();
    }
    // A text that parses but has no root element, such as a lone comment, fails here too.
    return m_Root ? kErr_None : REPORT_ERROR(kErr_CannotRead);
}

EErrorCode CCvxFileReader::FillSettingsKey(HKEY key, EAudioGraphSettingSource source) const
{
    const auto [settings, failure] = GetXmlElement("Settings");
    if (!settings)
    {
        return failure;
    }
    // Comes only after Settings has been found, since the old values cannot be brought back. The
    // null subkey name empties the key but keeps it, so the handle stays usable for the writes
    // below.
    if (const LSTATUS status = DeleteTree(key, nullptr); status != ERROR_SUCCESS)
    {
        return REPORT_SYSTEM_ERROR(status, "RegDeleteTreeW");
    }

    EErrorCode firstFailure = kErr_None;
    for (const SettingTraits& traits : SettingTraitsTable)
    {
        // A setting of another source is passed over even if the file names it, so that it cannot
        // land in this key.
        if (traits.source != source)
        {
            continue;
        }
        if (const TiXmlElement* element = FindChild(*settings, Common::WideStringToUtf8(traits.storageName).c_str()))
        {
            Common::Error::KeepFirst(firstFailure, FillSetting(key, traits, *element));
        }
    }
    return firstFailure;
}

EErrorCode CCvxFileReader::ReadDataElement(std::wstring& text) const
{
    const auto [data, failure] = GetXmlElement("Data");
    if (!data)
    {
        return failure;
    }
    const TiXmlElement* entry = FindChild(*data, "DefaultProfileID");
    return entry ? GetValue(*entry, text) : REPORT_ERROR(kErr_NotFound);
}

// Tells a reader without an open file, kErr_InvalidOperation, from a file that lacks the element,
// kErr_NotFound. The pointer is null exactly when the code is a failure.
std::pair<const TiXmlElement*, EErrorCode> CCvxFileReader::GetXmlElement(const char* name) const
{
    if (!m_Root)
    {
        return {nullptr, REPORT_ERROR(kErr_InvalidOperation)};
    }
    const TiXmlElement* element = FindChild(*m_Root, name);
    return {element, element ? kErr_None : REPORT_ERROR(kErr_NotFound)};
}

// Only the registry can fail this: a value that the file does not give is recorded and passed over.
EErrorCode CCvxFileReader::FillSetting(HKEY key, const SettingTraits& traits, const TiXmlElement& element)
{
    switch (traits.type)
    {
    case kSetT_Boolean:
        return FillValue<bool>(key, traits.id, element);
    case kSetT_LongInt:
        return FillValue<std::int32_t>(key, traits.id, element);
    case kSetT_Float:
        return FillValue<float>(key, traits.id, element);
    case kSetT_String:
        return FillValue<std::wstring>(key, traits.id, element);
    case kSetT_FloatArray:
    case kSetT_ByteArray:
        return FillArray(key, traits, element);
    default:
        // An unknown type counts as success, so it does not become the first failure that
        // FillSettingsKey returns.
        Common::Log::Debug("Cvx File Reader does not support such format : %d", traits.type);
        return kErr_None;
    }
}

template <class Value>
EErrorCode CCvxFileReader::FillValue(HKEY key, EAudioGraphSetting id, const TiXmlElement& element)
{
    std::wstring text;
    // GetValue has already recorded the reason. Success is returned, and the setting stays absent
    // from the emptied key.
    if (GetValue(element, text) != kErr_None)
    {
        return kErr_None;
    }

    CRegistrySettingsRepository repository(key);
    if constexpr (Scalar<Value>)
    {
        Value number = {};
        // A text without a number writes nothing. For a bool, "2" scans to 2 and is written as
        // true, while "maybe" is dropped.
        return ParseElementValue(text, number) == kErr_None ? repository.WriteSetting(id, number) : kErr_None;
    }
    else
    {
        return repository.WriteSetting(id, text);
    }
}

// The bytes are stored as they come, whole elements or not. An array that cannot be read is stored empty.
EErrorCode CCvxFileReader::FillArray(HKEY key, const SettingTraits& traits, const TiXmlElement& element)
{
    std::vector<BYTE> bytes;
    if (std::wstring text; GetValue(element, text) == kErr_None)
    {
        std::ignore = Common::base64_decode(text, bytes);
    }
    // The division drops a partial float: 10 bytes of a float array give a count of 2, though all
    // 10 are stored.
    const std::size_t count = bytes.size() / (traits.type == kSetT_FloatArray ? sizeof(float) : 1);

    RETURN_IF_ERROR(SetBinaryValue(key, traits.storageName, std::as_bytes(std::span(bytes))));
    return SetDwValue(key, CRegistrySettingsRepository::GetCountName(traits.storageName).c_str(),
                      static_cast<DWORD>(count));
}

// The attribute wins, and a child is looked for only without one. CCvxFileWriter gives numbers the
// attribute, and texts and arrays the child.
EErrorCode CCvxFileReader::GetValue(const TiXmlElement& element, std::wstring& text)
{
    const char* value = element.Attribute("Value");
    if (!value)
    {
        const TiXmlElement* child = FindChild(element, "Value");
        if (!child)
        {
            return REPORT_ERROR(kErr_NotFound);
        }
        // GetText gives null for an element without text. That counts as a value that was found,
        // not as a failure.
        value = child->GetText();
    }
    text = Common::Utf8ToWideString(value ? value : "");
    return kErr_None;
}

template <class Number>
EErrorCode CCvxFileReader::ParseElementValue(const std::wstring& text, Number& number)
{
    // The type of number picks the ScanNumber overload, and with it the forms that are accepted.
    return ScanNumber(text, number) ? kErr_None : REPORT_ERROR(kErr_InvalidOperation);
}

} // namespace AudioGraphSettings::Registry
