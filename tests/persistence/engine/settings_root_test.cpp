/*
 * Checks how a product id and a path below it are turned into an open registry key, against a
 * settings tree that each test builds. The cases cover an empty product id, paths at and just
 * beyond the longest length taken, a product id with a backslash in it, and the agreement of the
 * two ways to open a key.
 */
#include "persistence/engine/settings_root.h"

#include "tests/support/import_hook.h"
#include "tests/support/log_capture.h"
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
    // Fills the whole path up to 254 characters: with a tree path of 60, that is 60 + 1 for the
    // separator + 193. One character more must turn the answer into kErr_InvalidParameter.
    const std::wstring longest(254 - tree.Path().size() - 1, L'k');
    CRegistryKey key;
    EXPECT_EQ(OpenSettingsSubKey(tree.ProductId(), longest, key), kErr_NotFound);
    EXPECT_EQ(CreateSettingsSubKey(tree.ProductId(), longest, key), kErr_None);
    EXPECT_TRUE(tree.Root().HasKey(longest));
    EXPECT_EQ(OpenSettingsSubKey(tree.ProductId(), longest, key), kErr_None);
    EXPECT_EQ(OpenSettingsSubKey(tree.ProductId(), longest + L'k', key), kErr_InvalidParameter);

    // With a key of that name in place, the refusal below has to come from the backslash and not
    // from a missing key.
    tree.Root().Create(L"CorvaneSettings");
    EXPECT_EQ(OpenSettingsSubKey(tree.ProductId() + std::wstring(L"\\CorvaneSettings"), L"", key),
              kErr_InvalidParameter);
}

// Where no link is in the way, the open that refuses links opens, fails and records as the plain one does.
TEST(SettingsRoot, AnOpenThatRefusesLinksIsThePlainOneWhereThereIsNone)
{
    const CSettingsTree tree;
    const std::wstring profile = L"Profiles\\" + GuidText(tree.DefaultProfile());
    // Gives the code, the stored name and the log as one tuple, so that a single comparison covers
    // all three.
    const auto open = [&](auto how, const std::wstring& path) {
        CLogCapture log;
        CRegistryKey key;
        const EErrorCode code = how(tree.ProductId(), path, key);
        return std::tuple(code, CRawKey::Borrow(key.Get()).GetText(L"Name"), log.Take());
    };
    for (const std::wstring& path : {profile, profile + L"\\Missing", std::wstring(L"Missing\\Store")})
    {
        EXPECT_EQ(open(OpenSettingsSubKeyThatIsNoLink, path), open(OpenSettingsSubKey, path)) << path;
    }
    const CImportHook hook(IMPORT(RegOpenKeyExW), Returning(ERROR_ACCESS_DENIED));
    EXPECT_EQ(open(OpenSettingsSubKeyThatIsNoLink, profile), open(OpenSettingsSubKey, profile));
}

} // namespace
} // namespace Testing
