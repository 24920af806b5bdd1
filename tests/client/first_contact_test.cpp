#include "tests/support/recording_clients.h"

namespace Testing
{
namespace
{

TEST(FirstContact, AChangeThroughOneControlIsStoredAndReachesTheClientOfAnother)
{
    const CApartment apartment;
    const CSettingsTree tree;
    CClient client;
    const ComPtr<ICVControl> listener = CreateControl(tree);
    Register(listener, client);

    const ComPtr<ICVControl> writer = CreateControl(tree);
    const ComPtr<ICVProfile> profile = Get(writer, &ICVControl::OpenDefaultProfile);
    ASSERT_EQ(OpenSetting(profile, kSet_EQ1kHzGainDB)->SetFloatSetting(3.5f), S_OK);

    EXPECT_EQ(tree.ProfileStore(IdOf(profile)).GetFloat(L"kSet_EQ1kHzGainDB"), 3.5f);
    ASSERT_TRUE(tree.WaitUntilDelivered());
    EXPECT_EQ(client.Take(),
              std::vector<Event>({{L"ProfileSettingChanged", tree.DefaultProfile(), kSet_EQ1kHzGainDB}}));
    EXPECT_EQ(CanUnloadServer(), S_FALSE);
}

} // namespace
} // namespace Testing
