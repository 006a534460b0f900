// The type libraries behind the sink's two dispatch parts.
#include "imapi/qvformatdataevents2.h"

namespace qvlib {
namespace {

// IQVFormatDataEvents2 has no members of its own.
const atl::TypeDescription kIQVFormatDataEvents2Description(
    IID_IQVFormatDataEvents2, L"IQVFormatDataEvents2", nullptr, 0);

// Update hands over two object pointers, the data writer that raises the event and its progress.
// The length of this list must match the 2 in the member row below.
const VARTYPE kUpdateParameters[] = {VT_DISPATCH, VT_DISPATCH};
const atl::DispatchMember kDDiscFormat2DataEventsMembers[] = {
    {L"Update", DISPID_DDISCFORMAT2DATAEVENTS_UPDATE, DISPATCH_METHOD, 2,
     kUpdateParameters, VT_EMPTY},
};
// The count is worked out from the array, here 1, so a new row needs no second edit.
const atl::TypeDescription kDDiscFormat2DataEventsDescription(
    IID_DDiscFormat2DataEvents, L"DDiscFormat2DataEvents",
    kDDiscFormat2DataEventsMembers,
    sizeof kDDiscFormat2DataEventsMembers /
        sizeof kDDiscFormat2DataEventsMembers[0]);

const atl::TypeDescription* const kZarazodInterfaces[] = {
    &kIQVFormatDataEvents2Description};
const atl::TypeDescription* const kImapi2EventsInterfaces[] = {
    &kDDiscFormat2DataEventsDescription};

}  // namespace

// The closing 1 is the length of kZarazodInterfaces, written by hand; an added entry must raise
// it.
const atl::TypeLibrary kZarazodTypeLibrary = {&LIBID_ZARAZODLib, 1, 0,
                                              kZarazodInterfaces, 1};
const atl::TypeLibrary kImapi2EventsTypeLibrary = {
    &LIBID_IMAPILib2, 1, 0, kImapi2EventsInterfaces, 1};

}  // namespace qvlib
