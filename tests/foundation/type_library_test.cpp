// Clients are compiled against the type library, so what these tests hold fast may only ever be added to.

#include <initguid.h> // Makes the public header define the identifier of the library.

#include "foundation/settings_traits.h"
#include "tests/support/guid_text.h"

#include <gmock/gmock.h>
#include <wrl/client.h>

namespace Testing
{
namespace
{

using Microsoft::WRL::ComPtr;

// The name and the help string of a library, a type or a member.
template <class Owner>
std::pair<std::wstring, std::wstring> Documentation(const ComPtr<Owner>& owner, MEMBERID id = MEMBERID_NIL)
{
    BSTR name = nullptr;
    BSTR help = nullptr;
    EXPECT_EQ(owner->GetDocumentation(id, &name, &help, nullptr, nullptr), S_OK);
    const std::pair<std::wstring, std::wstring> texts(name ? name : L"", help ? help : L"");
    SysFreeString(name);
    SysFreeString(help);
    return texts;
}

// Without the members that point into the original.
TYPEATTR AttributesOf(const ComPtr<ITypeInfo>& type)
{
    TYPEATTR* attributes = nullptr;
    EXPECT_EQ(type->GetTypeAttr(&attributes), S_OK);
    const TYPEATTR copy = *attributes;
    type->ReleaseTypeAttr(attributes);
    return copy;
}

// The base of an interface or the interface of a class. Index -1 is the table side of a dual interface.
ComPtr<ITypeInfo> Implemented(const ComPtr<ITypeInfo>& type, int index = 0)
{
    HREFTYPE reference = 0;
    ComPtr<ITypeInfo> implemented;
    EXPECT_EQ(type->GetRefTypeOfImplType(index, &reference), S_OK);
    EXPECT_EQ(type->GetRefTypeInfo(reference, &implemented), S_OK);
    return implemented;
}

// The fields of a record, or the enumerators, which must count up from 0. A space follows each name.
std::wstring VariablesOf(const ComPtr<ITypeInfo>& type)
{
    std::wstring names;
    for (int index = 0; index < AttributesOf(type).cVars; ++index)
    {
        VARDESC* variable = nullptr;
        EXPECT_EQ(type->GetVarDesc(index, &variable), S_OK);
        names += Documentation(type, variable->memid).first + L' ';
        EXPECT_TRUE(variable->varkind != VAR_CONST || variable->lpvarValue->lVal == index) << names;
        type->ReleaseVarDesc(variable);
    }
    return names;
}

// The methods of an interface, whose identifiers and table entries must count up from the first.
std::wstring MethodsOf(const ComPtr<ITypeInfo>& type, MEMBERID firstId, int firstEntry)
{
    std::wstring names;
    for (int index = 0; index < AttributesOf(type).cFuncs; ++index)
    {
        FUNCDESC* method = nullptr;
        EXPECT_EQ(type->GetFuncDesc(index, &method), S_OK);
        names += Documentation(type, method->memid).first + L' ';
        EXPECT_EQ(method->memid, firstId + index) << names;
        EXPECT_EQ(method->oVft / sizeof(void*), firstEntry + index) << names;
        type->ReleaseFuncDesc(method);
    }
    return names;
}

class TypeLibrary : public testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(LoadTypeLibEx(SERVER_DLL_PATH, REGKIND_NONE, &m_Library), S_OK); }

    ComPtr<ITypeInfo> At(UINT index) const
    {
        ComPtr<ITypeInfo> type;
        EXPECT_EQ(m_Library->GetTypeInfo(index, &type), S_OK);
        return type;
    }

    // Throws if there is none, which fails the test.
    ComPtr<ITypeInfo> Named(const std::wstring& name) const
    {
        for (UINT index = 0; index < m_Library->GetTypeInfoCount(); ++index)
        {
            if (Documentation(At(index)).first == name)
            {
                return At(index);
            }
        }
        throw std::out_of_range("no such type");
    }

