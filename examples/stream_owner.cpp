// Stands in for an audio component: owns a live stream until Enter is pressed, and prints the settings that it is told
// to reload. The DLL makes no streams, so this links the persistence layer.

#include "persistence/scopes/stream_settings.h"

#include <cstdio>
#include <cstdlib>
#include <map>

using namespace AudioGraphSettings;

namespace
{

constexpr DWORD kBufferPeriodMs = 10;

// Reading a setting clears its mark. Only the floats matter here, and only once they differ from what they were.
void ReloadMarkedSettings(ASettings& stream, std::map<EAudioGraphSetting, float>& applied)
{
    EAudioGraphSetting id = kSet_NumSettings;
    while (stream.GetFirstModifiedSetting(kSetD_Render, kSetC_Control, id) == kErr_None && id != kSet_NumSettings)
    {
        float value = 0;
        if (SettingTraitsTable[id].type != kSetT_Float || stream.ReadSetting(id, value) != kErr_None)
        {
            std::ignore = stream.ClearModified(id);
        }
        else if (float& before = applied.try_emplace(id, value).first->second; std::exchange(before, value) != value)
        {
            std::printf("Playing with %ls at %g.\n", SettingTraitsTable[id].name, value);
            std::fflush(stdout);
        }
    }
}

} // namespace

int main()
{
    Registry::CStreamSettings stream(L"");
    CThread keyboard;
    if (stream.Create(1, kSetD_Render, L"C:\\Apps\\player.exe") != kErr_None ||
        keyboard.Start("main", [] { return static_cast<DWORD>(std::getchar()); }) != kErr_None)
    {
        std::puts("Could not start the stream. Are the settings installed?");
        stream.Destroy();
        return EXIT_FAILURE;
    }

    std::map<EAudioGraphSetting, float> applied;
    ReloadMarkedSettings(stream, applied);
    std::printf("Stream %u of player.exe is live.\n", stream.GetStreamId());
    std::fflush(stdout);

    // An audio component looks at its marks once for each buffer of sound.
    while (WaitForSingleObject(keyboard.GetHandle(), kBufferPeriodMs) == WAIT_TIMEOUT)
    {
        ReloadMarkedSettings(stream, applied);
    }
    stream.Destroy();
    return EXIT_SUCCESS;
}
