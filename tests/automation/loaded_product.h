#pragma once

#include "automation/com/module.h"
#include "automation/controls/control_state.h"
#include "tests/support/com_client.h"

#include <gmock/gmock.h>

namespace Testing
{

using testing::ElementsAre;
using testing::IsEmpty;

// The events for every setting that a profile lists.
inline std::vector<Event> EveryProfileSettingChanged(const GUID& profile)
{
    std::vector<Event> events;
    for (const AudioGraphSettings::SettingTraits& traits : AudioGraphSettings::SettingTraitsTable)
    {
        if (traits.source == kSetS_Profile && traits.state)
        {
            events.push_back({L"ProfileSettingChanged", profile, traits.id});
        }
    }
    return events;
}

// A product's settings, and the managers that a control loads from them. There is no monitor, so whatever is announced
// has reached the client when the call returns, and the managers hear only what the test tells them.
class LoadedProduct : public testing::Test
{
protected:
    ~LoadedProduct() override
    {
        Unload();
        EXPECT_FALSE(Com::Module::IsLocked()) << "An object has outlived its last holder.";
    }

    void SetUp() override { Load(); }

    // Once more, after the test has added to the tree.
    void Load()
    {
        m_State = std::make_unique<AudioGraphSettings::ControlState>();
        ASSERT_EQ(m_State->Open(m_Tree.ProductId()).Get(), S_OK);
    }

    void Unload() { m_State.reset(); }

    AudioGraphSettings::CStreamManager& Streams() const { return *m_State->route->streams; }

    ComPtr<ICVProfile> Profile(const GUID& id) const
    {
        return Get(m_State->profiles, &AudioGraphSettings::CProfileManager::OpenProfile, id);
    }

    ComPtr<ICVApplication> Application(const GUID& id) const
    {
        return Get(m_State->applications, &AudioGraphSettings::CApplicationManager::OpenApplication, id);
    }

    ComPtr<ICVStore> GlobalStore() const { return Get(m_State, &AudioGraphSettings::ControlState::OpenStore); }
    ComPtr<ICVStore> ProfileStore(const GUID& id) const { return Get(Profile(id), &ICVProfile::OpenStore); }
    ComPtr<ICVStore> ApplicationStore(const GUID& id) const { return Get(Application(id), &ICVApplication::OpenStore); }

    const CSettingsTree m_Tree;
    const CRawClient m_Client{m_Tree.Clients()};
    std::unique_ptr<AudioGraphSettings::ControlState> m_State;
};

// Streams 1 and 3 are the player's, under the profile for music. Stream 2 is a game's, under the default profile.
class ThreeStreams : public LoadedProduct
{
protected:
    using Floats = std::vector<std::optional<float>>;

    ThreeStreams()
    {
        m_Tree.AddStream(1, L"player.exe");
        m_Tree.AddStream(2, L"game.exe");
        m_Tree.AddStream(3, L"player.exe");
    }

    Floats InStreams(const std::wstring& name) const
    {
        return {m_Tree.Stream(1).GetFloat(name), m_Tree.Stream(2).GetFloat(name), m_Tree.Stream(3).GetFloat(name)};
    }

    const GUID m_Music = m_Tree.AddProfile(L"Music");
    const GUID m_Player = m_Tree.AddApplication(L"player.exe", m_Music);
    const GUID m_Game = m_Tree.AddApplication(L"game.exe", m_Tree.DefaultProfile());
};

} // namespace Testing