    ComPtr<ITypeLib> m_Library;
};

TEST_F(TypeLibrary, HoldsItsTypesInOrder)
{
    TLIBATTR* library = nullptr;
    ASSERT_EQ(m_Library->GetLibAttr(&library), S_OK);
    EXPECT_THAT(*library, testing::FieldsAre(LIBID_CorvaneFXBSettingsControl, 0x409, SYS_WIN64, 4, 64000, testing::_));
    m_Library->ReleaseTLibAttr(library);
    EXPECT_EQ(Documentation(m_Library).first, L"CorvaneFXBSettingsControl");

    std::wstring names;
    for (UINT index = 0; index < m_Library->GetTypeInfoCount(); ++index)
    {
        names += Documentation(At(index)).first + L' ';
    }
    EXPECT_EQ(names, L"CVControl ICVControl ICVApplication ICVProfile ICVStore ICVSetting EAudioGraphSetting "
                     L"EAudioGraphSettingType EAudioGraphSettingClass EAudioGraphSettingDevice "
                     L"EAudioGraphSettingSource FltArray FltCoupleArray FltCouple BShortStringArray ByteSafeArray "
                     L"EAudioGraphFormFactorOverride ICVNotificationClient CVSimpleControl ICVSimpleControl "
                     L"ICVSimpleNotificationClient ICVNotificationClient2 ");
}

TEST_F(TypeLibrary, EachClassIsCreatableAndHasOneInterface)
{
    for (const auto& [name, id] :
         {std::pair(L"CVControl", __uuidof(CVControl)), {L"CVSimpleControl", __uuidof(CVSimpleControl)}})
    {
        const ComPtr<ITypeInfo> type = Named(name);
        EXPECT_EQ(AttributesOf(type).guid, id);
        EXPECT_EQ(AttributesOf(type).wTypeFlags, TYPEFLAG_FCANCREATE);
        EXPECT_EQ(AttributesOf(type).cImplTypes, 1);
        EXPECT_EQ(Documentation(Implemented(type)).first, L'I' + std::wstring(name));
        int flags = 0;
        EXPECT_TRUE(type->GetImplTypeFlags(0, &flags) == S_OK && flags == IMPLTYPEFLAG_FDEFAULT);
    }
}

