/*
 * Fills a registry key by hand, has the writer turn it into an XML file, and compares the text of
 * that file. Settings and data elements are first collected in the writer, and WriteFile then puts
 * them on disk. The remaining tests store values of the wrong size or type, and make the C runtime
 * report failures when the file is flushed or closed.
 */
#include "persistence/exchange/cvx_file_writer.h"

#include "tests/support/import_hook.h"
#include "tests/support/log_capture.h"
#include "tests/support/settings_tree.h"
#include "tests/support/temporary_file.h"

#include <gmock/gmock.h>

using namespace AudioGraphSettings::Registry;

namespace Testing
{
namespace
{

class FileWriter : public testing::Test
{
protected:
    const CSettingsTree m_Tree;
    const CRawKey m_Key = m_Tree.GlobalStore();
    const CTemporaryFile m_File;
    CCvxFileWriter m_Writer;
};

TEST_F(FileWriter, WritesTheStoredSettingsOfOneSourceInOrder)
{
    // The values are stored in an order unlike that of the expected file, which therefore cannot
    // simply repeat the order of storing.
    m_Key.SetFloat(L"kSet_CaptureEQ31HzGainDB", 0.1234567f);
    m_Key.SetDword(L"kSet_CompressorBandNbr", 0xFFFFFFFB);
    // A boolean setting: any value but zero counts as true, so 7 comes out as 1.
    m_Key.SetDword(L"kSet_RenderState", 7);
    StoreString(m_Key, L"kSet_RenderManualDeviceId", L"<a> & \u00e9");
    // The stored count of 99 disagrees with the three bytes. The writer goes by the bytes, which
    // gives AQID.
    StoreArray(m_Key, L"kSet_ReverbFilterLeft", {1, 2, 3}, 99);
    StoreArray(m_Key, L"kSet_ReverbFilterRight", {}, 0);
    m_Key.SetFloat(L"kSet_EQ31HzGainDB", 3);

    m_Writer.WriteSettingsElement(m_Key.Get(), kSetS_Profile);
    // The expected file holds the global settings alone, so nothing may remain of the call for
    // kSetS_Profile before it.
    m_Writer.WriteSettingsElement(m_Key.Get(), kSetS_Global);
    EXPECT_EQ(m_Writer.WriteDataElement(L"ID", L"first"), kErr_None);
    // A name that is taken is refused, and the first text stays.
    EXPECT_EQ(m_Writer.WriteDataElement(L"ID", L"second"), kErr_AlreadyExists);
    ASSERT_EQ(m_Writer.WriteFile(m_File.Path()), kErr_None);

    EXPECT_EQ(m_File.Read(), R"(<?xml version="1.0" ?>
<CorvaneSettings>
    <!-- Settings for Corvane-->
    <Settings>
        <kSet_RenderManualDeviceId>
            <Value>&lt;a&gt; &amp; é</Value>
        </kSet_RenderManualDeviceId>
        <kSet_RenderState Value="1" />
        <kSet_CompressorBandNbr Value="-5" />
        <kSet_ReverbFilterLeft>
            <Value>AQID</Value>
        </kSet_ReverbFilterLeft>
        <kSet_ReverbFilterRight>
            <Value></Value>
        </kSet_ReverbFilterRight>
        <kSet_CaptureEQ31HzGainDB Value="0.123457" />
    </Settings>
    <Data>
        <ID>
            <Value>first</Value>
        </ID>
    </Data>
</CorvaneSettings>
)");
}

TEST_F(FileWriter, AValueThatCannotBeReadIsRecordedAndLeftOut)
{
    // Four ways to be unreadable: a string that is too long (error 7), text not stored as
    // StoreString does it (11), eight bytes where a DWORD belongs (6), and a DWORD in place of an
    // array (11).
    StoreString(m_Key, L"kSet_RenderManualDeviceId", std::wstring(261, L'x'));
    m_Key.SetText(L"kSet_CaptureManualDeviceId", L"text");
    m_Key.SetBytes(L"kSet_CompressorBandNbr", Bytes(8));
    m_Key.SetDword(L"kSet_ReverbFilterLeft", 1);

    CLogCapture log;
    m_Writer.WriteSettingsElement(m_Key.Get(), kSetS_Global);
    ASSERT_EQ(m_Writer.WriteFile(m_File.Path()), kErr_None);

    EXPECT_THAT(m_File.Read(), testing::EndsWith("-->\n    <Settings />\n</CorvaneSettings>\n"));
    EXPECT_THAT(log.TakeRecords(), testing::ElementsAre(L"7 Win32Helper::RegistryHelper::TryGetStringValue",
                                                        L"11 Win32Helper::RegistryHelper::TryGetStringValue",
                                                        L"6 Win32Helper::RegistryHelper::TryGetDwValue",
                                                        L"11 Win32Helper::RegistryHelper::TryGetBinaryValue"));
}

TEST_F(FileWriter, AFileThatDidNotReachTheDiskIsAFailure)
{
    // The path goes on below a file as if that were a folder, so it cannot be opened.
    EXPECT_EQ(m_Writer.WriteFile((m_File.Path() + std::wstring(L"\\no folder.xml")).c_str()), kErr_CannotOpen);

    // The original runs first, so the file is really flushed or closed and its handle is not
    // leaked. Only the reported result is a failure.
    const auto failAfterwards = [](auto original, std::FILE* file) {
        original(file);
        return EOF;
    };
    {
        const CImportHook hook(IMPORT(fflush), failAfterwards);
        EXPECT_EQ(m_Writer.WriteFile(m_File.Path()), kErr_CannotWrite);
    }
    const CImportHook hook(IMPORT(fclose), failAfterwards);
    EXPECT_EQ(m_Writer.WriteFile(m_File.Path()), kErr_CannotWrite);
}

} // namespace
} // namespace Testing
