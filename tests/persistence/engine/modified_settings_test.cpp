/*
 * Checks how a set of settings, one bit each, is stored as two binary registry values and read
 * back. The first value is handled before the second in both directions, and a failure there ends
 * the call, which decides what a failed call leaves behind.
 */
#include "persistence/engine/modified_settings.h"

#include "tests/support/failing_writes.h"
#include "tests/support/log_capture.h"
#include "tests/support/settings_tree.h"

#include <gmock/gmock.h>

using namespace AudioGraphSettings;
using namespace AudioGraphSettings::Registry;

namespace Testing
{
namespace
{

class ModifiedSettings : public testing::Test
{
protected:
    const CSettingsTree m_Tree;
    const CRawKey m_Key = m_Tree.GlobalStore();
};

TEST_F(ModifiedSettings, ASetIsSplitOverTwoValuesAtSetting288)
{
    // Setting n is bit n % 8 of byte n / 8, and the first value holds 36 bytes, or 288 bits. So
    // 287 is the top bit of byte 35, and 378 lies 90 bits into the second value: byte 11, bit 2,
    // or 0x04.
    const SettingSet set = SettingSet().set(0).set(9).set(287).set(288).set(378);
    Bytes main(36);
    main[0] = 0x01;
    main[1] = 0x02;
    main[35] = 0x80;
    Bytes extended(64);
    extended[0] = 0x01;
    extended[11] = 0x04;

    ASSERT_EQ(SetModifiedSettingsBitset(m_Key.Get(), L"Marks", set), kErr_None);
    EXPECT_EQ(m_Key.Values(), (RawValues{{L"Marks", {REG_BINARY, main}}, {L"MarksExtended", {REG_BINARY, extended}}}));

    for (std::size_t beyond = kSet_NumSettings; beyond < 8 * (main.size() + extended.size()); ++beyond)
    {
        extended[beyond / 8 - main.size()] |= static_cast<std::uint8_t>(1u << beyond % 8);
    }
    m_Key.SetBytes(L"MarksExtended", extended);
    // Starting from the complement, every bit must be overwritten for the sets to match, and the
    // stray bits stored above, past the last setting, must be dropped.
    SettingSet read = ~set;
    EXPECT_EQ(GetModifiedSettingsBitset(m_Key.Get(), L"Marks", read), kErr_None);
    EXPECT_EQ(read, set);
}

TEST_F(ModifiedSettings, AFailedReadKeepsWhatCameBeforeIt)
{
    const struct
    {
        RawValue main;
        EErrorCode code;
        const wchar_t* message;
        SettingSet read;
    } cases[] = {
        {{REG_BINARY, {0x05}}, kErr_NotFound, L"RegQueryValueEx returned 0x2", 0x05}, // Short, and without the other.
        {{REG_BINARY, Bytes(37, 1)}, kErr_OutOfBounds, L"RegQueryValueEx returned 0xEA", 0},
        {{REG_DWORD, {1, 0, 0, 0}}, kErr_InvalidParameter, L"Reg key type differs from REG_BINARY", 0},
    };
    for (const auto& [main, code, message, expected] : cases)
    {
        const CLogCapture log;
        m_Key.Set(L"Marks", main);
        // All bits start set, so an expected 0 shows that the failed read cleared them. In the
        // first case the one byte stored gives settings 0 and 2, and the missing second value then
        // fails the call.
        SettingSet read = SettingSet().set();
        EXPECT_EQ(GetModifiedSettingsBitset(m_Key.Get(), L"Marks", read), code);
        EXPECT_EQ(read, expected);
        EXPECT_TRUE(log.Has(L"Win32Helper::RegistryHelper::GetBitsetValue: ", message)) << message;
    }
}

TEST_F(ModifiedSettings, AFailedWriteOfTheFirstValueSkipsTheSecond)
{
    const CLogCapture log;
    const CImportHook hook = FailWrites({{L"Marks", ERROR_ACCESS_DENIED}});
    EXPECT_EQ(SetModifiedSettingsBitset(m_Key.Get(), L"Marks", {}), kErr_CannotWrite);
    EXPECT_THAT(m_Key.Values(), testing::IsEmpty());
    EXPECT_TRUE(log.Has(L"Win32Helper::RegistryHelper::SetBitsetValue: RegSetValueEx returned 0x5"));
}

} // namespace
} // namespace Testing
