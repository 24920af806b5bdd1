// Clients are compiled against the type library, so what these tests hold fast may only ever be added to.

#include <initguid.h> // Makes the public header define the identifier of the library.

#include "foundation/settings_traits.h"
#include "tests/support/guid_text.h"

#include <gmock/gmock.h>
#include <wrl/client.h>

#include <algorithm>
#include <array>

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
    std::pair<std::wstring, std::wstring> texts(name ? name : L"", help ? help : L"");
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

// The text of a type that is neither a pointer nor an array, as the IDL writes it.
std::wstring ElementTypeText(const ComPtr<ITypeInfo>& type, const TYPEDESC& description)
{
    switch (description.vt)
    {
    case VT_USERDEFINED: {
        ComPtr<ITypeInfo> named;
        EXPECT_EQ(type->GetRefTypeInfo(description.hreftype, &named), S_OK);
        return Documentation(named).first;
    }
    case VT_I4:
        return L"long";
    case VT_R4:
        return L"float";
    case VT_UI1:
        return L"unsigned char";
    case VT_BOOL:
        return L"VARIANT_BOOL";
    case VT_BSTR:
        return L"BSTR";
    case VT_HRESULT:
        return L"HRESULT";
    default:
        return L"VT_" + std::to_wstring(description.vt);
    }
}

// The text of the type of a parameter, a result or a field, as the IDL writes it.
std::wstring TypeText(const ComPtr<ITypeInfo>& type, const TYPEDESC& description)
{
    const TYPEDESC* pointee = &description;
    std::wstring stars;
    for (; pointee->vt == VT_PTR; pointee = pointee->lptdesc)
    {
        stars += L'*';
    }
    if (pointee->vt == VT_SAFEARRAY)
    {
        return L"SAFEARRAY(" + ElementTypeText(type, *pointee->lptdesc) + L")" + stars;
    }
    return ElementTypeText(type, *pointee) + stars;
}

// The fields of a record, each with its type and followed by "; ", or the enumerators, which must count up from 0
// and are each followed by a space.
std::wstring VariablesOf(const ComPtr<ITypeInfo>& type)
{
    std::wstring names;
    for (int index = 0; index < AttributesOf(type).cVars; ++index)
    {
        VARDESC* variable = nullptr;
        EXPECT_EQ(type->GetVarDesc(index, &variable), S_OK);
        const std::wstring name = Documentation(type, variable->memid).first;
        names += variable->varkind == VAR_CONST ? name + L' '
                                                : TypeText(type, variable->elemdescVar.tdesc) + L' ' + name + L"; ";
        EXPECT_TRUE(variable->varkind != VAR_CONST || variable->lpvarValue->lVal == index) << names;
        type->ReleaseVarDesc(variable);
    }
    return names;
}

// Late binding marshals arguments by their directions, and may pass them by name.
std::wstring DirectionText(USHORT flags)
{
    switch (flags & (PARAMFLAG_FIN | PARAMFLAG_FOUT))
    {
    case PARAMFLAG_FIN:
        return L"in";
    case PARAMFLAG_FOUT:
        return L"out";
    case PARAMFLAG_FIN | PARAMFLAG_FOUT:
        return L"in, out";
    default:
        return L"no flag";
    }
}

