#pragma once

#include "tests/support/settings_tree.h"

namespace Testing
{

inline constexpr GUID kMusic = {1, 0, 0, {0xA}};
inline constexpr GUID kMovies = {2, 0, 0, {0xA}};
inline constexpr GUID kPlayer = {1, 0, 0, {0xB}};
inline constexpr GUID kGame = {2, 0, 0, {0xB}};

// A tree with something of every sort in it. "player.exe" has the profile "Music" and the stream 1; "game.exe" has
// "Movies" and the stream 2. The presets are "Rock", and "Voice" for capture.
class CFurnishedTree : public CSettingsTree
{
public:
    CFurnishedTree();

    // The snapshot of the tree as it was made.
    const RawValues& Original() const { return m_Original; }

    // Undoes every change, and returns the snapshot from before that.
    RawValues Restore() const;

private:
    RawValues m_Original;
};

// The paths at which two snapshots differ.
std::vector<std::wstring> Differences(const RawValues& first, const RawValues& second);

// The key and the name in a snapshot's path. The name is empty for the key itself.
std::pair<std::wstring, std::wstring> SplitPath(const std::wstring& path);

} // namespace Testing