TEST_F(TypeLibrary, EachInterfaceKeepsItsMethodsInPlace)
{
    constexpr WORD kCallback = TYPEFLAG_FNONEXTENSIBLE;
    constexpr WORD kDual = kCallback | TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE;
    struct Base
    {
        const wchar_t* name;
        WORD flags;
        MEMBERID firstId;
        int firstEntry;
    };
    constexpr Base kDispatch = {L"IDispatch", kDual, 0x60020000, 7};
    constexpr Base kUnknown = {L"IUnknown", kCallback, 0x60010000, 3};
    constexpr Base kClient = {L"ICVNotificationClient", kCallback, 0x60020000, 14};

    const std::tuple<const wchar_t*, IID, Base, const wchar_t*, const wchar_t*> interfaces[] = {
        {L"ICVControl", __uuidof(ICVControl), kDispatch, L"Basic control interface for the Audio Graph Settings",
         L"GetStreamCount GetApplicationCount GetApplication AddApplication RemoveApplication OpenApplication "
         L"OpenDefaultApplication GetProfileCount GetProfile AddProfile RemoveProfile OpenProfile OpenDefaultProfile "
         L"OpenStore GetSettingSource GetVUMeterEnergy GetCorvaneFormFactorOverride SetCorvaneFormFactorOverride "
         L"RegisterNotificationClient UnregisterNotificationClient OpenApplicationById DuplicateProfile "
         L"OpenEqPresetStore AddEqPreset GetCaptureEqPresetCount GetCaptureEqPresetName SetCurrentCaptureEqPreset "
         L"GetCurrentCaptureEqPreset SetUseGlobalProfile GetUseGlobalProfile AddProfileFromGUID SetGlobalProfile "
         L"GetGlobalProfile AddApplicationWithId Initialize "},
        {L"ICVApplication", __uuidof(ICVApplication), kDispatch, L"Audio Graph Settings Application",
         L"GetId GetExeName GetFullPath GetName GetIconPath SetIconPath GetProfile SetProfile GetStreamCount "
         L"GetVUMeterEnergy OpenStore "},
        {L"ICVProfile", __uuidof(ICVProfile), kDispatch, L"Audio Graph Settings Profile",
         L"GetId GetName SetName OpenStore CanBeDeleted CanBeModified CanBeReset GetEqPresetCount GetEqPresetName "
         L"SetCurrentEqPreset GetCurrentEqPreset Reset ExportToFile "},
        {L"ICVStore", __uuidof(ICVStore), kDispatch, L"Audio Graph Settings Store",
         L"GetSettingCount GetSetting OpenSetting CanBeModified ImportFromFile ExportToFile "
         L"CreateShortStringArrayInstance CreateShortStringArrayInstanceWSize DestroyShortStringArrayInstance "
         L"CreateByteArrayInstance DestroyByteArrayInstance CreateFltCoupleArrayInstance "
         L"DestroyFltCoupleArrayInstance "},
        {L"ICVSetting", __uuidof(ICVSetting), kDispatch, L"Audio Graph Settings Setting",
         L"GetSetting GetType GetState GetClass GetDevice GetSource GetName GetBoolTraits GetLongTraits "
         L"GetFloatTraits GetBoolSetting GetLongSetting GetFloatSetting GetStringSetting GetFltArraySetting "
         L"GetFltCoupleArraySetting GetStringArraySetting GetByteArraySetting SetBoolSetting SetLongSetting "
         L"SetFloatSetting SetStringSetting SetFltArraySetting SetFltCoupleArraySetting SetStringArraySetting "
         L"SetByteArraySetting CanBeReset Reset "},
        {L"ICVSimpleControl", __uuidof(ICVSimpleControl), kDispatch,
         L"Allows you to comunicate in a simple way with the different instances of Audio Graph Settings",
         L"GetStreamCount GetProfileCount GetProfile AddProfile RemoveProfile OpenProfile OpenDefaultProfile "
         L"OpenCurrentProfile SetCurrentProfile OpenStore GetSettingSource GetVUMeterEnergy "
         L"GetCorvaneFormFactorOverride SetCorvaneFormFactorOverride RegisterNotificationClient "
         L"UnregisterNotificationClient DuplicateProfile AddProfileFromGUID "},
        {L"ICVNotificationClient", __uuidof(ICVNotificationClient), kUnknown,
         L"Audio Graph Settings notification client",
         L"GlobalSettingChanged GlobalStreamListChanged ApplicationAdded ApplicationRemoved ApplicationChanged "
         L"ApplicationSettingChanged ApplicationStreamListChanged ProfileAdded ProfileRemoved ProfileChanged "
         L"ProfileSettingChanged "},
        {L"ICVSimpleNotificationClient", __uuidof(ICVSimpleNotificationClient), kUnknown,
         L"Simple Audio Graph Settings notification client",
         L"GlobalSettingChanged CurrentProfileChanged ProfileAdded ProfileRemoved ProfileChanged "
         L"ProfileSettingChanged "},
        {L"ICVNotificationClient2", __uuidof(ICVNotificationClient2), kClient, L"Extension of IQeltNotificationClient",
         L"GlobalProfileSelectionChanged "},
    };
    for (const auto& [name, id, base, help, methods] : interfaces)
    {
        SCOPED_TRACE(name);
        const ComPtr<ITypeInfo> type = base.flags == kDual ? Implemented(Named(name), -1) : Named(name);
        EXPECT_EQ(AttributesOf(type).guid, id);
        EXPECT_EQ(AttributesOf(type).wTypeFlags, base.flags);
        EXPECT_EQ(Documentation(type).second, help);
        EXPECT_EQ(Documentation(Implemented(type)).first, base.name);
        EXPECT_EQ(MethodsOf(type, base.firstId, base.firstEntry), methods);
    }
}

