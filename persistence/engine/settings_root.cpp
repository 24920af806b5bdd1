#include "persistence/engine/settings_root.h"

#include "foundation/registry_helper.h"

#include <algorithm>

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

EErrorCode OpenSettingsSubKeyThatIsNoLink(const std::wstring& productId, const std::wstring& subKey, CRegistryKey& key)
{
    std::wstring path;
    RETURN_IF_ERROR(GetPath(THIS_FUNCTION, productId, subKey, path));
    CRegistryKey reached;
    RETURN_IF_ERROR(
        OpenSubKeyOnPath(HKEY_LOCAL_MACHINE, MakePath(productId, {}).c_str(), ELinks::Follow, path.c_str(), reached));
    for (std::size_t start = 0; start < subKey.size();)
    {
        const std::size_t end = std::min(subKey.find(L'\\', start), subKey.size());
        const std::wstring name = subKey.substr(start, end - start);
        RETURN_IF_ERROR(CheckKeyName(name));
        CRegistryKey below;
        RETURN_IF_ERROR(OpenSubKeyOnPath(reached.Get(), name.c_str(), ELinks::Refuse, path.c_str(), below));
        reached = std::move(below);
        start = end + 1;
    }
    key = std::move(reached);
    return kErr_None;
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
