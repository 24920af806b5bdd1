/*
 * Builds a known settings tree, and undoes whatever a test has changed in it since. The
 * constructor's last act is a snapshot; Restore compares the present tree with it through
 * Differences, splits each path with SplitPath, and deletes what is new or writes back what was
 * lost or altered.
 */
#include "tests/stress/furnished_tree.h"

#include <set>

namespace Testing
{

CFurnishedTree::CFurnishedTree()
{
    const auto addApplication = [this](const wchar_t* exeName, const GUID& id, const GUID& profile, DWORD number) {
        AddApplication(exeName, profile, id);
        Application(exeName).Open(L"Store").SetFloat(L"kSet_RenderVolumeSupportDB", -6);
        ProfileStore(profile).SetFloat(L"kSet_CompressorLevel", 0.5f);
        ProfileStore(profile).SetDword(L"kSet_CompressorState", 1);
        // Unlike the 0.5 in Store, so that the two stores can be told apart.
        Profile(profile).Open(L"ResetStore").SetFloat(L"kSet_CompressorLevel", 0.25f);

        const CRawKey stream = AddStream(number, exeName);
        stream.SetFloat(L"kSet_VUMeterLevelFrontLeft", -20);
        stream.SetBytes(L"ModifiedRender", Bytes(36));
        stream.SetBytes(L"ModifiedRenderExtended", Bytes(64));
    };
    addApplication(L"player.exe", kPlayer, AddProfile(L"Music", kMusic), 1);
    addApplication(L"game.exe", kGame, AddProfile(L"Movies", kMovies), 2);
    Key(L"Applications").SetDword(L"UseGlobalProfile", 0);
    Key(L"Applications").SetGuid(L"GlobalProfileId", kMovies);

    AddEqPreset(L"Rock", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    AddEqPreset(L"Voice", {10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, true);

    Key(L"GlobalControl").SetDword(L"CanBeReset", 1);
    Key(L"GlobalControl").Create(L"ResetStore").SetDword(L"kSet_CompressorBandNbr", 2);
    GlobalStore().SetDword(L"kSet_CompressorBandNbr", 4);
    StoreString(GlobalStore(), L"kSet_RenderManualDeviceId", L"Speakers");

    m_Original = Root().Snapshot();
}

RawValues CFurnishedTree::Restore() const
{
    const CRawKey root = Root();
    const RawValues found = root.Snapshot();
    const std::vector<std::wstring> paths = Differences(m_Original, found);

    // Backwards, so that a key's content goes before the key.
    for (auto path = paths.rbegin(); path != paths.rend(); ++path)
    {
        const auto [key, name] = SplitPath(*path);
        if (!m_Original.contains(*path))
        {
            name.empty() ? root.DeleteTree(key) : root.Open(key).DeleteValue(name);
        }
        else if (const CRawKey made = root.Create(key); !name.empty())
        {
            // Going backwards, a lost value comes before the key that held it, so Create has to
            // make the key again for the value.
            made.Set(name, m_Original.at(*path));
        }
    }
    return found;
}

std::vector<std::wstring> Differences(const RawValues& first, const RawValues& second)
{
    std::set<std::wstring> paths;
    // The first pass finds what was removed or altered, the second what was added. Altered paths
    // turn up in both; the set keeps one of each and sorts them, which Restore relies on.
    for (const auto& [these, others] : {std::tie(first, second), std::tie(second, first)})
    {
        for (const auto& [path, value] : these)
        {
            if (const auto other = others.find(path); other == others.end() || other->second != value)
            {
                paths.insert(path);
            }
        }
    }
    return {paths.begin(), paths.end()};
}

std::pair<std::wstring, std::wstring> SplitPath(const std::wstring& path)
{
    // "Profiles\X\Name" gives "Profiles\X" and "Name"; "Profiles\X\" gives the same key and an
    // empty name. A path needs at least one backslash.
    const std::size_t separator = path.rfind(L'\\');
    return {path.substr(0, separator), path.substr(separator + 1)};
}

} // namespace Testing