// The signatures of the methods of an interface, whose identifiers and table entries must count up from the first.
// Each returns an HRESULT.
std::wstring MethodsOf(const ComPtr<ITypeInfo>& type, MEMBERID firstId, int firstEntry)
{
    std::wstring signatures;
    for (int index = 0; index < AttributesOf(type).cFuncs; ++index)
    {
        FUNCDESC* method = nullptr;
        EXPECT_EQ(type->GetFuncDesc(index, &method), S_OK);
        std::array<BSTR, 8> names = {};
        UINT count = 0;
        EXPECT_EQ(type->GetNames(method->memid, names.data(), static_cast<UINT>(names.size()), &count), S_OK);
        EXPECT_EQ(count, method->cParams + 1U);

        signatures += std::wstring(names[0]) + L'(';
        for (int parameter = 0; parameter < method->cParams; ++parameter)
        {
            const ELEMDESC& element = method->lprgelemdescParam[parameter];
            signatures += (parameter > 0 ? L", " : L"") + DirectionText(element.paramdesc.wParamFlags) + L' ' +
                          TypeText(type, element.tdesc) + L' ' + names[parameter + 1];
        }
        signatures += L") ";
        std::ranges::for_each(names, SysFreeString);

        EXPECT_EQ(TypeText(type, method->elemdescFunc.tdesc), L"HRESULT") << signatures;
        EXPECT_EQ(method->memid, firstId + index) << signatures;
        EXPECT_EQ(method->oVft / sizeof(void*), firstEntry + index) << signatures;
        type->ReleaseFuncDesc(method);
    }
    return signatures;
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
         L"GetStreamCount(out long* pnCount) GetApplicationCount(out long* pnCount) "
         L"GetApplication(in long nIndex, out ICVApplication** ppApplication) "
         L"AddApplication(in BSTR szName, out ICVApplication** ppApplication) "
         L"RemoveApplication(in ICVApplication* pApplication) "
         L"OpenApplication(in BSTR szApplicationFileName, out ICVApplication** ppApplication) "
         L"OpenDefaultApplication(out ICVApplication** ppApplication) GetProfileCount(out long* pnCount) "
         L"GetProfile(in long nIndex, out ICVProfile** ppProfile) "
         L"AddProfile(in BSTR szName, out ICVProfile** ppProfile) RemoveProfile(in ICVProfile* pProfile) "
         L"OpenProfile(in GUID Id, out ICVProfile** ppProfile) OpenDefaultProfile(out ICVProfile** ppProfile) "
         L"OpenStore(out ICVStore** ppStore) "
         L"GetSettingSource(in EAudioGraphSetting eSetting, out EAudioGraphSettingSource* peSource) "
         L"GetVUMeterEnergy(in EAudioGraphSetting eAudioChannel, in EAudioGraphSettingDevice eDevice, "
         L"out float* pfEnergy) GetCorvaneFormFactorOverride(in BSTR bstrMMDeviceId, "
         L"out EAudioGraphFormFactorOverride* pAudioGraphFormFactorOverride) "
         L"SetCorvaneFormFactorOverride(in BSTR bstrMMDeviceId, "
         L"in EAudioGraphFormFactorOverride audioGraphFormFactorOverride) "
         L"RegisterNotificationClient(in, out ICVNotificationClient** ppNotificationClient) "
         L"UnregisterNotificationClient(in, out ICVNotificationClient** ppNotificationClient) "
         L"OpenApplicationById(in GUID Id, out ICVApplication** ppApplication) "
         L"DuplicateProfile(in GUID sourceId, out ICVProfile** ppNewProfile) "
         L"OpenEqPresetStore(in BSTR szName, out ICVStore** ppStore) AddEqPreset(in BSTR szName) "
         L"GetCaptureEqPresetCount(out long* plCount) GetCaptureEqPresetName(in long lIndex, out BSTR* pszName) "
         L"SetCurrentCaptureEqPreset(in BSTR szName) GetCurrentCaptureEqPreset(out BSTR* pszName) "
         L"SetUseGlobalProfile(in VARIANT_BOOL bUseGlobalProfile) "
         L"GetUseGlobalProfile(out VARIANT_BOOL* pbUseGlobalProfile) "
         L"AddProfileFromGUID(in BSTR szName, no flag GUID Id, out ICVProfile** ppProfile) "
         L"SetGlobalProfile(in ICVProfile* pProfile) GetGlobalProfile(out ICVProfile** ppProfile) "
         L"AddApplicationWithId(in BSTR szName, in GUID Id, out ICVApplication** ppApplication) "
         L"Initialize(in BSTR szProductId) "},
        {L"ICVApplication", __uuidof(ICVApplication), kDispatch, L"Audio Graph Settings Application",
         L"GetId(out GUID* pszId) GetExeName(out BSTR* pszName) GetFullPath(out BSTR* pszFullPath) "
         L"GetName(out BSTR* pszName) GetIconPath(out BSTR* pszIconPath) SetIconPath(in BSTR szIconPath) "
         L"GetProfile(out ICVProfile** ppProfile) SetProfile(in ICVProfile* pProfile) "
         L"GetStreamCount(out long* pnCount) "
         L"GetVUMeterEnergy(in EAudioGraphSetting eAudioChannel, in EAudioGraphSettingDevice eDevice, "
         L"out float* pfEnergy) OpenStore(out ICVStore** ppStore) "},
        {L"ICVProfile", __uuidof(ICVProfile), kDispatch, L"Audio Graph Settings Profile",
         L"GetId(out GUID* pId) GetName(out BSTR* pszName) SetName(in BSTR szName) OpenStore(out ICVStore** ppStore) "
         L"CanBeDeleted(out VARIANT_BOOL* pbState) CanBeModified(out VARIANT_BOOL* pbState) "
         L"CanBeReset(out VARIANT_BOOL* pbState) GetEqPresetCount(out long* plCount) "
         L"GetEqPresetName(in long lIndex, out BSTR* pszName) SetCurrentEqPreset(in BSTR szName) "
         L"GetCurrentEqPreset(out BSTR* pszName) Reset() ExportToFile(in BSTR szPath) "},
        {L"ICVStore", __uuidof(ICVStore), kDispatch, L"Audio Graph Settings Store",
         L"GetSettingCount(out long* pnCount) GetSetting(in long nIndex, out ICVSetting** ppSetting) "
         L"OpenSetting(in EAudioGraphSetting eSetting, out ICVSetting** ppSetting) "
         L"CanBeModified(out VARIANT_BOOL* pbState) ImportFromFile(in BSTR szPath) ExportToFile(in BSTR szPath) "
         L"CreateShortStringArrayInstance(in, out BShortStringArray* aShStrings) "
         L"CreateShortStringArrayInstanceWSize(in, out BShortStringArray* aShStrings, no flag long nCount) "
         L"DestroyShortStringArrayInstance(in, out BShortStringArray* aShStrings) "
         L"CreateByteArrayInstance(in long nCount, in, out ByteSafeArray* aByteArray) "
         L"DestroyByteArrayInstance(in, out ByteSafeArray* aByteArray) "
         L"CreateFltCoupleArrayInstance(in long nCount, in, out FltCoupleArray* aByteArray) "
         L"DestroyFltCoupleArrayInstance(in, out FltCoupleArray* aByteArray) "},
        {L"ICVSetting", __uuidof(ICVSetting), kDispatch, L"Audio Graph Settings Setting",
         L"GetSetting(out EAudioGraphSetting* peSetting) GetType(out EAudioGraphSettingType* peType) "
         L"GetState(out VARIANT_BOOL* pvbState) GetClass(out EAudioGraphSettingClass* peClass) "
         L"GetDevice(out EAudioGraphSettingDevice* peDevice) GetSource(out EAudioGraphSettingSource* peSource) "
         L"GetName(out BSTR* psName) GetBoolTraits(out VARIANT_BOOL* pvbDef) "
         L"GetLongTraits(out long* plDef, out long* plMin, out long* plMax) "
         L"GetFloatTraits(out float* pfDef, out float* pfMin, out float* pfMax) "
         L"GetBoolSetting(out VARIANT_BOOL* pvbValue) GetLongSetting(out long* plValue) "
         L"GetFloatSetting(out float* pfValue) GetStringSetting(out BSTR* psValue) "
         L"GetFltArraySetting(in, out FltArray* pFloatArray) "
         L"GetFltCoupleArraySetting(in, out FltCoupleArray* pfCplArray) "
         L"GetStringArraySetting(in, out BShortStringArray* pbstrStringArray) "
         L"GetByteArraySetting(in, out ByteSafeArray* pByteArray) SetBoolSetting(in VARIANT_BOOL bValue) "
         L"SetLongSetting(in long lValue) SetFloatSetting(in float fValue) SetStringSetting(in BSTR sValue) "
         L"SetFltArraySetting(in FltArray floatArray) SetFltCoupleArraySetting(in FltCoupleArray fCplArray) "
         L"SetStringArraySetting(in BShortStringArray bstrString) SetByteArraySetting(in ByteSafeArray byteArray) "
         L"CanBeReset(out VARIANT_BOOL* pbState) Reset() "},
        {L"ICVSimpleControl", __uuidof(ICVSimpleControl), kDispatch,
         L"Allows you to comunicate in a simple way with the different instances of Audio Graph Settings",
         L"GetStreamCount(out long* pnCount) GetProfileCount(out long* pnCount) "
         L"GetProfile(in long nIndex, out ICVProfile** ppProfile) "
         L"AddProfile(in BSTR szName, out ICVProfile** ppProfile) RemoveProfile(in ICVProfile* pProfile) "
         L"OpenProfile(in GUID Id, out ICVProfile** ppProfile) OpenDefaultProfile(out ICVProfile** ppProfile) "
         L"OpenCurrentProfile(out ICVProfile** ppProfile) SetCurrentProfile(in ICVProfile* pProfile) "
         L"OpenStore(out ICVStore** ppStore) "
         L"GetSettingSource(in EAudioGraphSetting eSetting, out EAudioGraphSettingSource* peSource) "
         L"GetVUMeterEnergy(in EAudioGraphSetting eAudioChannel, in EAudioGraphSettingDevice eDevice, "
         L"out float* pfEnergy) GetCorvaneFormFactorOverride(in BSTR bstrMMDeviceId, "
         L"out EAudioGraphFormFactorOverride* pAudioGraphFormFactorOverride) "
         L"SetCorvaneFormFactorOverride(in BSTR bstrMMDeviceId, "
         L"in EAudioGraphFormFactorOverride audioGraphFormFactorOverride) "
         L"RegisterNotificationClient(in, out ICVSimpleNotificationClient** ppNotificationClient) "
         L"UnregisterNotificationClient(in, out ICVSimpleNotificationClient** ppNotificationClient) "
         L"DuplicateProfile(in GUID sourceId, out ICVProfile** ppNewProfile) "
         L"AddProfileFromGUID(in BSTR szName, in GUID Id, out ICVProfile** ppProfile) "},
        {L"ICVNotificationClient", __uuidof(ICVNotificationClient), kUnknown,
         L"Audio Graph Settings notification client",
         L"GlobalSettingChanged(in EAudioGraphSetting eSetting) GlobalStreamListChanged() "
         L"ApplicationAdded(in GUID appId) ApplicationRemoved(in GUID appId) ApplicationChanged(in GUID appId) "
         L"ApplicationSettingChanged(in GUID appId, in EAudioGraphSetting eSetting) "
         L"ApplicationStreamListChanged(in GUID appId) ProfileAdded(in GUID profileId) "
         L"ProfileRemoved(in GUID profileId) ProfileChanged(in GUID profileId) "
         L"ProfileSettingChanged(in GUID profileId, in EAudioGraphSetting eSetting) "},
        {L"ICVSimpleNotificationClient", __uuidof(ICVSimpleNotificationClient), kUnknown,
         L"Simple Audio Graph Settings notification client",
         L"GlobalSettingChanged(in EAudioGraphSetting eSetting) CurrentProfileChanged(in GUID profileId) "
         L"ProfileAdded(in GUID profileId) ProfileRemoved(in GUID profileId) ProfileChanged(in GUID profileId) "
         L"ProfileSettingChanged(in GUID profileId, in EAudioGraphSetting eSetting) "},
        {L"ICVNotificationClient2", __uuidof(ICVNotificationClient2), kClient, L"Extension of IQeltNotificationClient",
         L"GlobalProfileSelectionChanged(in GUID newGlobalProfileId) "},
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
        {L"FltArray", sizeof(FltArray), L"SAFEARRAY(float) afArray; long nCount; ", L"An array of float values"},
        {L"FltCouple", sizeof(FltCouple), L"float fVal1; float fVal2; ", L"A couple struct with float values"},
        {L"FltCoupleArray", sizeof(FltCoupleArray), L"SAFEARRAY(FltCouple) afCouples; long nCount; ",
         L"An array of couple struct with float values"},
        {L"BShortStringArray", sizeof(BShortStringArray), L"SAFEARRAY(BSTR) aBString; long nCount; ",
         L"An array of short string values"},
        {L"ByteSafeArray", sizeof(ByteSafeArray), L"SAFEARRAY(unsigned char) aByteArray; long nCount; ",
         L"An array of byte values"},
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
