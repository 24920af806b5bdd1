#pragma once

#include "foundation/error.h"
#include "foundation/settings_traits.h"

#include <tinyxml.h>

#include <string_view>

namespace AudioGraphSettings::Registry
{

// Builds an exchange file in memory, then saves it:
//
//   <?xml version="1.0" ?>
//   <CorvaneSettings>
//       <!-- Settings for Corvane-->
//       <Settings>
//           <kSet_EQ31HzGainDB Value="3" />
//           <kSet_RenderManualDeviceId>
//               <Value>a text, or an array in base64</Value>
//           </kSet_RenderManualDeviceId>
//       </Settings>
//       <Data>...entries, in the same form as a text...</Data>
//   </CorvaneSettings>
class CCvxFileWriter
{
public:
    CCvxFileWriter();
    CCvxFileWriter(const CCvxFileWriter&) = delete;
    CCvxFileWriter& operator=(const CCvxFileWriter&) = delete;

    // Fills Settings afresh with the key's values of that source. One that cannot be read is recorded and left out.
    void WriteSettingsElement(HKEY key, EAudioGraphSettingSource source);

    // A second entry of one name is kErr_AlreadyExists.
    EErrorCode WriteDataElement(std::wstring_view name, std::wstring_view text);

    // A file that fails half way stays as it is.
    EErrorCode WriteFile(const wchar_t* path) const;

private:
    EErrorCode WriteSetting(HKEY key, const SettingTraits& traits);
    EErrorCode WriteNumber(HKEY key, const SettingTraits& traits);
    EErrorCode WriteText(HKEY key, const wchar_t* name);
    EErrorCode WriteBytes(HKEY key, const wchar_t* name);

    TiXmlDocument m_Document; // Owns the elements below.
    TiXmlElement* m_Root = nullptr;
    TiXmlElement* m_Settings = nullptr;
    TiXmlElement* m_Data = nullptr;
};

} // namespace AudioGraphSettings::Registry
