/*
 * Decides whether a SAFEARRAY can be read as a plain array of count elements of one type, starting
 * at index 0.
 */
#include "automation/com/safe_array.h"

#include "automation/com/com_object.h"

namespace Com
{
namespace
{

bool HoldsRecordsOf(SAFEARRAY* array, REFGUID recordType)
{
    ComPtr<IRecordInfo> record;
    GUID type = {};
    return SUCCEEDED(SafeArrayGetRecordInfo(array, record.GetAddressOf())) && record &&
           SUCCEEDED(record->GetGuid(&type)) && type == recordType;
}

} // namespace

bool SafeArrayHolds(SAFEARRAY* array, LONG count, VARTYPE type, std::size_t elementSize, REFGUID recordType)
{
    if (!array || count < 0)
    {
        // No array is needed for no elements; a negative count is refused with or without one.
        return count == 0;
    }
    const SAFEARRAYBOUND& bounds = array->rgsabound[0];
    // The array may be longer than asked: for a count of 4, 10 elements pass and 3 do not. The
    // cast keeps its value because negative counts have already left.
    if (array->cDims != 1 || bounds.lLbound != 0 || bounds.cElements < static_cast<ULONG>(count) ||
        array->cbElements != elementSize || (count > 0 && !array->pvData))
    {
        return false;
    }
    VARTYPE held = VT_EMPTY;
    // VT_RECORD says only that the elements are some record, so its GUID has to match too.
    return SUCCEEDED(SafeArrayGetVartype(array, &held)) && held == type &&
           (type != VT_RECORD || HoldsRecordsOf(array, recordType));
}

} // namespace Com
