#pragma once

#include "tests/support/guid_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

namespace Testing
{

// A path that no other test has. Whatever file comes to lie there is deleted with this object.
class CTemporaryFile
{
public:
    CTemporaryFile() = default;
    explicit CTemporaryFile(std::string_view content) { Write(content); }
    ~CTemporaryFile() { DeleteFileW(Path()); }
    CTemporaryFile(const CTemporaryFile&) = delete;
    CTemporaryFile& operator=(const CTemporaryFile&) = delete;

    const wchar_t* Path() const { return m_Path.c_str(); }
    bool Exists() const { return std::filesystem::exists(m_Path); }

    void Write(std::string_view content) const
    {
        // In place: some file systems wait for the disk when a file is emptied and written again.
        const HANDLE file = CreateFileW(Path(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
        DWORD written = 0;
        EXPECT_TRUE(WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) &&
                    SetEndOfFile(file));
        CloseHandle(file);
    }

    std::string Read() const { return (std::ostringstream() << std::ifstream(m_Path, std::ios::binary).rdbuf()).str(); }

private:
    // Not in ASCII, as the names of many users are not.
    const std::filesystem::path m_Path = std::filesystem::temp_directory_path() / (GuidText(NewGuid()) + L"\u00e9.xml");
};

} // namespace Testing
