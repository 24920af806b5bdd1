#include "tests/support/planted_link.h"

#include <gtest/gtest.h>

namespace Testing
{
namespace
{

const CRawKey kSoftware = CRawKey::Borrow(HKEY_LOCAL_MACHINE).Open(L"Software");

// Null if the key at the name is none, or a key that has taken the link's place since.
CRawKey OpenLink(const CRawKey& parent, const std::wstring& name)
{
    HKEY link = nullptr;
    if (RegOpenKeyExW(parent.Get(), name.c_str(), REG_OPTION_OPEN_LINK, KEY_ALL_ACCESS, &link) != ERROR_SUCCESS)
    {
        return {};
    }
    CRawKey key = CRawKey::Own(link);
    DWORD type = REG_NONE;
    return RegQueryValueExW(key.Get(), L"SymbolicLinkValue", nullptr, &type, nullptr, nullptr) == ERROR_SUCCESS &&
                   type == REG_LINK
               ? std::move(key)
               : CRawKey();
}

} // namespace

CPlantedLink::CPlantedLink(const CRawKey& parent, const std::wstring& name, ETarget target)
    : m_Shape(target), m_TargetName(L"Target" + GuidText(NewGuid())), m_Target(kSoftware.Create(m_TargetName)),
      m_Parent(parent), m_Name(name)
{
    if (m_Shape == ETarget::Moved)
    {
        EXPECT_EQ(RegCopyTreeW(parent.Open(name).Get(), nullptr, m_Target.Get()), ERROR_SUCCESS);
        parent.DeleteTree(name);
        m_Moved = m_Target.Snapshot();
    }
    else
    {
        m_Target.SetDword(L"Theirs", 1);
    }
    if (m_Shape == ETarget::Tree)
    {
        m_Target.Create(L"Below").SetDword(L"Theirs", 2);
    }

    HKEY link = nullptr;
    EXPECT_EQ(RegCreateKeyExW(parent.Get(), name.c_str(), 0, nullptr, REG_OPTION_VOLATILE | REG_OPTION_CREATE_LINK,
                              KEY_ALL_ACCESS, nullptr, &link, nullptr),
              ERROR_SUCCESS);
    const std::wstring path = L"\\Registry\\Machine\\Software\\" + m_TargetName;
    EXPECT_EQ(RegSetValueExW(link, L"SymbolicLinkValue", 0, REG_LINK, reinterpret_cast<const BYTE*>(path.data()),
                             static_cast<DWORD>(path.size() * sizeof(wchar_t))),
              ERROR_SUCCESS);
    RegCloseKey(link);
}

CPlantedLink::~CPlantedLink()
{
    RemoveLink();
    kSoftware.DeleteTree(m_TargetName);
}

void CPlantedLink::RemoveLink() const
{
    if (const CRawKey link = OpenLink(m_Parent, m_Name))
    {
        EXPECT_EQ(NtDeleteKey(link.Get()), 0);
    }
}

bool CPlantedLink::IsTargetWhole() const
{
    const CRawKey target = kSoftware.Open(m_TargetName);
    if (m_Shape == ETarget::Moved)
    {
        return target && target.Snapshot() == m_Moved;
    }
    return target && target.GetDword(L"Theirs") == 1u &&
           (m_Shape == ETarget::Leaf || target.Open(L"Below").GetDword(L"Theirs") == 2u);
}

bool CPlantedLink::IsLinkThere() const
{
    return static_cast<bool>(OpenLink(m_Parent, m_Name));
}

} // namespace Testing
