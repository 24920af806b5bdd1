// The DLL as Windows and an installer see it.

#include "tests/support/child_process.h"
#include "tests/support/com_client.h"
#include "tests/support/import_hook.h"
#include "tests/support/module_image.h"

#include <gmock/gmock.h>

#include <filesystem>

namespace Testing
{
namespace
{

using testing::AnyOf;
using testing::Each;
using testing::ElementsAre;
using testing::StrCaseEq;

constexpr wchar_t kControlKey[] = L"CLSID\\{f9d104ec-b836-489f-9c77-42d7bd2efb63}";
constexpr wchar_t kSimpleControlKey[] = L"CLSID\\{9d0008bf-851b-412f-93be-b168f456d7b1}";
constexpr wchar_t kLibraryId[] = L"{01d1c0cb-d1ac-47e5-929f-f7712a0c9aed}";

TEST(ServerImage, ExportsTheFiveEntryPointsAndImportsOnlySystemLibraries)
{
    const HMODULE module = ServerModule();
    const auto* exports = ImageDirectory<IMAGE_EXPORT_DIRECTORY>(module, IMAGE_DIRECTORY_ENTRY_EXPORT);
    std::vector<std::string> names;
    for (const DWORD name : std::span(InImage<DWORD>(module, exports->AddressOfNames), exports->NumberOfNames))
    {
        names.emplace_back(InImage<char>(module, name));
    }
    EXPECT_EQ(exports->NumberOfFunctions, 5u);
    EXPECT_THAT(names, ElementsAre("DllCanUnloadNow", "DllGetClassObject", "DllInstall", "DllRegisterServer",
                                   "DllUnregisterServer"));

    names.clear();
    for (const auto* library = ImageDirectory<IMAGE_IMPORT_DESCRIPTOR>(module, IMAGE_DIRECTORY_ENTRY_IMPORT);
         library->Name != 0; ++library)
    {
        names.emplace_back(InImage<char>(module, library->Name));
    }
    EXPECT_THAT(names, Each(AnyOf(StrCaseEq("advapi32.dll"), StrCaseEq("kernel32.dll"), StrCaseEq("msvcrt.dll"),
                                  StrCaseEq("ntdll.dll"), StrCaseEq("ole32.dll"), StrCaseEq("oleaut32.dll"),
                                  StrCaseEq("rpcrt4.dll"), StrCaseEq("user32.dll"))));
}

TEST(ServerImage, HoldsItsFourResources)
{
    const auto resource = [module = ServerModule()](const wchar_t* type, WORD id) {
        const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), type);
        return found ? std::string(static_cast<char*>(LockResource(LoadResource(module, found))),
                                   SizeofResource(module, found))
                     : std::string();
    };

    // Its bytes are fixed: CR LF at each line end, and tabs for the nesting.
    const std::string script = resource(L"REGISTRY", 108);
    EXPECT_THAT(script, testing::StartsWith("HKCR\r\n{\r\n\tNoRemove CLSID\r\n\t{\r\n"));
    EXPECT_THAT(script, testing::EndsWith("\t\t}\r\n\t}\r\n}\r\n"));
    EXPECT_EQ(script.size(), 517u);
    EXPECT_EQ(std::ranges::count(script, '\n'), std::ranges::count(script, '\r'));
    EXPECT_THAT(resource(L"TYPELIB", 1), testing::StartsWith("MSFT"));
    EXPECT_NE(resource(RT_STRING, 7), "");
    EXPECT_NE(resource(RT_VERSION, 1), "");
}

TEST(ClassFactory, IsGivenOnlyForTheTwoClassesAndItsOwnInterfaces)
{
    const auto getClassObject = ServerExport<decltype(DllGetClassObject)>("DllGetClassObject");
    const auto ask = [&](REFCLSID classId, REFIID iid, HRESULT expected) {
        void* object = &object;
        EXPECT_EQ(getClassObject(classId, iid, &object), expected);
        return object;
    };

    void* const factory = ask(__uuidof(CVControl), IID_IClassFactory, S_OK);
    EXPECT_EQ(ask(__uuidof(CVControl), IID_IUnknown, S_OK), factory);
    EXPECT_NE(ask(__uuidof(CVSimpleControl), IID_IClassFactory, S_OK), factory);
    EXPECT_EQ(ask(__uuidof(CVControl), IID_IDispatch, E_NOINTERFACE), nullptr);
    EXPECT_EQ(ask(__uuidof(ICVControl), IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE), nullptr);
    EXPECT_EQ(getClassObject(__uuidof(CVControl), IID_IClassFactory, nullptr), E_POINTER);
}

