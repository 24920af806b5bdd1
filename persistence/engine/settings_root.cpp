#include "persistence/engine/settings_root.h"

#include "foundation/registry_helper.h"

using namespace Win32Helper::RegistryHelper;

namespace AudioGraphSettings::Registry
{
namespace
{

constexpr std::size_t kMaxPathLength = 254;

std::wstring MakePath(const std::wstring& productId, const std::wstring& subKey)
{
    const std::wstring product = productId.empty() ? L"" : productId + L'\\';
    return L"Software\\Corvane\\CorvaneFXB\\" + product + L"CorvaneSettings\\" + subKey;
}

EErrorCode GetPath(const char* caller, const std::wstring& productId, const std::wstring& subKey, std::wstring& path)
{
    if (!productId.empty())
    {
        RETURN_IF_ERROR(CheckKeyName(productId));
    }
    path = MakePath(productId, subKey);
    return path.size() <= kMaxPathLength ? kErr_None : Common::Error::Report(caller, kErr_InvalidParameter);
}

} // namespace

EErrorCode OpenSettingsSubKey(const std::wstring& productId, const std::wstring& subKey, CRegistryKey& key)
{
    std::wstring path;
    RETURN_IF_ERROR(GetPath(THIS_FUNCTION, productId, subKey, path));
    return OpenSubKey(HKEY_LOCAL_MACHINE, path.c_str(), key);
}

CRegistryKey OpenSettingsSubKeyQuietly(const std::wstring& productId, const std::wstring& subKey)
{
    const std::wstring path = MakePath(productId, subKey);
    const bool valid = (productId.empty() || IsKeyName(productId)) && path.size() <= kMaxPathLength;
    return valid ? OpenSubKeyQuietly(HKEY_LOCAL_MACHINE, path.c_str()) : CRegistryKey();
}

EErrorCode CreateSettingsSubKey(const std::wstring& productId, const std::wstring& subKey, CRegistryKey& key)
{
    std::wstring path;
    RETURN_IF_ERROR(GetPath(THIS_FUNCTION, productId, subKey, path));
    return CreateSubKey(HKEY_LOCAL_MACHINE, path.c_str(), REG_OPTION_NON_VOLATILE, key);
}

} // namespace AudioGraphSettings::Registry
