/*
 * Shares the means of sending notifications between the tests of the dispatcher and those of the
 * monitor. One function opens a dispatcher on a product's client list, another sends a fixed
 * series through it, and a table holds the events that a receiver should then see. A replacement
 * for the performance counter lets a test choose the name that a new key tries first.
 */
#pragma once

#include "persistence/engine/settings_root.h"
#include "persistence/notification/notification_dispatcher.h"
#include "tests/support/settings_tree.h"

#include <gtest/gtest.h>

namespace Testing
{

using AudioGraphSettings::Registry::CNotificationDispatcher;

inline CNotificationDispatcher OpenDispatcher(const std::wstring& productId)
{
    CRegistryKey clients;
    // EXPECT and not ASSERT, which needs a function that returns void. A failure is recorded and
    // the dispatcher is still made.
    EXPECT_EQ(AudioGraphSettings::Registry::OpenSettingsSubKey(productId, L"NotificationClients", clients), kErr_None);
    return CNotificationDispatcher(std::move(clients));
}

inline constexpr GUID kSubject = {0xABCDEF01, 0x2345, 0x6789, {0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67, 0x89}};

// What SendOneOfEachKind sends, in its order.
inline const std::vector<Event> kOneOfEachKind = {
    {L"ApplicationAdded", kSubject},
    {L"ApplicationRemoved", kSubject},
    {L"ApplicationChanged", kSubject},
    {L"ApplicationSettingChanged", kSubject, kSet_RenderMute},
    {L"ProfileAdded", kSubject},
    {L"ProfileRemoved", kSubject},
    {L"ProfileChanged", kSubject},
    {L"ProfileSettingChanged", kSubject, kSet_CompressorLevel},
    {L"DeviceSettingChanged", kSubject, kSet_StreamLimiterState},
    {L"GlobalSettingChanged", {}, kSet_RenderState},
    {L"StreamAdded", kSubject, 7},
    {L"StreamRemoved", kSubject, 0xFFFFFFFF},
};

// Has to stay in step with kOneOfEachKind, number for number. The global change has no subject, so
// the table gives it the null GUID.
inline void SendOneOfEachKind(CNotificationDispatcher dispatcher)
{
    dispatcher.ApplicationAdded(kSubject);
    dispatcher.ApplicationRemoved(kSubject);
    dispatcher.ApplicationChanged(kSubject);
    dispatcher.ApplicationSettingChanged(kSubject, kSet_RenderMute);
    dispatcher.ProfileAdded(kSubject);
    dispatcher.ProfileRemoved(kSubject);
    dispatcher.ProfileChanged(kSubject);
    dispatcher.ProfileSettingChanged(kSubject, kSet_CompressorLevel);
    dispatcher.DeviceSettingChanged(kSubject, kSet_StreamLimiterState);
    dispatcher.GlobalSettingChanged(kSet_RenderState);
    dispatcher.StreamAdded(kSubject, 7);
    dispatcher.StreamRemoved(kSubject, 0xFFFFFFFF);
}

// A replacement for QueryPerformanceCounter whose first reading is the one given.
inline auto FirstReading(long long reading)
{
    // The flag is shared, so copies of this function object have one first reading between them.
    // The atomic exchange gives it to a single call even if several threads ask at once.
    return [reading, first = std::make_shared<std::atomic<bool>>(true)](auto original, LARGE_INTEGER* counter) {
        // The real counter is read every time, so later calls get true readings and a retry finds
        // a new name.
        const BOOL result = original(counter);
        counter->QuadPart = first->exchange(false) ? reading : counter->QuadPart;
        return result;
    };
}

} // namespace Testing