TEST(ClassFactory, LocksTheServerAndKeepsNothingOfARefusedObject)
{
    const CApartment apartment;
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(
        CoGetClassObject(__uuidof(CVControl), CLSCTX_INPROC_SERVER, nullptr, IID_PPV_ARGS(factory.GetAddressOf())),
        S_OK);
    const auto expectRefusal = [&](IUnknown* outer, REFIID iid, HRESULT expected) {
        void* object = &object;
        EXPECT_EQ(factory->CreateInstance(outer, iid, &object), expected);
        EXPECT_EQ(object, nullptr);
    };

    expectRefusal(nullptr, __uuidof(ICVSimpleControl), E_NOINTERFACE);
    expectRefusal(factory.Get(), __uuidof(ICVControl), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, nullptr), E_POINTER);
    EXPECT_EQ(CanUnloadServer(), S_OK);

    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(CanUnloadServer(), S_FALSE);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(CanUnloadServer(), S_OK);
}

// Starts with nothing registered, and ends with the normal registration. The tests register a copy of the DLL, which
// lies in a folder with an awkward name and does not remember an earlier test's DllInstall.
class RegistrationAlone : public testing::Test
{
protected:
    void SetUp() override
    {
        std::filesystem::create_directory(m_Folder);
        ASSERT_TRUE(CopyFileW(SERVER_DLL_PATH, m_Path.c_str(), TRUE));
        m_Module = LoadLibraryW(m_Path.c_str());
        ASSERT_NE(m_Module, nullptr);
        ASSERT_NE(m_Module, ServerModule());
        DeleteRegistrations();
    }

    void TearDown() override
    {
        DeleteRegistrations();
        EXPECT_EQ(ServerExport("DllRegisterServer")(), S_OK);
        FreeLibrary(m_Module);
        EXPECT_TRUE(DeleteFileW(m_Path.c_str()) && RemoveDirectoryW(m_Folder.c_str()));
    }

    template <class... Arguments>
    HRESULT Call(const char* name, Arguments... arguments) const
    {
        return ServerExport<HRESULT(Arguments...)>(name, m_Module)(arguments...);
    }

    HRESULT Install(BOOL install, const wchar_t* commandLine) const { return Call("DllInstall", install, commandLine); }

    void ExpectClassesIn(const CRawKey& classes) const
    {
        const auto text = [](const std::wstring& value) { return RawValue{REG_SZ, BytesOf(value + L'\0')}; };
        for (const auto& [key, name] :
             {std::pair(kControlKey, L"CVControl Class"), std::pair(kSimpleControlKey, L"CVSimpleControl Class")})
        {
            const CRawKey stored = classes.Open(key);
            ASSERT_TRUE(stored) << key;
            EXPECT_EQ(stored.Values(), (RawValues{{L"", text(name)}}));
            const std::map<std::wstring, RawValues> expected = {
                {L"InprocServer32", {{L"", text(m_Path)}, {L"ThreadingModel", text(L"Both")}}},
                {L"Programmable", {}},
                {L"TypeLib", {{L"", text(kLibraryId)}}},
                {L"Version", {{L"", text(L"1.0")}}},
            };
            std::map<std::wstring, RawValues> found;
            for (const std::wstring& subKey : stored.SubKeys())
            {
                found[subKey] = stored.Open(subKey).Values();
            }
            EXPECT_EQ(found, expected);
        }
    }

    static bool HasAClass(const CRawKey& classes)
    {
        return classes.HasKey(kControlKey) || classes.HasKey(kSimpleControlKey);
    }

    std::optional<std::wstring> RegisteredTypeLibrary() const
    {
        const CRawKey key = m_Machine.Open(m_LibraryKey + L"\\4.fa00\\409\\win64");
        return key ? key.GetText(L"") : std::nullopt;
    }

