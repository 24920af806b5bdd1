/*
 * Checks the registrar, which parses a registration script and then creates or removes the
 * registry keys it names. Each test works under a key with a fresh GUID for its name, which the
 * scripts reach as %ROOT%, and the fixture deletes that key at the end. Register and Unregister
 * take the same script, so the tests run both on it and compare the keys that are left.
 */
#include "automation/server/registrar.h"

#include "tests/support/import_hook.h"
#include "tests/support/raw_key.h"

#include <gmock/gmock.h>

namespace Testing
{
namespace
{

using testing::ElementsAre;

// Runs scripts inside a key of the test's own, below the user's classes.
class Registrar : public testing::Test
{
protected:
    Registrar() { m_Registrar.AddReplacement(L"ROOT", m_Name); }
    ~Registrar() override { m_Classes.DeleteTree(m_Name); }

    // NoRemove keeps the test's own key when a script is unregistered, so m_Root stays usable
    // afterwards.
    static std::wstring Script(const std::wstring& entries) { return L"HKCR { NoRemove %ROOT% { " + entries + L" } }"; }

    const std::wstring m_Name = GuidText(NewGuid());
    const CRawKey m_Classes = CRawKey::Borrow(HKEY_CURRENT_USER).Create(L"Software\\Classes");
    const CRawKey m_Root = m_Classes.Create(m_Name);
    Com::CRegistrar m_Registrar{/*perUser=*/true};
};

TEST_F(Registrar, WritesKeysAndValuesAndTakesVariablesLiterally)
{
    // Full of characters that mean something in a script. They must arrive unchanged, so an
    // inserted text is not scanned again, not even for %ROOT%.
    const std::wstring awkward = L"it's 100% } %ROOT% \u00e9\u65e5";
    m_Registrar.AddReplacement(L"Awkward", awkward);
    m_Registrar.AddReplacement(L"Empty", L"");

    // The variables are written in another case than they were added in, and {D} without spaces is
    // a key's name, not a block.
    ASSERT_EQ(m_Registrar.Register(Script(L"A = s '<%AWKWARD%|%empty%>'\r\n{\tval 'B c' = s '' {D} }")), S_OK);

    const CRawKey key = m_Root.Open(L"A");
    EXPECT_EQ(key.GetText(L""), L"<" + awkward + L"|>");
    EXPECT_EQ(key.GetText(L"B c"), L"");
    EXPECT_THAT(key.SubKeys(), ElementsAre(L"{D}"));
}

TEST_F(Registrar, RemovesWhatOthersAddedOnlyUnderForceRemove)
{
    const std::wstring script = Script(L"ForceRemove Forced NoRemove Kept Plain { Inner } Shared { Inner }");
    m_Root.Create(L"Forced\\Foreign");
    m_Root.Create(L"Shared\\Foreign");

    ASSERT_EQ(m_Registrar.Register(script), S_OK);
    EXPECT_THAT(m_Root.Open(L"Forced").SubKeys(), ElementsAre());
    EXPECT_THAT(m_Root.Open(L"Shared").SubKeys(), ElementsAre(L"Foreign", L"Inner"));

    m_Root.Create(L"Forced\\Foreign");
    EXPECT_EQ(m_Registrar.Unregister(script), S_OK);
    // Forced went with its foreign key and Plain went once Inner was gone. Kept is marked
    // NoRemove, and Shared still holds a key that the script does not name.
    EXPECT_THAT(m_Root.SubKeys(), ElementsAre(L"Kept", L"Shared"));
    EXPECT_THAT(m_Root.Open(L"Shared").SubKeys(), ElementsAre(L"Foreign"));
    // Keys that are already gone are no failure.
    EXPECT_EQ(m_Registrar.Unregister(script), S_OK);
}

TEST_F(Registrar, ChangesNothingForAScriptThatDoesNotParse)
{
    m_Registrar.AddReplacement(L"Empty", L"");
    m_Root.Create(L"Old\\Inner");
    const RawValues before = m_Root.Snapshot();

    std::vector<std::wstring> scripts = {L"", L"HKLM { }", Script(L"A") + L" B"};
    for (const wchar_t* entry : {L"A {", L"A = d '1'", L"A = s 'open", L"A = s '", L"A = s '%Unknown%'",
                                 L"A = s '%Empty'", L"val A", L"ForceRemove %Empty%"})
    {
        // Each bad entry follows a valid ForceRemove, so a registrar that acted while still
        // parsing would already have deleted Old with its inner key.
        scripts.push_back(Script(std::wstring(L"ForceRemove Old ") + entry));
    }
    for (const std::wstring& script : scripts)
    {
        EXPECT_EQ(m_Registrar.Register(script), E_INVALIDARG) << script;
        EXPECT_EQ(m_Registrar.Unregister(script), E_INVALIDARG) << script;
    }
    EXPECT_EQ(m_Root.Snapshot(), before);
}

TEST_F(Registrar, StopsAtTheFirstRefusalAndReturnsIt)
{
    const std::wstring script = Script(L"ForceRemove A = s 'a' B");
    const auto expectRefusal = [&](auto import, auto run) {
        const CImportHook hook(import, Returning(ERROR_ACCESS_DENIED));
        EXPECT_EQ((m_Registrar.*run)(script), E_ACCESSDENIED) << import.name;
    };

    expectRefusal(IMPORT(RegDeleteTreeW), &Com::CRegistrar::Register);
    expectRefusal(IMPORT(RegCreateKeyExW), &Com::CRegistrar::Register);
    expectRefusal(IMPORT(RegSetValueExW), &Com::CRegistrar::Register);
    // B comes after A in the script, so it shows whether a run went on past the refusal.
    EXPECT_FALSE(m_Root.HasKey(L"B"));

    // Registers without a hook, so that the refused removals below have something to remove.
    ASSERT_EQ(m_Registrar.Register(script), S_OK);
    expectRefusal(IMPORT(RegOpenKeyExW), &Com::CRegistrar::Unregister);
    expectRefusal(IMPORT(RegDeleteTreeW), &Com::CRegistrar::Unregister);
    EXPECT_TRUE(m_Root.HasKey(L"B"));
}

} // namespace
} // namespace Testing