TEST_F(TypeLibrary, EachRecordCanBeFoundAndAgreesWithTheHeader)
{
    const std::tuple<const wchar_t*, std::size_t, const wchar_t*, const wchar_t*> records[] = {
        {L"FltArray", sizeof(FltArray), L"afArray nCount ", L"An array of float values"},
        {L"FltCouple", sizeof(FltCouple), L"fVal1 fVal2 ", L"A couple struct with float values"},
        {L"FltCoupleArray", sizeof(FltCoupleArray), L"afCouples nCount ",
         L"An array of couple struct with float values"},
        {L"BShortStringArray", sizeof(BShortStringArray), L"aBString nCount ", L"An array of short string values"},
        {L"ByteSafeArray", sizeof(ByteSafeArray), L"aByteArray nCount ", L"An array of byte values"},
    };
    for (const auto& [name, size, fields, help] : records)
    {
        SCOPED_TRACE(name);
        const TYPEATTR attributes = AttributesOf(Named(name));
        EXPECT_EQ(attributes.cbSizeInstance, size);
        EXPECT_EQ(std::tuple(attributes.wMajorVerNum, attributes.wMinorVerNum), std::tuple(4, 64000));

        ComPtr<ITypeInfo> type;
        ASSERT_EQ(m_Library->GetTypeInfoOfGuid(attributes.guid, &type), S_OK);
        EXPECT_THAT(Documentation(type), testing::Pair(name, help));
        EXPECT_EQ(VariablesOf(type), fields);
    }
}

TEST_F(TypeLibrary, EachEnumeratorKeepsItsNumber)
{
    std::wstring settings;
    for (const AudioGraphSettings::SettingTraits& traits : AudioGraphSettings::SettingTraitsTable)
    {
        settings += traits.name + std::wstring(L" ");
    }
    const std::pair<const wchar_t*, std::wstring> enumerations[] = {
        {L"EAudioGraphSetting", settings + L"kSet_NumSettings "},
        {L"EAudioGraphSettingType", L"kSetT_Boolean kSetT_LongInt kSetT_Float kSetT_FloatCoupleArray kSetT_FloatArray "
                                    L"kSetT_String kSetT_ShortStringArray kSetT_ByteArray kSetT_NumTypes "},
        {L"EAudioGraphSettingClass", L"kSetC_Control kSetC_Monitor kSetC_Constant kSetC_NumClasses "},
        {L"EAudioGraphSettingDevice", L"kSetD_Render kSetD_RenderCommunication kSetD_Capture kSetD_VADService "
                                      L"kSetD_TrelvoDisplay kSetD_ApplicationDetection kSetD_All kSetD_NumDevices "},
        {L"EAudioGraphSettingSource",
         L"kSetS_Global kSetS_Profile kSetS_Application kSetS_Device kSetS_Expert kSetS_Stream kSetS_NumSources "},
        {L"EAudioGraphFormFactorOverride",
         L"kFormFact_Headphones kFormFact_Speakers kFormFact_InternalSpeakers kFormFact_SPDIF kFormFact_LineOut "
         L"kFormFact_Microphone kFormFact_LineIn kFormFact_InternalMicrophone kFormFact_Others "
         L"kFormFact_HifiHeadphones kFormFact_HifiSpeakers kFormFact_Count "},
    };
    for (const auto& [name, enumerators] : enumerations)
    {
        EXPECT_EQ(VariablesOf(Named(name)), enumerators);
    }
}

} // namespace
} // namespace Testing