    const CRawKey m_Machine = CRawKey::Borrow(HKEY_LOCAL_MACHINE).Open(L"Software\\Classes");
    const CRawKey m_User = CRawKey::Borrow(HKEY_CURRENT_USER).Create(L"Software\\Classes");
    const std::wstring m_LibraryKey = std::wstring(L"TypeLib\\") + kLibraryId;
    const std::filesystem::path m_Folder =
        std::filesystem::temp_directory_path() / (L"Zo\u00eb's 100% %MODULE% \u97f3 " + GuidText(NewGuid()));
    const std::wstring m_Path = m_Folder / L"Copy.dll";
    HMODULE m_Module = nullptr;

private:
    void DeleteRegistrations() const
    {
        for (const CRawKey& classes : {m_Machine, m_User})
        {
            classes.DeleteTree(kControlKey);
            classes.DeleteTree(kSimpleControlKey);
            classes.DeleteTree(m_LibraryKey);
        }
    }
};

TEST_F(RegistrationAlone, WritesExactlyItsKeysForTheMachineAndRemovesThemAgain)
{
    const std::vector<std::wstring> otherClasses = m_Machine.Open(L"CLSID").SubKeys();
    m_Machine.Create(kControlKey).Create(L"Stale");

    ASSERT_EQ(Call("DllRegisterServer"), S_OK);
    ExpectClassesIn(m_Machine);
    EXPECT_EQ(RegisteredTypeLibrary(), m_Path);
    EXPECT_FALSE(HasAClass(m_User));

    m_Machine.Create(kSimpleControlKey).Create(L"Foreign\\Deep");
    EXPECT_EQ(Call("DllUnregisterServer"), S_OK);
    EXPECT_EQ(m_Machine.Open(L"CLSID").SubKeys(), otherClasses);
    EXPECT_EQ(RegisteredTypeLibrary(), std::nullopt);
}

PROCESS_ROLE(ClientOfTheCopy)
{
    const CApartment apartment;
    const ComPtr<ICVControl> control = CreateControl(CSettingsRoot(arguments[1]));
    ASSERT_TRUE(control);
    EXPECT_NE(GetModuleHandleW(arguments[0].c_str()), nullptr);
    EXPECT_EQ(Get(control, &ICVControl::GetProfileCount), 1);

    ComPtr<ITypeInfo> type;
    EXPECT_EQ(control->GetTypeInfo(0, 0, type.GetAddressOf()), S_OK);
}

TEST_F(RegistrationAlone, LetsAClientCreateAControlFromAFolderWithAnAwkwardName)
{
    const CSettingsTree tree;
    ASSERT_EQ(Call("DllRegisterServer"), S_OK);
    EXPECT_EQ(CChildProcess(ClientOfTheCopy, {m_Path, tree.ProductId()}).Wait(), 0u);
}

TEST_F(RegistrationAlone, InstallsForTheMachineUnlessTheCommandLineIsJustUser)
{
    for (const wchar_t* commandLine : {static_cast<const wchar_t*>(nullptr), L"", L"use", L"users", L" user"})
    {
        SCOPED_TRACE(testing::PrintToString(commandLine));
        EXPECT_EQ(Install(TRUE, commandLine), S_OK);
        ExpectClassesIn(m_Machine);
        EXPECT_EQ(Install(FALSE, commandLine), S_OK);
        EXPECT_FALSE(HasAClass(m_Machine));
    }
}

