/*
 * Copies registry settings into a TinyXML tree and saves it as an exchange file. The constructor
 * builds the declaration, the root and its comment; WriteSettingsElement and WriteDataElement add
 * their elements under the root on first use, in either order. WriteSetting sends numbers to an
 * attribute, and texts and base64 arrays to a child element, the two forms that
 * CCvxFileReader::GetValue looks for. WriteFile saves the tree as it stands at that moment.
 */
#include "persistence/exchange/cvx_file_writer.h"

#include "foundation/base64.h"
#include "foundation/log.h"
#include "foundation/registry_helper.h"
#include "foundation/text.h"
#include "persistence/exchange/number_text.h"

#include <bit>

using namespace Win32Helper::RegistryHelper;
using Common::WideStringToUtf8;

namespace AudioGraphSettings::Registry
{
namespace
{

// The parent takes ownership of the new node and deletes it with itself, so the returned pointer
// is good only as long as the parent keeps its children.
template <class Node, class... Arguments>
Node* Append(TiXmlNode& parent, Arguments... arguments)
{
    return static_cast<Node*>(parent.LinkEndChild(new Node(arguments...)));
}

void WriteValueElement(TiXmlElement& parent, std::wstring_view name, std::wstring_view text)
{
    auto* element = Append<TiXmlElement>(parent, WideStringToUtf8(name).c_str());
    Append<TiXmlText>(*Append<TiXmlElement>(*element, "Value"), WideStringToUtf8(text).c_str());
}

// The registry holds a DWORD whatever the type. A float is stored as its bits, so 0x40400000
// becomes "3"; a Boolean is reduced to 0 or 1; any other type is read as signed, so 0xFFFFFFFF
// becomes "-1".
std::string FormatStored(EAudioGraphSettingType type, DWORD stored)
{
    if (type == kSetT_Float)
    {
        return FormatNumber(std::bit_cast<float>(stored));
    }
    return FormatNumber(type == kSetT_Boolean ? std::int32_t{stored != 0} : std::bit_cast<std::int32_t>(stored));
}

} // namespace

CCvxFileWriter::CCvxFileWriter()
{
    Append<TiXmlDeclaration>(m_Document, "1.0", "", "");
    m_Root = Append<TiXmlElement>(m_Document, "CorvaneSettings");
    Append<TiXmlComment>(*m_Root, " Settings for Corvane");
}

void CCvxFileWriter::WriteSettingsElement(HKEY key, EAudioGraphSettingSource source)
{
    if (!m_Settings)
    {
        m_Settings = Append<TiXmlElement>(*m_Root, "Settings");
    }
    // Drops the children of an earlier call but keeps the element itself, so m_Settings stays
    // valid.
    m_Settings->Clear();

    for (const SettingTraits& traits : SettingTraitsTable)
    {
        if (traits.source == source)
        {
            // The writers append an element only after its value has been read, so a failed read
            // leaves no empty element behind.
            std::ignore = WriteSetting(key, traits);
        }
    }
}

EErrorCode CCvxFileWriter::WriteDataElement(std::wstring_view name, std::wstring_view text)
{
    if (!m_Data)
    {
        m_Data = Append<TiXmlElement>(*m_Root, "Data");
    }
    // Checked before anything is appended: the reader looks at just the first child of a name, so
    // a second one would be lost to it.
    if (m_Data->FirstChild(WideStringToUtf8(name).c_str()))
    {
        return REPORT_ERROR(kErr_AlreadyExists);
    }
    WriteValueElement(*m_Data, name, text);
    return kErr_None;
}

EErrorCode CCvxFileWriter::WriteFile(const wchar_t* path) const
{
    CFile file(_wfopen(path, L"wb"));
    if (!file)
    {
        return REPORT_ERROR(kErr_CannotOpen);
    }
    // Most of a small file reaches the disk only now.
    const bool saved = m_Document.SaveFile(file.Get()) && std::fflush(file.Get()) == 0;
    // Release gives up ownership, so that CFile does not close the file a second time and the
    // result of fclose can be checked. The file is closed even if saving failed.
    const bool closed = std::fclose(file.Release()) == 0;
    return saved && closed ? kErr_None : REPORT_ERROR(kErr_CannotWrite);
}

EErrorCode CCvxFileWriter::WriteSetting(HKEY key, const SettingTraits& traits)
{
    switch (traits.type)
    {
    case kSetT_Boolean:
    case kSetT_LongInt:
    case kSetT_Float:
        return WriteNumber(key, traits);
    case kSetT_String:
        return WriteText(key, traits.storageName);
    case kSetT_FloatArray:
    case kSetT_ByteArray:
        return WriteBytes(key, traits.storageName);
    default:
        Common::Log::Debug("Cvx File Writer does not support such format : %d", traits.type);
        return kErr_None;
    }
}

EErrorCode CCvxFileWriter::WriteNumber(HKEY key, const SettingTraits& traits)
{
    std::optional<DWORD> stored;
    RETURN_IF_ERROR(TryGetDwValue(key, traits.storageName, stored));
    if (stored)
    {
        auto* element = Append<TiXmlElement>(*m_Settings, WideStringToUtf8(traits.storageName).c_str());
        element->SetAttribute("Value", FormatStored(traits.type, *stored).c_str());
    }
    return kErr_None;
}

EErrorCode CCvxFileWriter::WriteText(HKEY key, const wchar_t* name)
{
    wchar_t text[MAX_PATH + 1];
    bool found = false;
    RETURN_IF_ERROR(TryGetStringValue(key, name, text, found, REG_BINARY));
    if (found)
    {
        WriteValueElement(*m_Settings, name, text);
    }
    return kErr_None;
}

EErrorCode CCvxFileWriter::WriteBytes(HKEY key, const wchar_t* name)
{
    std::optional<DWORD> size;
    RETURN_IF_ERROR(TryGetBinaryValue(key, name, {}, size));
    std::vector<BYTE> bytes(size.value_or(0));
    // The call above passes no buffer and learns just the size. An empty array needs no second
    // call but still has a size, so it gets an element, while an absent value gets none.
    if (!bytes.empty())
    {
        RETURN_IF_ERROR(TryGetBinaryValue(key, name, std::as_writable_bytes(std::span(bytes)), size));
    }
    if (size)
    {
        std::wstring text;
        // The second call sets size again. If the value shrank in between, say from 12 bytes to 8,
        // only the 8 that were delivered are encoded.
        RETURN_IF_ERROR(Common::base64_encode(std::span(bytes).first(*size), text));
        WriteValueElement(*m_Settings, name, text);
    }
    return kErr_None;
}

} // namespace AudioGraphSettings::Registry
