#include "persistence/engine/settings_root.h"

#include "tests/support/settings_tree.h"

#include <gmock/gmock.h>

using namespace AudioGraphSettings::Registry;

namespace Testing
{
namespace
{

TEST(SettingsRootAlone, AnEmptyProductIdAddsNoLevel)
{
    const CSettingsTree tree(L"");
    CRegistryKey profiles;
    ASSERT_EQ(OpenSettingsSubKey(L"", L"Profiles", profiles), kErr_None);
    EXPECT_EQ(CRawKey::Borrow(profiles.Get()).GetGuid(L"DefaultProfileID"), tree.DefaultProfile());
}

TEST(SettingsRoot, RefusesAPathThatWouldLeadElsewhere)
{
    const CSettingsTree tree;
    const std::wstring longest(254 - tree.Path().size() - 1, L'k');
    CRegistryKey key;
    EXPECT_EQ(OpenSettingsSubKey(tree.ProductId(), longest, key), kErr_NotFound);
    EXPECT_EQ(CreateSettingsSubKey(tree.ProductId(), longest, key), kErr_None);
    EXPECT_TRUE(tree.Root().HasKey(longest));
    EXPECT_EQ(OpenSettingsSubKey(tree.ProductId(), longest, key), kErr_None);
    EXPECT_EQ(OpenSettingsSubKey(tree.ProductId(), longest + L'k', key), kErr_InvalidParameter);

    tree.Root().Create(L"CorvaneSettings");
    EXPECT_EQ(OpenSettingsSubKey(tree.ProductId() + std::wstring(L"\\CorvaneSettings"), L"", key),
              kErr_InvalidParameter);
}

} // namespace
} // namespace Testing