// Wine's functions for one user work on the machine's keys, so stand-ins tell that they are the ones called.
TEST_F(RegistrationAlone, InstallsForTheUserAndStaysWithTheUser)
{
    static std::vector<std::wstring> calls;
    const decltype(&RegisterTypeLib) registerForUser = [](ITypeLib*, auto path, auto helpFolder) {
        EXPECT_EQ(helpFolder, nullptr);
        calls.push_back(path);
        return S_OK;
    };
    const decltype(&UnRegisterTypeLib) unregisterForUser = [](REFGUID id, WORD major, WORD minor, LCID locale,
                                                              SYSKIND system) {
        EXPECT_EQ(std::tuple(major, minor, locale, system), std::tuple(4, 64000, 0x409u, SYS_WIN64));
        calls.push_back(GuidText(id));
        return S_FALSE;
    };
    const std::map<std::string, void*> standIns = {
        {"RegisterTypeLibForUser", reinterpret_cast<void*>(registerForUser)},
        {"UnRegisterTypeLibForUser", reinterpret_cast<void*>(unregisterForUser)}};
    const CImportHook hook(m_Module, IMPORT(GetProcAddress), [&](auto original, HMODULE module, const char* name) {
        const FARPROC found = original(module, name);
        return found && standIns.contains(name) ? reinterpret_cast<FARPROC>(standIns.at(name)) : found;
    });

    EXPECT_EQ(Install(TRUE, L"uSER"), S_OK);
    ExpectClassesIn(m_User);
    EXPECT_FALSE(HasAClass(m_Machine));
    EXPECT_EQ(RegisteredTypeLibrary(), std::nullopt);

    m_Machine.Create(kControlKey);
    EXPECT_EQ(Install(FALSE, L"machine"), S_OK);
    EXPECT_FALSE(HasAClass(m_User));
    EXPECT_TRUE(m_User.HasKey(L"CLSID"));
    EXPECT_TRUE(m_Machine.HasKey(kControlKey));

    EXPECT_EQ(Call("DllRegisterServer"), S_OK);
    ExpectClassesIn(m_User);
    EXPECT_THAT(std::exchange(calls, {}), ElementsAre(m_Path, StrCaseEq(std::wstring(kLibraryId)), m_Path));
}

TEST_F(RegistrationAlone, FallsBackOnTheMachinesTypeLibraryFunctions)
{
    const CImportHook hook(m_Module, IMPORT(GetProcAddress), Returning(nullptr, ERROR_PROC_NOT_FOUND));

    EXPECT_EQ(Install(TRUE, L"user"), S_OK);
    EXPECT_EQ(RegisteredTypeLibrary(), m_Path);
    EXPECT_EQ(Install(FALSE, L"user"), S_OK);
    EXPECT_EQ(RegisteredTypeLibrary(), std::nullopt);
}

TEST_F(RegistrationAlone, ReturnsTheFirstFailureAndUndoesOnlyAnInstall)
{
    {
        const CImportHook hook(m_Module, IMPORT(RegSetValueExW), Returning(ERROR_ACCESS_DENIED));
        EXPECT_EQ(Call("DllRegisterServer"), E_ACCESSDENIED);
        EXPECT_EQ(RegisteredTypeLibrary(), std::nullopt);
    }
    const CImportHook registration(m_Module, IMPORT(RegisterTypeLib), Returning(TYPE_E_REGISTRYACCESS));
    const CImportHook removal(m_Module, IMPORT(UnRegisterTypeLib), Returning(TYPE_E_IOERROR));

    EXPECT_EQ(Call("DllRegisterServer"), TYPE_E_REGISTRYACCESS);
    ExpectClassesIn(m_Machine);
    EXPECT_EQ(Install(TRUE, nullptr), TYPE_E_REGISTRYACCESS);
    EXPECT_FALSE(HasAClass(m_Machine));
    EXPECT_EQ(Install(FALSE, nullptr), TYPE_E_IOERROR);
}

TEST_F(RegistrationAlone, WorksUnderTheSystemLocaleAndRestoresTheThreads)
{
    constexpr LCID kTurkish = 0x41F;
    const LCID normal = GetThreadLocale();
    ASSERT_TRUE(SetThreadLocale(kTurkish));
    std::vector<LCID> locales;
    const CImportHook hook(m_Module, IMPORT(LoadTypeLibEx), [&](auto original, auto... arguments) {
        locales.push_back(GetThreadLocale());
        return locales.size() < 3 ? original(arguments...) : TYPE_E_CANTLOADLIBRARY;
    });

    for (const auto& [name, result] : {std::pair("DllRegisterServer", S_OK), std::pair("DllUnregisterServer", S_OK),
                                       std::pair("DllRegisterServer", TYPE_E_CANTLOADLIBRARY)})
    {
        EXPECT_EQ(Call(name), result);
        EXPECT_EQ(GetThreadLocale(), kTurkish) << name;
    }
    EXPECT_THAT(locales, Each(GetSystemDefaultLCID()));
    SetThreadLocale(normal);
}

} // namespace
} // namespace Testing
